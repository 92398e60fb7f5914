// The engine's one file layer: files are served out of pak archives mapped into
// memory, and anything not found in an archive comes from the disk.
//
// Runs on POSIX: archives are mapped with mmap, disk files use the C library, file
// searches use opendir. Names may use "\" or "/" as separators; disk opens always
// use "/" (game data is laid out in lower case and disk lookups are exact, while
// archive lookups ignore case).
//
// Archive layout (every byte of the file XOR kPakScrambleKey):
//   0  u32 LE magic kPakMagic      4  u32 LE version, 0
//   8  directory records: u8 flags (bit 7 set ends the directory, no more fields),
//      u8 name length n, n bytes of name ("\" separators, no terminator),
//      u32 LE size, u64 LE file time (100 ns units since 1601-01-01 UTC).
//   Entry data follow the end flag with no gaps, in directory order.
//
// Threads: the instance takes no locks. Opening, reading and closing files only read the
// directory, so they may run on several threads at once (the loading thread decodes
// images while the main thread reads); mounting and file searches: one thread at a time,
// with no other call running.
// Handles on archive entries stay valid while the instance lives; the mappings are
// read-only and never modified.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {

inline constexpr uint32_t kPakMagic = 0xBAC04AC0u;
inline constexpr uint32_t kPakVersion = 0;
inline constexpr uint8_t kPakScrambleKey = 0xF7;
inline constexpr uint8_t kPakEndFlag = 0x80;  // bit 7 of a directory record's flags

// Attribute bit of PakFindData::attributes for a directory.
inline constexpr uint32_t kPakFileAttributeDirectory = 0x10;

// Search handle; kPakInvalidFind (-1) means failure / no match.
using PakFindHandle = intptr_t;
inline constexpr PakFindHandle kPakInvalidFind = -1;

// One archive mapped into memory (read-only, whole file).
struct PakArchive {
  std::string path;             // as given to MountArchive
  const uint8_t* base = nullptr;  // start of the mapping (scrambled bytes); not owned here
  uint64_t size = 0;            // bytes
  int fd = -1;
};

// One file inside an archive. start + size always lies inside the archive.
// Owned by the PakInterface that mounted it.
struct PakRecord {
  const PakArchive* archive = nullptr;  // not owned; lives as long as the interface
  std::string name;                     // as stored in the directory
  uint64_t start = 0;                   // byte offset in the archive
  uint64_t size = 0;                    // bytes
  uint64_t fileTime = 0;                // 100 ns units since 1601-01-01 UTC
};

// Open file. Exactly one of record / fp is set. Owned by whoever opened it; free it
// with the Close of the same interface (or pak_close).
struct PakFile {
  const PakRecord* record = nullptr;  // archive entry, null for a disk file
  uint64_t pos = 0;                   // read position in the entry, bytes
  FILE* fp = nullptr;                 // disk file, null for an archive entry
  bool text = false;                  // disk file opened without "b": CRs are dropped
};

// What FindFirstFile / FindNextFile report about one match.
struct PakFindData {
  std::string fileName;     // name without directory
  uint32_t attributes = 0;  // 0 or kPakFileAttributeDirectory
  uint64_t size = 0;        // bytes
  uint64_t creationTime = 0, accessTime = 0, writeTime = 0;  // 100 ns since 1601
};

// The file-access contract every loader reads through. The operations behave like
// the C standard file functions of the same purpose.
class PakInterfaceBase {
 public:
  virtual ~PakInterfaceBase() = default;

  // Opens name for reading. Returns null when the file exists neither in an archive
  // nor on disk. Only modes "r", "rb", "rt" (any case) look in the archives.
  virtual PakFile* PakOpen(const char* name, const char* mode) = 0;
  // Closes and frees file (null is ignored).
  virtual void PakClose(PakFile* file) = 0;
  // origin 0 = SEEK_SET, 1 = SEEK_CUR, 2 = SEEK_END. Archive entries clamp the
  // position into [0, size]. Returns 0.
  virtual int PakSeek(PakFile* file, long offset, int origin) = 0;
  virtual long PakTell(PakFile* file) = 0;
  // Reads up to elementSize * count bytes; returns whole elements read.
  virtual size_t PakRead(void* buffer, size_t elementSize, size_t count, PakFile* file) = 0;
  // Next byte (0..255), or -1 at the end. Carriage returns are skipped, so files
  // always read as text with line feeds only.
  virtual int PakGetChar(PakFile* file) = 0;
  // Steps back one byte (never below 0); the character is not checked. Returns it.
  virtual int PakUngetChar(int character, PakFile* file) = 0;
  // Reads a line like fgets (carriage returns dropped): stops after size - 1 bytes,
  // at the end, or after a stored line feed; always terminates buffer when size > 0.
  // Returns null when the end came before any byte.
  virtual char* PakGetLine(char* buffer, int size, PakFile* file) = 0;
  virtual bool PakAtEnd(PakFile* file) = 0;
  // Archive entries first (in name order), then disk files (in name order).
  // Returns kPakInvalidFind when nothing matches.
  virtual PakFindHandle FindFirstFile(const char* pattern, PakFindData* findData) = 0;
  virtual bool FindNextFile(PakFindHandle handle, PakFindData* findData) = 0;
  virtual bool FindClose(PakFindHandle handle) = 0;
};

