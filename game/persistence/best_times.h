// Best times: for every won level the fastest play time and who achieved it, kept in
// "data.dat", plus the two small helpers for the game's other files ("game.log") and the
// display form of a time.
//
// "data.dat": 32-byte BestTimeRecords one after the other, little-endian, no header. The
// list keeps the order in which records were first added; at most one record exists per
// (location, level) when only RecordTime adds to it; nothing removes records.
//
// Main thread only. Errors: value plus LastMessage(); nothing throws; no input file can
// make the reader crash or read outside the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kivo {

inline constexpr size_t kBestTimeRecordSize = 32;  // bytes
inline constexpr size_t kMaxBestTimes = 65536;     // records the list holds at most
inline constexpr uint64_t kMaxBestTimesFileBytes = kMaxBestTimes * kBestTimeRecordSize;

// One level's best time, laid out in memory exactly as in the file.
struct BestTimeRecord {
  int32_t location;  // 0-based location index
  int32_t level;     // 0-based level within the location
  char name[20];     // holder's name, zero-terminated, at most 19 bytes
  uint32_t timeMs;   // play time in ms

  std::string_view Name() const;
  // Stores at most 19 bytes of `text`, cut at an embedded zero, zero-filled after it.
  void SetName(std::string_view text);
};
static_assert(sizeof(BestTimeRecord) == kBestTimeRecordSize);

// The bytes of a best-times file turned into records. Pure (store, fuzzer, tools). Reads
// size ÷ 32 records in file order; trailing bytes of an incomplete record are ignored.
// `damaged` is set (and `problems` lists why) for trailing bytes and for names without a
// terminator (cut to 19 bytes).
struct ParsedBestTimes {
  std::vector<BestTimeRecord> records;
  bool damaged = false;
  std::vector<std::string> problems;
};
ParsedBestTimes ParseBestTimesFile(std::span<const uint8_t> bytes);
std::vector<uint8_t> SerializeBestTimesFile(std::span<const BestTimeRecord> records);

// What RecordTime did.
enum class BestTimeChange {
  kUnchanged,  // a record exists and the new time is not shorter
  kImproved,   // the record took the shorter time and the new name
  kAdded,      // the level had no record; one was appended
};

class BestTimeList {
 public:
  // Remembers path for WriteBestTimes, empties the list and reads the file. False when it
  // cannot be read (missing, unreadable, too large; the list stays empty). A file shorter
  // than 32 bytes leaves the list empty (true). A damaged file keeps its whole records;
  // the next WriteBestTimes then keeps the old file as "<path>.bad" first.
  bool ReadBestTimes(const std::string& path);
  // Replaces the file at the remembered path with the list (temporary file, flush,
  // rename). False with LastMessage() on failure: the old file is unchanged and the list
  // in memory keeps its records.
  bool WriteBestTimes();

  // The first record, in list order, for that location and level; null when none.
  // Valid until the list changes.
  const BestTimeRecord* FindBestTime(int32_t location, int32_t level) const;
  BestTimeRecord* FindBestTime(int32_t location, int32_t level);
  // Appends; false (nothing added) when the list already holds kMaxBestTimes records.
  bool AddBestTime(const BestTimeRecord& record);

  // A won level at (location, level) in timeMs by `name`: a shorter time than the
  // record's replaces time and name; a level without a record gets one; the file is
  // written after either change (`written` tells whether that succeeded). Nothing
  // changes or is written when the time is not shorter.
  BestTimeChange RecordTime(int32_t location, int32_t level, std::string_view name,
                            uint32_t timeMs, bool* written = nullptr);

  void Clear() { mRecords.clear(); }
  const std::vector<BestTimeRecord>& Records() const { return mRecords; }
  const std::string& Path() const { return mPath; }
  const std::string& LastMessage() const { return mMessage; }

 private:
  std::vector<BestTimeRecord> mRecords;
  std::string mPath;
  bool mKeepOldOnWrite = false;  // the file on disk is damaged: keep a copy before replacing
  std::string mMessage;
};

// "MM : SS" for a play time: minutes = timeMs ÷ 60000 and seconds = (timeMs ÷ 1000) mod
// 60, each at least two digits ("%.2d : %.2d"); 61500 ms gives "01 : 01".
std::string FormatBestTime(uint32_t timeMs);

// Makes sure the file exists without touching its content: nothing for an empty path;
// an existing file (readable or not) is left alone; a missing one is created empty.
// False with a message when it is missing and cannot be created.
bool TouchGameLog(const std::string& path, std::string& error);

}  // namespace Kivo
