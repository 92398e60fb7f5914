/*
 * Checks the path helpers, which accept both slash and backslash. They resolve a relative path
 * against a folder, pick the file name without its last extension, find the containing folder, and
 * add or remove a trailing separator. They also create folder chains, read modification times and
 * delete trees.
 */
#include "engine/base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

TEST(PathHelpers, ResolveSplitAndSlashes) {
  // Each case resolves `relative` inside `dir` and lists the expected result.
  struct Resolve {
    const char* relative;
    const char* dir;
    const char* expected;
  } resolves[] = {
      {"b/c.txt", "/a", "/a/b/c.txt"},
      {"../x.png", "data/images", "data/x.png"},
      {"./x", "data\\images", "data\\images\\x"},
      {"..\\..\\x", "c:\\game\\data", "c:\\x"},
      {"d:\\abs.txt", "c:\\game", "d:\\abs.txt"},
      {"/abs/p", "rel", "/abs/p"},
      {"x", "", "x"},
  };
  // ".." removes a folder and "." is skipped. The result uses the folder's own separator, so "./x"
  // in "data\\images" becomes "data\\images\\x". A drive-letter or slash-rooted path is returned
  // unchanged, and an empty folder returns the path as given.
  for (const Resolve& r : resolves) {
    EXPECT_EQ(ResolvePath(r.relative, r.dir), r.expected) << r.relative << " in " << r.dir;
  }
  // Only the last extension is removed: "menu.bg.png" gives "menu.bg".
  EXPECT_EQ(GetFileName("data\\images/menu.bg.png"), "menu.bg");
  EXPECT_EQ(GetFileName("plain"), "plain");
  EXPECT_EQ(DirectoryOf("data\\images/menu.png"), "data\\images");
  EXPECT_EQ(DirectoryOf("menu.png"), "");
  EXPECT_EQ(RemoveTrailingSlash("a/b/"), "a/b");
  EXPECT_EQ(RemoveTrailingSlash("a\\"), "a");
  EXPECT_EQ(RemoveTrailingSlash("a"), "a");
  // A missing separator is added as a backslash; an existing one of either kind is kept; an empty
  // path stays empty.
  EXPECT_EQ(AddTrailingSlash("a"), "a\\");
  EXPECT_EQ(AddTrailingSlash("a/"), "a/");
  EXPECT_EQ(AddTrailingSlash(""), "");
}

TEST(PathHelpers, DirectoriesTreesAndFileTimes) {
  test::TempDir tmp;
  std::string deep = tmp.path() + "\\one/two\\three";
  ASSERT_TRUE(MakeDirectories(deep));
  struct stat st;
  EXPECT_EQ(stat((tmp.path() + "/one/two/three").c_str(), &st), 0);
  std::ofstream(tmp.File("one/two/f.txt")) << "x";
  // The link points back at the temporary root, so a RemoveTree that followed links would delete
  // the whole folder.
  EXPECT_EQ(symlink(tmp.path().c_str(), tmp.File("one/loop").c_str()), 0);

  uint64_t t = FileModificationTime(tmp.File("one/two/f.txt"));
  // After 2020-01-01 in 100 ns units since 1601.
  EXPECT_GT(t, 132223104000000000ull);
  // A missing file gives 0, not an error.
  EXPECT_EQ(FileModificationTime(tmp.File("missing")), 0u);

  EXPECT_TRUE(RemoveTree(tmp.File("one")));
  EXPECT_NE(stat(tmp.File("one").c_str(), &st), 0);
  EXPECT_EQ(stat(tmp.path().c_str(), &st), 0) << "a symbolic link is removed, not followed";
  // A tree that is already gone makes RemoveTree return false.
  EXPECT_FALSE(RemoveTree(tmp.File("one"))) << "nothing left to delete";
}

}  // namespace
}  // namespace Kivo
