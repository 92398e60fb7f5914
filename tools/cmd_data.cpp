// kivo-tool data compile / decompile / check: the scene table, text table and effect
// files of a game data folder <-> a folder of JSON sources.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"
#include "game/scene/formats/data_check.h"
#include "game/scene/formats/data_sources.h"
#include "tools/preview/scene_preview.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

int RunDataCompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data compile");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("data compile");
    return 2;
  }
  Diagnostics diags;
  bool ok = CompileDataSources(args[0], args[1], diags);
  diags.Print(stderr);
  return ok ? 0 : 1;
}

int RunDataDecompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data decompile");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("data decompile");
    return 2;
  }
  Diagnostics diags;
  bool ok = DecompileData(args[0], args[1], diags);
  diags.Print(stderr);
  return ok ? 0 : 1;
}

int RunDataCheck(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data check");
    return 0;
  }
  std::string dataDir, root;
  bool screens = true;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) {
      root = args[++i];
    } else if (args[i] == "--no-screens") {
      screens = false;
    } else if (!args[i].empty() && args[i][0] == '-') {
      fprintf(stderr, "kivo-tool data check: unknown option '%s'\n", args[i].c_str());
      PrintUsage("data check");
      return 2;
    } else if (dataDir.empty()) {
      dataDir = args[i];
    } else {
      PrintUsage("data check");
      return 2;
    }
  }
  if (dataDir.empty()) {
    PrintUsage("data check");
    return 2;
  }
  Diagnostics diags;
  CheckData(dataDir, root, screens, diags);
  diags.Print(stdout);
  int warnings = static_cast<int>(diags.Items().size()) - diags.ErrorCount();
  printf("%d error(s), %d warning(s)\n", diags.ErrorCount(), warnings);
  return diags.HasErrors() ? 1 : 0;
}

int RunDataPreview(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data preview");
    return 0;
  }
  std::vector<std::string> positional;
  ScenePreviewOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) {
      options.mGameDir = args[++i];
    } else if (args[i] == "--value" && i + 1 < args.size()) {
      char* end = nullptr;
      const std::string& text = args[++i];
      float v = std::strtof(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !(v >= 0.0f && v <= 1.0f)) {
        fprintf(stderr, "kivo-tool data preview: --value needs a number from 0 to 1\n");
        return 2;
      }
      options.mProgressValue = v;
    } else if (args[i] == "--outlines") {
      options.mOutlineAll = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      fprintf(stderr, "kivo-tool data preview: unknown option '%s'\n", args[i].c_str());
      PrintUsage("data preview");
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) {
    PrintUsage("data preview");
    return 2;
  }
  Diagnostics diags;
  MemoryImage canvas;
  bool ok = RenderScenePreview(positional[0], positional[1], options, canvas, diags);
  diags.Print(stderr);
  if (!ok) return 1;
  ImageLib::Image out(canvas.GetWidth(), canvas.GetHeight());
  const uint32_t* bits = canvas.GetBits();
  std::copy(bits, bits + static_cast<size_t>(canvas.GetWidth()) * canvas.GetHeight(), out.mBits.get());
  if (!ImageLib::WritePNGImage(positional[2], out)) {
    fprintf(stderr, "%s: error: %s\n", positional[2].c_str(), ImageLib::LastError().c_str());
    return 1;
  }
  return 0;
}

ToolCommand gDataCompile{"data compile", "SRC_DIR OUT_DIR",
                         "Compile SRC_DIR/main.json and the files it lists into OUT_DIR/data.dtm,\n"
                         "OUT_DIR/data.dtt and OUT_DIR/effect/*.eff. Nothing is written on error.",
                         &RunDataCompile};
ToolCommand gDataDecompile{"data decompile", "DATA_DIR OUT_SRC_DIR",
                           "Turn DATA_DIR/data.dtm, data.dtt and effect/*.eff into JSON sources\n"
                           "that 'data compile' turns back into the same bytes.",
                           &RunDataDecompile};
ToolCommand gDataCheck{"data check", "DATA_DIR [--root GAME_DIR] [--no-screens]",
                       "Check a data folder: image and text keys resolve, image files and effect\n"
                       "images exist, scene names are unique, and the scenes and objects the game's\n"
                       "screens look up are present. Image paths are resolved against GAME_DIR\n"
                       "(default: the folder above DATA_DIR). --no-screens skips the screens' list\n"
                       "(for data sets that are not a whole game). Exit status 1 when there are errors.",
                       &RunDataCheck};
ToolCommand gDataPreview{
    "data preview", "DATA_DIR SCENE OUT.png [--root GAME_DIR] [--value V] [--outlines]",
    "Draw scene SCENE of DATA_DIR/data.dtm as the game shows its first frame, into an\n"
    "800 x 600 PNG, with the game's own scene objects drawn in software: sprites, game\n"
    "sprites, leaves, clouds, water, buttons (normal state,\n"
    "with caption), check boxes (unchecked), texts, progress bars and the caret of edit\n"
    "boxes; list boxes and slide bars start empty and particles are not drawn. Objects\n"
    "whose type code has no class (the game draws nothing for them) are drawn as a thin\n"
    "magenta outline with their name, except grouping nodes (code 2, or with children).\n"
    "Images and the manifest data/data.xml (fonts named\n"
    "by \"_sFont\") are read from GAME_DIR (default: the folder above DATA_DIR), from\n"
    "files, not main.pak. --value sets the progress bars' value (0..1, default 0.5);\n"
    "--outlines outlines and names every object. Missing images, texts and fonts are\n"
    "warnings; an unknown scene is an error (exit status 1).",
    &RunDataPreview};

}  // namespace
}  // namespace Kivo::tool
