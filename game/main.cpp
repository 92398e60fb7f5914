// Process entry of the game: answers --help and --version before anything starts,
// otherwise runs the game on the SDL platform until it is closed. The game's data folder
// is the working directory or the one named by -changedir; without readable data the
// process reports it and ends with exit code 1.
//
// SIGINT and SIGTERM ask the main loop to close the window (an atomic flag the loop
// polls), so an interrupted game still shuts down cleanly and saves its settings.
// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, std::terminate) go to the crash
// handler, which hands them to kivo-crash-reporter, started here beside the game.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/kivo_app_base.h"
#include "engine/crash/crash_handler.h"
#include "engine/base/version.h"
#include "game/gameplay/game_app.h"
#include "engine/platform/sdl/sdl_platform.h"

namespace {

std::atomic<Kivo::KivoAppBase*> gSignalTarget{nullptr};  // lock-free: safe in a handler

void OnTerminationSignal(int) {
  Kivo::KivoAppBase* app = gSignalTarget.load();
  if (app != nullptr) app->RequestCloseFromSignal();
}

void InstallSignalHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void PrintUsage() {
  printf(
      "usage: kivo [--help] [--version] [switches]\n"
      "\n"
      "Switches (key or key=value):\n"
      "  -changedir=DIR   run in DIR instead of the program's folder\n"
      "  -play            play the demo file\n"
      "  -playnum=N       play the N-th newest numbered demo\n"
      "  -record          record into the demo file\n"
      "  -recnum=KEEP     record a new numbered demo, keeping at most KEEP files\n"
      "  -demofile=FILE   use FILE as the demo file\n"
      "  -screensaver     run as a screensaver\n"
      "  -crash           exercise the crash reporter\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--version") == 0) {
      printf("kivo %s\n", Kivo::KivoVersion());
      return 0;
    }
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
  }

  Kivo::SdlPlatform platform;
  if (!platform.Initialize()) {
    fprintf(stderr, "kivo: no display available: %s\n", platform.GetLastError().c_str());
    return 1;
  }

  std::string crashError;
  if (!Kivo::CrashHandler::Install(Kivo::CrashHandler::DefaultReporterPath(), &crashError))
    fprintf(stderr, "kivo: crash reports are off: %s\n", crashError.c_str());

  auto* app = new GameApp(platform, argc, argv);
  if (!app->IsDataLoaded()) {
    fprintf(stderr, "kivo: %s\n", app->GetStartError().c_str());
    delete app;
    Kivo::CrashHandler::Uninstall();
    return 1;
  }
  gSignalTarget.store(app);
  InstallSignalHandlers();  // after the platform started: replaces SDL's own handlers

  app->Initialize();
  app->Run();

  gSignalTarget.store(nullptr);
  delete app;
  Kivo::CrashHandler::Uninstall();
  return 0;
}
