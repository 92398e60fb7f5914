// kivo-tool font render: draws a text with an image font (descriptor file) or a system
// face into a PNG, to check a font sheet or a face without running the game.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/manager/file_image_loader.h"
#include "engine/resources/manager/pak_font_host.h"
#include "engine/resources/pak/pak_interface.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

constexpr int kPadding = 2;  // px around the text

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ParseSize(const std::string& text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 500) return false;
  *out = static_cast<int>(v);
  return true;
}

int RunFontRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("font render");
    return 0;
  }
  std::vector<std::string> positional;
  int size = -1;
  std::vector<std::string> tags;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) {
      if (!ParseSize(args[++i], &size)) {
        fprintf(stderr, "font render: --size needs a point size from 1 to 500\n");
        return 2;
      }
    } else if (args[i] == "--tags" && i + 1 < args.size()) {
      std::string list = args[++i];
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = std::min(list.find(',', pos), list.size());
        if (comma > pos) tags.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
      }
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
      fprintf(stderr, "font render: unknown option %s\n", args[i].c_str());
      PrintUsage("font render");
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) {
    PrintUsage("font render");
    return 2;
  }
  const std::string& fontName = positional[0];
  const std::string& text = positional[1];
  const std::string& outPath = positional[2];

  FileImageLoader images;
  PakFontHost host(&images, nullptr);
  std::unique_ptr<Font> font;
  if (IsFile(fontName)) {
    auto imageFont = std::make_unique<ImageFont>(&host, fontName);
    if (!imageFont->IsLoaded()) {
      std::string error = imageFont->GetFontData()->GetErrorText();
      for (char& c : error)
        if (c == '\r') c = ' ';
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (size > 0) imageFont->SetPointSize(size);
    for (const std::string& t : tags) imageFont->AddTag(t);
    font = std::move(imageFont);
  } else {
    if (!tags.empty()) fprintf(stderr, "font render: --tags applies to image fonts only\n");
    auto sysFont = std::make_unique<SysFont>(size > 0 ? size : 12, fontName);
    if (!sysFont->IsValid()) {
      fprintf(stderr, "%s: %s\n", fontName.c_str(), sysFont->GetErrorText().c_str());
      return 1;
    }
    font = std::move(sysFont);
  }

  const int width = std::max(1, font->StringWidth(text) + 2 * kPadding);
  const int height = std::max(1, font->GetHeight() + 2 * kPadding);
  if (!ImageLib::CheckImageSize(width, height)) {
    fprintf(stderr, "font render: the text is too large to render (%d x %d px)\n", width, height);
    return 1;
  }
  MemoryImage canvas;
  canvas.Create(width, height);
  canvas.Clear();
  Graphics g(&canvas);
  font->DrawString(&g, kPadding, kPadding + font->GetAscent(), text, Color::White, g.GetClipRect());

  ImageLib::Image out(width, height);
  const uint32_t* bits = canvas.GetBits();
  std::copy(bits, bits + static_cast<size_t>(width) * height, out.mBits.get());
  if (!ImageLib::WritePNGImage(outPath, out)) {
    fprintf(stderr, "%s: %s\n", outPath.c_str(), ImageLib::LastError().c_str());
    return 1;
  }
  printf("%s: %d x %d px, text width %d px, ascent %d, height %d\n", outPath.c_str(), width,
         height, font->StringWidth(text), font->GetAscent(), font->GetHeight());
  return 0;
}

ToolCommand gFontRender{
    "font render", "FONT TEXT OUT.png [--size N] [--tags A,B]",
    "Draw TEXT in white on a transparent background into OUT.png. FONT is a font "
    "descriptor file (glyph sheets resolve against its folder) or a system face name "
    "such as \"Arial\". --size sets the point size (system fonts: default 12; image "
    "fonts: default the descriptor's); --tags switches on tagged layers of an image font.",
    &RunFontRender};

}  // namespace
}  // namespace Kivo::tool
