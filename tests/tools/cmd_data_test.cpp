// kivo-tool data/effect commands end to end: exit codes, "file:line: error:" messages,
// byte-identical round trips and untouched outputs on failure.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include "game/scene/formats/file_io.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(KIVO_BINARY_DIR) + "/bin/kivo-tool";
const std::string kSample = std::string(KIVO_TEST_DATA_DIR) + "/formats/sample";

using Result = test::ToolRun;

Result Tool(const std::string& args) { return test::RunKivoTool(args); }

std::string Q(const std::string& path) { return "'" + path + "'"; }

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(path, b, error)) << path << ": " << error;
  return b;
}

class DataToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is missing: build the kivo-tool target before this suite";
  }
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
  EXPECT_FALSE(fs::exists(mTmp.File("out"))) << "no half-written output";
}

TEST_F(DataToolsTest, EffectCompileAndDecompile) {
  const std::string src = kSample + "/effects/fw1.json";
  Result r = Tool("effect compile " + Q(src) + " " + Q(mTmp.File("fw1.eff")));
  ASSERT_EQ(r.status, 0) << r.out;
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

}  // namespace
}  // namespace Kivo
