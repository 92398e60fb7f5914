/*
 * Checks atomic file replacement. WriteFileAtomic writes into a temporary file beside the target
 * and then replaces the target, honouring mode, folder creation and close-on-exec options.
 * AtomicFileWriter splits this into Stage, which writes the temporary file and leaves the target
 * alone, and Commit, which renames it over the target. A writer destroyed without Commit deletes
 * its temporary file. The checks look at file contents, permission bits, folder listings and open
 * descriptors.
 */
#include "engine/base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

// Whole file as bytes; empty when the file is missing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Sorted entry names, so listings compare equal whatever order the file system returns them in.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesWithTheRequestedModeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.File("settings.reg");
  std::ofstream(path) << "old contents";
  // Only the permission bits are compared later, so the process umask must not narrow 0600.
  AtomicWriteOptions options;
  options.mMode = 0600;
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(path, std::string("new"), options, &error)) << error;
  EXPECT_EQ(Read(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The folder holds only the target, so the temporary file was renamed, not left behind.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.reg"});
}

TEST(AtomicFile, StagedFileTouchesNothingUntilCommittedAndIsRemovedWhenAbandoned) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  std::ofstream(path) << "kept";
  std::string error;
  {
    AtomicFileWriter writer;
    // Stage takes a pointer and a length, here the three bytes "abc".
    ASSERT_TRUE(writer.Stage(path, "abc", 3, AtomicWriteOptions{}, &error)) << error;
    EXPECT_EQ(Read(path), "kept") << "staging must not change the target";
    // Two entries: the untouched target and the staged temporary file.
    EXPECT_EQ(Entries(dir.path()).size(), 2u) << "the staged temporary file sits beside it";
  }  // destroyed without Commit
  EXPECT_EQ(Read(path), "kept");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"profile.dat"})
      << "an uncommitted stage leaves no file behind";

  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Stage(path, "abc", 3, AtomicWriteOptions{}, &error)) << error;
  ASSERT_TRUE(writer.Commit(&error)) << error;
  EXPECT_EQ(Read(path), "abc");
  // After a successful Commit the writer holds no staged file, so a second Commit fails.
  EXPECT_FALSE(writer.Commit(&error)) << "a second commit has nothing to rename";
}

TEST(AtomicFile, FailuresAreReportedAndLeaveTheTargetAlone) {
  test::TempDir dir;
  std::string error;
  // Missing folder without folder creation.
  EXPECT_FALSE(WriteFileAtomic(dir.File("no/such/file"), std::string("x"), AtomicWriteOptions{},
                               &error));
  EXPECT_NE(error.find("no/such/file"), std::string::npos) << error;
  // The failed write must not create any part of the missing folder chain.
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
  // The same with folder creation succeeds.
  AtomicWriteOptions create;
  create.mCreateFolders = true;
  ASSERT_TRUE(WriteFileAtomic(dir.File("no/such/file"), std::string("x"), create, &error)) << error;
  EXPECT_EQ(Read(dir.File("no/such/file")), "x");
  // A non-empty folder in the file's place cannot be replaced.
  const std::string blocked = dir.File("blocked");
  std::filesystem::create_directory(blocked);
  std::ofstream(blocked + "/inside") << "y";
  // A folder that still has contents cannot be renamed over, so the write fails with "cannot
  // replace" and the folder's file survives.
  EXPECT_FALSE(WriteFileAtomic(blocked, std::string("x"), AtomicWriteOptions{}, &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_EQ(Read(blocked + "/inside"), "y");
  // An empty path is rejected.
  EXPECT_FALSE(WriteFileAtomic("", std::string("x"), AtomicWriteOptions{}, &error));
  // The sorted listing holds only the two folders made above, proving no failed attempt left a
  // temporary file.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"blocked", "no"}))
      << "no temporary file is left after a failure";
}

TEST(AtomicFile, NoDescriptorStaysOpen) {
  test::TempDir dir;
  // Counts this process's open descriptors on Linux. The iterator's own descriptor is counted in
  // both the before and after totals, so it cancels out.
  const int before = static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                    std::filesystem::directory_iterator()));
  // Both close-on-exec settings must close every descriptor they open.
  for (bool cloexec : {true, false}) {
    AtomicWriteOptions options;
    options.mCloseOnExec = cloexec;
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir.File("f"), std::string("z"), options, &error)) << error;
  }
  const int after = static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                   std::filesystem::directory_iterator()));
  EXPECT_EQ(after, before) << "every descriptor opened for the write is closed";
}

}  // namespace
}  // namespace Kivo
