// Stretched blits. The filtered form is a separable resample on premultiplied colour:
// the column and row taps are built once per geometry (BuildAxis; kept per thread for
// the next call); then, row by row, the source rows a destination row needs are
// premultiplied and filtered horizontally into a small ring of rows (each source row
// once), the ring rows are combined vertically, and the result is written with the
// writer's blend. The row steps run in the kernels of stretch_filter.h;
// StretchFilteredReference is the same arithmetic pixel by pixel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/raster/kernel_level.h"
#include "engine/graphics/raster/stretch_filter.h"
#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo::raster {

namespace stretch {

namespace {

// floor and ceil for values inside the int range (source coordinates are), without
// a library call.
inline int FloorToInt(double x) {
  int i = static_cast<int>(x);
  return i - (static_cast<double>(i) > x);
}
inline int CeilToInt(double x) {
  int i = static_cast<int>(x);
  return i + (static_cast<double>(i) < x);
}

// Rounds the real weights w[0..n) (each in [0, 1], summing to 1) to integers summing
// to exactly 256; halves round up (as lround does for values >= 0).
void QuantizeWeights(const double* w, int n, uint32_t* out) {
  int total = 0, largest = 0;
  for (int k = 0; k < n; ++k) {
    double x = w[k] * 256.0;
    int i = static_cast<int>(x);
    out[k] = static_cast<uint32_t>(i + (x - i >= 0.5));
    total += static_cast<int>(out[k]);
    if (out[k] > out[largest]) largest = k;
  }
  out[largest] = static_cast<uint32_t>(static_cast<int>(out[largest]) + 256 - total);
}

}  // namespace

AxisFilter BuildAxis(int outCount, double srcStart, double srcLen, int lo, int hi) {
  AxisFilter f;
  f.mTaps.resize(outCount);
  const double scale = srcLen / outCount;  // source px per output px
  f.mWeights.reserve(static_cast<size_t>(outCount) *
                     (scale >= 1.0 ? 2 + static_cast<size_t>(std::min(scale, 64.0)) : 2));
  std::vector<double> real(8);
  std::vector<uint32_t> q(8);
  for (int j = 0; j < outCount; ++j) {
    Taps& t = f.mTaps[j];
    int n = 0;
    if (scale >= 1.0) {
      // Box filter: coverage of each source pixel by [a, b).
      double a = srcStart + j * scale, b = a + scale;
      int first = std::clamp(FloorToInt(a), lo, hi - 1);
      int last = std::clamp(CeilToInt(b) - 1, first, hi - 1);
      t.mFirst = first;
      n = last - first + 1;
      if (static_cast<size_t>(n) > real.size()) {
        real.resize(n);
        q.resize(n);
      }
      double total = 0;
      for (int k = 0; k < n; ++k) {
        double cover =
            std::max(std::min<double>(b, first + k + 1) - std::max<double>(a, first + k), 0.0);
        real[k] = cover;
        total += cover;
      }
      if (total <= 0) {
        real[n - 1] = 1.0;
        total = 1.0;
      }
      for (int k = 0; k < n; ++k) real[k] /= total;
    } else {
      // Linear between the two nearest source pixel centres, edges held.
      double c = srcStart + (j + 0.5) * scale - 0.5;
      int i0 = FloorToInt(c);
      double frac = c - i0;
      int a = std::clamp(i0, lo, hi - 1), b = std::clamp(i0 + 1, lo, hi - 1);
      t.mFirst = a;
      real[0] = 1.0 - frac;
      real[1] = frac;
      n = b != a ? 2 : 1;
    }
    // Drop taps that round to nothing at either end.
    QuantizeWeights(real.data(), n, q.data());
    int b = 0, e = n;
    while (e - b > 1 && q[b] == 0) ++b;
    while (e - b > 1 && q[e - 1] == 0) --e;
    t.mFirst += b;
    t.mCount = e - b;
    t.mWeightOffset = static_cast<int>(f.mWeights.size());
    for (int k = b; k < e; ++k) f.mWeights.push_back(q[k]);
  }
  return f;
}

const Reciprocals& GetReciprocals() {
  static const Reciprocals kRecip;
  return kRecip;
}

}  // namespace stretch

