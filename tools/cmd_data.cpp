// kivo-tool data compile / decompile / check: the scene table, text table and effect
// files of a game data folder <-> a folder of JSON sources.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/code_page.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/pak/pak_interface.h"
#include "game/scene/formats/data_check.h"
#include "game/scene/formats/data_sources.h"
#include "game/scene/formats/property_table.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/source_edit.h"
#include "game/scene/formats/text_table.h"
#include "tools/preview/scene_preview.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// The check's hooks into the engine: images decode with the game's own loaders, and
// names missing on disk are looked up in GAME_DIR/main.pak when there is one.
DataCheckOptions EngineCheckOptions(const std::string& gameDir, bool screens) {
  // Images are always decoded. The archive lookup is added only when a readable GAME_DIR/main.pak
  // exists.
  DataCheckOptions options;
  options.mGameDir = gameDir;
  options.mScreens = screens;
  // Only whether the image decodes matters: the unique_ptr frees it at once. An empty library
  // error is replaced by a fixed text so the message never ends blank.
  options.mDecodeImage = [](const std::string& path, std::string& error) {
    std::unique_ptr<ImageLib::Image> image(ImageLib::LoadImageFile(path, false));
    if (image) return true;
    error = ImageLib::LastError().empty() ? "no decoder accepts it" : ImageLib::LastError();
    return false;
  };
  const std::string pakPath = (std::filesystem::path(gameDir) / "main.pak").string();
  std::error_code ec;
  // The error_code overload keeps a filesystem failure from throwing; such a failure is treated as
  // no archive. An empty gameDir skips the archive entirely.
  if (!gameDir.empty() && std::filesystem::exists(pakPath, ec)) {
    // Held by shared_ptr and captured by value, so the mounted archive stays alive for as long as
    // options.mInPak, after this function returns.
    auto pak = std::make_shared<PakInterface>();
    if (pak->MountArchive(pakPath)) {
      options.mInPak = [pak](const std::string& name) { return pak->FindRecord(name) != nullptr; };
    } else {
      // A mount failure prints a warning on stderr instead of adding a diagnostic, so it does not
      // count toward the summary or the exit status.
      fprintf(stderr, "%s: warning: %s; files inside it are not checked\n", pakPath.c_str(),
              pak->GetErrorText().c_str());
    }
  }
  return options;
}

// Reads `name` whole from the mounted archives of `pak` (no disk fallback is wanted here:
// the caller found no disk file). False when the archive does not hold it.
bool ReadFromPak(PakInterface& pak, const std::string& name, std::vector<uint8_t>& out) {
  // The record gives the size to read; without it the name is not in the archive.
  const PakRecord* record = pak.FindRecord(name);
  if (record == nullptr) return false;
  PakFile* file = pak.PakOpen(name.c_str(), "rb");
  if (file == nullptr) return false;
  // The buffer is sized from the archive's record and zero-filled. A zero-size record counts as
  // read without calling PakRead; a short read returns false and leaves partial data in `out`.
  out.assign(record->size, 0);
  const bool ok = out.empty() || pak.PakRead(out.data(), 1, out.size(), file) == out.size();
  pak.PakClose(file);
  return ok;
}

// A game whose data folder is packed: the tables and effects come from GAME_DIR/main.pak.
// False (reported) when the archive does not mount or lacks the tables.
bool LoadPackedData(const std::string& gameDir, DataSet& data, Diagnostics& diags) {
  // The archive is mounted only for this call, and its files are read one by one into `data`.
  const std::string pakPath = (std::filesystem::path(gameDir) / "main.pak").string();
  PakInterface pak;
  if (!pak.MountArchive(pakPath)) {
    diags.Error(pakPath, 0, pak.GetErrorText());
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // When ReadFromPak fails, `error` is still empty, so the message says the archive lacks the
  // file. A parse failure reports the reader's own text.
  if (!ReadFromPak(pak, "data/data.dtm", bytes) || !ReadSceneTable(bytes, data.mTable, error)) {
    diags.Error(pakPath, 0, "data/data.dtm: " + (error.empty() ? std::string("not in the archive") : error));
    return false;
  }
  if (!ReadFromPak(pak, "data/data.dtt", bytes) || !ReadTextTable(bytes, data.mTexts, error)) {
    diags.Error(pakPath, 0, "data/data.dtt: " + (error.empty() ? std::string("not in the archive") : error));
    return false;
  }
  // Names are normalised to '/' for matching only. An effect needs the "data/effect/" prefix (12
  // chars), the ".eff" suffix (4 chars) and at least one char between them: "data\effect\fw1.eff"
  // becomes 19 chars and the name "fw1".
  for (const auto& [key, record] : pak.Records()) {
    std::string name = record->name;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.rfind("data/effect/", 0) != 0 || name.size() < 17 || name.compare(name.size() - 4, 4, ".eff") != 0) {
      continue;
    }
    CompiledEffect effect;
    effect.mName = name.substr(12, name.size() - 16);
    // Read by the stored name with its original separators. A bad effect adds an error but the
    // loop goes on, so this function still returns true.
    if (!ReadFromPak(pak, record->name, bytes) || !ReadEffectFile(bytes, effect.mEffect, error)) {
      diags.Error(pakPath, 0, name + ": " + error);
      continue;
    }
    data.mEffects.push_back(std::move(effect));
  }
  return true;
}

