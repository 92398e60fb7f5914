// The report text from made-up faults and frames: the lines, their formats and order,
// frames with and without symbols, and what is left out when nothing is known.
#include "engine/crash/reporter/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace Kivo {
namespace {

// Each register i holds 0x1000 + i, so the printed value names the slot it came from. For example,
// RAX:100D is slot 13, RIP:1010 is slot 16, RSP:100F is slot 15 and Flags:1011 is slot 17.
CrashProtocol::FaultRecord SegvRecord() {
  CrashProtocol::FaultRecord record;
  record.mSignal = SIGSEGV;
  // The data address of 0x10 prints padded to eight digits as 00000010.
  record.mSignalCode = SEGV_MAPERR;
  record.mDataAddress = 0x10;
  record.mPc = 0x55550000401A2BULL;
  record.mFramePointer = 0x7FFC0000;
  record.mThreadId = 0x1F2E;
  record.mRegisterSet = CrashProtocol::RegisterSet::kX86_64;
  record.mRegisterCount = 23;
  for (int i = 0; i < 23; ++i) record.mRegisters[i] = 0x1000 + i;  // kernel order: R8 = 0x1000
  // Slot 18 packs four 16-bit selectors. From the low end they are CS 0x33, GS 0, FS 0 and SS
  // 0x2B, which the report prints as CS:0033 GS:0000 FS:0000 SS:002B.
  record.mRegisters[18] = 0x002B000000000033ULL;                   // SS 2B, FS 0, GS 0, CS 33
  return record;
}

// The first frame is fully resolved and gives "Level::Update()+2B" plus a line-number entry. The
// second has only a module and a section. It is printed as section:offset (12 becomes 000C, 0x3456
// becomes 00003456) followed by the module path, and its unset frame pointer prints as 00000000.
std::vector<ResolvedFrame> Frames() {
  ResolvedFrame inGame;
  inGame.mPc = 0x55550000401A2BULL;
  inGame.mFramePointer = 0x7FFC0000;
  inGame.mModule = "/opt/game/bin/kivo";
  inGame.mHasSection = true;
  // Section 16 and offset 0x1A2B give the report's "Logical Address: 0010:00001A2B" and the error
  // title.
  inGame.mSection = 16;
  inGame.mSectionOffset = 0x1A2B;
  inGame.mSymbol = "Level::Update()";
  inGame.mSymbolOffset = 0x2B;
  inGame.mFile = "/src/game/levels/level.cpp";
  inGame.mLine = 120;
  inGame.mLineOffset = 4;
  ResolvedFrame noSymbols;
  noSymbols.mPc = 0x7F0000123456ULL;
  noSymbols.mModule = "/usr/lib/libstripped.so";
  noSymbols.mHasSection = true;
  noSymbols.mSection = 12;
  noSymbols.mSectionOffset = 0x3456;
  return {inGame, noSymbols};
}

SystemInfo System() {
  // The fields are kernel, distribution, renderer and audio device. The empty audio device is
  // printed as "unknown".
  return SystemInfo{"Linux 6.1.0 #1 SMP x86_64", "Debian GNU/Linux 12 (bookworm)", "llvmpipe", ""};
}

TEST(CrashReportTest, FullReportInItsOrder) {
  const std::string report = BuildCrashReport(SegvRecord(), Frames(), System(),
                                              "Product: Lantern Trail\r\nVersion: 1.0\r\n");
  // The comparison is byte for byte, spacing included. Hex is uppercase without 0x, padded to at
  // least eight digits but never cut. The signal number is shown as lowercase "code 0xb" (SIGSEGV
  // is 11). The application header is copied verbatim after a blank line.
  const std::string expected =
      "Exception: ACCESS_VIOLATION (code 0xb) at address 55550000401A2B in thread 1F2E\r\n"
      "Data Address: 00000010\r\n"
      "Module: /opt/game/bin/kivo\r\n"
      "Logical Address: 0010:00001A2B\r\n"
      "\r\n"
      "55550000401A2B 7FFC0000 Level::Update()+2B\r\n"
      "7F0000123456 00000000 000C:00003456 /usr/lib/libstripped.so\r\n"
      "\r\n"
      "RAX:000000000000100D RBX:000000000000100B RCX:000000000000100E RDX:000000000000100C "
      "RSI:0000000000001009 RDI:0000000000001008\r\n"
      "R8:0000000000001000 R9:0000000000001001 R10:0000000000001002 R11:0000000000001003 "
      "R12:0000000000001004 R13:0000000000001005 R14:0000000000001006 R15:0000000000001007\r\n"
      "RIP:0000000000001010 RSP:000000000000100F  RBP:000000000000100A\r\n"
      "CS:0033 GS:0000 FS:0000 SS:002B\r\n"
      "Flags:00001011\r\n"
      "\r\n"
      "Kernel: Linux 6.1.0 #1 SMP x86_64\r\n"
      "Distribution: Debian GNU/Linux 12 (bookworm)\r\n"
      "OpenGL Renderer: llvmpipe\r\n"
      "OpenAL Device: unknown\r\n"
      "\r\n"
      "Product: Lantern Trail\r\nVersion: 1.0\r\n"
      "\r\nLine numbers"
      "\r\n    /src/game/levels/level.cpp line 120 +0x4"
      "\r\n";
  EXPECT_EQ(report, expected);
}

TEST(CrashReportTest, NothingKnownStillGivesEveryLine) {
  CrashProtocol::FaultRecord record;
  record.mSignal = SIGUSR1;  // a signal without a standard name
  record.mPc = 0x1234;
  // Default record, no frames, empty system info and an empty header.
  const std::string report = BuildCrashReport(record, {}, SystemInfo(), "");
  // rfind with a start of 0 can only match at position 0, so this checks the report's prefix.
  // SIGUSR1 is 10, giving "code 0xa". The PC 0x1234 pads to 00001234, and the default thread id is
  // 0.
  EXPECT_EQ(report.rfind("Unknown exception: (code 0xa) at address 00001234 in thread 0\r\n", 0), 0u)
      << report;
  // With no frames, the module and logical address fall back to placeholders and the stack section
  // says the walk failed.
  EXPECT_NE(report.find("Module: <unknown module>\r\nLogical Address: 0000:00000000\r\n\r\n"
                        "StackWalk failed (error 0)\r\n"),
            std::string::npos)
      << report;
  // The default register set has no known layout, so one line replaces the register block.
  EXPECT_NE(report.find("Registers: not recorded on this architecture\r\n"), std::string::npos);
  EXPECT_NE(report.find("Kernel: unknown\r\nDistribution: unknown\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Line numbers"), std::string::npos) << "no frame has a line";
  // An empty application header leaves out the header block entirely.
  EXPECT_EQ(report.find("Product"), std::string::npos) << "no application, no header";
}

TEST(CrashReportTest, FaultNamesBySignalAndCode) {
  struct Case {
    int signal;
    int code;
    bool note;
    const char* name;
  };
  // SIGABRT maps to UNHANDLED_CPP_EXCEPTION only when the note flag is set. A signal with no
  // entry, such as SIGHUP, gives an empty name.
  const Case cases[] = {
      {SIGSEGV, SEGV_ACCERR, false, "ACCESS_VIOLATION"},
      {SIGBUS, BUS_ADRALN, false, "DATATYPE_MISALIGNMENT"},
      {SIGBUS, BUS_OBJERR, false, "IN_PAGE_ERROR"},
      {SIGFPE, FPE_INTDIV, false, "INT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_INTOVF, false, "INT_OVERFLOW"},
      {SIGFPE, FPE_FLTDIV, false, "FLT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_FLTINV, false, "FLT_INVALID_OPERATION"},
      {SIGILL, ILL_ILLOPC, false, "ILLEGAL_INSTRUCTION"},
      {SIGILL, ILL_PRVOPC, false, "PRIV_INSTRUCTION"},
      {SIGTRAP, TRAP_BRKPT, false, "BREAKPOINT"},
      {SIGTRAP, TRAP_TRACE, false, "SINGLE_STEP"},
      {SIGABRT, SI_TKILL, false, "ABORT"},
      {SIGABRT, SI_TKILL, true, "UNHANDLED_CPP_EXCEPTION"},
      {SIGHUP, 0, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultName(c.signal, c.code, c.note), c.name) << c.signal << "/" << c.code;
}

TEST(CrashReportTest, NoteAndTitle) {
  CrashProtocol::FaultRecord record = SegvRecord();
  record.mSignal = SIGABRT;
  // Setting a note is what turns the SIGABRT into an unhandled C++ exception. The note is printed
  // as a Message line directly under the Exception line, and SIGABRT is 6, hence "code 0x6".
  snprintf(record.mNote, sizeof(record.mNote), "%s", "unhandled C++ exception (std::bad_alloc)");
  const std::string report = BuildCrashReport(record, Frames(), System(), "");
  EXPECT_EQ(report.rfind("Exception: UNHANDLED_CPP_EXCEPTION (code 0x6) at address 55550000401A2B in "
                         "thread 1F2E\r\nMessage: unhandled C++ exception (std::bad_alloc)\r\nModule: ",
                         0),
            0u)
      << report;
  // The title is built from the frame's section and section offset. A default frame gives zeros in
  // both parts.
  EXPECT_EQ(FormatErrorTitle(Frames()[0]), "Exception at 0010:00001A2B");
  EXPECT_EQ(FormatErrorTitle(ResolvedFrame()), "Exception at 0000:00000000");
}

}  // namespace
}  // namespace Kivo
