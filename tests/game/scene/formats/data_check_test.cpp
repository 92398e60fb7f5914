// data check: broken references are errors, questionable content is a warning, and a
// consistent data set passes.
#include "game/scene/formats/data_check.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "game/scene/formats/data_sources.h"
#include "game/scene/formats/file_io.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// KIVO_TEST_DATA_DIR is supplied at build time and points at the test data holding the sample
// sources.
const std::string kSample = std::string(KIVO_TEST_DATA_DIR) + "/formats/sample";

// Joins every diagnostic's formatted line so that a failing check prints all of them.
std::string AllMessages(const Diagnostics& d) {
  std::string s;
  for (const Diagnostic& x : d.Items()) s += x.Format() + "\n";
  return s;
}

// Compiles the sample (with one source file replaced) into tmp/data; the placeholder
// image files of the sample live in the sample's own data/ folder, used as the game root.
void CompileSample(const test::TempDir& tmp, const std::string& file, const std::string& content) {
  // The sample is copied, never edited in place, so each case starts from the same sources.
  const std::string src = tmp.File("src");
  fs::copy(kSample, src, fs::copy_options::recursive);
  // An empty file name keeps the sample as is. The temporary stream writes and closes at the end
  // of the statement, before compiling.
  if (!file.empty()) std::ofstream(src + "/" + file, std::ios::binary) << content;
  Diagnostics diags;
  // ASSERT here only returns from this helper. A test calling it keeps running even if compiling
  // failed.
  ASSERT_TRUE(CompileDataSources(src, tmp.File("data"), diags)) << AllMessages(diags);
}

TEST(DataCheckTest, ConsistentSampleHasNoErrors) {
  test::TempDir tmp;
  CompileSample(tmp, "", "");
  Diagnostics diags;
  // The sample folder doubles as the game root, where the placeholder image files are found.
  EXPECT_TRUE(CheckData(tmp.File("data"), kSample, false, diags)) << AllMessages(diags);
  EXPECT_EQ(diags.ErrorCount(), 0) << AllMessages(diags);
}

TEST(DataCheckTest, BrokenReferencesAreErrorsAndOddContentWarnings) {
  struct Case {
    const char* mFile;
    const char* mContent;
    bool mWarning;
    const char* mFragment;
  } cases[] = {
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "type": 2, "properties": {"_keyImg": "nope"}}})", false,
       "_keyImg \"nope\" is not in the image table"},
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "type": 2, "properties": {"_keyImgBack": "nope"}}})", false,
       "_keyImgBack \"nope\" is not in the image table"},
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "type": 2, "properties": {"_keyText": "nope"}}})", false,
       "_keyText \"nope\" is not in the text table"},
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "type": 2, "properties": {"_keySound": "x"}}})", true,
       "neither an image key"},
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "class": "sObjButton", "quad": [0,0, 0,10, 10,10, 10,0]}})",
       true, "counter-clockwise"},
      {"scenes/dlgExit.json",
       R"({"scene": "dlgExit", "root": {"name": "r", "class": "sObjMain", "children": [{"name": "c", "type": 2}]}})",
       true, "never built"},
      {"images.json", R"({"rows": [{"key": "spark", "path": "data\\effect\\gone.png"}]})", false,
       "\"data\\effect\\gone.png\" not found"},
      {"texts.json", R"({"title": "a", "start": "b", "exit": "c", "yes": "d", "no": "e", "no": "f"})", true,
       "text key \"no\" appears more than once"},
      {"effects/fw1.json", R"({"emitters": [{"image": "data\\effect\\ghost.png"}]})", false,
       "image \"ghost\" (from \"data\\effect\\ghost.png\") is not in the image table"},
      {"effects/fw1.json", R"({"emitters": [{"image": ""}]})", false, "names no image"},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    CompileSample(tmp, c.mFile, c.mContent);
    Diagnostics diags;
    bool ok = CheckData(tmp.File("data"), kSample, false, diags);
    bool found = false;
    for (const Diagnostic& d : diags.Items()) {
      // A match needs both the right severity and the fragment, so an error worded like an
      // expected warning still fails.
      found = found || (d.mWarning == c.mWarning && d.mMessage.find(c.mFragment) != std::string::npos);
    }
    EXPECT_TRUE(found) << (c.mWarning ? "warning" : "error") << " with \"" << c.mFragment << "\" expected, got:\n"
                       << AllMessages(diags);
    // CheckData returns false exactly when an error was found, so it matches mWarning for these
    // single-fault cases.
    EXPECT_EQ(ok, c.mWarning) << c.mFragment << ": the result is false exactly when errors were found";
  }
}

