// A private X server for tests that need real X11 behaviour (window managers, GLX):
// Xvfb started on a display number of its own choosing, optionally with openbox, both
// stopped when the object dies; and two small process helpers.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Kivo::test {

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string candidate = rest.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs argv to completion with the given DISPLAY; its exit code, or -1.
inline int RunProgram(const std::vector<std::string>& args, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private X server of 1024 x 768 (display number chosen by the server), optionally with
// openbox managing it; both stopped by their process ids when the object dies.
class PrivateXServer {
 public:
  bool Start(bool withWindowManager, std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) return Fail("pipe", why);
    mServer = fork();
    if (mServer == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t got = read(fds[0], buffer, sizeof(buffer) - 1);
    mDisplayFd = fds[0];  // kept open: the server writes its number again when it resets
    if (mServer < 0 || got <= 0) return Fail("Xvfb did not start", why);
    mDisplay = ":" + std::string(buffer, strcspn(buffer, "\n"));
    if (withWindowManager) {
      mManager = fork();
      if (mManager == 0) {
        setenv("DISPLAY", mDisplay.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
      }
      // The manager announces itself on the root window once it runs.
      for (int i = 0; i < 100; ++i) {
        if (RunProgram({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"},
                       mDisplay) == 0) {
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return Fail("openbox did not start", why);
    }
    return true;
  }
  ~PrivateXServer() {
    for (pid_t pid : {mManager, mServer}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (mDisplayFd >= 0) close(mDisplayFd);
  }
  const std::string& Display() const { return mDisplay; }

 private:
  static bool Fail(const char* what, std::string* why) {
    *why = what;
    return false;
  }
  pid_t mServer = -1;
  pid_t mManager = -1;
  int mDisplayFd = -1;
  std::string mDisplay;
};

}  // namespace Kivo::test
