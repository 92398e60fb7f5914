// kivo-tool data/effect commands end to end: exit codes, "file:line: error:" messages,
// byte-identical round trips and untouched outputs on failure.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include "game/scene/formats/file_io.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// The tool binary is expected in the build tree. The sample sources form a small data set that
// compiles on its own.
const std::string kTool = std::string(KIVO_BINARY_DIR) + "/bin/kivo-tool";
const std::string kSample = std::string(KIVO_TEST_DATA_DIR) + "/formats/sample";

using Result = test::ToolRun;

// Runs kivo-tool with this argument text. The result carries the exit status and the printed
// output.
Result Tool(const std::string& args) { return test::RunKivoTool(args); }

// Wraps a path in single quotes so a path with spaces stays one argument of the command line.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// Reads the whole file. A read failure is recorded as a non-fatal test failure, and the vector is
// returned as it stands.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(path, b, error)) << path << ": " << error;
  return b;
}

class DataToolsTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp stops the test before its body runs. This gives a clear message when
  // the tool has not been built.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is missing: build the kivo-tool target before this suite";
  }
  // Each test gets its own empty folder, which is removed after the test.
  test::TempDir mTmp;
};

TEST_F(DataToolsTest, DataCompileDecompileCompileIsByteIdentical) {
  Result r = Tool("data compile " + Q(kSample) + " " + Q(mTmp.File("out1")));
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data decompile " + Q(mTmp.File("out1")) + " " + Q(mTmp.File("src")));
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data compile " + Q(mTmp.File("src")) + " " + Q(mTmp.File("out2")));
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* f : {"data.dtm", "data.dtt", "effect/fw1.eff"}) {
    EXPECT_EQ(Bytes(mTmp.File("out1/") + f), Bytes(mTmp.File("out2/") + f)) << f;
  }
}

TEST_F(DataToolsTest, DataCompileErrorsNameFileAndLineAndWriteNothing) {
  const std::string src = mTmp.File("src");
  fs::copy(kSample, src, fs::copy_options::recursive);
  std::ofstream(src + "/texts.json") << "{\n  \"ok\": \"fine\",\n  \"bad\": \"\xE2\x82\xAC\xE4\xB8\xAD\"\n}\n";
  Result r = Tool("data compile " + Q(src) + " " + Q(mTmp.File("out")));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(src + "/texts.json:3: error: text \"bad\": character U+4E2D has no Windows-1251 form"),
            std::string::npos)
      << r.out;
  // A failed compile must not create the output folder at all, not even partly.
  EXPECT_FALSE(fs::exists(mTmp.File("out"))) << "no half-written output";
}

TEST_F(DataToolsTest, EffectCompileAndDecompile) {
  const std::string src = kSample + "/effects/fw1.json";
  Result r = Tool("effect compile " + Q(src) + " " + Q(mTmp.File("fw1.eff")));
  ASSERT_EQ(r.status, 0) << r.out;
  // The compiled effect must be exactly 16 + 2 × 400 = 816 bytes.
  EXPECT_EQ(Bytes(mTmp.File("fw1.eff")).size(), 16u + 2 * 400u);
  r = Tool("effect decompile " + Q(mTmp.File("fw1.eff")) + " " + Q(mTmp.File("fw1.json")));
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("effect compile " + Q(mTmp.File("fw1.json")) + " " + Q(mTmp.File("again.eff")));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Bytes(mTmp.File("fw1.eff")), Bytes(mTmp.File("again.eff")));

  std::ofstream(mTmp.File("bad.eff"), std::ios::binary) << std::string(20, '\0');
  r = Tool("effect decompile " + Q(mTmp.File("bad.eff")) + " " + Q(mTmp.File("bad.json")));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("bad.eff: error: header size is 0, expected 16"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(mTmp.File("bad.json")));
}

