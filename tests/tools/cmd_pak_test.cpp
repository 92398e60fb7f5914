// End-to-end runs of the built kivo-tool: pak build/list/cat and xml nodes.
#include <gtest/gtest.h>

#include "tools/tool_runner.h"
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/resources/pak/pak_interface.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

// Used only to skip when the binary is absent; the runs themselves go through RunKivoTool.
const std::string kTool = KIVO_BINARY_DIR "/bin/kivo-tool";

using Result = test::ToolRun;

// stdout only: stderr is dropped.
Result Tool(const std::string& args) { return test::RunKivoTool(args, test::ToolStderr::kDropped); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "build the kivo-tool target first: " << kTool;
  }
  test::TempDir mDir;
};

TEST_F(ToolTest, PakBuildListAndCatRoundTrip) {
  std::string src = mDir.File("src");
  mkdir(src.c_str(), 0755);
  mkdir((src + "/Images").c_str(), 0755);
  WriteFile(src + "/data.xml", "<a/>\n");
  // Five bytes, including a NUL, 0xff and CR LF, to show that the archive stores bytes without
  // text translation.
  std::string binary("\x00\x01\xff\r\n", 5);
  WriteFile(src + "/Images/logo.png", binary);
  struct timeval times[2] = {{1600000000, 0}, {1600000000, 0}};  // 2020-09-13 12:26:40 UTC
  // Both access and modification times are pinned, so the listed timestamps are fixed.
  ASSERT_EQ(utimes((src + "/Images/logo.png").c_str(), times), 0);
  ASSERT_EQ(utimes((src + "/data.xml").c_str(), times), 0);

  std::string pak = mDir.File("out.pak");
  Result build = Tool("pak build " + Quote(pak) + " " + Quote(src));
  ASSERT_EQ(build.status, 0) << build.out;
  struct stat st;
  // The build writes to out.pak.tmp first, and that name must be gone once the build succeeds.
  EXPECT_NE(stat((pak + ".tmp").c_str(), &st), 0) << "the temporary file is renamed away";

  Result list = Tool("pak list " + Quote(pak));
  // Each listing line is name, size and time separated by tabs, with a backslash as the path
  // separator.
  ASSERT_EQ(list.status, 0);
  // Name order ignoring case, like the engine's lookups.
  EXPECT_EQ(list.out, "data.xml\t5\t2020-09-13 12:26:40\nImages\\logo.png\t5\t2020-09-13 12:26:40\n");

  // Lookups ignore case and accept forward slashes.
  Result cat = Tool("pak cat " + Quote(pak) + " images/LOGO.png");
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, binary) << "binary bytes come back unchanged, CR included";
  // The ".." segment is resolved, so this path names the same entry.
  EXPECT_EQ(Tool("pak cat " + Quote(pak) + " 'x/../Images\\logo.png'").out, binary);

  // The engine reads what the tool wrote.
  PakInterface reader;
  ASSERT_TRUE(reader.MountArchive(pak)) << reader.GetErrorText();
  ASSERT_NE(reader.FindRecord("IMAGES/LOGO.PNG"), nullptr);
  // The stored time is the Unix time in 100 ns units plus a fixed offset: 1600000000 seconds
  // becomes 16000000000000000 ticks before the offset is added.
  EXPECT_EQ(reader.FindRecord("IMAGES/LOGO.PNG")->fileTime, 116444736000000000ull + 1600000000ull * 10000000ull);
}

