/*
 * Tests WriteSaveFile and ReadSaveFile directly in a temporary folder. WriteSaveFile(path, bytes,
 * keepOld, kept, error) replaces the file without leaving a temporary behind, even on failure, and
 * keeps the old file whole when writing fails. With keepOld set, it keeps the previous file under
 * the first unused name among .bad, .bad2, .bad3 and reports that path in kept. ReadSaveFile takes
 * a size limit and returns distinct results for missing, non-regular, too-large and successfully
 * read files.
 */
#include "game/persistence/save_file.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/persistence/player_profiles.h"
#include "game/persistence/save_bytes.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Sorted file names in a folder, so leftover temporaries or copies show up as extra entries.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SaveFileTest, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  test::TempDir dir;
  const std::string path = dir.File("data.dat");
  WriteBytes(path, {9, 9, 9, 9});
  std::string kept, error;
  // keepOld is false, so kept stays empty even though an old file existed.
  ASSERT_TRUE(WriteSaveFile(path, {1, 2, 3}, false, kept, error)) << error;
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(kept, "");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"data.dat"}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared; the file type bits are masked off.
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "an ordinary file, readable like any other save";
}

TEST(SaveFileTest, KeptCopiesNeverReplaceAnOlderCopy) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  std::string kept, error;
  // Each round puts a new old file in place, so three saves with keepOld set leave three copies
  // and none overwrites an earlier one.
  for (uint8_t generation = 1; generation <= 3; ++generation) {
    WriteBytes(path, {generation});
    ASSERT_TRUE(WriteSaveFile(path, {0}, true, kept, error)) << error;
  }
  EXPECT_EQ(kept, path + ".bad3");
  EXPECT_EQ(ReadBytes(path + ".bad"), (std::vector<uint8_t>{1}));
  EXPECT_EQ(ReadBytes(path + ".bad2"), (std::vector<uint8_t>{2}));
  EXPECT_EQ(ReadBytes(path + ".bad3"), (std::vector<uint8_t>{3}));
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{0}));

  std::filesystem::remove(path);
  ASSERT_TRUE(WriteSaveFile(path, {5}, true, kept, error)) << error;
  // kept is cleared when there was no file to keep, rather than left from the previous call.
  EXPECT_EQ(kept, "") << "nothing on disk: nothing to keep";
}

// A write that fails half-way (the file-size limit here stands in for a full disk) is
// reported, and the old file is still whole.
TEST(SaveFileTest, WriteFailingHalfWayReportsFailureAndKeepsTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  PlayerProfiles p;
  p.ReadProfiles(path);
  ASSERT_TRUE(p.CreatePlayer("Old", true, true));
  ASSERT_TRUE(p.WriteProfiles());
  const std::vector<uint8_t> before = ReadBytes(path);
  ASSERT_TRUE(p.CreatePlayer("New1", true, true));
  ASSERT_TRUE(p.CreatePlayer("New2", true, true));

  // RLIMIT_FSIZE caps how large this process may make a file; ignoring SIGXFSZ makes an over-limit
  // write fail instead of ending the process.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100;  // bytes: less than the 232 the three players need
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = p.WriteProfiles();
  // The limit and the handler are restored before any expectation runs, so a failed check cannot
  // leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok) << "a short write must not count as saved";
  EXPECT_NE(p.LastMessage().find("profiles not saved"), std::string::npos) << p.LastMessage();
  // The file still holds the one-player bytes written earlier, and the folder shows no temporary
  // left behind.
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"profile.dat"}));
  ASSERT_TRUE(p.WriteProfiles()) << "the next save works again";
  EXPECT_EQ(std::filesystem::file_size(path), 232u);
}

TEST(SaveFileTest, FailuresToCreateOrReplaceAreReportedAndTouchNothing) {
  test::TempDir dir;
  std::string kept, error;
  // A missing parent folder fails and the error names the path; an empty path fails too.
  EXPECT_FALSE(WriteSaveFile(dir.File("missing/profile.dat"), {1}, false, kept, error));
  EXPECT_NE(error.find("missing/profile.dat"), std::string::npos) << error;
  EXPECT_FALSE(WriteSaveFile("", {1}, false, kept, error));

  // A non-empty folder in the file's place cannot be replaced by a file.
  const std::string path = dir.File("data.dat");
  std::filesystem::create_directory(path);
  WriteBytes(path + "/x", {7});
  EXPECT_FALSE(WriteSaveFile(path, {1}, false, kept, error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path + "/x"), (std::vector<uint8_t>{7}));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"data.dat"}));
}

TEST(SaveFileTest, ReadOnlyFolderFailsTheWrite) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  WriteBytes(path, {4, 5});
  // 0555 lets the folder be read but not written, so no temporary file can be created next to the
  // target.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  // Root writes into read-only folders: act as an ordinary user for the write.
  const bool asRoot = geteuid() == 0;
  // Switches to a non-root effective user id; if that fails, the folder is made writable again
  // before skipping so the temporary folder can be removed.
  if (asRoot && seteuid(65534) != 0) {
    chmod(dir.path().c_str(), 0755);
    GTEST_SKIP() << "running as root and cannot switch to an ordinary user";
  }
  std::string kept, error;
  bool ok = WriteSaveFile(path, {1}, false, kept, error);
  if (asRoot) {
    // Root is restored before chmod, because the folder was created under root and only its owner
    // may change its mode.
    ASSERT_EQ(seteuid(0), 0);
  }
  chmod(dir.path().c_str(), 0755);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"profile.dat"}));
}

TEST(SaveFileTest, ReadReportsMissingUnreadableAndTooLarge) {
  test::TempDir dir;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_EQ(ReadSaveFile(dir.File("none"), 10, bytes, error), SaveReadResult::kMissing);
  // A directory is kUnreadable, with "not a regular file" in the error.
  EXPECT_EQ(ReadSaveFile(dir.path(), 10, bytes, error), SaveReadResult::kUnreadable);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  WriteBytes(dir.File("f"), std::vector<uint8_t>(11, 1));
  // The limit is inclusive: 11 bytes is kTooLarge at limit 10, leaving bytes empty, and kRead at
  // limit 11.
  EXPECT_EQ(ReadSaveFile(dir.File("f"), 10, bytes, error), SaveReadResult::kTooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadSaveFile(dir.File("f"), 11, bytes, error), SaveReadResult::kRead);
  EXPECT_EQ(bytes.size(), 11u);
}

}  // namespace
}  // namespace Kivo