// Exit status follows the error count. Data compiled from the sample checks with 0 errors when
// --root points at the sample's images.
TEST_F(DataToolsTest, DataCheckExitStatusFollowsErrors) {
  ASSERT_EQ(Tool("data compile " + Q(kSample) + " " + Q(mTmp.File("data"))).status, 0);
  Result r = Tool("data check " + Q(mTmp.File("data")) + " --root " + Q(kSample) + " --no-screens");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("0 error(s)"), std::string::npos) << r.out;
  // Without the placeholder images every table image is missing.
  r = Tool("data check " + Q(mTmp.File("data")) + " --no-screens");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("data.dtm: error: image \"btn\": file \"data\\images\\btn.png\" not found"), std::string::npos)
      << r.out;
  // The sample is not a whole game: the screens' list reports what is missing.
  r = Tool("data check " + Q(mTmp.File("data")) + " --root " + Q(kSample));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the game needs the scene \"mnLoading\""), std::string::npos) << r.out;
}

// For each command, --help exits 0 and its output starts with "usage: kivo-tool <command> ".
// rfind(..., 0) == 0 is a prefix test. Missing arguments, an extra positional argument and an
// unknown option all exit with 2.
TEST_F(DataToolsTest, HelpAndBadUsage) {
  for (const char* command : {"data compile", "data decompile", "data check", "effect compile", "effect decompile"}) {
    Result r = Tool(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: kivo-tool ") + command + " ", 0), 0u) << r.out;
    r = Tool(command);
    EXPECT_EQ(r.status, 2) << command << ": missing arguments are bad usage\n" << r.out;
  }
  EXPECT_EQ(Tool("data check a b").status, 2);
  EXPECT_EQ(Tool("data check a --bogus").status, 2);
}

// [SECTION] Gameplay faults in sources, reported by compile and check at their line

const std::string kLevelGame = std::string(KIVO_TEST_DATA_DIR) + "/tools/level_game";

// Reads a whole file in binary. A missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GameplayCheckTest : public DataToolsTest {
 protected:
  // A copy of the level game's sources with `from` replaced by `to` in `file` (the
  // replacement must exist, so a case cannot silently test the unchanged source).
  std::string BrokenSources(const std::string& file, const std::string& from, const std::string& to) {
    // Every call deletes and re-copies the sources, so each case changes only one unchanged copy.
    // Only the first occurrence of `from` is replaced. An empty `from` matches at offset 0 and
    // changes nothing.
    const std::string src = mTmp.File("src");
    fs::remove_all(src);
    fs::copy(kLevelGame + "/src", src, fs::copy_options::recursive);
    std::string text = ReadAll(src + "/" + file);
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << file << " has no \"" << from << "\"";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    std::ofstream(src + "/" + file, std::ios::binary) << text;
    return src;
  }
};

