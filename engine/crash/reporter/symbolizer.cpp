/*
 * Turns code addresses of one process into module, ELF section, function and source line using
 * libdwfl. The constructor lists the process's mapped modules once and keeps the Dwfl session only
 * if that works. Each Resolve call then reads from that session and fills only the parts it finds.
 * The address itself is always kept.
 */
#include "engine/crash/reporter/symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <cstdlib>
#include <cstring>

namespace Kivo {
namespace {

char* gDebugInfoPath = nullptr;  // libdwfl's default search path for separate debug files

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &gDebugInfoPath,
};

std::string Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns malloc'd memory, so it is released with free. A name that is not a
  // mangled C++ name, such as a C function, is returned unchanged.
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return name;
  std::string result = demangled;
  free(demangled);
  return result;
}

}  // namespace

Symbolizer::Symbolizer(pid_t pid) {
  Dwfl* dwfl = dwfl_begin(&kCallbacks);
  if (dwfl == nullptr) {
    mError = dwfl_errmsg(-1);
    return;
  }
  dwfl_report_begin(dwfl);
  int rc = dwfl_linux_proc_report(dwfl, pid);
  // The report is closed even when listing failed, so dwfl_end below receives a session that is
  // not mid-report.
  dwfl_report_end(dwfl, nullptr, nullptr);
  if (rc != 0) {
    // A positive rc is an errno value for strerror. A negative one is a libdwfl error that only
    // dwfl_errmsg can describe.
    mError = "cannot read the modules of process " + std::to_string(pid) + ": " +
             (rc > 0 ? strerror(rc) : dwfl_errmsg(-1));
    dwfl_end(dwfl);
    return;
  }
  mDwfl = dwfl;
}

Symbolizer::~Symbolizer() {
  if (mDwfl != nullptr) dwfl_end(mDwfl);
}

ResolvedFrame Symbolizer::Resolve(uint64_t pc, bool isReturnAddress) const {
  ResolvedFrame frame;
  frame.mPc = pc;
  if (mDwfl == nullptr || pc == 0) return frame;
  // A return address points past its call, which may already be the next function or line. Looking
  // up one byte earlier stays inside the call.
  const Dwarf_Addr lookup = isReturnAddress ? pc - 1 : pc;
  Dwfl_Module* module = dwfl_addrmodule(mDwfl, lookup);
  if (module == nullptr) return frame;

  const char* mainFile = nullptr;
  const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &mainFile, nullptr);
  frame.mModule = mainFile != nullptr ? mainFile : (name != nullptr ? name : "");

  Dwarf_Addr sectionAddress = lookup;
  Dwarf_Addr bias = 0;
  if (Elf_Scn* section = dwfl_module_address_section(module, &sectionAddress, &bias)) {
    frame.mHasSection = true;
    frame.mSection = static_cast<int>(elf_ndxscn(section));
    // Offsets are reported for `pc` itself: the byte taken off for the lookup is added back. For
    // example, a lookup at 0x1004 with section offset 0x104 reports 0x105.
    frame.mSectionOffset = sectionAddress + (lookup == pc ? 0 : 1);
  }

  GElf_Off offset = 0;
  GElf_Sym symbol;
  if (const char* symbolName =
          dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
    frame.mSymbol = Demangle(symbolName);
    frame.mSymbolOffset = offset + (lookup == pc ? 0 : 1);
  }

  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    Dwarf_Addr lineAddress = 0;
    int lineNumber = 0;
    if (const char* file =
            dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr)) {
      frame.mFile = file;
      frame.mLine = lineNumber;
      // Measured from the original `pc`, not from the lookup address.
      frame.mLineOffset = pc - lineAddress;
    }
  }
  return frame;
}

}  // namespace Kivo
