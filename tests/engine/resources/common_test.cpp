/*
 * Tests the small helpers shared by the resource code: strict text-to-number parsing, thousands
 * grouping and printf-style formatting, case-insensitive search, path joining and splitting that
 * accept both "/" and "\\", and creating folders, removing trees and reading file times on disk.
 * Most tests are tables of input and expected result, each run through one loop. The disk test
 * works in a fresh TempDir.
 */
#include "engine/resources/pak/common.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

// Hex wraps through 32 bits, so 0xFFFFFFFF reads as -1; a minus sign may precede a 0x prefix
// (-0x10 is -16), but a '+' or a leading blank is refused.
TEST(CommonHelpers, StringToIntAcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},          {"123", true, 123},      {"-45", true, -45},
      {"0x1F", true, 31},      {"0XfF", true, 255},     {"0xFFFFFFFF", true, -1},
      {"-0x10", true, -16},    {"12a", false, 0},       {" 1", false, 0},
      {"", false, 0},          {"-", false, 0},         {"0x", false, 0},
      {"0xG", false, 0},       {"+5", false, 0},        {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    // out starts at 99, so the table shows that a failed parse writes 0 instead of leaving the old
    // value.
    int out = 99;
    EXPECT_EQ(StringToInt(c.text, &out), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(out, c.value) << "'" << c.text << "'";
  }
}

// A sign, digits and at most one dot, with digits optional on either side of the dot, so ".5" and
// "3." parse, but an exponent such as 1e5 does not.
TEST(CommonHelpers, StringToDoubleAcceptsSignDigitsAndOneDot) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5}, {"-0.25", true, -0.25}, {"42", true, 42}, {".5", true, 0.5},
      {"3.", true, 3},    {"1e5", false, 0},      {"", false, 0},   {"1.2.3", false, 0},
      {"-", false, 0},    {"abc", false, 0},
  };
  for (const Case& c : cases) {
    double out = 99;
    EXPECT_EQ(StringToDouble(c.text, &out), c.ok) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(out, c.value) << "'" << c.text << "'";
  }
}

TEST(CommonHelpers, FormattingAndSearch) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(1000), "1,000");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(-1234), "-1,234");
  EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
  std::string longText(5000, 'q');
  EXPECT_EQ(FormatString("<%s>", longText.c_str()), "<" + longText + ">") << "grows past the first buffer";
  // FindNoCase gives the index of the first match or -1; an empty needle matches at 0, and a
  // needle longer than the text finds nothing.
  EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6);
  EXPECT_EQ(FindNoCase("Hello", "xyz"), -1);
  EXPECT_EQ(FindNoCase("ab", "abc"), -1);
  EXPECT_EQ(FindNoCase("abc", ""), 0);
}

TEST(CommonHelpers, PathHelpers) {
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
  // Absolute inputs (a leading '/' or a drive letter) come back unchanged; otherwise ".." drops a
  // folder of dir, e.g. "../x.png" in "data/images" gives "data/x.png", and the result keeps dir's
  // separator.
  for (const Resolve& r : resolves) {
    EXPECT_EQ(ResolvePath(r.relative, r.dir), r.expected) << r.relative << " in " << r.dir;
  }
  // The folder part is cut at either separator and only the last extension is dropped, so
  // "menu.bg.png" gives "menu.bg".
  EXPECT_EQ(GetFileName("data\\images/menu.bg.png"), "menu.bg");
  EXPECT_EQ(GetFileName("plain"), "plain");
  EXPECT_EQ(DirectoryOf("data\\images/menu.png"), "data\\images");
  EXPECT_EQ(DirectoryOf("menu.png"), "");
  EXPECT_EQ(RemoveTrailingSlash("a/b/"), "a/b");
  EXPECT_EQ(RemoveTrailingSlash("a\\"), "a");
  EXPECT_EQ(RemoveTrailingSlash("a"), "a");
  // A backslash is added unless a separator of either kind ends the path; an empty path stays
  // empty.
  EXPECT_EQ(AddTrailingSlash("a"), "a\\");
  EXPECT_EQ(AddTrailingSlash("a/"), "a/");
  EXPECT_EQ(AddTrailingSlash(""), "");
}

TEST(CommonHelpers, DirectoriesTreesAndFileTimes) {
  test::TempDir tmp;
  std::string deep = tmp.path() + "\\one/two\\three";
  // The path mixes both separators; the stat with forward slashes shows that every level was
  // created.
  ASSERT_TRUE(MakeDirectories(deep));
  struct stat st;
  EXPECT_EQ(stat((tmp.path() + "/one/two/three").c_str(), &st), 0);
  std::ofstream(tmp.File("one/two/f.txt")) << "x";
  // A link inside the tree points back at the temp folder itself, so a removal that followed links
  // would delete the whole folder.
  EXPECT_EQ(symlink(tmp.path().c_str(), tmp.File("one/loop").c_str()), 0);

  uint64_t t = FileModificationTime(tmp.File("one/two/f.txt"));
  // After 2020-01-01 in 100 ns units since 1601.
  EXPECT_GT(t, 132223104000000000ull);
  // A missing file gives time 0 rather than an error.
  EXPECT_EQ(FileModificationTime(tmp.File("missing")), 0u);

  EXPECT_TRUE(RemoveTree(tmp.File("one")));
  EXPECT_NE(stat(tmp.File("one").c_str(), &st), 0);
  EXPECT_EQ(stat(tmp.path().c_str(), &st), 0) << "a symbolic link is removed, not followed";
  // A second removal finds nothing and reports false.
  EXPECT_FALSE(RemoveTree(tmp.File("one"))) << "nothing left to delete";
}

}  // namespace
}  // namespace Kivo
