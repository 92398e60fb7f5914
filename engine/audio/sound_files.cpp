#include "engine/audio/sound_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Kivo {

std::string ToDiskPath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool DiskSoundFiles::ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = open(ToDiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(done);
  return done == static_cast<size_t>(st.st_size);
}

uint64_t DiskSoundFiles::LastWriteTime(const std::string& path) {
  struct stat st;
  if (stat(ToDiskPath(path).c_str(), &st) != 0) return 0;
  constexpr uint64_t kEpochDelta = 11644473600ull;  // seconds from 1601 to 1970
  return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDelta) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool DiskSoundFiles::MakeDirectories(const std::string& dir) {
  const std::string p = ToDiskPath(dir);
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      const std::string prefix = p.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskSoundFiles::WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string target = ToDiskPath(path);
  std::string temp = target + ".tmpXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok) ok = fsync(fd) == 0;
  fchmod(fd, 0644);
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

std::string DefaultSoundCacheDir(const std::string& company, const std::string& product) {
  std::string base;
  if (const char* xdg = getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = getenv("HOME"); home && *home) {
    base = std::string(home) + "/.cache";
  } else {
    return "";
  }
  return base + "/" + company + "/" + product + "/cached/";
}

}  // namespace Kivo
