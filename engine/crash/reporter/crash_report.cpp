/*
 * Turns a FaultRecord and its frames, already resolved into modules, symbols and lines, into the
 * text of crash.txt. BuildCrashReport writes, in order, the fault line named by FaultName, the
 * faulting module and logical address, one line per frame, the registers, the system lines, the
 * application's header and, when any frame has a line, a line-number list. Every line ends in
 * "\r\n". ReadSystemInfo fills the kernel and distribution parts from uname and /etc/os-release.
 */
#include "engine/crash/reporter/crash_report.h"

#include <signal.h>
#include <sys/utsname.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace Kivo {
namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 characters is cut; vsnprintf stops there and still NUL-terminates the
  // buffer.
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// Converts to the exact type %llX expects, whatever type uint64_t is defined as.
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

std::string OrUnknown(const std::string& text) { return text.empty() ? "unknown" : text; }

void AppendRegisters(std::string* out, const CrashProtocol::FaultRecord& record) {
  // CSGSFS is index 18, so fewer than 19 recorded registers cannot fill the listing below.
  if (record.mRegisterSet != CrashProtocol::RegisterSet::kX86_64 || record.mRegisterCount < 19) {
    *out += "Registers: not recorded on this architecture\r\n\r\n";
    return;
  }
  // The kernel's signal-frame order of x86-64 general registers.
  enum { R8, R9, R10, R11, R12, R13, R14, R15, RDI, RSI, RBP, RBX, RDX, RAX, RCX, RSP, RIP,
         EFL, CSGSFS };
  const uint64_t* r = record.mRegisters;
  *out += Format("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n",
                 U(r[RAX]), U(r[RBX]), U(r[RCX]), U(r[RDX]), U(r[RSI]), U(r[RDI]));
  *out += Format("R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX "
                 "R14:%016llX R15:%016llX\r\n",
                 U(r[R8]), U(r[R9]), U(r[R10]), U(r[R11]), U(r[R12]), U(r[R13]), U(r[R14]),
                 U(r[R15]));
  *out += Format("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", U(r[RIP]), U(r[RSP]), U(r[RBP]));
  // The four 16-bit selectors are packed from the low bits up as CS, GS, FS, SS:
  // 0x002B000000000033 prints CS:0033 GS:0000 FS:0000 SS:002B.
  const uint64_t seg = r[CSGSFS];
  *out += Format("CS:%04X GS:%04X FS:%04X SS:%04X\r\n", static_cast<unsigned>(seg & 0xFFFF),
                 static_cast<unsigned>((seg >> 16) & 0xFFFF),
                 static_cast<unsigned>((seg >> 32) & 0xFFFF),
                 static_cast<unsigned>((seg >> 48) & 0xFFFF));
  *out += Format("Flags:%08X\r\n", static_cast<unsigned>(r[EFL]));
  *out += "\r\n";
}

std::string ModuleOrUnknown(const ResolvedFrame& frame) {
  return frame.mModule.empty() ? std::string("<unknown module>") : frame.mModule;
}

}  // namespace

SystemInfo ReadSystemInfo() {
  SystemInfo info;
  struct utsname name;
  if (uname(&name) == 0) {
    info.mKernel = std::string(name.sysname) + " " + name.release + " " + name.version + " " +
                   name.machine;
  }
  std::ifstream osRelease("/etc/os-release");
  std::string line;
  while (std::getline(osRelease, line)) {
    // Each PRETTY_NAME line overwrites the last, so the final one wins. A missing file leaves the
    // distribution empty, which the report prints as "unknown".
    if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
    std::string value = line.substr(12);
    // Only a value quoted at both ends loses its quotes: "Ubuntu" in quotes becomes Ubuntu, while
    // a value with one quote keeps it.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    info.mDistribution = value;
  }
  return info;
}

// An empty result, for any signal not listed, makes BuildCrashReport print an "Unknown exception"
// line instead of a named one.
std::string FaultName(int signal, int code, bool hasNote) {
  switch (signal) {
    case SIGSEGV:
      return "ACCESS_VIOLATION";
    case SIGBUS:
      return code == BUS_ADRALN ? "DATATYPE_MISALIGNMENT" : "IN_PAGE_ERROR";
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return "INT_DIVIDE_BY_ZERO";
        case FPE_INTOVF: return "INT_OVERFLOW";
        case FPE_FLTDIV: return "FLT_DIVIDE_BY_ZERO";
        case FPE_FLTOVF: return "FLT_OVERFLOW";
        case FPE_FLTUND: return "FLT_UNDERFLOW";
        case FPE_FLTRES: return "FLT_INEXACT_RESULT";
        case FPE_FLTINV: return "FLT_INVALID_OPERATION";
        default: return "FLT_ERROR";
      }
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? "PRIV_INSTRUCTION" : "ILLEGAL_INSTRUCTION";
    case SIGTRAP:
      return code == TRAP_TRACE ? "SINGLE_STEP" : "BREAKPOINT";
    case SIGABRT:
      // A note on SIGABRT means the terminate handler stored an exception's text before calling
      // abort().
      return hasNote ? "UNHANDLED_CPP_EXCEPTION" : "ABORT";
    default:
      return std::string();
  }
}

