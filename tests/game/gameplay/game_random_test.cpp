// The game's random generator and transforms: exact values the levels rely on.
#include <gtest/gtest.h>

#include <limits>

#include "game/gameplay/game_app.h"
#include "game/gameplay/game_random.h"

namespace {

TEST(GameRandomTest, RandomFollowsTheFixedRecurrence) {
  GameRandom random;
  random.Seed(0);
  // Seeded with 0, a draw with n = 0 returns 0 and must leave the state where it was.
  EXPECT_EQ(random.Random(0), 0u);
  EXPECT_EQ(random.GetState(), 0u) << "Random(0) must not advance the state";
  // From state 0, Random(10) gives 5 and moves the state to 512344345, the input of the wrapped
  // step checked next.
  EXPECT_EQ(random.Random(10), 5u);
  EXPECT_EQ(random.GetState(), 512344345u);
  // The next step wraps in 32 bits: ((512344345 * 123455) mod 2^32 >> 1) + 512344345.
  uint32_t expected = ((512344345u * 123455u) >> 1) + 512344345u;
  // Only the new state is checked here; the value drawn with n = 7 is ignored.
  random.Random(7);
  EXPECT_EQ(random.GetState(), expected);
  // Bit 31 is always clear, whatever n.
  random.Seed(0xFFFFFFFFu);
  // A thousand draws from an all-ones seed with the largest n must all stay below 2^31.
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random.Random(0xFFFFFFFFu), 0x80000000u);
}

TEST(GameRandomTest, RandomRangeStaysInsideAndSkipsEmptySpans) {
  GameRandom random;
  random.Seed(12345);
  // The span here is 0.00005, below the 0.0001 cutoff, so `from` comes back unchanged.
  EXPECT_FLOAT_EQ(random.RandomRange(2.0f, 2.00005f), 2.0f);
  EXPECT_EQ(random.GetState(), 12345u) << "a span below 0.0001 must not advance the state";
  struct Case { float from, to; } cases[] = {{0, 1}, {-5, 5}, {100, 100.5f}, {0, 0.0002f}};
  for (const Case& c : cases) {
    for (int i = 0; i < 500; ++i) {
      float v = random.RandomRange(c.from, c.to);
      EXPECT_GE(v, c.from);
      // The 1e-4 slack on the upper bound leaves room for rounding, which matters for the {0,
      // 0.0002} span.
      EXPECT_LT(v, c.to + 1e-4f);
    }
  }
  // Bad spans return `from` without dividing by zero or overflowing.
  EXPECT_FLOAT_EQ(random.RandomRange(0, 1e30f), 0.0f);
  EXPECT_FLOAT_EQ(random.RandomRange(1, std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(GameTransformsTest, LookAtAndProjections) {
  const float eye[3] = {0, 0, -1}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  Kivo::Matrix4 view = MakeLookAt(eye, target, up);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(view.m[r][c], (r == c || (r == 3 && c == 2)) ? 1.0f : 0.0f) << r << "," << c;
  Kivo::Matrix4 ortho = MakeWindowProjection(800, 600);
  EXPECT_FLOAT_EQ(ortho.m[0][0], 2.0f / 800);
  EXPECT_FLOAT_EQ(ortho.m[1][1], 2.0f / 600);
  EXPECT_FLOAT_EQ(ortho.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(ortho.m[3][3], 1.0f);
  Kivo::Matrix4 persp = MakeSceneProjection(800, 600);
  EXPECT_FLOAT_EQ(persp.m[2][2], 10.0f / 9.0f);
  EXPECT_FLOAT_EQ(persp.m[3][2], -10.0f / 9.0f);
  // A 1 at m[2][3] and a 0 at m[3][3] carry depth into w for the perspective divide.
  EXPECT_FLOAT_EQ(persp.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(persp.m[3][3], 0.0f);
  // A zero size gives no division by zero.
  EXPECT_FLOAT_EQ(MakeWindowProjection(0, 0).m[0][0], 0.0f);
}

}  // namespace
