/*
 * Tests the best-times list on hand-built files of 32-byte records (int32 location, int32 level, a
 * 20-byte zero-terminated name, uint32 milliseconds), made with the test byte helpers.
 * ReadBestTimes remembers its path, and later calls to WriteBestTimes and RecordTime write back to
 * it. A short, uneven or unterminated file still loads what it can, reports through LastMessage,
 * and the next write keeps the original bytes aside as path + ".bad". The remaining cases cover
 * the list's size limit, the minutes-and-seconds text and creating an empty game log.
 */
#include "game/persistence/best_times.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/persistence/save_bytes.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::WriteBytes;

// The largest uint32 time must survive both the read and the write unchanged.
TEST(BestTimesTest, HandBuiltFileReadsInOrderAndWritesBackByteForByte) {
  test::TempDir dir;
  const std::string path = dir.File("data.dat");
  std::vector<uint8_t> file = Bytes()
                                  .Append(test::BestTimeBytes(0, 2, "Ann", 61500))
                                  .Append(test::BestTimeBytes(3, 0, "Bob", 0xFFFFFFFFu))
                                  .Append(test::BestTimeBytes(0, 1, "Ann", 1))
                                  .data();
  WriteBytes(path, file);
  BestTimeList list;
  ASSERT_TRUE(list.ReadBestTimes(path));
  EXPECT_EQ(list.LastMessage(), "");
  ASSERT_EQ(list.Records().size(), 3u);
  // Records keep file order, so index 1 is the second record written: Bob's.
  const BestTimeRecord& r = list.Records()[1];
  EXPECT_EQ(r.location, 3);
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.Name(), "Bob");
  EXPECT_EQ(r.timeMs, 0xFFFFFFFFu);

  const BestTimeRecord* found = list.FindBestTime(0, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->timeMs, 1u);
  // The file holds (0, 1) but not (1, 0), so a lookup that swapped its arguments would wrongly
  // succeed here.
  EXPECT_EQ(list.FindBestTime(1, 0), nullptr) << "location and level are not interchangeable";
  EXPECT_EQ(list.FindBestTime(2, 0), nullptr);

  // With the file gone, an identical result shows the write rebuilds it from the records in
  // memory, at the path the read remembered.
  std::filesystem::remove(path);
  ASSERT_TRUE(list.WriteBestTimes()) << list.LastMessage();
  EXPECT_EQ(ReadBytes(path), file);
}

// Only whole 32-byte records count: 20 bytes give none and 40 give one, and both are kept as
// damaged. An empty file is valid, and a missing one makes the read return false.
TEST(BestTimesTest, ShortMissingAndUnevenFiles) {
  struct Case {
    const char* what;
    int bytes;  // −1: no file
    bool result;
    size_t records;
    bool keepsCopy;
  };
  const Case cases[] = {
      {"missing", -1, false, 0, false},
      {"empty", 0, true, 0, false},
      {"20 bytes", 20, true, 0, true},
      {"40 bytes: one record, 8 trailing bytes ignored", 40, true, 1, true},
      {"64 bytes", 64, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.File("data.dat");
    std::vector<uint8_t> bytes = Bytes()
                                     .Append(test::BestTimeBytes(0, 0, "Ann", 1000))
                                     .Append(test::BestTimeBytes(0, 1, "Ann", 2000))
                                     .data();
    // The -1 case truncates to nothing, and the next line then writes no file at all.
    bytes.resize(c.bytes < 0 ? 0 : static_cast<size_t>(c.bytes));
    if (c.bytes >= 0) WriteBytes(path, bytes);
    BestTimeList list;
    EXPECT_EQ(list.ReadBestTimes(path), c.result);
    EXPECT_EQ(list.Records().size(), c.records);
    EXPECT_EQ(list.LastMessage().empty(), !c.keepsCopy) << list.LastMessage();
    if (c.records > 0) {
      EXPECT_EQ(list.Records()[0].timeMs, 1000u);
    }

    ASSERT_TRUE(list.WriteBestTimes()) << list.LastMessage();
    // The rewrite holds only the whole records, so the 40-byte case comes back as 32 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 32 * c.records);
    EXPECT_EQ(std::filesystem::exists(path + ".bad"), c.keepsCopy);
    if (c.keepsCopy) {
      // The ".bad" copy holds the damaged bytes exactly as they were read, including the trailing
      // part.
      EXPECT_EQ(ReadBytes(path + ".bad"), bytes);
    }
  }
}

TEST(BestTimesTest, NameWithoutTerminatorIsCutAndTheFileKept) {
  test::TempDir dir;
  const std::string path = dir.File("data.dat");
  // A single record whose 20 name bytes have no zero among them.
  std::vector<uint8_t> bytes = Bytes().I32(1).I32(2).Fill('N', 20).U32(5000).data();
  WriteBytes(path, bytes);
  BestTimeList list;
  ASSERT_TRUE(list.ReadBestTimes(path));
  ASSERT_EQ(list.Records().size(), 1u);
  // The name is cut to 19 characters, leaving room for the terminator on write.
  EXPECT_EQ(list.Records()[0].Name(), std::string(19, 'N'));
  EXPECT_EQ(list.Records()[0].timeMs, 5000u);
  EXPECT_NE(list.LastMessage().find("terminating zero"), std::string::npos);
  ASSERT_TRUE(list.WriteBestTimes());
  EXPECT_EQ(ReadBytes(path + ".bad"), bytes);
}

TEST(BestTimesTest, WinningRecordsOnlyShorterTimesAndWritesOnlyOnChange) {
  test::TempDir dir;
  const std::string path = dir.File("data.dat");
  BestTimeList list;
  EXPECT_FALSE(list.ReadBestTimes(path));

  bool written = false;
  EXPECT_EQ(list.RecordTime(1, 2, "Ann", 90000, &written), BestTimeChange::kAdded);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadBytes(path), test::BestTimeBytes(1, 2, "Ann", 90000));

  // Longer or equal: nothing changes and nothing is written (the file stays deleted).
  std::filesystem::remove(path);
  for (uint32_t t : {90000u, 120000u}) {
    EXPECT_EQ(list.RecordTime(1, 2, "Bob", t, &written), BestTimeChange::kUnchanged) << t;
    EXPECT_FALSE(written);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(list.Records()[0].Name(), "Ann");

  // Shorter: time and name replaced in place.
  EXPECT_EQ(list.RecordTime(1, 2, "Bob", 89999, &written), BestTimeChange::kImproved);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadBytes(path), test::BestTimeBytes(1, 2, "Bob", 89999));

  // Another level appends after it: the file is 32 × records bytes, in first-added order.
  EXPECT_EQ(list.RecordTime(0, 0, "Ann", 1000), BestTimeChange::kAdded);
  EXPECT_EQ(ReadBytes(path), Bytes()
                                 .Append(test::BestTimeBytes(1, 2, "Bob", 89999))
                                 .Append(test::BestTimeBytes(0, 0, "Ann", 1000))
                                 .data());
}

