// CrashReporter: the reporter process's work, in order —
//   1. WaitForFault: blocks on the socket from the program (crash_protocol.h) until a
//      fault arrives (true) or the program ends normally (false: nothing to report);
//      resolves the stack at once, while the faulting process still lives;
//   2. collects the fields that follow (the application's header and attachment) until
//      the program says it is done, dies, or 15 s pass;
//   3. WriteReport: "crash.txt" (replaced) in the folder the program named, then tells
//      the program it may end;
//   4. RunWindows: copies the report to the clipboard, shows the error window and, when
//      the player asks for it, the details and progress windows and the upload.
// One thread; the upload runs on HTTPTransfer's own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/crash/crash_protocol.h"
#include "engine/crash/reporter/crash_report.h"

namespace Kivo {

class Platform;
class ReporterScript;

class CrashReporter {
 public:
  // `socketFd` is owned (closed by the destructor).
  explicit CrashReporter(int socketFd);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  bool WaitForFault();
  // Builds the report; writes it with a trailing line end to <folder>/crash.txt. False
  // when the file cannot be written (the report is still shown). Either way the program
  // is told to go on ending.
  bool WriteReport();
  // `platform` not owned; `script` may be null. Returns the upload's result code, or
  // -1 when nothing was sent.
  int RunWindows(Platform& platform, ReporterScript* script);

  const std::string& GetReport() const { return mReport; }
  const std::string& GetReportPath() const { return mReportPath; }
  std::string GetField(const std::string& name) const;

 private:
  void CollectFields();

  int mSocket;
  CrashProtocol::FaultRecord mRecord;
  std::vector<ResolvedFrame> mFrames;
  std::map<std::string, std::string> mFields;
  std::string mReport;
  std::string mReportPath;
};

}  // namespace Kivo