std::string FormatErrorTitle(const ResolvedFrame& faulting) {
  return Format("Exception at %04X:%08llX", static_cast<unsigned>(faulting.mSection),
                U(faulting.mSectionOffset));
}

std::string BuildCrashReport(const CrashProtocol::FaultRecord& record,
                             const std::vector<ResolvedFrame>& frames,
                             const SystemInfo& system, const std::string& header) {
  std::string out;
  const bool hasNote = record.mNote[0] != '\0';
  const std::string name = FaultName(record.mSignal, record.mSignalCode, hasNote);
  const unsigned thread = static_cast<unsigned>(record.mThreadId);
  if (!name.empty()) {
    out += Format("Exception: %s (code 0x%x) at address %08llX in thread %X\r\n", name.c_str(),
                  static_cast<unsigned>(record.mSignal), U(record.mPc), thread);
  } else {
    out += Format("Unknown exception: (code 0x%x) at address %08llX in thread %X\r\n",
                  static_cast<unsigned>(record.mSignal), U(record.mPc), thread);
  }
  if (record.mSignal == SIGSEGV || record.mSignal == SIGBUS)
    out += Format("Data Address: %08llX\r\n", U(record.mDataAddress));
  if (hasNote) {
    // strnlen bounds the copy when the note fills all kNoteBytes without a NUL.
    std::string note(record.mNote, strnlen(record.mNote, sizeof(record.mNote)));
    out += "Message: " + note + "\r\n";
  }

  // With no frames, a default-built ResolvedFrame is used, so the module prints as "<unknown
  // module>".
  ResolvedFrame faulting;
  if (!frames.empty()) faulting = frames.front();
  out += "Module: " + ModuleOrUnknown(faulting) + "\r\n";
  out += Format("Logical Address: %04X:%08llX\r\n", static_cast<unsigned>(faulting.mSection),
                U(faulting.mSectionOffset));
  out += "\r\n";

  // x86-64 passes arguments in registers, so the words above a frame are not its
  // parameters: the trace has no "Params" lines.
  if (frames.empty()) out += "StackWalk failed (error 0)\r\n";
  for (const ResolvedFrame& frame : frames) {
    // A frame with a symbol prints as symbol+offset. One without prints as section:offset followed
    // by its module.
    if (!frame.mSymbol.empty()) {
      out += Format("%08llX %08llX ", U(frame.mPc), U(frame.mFramePointer)) + frame.mSymbol +
             Format("+%llX\r\n", U(frame.mSymbolOffset));
    } else {
      out += Format("%08llX %08llX %04X:%08llX ", U(frame.mPc), U(frame.mFramePointer),
                    static_cast<unsigned>(frame.mSection), U(frame.mSectionOffset)) +
             ModuleOrUnknown(frame) + "\r\n";
    }
  }
  out += "\r\n";

  AppendRegisters(&out, record);

  out += "Kernel: " + OrUnknown(system.mKernel) + "\r\n";
  out += "Distribution: " + OrUnknown(system.mDistribution) + "\r\n";
  out += "OpenGL Renderer: " + OrUnknown(system.mRenderer) + "\r\n";
  out += "OpenAL Device: " + OrUnknown(system.mAudioDevice) + "\r\n";

  if (!header.empty()) {
    out += "\r\n" + header;
    // A header that lacks a final "\r\n" gets one, so the next section starts on its own line.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  }

  bool anyLine = false;
  // Frames whose line is zero or below have no line and are left out of the list.
  for (const ResolvedFrame& frame : frames) anyLine = anyLine || frame.mLine > 0;
  if (anyLine) {
    out += "\r\nLine numbers";
    for (const ResolvedFrame& frame : frames) {
      if (frame.mLine <= 0) continue;
      out += "\r\n    " + frame.mFile +
             Format(" line %d +0x%llX", frame.mLine, U(frame.mLineOffset));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace Kivo
