// Whole-file reads with a size limit and all-or-nothing writes.
#include "game/scene/formats/file_io.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

TEST(FileIoTest, ReadsRefuseOversizedFilesAndFolders) {
  test::TempDir tmp;
  std::ofstream(tmp.File("ten.bin"), std::ios::binary) << "0123456789";
  std::vector<uint8_t> bytes;
  std::string error;
  // The limit is inclusive: a ten-byte file passes with a limit of 10 and fails with 9, and the
  // message names the limit.
  EXPECT_TRUE(ReadFileBytes(tmp.File("ten.bin"), bytes, error, 10)) << error;
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_FALSE(ReadFileBytes(tmp.File("ten.bin"), bytes, error, 9));
  EXPECT_EQ(error, "larger than 9 bytes");
  // A folder is refused with its own message instead of reading as empty.
  EXPECT_FALSE(ReadFileBytes(tmp.path(), bytes, error));
  EXPECT_EQ(error, "is a folder, not a file");
  EXPECT_FALSE(ReadFileBytes(tmp.File("missing"), bytes, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(FileIoTest, AFailingFileLeavesEveryTargetAndNoTemporaryBehind) {
  test::TempDir tmp;
  std::ofstream(tmp.File("a.txt")) << "old";
  // A plain file named blocker makes blocker/b.txt impossible to create, so the second write in
  // the batch must fail.
  std::ofstream(tmp.File("blocker")) << "a file where a folder is needed";
  std::string error;
  const std::vector<PendingFile> files = {{tmp.File("a.txt"), {'n', 'e', 'w'}},
                                          {tmp.File("blocker/b.txt"), {'x'}}};
  EXPECT_FALSE(WriteFilesAtomically(files, error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(tmp.File("a.txt"), bytes, error)) << error;
  // The failure of a later file must leave an earlier target with its old content.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old") << "the first target is untouched";
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  // Only a.txt and blocker may remain in the folder.
  EXPECT_EQ(entries, 2) << "no temporary file is left";

  // Missing parent folders are created at any depth.
  ASSERT_TRUE(WriteFilesAtomically({{tmp.File("deep/er/c.txt"), {'c'}}}, error)) << error;
  EXPECT_TRUE(fs::is_regular_file(tmp.File("deep/er/c.txt"))) << "parent folders are created";
}

}  // namespace
}  // namespace Kivo
