#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo::raster {

namespace {

// Resampling taps of one output pixel: source indices [mFirst, mFirst + mCount) with
// weights summing to 1.
struct Taps {
  int mFirst = 0;
  int mCount = 0;
  int mWeightOffset = 0;
};

struct AxisFilter {
  std::vector<Taps> mTaps;
  std::vector<float> mWeights;
};

// Output pixels [0, outCount) of an axis whose source interval is [srcStart,
// srcStart + srcLen) (px, may be fractional) inside source indices [lo, hi).
AxisFilter BuildAxis(int outCount, double srcStart, double srcLen, int lo, int hi) {
  AxisFilter f;
  f.mTaps.resize(outCount);
  const double scale = srcLen / outCount;  // source px per output px
  for (int j = 0; j < outCount; ++j) {
    Taps& t = f.mTaps[j];
    t.mWeightOffset = static_cast<int>(f.mWeights.size());
    if (scale >= 1.0) {
      // Box filter: coverage of each source pixel by [a, b).
      double a = srcStart + j * scale, b = a + scale;
      int first = std::clamp(static_cast<int>(std::floor(a)), lo, hi - 1);
      int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, hi - 1);
      t.mFirst = first;
      t.mCount = last - first + 1;
      double total = 0;
      for (int k = first; k <= last; ++k) {
        double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
        cover = std::max(cover, 0.0);
        f.mWeights.push_back(static_cast<float>(cover));
        total += cover;
      }
      if (total <= 0) {
        f.mWeights.back() = 1.0f;
        total = 1.0;
      }
      for (int k = 0; k < t.mCount; ++k)
        f.mWeights[t.mWeightOffset + k] = static_cast<float>(f.mWeights[t.mWeightOffset + k] / total);
    } else {
      // Linear between the two nearest source pixel centres, edges held.
      double c = srcStart + (j + 0.5) * scale - 0.5;
      int i0 = static_cast<int>(std::floor(c));
      double frac = c - i0;
      int a = std::clamp(i0, lo, hi - 1), b = std::clamp(i0 + 1, lo, hi - 1);
      if (a == b) {
        t.mFirst = a;
        t.mCount = 1;
        f.mWeights.push_back(1.0f);
      } else {
        t.mFirst = a;
        t.mCount = 2;
        f.mWeights.push_back(static_cast<float>(1.0 - frac));
        f.mWeights.push_back(static_cast<float>(frac));
      }
    }
  }
  return f;
}

// Alpha-weighted colour, 0..255 per channel, colour premultiplied by alpha / 255.
struct Premul {
  float mA = 0, mR = 0, mG = 0, mB = 0;
};

}  // namespace

