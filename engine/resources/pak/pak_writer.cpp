/*
 * Builds pak archives in memory and writes them out. AddFile checks and queues one entry, and
 * AddDirectory walks a disk folder through AddTree, reading each regular file whole and queueing
 * it. Serialize then lays out the header, one directory record per entry, the end flag and all
 * entry data in the order the entries were added, and XORs every byte. Write hands those bytes to
 * WriteFileAtomic. The first failure stops the call and sets mErrorText; entries queued before it
 * stay queued.
 */
#include "engine/resources/pak/pak_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/atomic_file.h"
#include "engine/base/paths.h"
#include "engine/resources/pak/pak_interface.h"

namespace Kivo {

namespace {

// Appends the low `bytes` bytes of v, least significant first: v = 0x1234 with bytes = 4 gives 34
// 12 00 00.
void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool PakWriter::AddFile(const std::string& name, std::string data, uint64_t fileTime) {
  // The limit matches the one-byte name-length field of a directory record.
  if (name.empty() || name.size() > 255) {
    mErrorText = "Entry name must be 1 to 255 bytes: '" + name + "'";
    return false;
  }
  // The size field is a u32, so 0xFFFFFFFF is the largest size that fits.
  if (data.size() > 0xFFFFFFFFull) {
    mErrorText = "Entry '" + name + "' is 4 GiB or larger";
    return false;
  }
  Entry e;
  e.name = name;
  // Only "/" is rewritten; case and all other bytes are kept as given.
  std::replace(e.name.begin(), e.name.end(), '/', '\\');
  e.data = std::move(data);
  e.fileTime = fileTime;
  mEntries.push_back(std::move(e));
  return true;
}

// prefix is the archive name of diskDir ("" at the top), so the disk file top/a/b.png becomes
// "a\b.png".
bool PakWriter::AddTree(const std::string& diskDir, const std::string& prefix) {
  DIR* dir = opendir(diskDir.c_str());
  if (dir == nullptr) {
    mErrorText = "Cannot read folder " + diskDir + ": " + strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (struct dirent* ent = readdir(dir)) {
    std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  // Sorting makes entry order independent of readdir order, so the same tree gives the same bytes.
  // The comparison is byte-wise, so upper case sorts before lower case.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string full = diskDir + "/" + n;
    std::string name = prefix.empty() ? n : prefix + "\\" + n;
    struct stat st;
    // An entry that vanished or cannot be examined is skipped. stat follows symbolic links, so
    // linked files and folders are added too.
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!AddTree(full, name)) return false;
      continue;
    }
    // FIFOs, sockets and devices are skipped.
    if (!S_ISREG(st.st_mode)) continue;
    FILE* f = fopen(full.c_str(), "rb");
    if (f == nullptr) {
      mErrorText = "Cannot read " + full + ": " + strerror(errno);
      return false;
    }
    std::string data;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
    // The read loop also stops on an error, so ferror is what separates a failed read from the end
    // of the file.
    bool readOk = ferror(f) == 0;
    fclose(f);
    if (!readOk) {
      mErrorText = "Cannot read " + full;
      return false;
    }
    if (!AddFile(name, std::move(data), FileModificationTime(full))) return false;
  }
  return true;
}

bool PakWriter::AddDirectory(const std::string& dir) {
  return AddTree(RemoveTrailingSlash(ToDiskPath(dir)), "");
}

std::string PakWriter::Serialize() const {
  std::string out;
  PutLe(out, kPakMagic, 4);
  PutLe(out, kPakVersion, 4);
  for (const Entry& e : mEntries) {
    // A zero flags byte keeps bit 7 clear, so the reader goes on to the next record.
    out += '\0';
    out += static_cast<char>(e.name.size());
    out += e.name;
    PutLe(out, e.data.size(), 4);
    PutLe(out, e.fileTime, 8);
  }
  // The end record is this flags byte alone. Data follow with no gaps, so a reader finds each
  // entry's start by summing the sizes before it.
  out += static_cast<char>(kPakEndFlag);
  for (const Entry& e : mEntries) out += e.data;
  // The XOR runs in place over the whole archive, header included.
  PakScramble(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(out.data()), out.size());
  return out;
}

bool PakWriter::Write(const std::string& path) {
  const std::string bytes = Serialize();
  return WriteFileAtomic(ToDiskPath(path), bytes, AtomicWriteOptions{}, &mErrorText);
}

}  // namespace Kivo
