// PakInterface on POSIX: mmap for archives, stdio for disk files, opendir for
// searches.
//
// [SECTION] Names and disk helpers
// [SECTION] Disk file operations (shared with the free functions)
// [SECTION] Mounting
// [SECTION] Reading
// [SECTION] Searching
// [SECTION] Process instance and free functions
#include "engine/resources/pak/pak_interface.h"

#include "engine/base/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace Kivo {

// [SECTION] Names and disk helpers

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

std::string CurrentDir() {
  char buf[4096];
  // On failure the current directory is empty, and PakNormalizeName then leaves absolute names
  // unstripped.
  if (getcwd(buf, sizeof buf) == nullptr) return std::string();
  return buf;
}

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;

uint64_t ToFileTime(const struct timespec& ts) {
  // Times before 1970 cannot be expressed in the unsigned result and map to 0; example: tv_sec 1
  // gives the offset plus 10,000,000.
  if (ts.tv_sec < 0) return 0;
  return kFileTimeEpochOffset + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Little-endian: bytes 01 00 00 00 read as 1.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IsArchiveMode(const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p) m += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  // Only plain read modes are looked up in archives; any write, append or update mode goes
  // straight to the disk.
  return m == "r" || m == "rb" || m == "rt";
}

// Case-insensitive match of name against a pattern of "*" (any run) and "?" (one).
bool WildcardMatch(const char* pattern, const char* name) {
  // star and resume remember the last '*' and the name position it currently covers; on a mismatch
  // the star absorbs one more character and matching restarts after it, so "*.png" against
  // "a.b.png" fails at ".b" and then succeeds.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && Upper(*pattern) == Upper(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

// Produces the key form used for archive lookup: uppercase, each separator run as one '\', and
// ".." applied to the component before it, so "a/b/../c" becomes "A\C".
std::string PakNormalizeName(const std::string& name, const std::string& currentDir) {
  size_t begin = 0;
  // An absolute name inside the current directory becomes relative to it.
  if (!currentDir.empty() && !name.empty() && IsSeparator(name[0])) {
    std::string cwd = currentDir;
    while (cwd.size() > 1 && IsSeparator(cwd.back())) cwd.pop_back();
    // The name must continue with a separator right after the directory, so "/game2/x" is not
    // taken as inside "/game".
    if (name.size() > cwd.size() && IsSeparator(name[cwd.size()])) {
      bool same = true;
      for (size_t i = 0; i < cwd.size() && same; ++i) {
        char a = name[i], b = cwd[i];
        // The directory comparison ignores case and treats both separators alike.
        same = (IsSeparator(a) && IsSeparator(b)) || Upper(a) == Upper(b);
      }
      if (same) {
        begin = cwd.size() + 1;
        while (begin < name.size() && IsSeparator(name[begin])) ++begin;
      }
    }
  }

  std::string out;
  out.reserve(name.size() - begin);
  bool dropSeparator = false;  // set after ".." consumed everything before it
  for (size_t i = begin; i < name.size(); ++i) {
    char c = name[i];
    if (IsSeparator(c)) {
      // A separator right after a separator collapses into it.
      if ((!out.empty() && out.back() == '\\') || dropSeparator) {
        dropSeparator = false;
        continue;
      }
      out += '\\';
      continue;
    }
    dropSeparator = false;
    // Only a whole ".." component counts; "..x" and "a.." are kept as text.
    bool dotDot = c == '.' && i + 1 < name.size() && name[i + 1] == '.' &&
                  (i + 2 == name.size() || IsSeparator(name[i + 2]));
    // With nothing before it, a leading ".." stays as text.
    if (dotDot && !out.empty() && out.back() == '\\') {
      // Remove "COMPONENT\" before the "..", never the first character.
      size_t sep = out.size() >= 2 ? out.rfind('\\', out.size() - 2) : 0;
      if (sep == std::string::npos) {
        out.clear();
        dropSeparator = true;  // "A\..\B" gives "B", not "\B"
      } else {
        // Keeps everything up to and including the separator before the dropped component.
        out.resize(sep + 1);
      }
      ++i;  // the second '.'
      continue;
    }
    out += Upper(c);
  }
  return out;
}

// Normalises relative to the process's current directory.
std::string PakNormalizeName(const std::string& name) { return PakNormalizeName(name, CurrentDir()); }

// XORs every byte with kPakScrambleKey, so the same call scrambles and unscrambles; dst may be the
// same buffer as src because each block is copied out before being written back.
void PakScramble(uint8_t* dst, const uint8_t* src, size_t n) {
  // 16-byte vectors, four at a time, so the copy runs near memcpy speed.
  typedef uint8_t Vec16 __attribute__((vector_size(16)));
  const Vec16 key = {kPakScrambleKey, kPakScrambleKey, kPakScrambleKey, kPakScrambleKey,
                     kPakScrambleKey, kPakScrambleKey, kPakScrambleKey, kPakScrambleKey,
                     kPakScrambleKey, kPakScrambleKey, kPakScrambleKey, kPakScrambleKey,
                     kPakScrambleKey, kPakScrambleKey, kPakScrambleKey, kPakScrambleKey};
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    Vec16 v[4];
    memcpy(v, src + i, 64);
    v[0] ^= key;
    v[1] ^= key;
    v[2] ^= key;
    v[3] ^= key;
    memcpy(dst + i, v, 64);
  }
  // Bytes left after the last full 64-byte block.
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] ^ kPakScrambleKey);
}

