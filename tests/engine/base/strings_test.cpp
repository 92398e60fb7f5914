/*
 * Checks the string helpers: strict integer and decimal parsing that rejects anything but the
 * documented forms, thousands grouping, printf-style formatting into a growing buffer, and
 * case-insensitive search returning an index or -1.
 */
#include "engine/base/strings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace Kivo {
namespace {

TEST(StringHelpers, StringToIntAcceptsDecimalAndHexOnly) {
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
    // out starts at 99, so every rejected case, which expects 0, shows that failure writes 0 to
    // out.
    int out = 99;
    EXPECT_EQ(StringToInt(c.text, &out), c.ok) << "'" << c.text << "'";
    // Hex text is read as 32 bits, so "0xFFFFFFFF" gives -1. A leading '+', spaces and trailing
    // characters are all rejected.
    EXPECT_EQ(out, c.value) << "'" << c.text << "'";
  }
}

TEST(StringHelpers, StringToDoubleAcceptsSignDigitsAndOneDot) {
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
    // Same check as above: a rejected text must set out to 0, not leave 99. Exponents are not
    // accepted.
    double out = 99;
    EXPECT_EQ(StringToDouble(c.text, &out), c.ok) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(out, c.value) << "'" << c.text << "'";
  }
}

TEST(StringHelpers, FormattingAndSearch) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(1000), "1,000");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(-1234), "-1,234");
  EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
  std::string longText(5000, 'q');
  // 5000 characters are longer than the first buffer, so the result is correct only if the buffer
  // grows.
  EXPECT_EQ(FormatString("<%s>", longText.c_str()), "<" + longText + ">") << "grows past the first buffer";
  EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6);
  EXPECT_EQ(FindNoCase("Hello", "xyz"), -1);
  EXPECT_EQ(FindNoCase("ab", "abc"), -1);
  // An empty needle matches at index 0, and a needle longer than the text gives -1.
  EXPECT_EQ(FindNoCase("abc", ""), 0);
}

}  // namespace
}  // namespace Kivo
