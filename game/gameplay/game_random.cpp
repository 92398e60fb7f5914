#include "game/gameplay/game_random.h"

#include <cmath>
#include <limits>

uint32_t GameRandom::Random(uint32_t n) {
  if (n == 0) return 0;
  Advance();
  return (mState % n) & 0x7FFFFFFFu;
}

float GameRandom::RandomRange(float from, float to) {
  // The span in units of 0.0001, truncated toward zero; NaN or out-of-range spans
  // count as 0 (no advance), so bad input never divides by zero.
  double scaled = (static_cast<double>(to) - static_cast<double>(from)) * 10000.0;
  if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) return from;
  int32_t span = static_cast<int32_t>(scaled);
  if (span == 0) return from;
  Advance();
  uint32_t r = (mState % static_cast<uint32_t>(span)) & 0x7FFFFFFFu;
  return from + static_cast<float>(r) / 10000.0f;
}