void PrintSummary(const Diagnostics& diags, FILE* out) {
  // Everything that is not an error is counted as a warning.
  int warnings = static_cast<int>(diags.Items().size()) - diags.ErrorCount();
  fprintf(out, "%d error(s), %d warning(s)\n", diags.ErrorCount(), warnings);
}

int RunDataCompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data compile");
    return 0;
  }
  std::vector<std::string> positional;
  std::string root;
  bool check = true;
  // "--root" needs a following argument. As the last argument it falls through to the
  // unknown-option branch and exits 2. A lone "-" is taken as a path.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) {
      root = args[++i];
    } else if (args[i] == "--no-check") {
      check = false;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      fprintf(stderr, "kivo-tool data compile: unknown option '%s'\n", args[i].c_str());
      PrintUsage("data compile");
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  // Exactly SRC_DIR and OUT_DIR are required; a third path is a usage error.
  if (positional.size() != 2) {
    PrintUsage("data compile");
    return 2;
  }
  Diagnostics diags;
  DataSet data;
  DataSourceMap map;
  bool ok = LoadDataSources(positional[0], data, map, diags);
  // The check runs only when the sources loaded; a failed check keeps WriteCompiledData from
  // running, so nothing is written.
  if (ok && check) {
    // The screens' list is left to 'data check': a data set may be a part of a game.
    ok = CheckDataSet(data, &map, positional[1], EngineCheckOptions(root, false), diags);
  }
  ok = ok && WriteCompiledData(data, positional[1], diags);
  diags.Print(stderr);
  // With --no-check, or when nothing was reported, no summary line is printed. Usage errors exit 2
  // and failures exit 1.
  if (check && !diags.Items().empty()) PrintSummary(diags, stderr);
  return ok ? 0 : 1;
}

int RunDataDecompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data decompile");
    return 0;
  }
  // No options are parsed, so any two arguments are taken as the two folders.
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
  std::string dir, root;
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
    } else if (dir.empty()) {
      dir = args[i];
    } else {
      PrintUsage("data check");
      return 2;
    }
  }
  if (dir.empty()) {
    PrintUsage("data check");
    return 2;
  }
  Diagnostics diags;
  std::error_code ec;
  // A main.json marks a source folder; anything else is treated as a data folder.
  if (std::filesystem::is_regular_file(std::filesystem::path(dir) / "main.json", ec)) {
    // A source folder: every message names the source file and line.
    DataSet data;
    DataSourceMap map;
    if (LoadDataSources(dir, data, map, diags)) {
      CheckDataSet(data, &map, dir, EngineCheckOptions(root, screens), diags);
    }
    if (root.empty()) printf("note: image files are not checked without --root GAME_DIR\n");
  } else {
    if (root.empty()) {
      // A trailing separator leaves an empty filename, which is stripped first: "game/data/"
      // becomes <abs>/game/data and then the root <abs>/game.
      std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(dir)).lexically_normal();
      if (!p.has_filename()) p = p.parent_path();
      root = p.parent_path().string();
    }
    DataSet packed;
    // The archive is used only when the folder has no data.dtm and the root has main.pak;
    // otherwise the folder's own files are checked.
    if (!std::filesystem::exists(std::filesystem::path(dir) / "data.dtm", ec) &&
        std::filesystem::exists(std::filesystem::path(root) / "main.pak", ec)) {
      // Everything packed: the check reads what the game reads, from the archive.
      if (LoadPackedData(root, packed, diags)) CheckDataSet(packed, nullptr, dir, EngineCheckOptions(root, screens), diags);
    } else {
      CheckData(dir, EngineCheckOptions(root, screens), diags);
    }
  }
  // Unlike compile, the report goes to stdout. Warnings alone still exit 0.
  diags.Print(stdout);
  PrintSummary(diags, stdout);
  return diags.HasErrors() ? 1 : 0;
}

