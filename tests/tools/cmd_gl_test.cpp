// kivo-tool gl selftest and gl render, run headless as a modder would run them: exit
// codes, the verdict lines, the rendered frame against a golden, and clear errors for
// bad scene files.
#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

using RunResult = Kivo::test::ToolRun;

// Environment variables are set with overwrite 0, so values the caller already set win. SDL
// defaults to the offscreen video driver for headless runs. The runtime folder is created on every
// call, and mkdir's failure on an existing folder is ignored.
RunResult RunTool(const std::string& args) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
  mkdir("/tmp/kivo-runtime", 0700);
  return Kivo::test::RunKivoTool(args);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True when stat succeeds, that is, when anything (file or folder) exists at the path.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Skips the test and prints the tool's output when the tool reports no OpenGL context; it only
// reads the given result's out, so it must follow a RunTool call.
#define SKIP_WITHOUT_GL(result)                                                   \
  if (Contains((result).out, "no OpenGL context")) GTEST_SKIP() << (result).out

// The rest of the line that starts with "key: ", or "<missing>".
std::string Field(const std::string& out, const std::string& key) {
  // Scans the output one line at a time and matches the prefix only at the start of a line, so
  // "key: " in the middle of a line is ignored. For "renderer: X\nverdict: ok" and key "verdict",
  // the second line starts at 12 and the result is "ok".
  const std::string prefix = key + ": ";
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, prefix.size(), prefix) == 0) {
      // A line that is exactly "key: " gives an empty string, which the tests keep apart from
      // "<missing>".
      return out.substr(start + prefix.size(), end - start - prefix.size());
    }
    // When the last line has no newline, end is out.size(), so start moves past the end and the
    // loop stops.
    start = end + 1;
  }
  return "<missing>";
}

TEST(GlTool, SelftestPassesOnTheSoftwareRenderer) {
  RunResult r = RunTool("gl selftest");
  SKIP_WITHOUT_GL(r);
  EXPECT_EQ(r.status, 0) << r.out;
  // Together with the next check, this requires a renderer line that has a non-empty name.
  EXPECT_NE(Field(r.out, "renderer"), "") << r.out;
  EXPECT_NE(Field(r.out, "renderer"), "<missing>") << r.out;
  EXPECT_NE(Field(r.out, "version"), "<missing>") << r.out;
  // The failure reason and warning lines must be printed even when they are empty, because
  // "<missing>" would fail these checks.
  EXPECT_EQ(Field(r.out, "failure reason"), "") << r.out;
  EXPECT_EQ(Field(r.out, "warning"), "") << r.out;
  EXPECT_EQ(Field(r.out, "verdict"), "recommended") << r.out;
}

TEST(GlTool, SelftestHonoursTheCardListFolder) {
  RunResult first = RunTool("gl selftest");
  SKIP_WITHOUT_GL(first);
  // The renderer name from a plain run is the one banned below, so this test works on whatever
  // driver is present.
  const std::string renderer = Field(first.out, "renderer");
  ASSERT_NE(renderer, "<missing>") << first.out;
  Kivo::test::TempDir dir;
  // The banned list names this very renderer: supported, but not recommended.
  WriteFile(dir.File("vhwb.dat"), "some other card\n" + renderer + "\n");
  // The folder is passed as the extra argument, single-quoted for the shell; a banned card still
  // exits with status 0.
  RunResult r = RunTool("gl selftest '" + dir.path() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Field(r.out, "warning"), "Unsupported video card: " + renderer) << r.out;
  EXPECT_EQ(Field(r.out, "verdict"), "supported, not recommended") << r.out;
}

