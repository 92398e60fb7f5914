#include "game/persistence/save_file.h"

#include "engine/base/atomic_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kivo {
namespace {

std::string ErrnoText(const char* what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Keeps the file at `path` under the first free "<path>.bad…" name. A hard link leaves
// `path` in place until the new file replaces it; where links are not possible the file
// is renamed (movedAway is then set so a later failure can put it back).
bool KeepOld(const std::string& path, std::string& keptAs, bool& movedAway,
             std::string& error) {
  movedAway = false;
  keptAs.clear();
  if (!Exists(path)) return true;
  for (int i = 1; i <= 99; ++i) {
    std::string name = path + ".bad" + (i > 1 ? std::to_string(i) : std::string());
    if (::link(path.c_str(), name.c_str()) == 0) {
      keptAs = name;
      return true;
    }
    if (errno == EEXIST) continue;
    // No hard links here (another file system, a folder in the way): move it instead.
    if (Exists(name)) continue;
    if (::rename(path.c_str(), name.c_str()) != 0) {
      error = ErrnoText("cannot keep a copy of the damaged file", path, errno);
      return false;
    }
    keptAs = name;
    movedAway = true;
    return true;
  }
  error = "cannot keep a copy of the damaged file \"" + path +
          "\": \"" + path + ".bad\" … \".bad99\" all exist";
  return false;
}

}  // namespace

SaveReadResult ReadSaveFile(const std::string& path, uint64_t maxBytes,
                            std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  error.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      error = "\"" + path + "\" does not exist";
      return SaveReadResult::kMissing;
    }
    error = ErrnoText("cannot open", path, errno);
    return SaveReadResult::kUnreadable;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "\"" + path + "\" is not a regular file";
    return SaveReadResult::kUnreadable;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    error = "\"" + path + "\" holds " + std::to_string(st.st_size) + " bytes, more than the " +
            std::to_string(maxBytes) + " a save file of this kind can have";
    return SaveReadResult::kTooLarge;
  }
  // Read until end of file, never more than maxBytes + 1 (the size may change under us).
  uint8_t chunk[16384];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      bytes.clear();
      error = ErrnoText("cannot read", path, err);
      return SaveReadResult::kUnreadable;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > maxBytes) {
      ::close(fd);
      bytes.clear();
      error = "\"" + path + "\" is larger than the " + std::to_string(maxBytes) +
              " bytes a save file of this kind can have";
      return SaveReadResult::kTooLarge;
    }
  }
  ::close(fd);
  return SaveReadResult::kRead;
}

bool WriteSaveFile(const std::string& path, const std::vector<uint8_t>& bytes, bool keepOld,
                   std::string& keptAs, std::string& error) {
  keptAs.clear();
  error.clear();
  AtomicFileWriter writer;
  if (!writer.Stage(path, bytes.data(), bytes.size(), AtomicWriteOptions{}, &error)) return false;
  bool movedAway = false;
  if (keepOld && !KeepOld(path, keptAs, movedAway, error)) return false;
  if (!writer.Commit(&error)) {
    // Put the damaged file back where it was, or drop the extra link to it.
    if (movedAway) ::rename(keptAs.c_str(), path.c_str());
    if (!movedAway && !keptAs.empty()) ::unlink(keptAs.c_str());
    keptAs.clear();
    return false;
  }
  return true;
}

}  // namespace Kivo
