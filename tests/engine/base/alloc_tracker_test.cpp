/*
 * Checks the allocation tracker. Add records a block's size and source site under its address, and
 * Remove forgets it. FormatReport renders every live record, oldest first, between two rules,
 * followed by a byte and kilobyte total. WriteReport puts that text, stamped with the local time,
 * into a file and creates the file's folders. The tests also cover concurrent updates from two
 * threads and, depending on the build flag, whether KIVO_NEW records its call site in the global
 * tracker.
 */
#include "engine/base/alloc_tracker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

// The rule line that frames the report body: 59 dashes and a newline.
const std::string kRule = std::string(59, '-') + "\n";

// Reads the whole file as bytes; a missing file yields an empty string, which lets a test check
// that nothing was written.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

struct Alloc {
  // An index into the test's three-byte array, so each case can reuse, free or re-add the same
  // addresses.
  int mSlot;  // which of the test's addresses
  size_t mSize;
  const char* mFile;
  int mLine;
};

// One report scenario: blocks to add, slots to free afterwards, and the exact text expected
// between the rules and on the total line.
struct ReportCase {
  const char* mName;
  std::vector<Alloc> mAdds;
  std::vector<int> mRemoves;  // slots freed after all adds
  std::string mBody;          // the lines between the two rules
  std::string mTotal;         // the last line, without its blank line
};

// Kilobytes are bytes / 1024 rounded down, so 2049 bytes gives 2KB and 1023 gives 0KB. Only a body
// line for a 1-byte block says "byte"; the total line always says "bytes".
TEST(AllocTracker, ReportTextListsLiveAllocationsOldestFirstWithTotals) {
  const std::vector<ReportCase> cases = {
      {"nothing live: just the frame", {}, {}, "", "Total Unfreed: 0 bytes (0KB)"},
      {"one 1-byte block says byte, not bytes",
       {{0, 1, "game/board.cpp", 12}},
       {},
       "game/board.cpp(12) : Leak 1 byte\n",
       "Total Unfreed: 1 bytes (0KB)"},
      {"a 0-byte block is plural",
       {{0, 0, "a.cpp", 1}},
       {},
       "a.cpp(1) : Leak 0 bytes\n",
       "Total Unfreed: 0 bytes (0KB)"},
      {"several: in allocation order, total and whole kilobytes (rounded down)",
       {{2, 1024, "engine/widgets/dialog.cpp", 40},
        {0, 2, "game/hint.cpp", 7},
        {1, 1023, "engine/graphics/image.cpp", 300}},
       {},
       "engine/widgets/dialog.cpp(40) : Leak 1024 bytes\n"
       "game/hint.cpp(7) : Leak 2 bytes\n"
       "engine/graphics/image.cpp(300) : Leak 1023 bytes\n",
       "Total Unfreed: 2049 bytes (2KB)"},
      {"freed blocks are gone from the list and the total",
       {{0, 100, "x.cpp", 1}, {1, 5000, "y.cpp", 2}, {2, 3, "z.cpp", 3}},
       {1, 0},
       "z.cpp(3) : Leak 3 bytes\n",
       "Total Unfreed: 3 bytes (0KB)"},
      {"everything freed: just the frame",
       {{0, 4096, "x.cpp", 1}},
       {0},
       "",
       "Total Unfreed: 0 bytes (0KB)"},
      {"re-adding a live address replaces its record",
       {{0, 10, "old.cpp", 1}, {0, 2048, "new.cpp", 2}},
       {},
       "new.cpp(2) : Leak 2048 bytes\n",
       "Total Unfreed: 2048 bytes (2KB)"},
  };
  // Each slot is a distinct live address; the tracker uses these only as keys and never writes
  // through them.
  char blocks[3];
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.mName);
    AllocTracker tracker;
    // A fresh tracker per case, so no record carries over between scenarios.
    for (const Alloc& a : c.mAdds) tracker.Add(&blocks[a.mSlot], a.mSize, a.mFile, a.mLine);
    for (int slot : c.mRemoves) {
      EXPECT_TRUE(tracker.Remove(&blocks[slot])) << "slot " << slot << " was live";
    }
    // The time text is passed in, so the heading is fixed and the whole report can be compared
    // exactly.
    const std::string expected = "Memory Leak Report for Mon Dec 14 03:20:00 2026\n" + kRule +
                                 c.mBody + kRule + c.mTotal + "\n\n";
    EXPECT_EQ(tracker.FormatReport("Mon Dec 14 03:20:00 2026"), expected);
  }
}