bool ParseFloatArg(const std::string& text, float& out) {
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  // Text that is empty, has trailing characters ("12px") or is outside the open range (-100000,
  // 100000) is rejected. NaN fails both comparisons and is rejected too.
  return !text.empty() && *end == '\0' && out > -100000.0f && out < 100000.0f;
}

// Finds the first object named `object` (UTF-8) of scene `scene` in pre-order; its index
// in the scene's records, or -1.
int FindSourceRecord(const SceneRecord& root, const std::string& object, int& counter) {
  // Stored names are Windows-1251; each is converted before comparing, with unconvertible
  // characters replaced.
  std::string name;
  Windows1251().ToUtf8(root.mName, Unconvertible::kReplace, &name, nullptr);
  // `counter` is shared through the recursion, so every visited record gets the next pre-order
  // number: the root is 0, its first child 1, that child's first child 2, and so on.
  const int index = counter++;
  if (name == object) return index;
  for (const SceneRecord& child : root.mChildren) {
    const int found = FindSourceRecord(child, object, counter);
    if (found >= 0) return found;
  }
  return -1;
}

int RunDataMove(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data move");
    return 0;
  }
  // Five arguments move the object; seven also resize it.
  if (args.size() != 5 && args.size() != 7) {
    PrintUsage("data move");
    return 2;
  }
  float values[4] = {};
  for (size_t i = 3; i < args.size(); ++i) {
    // Arguments from the fourth on fill values[0..3]. Width and height must not be negative: "10
    // 20 -5 30" fails at -5.
    if (!ParseFloatArg(args[i], values[i - 3]) || (i >= 5 && values[i - 3] < 0)) {
      fprintf(stderr, "kivo-tool data move: '%s' is not a position or size in px\n", args[i].c_str());
      return 2;
    }
  }
  Diagnostics diags;
  DataSet data;
  DataSourceMap map;
  if (!LoadDataSources(args[0], data, map, diags)) {
    diags.Print(stderr);
    return 1;
  }
  std::string sceneName;
  // The name typed in UTF-8 is converted to the table's code page, so the comparison is made in
  // stored bytes.
  Windows1251().FromUtf8(args[1], Unconvertible::kReplace, &sceneName, nullptr);
  for (size_t s = 0; s < data.mTable.mScenes.size(); ++s) {
    if (data.mTable.mScenes[s].mName != sceneName) continue;
    int counter = 0;
    const int r = FindSourceRecord(data.mTable.mScenes[s].mRoot, args[2], counter);
    // Breaking out reaches the "no object" error below; only the first scene with that name is
    // searched.
    if (r < 0) break;
    const SceneRecord* rec = nullptr;
    // Children are pushed in reverse so the first child is popped first, which keeps the same
    // pre-order numbering as FindSourceRecord.
    std::vector<const SceneRecord*> stack{&data.mTable.mScenes[s].mRoot};
    for (int i = 0; !stack.empty(); ++i) {  // the same pre-order walk as FindSourceRecord
      const SceneRecord* top = stack.back();
      stack.pop_back();
      if (i == r) {
        rec = top;
        break;
      }
      for (auto child = top->mChildren.rbegin(); child != top->mChildren.rend(); ++child) stack.push_back(&*child);
    }
    // Indexes the source map with the record's pre-order number; mQuadLine 0 means the source
    // gives the object no "rect" or "quad".
    const RecordSource& lines = map.mScenes[s].mRecords[static_cast<size_t>(r)];
    if (rec == nullptr || lines.mQuadLine == 0) {
      fprintf(stderr, "%s:%d: error: object \"%s\" has no \"rect\" or \"quad\" to change; add one\n",
              map.mScenes[s].mFile.c_str(), lines.mLine, args[2].c_str());
      return 1;
    }
    std::array<float, 8> quad = rec->mQuad;
    // Every corner is shifted by the same delta, so the shape is kept: a top-left (10, 20) sent to
    // (100, 50) moves by 90, 30.
    const float dx = values[0] - quad[0], dy = values[1] - quad[1];
    for (int k = 0; k < 4; ++k) {
      quad[2 * k] += dx;
      quad[2 * k + 1] += dy;
    }
    if (args.size() == 7) {  // size: the right and bottom corners move
      // The right x of corners 1 and 2 and the bottom y of corners 2 and 3 are set from the new
      // top-left: X 100, W 200, Y 50, H 80 give right 300 and bottom 130.
      quad[2] = quad[4] = values[0] + values[2];
      quad[5] = quad[7] = values[1] + values[3];
    }
    std::string text, error;
    // Only the quad's source line is rewritten, and the file is replaced in one atomic write. A
    // failure at any step names the file and that source line.
    if (!ReadFileText(map.mScenes[s].mFile, text, error) ||
        !ReplaceQuadInSource(text, lines.mQuadLine, quad, error) ||
        !WriteFilesAtomically({{map.mScenes[s].mFile, std::vector<uint8_t>(text.begin(), text.end())}}, error)) {
      fprintf(stderr, "%s:%d: error: %s\n", map.mScenes[s].mFile.c_str(), lines.mQuadLine, error.c_str());
      return 1;
    }
    printf("%s:%d: %s moved\n", map.mScenes[s].mFile.c_str(), lines.mQuadLine, args[2].c_str());
    return 0;
  }
  fprintf(stderr, "%s: error: no object \"%s\" in scene \"%s\"\n", map.mMainFile.c_str(), args[2].c_str(),
          args[1].c_str());
  return 1;
}

