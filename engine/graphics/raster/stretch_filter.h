// Filtered stretch internals shared by the reference resampler and the row pipeline
// (stretch_blit.cpp) and its row kernels (portable C++ and AVX2).
//
// Pixel lanes. A premultiplied pixel is 32-bit packed like ARGB (blue in the low byte),
// each channel <= alpha. A resampled pixel between the two passes is four uint16 lanes
// in memory order blue, green, red, alpha, each 0..255. Every weighted sum is below
// 65536 (channels <= 255, weights of one output summing to 256), so sums never carry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/graphics/raster/blend.h"

namespace Kivo::raster::stretch {

// Resampling taps of one output pixel: source indices [mFirst, mFirst + mCount) with
// integer weights (in mWeights from mWeightOffset) summing to 256.
struct Taps {
  int mFirst = 0;
  int mCount = 0;
  int mWeightOffset = 0;
};

struct AxisFilter {
  std::vector<Taps> mTaps;
  std::vector<uint32_t> mWeights;
};

// Output pixels [0, outCount) of an axis whose source interval is [srcStart,
// srcStart + srcLen) (px, may be fractional) inside source indices [lo, hi): a box
// filter where the output is not larger than the source, linear between pixel centres
// (edges held) where it is larger.
AxisFilter BuildAxis(int outCount, double srcStart, double srcLen, int lo, int hi);

// (c * a + 127) / 255 per colour channel, alpha kept.
inline uint32_t Premultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  uint32_t r = (((p >> 16) & 0xFF) * a + 127) / 255;
  uint32_t g = (((p >> 8) & 0xFF) * a + 127) / 255;
  uint32_t b = ((p & 0xFF) * a + 127) / 255;
  return a << 24 | r << 16 | g << 8 | b;
}

// round(255 * 65536 / a) for a in 1..255, 0 for a = 0.
struct Reciprocals {
  uint32_t mValue[256];
  Reciprocals() {
    mValue[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) mValue[a] = (255u * 65536u + a / 2) / a;
  }
};
const Reciprocals& GetReciprocals();

// Back from a premultiplied pixel to ARGB: c = min(255, (c * recip(a) + 32768) >> 16).
inline uint32_t Unpremultiply(uint32_t v, const Reciprocals& recip) {
  uint32_t a = v >> 24;
  if (a == 255 || a == 0) return v;
  uint32_t m = recip.mValue[a];
  uint32_t r = std::min<uint32_t>((((v >> 16) & 0xFF) * m + 32768) >> 16, 255);
  uint32_t g = std::min<uint32_t>((((v >> 8) & 0xFF) * m + 32768) >> 16, 255);
  uint32_t b = std::min<uint32_t>(((v & 0xFF) * m + 32768) >> 16, 255);
  return a << 24 | r << 16 | g << 8 | b;
}

// The horizontal pass of one call: every output pixel reads mTaps (even) consecutive
// premultiplied source pixels from mIndex[j] with weights mWeights[j * mTaps ..]; taps
// beyond an output's own count have weight 0. mOutCount is a multiple of 16; outputs
// past the visible width read index 0 with zero weights.
struct HorizontalPlan {
  int mOutCount = 0;
  int mTaps = 2;
  std::vector<int32_t> mIndex;
  std::vector<uint16_t> mWeights;
  // Kernel-specific layouts, filled by RowKernels::mPrepare.
  std::vector<int16_t> mPairWeights;
  std::vector<int32_t> mBlockBase;
  std::vector<int32_t> mBlockPerm;
  std::vector<int16_t> mBlockWeights;
  // Per window block (AVX2): 1 when the plan has 2 taps and its 8 outputs read the
  // neighbouring pairs base + 2e, base + 2e + 1 (an exact halving), so the pair weights
  // apply to the window's pixels in place.
  std::vector<uint8_t> mBlockHalving;
  bool mFused = false;  // mPremultiplyHorizontal may serve this plan
};

// One implementation of the row steps. All of them give identical bytes.
struct RowKernels {
  // Fills plan.mPairWeights when the kernel needs its own weight layout (may be null).
  void (*mPrepare)(HorizontalPlan& plan);
  // out[i] = Premultiply(s[i]) for n pixels.
  void (*mPremultiply)(const uint32_t* s, uint32_t* out, int n);
  // out (4 lanes per pixel, plan.mOutCount pixels) from pre; pre holds at least
  // max(mIndex) + mTaps + 32 readable pixels.
  void (*mHorizontal)(const HorizontalPlan& plan, const uint32_t* pre, uint16_t* out);
  // out[j] = lanes of sum_k rows[k][j] * weights[k], rounded (+128 >> 8) and packed,
  // for n pixels (a multiple of 16).
  void (*mVertical)(const uint16_t* const* rows, const uint16_t* weights, int count, int n,
                    uint32_t* out);
  // d[j] = BlendNormal(d[j], Unpremultiply(v[j])) where v[j] has alpha > 0.
  void (*mWriteNormal)(uint32_t* d, const uint32_t* v, int n, const BlendWeights& bw);
  // mVertical then mWriteNormal in one step for n pixels (any n; rows hold n rounded up
  // to 16); may be null.
  void (*mVerticalWriteNormal)(const uint16_t* const* rows, const uint16_t* weights, int count,
                               int n, uint32_t* d, const BlendWeights& bw);
  // mPremultiply then mHorizontal straight from the cols source pixels of a row, for
  // plans with mFused set; may be null.
  void (*mPremultiplyHorizontal)(const HorizontalPlan& plan, const uint32_t* src, int cols,
                                 uint16_t* out);
};

const RowKernels& PortableKernels();
// Null when the CPU (or the build) lacks the instruction set (AVX2; AVX-512 F, BW and
// VL with AVX2).
const RowKernels* Avx2Kernels();
const RowKernels* Avx512Kernels();

}  // namespace Kivo::raster::stretch
