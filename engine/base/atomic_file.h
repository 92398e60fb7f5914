// The one way files are replaced: all or nothing, durable once it returns true.
//
// Stage writes the bytes to a new temporary file beside the target (same folder, so
// the rename cannot cross file systems), flushes it with fsync and closes it. Commit
// renames it over the target and then fsyncs the folder, so the new name survives a
// crash. Until Commit succeeds the target is untouched: a crash, a full disk or an
// error leaves either the old file or the new one, never a mix. A staged file that is
// never committed is removed by the destructor.
//
// Errors come back as false with a readable text naming the path and the cause. Any
// thread; one object is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Kivo {

struct AtomicWriteOptions {
  mode_t mMode = 0644;            // permissions of the new file, exactly
  bool mCloseOnExec = true;       // the temporary descriptor never leaks into children
  bool mCreateFolders = false;    // create missing parent folders (with mFolderMode)
  mode_t mFolderMode = 0755;
};

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // removes a staged, uncommitted temporary file
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) = delete;

  // Writes and flushes the temporary file for `path`. May be called once per object.
  bool Stage(const std::string& path, const void* data, size_t size,
             const AtomicWriteOptions& options, std::string* error);
  // Renames the staged file over the target, then flushes the folder. False (the
  // temporary file removed, the target untouched) when the rename fails.
  bool Commit(std::string* error);
  // Removes the staged file without touching the target.
  void Abandon();

  const std::string& GetPath() const { return mPath; }
  bool IsStaged() const { return !mTempPath.empty(); }

 private:
  std::string mPath;
  std::string mTempPath;  // empty when nothing is staged
};

// Stage + Commit of one file.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     const AtomicWriteOptions& options, std::string* error);
inline bool WriteFileAtomic(const std::string& path, const std::vector<unsigned char>& bytes,
                            const AtomicWriteOptions& options, std::string* error) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), options, error);
}
inline bool WriteFileAtomic(const std::string& path, const std::string& bytes,
                            const AtomicWriteOptions& options, std::string* error) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), options, error);
}

// Flushes the folder holding `path` so that a rename or creation in it is durable.
// Best effort: a folder that cannot be opened is skipped.
void SyncParentFolder(const std::string& path);

}  // namespace Kivo
