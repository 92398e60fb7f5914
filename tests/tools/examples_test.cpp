// The worked example of README.md ("Making content"), run with the same commands the
// README shows: compile the sources, check the data, preview the scene.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(KIVO_BINARY_DIR) + "/bin/kivo-tool";
const std::string kExample = std::string(KIVO_SOURCE_DIR) + "/tools/examples/hello";

using Result = Kivo::test::ToolRun;

Result Tool(const std::string& args) { return Kivo::test::RunKivoTool(args); }

std::string Q(const std::string& path) { return "'" + path + "'"; }

TEST(ToolExamples, HelloCompilesChecksCleanAndPreviewsAsTheGameWouldShowIt) {
  ASSERT_TRUE(fs::exists(kTool)) << "build the kivo-tool target first";
  Kivo::test::TempDir tmp;
  const std::string data = tmp.File("hello/data");
  Result r = Tool("data compile " + Q(kExample + "/src") + " " + Q(data));
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool("data check " + Q(data) + " --root " + Q(kExample) + " --no-screens");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("0 error(s), 0 warning(s)"), std::string::npos) << r.out;
  const std::string png = tmp.File("hello.png");
  r = Tool("data preview " + Q(data) + " mnHello " + Q(png) + " --root " + Q(kExample));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "") << "every image, text and font of the example resolves";

  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(Kivo::test::ReadPngArgb(png, &pixels, &w, &h, &error)) << error;
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  // The button's normal frame (the second of four, green) fills its quad (320, 400, 160 x 48).
  const uint32_t button = pixels[static_cast<size_t>(440) * w + 340];
  EXPECT_GT((button >> 8) & 0xFF, (button >> 16) & 0xFF) << std::hex << button;
  EXPECT_TRUE(Kivo::test::MatchesGolden("tools/example_hello", pixels.data(), w, h, 2));

  // The same preview of a scene the example does not have is an error.
  r = Tool("data preview " + Q(data) + " mnMissing " + Q(tmp.File("none.png")) + " --root " + Q(kExample));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("data.dtm: error: no scene named \"mnMissing\""), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(tmp.File("none.png")));
}

}  // namespace