// [SECTION] Disk file operations (shared with the free functions)

namespace {

PakFile* DiskOpen(const char* name, const char* mode) {
  FILE* fp = fopen(ToDiskPath(name).c_str(), mode);
  if (fp == nullptr) return nullptr;
  PakFile* file = new PakFile;
  file->fp = fp;
  // Text handling is on only for read modes without 'b', such as "r" or "rt".
  file->text = strchr(mode, 'b') == nullptr && strchr(mode, 'w') == nullptr &&
               strchr(mode, 'a') == nullptr && strchr(mode, '+') == nullptr;
  return file;
}

void DiskClose(PakFile* file) {
  if (file->fp) fclose(file->fp);
  delete file;
}

int DiskGetChar(PakFile* file) {
  int c = fgetc(file->fp);
  while (file->text && c == '\r') c = fgetc(file->fp);
  return c == EOF ? -1 : c;
}

// Like fgets: stores at most size - 1 characters, keeps the '\n', always terminates, and returns
// null only when nothing was read.
char* DiskGetLine(char* buffer, int size, PakFile* file) {
  if (size <= 0) return nullptr;
  int n = 0;
  bool any = false;
  while (n < size - 1) {
    int c = DiskGetChar(file);
    if (c < 0) break;
    any = true;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return any ? buffer : nullptr;
}

}  // namespace

// [SECTION] Mounting

namespace {
PakInterface* gPakInterface = nullptr;  // the process instance slot
}

PakInterface::PakInterface() {
  // Only the first constructed instance becomes the process instance; later ones work when called
  // directly but the free functions never reach them.
  if (gPakInterface == nullptr) gPakInterface = this;
}

PakInterface::~PakInterface() {
  // Clearing the slot sends the free functions back to plain disk access.
  if (gPakInterface == this) gPakInterface = nullptr;
  for (auto& archive : mArchives) {
    if (archive->base) munmap(const_cast<uint8_t*>(archive->base), archive->size);
    if (archive->fd >= 0) close(archive->fd);
  }
}

bool PakInterface::MountArchive(const std::string& path) {
  mErrorText.clear();
  std::string diskPath = ToDiskPath(path);
  int fd = open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    mErrorText = "Cannot open archive " + path + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    mErrorText = "Archive " + path + " is not a regular file";
    close(fd);
    return false;
  }
  auto archive = std::make_unique<PakArchive>();
  archive->path = path;
  archive->fd = fd;
  archive->size = static_cast<uint64_t>(st.st_size);
  // A zero-size file gets no mapping; the header length check below rejects it before any byte is
  // read.
  if (archive->size > 0) {
    void* base = mmap(nullptr, archive->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
      mErrorText = "Cannot map archive " + path + ": " + strerror(errno);
      close(fd);
      return false;
    }
    archive->base = static_cast<const uint8_t*>(base);
  }
  const PakArchive* arc = archive.get();
  mArchives.push_back(std::move(archive));