TEST(GlTool, WrongArgumentCountsPrintUsage) {
  struct Case { const char* args; const char* usage; } cases[] = {
      {"gl selftest a b", "usage: kivo-tool gl selftest"},
      {"gl render only-one.json", "usage: kivo-tool gl render"},
      {"gl render", "usage: kivo-tool gl render"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTool(c.args);
    // Exit status 2 marks wrong usage, and each case expects its own subcommand's usage line.
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
    EXPECT_TRUE(Contains(r.out, c.usage)) << c.args << ": " << r.out;
  }
}

// Every operation of the scene format: fills (normal and additive), a line, an unscaled
// blit, a stretch, a rotation and a perspective quad through the game's transforms.
const char* kScene = R"({
  // comments are allowed
  "width": 160, "height": 120, "background": [20, 30, 50],
  "images": {
    "check": { "checker": [32, 32, 8, [230, 230, 230, 255], [40, 90, 200, 255]] },
    "glass": { "checker": [16, 16, 4, [255, 60, 60, 128], [60, 255, 60, 64]] }
  },
  "draw": [
    { "op": "fill", "rect": [4, 4, 60, 30], "color": [200, 120, 40, 255] },
    { "op": "fill", "rect": [40, 20, 50, 30], "color": [40, 40, 200, 160], "mode": "additive" },
    { "op": "line", "from": [2, 110], "to": [150, 70], "color": [255, 255, 0] },
    { "op": "blt", "image": "check", "x": 100, "y": 4 },
    { "op": "blt", "image": "glass", "x": 70, "y": 10 },
    { "op": "stretch", "image": "check", "dest": [4, 44, 56, 40] },
    { "op": "rotate", "image": "glass", "x": 120, "y": 50, "angle": 0.7 },
    { "op": "quad", "image": "check",
      "corners": [[70, 60, 2], [140, 60, 2], [150, 115, 0], [60, 115, 0]] }
  ]
})";

TEST(GlTool, RenderDrawsTheSceneLikeTheGolden) {
  Kivo::test::TempDir dir;
  WriteFile(dir.File("scene.json"), kScene);
  const std::string out = dir.File("frame.png");
  RunResult r = RunTool("gl render '" + dir.File("scene.json") + "' '" + out + "'");
  SKIP_WITHOUT_GL(r);
  ASSERT_EQ(r.status, 0) << r.out;
  // The tool prints the output path followed by the frame size, which comes from the scene's width
  // and height.
  EXPECT_TRUE(Contains(r.out, out + ": 160 x 120 px")) << r.out;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  std::string error;
  // ReadPngArgb fills px row by row, so pixel (x, y) is px[y * 160 + x].
  ASSERT_TRUE(Kivo::test::ReadPngArgb(out, &px, &w, &h, &error)) << error;
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  // Spot checks that do not depend on filtering: the background, the opaque fill and
  // the unscaled checker's first cell.
  EXPECT_EQ(px[118 * 160 + 2], 0xFF141E32u) << std::hex << px[118 * 160 + 2];
  // As with the background [20, 30, 50] giving 0x14, 0x1E, 0x32 above, column 10 on row 10 lies
  // inside the opaque fill [4, 4, 60, 30] and expects its colour [200, 120, 40] as 0xC8, 0x78,
  // 0x28. The additive fill starts at x 40, so it does not reach this pixel.
  EXPECT_EQ(px[10 * 160 + 10], 0xFFC87828u) << std::hex << px[10 * 160 + 10];
  // The checker is blitted at x 100, y 4, so column 101 on row 5 is one pixel into it and expects
  // the first colour [230, 230, 230]. Column 109 is nine pixels in and expects the second colour
  // [40, 90, 200].
  EXPECT_EQ(px[5 * 160 + 101], 0xFFE6E6E6u) << std::hex << px[5 * 160 + 101];
  EXPECT_EQ(px[5 * 160 + 109], 0xFF285AC8u) << std::hex << px[5 * 160 + 109];
  // Everything else, including the stretched, rotated and perspective draws, is compared with the
  // stored golden image.
  EXPECT_TRUE(Kivo::test::MatchesGolden("tools/gl_render_scene", px.data(), w, h, 3));
}