namespace {

using stretch::AxisFilter;
using stretch::Taps;

// Where a stretch lands: the visible destination rectangle and the matching source
// interval (px, fractional), inside the source rectangle [lo, hi).
struct StretchGeometry {
  Rect mVisible;
  double mSrcX = 0, mSrcY = 0, mSrcW = 0, mSrcH = 0;
  int mLoX = 0, mHiX = 0, mLoY = 0, mHiY = 0;
};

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

// Back from premultiplied 8-bit lanes to ARGB.
inline uint32_t Unpremultiplied(uint64_t v, const stretch::Reciprocals& recip) {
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

// Visible area and source interval of a stretch; false when nothing is drawn (no
// pixels, a source rectangle outside the source, empty rectangles or visible area).
bool ComputeGeometry(const PixelBuffer& dest, const SourceBuffer& source, const Rect& destRect,
                     const Rect& srcRectIn, const Rect& clipIn, StretchGeometry* g) {
  Rect srcRect = srcRectIn.Intersection(Rect(0, 0, source.mWidth, source.mHeight));
  if (!dest.mBits || !source.mBits || srcRect != srcRectIn || srcRect.mWidth <= 0 ||
      srcRect.mHeight <= 0 || destRect.mWidth <= 0 || destRect.mHeight <= 0)
    return false;
  Rect clip = clipIn.Intersection(Rect(0, 0, dest.mWidth, dest.mHeight));
  Rect vis = destRect.Intersection(clip);
  if (vis.mWidth <= 0 || vis.mHeight <= 0) return false;
  const double sx = static_cast<double>(srcRect.mWidth) / destRect.mWidth;
  const double sy = static_cast<double>(srcRect.mHeight) / destRect.mHeight;
  g->mVisible = vis;
  g->mSrcX = srcRect.mX + sx * (vis.mX - destRect.mX);
  g->mSrcY = srcRect.mY + sy * (vis.mY - destRect.mY);
  g->mSrcW = srcRect.mWidth + sx * (vis.mWidth - destRect.mWidth);
  g->mSrcH = srcRect.mHeight + sy * (vis.mHeight - destRect.mHeight);
  if (!(g->mSrcW > 0) || !(g->mSrcH > 0)) return false;
  g->mLoX = srcRect.mX;
  g->mHiX = srcRect.mX + srcRect.mWidth;
  g->mLoY = srcRect.mY;
  g->mHiY = srcRect.mY + srcRect.mHeight;
  return true;
}

// Nearest sampling: column trunc(srcX + j * srcW / visW), row likewise, clamped into
// the source rectangle.
void StretchNearest(const PixelBuffer& dest, const SourceBuffer& source, const StretchGeometry& g,
                    const PixelWriter& writer) {
  const Rect& vis = g.mVisible;
  std::vector<int> columns(vis.mWidth);
  for (int j = 0; j < vis.mWidth; ++j)
    columns[j] =
        std::clamp(static_cast<int>(g.mSrcX + j * g.mSrcW / vis.mWidth), g.mLoX, g.mHiX - 1);
  for (int i = 0; i < vis.mHeight; ++i) {
    int sr = std::clamp(static_cast<int>(g.mSrcY + i * g.mSrcH / vis.mHeight), g.mLoY, g.mHiY - 1);
    const uint32_t* s = source.mBits + static_cast<size_t>(sr) * source.mWidth;
    uint32_t* d = dest.mBits + static_cast<size_t>(vis.mY + i) * dest.mWidth + vis.mX;
    for (int j = 0; j < vis.mWidth; ++j) {
      uint32_t p = s[columns[j]];
      if (p >> 24) d[j] = writer(d[j], p);
    }
  }
}

// Source index range [lo, hi) the taps of an axis read.
void TapRange(const AxisFilter& f, int* lo, int* hi) {
  *lo = f.mTaps.front().mFirst;
  *hi = *lo + 1;
  for (const Taps& t : f.mTaps) {
    *lo = std::min(*lo, t.mFirst);
    *hi = std::max(*hi, t.mFirst + t.mCount);
  }
}

// The filtered stretch pixel by pixel: every source row the vertical taps use is
// filtered horizontally into a full intermediate image first.
void StretchFilteredReference(const PixelBuffer& dest, const SourceBuffer& source,
                              const StretchGeometry& g, const PixelWriter& writer) {
  const Rect& vis = g.mVisible;
  const AxisFilter fx = stretch::BuildAxis(vis.mWidth, g.mSrcX, g.mSrcW, g.mLoX, g.mHiX);
  const AxisFilter fy = stretch::BuildAxis(vis.mHeight, g.mSrcY, g.mSrcH, g.mLoY, g.mHiY);
  int rowLo, rowHi, colLo, colHi;
  TapRange(fy, &rowLo, &rowHi);
  TapRange(fx, &colLo, &colHi);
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
  const stretch::Reciprocals& recip = stretch::GetReciprocals();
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
      d[j] = writer(d[j], Unpremultiplied(v, recip));
    }
  }
}