TEST_F(GameplayCheckTest, TheUnchangedLevelGameCompilesWithoutMessages) {
  Result r = Tool("data compile " + Q(kLevelGame + "/src") + " " + Q(mTmp.File("out")) + " --root " +
                  Q(kLevelGame + "/game"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "") << "a sound game compiles silently";
}

TEST_F(GameplayCheckTest, CompileReportsEachFaultAtItsSourceLine) {
  // Each case expects a message at mFile:mLine, or at mAt:mLine, that contains mFragment, with
  // severity error or warning. mOtherErrors marks a change that is a warning where it is made but
  // still fails the compile through an error elsewhere.
  struct Case {
    const char* mFile;
    const char* mFrom;
    const char* mTo;
    int mLine;
    bool mError;  // false: a warning
    const char* mFragment;
    bool mOtherErrors = false;       // the same change also causes errors elsewhere
    const char* mAt = nullptr;       // the file reported, when not mFile
  } cases[] = {
      // Items off screen, under the panel, without size, on top of each other.
      {"scenes/Level11.json", "[100, 100, 50, 50]", "[900, 700, 50, 50]", 8, true, "mostly outside the play area"},
      {"scenes/Level11.json", "[100, 100, 50, 50]", "[100, 500, 50, 50]", 8, true,
       "mostly outside the play area (0, 0)-(800, 480)"},
      {"scenes/Level11.json", "[100, 100, 50, 50]", "[100, 440, 50, 50]", 8, false, "partly outside the play area"},
      {"scenes/Level11.json", "[100, 100, 50, 50]", "[100, 100, 0, 0]", 8, true, "has no size"},
      {"scenes/Level11.json", "[300, 200, 50, 50]", "[110, 110, 50, 50]", 10, false, "covers most of item \"cup\""},
      {"scenes/Level11.json", "\"_iMinut\": \"5\", \"_keyText\": \"goal\"}", "\"_iMinut\": \"5\", \"_sTypeFind\": \"by mirror\"}",
       8, true, "mirrored (\"by mirror\" moves it -400 px at random)"},
      {"scenes/Level11.json", "\"_iMinut\": \"5\",", "\"_iMinut\": \"5\", \"_sTypeFind\": \"by type\", \"_iGroupToFind\": \"3\",",
       3, true, "has no item of group 3"},
      // Clock values that are not a positive whole number, or missing.
      {"scenes/Level11.json", "\"_iMinut\": \"5\"", "\"_iMinut\": \"seven\"", 5, true, "not a whole number (the game reads it as 0)"},
      {"scenes/Level11.json", "\"_iMinut\": \"5\"", "\"_iMinut\": \"3.5\"", 5, true, "not a whole number (the game reads it as 3)"},
      {"scenes/Level11.json", "\"_iMinut\": \"5\"", "\"_iMinut\": \"0\"", 5, true, "out of range"},
      {"scenes/Level11.json", "\"_iMinut\": \"5\"", "\"_iMinut\": \"-1\"", 5, true, "from 1 to 999"},
      {"scenes/Level11.json", "\"_iMinut\": \"5\", ", "", 3, true, "has no \"_iMinut\""},
      {"scenes/Level11.json", "\"_iMinut\": \"5\",", "\"_iMinut\": \"5\", \"_sTypeFind\": \"by lsit\",", 5, false,
       "does not know, so it means: plain mode"},
      // Misspelt keys, duplicates, unknown fonts.
      {"scenes/Level11.json", "\"_keyImg\": \"cup\"", "\"_keyImg\": \"cupp\"", 9, true, "\"cupp\" is not in the image table"},
      {"scenes/Level11.json", "\"_keyImg\": \"cup\", ", "", 8, true, "has no \"_keyImg\", so it is invisible"},
      {"scenes/Level11.json", "\"_keyText\": \"nm_cup\"", "\"_keyText\": \"nm_cupp\"", 9, true,
       "is not in the text table, so the game shows an empty text"},
      {"scenes/Level11.json", "\"_iGroup\": \"1\"}},\n      {\"name\": \"key\"",
       "\"_iGroup\": \"1\", \"_iGroup\": \"2\"}},\n      {\"name\": \"key\"", 9, false, "\"_iGroup\" is given twice"},
      {"scenes/Level11.json", "{\"name\": \"key\"", "{\"name\": \"cup\"", 10, false, "two objects are named \"cup\""},
      {"scenes/mnTopGame.json", "\"FONT_GENERAL\"", "\"FONT_GENRAL\"", 8, true, "is not a game font"},
      // The level catalogue of "Main".
      {"scenes/Main.json", "\"_iNumLev1\": \"2\"", "\"_iNumLev1\": \"3\"", 8, true,
       "location 1, level 3 needs a scene \"Level13\" or \"LevelBonus13\""},
      // A misnamed level: never opened (a warning at the scene), and the level it should be
      // is missing (an error at the count in "Main").
      {"scenes/Level11.json", "\"scene\": \"Level11\"", "\"scene\": \"Level1l\"", 2, false,
       "scene \"Level1l\" is never opened", true},
      {"scenes/Level11.json", "\"scene\": \"Level11\"", "\"scene\": \"Level1l\"", 8, true,
       "location 1, level 1 needs a scene \"Level11\"", false, "scenes/Main.json"},
      // Bonus levels.
      {"scenes/LevelBonus12.json", "\"_iNumQuad\": \"4\"", "\"_iNumQuad\": \"5\"", 6, true, "an odd number"},
      {"scenes/LevelBonus12.json", "\"_iNumQuad\": \"4\"", "\"_iNumQuad\": \"6\"", 3, true, "\"card4\" is missing"},
      {"scenes/LevelBonus12.json", "\"card\"", "\"translate\"", 3, true, "sObjSprite \"sprGame\", which is missing"},
      // Image files: missing, not decodable; preload texts.
      {"images.json", "cup.png", "cupp.png", 4, true, "file \"data\\images\\cupp.png\" not found"},
      {"images.json", "cup.png", "notes.png", 4, true, "does not decode as an image"},
      {"images.json", "\"path\": \"data\\\\images\\\\panel.png\"", "\"path\": \"data\\\\images\\\\panel.png\", \"preload\": \"yes\"",
       3, false, "which the game reads as preload"},
  };
  // For each case the output folder is removed before compiling. The expected prefix is, for
  // example, "<src>/scenes/Level11.json:8: error: ", and the case passes when any output line
  // starts with it and contains the fragment.
  for (const Case& c : cases) {
    const std::string src = BrokenSources(c.mFile, c.mFrom, c.mTo);
    const std::string out = mTmp.File("out");
    fs::remove_all(out);
    Result r = Tool("data compile " + Q(src) + " " + Q(out) + " --root " + Q(kLevelGame + "/game"));
    const std::string expected = src + "/" + (c.mAt ? c.mAt : c.mFile) + ":" + std::to_string(c.mLine) + ": " +
                                 (c.mError ? "error" : "warning") + ": ";
    bool found = false;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      found = found || (line.rfind(expected, 0) == 0 && line.find(c.mFragment) != std::string::npos);
    }
    EXPECT_TRUE(found) << c.mFile << " with " << c.mTo << ": expected \"" << expected << "...\" with \""
                       << c.mFragment << "\", got:\n" << r.out;
    // A case fails the compile if it is an error or causes errors elsewhere. Failing cases must
    // exit with 1 and leave no data.dtm, while warnings-only cases exit 0 and write it.
    const bool failed = c.mError || c.mOtherErrors;
    EXPECT_EQ(r.status, failed ? 1 : 0) << c.mTo << "\n" << r.out;
    EXPECT_EQ(fs::exists(out + "/data.dtm"), !failed) << c.mTo << ": errors write nothing, warnings compile";
  }
}