TEST(DataCheckTest, DuplicateSceneNamesAreErrors) {
  // The compiler refuses duplicates, so the file is put together from the tables.
  test::TempDir tmp;
  CompileSample(tmp, "", "");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadFileBytes(tmp.File("data/data.dtm"), bytes, error)) << error;
  SceneTable table;
  ASSERT_TRUE(ReadSceneTable(bytes, table, error)) << error;
  // The sample has three scenes. Copying index 1 to the end puts "mnMainMenu" at index 3, which
  // the message numbers as entries 2 and 4.
  table.mScenes.push_back(table.mScenes[1]);
  ASSERT_TRUE(WriteSceneTable(table, bytes, error)) << error;
  // Only data.dtm is replaced, and the compiled data.dtt stays beside it.
  ASSERT_TRUE(WriteFilesAtomically({{tmp.File("data/data.dtm"), bytes}}, error)) << error;
  Diagnostics diags;
  EXPECT_FALSE(CheckData(tmp.File("data"), kSample, false, diags));
  EXPECT_NE(AllMessages(diags).find("scene \"mnMainMenu\" appears twice in the directory (entries 2 and 4)"),
            std::string::npos)
      << AllMessages(diags);
}

TEST(DataCheckTest, UnreadableFilesAreErrors) {
  test::TempDir tmp;
  fs::create_directories(tmp.File("data/effect"));
  // Both files are far too short to parse. data.dtt is not written at all, yet it must still be
  // reported.
  std::ofstream(tmp.File("data/data.dtm")) << "short";
  std::ofstream(tmp.File("data/effect/x.eff")) << "short";
  Diagnostics diags;
  // An empty game root is passed, since no image files are needed to find these faults.
  EXPECT_FALSE(CheckData(tmp.File("data"), "", false, diags));
  std::string all = AllMessages(diags);
  EXPECT_NE(all.find("data.dtm: error: "), std::string::npos) << all;
  EXPECT_NE(all.find("data.dtt: error: "), std::string::npos) << all;
  EXPECT_NE(all.find("x.eff: error: "), std::string::npos) << all;
}

TEST(DataCheckTest, ScreensListNamesMissingScenesObjectsAndWrongClasses) {
  test::TempDir tmp;
  // dlgOptions with the sound slider as a button and without the check boxes.
  CompileSample(tmp, "scenes/dlgExit.json",
                R"({"scene": "dlgOptions", "root": {"name": "dlgOptions", "type": 2, "children": [
                     {"name": "progSound", "class": "sObjButton"},
                     {"name": "progMusic", "class": "sObjProgress"}]}})");
  Diagnostics diags;
  // Passing true adds the checks against what the game's screens need, which the other tests leave
  // off.
  EXPECT_FALSE(CheckData(tmp.File("data"), kSample, true, diags));
  std::string all = AllMessages(diags);
  for (const char* fragment :
       {"the game needs the scene \"mnLoading\"", "scene \"dlgOptions\": object \"progSound\" is sObjButton but its screen uses it as sObjProgress",
        "scene \"dlgOptions\": object \"ОконРежим\" is missing", "the game needs the image \"cross\"",
        "effect/son.eff: error: the game loads this effect"}) {
    EXPECT_NE(all.find(fragment), std::string::npos) << fragment << " in:\n" << all;
  }
  // A listed object with the class its screen expects must produce no line.
  EXPECT_EQ(all.find("object \"progMusic\""), std::string::npos) << "a correct object is not reported:\n" << all;
  // The untouched sample effect must not be flagged, only the one the game needs and cannot find.
  EXPECT_EQ(all.find("effect/fw1.eff: error"), std::string::npos) << all;
}

}  // namespace
}  // namespace Kivo