// The filtered stretch through row kernels. Source rows are filtered horizontally
// into a ring of as many rows as the widest vertical tap set; a ring row is reused
// while later destination rows still read it, so each source row is premultiplied and
// filtered once per call.
// The taps of one call and the buffers of the row pipeline. Kept per thread from call
// to call: a stretch repeated with the same geometry (the usual case, frame after
// frame) reuses its taps, and the buffers are only allocated when they grow.
struct RowPipeline {
  // Geometry the taps were built for.
  const stretch::RowKernels* mKernels = nullptr;
  int mVisW = -1, mLoX = 0, mHiX = 0, mVisH = -1, mLoY = 0, mHiY = 0;
  double mSrcX = 0, mSrcW = 0, mSrcY = 0, mSrcH = 0;
  stretch::HorizontalPlan mPlan;
  int mColLo = 0, mCols = 0;
  AxisFilter mRowsFilter;
  int mRingRows = 1;
  // Buffers.
  std::vector<uint32_t> mPre;
  std::vector<uint16_t> mRing;
  std::vector<int> mRingSource;
  std::vector<const uint16_t*> mTapRows;
  std::vector<uint16_t> mTapWeights;
  std::vector<uint32_t> mLine;

  void Prepare(const stretch::RowKernels& kernels, const StretchGeometry& g) {
    const Rect& vis = g.mVisible;
    if (&kernels != mKernels || vis.mWidth != mVisW || g.mSrcX != mSrcX || g.mSrcW != mSrcW ||
        g.mLoX != mLoX || g.mHiX != mHiX) {
      mKernels = &kernels;
      mVisW = vis.mWidth;
      mSrcX = g.mSrcX;
      mSrcW = g.mSrcW;
      mLoX = g.mLoX;
      mHiX = g.mHiX;
      BuildColumns(stretch::BuildAxis(vis.mWidth, g.mSrcX, g.mSrcW, g.mLoX, g.mHiX));
    }
    if (vis.mHeight != mVisH || g.mSrcY != mSrcY || g.mSrcH != mSrcH || g.mLoY != mLoY ||
        g.mHiY != mHiY) {
      mVisH = vis.mHeight;
      mSrcY = g.mSrcY;
      mSrcH = g.mSrcH;
      mLoY = g.mLoY;
      mHiY = g.mHiY;
      mRowsFilter = stretch::BuildAxis(vis.mHeight, g.mSrcY, g.mSrcH, g.mLoY, g.mHiY);
      // A power of two at least as large as the widest vertical tap set, so that a row's
      // slot is a mask rather than a division.
      int widest = 1;
      for (const Taps& t : mRowsFilter.mTaps) widest = std::max(widest, t.mCount);
      mRingRows = 1;
      while (mRingRows < widest) mRingRows *= 2;
    }
    // Zero (or earlier, finite) pixels past the source columns serve the padded taps,
    // which have weight 0, and the wide loads of the last taps.
    mPre.resize(static_cast<size_t>(mCols) + mPlan.mTaps + 32);
    mRing.resize(static_cast<size_t>(mPlan.mOutCount) * 4 * mRingRows);
    mRingSource.assign(mRingRows, -1);
    mTapRows.resize(mRingRows);
    mTapWeights.resize(mRingRows);
    mLine.resize(mPlan.mOutCount);
  }

  void BuildColumns(const AxisFilter& fx) {
    int colHi;
    TapRange(fx, &mColLo, &colHi);
    mCols = colHi - mColLo;
    stretch::HorizontalPlan& plan = mPlan;
    plan.mOutCount = (mVisW + 15) & ~15;
    int taps = 2;
    for (const Taps& t : fx.mTaps) taps = std::max(taps, (t.mCount + 1) & ~1);
    plan.mTaps = taps;
    plan.mIndex.assign(plan.mOutCount, 0);
    plan.mWeights.assign(static_cast<size_t>(plan.mOutCount) * taps, 0);
    for (int j = 0; j < mVisW; ++j) {
      const Taps& t = fx.mTaps[j];
      plan.mIndex[j] = t.mFirst - mColLo;
      for (int k = 0; k < t.mCount; ++k)
        plan.mWeights[static_cast<size_t>(j) * taps + k] =
            static_cast<uint16_t>(fx.mWeights[t.mWeightOffset + k]);
    }
    if (mKernels->mPrepare) mKernels->mPrepare(plan);
  }
};