// The quad (900, 700)-(950, 750) must be reported both by check on the sources, as file:line, and
// by check on the compiled data, as data.dtm with scene and item. --no-check lets the faulty
// sources compile. The images are copied next to the data so the image lookup has its files.
TEST_F(GameplayCheckTest, CheckOnSourcesAndOnTheCompiledDataNameTheSameFault) {
  const std::string src = BrokenSources("scenes/Level11.json", "[100, 100, 50, 50]", "[900, 700, 50, 50]");
  Result r = Tool("data check " + Q(src) + " --root " + Q(kLevelGame + "/game") + " --no-screens");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(src + "/scenes/Level11.json:8: error: scene \"Level11\", item \"cup\": its quad (900, 700)-(950, 750)"),
            std::string::npos)
      << r.out;
  // Compiled without the checks, the data folder's check still finds it, by scene and object.
  ASSERT_EQ(Tool("data compile " + Q(src) + " " + Q(mTmp.File("game/data")) + " --no-check").status, 0);
  fs::copy(kLevelGame + "/game/data/images", mTmp.File("game/data/images"), fs::copy_options::recursive);
  r = Tool("data check " + Q(mTmp.File("game/data")) + " --no-screens");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("data.dtm: error: scene \"Level11\", item \"cup\": its quad (900, 700)-(950, 750) is mostly outside"),
            std::string::npos)
      << r.out;
}

// The first check finds the table images only inside main.pak, since the data folder holds just
// the compiled tables. It must report 0 errors and 0 warnings.
TEST_F(GameplayCheckTest, CheckLooksInsideMainPak) {
  // The images live only in main.pak: found there, and a row naming a file that is in
  // neither place is still an error.
  const std::string game = mTmp.File("game");
  ASSERT_EQ(Tool("data compile " + Q(kLevelGame + "/src") + " " + Q(game + "/data")).status, 0);
  fs::create_directories(mTmp.File("pakroot/data"));
  fs::copy(kLevelGame + "/game/data/images", mTmp.File("pakroot/data/images"), fs::copy_options::recursive);
  ASSERT_EQ(Tool("pak build " + Q(game + "/main.pak") + " " + Q(mTmp.File("pakroot"))).status, 0);
  Result r = Tool("data check " + Q(game + "/data") + " --no-screens");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("0 error(s), 0 warning(s)"), std::string::npos) << r.out;

  // Everything packed, the data folder too: the check reads the tables from the archive.
  const std::string packed = mTmp.File("packed");
  fs::create_directories(packed);
  // skip_existing keeps the images already copied under pakroot/data and adds the compiled tables
  // beside them, so this second archive holds the whole data folder.
  fs::copy(game + "/data", mTmp.File("pakroot/data"), fs::copy_options::recursive | fs::copy_options::skip_existing);
  ASSERT_EQ(Tool("pak build " + Q(packed + "/main.pak") + " " + Q(mTmp.File("pakroot"))).status, 0);
  r = Tool("data check " + Q(packed + "/data") + " --no-screens");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("0 error(s), 0 warning(s)"), std::string::npos) << r.out;

  const std::string src = BrokenSources("images.json", "cup.png", "cupp.png");
  // The misspelt image file is in neither the game folder nor its main.pak, and the message must
  // say both places were searched.
  r = Tool("data check " + Q(src) + " --root " + Q(game) + " --no-screens");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("file \"data\\images\\cupp.png\" not found under " + game + " nor in main.pak"),
            std::string::npos)
      << r.out;
}

