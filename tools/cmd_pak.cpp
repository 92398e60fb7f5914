// kivo-tool pak build | list | cat: write, inspect and extract pak archives.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/resources/pak/pak_interface.h"
#include "engine/resources/pak/pak_writer.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// "YYYY-MM-DD HH:MM:SS" (UTC) from a 100 ns count since 1601.
std::string FormatFileTime(uint64_t fileTime) {
  // kEpoch is the Unix epoch (1970-01-01 00:00:00 UTC) in the same 100 ns units counted from 1601.
  // Subtracting it and dividing by 10,000,000 gives the seconds gmtime_r expects; for example
  // kEpoch + 25,000,000 gives "1970-01-01 00:00:02".
  constexpr uint64_t kEpoch = 116444736000000000ull;
  // Times before 1970, a zero time included, print "-" instead of underflowing the unsigned
  // subtraction.
  if (fileTime < kEpoch) return "-";
  time_t secs = static_cast<time_t>((fileTime - kEpoch) / 10000000ull);
  struct tm tmv;
  // gmtime_r fails when the seconds cannot be expressed as a calendar time, and that case also
  // prints "-".
  if (gmtime_r(&secs, &tmv) == nullptr) return "-";
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

// Mounts path into pak; prints the reason and returns false on failure.
bool Mount(PakInterface& pak, const std::string& path) {
  if (pak.MountArchive(path)) return true;
  fprintf(stderr, "%s: %s\n", path.c_str(), pak.GetErrorText().c_str());
  return false;
}

int RunPakBuild(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("pak build");
    return 0;
  }
  // After the help check, anything but exactly OUT.pak and DIR is bad usage with exit status 2;
  // failures while working return 1.
  if (args.size() != 2) {
    PrintUsage("pak build");
    return 2;
  }
  PakWriter writer;
  // The short-circuit skips Write when scanning DIR failed, and either step leaves its reason in
  // GetErrorText.
  if (!writer.AddDirectory(args[1]) || !writer.Write(args[0])) {
    fprintf(stderr, "%s\n", writer.GetErrorText().c_str());
    return 1;
  }
  printf("%zu files written to %s\n", writer.Entries().size(), args[0].c_str());
  return 0;
}

int RunPakList(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("pak list");
    return 0;
  }
  if (args.size() != 1) {
    PrintUsage("pak list");
    return 2;
  }
  PakInterface pak;
  if (!Mount(pak, args[0])) return 1;
  // Each line is name, size in bytes and UTC time separated by tabs, in the order Records() yields
  // them.
  for (const auto& [key, rec] : pak.Records()) {
    if (rec->start == 0) continue;  // the archive's own entry
    printf("%s\t%llu\t%s\n", rec->name.c_str(), static_cast<unsigned long long>(rec->size),
           FormatFileTime(rec->fileTime).c_str());
  }
  return 0;
}

int RunPakCat(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("pak cat");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("pak cat");
    return 2;
  }
  PakInterface pak;
  if (!Mount(pak, args[0])) return 1;
  const PakRecord* rec = pak.FindRecord(args[1]);
  // A record with start 0 is refused here just as pak list hides it, so only listed entries can be
  // extracted.
  if (rec == nullptr || rec->start == 0) {
    fprintf(stderr, "%s: no entry named %s\n", args[0].c_str(), args[1].c_str());
    return 1;
  }
  PakFile* file = pak.PakOpen(args[1].c_str(), "rb");
  // The entry is copied in 64 KiB chunks until PakRead returns 0.
  char buf[65536];
  size_t n;
  // In the loop the fwrite comes before `&& ok`, so every chunk is still written after a short
  // write. ok only remembers that some write came up short, and that makes the exit status 1.
  bool ok = true;
  while ((n = pak.PakRead(buf, 1, sizeof buf, file)) > 0) ok = fwrite(buf, 1, n, stdout) == n && ok;
  pak.PakClose(file);
  return ok ? 0 : 1;
}

// Each ToolCommand registers itself when it is constructed, so these static objects are all a
// command needs to be found by kivo-tool.
ToolCommand gPakBuild{"pak build", "OUT.pak DIR",
                      "Pack every file below DIR into the archive OUT.pak (names relative to DIR, "
                      "stored with backslashes; modification times kept).",
                      &RunPakBuild};
ToolCommand gPakList{"pak list", "ARCHIVE",
                     "List the files in a pak archive: name, size in bytes, modification time (UTC).",
                     &RunPakList};
ToolCommand gPakCat{"pak cat", "ARCHIVE NAME",
                    "Write one archive entry to stdout. NAME is matched like the engine does "
                    "(any case, \"/\" or \"\\\", \"..\" applied).",
                    &RunPakCat};

}  // namespace
}  // namespace Kivo::tool
