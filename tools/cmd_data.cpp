// kivo-tool data compile / decompile / check: the scene table, text table and effect
// files of a game data folder <-> a folder of JSON sources.
#include <cstdio>

#include "game/scene/formats/data_check.h"
#include "game/scene/formats/data_sources.h"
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

}  // namespace
}  // namespace Kivo::tool
