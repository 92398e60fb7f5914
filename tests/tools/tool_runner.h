// Runs the built kivo-tool for the tools' end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace Kivo::test {

struct ToolRun {
  int status = -1;  // exit status; -1 when it did not start or ended by a signal
  std::string out;  // what it printed
};

enum class ToolStderr { kMerged, kDropped };

// <build>/bin/kivo-tool with `args` (quoted by the caller where paths need it); stdout,
// with stderr merged in or dropped.
inline ToolRun RunKivoTool(const std::string& args, ToolStderr err = ToolStderr::kMerged) {
  ToolRun r;
  const std::string command = "'" + std::string(KIVO_BINARY_DIR) + "/bin/kivo-tool' " + args +
                              (err == ToolStderr::kMerged ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace Kivo::test
