// JSON sources: comments, member order, duplicate keys and lines survive parsing;
// floats written for sources read back bit for bit.
#include "game/scene/formats/source_value.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace Kivo {
namespace {

TEST(SourceValueTest, KeepsOrderDuplicatesAndLines) {
  const char* text =
      "// leading comment\n"
      "{\n"
      "  \"b\": 1, /* inline */ \"a\": \"x\",\n"
      "  \"b\": [true, null, 2.50],\n"
      "  \"nested\": {\n"
      "    \"deep\": \"\\u0416\"\n"
      "  }\n"
      "}\n";
  SourceValue v;
  int line = 0;
  std::string error;
  // On failure, line receives the line of the error. That is why it is printed beside the message.
  ASSERT_TRUE(ParseSource(text, v, line, error)) << line << ": " << error;
  ASSERT_EQ(v.mKind, SourceValue::Kind::kObject);
  ASSERT_EQ(v.mMembers.size(), 4u);
  EXPECT_EQ(v.mMembers[0].mKey, "b");
  EXPECT_EQ(v.mMembers[1].mKey, "a");
  EXPECT_EQ(v.mMembers[2].mKey, "b");
  // Line numbers are one-based and count the leading comment line. A member and its value each
  // record the line they start on.
  EXPECT_EQ(v.mLine, 2);
  EXPECT_EQ(v.mMembers[1].mLine, 3);
  EXPECT_EQ(v.mMembers[1].mValue.mLine, 3);
  EXPECT_EQ(v.mMembers[2].mLine, 4);
  EXPECT_EQ(v.Find("b")->mInteger, 1) << "Find returns the first of duplicate members";
  EXPECT_EQ(v.mMembers[2].mValue.mItems[2].mText, "2.50") << "numbers keep the text as written";
  const SourceValue* deep = v.Find("nested")->Find("deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->mText, "\xD0\x96");
  EXPECT_EQ(deep->mLine, 6);
}

TEST(SourceValueTest, SyntaxErrorsReportTheirLine) {
  struct {
    const char* mText;
    int mLine;
  } cases[] = {{"{\n\"a\": 1,\n\"b\" 2\n}", 3}, {"{\n\n\n\"a\": tru }", 4}, {"[1, 2", 1}, {"{\"a\": 1} x", 1}};
  for (const auto& c : cases) {
    SourceValue v;
    int line = 0;
    std::string error;
    EXPECT_FALSE(ParseSource(c.mText, v, line, error)) << c.mText;
    EXPECT_EQ(line, c.mLine) << c.mText << " -> " << error;
    EXPECT_FALSE(error.empty());
  }
}

TEST(SourceValueTest, RefusesNestingBeyondTheLimit) {
  // 500 unclosed brackets followed by 500 closing ones form valid-looking text. Only the depth
  // should cause the refusal, and the message must mention nesting.
  std::string deep(500, '[');
  deep += std::string(500, ']');
  SourceValue v;
  int line = 0;
  std::string error;
  EXPECT_FALSE(ParseSource(deep, v, line, error));
  EXPECT_NE(error.find("nesting"), std::string::npos) << error;
}

// Bit patterns are compared instead of using ==. This way -0.0 must stay distinct from 0.0, and
// NaN, which never equals itself, can still pass.
bool RoundTrips(float f) {
  std::string text = FloatSourceText(f);
  SourceValue v;
  int line = 0;
  std::string error;
  if (!ParseSource("[" + text + "]", v, line, error)) return false;
  float back = 0;
  return SourceFloat(v.mItems[0], back) && std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(f);
}

TEST(SourceValueTest, FloatTextReadsBackToTheSameBits) {
  // These cover signed zeros, a value past float's exact integer range, the largest finite float,
  // the smallest subnormal and smallest normal, both infinities, and a quiet NaN.
  const float special[] = {0.0f, -0.0f, 1.0f, 0.1f, -2.5f, 16777216.0f, 16777217.0f, 3.4028235e38f,
                           1e-45f, 1.17549435e-38f, 123456.789f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float f : special) EXPECT_TRUE(RoundTrips(f)) << FloatSourceText(f);
  // The fixed seed repeats the same 20000 raw bit patterns on every run. They include NaNs,
  // subnormals and infinities.
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    ASSERT_TRUE(RoundTrips(f)) << std::hex << std::bit_cast<uint32_t>(f) << " -> " << FloatSourceText(f);
  }
}

TEST(SourceValueTest, SourceFloatRefusesWhatIsNotAFloat) {
  SourceValue v;
  int line = 0;
  std::string error;
  // None of these should read as a float. The items are a number held in a string, a hex-looking
  // string with seven digits, one with non-hex digits, a boolean, and a number beyond float range.
  ASSERT_TRUE(ParseSource(R"(["1.5", "0x7FC0000", "0xZZZZZZZZ", true, 1e39])", v, line, error)) << error;
  for (const SourceValue& item : v.mItems) {
    float f = 0;
    EXPECT_FALSE(SourceFloat(item, f)) << item.mText;
  }
}

TEST(SourceValueTest, JsonStringEscapesControlCharactersAndQuotes) {
  std::string out;
  // The length of 9 is passed explicitly, covering every byte from 'a' to the last high byte.
  AppendJsonString(out, std::string("a\"b\\c\n\x01\xD0\x96", 9));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\xD0\x96\"");
}

}  // namespace
}  // namespace Kivo
