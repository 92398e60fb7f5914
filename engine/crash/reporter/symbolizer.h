// Symbolizer: resolves code addresses of a running process to module, ELF section,
// function and source line, through elfutils' libdwfl (symbol tables, DWARF line tables
// and separate debug files where installed).
//
// The module list is read from /proc/<pid>/maps when the symbolizer is made, so it must
// be made while the process still lives; the module files are read from disk after.
// Failures are values: an address that no module holds, or a module without symbols or
// lines, leaves those parts of the frame empty.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "engine/crash/reporter/crash_report.h"

struct Dwfl;

namespace Kivo {

class Symbolizer {
 public:
  explicit Symbolizer(pid_t pid);
  ~Symbolizer();
  Symbolizer(const Symbolizer&) = delete;
  Symbolizer& operator=(const Symbolizer&) = delete;

  // False (with GetError) when the process's modules could not be listed; Resolve then
  // fills the address only.
  bool IsValid() const { return mDwfl != nullptr; }
  const std::string& GetError() const { return mError; }

  // `pc` is looked up as it is when `isReturnAddress` is false (the faulting
  // instruction), else one byte before it (inside the call that the frame returns to).
  ResolvedFrame Resolve(uint64_t pc, bool isReturnAddress) const;

 private:
  Dwfl* mDwfl = nullptr;
  std::string mError;
};

}  // namespace Kivo
