/*
 * Carries out the staged write with POSIX calls. Stage may create parent folders, then makes a
 * temporary file through mkostemp and writes, fsyncs and closes it. Only after all of that does it
 * store the file's name in mTempPath. Commit renames that file over mPath and syncs the folder. A
 * non-empty mTempPath is the only sign of a staged file, and Abandon, the destructor and the move
 * constructor all act through it.
 */
#include "engine/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Kivo {
namespace {

std::string ErrnoText(const char* what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Calls mkdir on each prefix that ends before a "/" and on the whole string, so "a/b/c" tries "a",
// "a/b" and "a/b/c". EEXIST counts as success.
bool CreateFolders(const std::string& folder, mode_t mode, std::string* error) {
  for (size_t p = 1; p <= folder.size(); ++p) {
    if (p != folder.size() && folder[p] != '/') continue;
    const std::string part = folder.substr(0, p);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      if (error) *error = ErrnoText("cannot create folder", part, errno);
      return false;
    }
  }
  return true;
}

// Loops because write may store fewer bytes than asked. EINTR is retried, and a zero-byte write is
// reported as EIO so errno still names a cause.
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

// std::exchange empties other's temporary path, so the moved-from destructor does not unlink the
// file this object now holds.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : mPath(std::move(other.mPath)), mTempPath(std::exchange(other.mTempPath, std::string())) {}

void AtomicFileWriter::Abandon() {
  if (!mTempPath.empty()) ::unlink(mTempPath.c_str());
  mTempPath.clear();
}

bool AtomicFileWriter::Stage(const std::string& path, const void* data, size_t size,
                             const AtomicWriteOptions& options, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no file name to write to";
    return false;
  }
  if (IsStaged()) {
    if (error) *error = "\"" + path + "\": a file is already staged by this writer";
    return false;
  }
  mPath = path;
  if (options.mCreateFolders && path.find('/') != std::string::npos &&
      !CreateFolders(ParentOf(path), options.mFolderMode, error)) {
    return false;
  }
  // Appending a suffix to the target name keeps the temporary file in the target's folder.
  // mkostemp replaces the six X characters with a unique string.
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), options.mCloseOnExec ? O_CLOEXEC : 0);
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot create a temporary file for", path, errno);
    return false;
  }
  // mkostemp creates 0600; give the file the mode asked for. (The umask is not read:
  // reading it means setting it, which would race with other threads creating files.)
  ::fchmod(fd, options.mMode);
  bool ok = WriteAll(fd, static_cast<const char*>(data), size);
  // errno is saved at once because fsync and close overwrite it. Later failures replace it only
  // while ok is still true, so the first cause is the one reported.
  int err = errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = ErrnoText("cannot write", path, err);
    return false;
  }
  mTempPath = std::move(temp);
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  if (!IsStaged()) {
    if (error) *error = "\"" + mPath + "\": nothing staged to commit";
    return false;
  }
  if (::rename(mTempPath.c_str(), mPath.c_str()) != 0) {
    // Copied before Abandon, whose unlink may change errno.
    const int err = errno;
    Abandon();
    if (error) *error = ErrnoText("cannot replace", mPath, err);
    return false;
  }
  // Cleared first so the destructor unlinks nothing. The folder sync that follows cannot turn the
  // result into false.
  mTempPath.clear();
  SyncParentFolder(mPath);
  return true;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     const AtomicWriteOptions& options, std::string* error) {
  AtomicFileWriter writer;
  // The && runs Commit only after a successful Stage, so *error holds the message of whichever
  // step failed.
  return writer.Stage(path, data, size, options, error) && writer.Commit(error);
}

void SyncParentFolder(const std::string& path) {
  const int dfd = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

}  // namespace Kivo
