// Whole-file reads with a size limit and crash-safe replacement of the game's save files.
//
// Both calls are for the main thread's few save files ("profile.dat", "data.dat"); they
// never throw and report every failure as a value plus a message that names the path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

enum class SaveReadResult {
  kRead,        // the whole file is in `bytes` (it may be empty)
  kMissing,     // no file by that name: nothing to protect
  kTooLarge,    // more than maxBytes: `bytes` is empty, the file is left alone
  kUnreadable,  // exists but cannot be opened or read (a folder, no permission, I/O error)
};

// Reads the whole file into `bytes` (at most maxBytes bytes). On anything but kRead,
// `bytes` is empty and `error` says why.
SaveReadResult ReadSaveFile(const std::string& path, uint64_t maxBytes,
                            std::vector<uint8_t>& bytes, std::string& error);

// Replaces `path` with `bytes`: writes a temporary file beside it, flushes it to disk and
// renames it over the old file, so the old file stays whole until the new one is complete.
// With keepOld set, the file currently at `path` (a damaged save the reader could not use
// in full) is first kept under the first free name of "<path>.bad", "<path>.bad2" …
// "<path>.bad99"; the name used goes to keptAs (empty when there was no file to keep).
// False with a message when anything fails: the old file is then unchanged and no
// temporary file is left behind.
bool WriteSaveFile(const std::string& path, const std::vector<uint8_t>& bytes, bool keepOld,
                   std::string& keptAs, std::string& error);

}  // namespace Kivo
