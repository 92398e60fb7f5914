// kivo-tool's command dispatch, run as a modder would run it.
#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

using RunResult = Kivo::test::ToolRun;

RunResult RunTool(const std::string& args) { return Kivo::test::RunKivoTool(args); }

TEST(KivoToolDispatch, ExitStatusAndOutputPerInvocation) {
  struct Case {
    const char* args;
    int status;
    const char* mustContain;
  };
  const Case cases[] = {
      {"--help", 0, "usage: kivo-tool <command>"},
      {"version", 0, "kivo-tool " KIVO_VERSION_FOR_TEST},
      {"--version", 0, "kivo-tool " KIVO_VERSION_FOR_TEST},
      {"version --help", 0, "usage: kivo-tool version"},
      {"", 2, "usage: kivo-tool <command>"},
      {"no-such-command", 2, "unknown command 'no-such-command'"},
      // A command family alone, with --help or with an unknown word lists its commands.
      {"data --help", 0, "  data compile "},
      {"data", 2, "  data check "},
      {"data bogus", 2, "unknown command 'data bogus'"},
      {"pak -h", 0, "  pak list "},
      // A face the system does not have is an error, not a quiet stand-in.
      {"font render 'No Such Face Kivo' hi /nonexistent/out.png", 1, "no installed face is named \"No Such Face Kivo\""},
  };
  for (const Case& c : cases) {
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status) << "kivo-tool " << c.args << " printed: " << r.out;
    EXPECT_NE(r.out.find(c.mustContain), std::string::npos)
        << "kivo-tool " << c.args << " should print '" << c.mustContain << "', printed: " << r.out;
  }
}

// The command names of the "commands:" block of `kivo-tool --help`: each line is two
// blanks, the name (words separated by one blank) and two or more blanks.
std::vector<std::string> ListedCommands() {
  std::vector<std::string> names;
  std::istringstream lines(RunTool("--help").out);
  std::string line;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (line == "commands:") {
      inList = true;
    } else if (inList && line.rfind("  ", 0) == 0) {
      size_t end = line.find("  ", 2);
      names.push_back(line.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    } else if (inList) {
      break;
    }
  }
  return names;
}

TEST(KivoToolDispatch, EveryRegisteredCommandAnswersHelpWithAUsageLine) {
  const std::vector<std::string> names = ListedCommands();
  std::set<std::string> families;
  for (const std::string& name : names) families.insert(name.substr(0, name.find(' ')));
  for (const char* family : {"pak", "xml", "image", "font", "sound", "music", "data", "effect", "gl"}) {
    EXPECT_TRUE(families.count(family)) << "no '" << family << "' command in the --help list";
  }
  for (const std::string& name : names) {
    for (const char* flag : {"--help", "-h"}) {
      RunResult r = RunTool(name + " " + flag);
      EXPECT_EQ(r.status, 0) << "kivo-tool " << name << " " << flag << " printed: " << r.out;
      EXPECT_EQ(r.out.rfind("usage: kivo-tool " + name, 0), 0u)
          << "kivo-tool " << name << " " << flag << " should start with its usage line, printed: " << r.out;
    }
  }
}

}  // namespace