int RunDataReference(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("data reference");
    return 0;
  }
  // The command takes no arguments.
  if (!args.empty()) {
    PrintUsage("data reference");
    return 2;
  }
  fputs(PropertyReferenceMarkdown().c_str(), stdout);
  return 0;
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
      // `!(v >= 0 && v <= 1)` also rejects NaN, which plain range comparisons would let through.
      if (text.empty() || *end != '\0' || !(v >= 0.0f && v <= 1.0f)) {
        fprintf(stderr, "kivo-tool data preview: --value needs a number from 0 to 1\n");
        return 2;
      }
      options.mProgressValue = v;
    } else if (args[i] == "--outlines") {
      options.mOutlineAll = true;
    } else if (args[i] == "--panel") {
      options.mPanel = true;
    } else if ((args[i] == "--time" && i + 1 < args.size()) || args[i].rfind("--time=", 0) == 0) {
      // Accepts both "--time S" and "--time=S"; substr(7) skips "--time=". A bare "--time" as the
      // last argument falls to the unknown-option branch.
      const std::string text = args[i] == "--time" ? args[++i] : args[i].substr(7);
      char* end = nullptr;
      float v = std::strtof(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !(v >= 0.0f && v <= 600.0f)) {
        fprintf(stderr, "kivo-tool data preview: --time needs seconds from 0 to 600\n");
        return 2;
      }
      options.mTimeSeconds = v;
    } else if (args[i] == "--effect" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      ScenePreviewOptions::Effect e;
      const size_t at = text.find('@');
      char tail = 0;
      // sscanf must return exactly 2: "fw1@400,300" gives 2, but "fw1@400,300x" also fills %c and
      // gives 3, so it is rejected. The name is everything before the first '@' and must not be
      // empty.
      if (at == std::string::npos || at == 0 ||
          std::sscanf(text.c_str() + at + 1, "%f,%f%c", &e.mX, &e.mY, &tail) != 2) {
        fprintf(stderr, "kivo-tool data preview: --effect needs NAME@X,Y (for example fw1@400,300)\n");
        return 2;
      }
      e.mName = text.substr(0, at);
      options.mEffects.push_back(e);
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      fprintf(stderr, "kivo-tool data preview: unknown option '%s'\n", args[i].c_str());
      PrintUsage("data preview");
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  // DATA_DIR, SCENE and OUT.png, in that order.
  if (positional.size() != 3) {
    PrintUsage("data preview");
    return 2;
  }
  Diagnostics diags;
  MemoryImage canvas;
  bool ok = RenderScenePreview(positional[0], positional[1], options, canvas, diags);
  diags.Print(stderr);
  // Diagnostics are printed before the failure exit, so the reason is always shown.
  if (!ok) return 1;
  ImageLib::Image out(canvas.GetWidth(), canvas.GetHeight());
  const uint32_t* bits = canvas.GetBits();
  // Pixels are copied as they are, row by row, so the PNG receives the canvas's own ARGB values.
  std::copy(bits, bits + static_cast<size_t>(canvas.GetWidth()) * canvas.GetHeight(), out.mBits.get());
  if (!ImageLib::WritePNGImage(positional[2], out)) {
    fprintf(stderr, "%s: error: %s\n", positional[2].c_str(), ImageLib::LastError().c_str());
    return 1;
  }
  return 0;
}

