// Data sources: compile -> decompile -> compile is byte-identical, the compiled bytes say
// what the sources say, and every source fault is an error at its file and line that
// leaves the output folder untouched.
#include "game/scene/formats/data_sources.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/file_io.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(KIVO_TEST_DATA_DIR) + "/formats/sample";

// Reads a whole file. On failure, the test is marked failed and an empty vector is returned.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(path, b, error)) << error;
  return b;
}

std::string AllMessages(const Diagnostics& d) {
  std::string s;
  for (const Diagnostic& x : d.Items()) s += x.Format() + "\n";
  return s;
}

TEST(DataSourcesTest, CompileDecompileCompileIsByteIdentical) {
  test::TempDir tmp;
  Diagnostics diags;
  ASSERT_TRUE(CompileDataSources(kSample, tmp.File("out1"), diags)) << AllMessages(diags);
  ASSERT_TRUE(DecompileData(tmp.File("out1"), tmp.File("src2"), diags)) << AllMessages(diags);
  ASSERT_TRUE(CompileDataSources(tmp.File("src2"), tmp.File("out2"), diags)) << AllMessages(diags);
  ASSERT_TRUE(DecompileData(tmp.File("out2"), tmp.File("src3"), diags)) << AllMessages(diags);
  // One Diagnostics collects all four steps, so this also rules out warnings anywhere in the
  // chain.
  EXPECT_TRUE(diags.Items().empty()) << AllMessages(diags);
  for (const char* f : {"data.dtm", "data.dtt", "effect/fw1.eff"}) {
    EXPECT_EQ(Bytes(tmp.File("out1/") + f), Bytes(tmp.File("out2/") + f)) << f;
  }
  for (const char* f : {"main.json", "images.json", "texts.json", "scenes/Main.json", "scenes/mnMainMenu.json",
                        "scenes/dlgExit.json", "effects/fw1.json"}) {
    EXPECT_EQ(Bytes(tmp.File("src2/") + f), Bytes(tmp.File("src3/") + f)) << f << " decompiles the same way twice";
  }
}

