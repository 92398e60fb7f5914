// docs/modding.md runs as written: every ```sh block, in order, in one temporary folder
// on the built game, and its property reference equals `kivo-tool data reference`.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// The guide is read from the source tree while the game comes from the build tree, so the test
// checks the guide as committed against freshly built content.
const std::string kGuide = std::string(KIVO_SOURCE_DIR) + "/docs/modding.md";
const std::string kGame = std::string(KIVO_BINARY_DIR) + "/game";

// Reads in binary mode, so line endings reach ShellBlocks unchanged; an unreadable file gives an
// empty string, which then fails the later block-count or marker assertions.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bodies of the guide's ```sh blocks, in order.
std::vector<std::string> ShellBlocks(const std::string& guide) {
  std::vector<std::string> blocks;
  std::istringstream lines(guide);
  std::string line, block;
  // A fence counts only when the whole line is exactly "```sh" or "```", so an indented fence or
  // one with trailing spaces is not a shell block.
  bool in = false;
  while (std::getline(lines, line)) {
    if (!in && line == "```sh") {
      in = true;
      block.clear();
    } else if (in && line == "```") {
      in = false;
      // A block is kept only when its closing fence is seen; an unclosed block at the end of the
      // guide is dropped.
      blocks.push_back(block);
    } else if (in) {
      // getline strips the newline, so it is put back to keep each command on its own line for
      // bash.
      block += line + "\n";
    }
  }
  return blocks;
}

// Runs `script` with bash -e; stdout and stderr merged into `out`. The exit status.
int RunShell(const std::string& script, const std::string& scriptFile, std::string& out) {
  { std::ofstream(scriptFile, std::ios::binary) << "set -e\n" << script; }
  // Merging stderr into stdout lets the test report, and search for "error:", whatever the guide's
  // commands print on either stream.
  const std::string command = "bash '" + scriptFile + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int raw = pclose(pipe);
  // pclose returns a wait status; a script ended by a signal reports -1, the same as a failed
  // popen, so it can never pass as 0.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ModdingGuideTest, EveryShellBlockRunsOnTheBuiltGame) {
  ASSERT_TRUE(fs::exists(kGame + "/data/data.dtm")) << "build the content first";
  const std::vector<std::string> blocks = ShellBlocks(ReadAll(kGuide));
  // Fewer than five blocks means the fences were not recognised, so the loop below would prove
  // little.
  ASSERT_GE(blocks.size(), 5u) << "the guide's commands are in ```sh blocks";
  test::TempDir tmp;
  // Set in this process so that every popen child inherits them; the guide's commands can refer to
  // $GAME and $WORK.
  setenv("GAME", kGame.c_str(), 1);
  setenv("WORK", tmp.path().c_str(), 1);
  // The build's bin folder goes first, so the guide's tool names resolve to the freshly built
  // tools.
  const std::string path = std::string(KIVO_BINARY_DIR) + "/bin:" + (getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  // Blocks run in guide order against one folder, so a later block may use files an earlier one
  // made; EXPECT keeps going after a failed block so every failure is reported.
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::string out;
    EXPECT_EQ(RunShell(blocks[i], tmp.File("block.sh"), out), 0) << "block " << i + 1 << ":\n"
                                                                 << blocks[i] << "printed:\n" << out;
    // Exit status 0 alone is not enough: a tool that prints "error:" but still exits 0 fails here
    // too.
    EXPECT_EQ(out.find("error:"), std::string::npos) << "block " << i + 1 << " printed an error:\n" << out;
  }
  // The edits took effect (a sed that matched nothing would leave the sources as they were).
  EXPECT_NE(ReadAll(tmp.File("src/scenes/Level11.json")).find("\"_iMinut\": \"9\""), std::string::npos);
  EXPECT_NE(ReadAll(tmp.File("mygame/data/data.dtm")).find("Level15"), std::string::npos)
      << "the added level is compiled in";
  EXPECT_TRUE(fs::exists(tmp.File("level11.png")));
  EXPECT_TRUE(fs::exists(tmp.File("packed/main.pak")));
}

TEST(ModdingGuideTest, ReferenceIsTheToolsOutput) {
  const std::string guide = ReadAll(kGuide);
  // The begin marker includes its newline, so the compared text starts on the line after it; for
  // example, with begin found at 100 (30 characters long) and end at 500, the text is the 370
  // characters from 130.
  const std::string begin = "<!-- BEGIN data reference -->\n", end = "<!-- END data reference -->";
  const size_t from = guide.find(begin), to = guide.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const test::ToolRun r = test::RunKivoTool("data reference");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(guide.substr(from + begin.size(), to - from - begin.size()), r.out)
      << "regenerate the reference: kivo-tool data reference, pasted between the markers of docs/modding.md";
}

}  // namespace
}  // namespace Kivo
