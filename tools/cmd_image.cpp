// kivo-tool image decode: loads a picture the way the engine does (choice by extension,
// optional alpha companion) and writes the ARGB result as an RGBA PNG.
#include <cstdio>
#include <memory>

#include "engine/resources/imagelib/image_lib.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

int RunImageDecode(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("image decode");
    return 0;
  }
  std::vector<std::string> files;
  bool alpha = false;
  for (const std::string& arg : args) {
    if (arg == "--alpha") {
      alpha = true;
    } else if (!arg.empty() && arg[0] == '-') {
      fprintf(stderr, "kivo-tool image decode: unknown option '%s'\n", arg.c_str());
      PrintUsage("image decode");
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    PrintUsage("image decode");
    return 2;
  }
  std::unique_ptr<ImageLib::Image> image(ImageLib::LoadImageFile(files[0], alpha));
  if (!image) {
    fprintf(stderr, "%s\n", ImageLib::LastError().c_str());  // names the file
    return 1;
  }
  if (!ImageLib::WritePNGImage(files[1], *image)) {
    fprintf(stderr, "%s\n", ImageLib::LastError().c_str());
    return 1;
  }
  printf("%s: %d x %d px\n", files[1].c_str(), image->mWidth, image->mHeight);
  return 0;
}

ToolCommand gImageDecode{"image decode", "IN OUT.png [--alpha]",
                         "Decode an image (PNG, JPEG, TGA, GIF; without extension the formats "
                         "are tried in the engine's order) into an RGBA PNG. --alpha merges the "
                         "alpha companion (\"dir/_name\", \"name_\" or \"nam_\") as the engine does.",
                         &RunImageDecode};

}  // namespace
}  // namespace Kivo::tool