  // The archive itself is readable through the file layer.
  std::string archiveKey = PakNormalizeName(path);
  // The archive file's own record spans the whole mapping and is keyed by the archive's normalised
  // path.
  auto self = std::make_unique<PakRecord>();
  self->archive = arc;
  self->name = path;
  self->size = arc->size;
  self->fileTime = ToFileTime(st.st_mtim);
  mRecords[archiveKey] = self.get();
  mRecordStore.push_back(std::move(self));

  // Directory: unscramble as we go; every length is checked against the file.
  const uint64_t fileSize = arc->size;
  // byteAt unscrambles one directory byte without copying.
  auto byteAt = [arc](uint64_t off) { return static_cast<uint8_t>(arc->base[off] ^ kPakScrambleKey); };
  // Failures from here on leave the archive mapped and its own record registered, so the archive
  // file stays readable as a whole.
  if (fileSize < 8) {
    mErrorText = "Archive " + path + " is too short for a header";
    return false;
  }
  uint8_t header[8];
  PakScramble(header, arc->base, 8);
  if (ReadLe32(header) != kPakMagic) {
    mErrorText = "Archive " + path + " has a wrong magic number";
    return false;
  }
  if (ReadLe32(header + 4) != kPakVersion) {
    mErrorText = "Archive " + path + " has unsupported version " + std::to_string(ReadLe32(header + 4));
    return false;
  }

  std::vector<PakRecord> entries;
  // Directory layout after the 8-byte header: per entry a flags byte, a name length byte, the
  // name, then 12 bytes holding the size and a 64-bit file time as two little-endian halves; a
  // flags byte with kPakEndFlag set ends the list.
  uint64_t pos = 8;
  uint64_t dataSize = 0;
  for (;;) {
    if (pos >= fileSize) {
      mErrorText = "Archive " + path + " directory is truncated (no end flag)";
      return false;
    }
    uint8_t flags = byteAt(pos++);
    if (flags & kPakEndFlag) break;
    if (pos >= fileSize) {
      mErrorText = "Archive " + path + " directory is truncated at byte " + std::to_string(pos);
      return false;
    }
    uint8_t nameLen = byteAt(pos++);
    // nameLen + 12 bytes must remain for the name and the fixed fields; the subtraction cannot
    // wrap because pos < fileSize here.
    if (fileSize - pos < static_cast<uint64_t>(nameLen) + 12) {
      mErrorText = "Archive " + path + " directory is truncated at byte " + std::to_string(pos);
      return false;
    }
    PakRecord rec;
    rec.archive = arc;
    rec.name.resize(nameLen);
    PakScramble(reinterpret_cast<uint8_t*>(rec.name.data()), arc->base + pos, nameLen);
    pos += nameLen;
    if (rec.name.find('\0') != std::string::npos) {
      // No lookup could ever reach such an entry: names are C strings.
      mErrorText = "Archive " + path + " has a file name with a zero byte at directory byte " +
                   std::to_string(pos - nameLen);
      return false;
    }
    uint8_t fixed[12];
    PakScramble(fixed, arc->base + pos, 12);
    pos += 12;
    rec.size = ReadLe32(fixed);
    rec.fileTime = static_cast<uint64_t>(ReadLe32(fixed + 4)) | static_cast<uint64_t>(ReadLe32(fixed + 8)) << 32;
    // Offsets are first relative to the data area, where contents follow the directory back to
    // back in entry order; example: sizes 10 and 5 start at 0 and 10.
    rec.start = dataSize;
    dataSize += rec.size;
    entries.push_back(std::move(rec));
  }
  // pos is now the first data byte; every entry must lie inside the file.
  if (dataSize > fileSize - pos) {
    mErrorText = "Archive " + path + " is truncated: directory needs " + std::to_string(pos + dataSize) +
                 " bytes, file has " + std::to_string(fileSize);
    return false;
  }
  for (PakRecord& rec : entries) {
    // Now absolute offsets into the mapping.
    rec.start += pos;
    // Keyed by the same normal form lookups use, so a name stored with '/' or doubled
    // separators is still found.
    std::string key = PakNormalizeName(rec.name, "");
    auto stored = std::make_unique<PakRecord>(std::move(rec));
    // Assignment replaces any record with the same key, so a later mount, or a later duplicate
    // inside one archive, hides earlier ones; the hidden record stays in mRecordStore.
    mRecords[key] = stored.get();
    mRecordStore.push_back(std::move(stored));
  }
  return true;
}