// The reference text must document the owners of the properties, the checked range of _iMinut and
// the choices of _sTypeFind, among the listed fragments.
TEST_F(GameplayCheckTest, ReferenceListsEveryOwnerAndTheCheckedRanges) {
  Result r = Tool("data reference");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* fragment : {"#### Root of a hidden-object level scene \"Level<L><N>\"",
                               "| `_iMinut` | integer | 1 to 999 |", "#### Class sObjGameSprite",
                               "Also reads the properties of sObjSprite.", "| `_sTypeFind` | choice | \"translate\", \"rotate\", \"card\" |"}) {
    EXPECT_NE(r.out.find(fragment), std::string::npos) << fragment << " in:\n" << r.out;
  }
}

// [SECTION] Preview: the panel with the play area, effects at a time

std::vector<uint32_t> Png(const std::string& path) {
  // Reads a PNG and checks it is 800 pixels wide. A failed read is recorded and an empty buffer is
  // returned, which the size assertions then catch.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  std::string error;
  EXPECT_TRUE(test::ReadPngArgb(path, &pixels, &w, &h, &error)) << error;
  EXPECT_EQ(w, 800);
  return pixels;
}

// Previews Level11 with and without --panel. Both images must be 800 × 600.
TEST_F(GameplayCheckTest, PreviewDrawsThePanelThePlayAreaAndEffectsAtATime) {
  const std::string data = mTmp.File("game/data");
  ASSERT_EQ(Tool("data compile " + Q(kLevelGame + "/src") + " " + Q(data)).status, 0);
  const std::string root = " --root " + Q(kLevelGame + "/game");
  Result r = Tool("data preview " + Q(data) + " Level11 " + Q(mTmp.File("plain.png")) + root);
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data preview " + Q(data) + " Level11 " + Q(mTmp.File("panel.png")) + root + " --panel");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<uint32_t> plain = Png(mTmp.File("plain.png")), panel = Png(mTmp.File("panel.png"));
  ASSERT_EQ(plain.size(), 800u * 600u);
  ASSERT_EQ(panel.size(), 800u * 600u);
  // The play area (0, 0)-(800, 480) above the panel of "mnTopGame" is outlined in yellow.
  for (auto [x, y] : {std::pair{400, 0}, std::pair{400, 479}, std::pair{0, 240}, std::pair{799, 240}}) {
    // The yellow pixel 0xFFFFFF00 must lie on the outline at the midpoints of its four edges:
    // (400, 0), (400, 479) on the last row of the 480-high play area, (0, 240) and (799, 240). The
    // index is y * 800 + x.
    EXPECT_EQ(panel[static_cast<size_t>(y) * 800 + x], 0xFFFFFF00u) << x << "," << y << " on the outline";
    EXPECT_NE(plain[static_cast<size_t>(y) * 800 + x], 0xFFFFFF00u) << x << "," << y << " without --panel";
  }
  // (400, 550) lies in the panel below row 480, and the outline must not reach it.
  EXPECT_NE(panel[static_cast<size_t>(550) * 800 + 400], 0xFFFFFF00u) << "the panel itself is not outlined";

  // The sample's "fw1" effect, started at the middle: nothing at time 0, sparks at 0.5 s.
  ASSERT_EQ(Tool("data compile " + Q(kSample) + " " + Q(mTmp.File("sample/data"))).status, 0);
  const std::string sample = Q(mTmp.File("sample/data")) + " mnMainMenu ";
  const std::string fx = " --root " + Q(mTmp.File("sample")) + " --effect fw1@400,300";
  // The sample's images and the effect's spark texture are copied beside the compiled data, so the
  // preview has something to draw.
  fs::copy(kSample + "/data/images", mTmp.File("sample/data/images"), fs::copy_options::recursive);
  fs::copy(kSample + "/data/effect/spark.png", mTmp.File("sample/data/effect/spark.png"));
  // Both "--time 0" and "--time=0.5" spellings are accepted. The image without any effect is the
  // reference for both times.
  r = Tool("data preview " + sample + Q(mTmp.File("t0.png")) + fx + " --time 0");
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data preview " + sample + Q(mTmp.File("t05.png")) + fx + " --time=0.5");
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data preview " + sample + Q(mTmp.File("none.png")) + " --root " + Q(mTmp.File("sample")));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<uint32_t> t0 = Png(mTmp.File("t0.png")), t05 = Png(mTmp.File("t05.png")),
                              none = Png(mTmp.File("none.png"));
  EXPECT_EQ(t0, none) << "no particle has been emitted at time 0";
  EXPECT_NE(t05, none) << "half a second later the effect shows";

  // A negative time and an --effect without @x,y are both bad usage, which is exit 2.
  EXPECT_EQ(Tool("data preview " + sample + Q(mTmp.File("x.png")) + " --time -1").status, 2);
  EXPECT_EQ(Tool("data preview " + sample + Q(mTmp.File("x.png")) + " --effect fw1").status, 2);
}

