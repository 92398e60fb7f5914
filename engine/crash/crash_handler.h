// CrashHandler: the process-wide fault filter. Install() starts the crash reporter
// (a separate process waiting on a socket) and installs handlers, on an alternate
// stack, for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, plus a std::terminate handler
// that notes the unhandled exception and aborts.
//
// On a fault the handler works in three stages, the whole of it bounded by alarm(20)
// (SIGALRM's default action ends the process, so a stage that blocks never hangs it):
//   1. async-signal-safe only: the fault, the registers and the return addresses
//      (glibc backtrace, warmed up at Install so that it does not load anything) are
//      sent to the reporter, followed by the fields set with SetField. From here on the
//      reporter can write the report even if the process dies. When the reporter is
//      gone, the handler writes a short crash.txt itself (the fault and the raw
//      addresses) into the folder field's folder.
//   2. best effort: the CrashHost (the application) hides its window, gives its report
//      header and finishes the demo being recorded (the attachment). A second fault in
//      this stage ends the process at once; the reporter then uses what it has. A fault
//      on another thread meanwhile waits: the report under way ends the process.
//   3. waits (at most 10 s) until the reporter says crash.txt is written, then lets the
//      fault proceed with the default action (the process ends with that signal).
// The reporter shows the windows and uploads on its own after that: the game process is
// gone, so nothing of a broken process runs longer than needed.
//
// Why a process spawned at start-up rather than exec'd on the fault: forking a broken
// process runs its atfork handlers (malloc locks) and may fail for lack of memory; the
// reporter is ready before anything can go wrong and exits when its socket closes.
//
// Process-wide state by nature (one set of signal handlers per process). Install,
// Uninstall, SetHost and SetField: main thread. The handlers: any thread.
#pragma once

#include <string>

namespace Kivo {

// What the faulting process's application adds to a report (stage 2 above). Called
// from the signal handler on the faulting thread: the process may be in any state.
class CrashHost {
 public:
  virtual ~CrashHost() = default;
  // Hides the main window and silences the music.
  virtual void OnCrashHideWindow() = 0;
  // The application's header lines ("Product: …", one per line, "\r\n" endings).
  virtual std::string GetCrashReportHeader() = 0;
  // The file to attach (a finished demo, or the application's extra file); empty for
  // none.
  virtual std::string PrepareCrashAttachment() = 0;
};

class CrashHandler {
 public:
  // Starts `reporterPath` (an executable file) and installs the handlers; the previous
  // handlers are kept for Uninstall. False with *error when the reporter cannot be
  // started (no handlers are installed then). A second Install is refused.
  static bool Install(const std::string& reporterPath, std::string* error);
  // Puts the previous handlers back and lets the reporter end (its socket closes).
  static void Uninstall();
  static bool IsInstalled();
  // The application asked in stage 2; not owned; null for none.
  static void SetHost(CrashHost* host);
  // A text sent with every report (see the field names of crash_protocol.h). Replaces an
  // earlier value of the same name. The folder field's folder is made at once (the
  // handler's short report needs it to exist).
  static void SetField(const std::string& name, const std::string& value);
  // Faults here, exactly as an unhandled fault in the caller would (the "-crash"
  // switch). Only returns when no handler is installed, having faulted nothing.
  static void RaiseTestFault();

  // The reporter executable beside the running program ("<dir of /proc/self/exe>/
  // kivo-crash-reporter"); empty when the program's path cannot be read.
  static std::string DefaultReporterPath();
};

}  // namespace Kivo
