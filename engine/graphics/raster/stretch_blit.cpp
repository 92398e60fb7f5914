#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo::raster {

namespace {

// Resampling taps of one output pixel: source indices [mFirst, mFirst + mCount) with
// integer weights summing to 256.
struct Taps {
  int mFirst = 0;
  int mCount = 0;
  int mWeightOffset = 0;
};

struct AxisFilter {
  std::vector<Taps> mTaps;
  std::vector<uint32_t> mWeights;
};

// Rounds the real weights w[0..n) (summing to 1) to integers summing to exactly 256.
void QuantizeWeights(const double* w, int n, uint32_t* out) {
  int total = 0, largest = 0;
  for (int k = 0; k < n; ++k) {
    out[k] = static_cast<uint32_t>(std::lround(w[k] * 256.0));
    total += static_cast<int>(out[k]);
    if (out[k] > out[largest]) largest = k;
  }
  out[largest] = static_cast<uint32_t>(static_cast<int>(out[largest]) + 256 - total);
}

// Output pixels [0, outCount) of an axis whose source interval is [srcStart,
// srcStart + srcLen) (px, may be fractional) inside source indices [lo, hi).
AxisFilter BuildAxis(int outCount, double srcStart, double srcLen, int lo, int hi) {
  AxisFilter f;
  f.mTaps.resize(outCount);
  const double scale = srcLen / outCount;  // source px per output px
  std::vector<double> real;
  for (int j = 0; j < outCount; ++j) {
    Taps& t = f.mTaps[j];
    real.clear();
    if (scale >= 1.0) {
      // Box filter: coverage of each source pixel by [a, b).
      double a = srcStart + j * scale, b = a + scale;
      int first = std::clamp(static_cast<int>(std::floor(a)), lo, hi - 1);
      int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, hi - 1);
      t.mFirst = first;
      double total = 0;
      for (int k = first; k <= last; ++k) {
        double cover = std::max(std::min<double>(b, k + 1) - std::max<double>(a, k), 0.0);
        real.push_back(cover);
        total += cover;
      }
      if (total <= 0) {
        real.back() = 1.0;
        total = 1.0;
      }
      for (double& w : real) w /= total;
    } else {
      // Linear between the two nearest source pixel centres, edges held.
      double c = srcStart + (j + 0.5) * scale - 0.5;
      int i0 = static_cast<int>(std::floor(c));
      double frac = c - i0;
      int a = std::clamp(i0, lo, hi - 1), b = std::clamp(i0 + 1, lo, hi - 1);
      t.mFirst = a;
      real.push_back(1.0 - frac);
      if (b != a) real.push_back(frac);
    }
    // Drop taps that round to nothing at either end.
    std::vector<uint32_t> q(real.size());
    QuantizeWeights(real.data(), static_cast<int>(real.size()), q.data());
    size_t b = 0, e = q.size();
    while (e - b > 1 && q[b] == 0) ++b;
    while (e - b > 1 && q[e - 1] == 0) --e;
    t.mFirst += static_cast<int>(b);
    t.mCount = static_cast<int>(e - b);
    t.mWeightOffset = static_cast<int>(f.mWeights.size());
    f.mWeights.insert(f.mWeights.end(), q.begin() + b, q.begin() + e);
  }
  return f;
}

// A pixel as four 16-bit lanes of one word: alpha << 48 | red << 32 | green << 16 |
// blue. Weighted sums of lanes holding at most 255 with weights summing to 256 never
// carry into the next lane.
inline uint64_t Premultiplied(uint32_t p) {
  uint64_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) {
    return 0x00FF000000000000ull | static_cast<uint64_t>((p >> 16) & 0xFF) << 32 |
           static_cast<uint64_t>((p >> 8) & 0xFF) << 16 | (p & 0xFF);
  }
  uint64_t r = (((p >> 16) & 0xFF) * a + 127) / 255;
  uint64_t g = (((p >> 8) & 0xFF) * a + 127) / 255;
  uint64_t b = ((p & 0xFF) * a + 127) / 255;
  return a << 48 | r << 32 | g << 16 | b;
}