TEST(DataSourcesTest, CompiledTablesSayWhatTheSourcesSay) {
  test::TempDir tmp;
  Diagnostics diags;
  // Compiles straight into the temp folder, so the outputs sit at its top level.
  ASSERT_TRUE(CompileDataSources(kSample, tmp.path(), diags)) << AllMessages(diags);
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(Bytes(tmp.File("data.dtm")), table, error)) << error;
  ASSERT_EQ(table.mScenes.size(), 3u);
  EXPECT_EQ(table.mScenes[0].mName, "Main");
  EXPECT_EQ(table.mScenes[2].mName, "dlgExit");
  const SceneRecord& main = table.mScenes[0].mRoot;
  EXPECT_EQ(main.mTypeCode, kTypeMain);
  ASSERT_GE(main.mProperties.size(), 5u);
  EXPECT_EQ(main.mProperties[0].mValue, "\xD2\xE0\xE9\xED\xFB \xF1\xE0\xE4\xE0") << "UTF-8 became Windows-1251";
  // Number properties are stored as text, so the table holds "800", not a binary value.
  EXPECT_EQ(main.mProperties[3].mValue, "800") << "a number property is stored as its text";

  const SceneRecord& menu = table.mScenes[1].mRoot;
  EXPECT_EQ(menu.mTypeCode, 1u);
  const SceneRecord& group = menu.mChildren[1];
  EXPECT_EQ(group.mTypeCode, kTypeGroup);
  const SceneRecord& start = group.mChildren[0];
  EXPECT_EQ(start.mName, "btnStart");
  // TL is (300.5, 200) and BR is (500.5, 248.25), so the rect spans 200 across and 48.25 down.
  // Fractional values pass through unchanged.
  EXPECT_EQ(start.mQuad, (std::array<float, 8>{300.5f, 200, 500.5f, 200, 500.5f, 248.25f, 300.5f, 248.25f}))
      << "rect [x, y, w, h] becomes TL, TR, BR, BL";
  ASSERT_EQ(start.mProperties.size(), 4u);
  EXPECT_EQ(start.mProperties[2], (SceneProperty{"_iAlph", "200"})) << "duplicates are kept in order";
  EXPECT_EQ(start.mProperties[3], (SceneProperty{"_iAlph", "255"}));
  EXPECT_EQ(group.mChildren[1].mName, "btn\xC2\xFB\xF5\xEE\xE4");
  // A quad given directly keeps its eight values, even when the shape is not a rectangle.
  EXPECT_EQ(group.mChildren[1].mQuad, (std::array<float, 8>{300, 260, 500, 262, 498, 310, 302, 308}));
  EXPECT_EQ(menu.mChildren[2].mProperties[2].mValue, "1.25");
  EXPECT_EQ(menu.mChildren.back().mTypeCode, 15u);

  // The rows are kept in source order. Row 2 inherits its column count and row 3 its preload from
  // the rows before them.
  ASSERT_EQ(table.mImages.size(), 11u);
  const ImageRow& logo = table.mImages[2];
  EXPECT_EQ(logo.mKey, "logo");
  EXPECT_FALSE(logo.Preload());
  EXPECT_EQ(logo.mColumns, 1) << "inherited from the row before";
  EXPECT_EQ(logo.mRows, 3);
  EXPECT_FALSE(table.mImages[3].Preload()) << "preload inherited";
  // An empty preload text is stored as empty rather than replaced by an inherited value, and empty
  // still means preload.
  EXPECT_EQ(table.mImages[8].mPreload, "") << "an explicit empty preload text is kept (and preloads)";
  EXPECT_TRUE(table.mImages[8].Preload());

  TextTable texts;
  ASSERT_TRUE(ReadTextTable(Bytes(tmp.File("data.dtt")), texts, error)) << error;
  EXPECT_EQ(texts.Find("yes"), "\xC4\xE0");
  // JSON escapes for quotes and newlines become the raw characters in the compiled table.
  EXPECT_EQ(texts.Find("quote"), "Say \"hi\"\nand go");

  EffectFile fw;
  ASSERT_TRUE(ReadEffectFile(Bytes(tmp.File("effect/fw1.eff")), fw, error)) << error;
  ASSERT_EQ(fw.mRecords.size(), 2u);
  EXPECT_EQ(fw.mRecords[0].mFlags, kParticleAlive | kParticleScale | kParticleRotate | kParticleAdditive | kParticleTint);
  EXPECT_EQ(fw.mRecords[0].mVelocity.mType, kShapeRing);
  EXPECT_EQ(fw.mRecords[0].mVelocity.mW[8], 3.0f);
  EXPECT_EQ(fw.mRecords[0].mVelocity.mW[9], 1.5f);
  EXPECT_EQ(fw.mRecords[1].mPosition.mType, kShapeBox);
  EXPECT_EQ(fw.mRecords[1].mPosition.mW[2], 20.0f);
  // A factor of 1.0 leaves velocities unchanged.
  EXPECT_EQ(fw.mRecords[1].mVelocityFactor, 1.0f) << "an omitted factor leaves velocities alone";
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte, so the line numbers and non-ASCII bytes of each
  // case reach the compiler as given.
  std::ofstream(path, std::ios::binary) << text;
}

