/*
 * Provides a float inverse square root, whole-pixel snapping, and a replaceable random source that
 * falls back to a fixed-seed generator.
 */
#include "game/scene/scene_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

float InvSqrtApprox(float x) {
  const uint32_t i = std::bit_cast<uint32_t>(x);
  const float y0 = std::bit_cast<float>(static_cast<uint32_t>(0xBE800000u - i) >> 1);
  return static_cast<float>(y0 * (1.47f - 0.47f * x * y0 * y0));
}

float SnapToWholePixels(float value, float pxPerUnit) {
  // The negated comparison also rejects a NaN scale.
  if (!(pxPerUnit >= 1.0f) || !std::isfinite(pxPerUnit) || !std::isfinite(value)) return value;
  // For example, value 0.503 with 200 px per unit gives round(100.6) = 101, so the result is
  // 0.505.
  const double px = std::round(static_cast<double>(value) * pxPerUnit);
  // A product too large for a reliable round trip returns the value unchanged.
  if (!(std::fabs(px) < 1e12)) return value;
  return static_cast<float>(px / pxPerUnit);
}

namespace {

SceneRandomRangeFunction& InstalledRandom() {
  static SceneRandomRangeFunction random;
  return random;
}

// Resolution 0.0001 like the game's generator; fixed seed so runs repeat.
float StandInRandomRange(float from, float to) {
  static std::minstd_rand engine(12345);
  const double span = (static_cast<double>(to) - from) * 10000.0;
  // A span under one step, including to <= from or NaN, returns from.
  if (!(span >= 1.0)) return from;
  const uint32_t steps = span >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(span);
  // With from 0 and to 1, steps is 10000, so the result lies between 0 and 0.9999.
  return from + static_cast<float>(engine() % steps) / 10000.0f;
}

}  // namespace

void SetSceneRandomRange(SceneRandomRangeFunction random) { InstalledRandom() = std::move(random); }

float SceneRandomRange(float from, float to) {
  const SceneRandomRangeFunction& random = InstalledRandom();
  return random ? random(from, to) : StandInRandomRange(from, to);
}
