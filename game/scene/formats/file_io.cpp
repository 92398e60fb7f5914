#include "game/scene/formats/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kivo {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   uint64_t maxSize) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "is a folder, not a file";
    return false;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    error = std::string("cannot open: ") + strerror(errno);
    return false;
  }
  out.clear();
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (out.size() + n > maxSize) {
      fclose(f);
      error = "larger than " + std::to_string(maxSize) + " bytes";
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  bool bad = ferror(f) != 0;
  fclose(f);
  if (bad) {
    error = "read error";
    return false;
  }
  return true;
}

bool ReadFileText(const std::string& path, std::string& out, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteFilesAtomically(const std::vector<PendingFile>& files, std::string& error) {
  std::vector<std::string> temps;
  auto cleanup = [&temps] {
    for (const std::string& t : temps) unlink(t.c_str());
  };
  for (const PendingFile& f : files) {
    std::filesystem::path target(f.mPath);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      error = f.mPath + ": cannot create folder: " + ec.message();
      cleanup();
      return false;
    }
    std::string temp = f.mPath + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
      error = f.mPath + ": cannot create a temporary file: " + strerror(errno);
      cleanup();
      return false;
    }
    temps.push_back(temp);
    // mkstemp creates 0600; data files are ordinary readable files.
    fchmod(fd, 0644);
    bool ok = WriteAll(fd, f.mBytes.data(), f.mBytes.size()) && fsync(fd) == 0;
    int saved = errno;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
      error = f.mPath + ": write failed: " + strerror(saved);
      cleanup();
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (rename(temps[i].c_str(), files[i].mPath.c_str()) != 0) {
      error = files[i].mPath + ": cannot replace: " + strerror(errno);
      for (size_t k = i; k < temps.size(); ++k) unlink(temps[k].c_str());
      return false;
    }
  }
  return true;
}

}  // namespace Kivo