class PakInterface : public PakInterfaceBase {
 public:
  // The first instance constructed while no process instance exists becomes the
  // process instance (GetPakInterface); it stops being so when destroyed.
  PakInterface();
  ~PakInterface() override;
  PakInterface(const PakInterface&) = delete;
  PakInterface& operator=(const PakInterface&) = delete;

  // Maps the archive at path (disk path, "\" or "/") and adds its entries; entries
  // replace earlier ones of the same name. Returns false and sets GetErrorText on an
  // unreadable file, a wrong magic or version, or a directory that does not fit the
  // file (then no entry of this archive is added).
  bool MountArchive(const std::string& path);
  const std::string& GetErrorText() const { return mErrorText; }

  PakFile* PakOpen(const char* name, const char* mode) override;
  void PakClose(PakFile* file) override;
  int PakSeek(PakFile* file, long offset, int origin) override;
  long PakTell(PakFile* file) override;
  size_t PakRead(void* buffer, size_t elementSize, size_t count, PakFile* file) override;
  int PakGetChar(PakFile* file) override;
  int PakUngetChar(int character, PakFile* file) override;
  char* PakGetLine(char* buffer, int size, PakFile* file) override;
  bool PakAtEnd(PakFile* file) override;
  PakFindHandle FindFirstFile(const char* pattern, PakFindData* findData) override;
  bool FindNextFile(PakFindHandle handle, PakFindData* findData) override;
  bool FindClose(PakFindHandle handle) override;

  // The entry registered under name (normalised first), or null.
  const PakRecord* FindRecord(const std::string& name) const;
  // Every entry, keyed by upper-cased name, in name order. Records are never moved
  // or freed while the interface lives: an entry replaced by a later archive stays
  // readable through handles opened before.
  const std::map<std::string, const PakRecord*>& Records() const { return mRecords; }

 private:
  struct Search;
  bool NextArchiveMatch(Search& search, PakFindData* findData);
  bool NextDiskMatch(Search& search, PakFindData* findData);

  std::vector<std::unique_ptr<PakArchive>> mArchives;
  std::vector<std::unique_ptr<PakRecord>> mRecordStore;  // owns every record
  std::map<std::string, const PakRecord*> mRecords;
  std::map<PakFindHandle, std::unique_ptr<Search>> mSearches;
  PakFindHandle mNextSearch = 1;
  std::string mErrorText;
};

// The process instance, or null when none exists.
PakInterface* GetPakInterface();

// Archive-name normalisation: a leading current-directory prefix is removed, letters
// are upper-cased, every run of "/" and "\" becomes one "\", and "\.." removes the
// component before it. "c:/Data/../data/x.png" style names all meet the stored form.
std::string PakNormalizeName(const std::string& name, const std::string& currentDir);
std::string PakNormalizeName(const std::string& name);  // uses the process's cwd

// XORs n bytes from src into dst with kPakScrambleKey (dst may equal src).
void PakScramble(uint8_t* dst, const uint8_t* src, size_t n);

// The p-file functions: forward to the process instance when one exists, else to the
// C library directly (the handle then wraps a FILE*). A handle must be closed with
// pak_close while the same instance (or none) is in place.
PakFile* pak_open(const char* name, const char* mode);
int pak_close(PakFile* file);
int pak_seek(PakFile* file, long offset, int origin);
long pak_tell(PakFile* file);
size_t pak_read(void* buffer, size_t elementSize, size_t count, PakFile* file);
int pak_getc(PakFile* file);
int pak_ungetc(int character, PakFile* file);
int pak_eof(PakFile* file);
char* pak_gets(char* buffer, int size, PakFile* file);

}  // namespace Kivo
