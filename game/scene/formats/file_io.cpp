/*
 * Reads a whole file in 64 KiB chunks under a size cap, and writes a set of files through
 * AtomicFileWriter by staging all of them before committing any.
 */
#include "game/scene/formats/file_io.h"

#include "engine/base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Kivo {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   uint64_t maxSize) {
  std::error_code ec;
  // The error code is ignored: if the check itself fails, fopen gets to report the problem.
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
    // Checked before appending, so out never exceeds maxSize; a file of exactly maxSize bytes is
    // accepted.
    if (out.size() + n > maxSize) {
      fclose(f);
      error = "larger than " + std::to_string(maxSize) + " bytes";
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end and on failure; ferror tells them apart.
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
  // The bytes are copied unchanged, with no newline or encoding conversion.
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteFilesAtomically(const std::vector<PendingFile>& files, std::string& error) {
  // Stage every file first: a failure then leaves every target untouched.
  std::vector<AtomicFileWriter> staged(files.size());
  AtomicWriteOptions options;
  options.mCreateFolders = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!staged[i].Stage(files[i].mPath, files[i].mBytes.data(), files[i].mBytes.size(),
                         options, &error)) {
      return false;
    }
  }
  for (AtomicFileWriter& file : staged) {
    if (!file.Commit(&error)) return false;
  }
  return true;
}

}  // namespace Kivo
