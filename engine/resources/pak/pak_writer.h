// Writes pak archives in the layout PakInterface reads (see pak_interface.h).
//
// Entries are written in the order added; names are stored with "\" separators
// exactly as given otherwise. The archive is written to "<path>.tmp" and renamed
// over path only when complete, so a failed build never leaves a partial archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class PakWriter {
 public:
  struct Entry {
    std::string name;      // "/" is stored as "\"; 1..255 bytes
    std::string data;
    uint64_t fileTime = 0;  // 100 ns units since 1601-01-01 UTC
  };

  // False (with GetErrorText) for an empty name, a name over 255 bytes or data of
  // 4 GiB or more.
  bool AddFile(const std::string& name, std::string data, uint64_t fileTime);
  // Adds every regular file below dir (recursively, in name order), named by its
  // path relative to dir, keeping its modification time.
  bool AddDirectory(const std::string& dir);
  // Writes the archive. False with GetErrorText when the file cannot be written.
  bool Write(const std::string& path);
  // The archive bytes Write would store.
  std::string Serialize() const;

  const std::vector<Entry>& Entries() const { return mEntries; }
  const std::string& GetErrorText() const { return mErrorText; }

 private:
  bool AddTree(const std::string& diskDir, const std::string& prefix);

  std::vector<Entry> mEntries;
  std::string mErrorText;
};

}  // namespace Kivo