TEST(BestTimesTest, FailedWriteKeepsTheNewTimeInMemoryAndReportsIt) {
  test::TempDir dir;
  BestTimeList list;
  // The read's result is ignored. It only sets the path, whose folder does not exist, so every
  // later write fails.
  list.ReadBestTimes(dir.File("no-such-folder/data.dat"));
  bool written = true;
  EXPECT_EQ(list.RecordTime(0, 0, "Ann", 3000, &written), BestTimeChange::kAdded);
  // The record is kept in memory even though saving it failed.
  EXPECT_FALSE(written);
  EXPECT_NE(list.LastMessage().find("no-such-folder/data.dat"), std::string::npos)
      << list.LastMessage();
  ASSERT_NE(list.FindBestTime(0, 0), nullptr);
  EXPECT_EQ(list.FindBestTime(0, 0)->timeMs, 3000u);
  EXPECT_FALSE(list.WriteBestTimes());
}

// The file is one record larger than kMaxBestTimesFileBytes, so none of it is parsed.
TEST(BestTimesTest, OversizedFileIsNotReadAndKeptAside) {
  test::TempDir dir;
  const std::string path = dir.File("data.dat");
  {
    std::ofstream f(path, std::ios::binary);
  }
  std::filesystem::resize_file(path, kMaxBestTimesFileBytes + 32);
  BestTimeList list;
  EXPECT_FALSE(list.ReadBestTimes(path));
  EXPECT_TRUE(list.Records().empty());
  EXPECT_NE(list.LastMessage().find("more than"), std::string::npos) << list.LastMessage();
  EXPECT_EQ(list.RecordTime(0, 0, "Ann", 1), BestTimeChange::kAdded);
  // The first write after the refusal moves the whole oversized file to ".bad" and writes a fresh
  // file holding just the one record.
  EXPECT_EQ(std::filesystem::file_size(path + ".bad"), kMaxBestTimesFileBytes + 32);
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
}

// The list refuses records past kMaxBestTimes, so any list it holds serializes to a file that
// ParseBestTimesFile accepts whole.
TEST(BestTimesTest, ListStopsAtItsLimitSoEveryWrittenFileReadsBack) {
  BestTimeList list;
  BestTimeRecord r{};
  for (size_t i = 0; i < kMaxBestTimes; ++i) {
    r.location = static_cast<int32_t>(i);
    ASSERT_TRUE(list.AddBestTime(r));
  }
  EXPECT_FALSE(list.AddBestTime(r));
  // (-1, -1) matches no stored record, so this would be an add, which the full list refuses.
  EXPECT_EQ(list.RecordTime(-1, -1, "Ann", 1), BestTimeChange::kUnchanged);
  EXPECT_NE(list.LastMessage().find("full"), std::string::npos);
  ParsedBestTimes back = ParseBestTimesFile(SerializeBestTimesFile(list.Records()));
  EXPECT_FALSE(back.damaged);
  EXPECT_EQ(back.records.size(), kMaxBestTimes);
}

// Seconds are truncated and minutes are not capped. For example, 61500 ms is 61 s, which shows as
// 01 : 01. 0xFFFFFFFF ms is 4294967 s, which is 71582 minutes and 47 seconds.
TEST(BestTimesTest, FormatShowsMinutesAndSecondsWithTwoDigits) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "00 : 00"},          {999, "00 : 00"},         {61500, "01 : 01"},
      {59999, "00 : 59"},      {600000, "10 : 00"},      {6000000, "100 : 00"},
      {0xFFFFFFFFu, "71582 : 47"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatBestTime(ms), text) << ms << " ms";
}

// TouchGameLog makes an empty file only when none exists, and it names the path in `error` when it
// fails.
TEST(BestTimesTest, TouchGameLogCreatesOnlyWhatIsMissing) {
  test::TempDir dir;
  std::string error;
  EXPECT_TRUE(TouchGameLog("", error)) << "an empty path does nothing";

  const std::string path = dir.File("game.log");
  ASSERT_TRUE(TouchGameLog(path, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  WriteBytes(path, {'o', 'l', 'd'});
  ASSERT_TRUE(TouchGameLog(path, error));
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'})) << "content untouched";

  EXPECT_FALSE(TouchGameLog(dir.File("missing/game.log"), error));
  EXPECT_NE(error.find("missing/game.log"), std::string::npos) << error;
}

}  // namespace
}  // namespace Kivo
