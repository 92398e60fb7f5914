// The crash report text: the fault, its module and logical address, the stack trace with
// symbols, the registers, the system, the application's header and the source lines,
// in that order, every line ending in "\r\n". Pure text building: the frames come
// resolved (Symbolizer) and the system lines read (ReadSystemInfo), so tests can build
// reports from made-up input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crash/crash_protocol.h"

namespace Kivo {

// One stack frame as far as the symbols tell. Unknown parts stay empty / zero.
struct ResolvedFrame {
  uint64_t mPc = 0;
  uint64_t mFramePointer = 0;     // known for the faulting frame only (0 otherwise)
  std::string mModule;            // path of the module holding mPc; empty: none
  bool mHasSection = false;
  int mSection = 0;               // ELF section index ("logical address" segment)
  uint64_t mSectionOffset = 0;
  std::string mSymbol;            // demangled function name; empty: no symbol
  uint64_t mSymbolOffset = 0;     // bytes from the symbol's start
  std::string mFile;              // source file; empty: no line information
  int mLine = 0;
  uint64_t mLineOffset = 0;       // bytes from the line's first instruction
};

// The lines that stand where a Windows report has its OS and DirectX versions.
struct SystemInfo {
  std::string mKernel;        // "Linux 6.1.0 #1 SMP … x86_64"
  std::string mDistribution;  // PRETTY_NAME of /etc/os-release, or "unknown"
  std::string mRenderer;      // the OpenGL renderer the game used, or "unknown"
  std::string mAudioDevice;   // the OpenAL device the game used, or "unknown"
};
SystemInfo ReadSystemInfo();

// The standard name of a fault ("ACCESS_VIOLATION", "INT_DIVIDE_BY_ZERO", …) from the
// signal and its si_code; empty for a signal without one. `hasNote` tells an abort
// caused by an unhandled exception.
std::string FaultName(int signal, int code, bool hasNote);

// "Exception at %04X:%08X" with the faulting frame's logical address (section:offset).
std::string FormatErrorTitle(const ResolvedFrame& faulting);

// The whole report. `header` is the application's header (empty when no application
// exists). frames[0] is the faulting frame.
std::string BuildCrashReport(const CrashProtocol::FaultRecord& record,
                             const std::vector<ResolvedFrame>& frames,
                             const SystemInfo& system, const std::string& header);

}  // namespace Kivo