// Each case replaces one source file of the sample with broken content.
TEST(DataSourcesTest, SourceFaultsAreErrorsAtTheirLineAndWriteNothing) {
  struct Case {
    const char* mFile;
    const char* mContent;
    int mLine;
    const char* mFragment;
  } cases[] = {
      {"texts.json", "{\n  \"a\": \"ok\",\n  \"b\": \"\xE4\xB8\xAD\"\n}", 3, "U+4E2D"},
      {"texts.json", "{\n  \"a\": 5\n}", 2, "must be a string"},
      {"texts.json", "{\n  \"a\": \"x\"\n  \"b\": \"y\"\n}", 3, "parse error"},
      {"scenes/dlgExit.json",
       "{\"scene\": \"dlgExit\",\n \"root\": {\"name\": \"ThisNameIsTwentyFourByte\", \"type\": 2}}", 2, "holds 23"},
      {"scenes/dlgExit.json", "{\"scene\": \"dlgExit\",\n\n \"root\": {\"name\": \"x\", \"class\": \"sObjSprit\"}}", 3,
       "unknown class"},
      {"scenes/dlgExit.json", "{\"scene\": \"dlgExit\",\n \"root\": {\"name\": \"x\"}}", 2, "needs \"class\""},
      {"scenes/dlgExit.json", "{\"scene\": \"dlgExit\", \"root\": {\"name\": \"x\", \"type\": 2,\n \"rect\": [0, 0, 1]}}",
       2, "must hold 4"},
      {"scenes/dlgExit.json",
       "{\"scene\": \"dlgExit\", \"root\": {\"name\": \"x\", \"type\": 2,\n \"quad\": [0,0,0,0,0,0,0,0],\n \"rect\": [0,0,1,1]}}",
       3, "both"},
      {"scenes/dlgExit.json", "{\"scene\": \"Main\",\n \"root\": {\"name\": \"x\", \"type\": 2}}", 1, "defined twice"},
      {"scenes/dlgExit.json", "{\"scene\": \"dlgExit\", \"root\": {\"name\": \"x\", \"type\": 2,\n \"colour\": 1}}", 2,
       "unknown member \"colour\""},
      {"images.json", "{\"rows\": [\n {\"key\": \"a\", \"path\": \"a.png\"},\n {\"key\": \"b\", \"columns\": 1.5}]}", 3,
       "whole number"},
      {"effects/fw1.json", "{\"emitters\": [{\n\"flags\": [\"additive\"]}]}", 2, "must include \"alive\""},
      {"effects/fw1.json", "{\"emitters\": [{\n\"flags\": [\"alive\", \"glow\"]}]}", 2, "unknown flag \"glow\""},
      {"effects/fw1.json", "{\"emitters\": [{\n\"position\": {\"kind\": \"ring\", \"at\": [0, 0]}}]}", 2,
       "a ring has no \"at\""},
      {"main.json", "{\"scenes\": [\"scenes/Main.json\",\n \"scenes/missing.json\"]}", 0, "cannot read"},
      // Kinds are named with their article.
      {"texts.json", "{\n  \"a\": [\"x\"]\n}", 2, "must be a string, not an array"},
      {"scenes/dlgExit.json", "{\"scene\": \"dlgExit\", \"root\": {\"name\": \"x\", \"type\": 2,\n \"children\": {}}}", 2,
       "must be an array, not an object"},
      // Trailing commas are refused with a message that says so, comments between or not.
      {"texts.json", "{\n  \"a\": \"x\",\n  // the last one\n}", 4, "trailing comma"},
      {"images.json", "{\"rows\": [\n {\"key\": \"a\", \"path\": \"a.png\"},\n]}", 3, "a comma before ']'"},
      // A preload text that reads as "no" would mean preload.
      {"images.json", "{\"rows\": [\n {\"key\": \"a\", \"path\": \"a.png\",\n  \"preload\": \"false\"}]}", 3,
       "write false without quotes"},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    const std::string src = tmp.File("src");
    fs::copy(kSample, src, fs::copy_options::recursive);
    WriteText(src + "/" + c.mFile, c.mContent);
    fs::create_directories(tmp.File("out"));
    // A stale data.dtm must survive a failed compile byte for byte, which shows nothing in the
    // output folder was written.
    WriteText(tmp.File("out/data.dtm"), "previous");
    Diagnostics diags;
    EXPECT_FALSE(CompileDataSources(src, tmp.File("out"), diags)) << c.mFile << ": " << c.mContent;
    // Diagnostics read "path:line: error: ". When the case line is 0, the ":line" part is left
    // out.
    std::string expectedPrefix = src + "/" + c.mFile + (c.mLine ? ":" + std::to_string(c.mLine) : "") + ": error: ";
    // A missing scene listed in main.json is reported at the missing file's path, not at
    // main.json.
    if (std::string(c.mFile) == "main.json") expectedPrefix = src + "/scenes/missing.json: error: ";
    bool found = false;
    for (const Diagnostic& d : diags.Items()) {
      std::string text = d.Format();
      found = found || (text.rfind(expectedPrefix, 0) == 0 && text.find(c.mFragment) != std::string::npos);
    }
    EXPECT_TRUE(found) << "expected \"" << expectedPrefix << "...\" with \"" << c.mFragment << "\", got:\n"
                       << AllMessages(diags);
    EXPECT_EQ(Bytes(tmp.File("out/data.dtm")), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}))
        << c.mFile << ": the previous output stays";
    // Neither the text table nor the effect folder may appear after a failed compile.
    EXPECT_FALSE(fs::exists(tmp.File("out/data.dtt"))) << c.mFile;
    EXPECT_FALSE(fs::exists(tmp.File("out/effect"))) << c.mFile;
  }
}

