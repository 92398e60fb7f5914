// Whole-file reads with a size limit and all-or-nothing writes of several files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

inline constexpr uint64_t kMaxDataFileSize = 512ull << 20;  // bytes

// False with a message (without the path) when the file cannot be opened or read or is
// larger than maxSize bytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   uint64_t maxSize = kMaxDataFileSize);
bool ReadFileText(const std::string& path, std::string& out, std::string& error);

struct PendingFile {
  std::string mPath;
  std::vector<uint8_t> mBytes;
};

// Writes every file to a temporary name beside it, flushes it, then renames all of them
// into place. Parent folders are created. When any write fails, the temporary files are
// removed, no target is touched, and the result is false with a message.
bool WriteFilesAtomically(const std::vector<PendingFile>& files, std::string& error);

}  // namespace Kivo
