/*
 * Decides whether this process is the first running copy and lets later copies wake it. The
 * constructor builds a lock path and a socket path from the runtime folder and a cleaned product
 * name. Acquire takes an exclusive flock on the lock file without waiting and, if it wins, binds a
 * non-blocking listening Unix socket. A copy that loses calls NotifyFirst, and the winner drains
 * waiting connections in PollNotify. Release, also called by the destructor, closes both
 * descriptors.
 */
#include "engine/platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Kivo {

namespace {

constexpr char kNotify[] = "Notify";

// Every byte outside [A-Za-z0-9._-] becomes '_', so the name cannot add a path separator, and an
// empty name becomes "Product"; for example "My Game/2" gives "My_Game_2".
std::string SafeName(const std::string& product) {
  std::string out = product.empty() ? std::string("Product") : product;
  for (char& c : out) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return out;
}

std::string DefaultRuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only when it is absolute, is a directory and is writable; an unset or
  // relative value, or any failed check, falls back to /tmp.
  if (xdg != nullptr && xdg[0] == '/') {
    struct stat st;
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && ::access(xdg, W_OK) == 0) return xdg;
  }
  return "/tmp";
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // sun_path also needs room for the terminating NUL, so a path of exactly sizeof(sun_path) bytes
  // is refused.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void SleepMs(int ms) {
  // ms must stay below 1000, because nanosleep rejects a tv_nsec of 1e9 or more; it writes the
  // time left back into ts, so an interrupted sleep resumes instead of restarting.
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

SingleInstance::SingleInstance(std::string productName, std::string runtimeDir) {
  std::string dir = runtimeDir.empty() ? DefaultRuntimeDir() : runtimeDir;
  std::string name = SafeName(productName);
  // In the shared /tmp fallback the user id keeps users apart.
  if (dir == "/tmp") {
    name.push_back('-');
    name.append(std::to_string(::getuid()));
  }
  std::string base = dir;
  base.push_back('/');
  base.append(name);
  // Example: product "Kivo" under /tmp as uid 1000 gives /tmp/Kivo-1000Mutex.lock and
  // /tmp/Kivo-1000Notify.sock.
  mLockPath = base;
  mLockPath.append("Mutex.lock");
  mSocketPath = base;
  mSocketPath.append("Notify.sock");
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Fail(std::string reason) {
  mLastError = std::move(reason);
  return false;
}

bool SingleInstance::Acquire() {
  mOtherRunning = false;
  // A repeat call while holding the lock succeeds at once; mOtherRunning is cleared first so a
  // true left by an earlier call does not survive.
  if (mLockFd >= 0) return true;
  sockaddr_un addr;
  // The socket path is checked before locking, so a path that is too long fails without holding
  // the lock.
  if (!FillAddress(mSocketPath, &addr)) {
    return Fail("runtime folder path too long for a socket: " + mSocketPath);
  }
  // O_NOFOLLOW refuses a symlink at the lock path; the file is created with mode 0600 when absent
  // and is never truncated.
  int fd = ::open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail("cannot open lock file " + mLockPath + ": " + std::strerror(errno));
  // LOCK_NB makes contention fail at once with EWOULDBLOCK instead of waiting for the other copy
  // to exit.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      mOtherRunning = true;
      return Fail("another copy is running");
    }
    return Fail("cannot lock " + mLockPath + ": " + std::strerror(err));
  }
  mLockFd = fd;

  // We hold the lock, so any socket file left behind is stale.
  ::unlink(mSocketPath.c_str());
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return Fail(std::string("cannot create socket: ") + std::strerror(errno));
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(s, 8) != 0) {
    // Still the first copy; only the wake-up of later copies is lost.
    mLastError = "cannot listen on " + mSocketPath + ": " + std::strerror(errno);
    ::close(s);
    return true;
  }
  mListenFd = s;
  return true;
}

bool SingleInstance::NotifyFirst() {
  sockaddr_un addr;
  if (!FillAddress(mSocketPath, &addr)) return Fail("socket path too long: " + mSocketPath);
  std::string lastError;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // A fresh socket is opened on each try, because a socket whose connect failed is closed, not
    // reused; only the last errno text reaches the final message.
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Fail(std::string("cannot create socket: ") + std::strerror(errno));
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      // Only the six bytes before the NUL are sent; MSG_NOSIGNAL turns a peer that has closed into
      // an EPIPE error instead of SIGPIPE.
      ssize_t n = ::send(s, kNotify, sizeof(kNotify) - 1, MSG_NOSIGNAL);
      ::close(s);
      if (n == static_cast<ssize_t>(sizeof(kNotify) - 1)) return true;
      return Fail(std::string("cannot send to the first copy: ") + std::strerror(errno));
    }
    lastError = std::strerror(errno);
    ::close(s);
    SleepMs(10);
  }
  return Fail("cannot reach the first copy at " + mSocketPath + ": " + lastError);
}

bool SingleInstance::PollNotify() {
  if (mListenFd < 0) return false;
  bool notified = false;
  while (true) {
    // The loop drains every queued connection, and any accept error ends it; accept4 makes each
    // accepted socket non-blocking so recv cannot stall the update.
    int c = ::accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) break;  // EAGAIN: nobody waiting
    // A well-behaved sender has written its message before we accept; read
    // what is there without waiting and ignore anything else.
    char buf[16];
    ssize_t n = ::recv(c, buf, sizeof(buf), 0);
    // One 1 ms retry gives a sender that connected but has not yet written a second chance; after
    // that the connection is dropped.
    if (n < 0 && errno == EAGAIN) {
      SleepMs(1);
      n = ::recv(c, buf, sizeof(buf), 0);
    }
    // Only exactly "Notify" in a single read counts; several valid senders still give one true.
    if (n == static_cast<ssize_t>(sizeof(kNotify) - 1) &&
        std::memcmp(buf, kNotify, sizeof(kNotify) - 1) == 0) {
      notified = true;
    }
    ::close(c);
  }
  return notified;
}

// Each descriptor is set to -1 after closing, so a second call, such as the destructor after
// Release, does nothing; the socket file is unlinked only if this object was listening.
void SingleInstance::Release() {
  if (mListenFd >= 0) {
    ::close(mListenFd);
    mListenFd = -1;
    ::unlink(mSocketPath.c_str());
  }
  if (mLockFd >= 0) {
    // The lock file stays: removing it would race with a copy that has just
    // opened it.
    ::close(mLockFd);
    mLockFd = -1;
  }
}

}  // namespace Kivo
