/*
 * Checks conversion between UTF-8 and single-byte code pages. The Dropping helpers omit anything
 * they cannot map, while FromUtf8 and ToUtf8 take a policy to drop it, replace it with '?' or fail
 * with a message naming the first offending character or byte. The checks also cover round trips
 * of every byte of the default page, named pages, fallback to ASCII for an unknown name, and the
 * UTF-8 encoder and decoder on their own.
 */
#include "engine/base/code_page.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

TEST(CodePageTest, Utf8ToWindows1251) {
  const CodePage cp;  // Windows-1251 by default
  ASSERT_TRUE(cp.IsValid());
  // Each case holds a reason, a UTF-8 input and the expected single-byte output.
  const struct {
    const char* mWhy;
    std::string mUtf8;
    std::string mExpected;
  } cases[] = {
      {"ASCII passes unchanged", "Player 1!", "Player 1!"},
      {"Cyrillic letters", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // Привет
       "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"Yo upper and lower", "\xD0\x81\xD1\x91", "\xA8\xB8"},
      {"first and last letters", "\xD0\x90\xD1\x8F", "\xC0\xFF"},  // А я
      {"euro sign lives at 0x88", "\xE2\x82\xAC", "\x88"},
      {"characters outside the code page are dropped", "a\xE6\x97\xA5z", "az"},  // a日z
      {"emoji dropped", "x\xF0\x9F\x98\x80y", "xy"},
      {"latin accents are not in 1251", "caf\xC3\xA9", "caf"},
      {"stray continuation byte dropped", "a\x80" "b", "ab"},
      {"truncated sequence at the end dropped", "ab\xD0", "ab"},
      {"overlong slash dropped", "a\xC0\xAF" "b", "ab"},
      {"encoded surrogate dropped", "a\xED\xA0\x80" "b", "ab"},
      {"invalid lead byte dropped", "\xFFok", "ok"},
      {"empty", "", ""},
  };
  // Bad UTF-8 is dropped byte by byte, like characters outside the page: a stray, truncated,
  // overlong or surrogate sequence vanishes and the text around it stays.
  for (const auto& c : cases) EXPECT_EQ(cp.FromUtf8Dropping(c.mUtf8), c.mExpected) << c.mWhy;
}

TEST(CodePageTest, EveryDefinedByteRoundTrips) {
  const CodePage cp("WINDOWS-1251");
  int undefined = 0;
  // Byte 0 is left out of the loop, and is checked separately at the end of the policy test.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = cp.ToUtf8Dropping(one);
    if (utf8.empty()) {
      undefined++;
      // A byte with no character converts to nothing, and DecodeByte returns 0 for it.
      EXPECT_EQ(cp.DecodeByte(static_cast<uint8_t>(b)), 0u);
      continue;
    }
    // Each defined byte must convert to UTF-8 and back to itself.
    EXPECT_EQ(cp.FromUtf8Dropping(utf8), one) << "byte " << b;
  }
  EXPECT_EQ(undefined, 1) << "0x98 is the one hole in Windows-1251";
  EXPECT_EQ(cp.ToUtf8Dropping("\x98"), "");
  EXPECT_EQ(cp.DecodeByte(0xC0), 0x0410u);
}