// Each command pairs its words with a usage line, help text and handler; the help text is what
// PrintUsage shows.
ToolCommand gDataCompile{"data compile", "SRC_DIR OUT_DIR [--root GAME_DIR] [--no-check]",
                         "Compile SRC_DIR/main.json and the files it lists into OUT_DIR/data.dtm,\n"
                         "OUT_DIR/data.dtt and OUT_DIR/effect/*.eff. Nothing is written on error.\n"
                         "The checks of 'data check' run on the sources first (all but the screens'\n"
                         "list), naming source file and line; their errors stop the compile. With\n"
                         "--root, image files are checked too (paths relative to GAME_DIR).\n"
                         "--no-check compiles without the checks.",
                         &RunDataCompile};
ToolCommand gDataDecompile{"data decompile", "DATA_DIR OUT_SRC_DIR",
                           "Turn DATA_DIR/data.dtm, data.dtt and effect/*.eff into JSON sources\n"
                           "that 'data compile' turns back into the same bytes.",
                           &RunDataDecompile};
ToolCommand gDataCheck{"data check", "DATA_DIR|SRC_DIR [--root GAME_DIR] [--no-screens]",
                       "Check a data folder, or a source folder (one with main.json; messages then\n"
                       "name the source file and line): image and text keys resolve, image files\n"
                       "exist (on disk or in GAME_DIR/main.pak) and decode with the game's loaders,\n"
                       "property values have their type and range, names and properties are not\n"
                       "given twice, every level that \"Main\" counts exists and no level scene is\n"
                       "unreachable, findable items lie in the play area above the panel, have a\n"
                       "size and do not cover each other, and the scenes and objects the game's\n"
                       "screens look up are present. Image paths are resolved against GAME_DIR\n"
                       "(data folder: default the folder above DATA_DIR; source folder: no image\n"
                       "files are checked without --root). --no-screens skips the screens' list\n"
                       "(for data sets that are not a whole game). A data folder without data.dtm\n"
                       "next to GAME_DIR/main.pak is read from the archive, as the game reads it.\n"
                       "Exit status 1 when there are errors.",
                       &RunDataCheck};
ToolCommand gDataMove{"data move", "SRC_DIR SCENE OBJECT X Y [WIDTH HEIGHT]",
                      "Move (and with WIDTH HEIGHT resize) the object OBJECT of scene SCENE in the\n"
                      "sources of SRC_DIR: its top-left corner goes to X, Y (px). Only the object's\n"
                      "\"rect\" or \"quad\" array changes; every other line, comment and order of the\n"
                      "scene file stays as it was. Compile afterwards.",
                      &RunDataMove};
ToolCommand gDataReference{"data reference", "",
                           "Print the reference of every property the game reads from scenes (level\n"
                           "roots, \"Main\" and each class): type, range, meaning when absent, effect;\n"
                           "Markdown, the table that 'data check' validates against.",
                           &RunDataReference};
ToolCommand gDataPreview{
    "data preview",
    "DATA_DIR SCENE OUT.png [--root GAME_DIR] [--value V] [--outlines] [--panel] [--time SECONDS]\n"
    "    [--effect NAME@X,Y ...]",
    "Draw scene SCENE of DATA_DIR/data.dtm as the game shows its first frame, into an\n"
    "800 x 600 PNG, with the game's own scene objects drawn in software: sprites, game\n"
    "sprites, leaves, clouds, water, buttons (normal state,\n"
    "with caption), check boxes (unchecked), texts, progress bars and the caret of edit\n"
    "boxes; list boxes and slide bars start empty and particles are drawn only with --time.\n"
    "Objects\n"
    "whose type code has no class (the game draws nothing for them) are drawn as a thin\n"
    "magenta outline with their name, except grouping nodes (code 2, or with children).\n"
    "Images and the manifest data/data.xml (fonts named\n"
    "by \"_sFont\") are read from GAME_DIR (default: the folder above DATA_DIR), from\n"
    "files, not main.pak. --value sets the progress bars' value (0..1, default 0.5);\n"
    "--outlines outlines and names every object. --panel draws a level with the panel it\n"
    "shows (\"mnTopGame\" or \"mnTopGameBonus\") and outlines the play area in yellow.\n"
    "--time draws the particle effects the scene's screen starts (a level: magicrain2 at\n"
    "100,50; plus each --effect NAME@X,Y) as they are SECONDS after it opened.\n"
    "Missing images, texts and fonts are\n"
    "warnings; an unknown scene is an error (exit status 1).",
    &RunDataPreview};

}  // namespace
}  // namespace Kivo::tool