TEST(AllocTracker, RemoveOfUnknownOrNullAddressChangesNothing) {
  AllocTracker tracker;
  int a = 0, b = 0;
  // Null is checked first so the later count of 1 proves that only &a was recorded.
  tracker.Add(nullptr, 8, "null.cpp", 1);
  EXPECT_EQ(tracker.GetLiveCount(), 0u) << "a null block is never recorded";
  tracker.Add(&a, 8, "a.cpp", 1);
  EXPECT_FALSE(tracker.Remove(&b)) << "b was never added";
  EXPECT_FALSE(tracker.Remove(nullptr));
  EXPECT_EQ(tracker.GetLiveCount(), 1u);
  EXPECT_EQ(tracker.GetLiveBytes(), 8u);
  EXPECT_TRUE(tracker.Remove(&a));
  // A second free of the same address must return false and leave the count unchanged.
  EXPECT_FALSE(tracker.Remove(&a)) << "a second free of the same block finds no record";
  EXPECT_EQ(tracker.GetLiveCount(), 0u);
}

TEST(AllocTracker, AddAndRemoveFromTwoThreadsKeepEveryRecord) {
  // Each thread adds its own blocks and frees every other one while the other thread
  // does the same; a lost update (unguarded map) shows up as a wrong count or total.
  constexpr int kPerThread = 20000;
  std::vector<char> blocksA(kPerThread), blocksB(kPerThread);
  AllocTracker tracker;
  auto work = [&tracker](std::vector<char>* blocks, const char* file) {
    // Each thread's file name and loop index become the site, so thread A's block i reports as
    // "a.cpp(i)".
    for (int i = 0; i < kPerThread; ++i) tracker.Add(&(*blocks)[i], 3, file, i);
    // Only even indexes are freed, leaving 10000 blocks per thread live; two threads give 20000,
    // equal to kPerThread.
    for (int i = 0; i < kPerThread; i += 2) tracker.Remove(&(*blocks)[i]);
  };
  std::thread first(work, &blocksA, "a.cpp");
  std::thread second(work, &blocksB, "b.cpp");
  first.join();
  second.join();
  EXPECT_EQ(tracker.GetLiveCount(), static_cast<size_t>(kPerThread))
      << "half of each thread's blocks stay live";
  // 20000 live blocks of 3 bytes each is 60000 bytes.
  EXPECT_EQ(tracker.GetLiveBytes(), static_cast<size_t>(kPerThread) * 3);
  const std::string report = tracker.FormatReport("t");
  EXPECT_NE(report.find("a.cpp(1) : Leak 3 bytes\n"), std::string::npos);
  EXPECT_EQ(report.find("a.cpp(0) :"), std::string::npos) << "block 0 was freed";
  // 60000 / 1024 is about 58.6, which rounds down to the 58KB expected here.
  EXPECT_NE(report.find("Total Unfreed: 60000 bytes (58KB)\n\n"), std::string::npos);
}

TEST(AllocTracker, WriteReportWritesTheReportToThePathAndCreatesFolders) {
  test::TempDir dir;
  AllocTracker tracker;
  char block = 0;
  tracker.Add(&block, 1, "game/board.cpp", 12);
  const std::string path = dir.File("user/data/mem_leaks.txt");
  std::string error;
  // The folders user/data do not exist yet, so success shows that WriteReport creates them.
  ASSERT_TRUE(tracker.WriteReport(path, &error)) << error;
  const std::string text = Read(path);
  const std::string heading = "Memory Leak Report for ";
  ASSERT_EQ(text.compare(0, heading.size(), heading), 0) << text;
  // The heading's time text is the current local time, so only its presence is checked, never its
  // value.
  const size_t headingEnd = text.find('\n');
  EXPECT_GT(headingEnd, heading.size()) << "the time text is not empty";
  EXPECT_EQ(text.substr(headingEnd + 1),
            kRule + "game/board.cpp(12) : Leak 1 byte\n" + kRule +
                "Total Unfreed: 1 bytes (0KB)\n\n");
}