const PakRecord* PakInterface::FindRecord(const std::string& name) const {
  // Lookup normalises against the current directory, so an absolute name inside it finds a record
  // keyed relatively.
  auto it = mRecords.find(PakNormalizeName(name));
  return it == mRecords.end() ? nullptr : it->second;
}

// [SECTION] Reading

PakFile* PakInterface::PakOpen(const char* name, const char* mode) {
  assert(name && mode && "PakOpen needs a name and a mode; pass \"rb\" to read binary data");
  // For read modes an archive record wins over a disk file of the same name; a miss, or any other
  // mode, opens from disk.
  if (IsArchiveMode(mode)) {
    if (const PakRecord* rec = FindRecord(name)) {
      // An archive-backed handle reads through its record and pos instead of a FILE.
      PakFile* file = new PakFile;
      file->record = rec;
      return file;
    }
  }
  return DiskOpen(name, mode);
}

void PakInterface::PakClose(PakFile* file) {
  if (file == nullptr) return;
  // DiskClose serves both kinds of handle: it closes fp only when one is set, then deletes the
  // handle.
  DiskClose(file);
}

int PakInterface::PakSeek(PakFile* file, long offset, int origin) {
  if (file->record == nullptr) return fseek(file->fp, offset, origin);
  int64_t size = static_cast<int64_t>(file->record->size);
  // Any origin other than SEEK_SET and SEEK_CUR is treated as SEEK_END.
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<int64_t>(file->pos) : size;
  int64_t target;
  // Overflow saturates and the result is clamped to 0..size, so a record seek never fails and
  // returns 0; example: size 100, SEEK_END with -10 gives 90, with +5 gives 100.
  if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target)) target = offset < 0 ? 0 : size;
  file->pos = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, size));
  return 0;
}

long PakInterface::PakTell(PakFile* file) {
  if (file->record == nullptr) return ftell(file->fp);
  return static_cast<long>(file->pos);
}

size_t PakInterface::PakRead(void* buffer, size_t elementSize, size_t count, PakFile* file) {
  if (file->record == nullptr) return fread(buffer, elementSize, count, file->fp);
  if (elementSize == 0 || count == 0) return 0;
  const PakRecord* rec = file->record;
  // pos never exceeds size, since seeks clamp and reads stop at the end, so left does not wrap.
  uint64_t left = rec->size - file->pos;
  // A product too large for 64 bits is treated as unlimited and then capped by left.
  uint64_t want = (count > UINT64_MAX / elementSize) ? UINT64_MAX : static_cast<uint64_t>(elementSize) * count;
  uint64_t n = std::min(want, left);
  PakScramble(static_cast<uint8_t*>(buffer), rec->archive->base + rec->start + file->pos, n);
  file->pos += n;
  // Only whole elements are counted, yet all n bytes are consumed: elementSize 4, count 10 with 6
  // bytes left copies 6 bytes and returns 1.
  return n / elementSize;
}

int PakInterface::PakGetChar(PakFile* file) {
  if (file->record == nullptr) return DiskGetChar(file);
  const PakRecord* rec = file->record;
  const uint8_t* data = rec->archive->base + rec->start;
  while (file->pos < rec->size) {
    // Archive reads drop every '\r' whatever the open mode.
    uint8_t c = static_cast<uint8_t>(data[file->pos++] ^ kPakScrambleKey);
    if (c != '\r') return c;
  }
  return -1;
}

int PakInterface::PakUngetChar(int character, PakFile* file) {
  if (file->record == nullptr) return ungetc(character, file->fp);
  // Steps back one byte whatever character is passed; the data is never changed, so the next read
  // yields the stored byte.
  if (file->pos > 0) --file->pos;
  return character;
}