// [SECTION] data move: positions written back into the sources

TEST_F(GameplayCheckTest, MoveChangesExactlyTheMovedObjectsLines) {
  // Empty `from` and `to` leave the copy unchanged.
  const std::string src = BrokenSources("scenes/Level11.json", "", "");  // an unchanged copy
  // The first move gives x and y only, the second also gives width and height. The tool prints the
  // file:line of the moved object.
  ASSERT_EQ(Tool("data move " + Q(src) + " Level11 cup 120 130").status, 0);
  Result r = Tool("data move " + Q(src) + " Level11 key 400 300 60 40");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, src + "/scenes/Level11.json:10: key moved\n");
  std::istringstream before(ReadAll(kLevelGame + "/src/scenes/Level11.json"));
  std::istringstream after(ReadAll(src + "/scenes/Level11.json"));
  std::vector<int> changed;
  std::string a, b;
  for (int line = 1; std::getline(before, a); ++line) {
    ASSERT_TRUE(static_cast<bool>(std::getline(after, b))) << "line " << line << " is gone";
    if (a != b) changed.push_back(line);
  }
  EXPECT_FALSE(static_cast<bool>(std::getline(after, b))) << "no line added";
  EXPECT_EQ(changed, (std::vector<int>{8, 10})) << ReadAll(src + "/scenes/Level11.json");
  EXPECT_NE(ReadAll(src + "/scenes/Level11.json").find("\"rect\": [400, 300, 60, 40]"), std::string::npos);
  // The moved sources compile, and the check sees the new places.
  r = Tool("data compile " + Q(src) + " " + Q(mTmp.File("out")) + " --root " + Q(kLevelGame + "/game"));
  EXPECT_EQ(r.status, 0) << r.out;
  // Moving an item under the panel is reported at once by the next compile.
  ASSERT_EQ(Tool("data move " + Q(src) + " Level11 cup 100 520").status, 0);
  r = Tool("data compile " + Q(src) + " " + Q(mTmp.File("out2")));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Level11.json:8: error: scene \"Level11\", item \"cup\""), std::string::npos) << r.out;

  // An unknown object exits with 1. A non-numeric coordinate or a negative width is bad usage,
  // which is exit 2.
  EXPECT_EQ(Tool("data move " + Q(src) + " Level11 nope 1 1").status, 1);
  EXPECT_EQ(Tool("data move " + Q(src) + " Level11 cup x 1").status, 2);
  EXPECT_EQ(Tool("data move " + Q(src) + " Level11 cup 1 1 -5 5").status, 2);
}

}  // namespace
}  // namespace Kivo