TEST(AllocTracker, WriteReportFailsWithAReasonAndLeavesNoFile) {
  test::TempDir dir;
  const std::string blocker = dir.File("not-a-folder");
  // A regular file where a folder is needed makes the write path impossible.
  std::ofstream(blocker) << "x";
  AllocTracker tracker;
  std::string error;
  EXPECT_FALSE(tracker.WriteReport(blocker + "/mem_leaks.txt", &error));
  // The error text must name the failing path.
  EXPECT_NE(error.find("not-a-folder"), std::string::npos) << error;
  // The blocking file keeps its contents after the failed write.
  EXPECT_EQ(Read(blocker), "x");
}

TEST(AllocTracker, LocalTimeTextNamesTheYear) {
  const std::string text = FormatLocalTime(1797215400);  // mid-December 2026
  EXPECT_NE(text.find("2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Dec"), std::string::npos) << text;
}

#if defined(KIVO_TRACK_ALLOCATIONS) && KIVO_TRACK_ALLOCATIONS
// A small aggregate whose size the expected report line takes from sizeof.
struct Widget {
  int mValue[4] = {};
};

TEST(AllocTrackerGlobal, KivoNewRecordsTheSiteAndEveryKindOfDeleteForgetsIt) {
  AllocTracker& tracker = AllocTracker::Global();
  const size_t before = tracker.GetLiveCount();
  // KIVO_NEW records the line it appears on, which is the next line, hence the + 1.
  const int line = __LINE__ + 1;
  Widget* single = KIVO_NEW Widget;
  int* array = KIVO_NEW int[5];
  EXPECT_EQ(tracker.GetLiveCount(), before + 2);
  const std::string report = tracker.FormatReport("t");
  // The single-object allocation must be reported with this file, that line and the object's size.
  const std::string expected =
      std::string(__FILE__) + "(" + std::to_string(line) + ") : Leak " +
      std::to_string(sizeof(Widget)) + " bytes\n";
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  delete single;
  delete[] array;
  // Both delete and delete[] must remove their records, bringing the count back to the baseline.
  EXPECT_EQ(tracker.GetLiveCount(), before) << "delete and delete[] untrack";

  std::unique_ptr<Widget> owned(KIVO_NEW Widget);
  EXPECT_EQ(tracker.GetLiveCount(), before + 1);
  owned.reset();
  EXPECT_EQ(tracker.GetLiveCount(), before) << "a smart pointer's delete untracks";

  // A plain new must bypass the tracker, so the count stays at the baseline.
  std::unique_ptr<int> plain(new int(3));
  EXPECT_EQ(tracker.GetLiveCount(), before) << "plain new is not recorded";
}

// A constructor that always throws, used to check that a failed KIVO_NEW leaves no record.
struct Throws {
  Throws() { throw 1; }
};

TEST(AllocTrackerGlobal, AConstructorThatThrowsLeavesNoRecord) {
  AllocTracker& tracker = AllocTracker::Global();
  const size_t before = tracker.GetLiveCount();
  EXPECT_THROW(KIVO_NEW Throws, int);
  EXPECT_EQ(tracker.GetLiveCount(), before) << "the placement delete freed and untracked";
}
#else
TEST(AllocTrackerGlobal, KivoNewIsPlainNewWhenTrackingIsOff) {
  // This branch is compiled only when tracking is off, and the assertion ties kTrackAllocations to
  // the macro.
  static_assert(!kTrackAllocations);
  const size_t before = AllocTracker::Global().GetLiveCount();
  std::unique_ptr<int> value(KIVO_NEW int(7));
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(AllocTracker::Global().GetLiveCount(), before) << "nothing is recorded";
}
#endif

}  // namespace
}  // namespace Kivo
