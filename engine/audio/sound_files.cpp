/*
 * Reads, stats and writes sound files on the local disk using POSIX calls and the engine's path
 * and atomic-write helpers. Every path goes through ToDiskPath before it is opened or written. It
 * also builds the default cache folder from the environment.
 */
#include "engine/audio/sound_files.h"

#include "engine/base/atomic_file.h"
#include "engine/base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Kivo {

bool DiskSoundFiles::ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = open(ToDiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files are read; a directory or device fails here. The descriptor is closed on
  // this path as well as after the read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    // EINTR retries the read. Any other error, or a zero read (end of file before the size fstat
    // reported), ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // On a short read *out keeps the bytes that did arrive, but the result is false.
  out->resize(done);
  return done == static_cast<size_t>(st.st_size);
}

uint64_t DiskSoundFiles::LastWriteTime(const std::string& path) {
  return FileModificationTime(path);
}

bool DiskSoundFiles::MakeDirectories(const std::string& dir) { return Kivo::MakeDirectories(dir); }

bool DiskSoundFiles::WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  return Kivo::WriteFileAtomic(ToDiskPath(path), bytes, AtomicWriteOptions{}, &error);
}

std::string DefaultSoundCacheDir(const std::string& company, const std::string& product) {
  std::string base;
  // An empty XDG_CACHE_HOME counts as unset, so HOME decides. For example, HOME=/h gives
  // /h/.cache/<company>/<product>/cached/.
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
