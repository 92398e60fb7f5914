// Rectangle union: empty rectangles add nothing, edges far apart do not overflow.
#include "engine/base/rect.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

TEST(RectUnion, HoldsBothAndIgnoresEmptyOnes) {
  // Rect takes x, y, width and height, so (0,0,10,10) and (20,5,5,10) reach x 25 and y 15, giving
  // (0,0,25,15).
  struct Case {
    Rect a, b, expected;
  } cases[] = {
      {Rect(0, 0, 10, 10), Rect(20, 5, 5, 10), Rect(0, 0, 25, 15)},
      {Rect(5, 5, 2, 2), Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)},
      {Rect(), Rect(3, 4, 5, 6), Rect(3, 4, 5, 6)},
      {Rect(3, 4, 5, 6), Rect(100, 100, 0, 7), Rect(3, 4, 5, 6)},
      {Rect(1, 1, 0, 0), Rect(9, 9, 5, 0), Rect(0, 0, 0, 0)},
      {Rect(-0x7FFFFFFF, 0, 10, 1), Rect(0x7FFFFFF0, 0, 15, 1), Rect(-0x7FFFFFFF, 0, 0x7FFFFFFF, 1)},
  };
  // Union must give the same answer in both orders. Two empty rectangles give all zeros. When the
  // exact span is too wide for an int, the width is capped at 0x7FFFFFFF.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Union(c.b), c.expected);
    EXPECT_EQ(c.b.Union(c.a), c.expected);
  }
}

}  // namespace
}  // namespace Kivo