TEST(GlTool, BadScenesFailWithAClearMessageAndNoPicture) {
  // A valid image with three-component colours, shared by the cases whose error lies in the draw
  // list rather than in the images.
  const std::string checker = R"("images": {"a": {"checker": [8, 8, 2, [0,0,0], [255,255,255]]}})";
  // Messages are matched as substrings, so a case may give only the start of one, such as "image
  // 'a': ".
  struct Case { std::string scene, message; } cases[] = {
      {"this is not json", "not a JSON object"},
      {"[1, 2, 3]", "not a JSON object"},
      {R"({"width": 0})", "width and height must be 1..4096"},
      {R"({"width": "wide"})", "width and height must be 1..4096"},
      {R"({"height": 1e300})", "width and height must be 1..4096"},
      {R"({"images": [1]})", "\"images\" must be an object"},
      {R"({"draw": {"op": "fill"}})", "\"draw\" must be an array"},
      {R"({"images": {"a": {"checker": [8, 8]}}})", "image 'a': needs"},
      {R"({"images": {"a": {"checker": [1e300, 8, 2, [0,0,0], [0,0,0]]}}})", "image 'a': needs"},
      {R"({"images": {"a": {"file": "/no/such/picture.png"}}})", "image 'a': "},
      {R"({"draw": [{"op": "blt", "image": "nope"}]})", "draw[0]: unknown image"},
      {R"({"draw": [{"op": "spin"}]})", "draw[0]: unknown \"op\""},
      {R"({"draw": [7]})", "draw[0]: must be an object"},
      {R"({"draw": [{"op": "fill", "rect": [0, 0, 10]}]})", "draw[0]: unknown \"op\" or missing"},
      {R"({"draw": [{"op": "fill", "rect": [0, 0, 10, 10], "color": [1, 2]}]})", "draw[0]: bad \"color\""},
      {R"({"draw": [{"op": "fill", "rect": [0, 0, 10, 10], "mode": 1}]})", "draw[0]: \"mode\" must be"},
      {"{" + checker + R"(, "draw": [{"op": "blt", "image": "a"}, {"op": "blt", "image": "a", "x": "ten"}]})",
       "draw[1]: \"x\", \"y\" and \"angle\" must be numbers"},
      {"{" + checker + R"(, "draw": [{"op": "rotate", "image": "a", "angle": [1]}]})",
       "draw[0]: \"x\", \"y\" and \"angle\" must be numbers"},
      {"{" + checker + R"(, "draw": [{"op": "quad", "image": "a", "corners": [[0,0,0],[1,0,0],[1,1,0],[0,1,"z"]]}]})",
       "draw[0]: \"corners\" must be four [x, y, z]"},
  };
  Kivo::test::TempDir dir;
  const std::string out = dir.File("frame.png");
  // Every case overwrites the same bad.json and reuses one output path, so the no-picture check
  // also confirms that no earlier case left a frame behind.
  for (const Case& c : cases) {
    WriteFile(dir.File("bad.json"), c.scene);
    RunResult r = RunTool("gl render '" + dir.File("bad.json") + "' '" + out + "'");
    SKIP_WITHOUT_GL(r);
    // Scene errors exit with status 1, unlike usage errors, and the message is prefixed with the
    // scene path and ": ".
    EXPECT_EQ(r.status, 1) << c.scene << "\nprinted: " << r.out;
    EXPECT_TRUE(Contains(r.out, dir.File("bad.json") + ": " + c.message))
        << c.scene << "\nshould say '" << c.message << "', printed: " << r.out;
    EXPECT_FALSE(Exists(out)) << c.scene << ": no picture may be written";
  }
  // A scene path that does not exist needs no GL, so it is checked without the skip.
  RunResult missing = RunTool("gl render '" + dir.File("none.json") + "' '" + out + "'");
  EXPECT_EQ(missing.status, 1) << missing.out;
  EXPECT_TRUE(Contains(missing.out, dir.File("none.json") + ": cannot open")) << missing.out;
}

}  // namespace