// The filtered stretch through row kernels. Source rows are filtered horizontally
// into a ring of as many rows as the widest vertical tap set; a ring row is reused
// while later destination rows still read it, so each source row is premultiplied and
// filtered once per call.
void StretchFilteredRows(const stretch::RowKernels& kernels, const PixelBuffer& dest,
                         const SourceBuffer& source, const StretchGeometry& g,
                         const PixelWriter& writer) {
  thread_local RowPipeline pipe;
  pipe.Prepare(kernels, g);
  const Rect& vis = g.mVisible;
  const AxisFilter& fy = pipe.mRowsFilter;
  const stretch::HorizontalPlan& plan = pipe.mPlan;
  const int colLo = pipe.mColLo, cols = pipe.mCols, ringRows = pipe.mRingRows;
  const size_t rowLanes = static_cast<size_t>(plan.mOutCount) * 4;
  uint32_t* pre = pipe.mPre.data();
  uint16_t* ring = pipe.mRing.data();
  int* ringSource = pipe.mRingSource.data();
  const uint16_t** tapRows = pipe.mTapRows.data();
  uint16_t* tapWeights = pipe.mTapWeights.data();
  uint32_t* line = pipe.mLine.data();
  const bool normal = writer.mMode == WriteMode::kNormal;
  const bool fused = plan.mFused && kernels.mPremultiplyHorizontal;
  const stretch::Reciprocals& recip = stretch::GetReciprocals();

  for (int i = 0; i < vis.mHeight; ++i) {
    const Taps& t = fy.mTaps[i];
    for (int k = 0; k < t.mCount; ++k) {
      const int row = t.mFirst + k;
      const int slot = (row - g.mLoY) & (ringRows - 1);
      uint16_t* ringRow = ring + rowLanes * slot;
      if (ringSource[slot] != row) {
        const uint32_t* src = source.mBits + static_cast<size_t>(row) * source.mWidth + colLo;
        if (fused) {
          kernels.mPremultiplyHorizontal(plan, src, cols, ringRow);
        } else {
          kernels.mPremultiply(src, pre, cols);
          kernels.mHorizontal(plan, pre, ringRow);
        }
        ringSource[slot] = row;
      }
      tapRows[k] = ringRow;
      tapWeights[k] = static_cast<uint16_t>(fy.mWeights[t.mWeightOffset + k]);
    }
    uint32_t* d = dest.mBits + static_cast<size_t>(vis.mY + i) * dest.mWidth + vis.mX;
    if (normal && kernels.mVerticalWriteNormal) {
      kernels.mVerticalWriteNormal(tapRows, tapWeights, t.mCount, vis.mWidth, d, *writer.mWeights);
      continue;
    }
    kernels.mVertical(tapRows, tapWeights, t.mCount, plan.mOutCount, line);
    if (normal) {
      kernels.mWriteNormal(d, line, vis.mWidth, *writer.mWeights);
    } else {
      for (int j = 0; j < vis.mWidth; ++j)
        if (line[j] >> 24) d[j] = writer(d[j], stretch::Unpremultiply(line[j], recip));
    }
  }
}

const stretch::RowKernels* KernelsFor(StretchPath path) {
  switch (path) {
    case StretchPath::kReference:
      return nullptr;
    case StretchPath::kPortable:
      return &stretch::PortableKernels();
    case StretchPath::kAvx2:
      return stretch::Avx2Kernels();
    case StretchPath::kAvx512:
      return stretch::Avx512Kernels();
    case StretchPath::kAuto:
      break;
  }
  const KernelLevel level = ActiveKernelLevel();
  if (level >= KernelLevel::kAvx512)
    if (const stretch::RowKernels* k = stretch::Avx512Kernels()) return k;
  if (level >= KernelLevel::kAvx2)
    if (const stretch::RowKernels* k = stretch::Avx2Kernels()) return k;
  return &stretch::PortableKernels();
}

}  // namespace

bool StretchPathAvailable(StretchPath path) {
  return path == StretchPath::kReference || KernelsFor(path) != nullptr;
}

void StretchBlit(const PixelBuffer& dest, const SourceBuffer& source, const Rect& destRect,
                 const Rect& srcRect, const Rect& clip, bool fast, const PixelWriter& writer,
                 StretchPath path) {
  StretchGeometry g;
  if (!ComputeGeometry(dest, source, destRect, srcRect, clip, &g)) return;
  if (fast) {
    StretchNearest(dest, source, g, writer);
    return;
  }
  if (path == StretchPath::kReference) {
    StretchFilteredReference(dest, source, g, writer);
    return;
  }
  const stretch::RowKernels* kernels = KernelsFor(path);
  StretchFilteredRows(kernels ? *kernels : *KernelsFor(StretchPath::kAuto), dest, source, g,
                      writer);
}

}  // namespace Kivo::raster