// Lanes of a sum of 8.8 values rounded back to 8 bits.
inline uint64_t RoundLanes(uint64_t v) {
  return ((v + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
}

struct Reciprocals {
  uint32_t mValue[256];  // round(255 * 65536 / a)
  Reciprocals() {
    mValue[0] = 0;
    for (int a = 1; a < 256; ++a) mValue[a] = static_cast<uint32_t>((255u * 65536u + a / 2) / a);
  }
};

// Back from premultiplied 8-bit lanes to ARGB.
inline uint32_t Unpremultiplied(uint64_t v, const Reciprocals& recip) {
  uint32_t a = static_cast<uint32_t>(v >> 48);
  uint32_t r = static_cast<uint32_t>(v >> 32) & 0xFF, g = static_cast<uint32_t>(v >> 16) & 0xFF,
           b = static_cast<uint32_t>(v) & 0xFF;
  if (a != 255) {
    uint32_t m = recip.mValue[a];
    r = std::min<uint32_t>((r * m + 32768) >> 16, 255);
    g = std::min<uint32_t>((g * m + 32768) >> 16, 255);
    b = std::min<uint32_t>((b * m + 32768) >> 16, 255);
  }
  return a << 24 | r << 16 | g << 8 | b;
}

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
  int rowLo = hiY, rowHi = loY, colLo = hiX, colHi = loX;
  for (const Taps& t : fy.mTaps) {
    rowLo = std::min(rowLo, t.mFirst);
    rowHi = std::max(rowHi, t.mFirst + t.mCount);
  }
  for (const Taps& t : fx.mTaps) {
    colLo = std::min(colLo, t.mFirst);
    colHi = std::max(colHi, t.mFirst + t.mCount);
  }
  // Horizontal pass over the source rows the vertical taps use, on premultiplied
  // pixels; results rounded to 8-bit lanes.
  const int rows = rowHi - rowLo, cols = colHi - colLo;
  std::vector<uint64_t> pre(cols);
  std::vector<uint64_t> mid(static_cast<size_t>(rows) * vis.mWidth);
  for (int r = 0; r < rows; ++r) {
    const uint32_t* s = source.mBits + static_cast<size_t>(rowLo + r) * source.mWidth + colLo;
    for (int k = 0; k < cols; ++k) pre[k] = Premultiplied(s[k]);
    uint64_t* out = mid.data() + static_cast<size_t>(r) * vis.mWidth;
    for (int j = 0; j < vis.mWidth; ++j) {
      const Taps& t = fx.mTaps[j];
      const uint32_t* w = fx.mWeights.data() + t.mWeightOffset;
      const uint64_t* p = pre.data() + (t.mFirst - colLo);
      uint64_t acc = 0;
      for (int k = 0; k < t.mCount; ++k) acc += p[k] * w[k];
      out[j] = RoundLanes(acc);
    }
  }
  // Vertical pass, back to straight alpha, and write.
  static const Reciprocals kRecip;
  std::vector<uint64_t> line(vis.mWidth);
  for (int i = 0; i < vis.mHeight; ++i) {
    const Taps& t = fy.mTaps[i];
    const uint32_t* w = fy.mWeights.data() + t.mWeightOffset;
    std::fill(line.begin(), line.end(), 0);
    for (int k = 0; k < t.mCount; ++k) {
      const uint64_t* m = mid.data() + static_cast<size_t>(t.mFirst + k - rowLo) * vis.mWidth;
      const uint64_t wk = w[k];
      for (int j = 0; j < vis.mWidth; ++j) line[j] += m[j] * wk;
    }
    uint32_t* d = dest.mBits + static_cast<size_t>(vis.mY + i) * dest.mWidth + vis.mX;
    for (int j = 0; j < vis.mWidth; ++j) {
      uint64_t v = RoundLanes(line[j]);
      if ((v >> 48) == 0) continue;
      d[j] = writer(d[j], Unpremultiplied(v, kRecip));
    }
  }
}

}  // namespace Kivo::raster
