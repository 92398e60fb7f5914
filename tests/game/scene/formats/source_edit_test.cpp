// Writing a position back into a JSON source changes that array only.
#include "game/scene/formats/source_edit.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

// Corners run top-left, top-right, bottom-right, bottom-left. x spans 10 to 40 and y spans 20 to
// 25, so the rect form is x 10, y 20, width 30, height 5.
constexpr std::array<float, 8> kMoved{10, 20, 40, 20, 40, 25, 10, 25};          // rect 10,20 30x5
// Only the second corner differs from kMoved: its y is 21 instead of 20, so the top edge is not
// horizontal.
constexpr std::array<float, 8> kSkewed{10, 20, 40, 21, 40, 25, 10, 25};         // not a rectangle

TEST(SourceEditTest, ReplacesOnlyThePositionArray) {
  struct Case {
    const char* mWhat;
    const char* mText;
    int mLine;
    // Four x, y corner pairs in the same order as kMoved.
    std::array<float, 8> mQuad;
    const char* mExpected;  // null: refused, text unchanged
  } cases[] = {
      {"a rect with other arrays on its line", "// c\n{\"a\": [1], \"rect\": [0, 0, 1, 1], \"b\": [2]}\n", 2, kMoved,
       "// c\n{\"a\": [1], \"rect\": [10, 20, 30, 5], \"b\": [2]}\n"},
      {"a rect over several lines", "{\n \"rect\": [\n  0,\n  0,\n  1,\n  1\n ],\n \"x\": 1\n}\n", 2, kMoved,
       "{\n \"rect\": [10, 20, 30, 5],\n \"x\": 1\n}\n"},
      {"a quad keeps its eight numbers", "{\"quad\": [0,0,1,0,1,1,0,1] /* keep */}\n", 1, kMoved,
       "{\"quad\": [10, 20, 40, 20, 40, 25, 10, 25] /* keep */}\n"},
      {"a rect whose corners leave the rectangle becomes a quad", "{\"rect\": [0, 0, 1, 1]}\n", 1, kSkewed,
       "{\"quad\": [10, 20, 40, 21, 40, 25, 10, 25]}\n"},
      {"fractions in their shortest form", "{\"rect\": [0, 0, 1, 1]}\n", 1,
       {0.5f, 0.25f, 2.5f, 0.25f, 2.5f, 1.25f, 0.5f, 1.25f}, "{\"rect\": [0.5, 0.25, 2, 1]}\n"},
      {"a line without an array", "{\n\"rect\": [0, 0, 1, 1]}\n", 1, kMoved, nullptr},
      {"a line past the end", "{}\n", 9, kMoved, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.mText, error;
    // The edit is made in place on text. On a refusal, error must be filled and text must stay
    // exactly as given.
    const bool ok = ReplaceQuadInSource(text, c.mLine, c.mQuad, error);
    if (c.mExpected == nullptr) {
      EXPECT_FALSE(ok) << c.mWhat;
      EXPECT_FALSE(error.empty()) << c.mWhat;
      EXPECT_EQ(text, c.mText) << c.mWhat << ": unchanged";
    } else {
      EXPECT_TRUE(ok) << c.mWhat << ": " << error;
      EXPECT_EQ(text, c.mExpected) << c.mWhat;
    }
  }
}

}  // namespace
}  // namespace Kivo