TEST_F(ToolTest, PakCommandsReportFailures) {
  WriteFile(mDir.File("junk.pak"), "not an archive");
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"pak list " + Quote(mDir.File("junk.pak")), 1},
      {"pak list " + Quote(mDir.File("missing.pak")), 1},
      {"pak cat " + Quote(mDir.File("junk.pak")) + " x", 1},
      {"pak build " + Quote(mDir.File("no/such/dir/o.pak")) + " " + Quote(mDir.path()), 1},
      {"pak build " + Quote(mDir.File("o.pak")) + " " + Quote(mDir.File("nope")), 1},
      {"pak build onlyone", 2},
      {"pak list", 2},
      {"pak cat a b c", 2},
      {"xml nodes", 2},
      {"pak build --help", 0},
      {"pak list --help", 0},
      {"pak cat --help", 0},
      {"xml nodes --help", 0},
  };
  // Failures on bad archives or paths exit with status 1, wrong argument counts exit with 2, and
  // --help exits with 0 for every subcommand.
  for (const Case& c : cases) EXPECT_EQ(Tool(c.args).status, c.status) << c.args;
  struct stat st;
  // Neither the build into a missing folder nor the build from a missing source may leave o.pak
  // behind.
  EXPECT_NE(stat(mDir.File("o.pak").c_str(), &st), 0) << "a failed build leaves no archive";

  // A missing entry fails even when a disk file of that name exists.
  std::string src = mDir.File("s");
  mkdir(src.c_str(), 0755);
  WriteFile(src + "/a.txt", "a");
  ASSERT_EQ(Tool("pak build " + Quote(mDir.File("s.pak")) + " " + Quote(src)).status, 0);
  // The entry argument is the full disk path of junk.pak, which exists on disk but is not an entry
  // in s.pak, so cat exits with status 1.
  EXPECT_EQ(Tool("pak cat " + Quote(mDir.File("s.pak")) + " " + Quote(mDir.File("junk.pak"))).status, 1);
}

TEST_F(ToolTest, XmlNodesPrintsJsonLinesAndTheError) {
  // One processing instruction, an element whose attributes hold an entity and a backslash, and
  // text containing the byte 0xE9 and a tab.
  WriteFile(mDir.File("ok.xml"), "<?pi x?><r a=\"1\" b=\"q&quot;\\\">t\xe9\tx</r>");
  Result ok = Tool("xml nodes " + Quote(mDir.File("ok.xml")));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out,
            "{\"type\":4,\"section\":\"\",\"value\":\"pi\",\"instruction\":\" x\",\"attrs\":[]}\n"
            "{\"type\":1,\"section\":\"\",\"value\":\"r\",\"instruction\":\"\",\"attrs\":[[\"a\",\"1\"],"
            "[\"b\",\"q\\\"\\\\\"]]}\n"
            "{\"type\":3,\"section\":\"r\",\"value\":\"t\\u00e9 x\",\"instruction\":\"\",\"attrs\":[]}\n"
            "{\"type\":2,\"section\":\"r\",\"value\":\"r\",\"instruction\":\"\",\"attrs\":[]}\n");

  WriteFile(mDir.File("bad.xml"), "<a>\n<b>\n</a>\n");
  Result bad = Tool("xml nodes " + Quote(mDir.File("bad.xml")));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.substr(bad.out.rfind("{\"error\"")),
            "{\"error\":\"End 'a' Doesn't Match Start 'b'\",\"line\":3}\n");

  Result missing = Tool("xml nodes " + Quote(mDir.File("none.xml")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "{\"error\":\"Unable to open file " + mDir.File("none.xml") + "\",\"line\":0}\n");

  // Files inside an archive are found first.
  std::string src = mDir.File("arc");
  mkdir(src.c_str(), 0755);
  WriteFile(src + "/m.xml", "<inside/>");
  ASSERT_EQ(Tool("pak build " + Quote(mDir.File("m.pak")) + " " + Quote(src)).status, 0);
  // --pak reads the named entry from the archive, and the upper-case M.XML still finds m.xml.
  Result fromPak = Tool("xml nodes --pak " + Quote(mDir.File("m.pak")) + " M.XML");
  EXPECT_EQ(fromPak.status, 0);
  // 39 characters is exactly the length of the expected prefix, up to the element name, so the
  // rest of the line is not compared.
  EXPECT_EQ(fromPak.out.substr(0, 39), "{\"type\":1,\"section\":\"\",\"value\":\"inside\"");
}

}  // namespace
}  // namespace Kivo
