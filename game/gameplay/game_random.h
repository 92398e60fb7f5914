// GameRandom: the game's own random generator, one unsigned 32-bit state word. Every
// operation is exact 32-bit arithmetic, so a seed replays the same sequence on every
// machine (levels place items and effects with it).
#pragma once

#include <cstdint>

class GameRandom {
 public:
  void Seed(uint32_t seed) { mState = seed; }
  uint32_t GetState() const { return mState; }
  // A value in [0, n), bit 31 clear; 0 without touching the state when n is 0.
  uint32_t Random(uint32_t n);
  // A value in [from, to) with a resolution of 0.0001 when to > from; `from` without
  // touching the state when (to - from) * 10000 truncates to 0.
  float RandomRange(float from, float to);

 private:
  void Advance() { mState = ((mState * 123455u) >> 1) + 512344345u; }
  uint32_t mState = 0;
};