void StretchBlit(const PixelBuffer& dest, const SourceBuffer& source, const Rect& destRect,
                 const Rect& srcRectIn, const Rect& clipIn, bool fast,
                 const PixelWriter& writer) {
  Rect srcRect = srcRectIn.Intersection(Rect(0, 0, source.mWidth, source.mHeight));
  if (!dest.mBits || !source.mBits || srcRect != srcRectIn || srcRect.mWidth <= 0 ||
      srcRect.mHeight <= 0 || destRect.mWidth <= 0 || destRect.mHeight <= 0)
    return;
  Rect clip = clipIn.Intersection(Rect(0, 0, dest.mWidth, dest.mHeight));
  Rect vis = destRect.Intersection(clip);
  if (vis.mWidth <= 0 || vis.mHeight <= 0) return;
  const double sx = static_cast<double>(srcRect.mWidth) / destRect.mWidth;
  const double sy = static_cast<double>(srcRect.mHeight) / destRect.mHeight;
  const double srcX = srcRect.mX + sx * (vis.mX - destRect.mX);
  const double srcY = srcRect.mY + sy * (vis.mY - destRect.mY);
  const double srcW = srcRect.mWidth + sx * (vis.mWidth - destRect.mWidth);
  const double srcH = srcRect.mHeight + sy * (vis.mHeight - destRect.mHeight);
  if (!(srcW > 0) || !(srcH > 0)) return;
  const int loX = srcRect.mX, hiX = srcRect.mX + srcRect.mWidth;
  const int loY = srcRect.mY, hiY = srcRect.mY + srcRect.mHeight;

  if (fast) {
    std::vector<int> columns(vis.mWidth);
    for (int j = 0; j < vis.mWidth; ++j)
      columns[j] = std::clamp(static_cast<int>(srcX + j * srcW / vis.mWidth), loX, hiX - 1);
    for (int i = 0; i < vis.mHeight; ++i) {
      int sr = std::clamp(static_cast<int>(srcY + i * srcH / vis.mHeight), loY, hiY - 1);
      const uint32_t* s = source.mBits + static_cast<size_t>(sr) * source.mWidth;
      uint32_t* d = dest.mBits + static_cast<size_t>(vis.mY + i) * dest.mWidth + vis.mX;
      for (int j = 0; j < vis.mWidth; ++j) {
        uint32_t p = s[columns[j]];
        if (p >> 24) d[j] = writer(d[j], p);
      }
    }
    return;
  }

  const AxisFilter fx = BuildAxis(vis.mWidth, srcX, srcW, loX, hiX);
  const AxisFilter fy = BuildAxis(vis.mHeight, srcY, srcH, loY, hiY);
  int rowLo = hiY, rowHi = loY;
  for (const Taps& t : fy.mTaps) {
    rowLo = std::min(rowLo, t.mFirst);
    rowHi = std::max(rowHi, t.mFirst + t.mCount);
  }
  // Horizontal pass over the source rows the vertical taps use.
  const int rows = rowHi - rowLo;
  std::vector<Premul> mid(static_cast<size_t>(rows) * vis.mWidth);
  for (int r = 0; r < rows; ++r) {
    const uint32_t* s = source.mBits + static_cast<size_t>(rowLo + r) * source.mWidth;
    Premul* out = mid.data() + static_cast<size_t>(r) * vis.mWidth;
    for (int j = 0; j < vis.mWidth; ++j) {
      const Taps& t = fx.mTaps[j];
      const float* w = fx.mWeights.data() + t.mWeightOffset;
      Premul acc;
      for (int k = 0; k < t.mCount; ++k) {
        uint32_t p = s[t.mFirst + k];
        float a = static_cast<float>(p >> 24) * w[k];
        acc.mA += a;
        acc.mR += static_cast<float>((p >> 16) & 0xFF) * a;
        acc.mG += static_cast<float>((p >> 8) & 0xFF) * a;
        acc.mB += static_cast<float>(p & 0xFF) * a;
      }
      out[j] = acc;
    }
  }
  // Vertical pass and write.
  std::vector<Premul> line(vis.mWidth);
  for (int i = 0; i < vis.mHeight; ++i) {
    const Taps& t = fy.mTaps[i];
    const float* w = fy.mWeights.data() + t.mWeightOffset;
    std::fill(line.begin(), line.end(), Premul{});
    for (int k = 0; k < t.mCount; ++k) {
      const Premul* m = mid.data() + static_cast<size_t>(t.mFirst + k - rowLo) * vis.mWidth;
      const float wk = w[k];
      for (int j = 0; j < vis.mWidth; ++j) {
        line[j].mA += m[j].mA * wk;
        line[j].mR += m[j].mR * wk;
        line[j].mG += m[j].mG * wk;
        line[j].mB += m[j].mB * wk;
      }
    }
    uint32_t* d = dest.mBits + static_cast<size_t>(vis.mY + i) * dest.mWidth + vis.mX;
    for (int j = 0; j < vis.mWidth; ++j) {
      const Premul& p = line[j];
      uint32_t a = static_cast<uint32_t>(std::clamp(p.mA + 0.5f, 0.0f, 255.0f));
      if (a == 0) continue;
      float inv = 1.0f / p.mA;
      auto ch = [&](float c) {
        return static_cast<uint32_t>(std::clamp(c * inv + 0.5f, 0.0f, 255.0f));
      };
      uint32_t px = (a << 24) | (ch(p.mR) << 16) | (ch(p.mG) << 8) | ch(p.mB);
      d[j] = writer(d[j], px);
    }
  }
}

}  // namespace Kivo::raster
