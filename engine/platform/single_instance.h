// Detects a second running copy of the game and lets it wake the first.
//
// Runs on POSIX: an flock on "<name>Mutex.lock" in the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp) decides who is first; the first copy listens
// on the Unix socket "<name>Notify.sock" there, and a later copy connects and
// sends the bytes "Notify". The name is the product name with every character
// outside [A-Za-z0-9._-] replaced by '_'. The lock dies with the process, so a
// crashed first copy never blocks the next start.
//
// Threads: one object per process, used from the main thread.
#pragma once

#include <string>

namespace Kivo {

class SingleInstance {
 public:
  // runtimeDir: empty for the default folder (tests pass their own).
  explicit SingleInstance(std::string productName, std::string runtimeDir = "");
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first copy (it then holds the lock and
  // listens). False when another copy holds it, or on an error (GetLastError;
  // IsOtherRunning tells the two apart).
  bool Acquire();
  bool IsOtherRunning() const { return mOtherRunning; }
  // Sent by a later copy: "Notify" to the first. Retries for up to ~500 ms while
  // the first copy is still setting up its socket.
  bool NotifyFirst();
  // First copy, polled once per update: true when at least one "Notify"
  // arrived since the last call. Never blocks.
  bool PollNotify();
  // Drops the lock and the socket (also done by the destructor).
  void Release();

  const std::string& GetLastError() const { return mLastError; }
  const std::string& GetLockPath() const { return mLockPath; }
  const std::string& GetSocketPath() const { return mSocketPath; }

 private:
  bool Fail(std::string reason);

  std::string mLockPath;
  std::string mSocketPath;
  std::string mLastError;
  int mLockFd = -1;
  int mListenFd = -1;
  bool mOtherRunning = false;
};

}  // namespace Kivo
