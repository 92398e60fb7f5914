// kivo-crash-reporter: started by a program at its start-up with one end of a socket
// as file descriptor 3 (--socket=N names another); waits there for a fault, writes
// crash.txt and shows the report windows (crash_reporter.h). Ends at once, with exit
// code 0, when the program ends without a fault.
//
// KIVO_CRASH_REPORTER_SCRIPT (optional): window input for headless runs, entries
// separated by ';' — button captions, "text:<typed text>", "box:Retry"/"box:Cancel" for
// the connection-failure box (report_dialogs.h).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/crash/reporter/crash_reporter.h"
#include "engine/crash/reporter/report_dialogs.h"
#include "engine/platform/platform.h"

int main(int argc, char** argv) {
  int fd = 3;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--socket=", 9) == 0) {
      fd = atoi(argv[i] + 9);
    } else {
      fprintf(stderr,
              "usage: kivo-crash-reporter [--socket=N]\n"
              "Started by the game with its crash socket as descriptor N (default 3).\n");
      return 2;
    }
  }
  // A Ctrl+C in the terminal goes to the whole process group: the game shuts down on it
  // and our socket then ends, which is what ends us.
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  Kivo::CrashReporter reporter(fd);
  if (!reporter.WaitForFault()) return 0;
  reporter.WriteReport();

  const char* scriptText = getenv("KIVO_CRASH_REPORTER_SCRIPT");
  Kivo::ReporterScript script(scriptText != nullptr ? scriptText : "");
  std::string error;
  std::unique_ptr<Kivo::Platform> platform = Kivo::CreateSystemPlatform("WINDOWS-1251", &error);
  if (!platform) {
    fprintf(stderr, "crash reporter: no display (%s); the report is in %s\n", error.c_str(),
            reporter.GetReportPath().c_str());
    return 0;
  }
  reporter.RunWindows(*platform, script.IsActive() ? &script : nullptr);
  return 0;
}
