// kivo-tool: the content compilers, decompilers and inspectors in one executable.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/version.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// A function-local static is built on first use. That lets ToolCommand objects in other files
// register during static initialization, whatever order those files initialize in.
std::vector<const ToolCommand*>& Registry() {
  static std::vector<const ToolCommand*> commands;
  return commands;
}

// Lists the commands whose name starts with `family` + " " (every command when `family`
// is empty).
void PrintHelp(FILE* out, const std::string& family = "") {
  if (family.empty()) {
    fprintf(out, "usage: kivo-tool <command> [arguments]\n\ncommands:\n");
  } else {
    fprintf(out, "usage: kivo-tool %s <command> [arguments]\n\n%s commands:\n", family.c_str(), family.c_str());
  }
  std::vector<const ToolCommand*> sorted;
  for (const ToolCommand* c : Registry()) {
    // The trailing space makes family "pak" match "pak list" but not a command named just "pak" or
    // "package".
    if (family.empty() || std::string(c->name).rfind(family + " ", 0) == 0) sorted.push_back(c);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const ToolCommand* a, const ToolCommand* b) { return strcmp(a->name, b->name) < 0; });
  // One line per command: the name, padded to the longest, and the summary's first
  // sentence (lines joined), cut at a word to keep the list narrow.
  int width = 0;
  for (const ToolCommand* c : sorted) width = std::max(width, static_cast<int>(strlen(c->name)));
  for (const ToolCommand* c : sorted) {
    std::string line(c->summary);
    std::replace(line.begin(), line.end(), '\n', ' ');
    // The summary is cut after its first ". ". A summary whose only period is its last character
    // is kept whole.
    size_t stop = line.find(". ");
    if (stop != std::string::npos) line.resize(stop + 1);
    constexpr size_t kMaxSummary = 72;
    if (line.size() > kMaxSummary) {
      // Cutting at the last space at or before position 69 and adding "..." keeps the line to 72
      // characters or fewer. Without such a space, the cut falls at 69.
      size_t space = line.rfind(' ', kMaxSummary - 3);
      line = line.substr(0, space == std::string::npos ? kMaxSummary - 3 : space) + "...";
    }
    fprintf(out, "  %-*s  %s\n", width, c->name, line.c_str());
  }
  fprintf(out, "\n'kivo-tool <command> --help' shows the arguments of one command.\n");
}

int RunVersion(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("version");
    return 0;
  }
  printf("kivo-tool %s\n", Kivo::KivoVersion());
  return 0;
}

ToolCommand gVersion{"version", "", "Print the tool's version.", &RunVersion};

}  // namespace

// Commands are registered in static-initialization order, which is why PrintHelp sorts them by
// name.
ToolCommand::ToolCommand(const char* n, const char* u, const char* s, ToolHandler h)
    : name(n), usage(u), summary(s), handler(h) {
  Registry().push_back(this);
}

// Help is recognised at any position among the command's arguments.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Prints nothing for a name that is not registered.
void PrintUsage(const char* name) {
  for (const ToolCommand* c : Registry()) {
    if (strcmp(c->name, name) == 0) {
      printf("usage: kivo-tool %s %s\n\n%s\n", c->name, c->usage, c->summary);
      return;
    }
  }
}

}  // namespace Kivo::tool

int main(int argc, char** argv) {
  using namespace Kivo::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintHelp(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(stdout);
    return 0;
  }
  // --version is turned into the version command, so it goes through the normal lookup below.
  if (args[0] == "--version") args[0] = "version";
  // Longest registered multi-word prefix wins ("pak list" before "pak").
  const ToolCommand* best = nullptr;
  size_t bestWords = 0;
  for (const ToolCommand* c : Registry()) {
    std::vector<std::string> words;
    std::string w;
    // The name is split on spaces, and empty words from doubled spaces are dropped.
    for (const char* p = c->name;; ++p) {
      if (*p == ' ' || *p == '\0') {
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (*p == '\0') break;
      } else {
        w += *p;
      }
    }
    // A command is tried only if its name is no longer than the arguments and longer than the
    // current best. So the longest match wins, and a tie keeps the first registered.
    if (words.size() > args.size() || words.size() <= bestWords) continue;
    if (std::equal(words.begin(), words.end(), args.begin())) {
      best = c;
      bestWords = words.size();
    }
  }
  // True when the first argument is the first word of some multi-word command.
  const bool isFamily = std::any_of(Registry().begin(), Registry().end(), [&](const ToolCommand* c) {
    return std::string(c->name).rfind(args[0] + " ", 0) == 0;
  });
  // When nothing matched and the first word names a family, a bare family such as "kivo-tool pak"
  // prints its list to stderr without a message and exits 2.
  if (!best && isFamily) {
    // "kivo-tool data --help" lists the data commands; a missing or unknown subcommand is
    // bad usage with the same list.
    const bool help = args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
    if (!help) {
      if (args.size() >= 2) {
        fprintf(stderr, "kivo-tool: unknown command '%s %s'\n", args[0].c_str(), args[1].c_str());
      }
    }
    PrintHelp(help ? stdout : stderr, args[0]);
    return help ? 0 : 2;
  }
  if (!best) {
    fprintf(stderr, "kivo-tool: unknown command '%s'\n", args[0].c_str());
    PrintHelp(stderr);
    return 2;
  }
  // The handler sees only the words after the command name, so "pak list x.pak" passes ["x.pak"].
  std::vector<std::string> rest(args.begin() + static_cast<long>(bestWords), args.end());
  return best->handler(rest);
}