TEST(DataSourcesTest, DecompileReportsBytesWithoutAUtf8Form) {
  test::TempDir tmp;
  TextTable texts;
  // The "bad" entry holds byte 0x98, which must be named by value along with data.dtt.
  texts.mEntries = {{"ok", "fine"}, {"bad", "x\x98y"}};
  // The two tables are written together through WriteFilesAtomically, as the compiler writes its
  // output.
  std::vector<PendingFile> files(2);
  std::string error;
  ASSERT_TRUE(WriteTextTable(texts, files[0].mBytes, error));
  SceneTable table;
  ASSERT_TRUE(WriteSceneTable(table, files[1].mBytes, error));
  files[0].mPath = tmp.File("data/data.dtt");
  files[1].mPath = tmp.File("data/data.dtm");
  ASSERT_TRUE(WriteFilesAtomically(files, error)) << error;
  Diagnostics diags;
  EXPECT_FALSE(DecompileData(tmp.File("data"), tmp.File("src"), diags));
  EXPECT_NE(AllMessages(diags).find("0x98"), std::string::npos) << AllMessages(diags);
  EXPECT_NE(AllMessages(diags).find("data.dtt"), std::string::npos) << AllMessages(diags);
  EXPECT_FALSE(fs::exists(tmp.File("src"))) << "nothing is written when decompiling fails";
}

TEST(DataSourcesTest, DecompiledSceneFileNamesAreSafeAndUnique) {
  test::TempDir tmp;
  SceneTable table;
  // The names differ only in case ("Main" and "main"), contain a '/', are "..", or are non-ASCII.
  // Each must still get its own file inside scenes.
  for (const char* name : {"Main", "main", "a/b", "..", "\xC4\xE0"}) {
    Scene s;
    s.mName = name;
    s.mRoot.mName = "r";
    s.mRoot.mTypeCode = 2;
    table.mScenes.push_back(s);
  }
  std::vector<PendingFile> files(2);
  std::string error;
  ASSERT_TRUE(WriteSceneTable(table, files[0].mBytes, error));
  ASSERT_TRUE(WriteTextTable(TextTable{}, files[1].mBytes, error));
  files[0].mPath = tmp.File("data/data.dtm");
  files[1].mPath = tmp.File("data/data.dtt");
  ASSERT_TRUE(WriteFilesAtomically(files, error)) << error;
  Diagnostics diags;
  ASSERT_TRUE(DecompileData(tmp.File("data"), tmp.File("src"), diags)) << AllMessages(diags);
  size_t sceneFiles = 0;
  for (const auto& e : fs::directory_iterator(tmp.File("src/scenes"))) {
    EXPECT_EQ(e.path().extension(), ".json");
    ++sceneFiles;
  }
  // Five scenes must give five files. A case-blind or path-building name scheme would merge or
  // misplace some of them.
  EXPECT_EQ(sceneFiles, table.mScenes.size()) << "one file per scene, none overwritten";
  EXPECT_FALSE(fs::exists(tmp.File("a"))) << "a '/' in a scene name never leaves the scenes folder";
  ASSERT_TRUE(CompileDataSources(tmp.File("src"), tmp.File("out"), diags)) << AllMessages(diags);
  EXPECT_EQ(Bytes(tmp.File("out/data.dtm")), Bytes(tmp.File("data/data.dtm")));
}

}  // namespace
}  // namespace Kivo
