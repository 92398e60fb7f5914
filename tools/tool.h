// kivo-tool subcommand registry.
//
// Each tools/cmd_*.cpp defines its subcommands as static ToolCommand objects:
//
//   static Kivo::tool::ToolCommand gPakList{"pak list", "ARCHIVE",
//       "List the files in a pak archive.", &RunPakList};
//
// The name may hold several words ("pak list"); the longest registered prefix of the
// command line wins. A handler gets the arguments after the name and returns the exit
// status (0 success, 1 failure of the work, 2 bad usage). Handlers report errors on
// stderr as "file:line: message" where a file position is known.
#pragma once

#include <string>
#include <vector>

namespace Kivo::tool {

using ToolHandler = int (*)(const std::vector<std::string>& args);

struct ToolCommand {
  ToolCommand(const char* name, const char* usage, const char* summary, ToolHandler handler);
  const char* name;
  const char* usage;
  const char* summary;
  ToolHandler handler;
};

// True when args holds "--help" or "-h"; the handler then prints its usage and returns 0.
bool WantsHelp(const std::vector<std::string>& args);

// Prints "usage: kivo-tool <name> <usage>" and the summary to stdout.
void PrintUsage(const char* name);

}  // namespace Kivo::tool