// Same line rules as DiskGetLine, built on PakGetChar.
char* PakInterface::PakGetLine(char* buffer, int size, PakFile* file) {
  if (file->record == nullptr) return DiskGetLine(buffer, size, file);
  if (size <= 0) return nullptr;
  int n = 0;
  bool any = false;
  while (n < size - 1) {
    int c = PakGetChar(file);
    if (c < 0) break;
    any = true;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return any ? buffer : nullptr;
}

bool PakInterface::PakAtEnd(PakFile* file) {
  if (file->record == nullptr) return feof(file->fp) != 0;
  // True as soon as pos reaches the end, whereas feof on disk turns true only after a read has hit
  // the end.
  return file->pos >= file->record->size;
}

// [SECTION] Searching

struct PakInterface::Search {
  std::string pattern;       // normalised
  std::string diskDir;       // directory part of the pattern, as a disk path
  std::string diskPattern;   // file part of the pattern
  std::string lastName;      // key of the last archive match
  // Once set, the next archive lookup starts just past lastName instead of at the prefix.
  bool archiveStarted = false;
  bool archiveDone = false;
  // Listed once and sorted, so disk results come in a stable order across calls.
  std::vector<std::string> diskNames;  // sorted disk matches, read once
  size_t diskNext = 0;
  bool diskListed = false;
};

bool PakInterface::NextArchiveMatch(Search& search, PakFindData* findData) {
  size_t star = search.pattern.find('*');
  // Archive search needs a '*': text before the first '*' is a key prefix and text after it a key
  // suffix, where ".*" accepts any ending.
  if (star == std::string::npos) return false;
  std::string prefix = search.pattern.substr(0, star);
  std::string suffix = search.pattern.substr(star + 1);
  // Keys are unique and sorted, so resuming just after the last reported key continues where the
  // previous call stopped.
  auto it = search.archiveStarted ? mRecords.upper_bound(search.lastName) : mRecords.lower_bound(prefix);
  for (; it != mRecords.end(); ++it) {
    const std::string& key = it->first;
    if (key.compare(0, prefix.size(), prefix) != 0) {
      // Keys sharing the prefix form one contiguous run starting at lower_bound(prefix).
      if (key > prefix) break;  // sorted: no later key can start with prefix
      continue;
    }
    bool suffixOk = suffix.empty() || suffix == ".*" ||
                    (key.size() >= prefix.size() + suffix.size() &&
                     key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0);
    if (!suffixOk) continue;
    search.archiveStarted = true;
    search.lastName = key;
    const PakRecord& rec = *it->second;
    size_t slash = rec.name.find_last_of("\\/");
    // The reported name is the stored name's last component, in its stored spelling.
    findData->fileName = slash == std::string::npos ? rec.name : rec.name.substr(slash + 1);
    size_t matchedEnd = suffix.empty() || suffix == ".*" ? key.size() : key.size() - suffix.size();
    std::string matched = key.substr(prefix.size(), matchedEnd - prefix.size());
    // A match whose wildcard part spans a separator lies below the pattern's directory and is
    // flagged as one; example: pattern DATA\* and key DATA\IMG\A.PNG report A.PNG with the
    // directory attribute.
    findData->attributes = matched.find('\\') != std::string::npos ? kPakFileAttributeDirectory : 0;
    findData->size = rec.size;
    findData->creationTime = findData->accessTime = findData->writeTime = rec.fileTime;
    return true;
  }
  return false;
}

bool PakInterface::NextDiskMatch(Search& search, PakFindData* findData) {
  if (!search.diskListed) {
    search.diskListed = true;
    // An empty directory part means the current directory; a directory that cannot be opened gives
    // no disk matches.
    if (DIR* dir = opendir(search.diskDir.empty() ? "." : search.diskDir.c_str())) {
      while (struct dirent* ent = readdir(dir)) {
        // "." and ".." are included whenever the pattern matches them.
        if (WildcardMatch(search.diskPattern.c_str(), ent->d_name)) search.diskNames.push_back(ent->d_name);
      }
      closedir(dir);
    }
    std::sort(search.diskNames.begin(), search.diskNames.end());
  }
  while (search.diskNext < search.diskNames.size()) {
    const std::string& name = search.diskNames[search.diskNext++];
    std::string full = search.diskDir.empty() ? name : search.diskDir + "/" + name;
    struct stat st;
    // Entries that vanished since the listing are skipped.
    if (stat(full.c_str(), &st) != 0) continue;
    findData->fileName = name;
    findData->attributes = S_ISDIR(st.st_mode) ? kPakFileAttributeDirectory : 0;
    // Directories report size 0.
    findData->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    findData->creationTime = ToFileTime(st.st_ctim);
    findData->accessTime = ToFileTime(st.st_atim);
    findData->writeTime = ToFileTime(st.st_mtim);
    return true;
  }
  return false;
}

PakFindHandle PakInterface::FindFirstFile(const char* pattern, PakFindData* findData) {
  auto search = std::make_unique<Search>();
  // The archive side uses the normalised form so it compares against the record keys.
  search->pattern = PakNormalizeName(pattern);
  // The disk is searched with the caller's spelling: disk names are case-sensitive.
  std::string disk = ToDiskPath(pattern);
  size_t slash = disk.rfind('/');
  if (slash == std::string::npos) {
    search->diskPattern = disk;
  } else {
    // A pattern directly below the root keeps "/" as its directory.
    search->diskDir = slash == 0 ? "/" : disk.substr(0, slash);
    search->diskPattern = disk.substr(slash + 1);
  }
  // The handle is registered before the first FindNextFile call, which looks it up by handle; when
  // nothing matches it is removed again and kPakInvalidFind returned.
  PakFindHandle handle = mNextSearch++;
  mSearches[handle] = std::move(search);
  if (FindNextFile(handle, findData)) return handle;
  mSearches.erase(handle);
  return kPakInvalidFind;
}

bool PakInterface::FindNextFile(PakFindHandle handle, PakFindData* findData) {
  auto it = mSearches.find(handle);
  if (it == mSearches.end()) return false;
  Search& search = *it->second;
  // All archive matches come first, then disk matches; a name present in both is reported by each.
  if (!search.archiveDone) {
    if (NextArchiveMatch(search, findData)) return true;
    search.archiveDone = true;
  }
  return NextDiskMatch(search, findData);
}

// True only when the handle was open.
bool PakInterface::FindClose(PakFindHandle handle) { return mSearches.erase(handle) > 0; }

// [SECTION] Process instance and free functions

PakInterface* GetPakInterface() { return gPakInterface; }

PakFile* pak_open(const char* name, const char* mode) {
  // Each free function routes through the process instance when one exists and otherwise works on
  // the disk directly, so they also work before any PakInterface is built.
  if (PakInterface* pak = GetPakInterface()) return pak->PakOpen(name, mode);
  return DiskOpen(name, mode);
}

int pak_close(PakFile* file) {
  // A null handle yields EOF; every other call returns 0.
  if (file == nullptr) return EOF;
  if (PakInterface* pak = GetPakInterface()) {
    pak->PakClose(file);
  } else {
    DiskClose(file);
  }
  return 0;
}

int pak_seek(PakFile* file, long offset, int origin) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakSeek(file, offset, origin);
  return fseek(file->fp, offset, origin);
}

long pak_tell(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakTell(file);
  return ftell(file->fp);
}

size_t pak_read(void* buffer, size_t elementSize, size_t count, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakRead(buffer, elementSize, count, file);
  return fread(buffer, elementSize, count, file->fp);
}

int pak_getc(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakGetChar(file);
  return DiskGetChar(file);
}

int pak_ungetc(int character, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakUngetChar(character, file);
  return ungetc(character, file->fp);
}

int pak_eof(PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakAtEnd(file) ? 1 : 0;
  return feof(file->fp) != 0 ? 1 : 0;
}

char* pak_gets(char* buffer, int size, PakFile* file) {
  if (PakInterface* pak = GetPakInterface()) return pak->PakGetLine(buffer, size, file);
  return DiskGetLine(buffer, size, file);
}

}  // namespace Kivo
