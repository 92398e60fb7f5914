// PixelWriter: the blend a software blit writes its (sampled) source colour with,
// chosen once per call from the draw mode, the modulation colour and the source flags.
#pragma once

#include <cstdint>

#include "engine/graphics/draw_mode.h"
#include "engine/graphics/raster/blend.h"

namespace Kivo::raster {

enum class WriteMode { kNormal, kNormalModulated, kAdditive, kAdditiveModulated };

struct PixelWriter {
  WriteMode mMode = WriteMode::kNormal;
  Modulation mMod;
  const BlendWeights* mWeights = nullptr;
  const uint8_t* mSaturation = nullptr;  // 512 entries

  static PixelWriter Make(int drawMode, const Modulation& mod, const uint8_t* saturation) {
    PixelWriter w;
    w.mMod = mod;
    w.mWeights = &GetBlendWeights();
    w.mSaturation = saturation;
    if (drawMode == DRAW_MODE_ADDITIVE)
      w.mMode = mod.mWhite ? WriteMode::kAdditive : WriteMode::kAdditiveModulated;
    else
      w.mMode = mod.mWhite ? WriteMode::kNormal : WriteMode::kNormalModulated;
    return w;
  }

  // Blends s (ARGB, its own alpha) onto d. Sampled pixels carry partial alpha, so the
  // additive forms weight by the source alpha.
  inline uint32_t operator()(uint32_t d, uint32_t s) const {
    switch (mMode) {
      case WriteMode::kNormal: return BlendNormal(d, s, *mWeights);
      case WriteMode::kNormalModulated: return BlendNormalModulated(d, s, mMod, *mWeights);
      case WriteMode::kAdditive: return BlendAdditiveAlpha(d, s, mSaturation);
      case WriteMode::kAdditiveModulated:
        return BlendAdditiveModulated(d, s, mMod, true, mSaturation);
    }
    return d;
  }
};

// Bilinear sample of 4 taps with 8-bit fractions fu, fv (0..255); each tap weighted by
// its own alpha. Returns 0 (transparent) when the weighted alpha is 0.
inline uint32_t BilinearAlphaWeighted(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11,
                                      uint32_t fu, uint32_t fv) {
  if (((p00 | p10 | p01 | p11) >> 24) == 0) return 0;  // all four transparent
  uint32_t w00 = (256 - fu) * (256 - fv), w10 = fu * (256 - fv), w01 = (256 - fu) * fv,
           w11 = fu * fv;
  if ((p00 & p10 & p01 & p11) >> 24 == 255) {
    // All four opaque: plain weights (sum 65536).
    auto ch = [&](int shift) {
      return (((p00 >> shift) & 0xFF) * w00 + ((p10 >> shift) & 0xFF) * w10 +
              ((p01 >> shift) & 0xFF) * w01 + ((p11 >> shift) & 0xFF) * w11) >> 16;
    };
    return 0xFF000000u | (ch(16) << 16) | (ch(8) << 8) | ch(0);
  }
  uint32_t a00 = (p00 >> 24) * w00, a10 = (p10 >> 24) * w10, a01 = (p01 >> 24) * w01,
           a11 = (p11 >> 24) * w11;
  uint32_t asum = a00 + a10 + a01 + a11;  // <= 255 * 65536
  if (asum == 0) return 0;
  // Each product below is < 2^32: the a-weights sum to at most 255 * 65536.
  auto ch = [&](int shift) {
    uint64_t c = static_cast<uint64_t>((p00 >> shift) & 0xFF) * a00 +
                 static_cast<uint64_t>((p10 >> shift) & 0xFF) * a10 +
                 static_cast<uint64_t>((p01 >> shift) & 0xFF) * a01 +
                 static_cast<uint64_t>((p11 >> shift) & 0xFF) * a11;
    return static_cast<uint32_t>(c / asum);
  };
  return ((asum >> 16) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

}  // namespace Kivo::raster
