/*
 * Converts best-time records between their 32-byte little-endian file form and BestTimeRecord. It
 * also keeps BestTimeList, which reads the list once from a path and rewrites the whole file
 * through WriteSaveFile after each change. ReadBestTimes stores the path and resets the list,
 * message and keep-old flag before parsing. RecordTime finds the (location, level) record,
 * shortens or appends it, then calls WriteBestTimes. A damaged or unreadable file sets
 * mKeepOldOnWrite, and only a successful write clears it. The file also formats times for display
 * and creates the game log when it is absent.
 */
#include "game/persistence/best_times.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/persistence/save_file.h"

namespace Kivo {
namespace {

// 20 bytes, the size of the record's name array; a stored name holds at most kNameBytes − 1 = 19
// bytes, so a terminator always fits.
constexpr size_t kNameBytes = sizeof(BestTimeRecord::name);

// Builds the value from its bytes lowest first, so the result does not depend on the host's byte
// order: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

std::string_view BestTimeRecord::Name() const {
  // strnlen stops after 19 bytes, so a field whose only zero is in its 20th byte still yields at
  // most 19 characters.
  return std::string_view(name, strnlen(name, kNameBytes - 1));
}

void BestTimeRecord::SetName(std::string_view text) {
  // find returns npos when there is no zero, so min keeps the 19-byte cap; "ab\0cd" stores "ab".
  // Zero-filling the field first leaves no bytes of an older name behind the new one.
  text = text.substr(0, std::min(text.find('\0'), kNameBytes - 1));
  std::memset(name, 0, kNameBytes);
  std::memcpy(name, text.data(), text.size());
}

ParsedBestTimes ParseBestTimesFile(std::span<const uint8_t> bytes) {
  ParsedBestTimes out;
  // Whole records only: 70 bytes give 2 records and 6 leftover bytes.
  size_t count = bytes.size() / kBestTimeRecordSize;
  if (count > kMaxBestTimes) {
    out.damaged = true;
    out.problems.push_back("more than " + std::to_string(kMaxBestTimes) +
                           " records; the rest were not read");
    count = kMaxBestTimes;
  }
  out.records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Offsets within a record: location 0, level 4, name 8 to 27, time 28; SerializeBestTimesFile
    // writes the same positions.
    const uint8_t* p = bytes.data() + i * kBestTimeRecordSize;
    BestTimeRecord r{};
    r.location = static_cast<int32_t>(GetU32(p));
    r.level = static_cast<int32_t>(GetU32(p + 4));
    std::memcpy(r.name, p + 8, kNameBytes);
    // A name with no zero in its 20 bytes gets its last byte overwritten, which cuts it to 19
    // bytes; the record is still kept.
    if (std::memchr(r.name, 0, kNameBytes) == nullptr) {
      r.name[kNameBytes - 1] = '\0';
      out.damaged = true;
      out.problems.push_back("record " + std::to_string(i + 1) +
                             ": name without terminating zero, cut to \"" +
                             std::string(r.Name()) + "\"");
    }
    r.timeMs = GetU32(p + 28);
    out.records.push_back(r);
  }
  size_t rest = bytes.size() % kBestTimeRecordSize;
  // The leftover-bytes note is left out when the record cap was already reached.
  if (rest != 0 && bytes.size() / kBestTimeRecordSize <= kMaxBestTimes) {
    out.damaged = true;
    out.problems.push_back(std::to_string(rest) +
                           " bytes after the last complete 32-byte record; ignored");
  }
  return out;
}

std::vector<uint8_t> SerializeBestTimesFile(std::span<const BestTimeRecord> records) {
  std::vector<uint8_t> bytes(records.size() * kBestTimeRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* p = bytes.data() + i * kBestTimeRecordSize;
    PutU32(p, static_cast<uint32_t>(records[i].location));
    PutU32(p + 4, static_cast<uint32_t>(records[i].level));
    std::memcpy(p + 8, records[i].name, kNameBytes);
    PutU32(p + 28, records[i].timeMs);
  }
  return bytes;
}

bool BestTimeList::ReadBestTimes(const std::string& path) {
  mPath = path;
  mRecords.clear();
  mKeepOldOnWrite = false;
  mMessage.clear();
  std::vector<uint8_t> bytes;
  std::string error;
  switch (ReadSaveFile(path, kMaxBestTimesFileBytes, bytes, error)) {
    // A missing file is a normal first start: no message, and no copy of an old file is kept on
    // the next write.
    case SaveReadResult::kMissing:
      return false;
    case SaveReadResult::kTooLarge:
    case SaveReadResult::kUnreadable:
      mKeepOldOnWrite = true;
      mMessage = "best times: " + error + "; starting without best times, the file will be "
                 "kept as \"" + path + ".bad\" when a time is saved";
      return false;
    case SaveReadResult::kRead:
      break;
  }
  // A file shorter than 32 bytes parses to zero records and still returns true.
  ParsedBestTimes parsed = ParseBestTimesFile(bytes);
  mRecords = std::move(parsed.records);
  if (parsed.damaged) {
    mKeepOldOnWrite = true;
    std::string list;
    for (const std::string& p : parsed.problems) list += (list.empty() ? "" : "; ") + p;
    mMessage = "best times file \"" + path + "\": " + list + "; the file will be kept as \"" +
               path + ".bad\" when a time is saved";
  }
  return true;
}

bool BestTimeList::WriteBestTimes() {
  std::string keptAs;
  std::string error;
  // On failure mKeepOldOnWrite stays set, so a later successful write still keeps the damaged
  // file.
  if (!WriteSaveFile(mPath, SerializeBestTimesFile(mRecords), mKeepOldOnWrite, keptAs, error)) {
    mMessage = "best times not saved: " + error;
    return false;
  }
  mMessage = keptAs.empty() ? std::string()
                            : "the damaged best times file was kept as \"" + keptAs + "\"";
  mKeepOldOnWrite = false;
  return true;
}

const BestTimeRecord* BestTimeList::FindBestTime(int32_t location, int32_t level) const {
  for (const BestTimeRecord& r : mRecords) {
    if (r.level == level && r.location == location) return &r;
  }
  return nullptr;
}

BestTimeRecord* BestTimeList::FindBestTime(int32_t location, int32_t level) {
  // Reuses the const search; the record belongs to this non-const list, so removing const from the
  // result is allowed.
  return const_cast<BestTimeRecord*>(std::as_const(*this).FindBestTime(location, level));
}

bool BestTimeList::AddBestTime(const BestTimeRecord& record) {
  if (mRecords.size() >= kMaxBestTimes) return false;
  mRecords.push_back(record);
  return true;
}

BestTimeChange BestTimeList::RecordTime(int32_t location, int32_t level, std::string_view name,
                                        uint32_t timeMs, bool* written) {
  if (written) *written = false;
  mMessage.clear();
  BestTimeChange change;
  if (BestTimeRecord* r = FindBestTime(location, level)) {
    // Only a strictly shorter time counts; an equal time keeps the existing holder's name and
    // writes nothing.
    if (timeMs >= r->timeMs) return BestTimeChange::kUnchanged;
    r->timeMs = timeMs;
    r->SetName(name);
    change = BestTimeChange::kImproved;
  } else {
    BestTimeRecord added{};
    added.location = location;
    added.level = level;
    added.SetName(name);
    added.timeMs = timeMs;
    // At kMaxBestTimes records a new level cannot be added, and nothing is written.
    if (!AddBestTime(added)) {
      mMessage = "best times: the list is full; the time was not recorded";
      return BestTimeChange::kUnchanged;
    }
    change = BestTimeChange::kAdded;
  }
  // The whole list is rewritten. On a write failure the change stays in memory and `change` is
  // still returned. Only `written` reports false, with the reason in LastMessage.
  bool ok = WriteBestTimes();
  if (written) *written = ok;
  return change;
}

std::string FormatBestTime(uint32_t timeMs) {
  char text[32];
  // Minutes are not capped: 3725000 ms gives 62 minutes and 5 seconds, "62 : 05", and 6000000 ms
  // gives "100 : 00".
  std::snprintf(text, sizeof text, "%.2d : %.2d", static_cast<int>(timeMs / 60000),
                static_cast<int>((timeMs / 1000) % 60));
  return text;
}

bool TouchGameLog(const std::string& path, std::string& error) {
  error.clear();
  if (path.empty()) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;  // there already; content untouched
  // O_EXCL: never truncate a file that appeared in the meantime.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // The file was created by someone else between the stat and the open; that still counts as
    // success.
    if (errno == EEXIST) return true;
    error = "cannot create \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace Kivo
