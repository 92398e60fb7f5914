// kivo-tool's command dispatch, run as a modder would run it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
  // Stays -1 when popen fails or the child does not exit normally.
  int status = -1;
  std::string out;
};

// Runs kivo-tool with `args` (already shell-quoted by the caller), stdout and stderr merged.
RunResult RunTool(const std::string& args) {
  RunResult r;
  // 2>&1 sends stderr into the same pipe, so usage and error text both reach out.
  std::string cmd = std::string(KIVO_BINARY_DIR) + "/bin/kivo-tool " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  int raw = pclose(pipe);
  // A child killed by a signal gives -1, which no exit status in 0..255 can equal.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(KivoToolDispatch, ExitStatusAndOutputPerInvocation) {
  struct Case {
    const char* args;
    int status;
    const char* mustContain;
  };
  // An empty argument list runs the bare tool, which must print its usage and exit with 2, just
  // like an unknown command.
  const Case cases[] = {
      {"--help", 0, "usage: kivo-tool <command>"},
      {"version", 0, "kivo-tool " KIVO_VERSION_FOR_TEST},
      {"--version", 0, "kivo-tool " KIVO_VERSION_FOR_TEST},
      {"version --help", 0, "usage: kivo-tool version"},
      {"", 2, "usage: kivo-tool <command>"},
      {"no-such-command", 2, "unknown command 'no-such-command'"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status) << "kivo-tool " << c.args << " printed: " << r.out;
    EXPECT_NE(r.out.find(c.mustContain), std::string::npos)
        << "kivo-tool " << c.args << " should print '" << c.mustContain << "', printed: " << r.out;
  }
}

}  // namespace