TEST(CodePageTest, OtherCodePagesAndUnknownNames) {
  const CodePage western("CP1252");
  ASSERT_TRUE(western.IsValid());
  EXPECT_EQ(western.FromUtf8Dropping("caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(western.FromUtf8Dropping("\xD0\x9F"), "") << "Cyrillic is not in 1252";

  const CodePage unknown("NO-SUCH-CODE-PAGE");
  EXPECT_FALSE(unknown.IsValid());
  // An unknown name gives an invalid page that passes only ASCII in either direction and drops the
  // rest.
  EXPECT_EQ(unknown.FromUtf8Dropping("ab\xD0\x9F" "c"), "abc") << "falls back to ASCII only";
  EXPECT_EQ(unknown.ToUtf8Dropping("ab\xCF"), "ab");
}

TEST(CodePageTest, Utf8EncoderRejectsWhatTheDecoderRejects) {
  // These values sit on the UTF-8 length boundaries: the last 2-byte value, the first 3-byte
  // value, the first 4-byte value and the highest code point.
  const uint32_t valid[] = {0x41, 0x7FF, 0x800, 0xFFFD, 0x10000, 0x10FFFF};
  for (uint32_t cp : valid) {
    std::string s;
    AppendUtf8(cp, &s);
    size_t pos = 0;
    uint32_t back = 0;
    // The decoder must read back the same code point and leave pos at the end of the bytes it
    // consumed.
    ASSERT_TRUE(DecodeUtf8(s, &pos, &back)) << cp;
    EXPECT_EQ(back, cp);
    EXPECT_EQ(pos, s.size());
  }
  // Surrogates and values above 0x10FFFF are not encoded at all, matching what the decoder
  // rejects.
  for (uint32_t cp : {0xD800u, 0xDFFFu, 0x110000u}) {
    std::string s;
    AppendUtf8(cp, &s);
    EXPECT_TRUE(s.empty()) << cp;
  }
}

// The policy decides what happens to text the other side cannot hold; the messages
// name the first such character, so a content error points at it.
TEST(CodePageTest, PolicyDecidesWhatHappensToUnconvertibleText) {
  const CodePage& cp = Windows1251();
  struct Case {
    const char* mWhy;
    std::string mUtf8;
    Unconvertible mPolicy;
    bool mOk;
    std::string mOut;
    std::string mError;
  } cases[] = {
      {"convertible text passes every policy", "\xD0\x9F!", Unconvertible::kFail, true, "\xCF!", ""},
      {"drop leaves the character out", "a\xE4\xB8\xAD" "b", Unconvertible::kDrop, true, "ab", ""},
      {"replace puts a question mark", "a\xE4\xB8\xAD" "b", Unconvertible::kReplace, true, "a?b", ""},
      {"fail names the character", "a\xE4\xB8\xAD" "b", Unconvertible::kFail, false, "a",
       "character U+4E2D has no Windows-1251 form"},
      {"fail names the byte of bad UTF-8, counting from 1", "abc\xFF", Unconvertible::kFail,
       false, "abc", "invalid UTF-8 at byte 4"},
      {"a truncated sequence is bad UTF-8", "ab\xD0", Unconvertible::kFail, false, "ab",
       "invalid UTF-8 at byte 3"},
  };
  for (const Case& c : cases) {
    // out starts as "stale", so an exact match shows it is overwritten rather than appended to.
    std::string out = "stale", error;
    // On kFail, out keeps the text converted before the first failure; for example "abc\xFF"
    // leaves "abc" with the error at byte 4, since the bad byte is at index 3.
    EXPECT_EQ(cp.FromUtf8(c.mUtf8, c.mPolicy, &out, &error), c.mOk) << c.mWhy;
    EXPECT_EQ(out, c.mOut) << c.mWhy;
    EXPECT_EQ(error, c.mError) << c.mWhy;
  }

  std::string out, error;
  // The ToUtf8 direction: kFail names the undefined byte in hex, and kReplace turns it into '?'.
  EXPECT_FALSE(cp.ToUtf8("ok\x98", Unconvertible::kFail, &out, &error));
  EXPECT_EQ(error, "byte 0x98 has no character in Windows-1251");
  EXPECT_TRUE(cp.ToUtf8("ok\x98", Unconvertible::kReplace, &out, &error));
  EXPECT_EQ(out, "ok?");
  // Cp1251ForMessage has no policy argument; it replaces an undefined byte with '?' so a message
  // can always show the text.
  EXPECT_EQ(Cp1251ForMessage("\xCF\x98"), "\xD0\x9F?") << "a message always names its text";
  // A std::string built with an explicit length carries the NUL in the middle, which must convert
  // under kFail.
  EXPECT_TRUE(cp.ToUtf8(std::string("a\0b", 3), Unconvertible::kFail, &out, &error));
  EXPECT_EQ(out, std::string("a\0b", 3)) << "byte 0 is a character, not a hole";
}

}  // namespace
}  // namespace Kivo
