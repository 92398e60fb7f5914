// Triangle rasterizer: scanline fill of triangles with affine attributes stepped in
// 16.16 fixed point, through a table of span routines generated from one template over
// (destination format, textured, blended, colour source, sampling).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/graphics/raster/blend.h"
#include "engine/graphics/raster/pixel_writer.h"
#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo::raster {

namespace {

// Bit values of the span routine index; the destination format sits above them in bits 5-6, so an
// index is at most 3 << 5 | 31 = 127.
constexpr int kTextured = 16, kBlended = 8, kVertexColor = 4, kModulated = 2, kLinear = 1;

// Everything a span routine needs for one span of one triangle.
struct SpanArgs {
  uint32_t* mRow = nullptr;  // destination row
  int mX0 = 0, mX1 = 0;      // [x0, x1) px
  // Attribute values at (x0, row) and their step per px; u, v in 16.16 texels, colour
  // channels in 8.16.
  int64_t mU = 0, mV = 0, mDu = 0, mDv = 0;
  int64_t mR = 0, mG = 0, mB = 0, mA = 0, mDr = 0, mDg = 0, mDb = 0, mDa = 0;
  const uint32_t* mTexture = nullptr;
  int mTexWidth = 0;
  int mClampX0 = 0, mClampY0 = 0, mClampX1 = 0, mClampY1 = 0;  // texels, inclusive
  uint32_t mModR = 255, mModG = 255, mModB = 255, mModA = 255;
  const BlendWeights* mWeights = nullptr;
};

using SpanFn = void (*)(const SpanArgs&);

// Clamping instead of wrapping makes taps beyond the clamp rect repeat its edge texel, which keeps
// the bilinear ix + 1 and iy + 1 taps in bounds on the last row and column.
inline uint32_t Texel(const SpanArgs& a, int x, int y) {
  x = std::clamp(x, a.mClampX0, a.mClampX1);
  y = std::clamp(y, a.mClampY0, a.mClampY1);
  return a.mTexture[static_cast<size_t>(y) * a.mTexWidth + x];
}

// Drops the 16 fraction bits and clamps, since stepping across a span can overshoot the vertex
// range slightly; -0.3 gives 0 and 255.9 gives 255.
inline uint32_t Channel8(int64_t fixed816) {
  int64_t v = fixed816 >> 16;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
}

// Multiplies each channel of p by the matching 0..255 factor (255 keeps the value).
inline uint32_t ScaleChannels(uint32_t p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Scaling by (factor + 1) >> 8 keeps 255 exact (200 * 256 >> 8 = 200) and maps 0 to 0; channel
  // 128 with factor 128 gives 128 * 129 >> 8 = 64.
  uint32_t pa = ((p >> 24) * (a + 1)) >> 8;
  uint32_t pr = (((p >> 16) & 0xFF) * (r + 1)) >> 8;
  uint32_t pg = (((p >> 8) & 0xFF) * (g + 1)) >> 8;
  uint32_t pb = ((p & 0xFF) * (b + 1)) >> 8;
  return (pa << 24) | (pr << 16) | (pg << 8) | pb;
}

template <int kIndex>
void Span(const SpanArgs& a) {
  constexpr int kFormat = kIndex >> 5;
  constexpr bool kTex = (kIndex & kTextured) != 0;
  constexpr bool kBlend = (kIndex & kBlended) != 0;
  constexpr bool kVCol = (kIndex & kVertexColor) != 0;
  constexpr bool kMod = (kIndex & kModulated) != 0;
  // Bilinear matters only for textured routines, so untextured indices with bit 0 set behave like
  // their twins with bit 0 clear.
  constexpr bool kLin = kTex && (kIndex & kLinear) != 0;
  if constexpr (kFormat >= kDest565) {
    // 16-bit destinations exist only on display surfaces, which software images are not.
    (void)a;
    return;
  } else {
    int64_t u = a.mU, v = a.mV, r = a.mR, g = a.mG, b = a.mB, al = a.mA;
    for (int x = a.mX0; x < a.mX1; ++x) {
      uint32_t c;
      if constexpr (kTex) {
        if constexpr (kLin) {
          // Texel centres sit at .5, so half a texel (0x8000) is taken off before the split into
          // whole texel and fraction; u = 2.75 gives su = 2.25, taps at x 2 and 3, and a fraction
          // of (su >> 8) & 0xFF = 64 of 256.
          int64_t su = u - 0x8000, sv = v - 0x8000;
          int ix = static_cast<int>(su >> 16), iy = static_cast<int>(sv >> 16);
          c = BilinearAlphaWeighted(Texel(a, ix, iy), Texel(a, ix + 1, iy), Texel(a, ix, iy + 1),
                                    Texel(a, ix + 1, iy + 1),
                                    static_cast<uint32_t>((su >> 8) & 0xFF),
                                    static_cast<uint32_t>((sv >> 8) & 0xFF));
        } else {
          c = Texel(a, static_cast<int>(u >> 16), static_cast<int>(v >> 16));
        }
        if constexpr (kVCol) c = ScaleChannels(c, Channel8(r), Channel8(g), Channel8(b), Channel8(al));
        if constexpr (kMod) c = ScaleChannels(c, a.mModR, a.mModG, a.mModB, a.mModA);
      } else {
        if constexpr (kVCol) {
          c = (Channel8(al) << 24) | (Channel8(r) << 16) | (Channel8(g) << 8) | Channel8(b);
          if constexpr (kMod) c = ScaleChannels(c, a.mModR, a.mModG, a.mModB, a.mModA);
        } else {
          // Without a texture or vertex colours, the modulation colour alone is the fill, opaque
          // white when unset.
          c = (a.mModA << 24) | (a.mModR << 16) | (a.mModG << 8) | a.mModB;
        }
      }
      uint32_t& d = a.mRow[x];
      // Unblended writes replace the pixel; an opaque destination forces alpha to 255 so it stays
      // opaque.
      if constexpr (!kBlend) {
        d = kFormat == kDest32Opaque ? (c | 0xFF000000u) : c;
      } else if constexpr (kFormat == kDest32Opaque) {
        // Opaque destinations skip the blend for fully transparent sources and copy fully opaque
        // ones.
        uint32_t ca = c >> 24;
        if (ca == 255)
          d = c;
        else if (ca != 0)
          d = BlendOntoOpaque(d, c);
      } else {
        d = BlendNormal(d, c, *a.mWeights);
      }
      if constexpr (kTex) {
        u += a.mDu;
        v += a.mDv;
      }
      if constexpr (kVCol) {
        r += a.mDr;
        g += a.mDg;
        b += a.mDb;
        al += a.mDa;
      }
    }
  }
}

template <size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeSpanTable(std::index_sequence<I...>) {
  // Instantiates Span for every index 0..127 at compile time, so any value from SpanRoutineIndex
  // selects an existing routine.
  return {&Span<static_cast<int>(I)>...};
}

constexpr std::array<SpanFn, 128> kSpanTable = MakeSpanTable(std::make_index_sequence<128>());

int64_t ToFixed(double v) {
  // The clamp keeps v * 65536 (at most about 6.6e16) inside int64 before rounding.
  return static_cast<int64_t>(std::llround(std::clamp(v, -1e12, 1e12) * 65536.0));
}

// Fills one triangle with the chosen span routine; pixel (X, Y) is covered when its
// integer point lies inside (top and left edges included, bottom and right excluded).
void FillTriangle(const PixelBuffer& dest, const RasterVertex& p0, const RasterVertex& p1,
                  const RasterVertex& p2, const Rect& clip, SpanFn span, SpanArgs args) {
  // Twice the signed area; near-degenerate triangles and NaN are skipped before anything is
  // divided by it, since the negated comparison is also true for NaN.
  const double det = (p1.mX - p0.mX) * (p2.mY - p0.mY) - (p2.mX - p0.mX) * (p1.mY - p0.mY);
  if (!(std::fabs(det) > 1e-12)) return;
  // Attribute plane gradients.
  auto grad = [&](double a0, double a1, double a2, double* ddx, double* ddy) {
    *ddx = ((a1 - a0) * (p2.mY - p0.mY) - (a2 - a0) * (p1.mY - p0.mY)) / det;
    *ddy = ((a2 - a0) * (p1.mX - p0.mX) - (a1 - a0) * (p2.mX - p0.mX)) / det;
  };
  // Gradients of the attribute plane through p0, p1 and p2 come from Cramer's rule; only the x
  // steps go into args, because each span restarts from the plane at its own row, so no error
  // builds up from row to row.
  double dudx, dudy, dvdx, dvdy, drdx, drdy, dgdx, dgdy, dbdx, dbdy, dadx, dady;
  grad(p0.mU, p1.mU, p2.mU, &dudx, &dudy);
  grad(p0.mV, p1.mV, p2.mV, &dvdx, &dvdy);
  grad(p0.mR, p1.mR, p2.mR, &drdx, &drdy);
  grad(p0.mG, p1.mG, p2.mG, &dgdx, &dgdy);
  grad(p0.mB, p1.mB, p2.mB, &dbdx, &dbdy);
  grad(p0.mA, p1.mA, p2.mA, &dadx, &dady);
  args.mDu = ToFixed(dudx);
  args.mDv = ToFixed(dvdx);
  args.mDr = ToFixed(drdx);
  args.mDg = ToFixed(dgdx);
  args.mDb = ToFixed(dbdx);
  args.mDa = ToFixed(dadx);

  const RasterVertex* v[3] = {&p0, &p1, &p2};
  // Sorted by y, the long edge v0-v2 bounds one side of every row, and the short edges v0-v1 and
  // then v1-v2 bound the other, switching at yMid.
  std::sort(v, v + 3, [](const RasterVertex* a, const RasterVertex* b) { return a->mY < b->mY; });
  const double yTop = v[0]->mY, yMid = v[1]->mY, yBot = v[2]->mY;
  // Rows are sampled at integer y from ceil(yTop) up to but not including ceil(yBot), cut to the
  // clip; yTop 1.2 and yBot 4.0 give rows 2 and 3.
  const double yStart = std::max(std::ceil(yTop), static_cast<double>(clip.mY));
  const double yEnd = std::min(std::ceil(yBot), static_cast<double>(clip.mY + clip.mHeight));
  auto edgeX = [](const RasterVertex* a, const RasterVertex* b, double y) {
    double dy = b->mY - a->mY;
    return dy == 0 ? a->mX : a->mX + (b->mX - a->mX) * (y - a->mY) / dy;
  };
  for (double y = yStart; y < yEnd; y += 1) {
    double xa = edgeX(v[0], v[2], y);
    double xb = y < yMid ? edgeX(v[0], v[1], y) : edgeX(v[1], v[2], y);
    if (xa > xb) std::swap(xa, xb);
    // Columns follow the same ceil rule: xa 1.5 and xb 4.0 cover pixels 2 and 3, so a pixel on an
    // edge shared by two triangles is filled by only one of them.
    double xs = std::max(std::ceil(xa), static_cast<double>(clip.mX));
    double xe = std::min(std::ceil(xb), static_cast<double>(clip.mX + clip.mWidth));
    if (xs >= xe) continue;
    const int iy = static_cast<int>(y);
    args.mRow = dest.mBits + static_cast<size_t>(iy) * dest.mWidth;
    args.mX0 = static_cast<int>(xs);
    args.mX1 = static_cast<int>(xe);
    // Offsets are taken from p0, the point the gradients were computed at, not from the sorted top
    // vertex.
    const double ox = xs - p0.mX, oy = y - p0.mY;
    args.mU = ToFixed(p0.mU + dudx * ox + dudy * oy);
    args.mV = ToFixed(p0.mV + dvdx * ox + dvdy * oy);
    args.mR = ToFixed(p0.mR + drdx * ox + drdy * oy);
    args.mG = ToFixed(p0.mG + dgdx * ox + dgdy * oy);
    args.mB = ToFixed(p0.mB + dbdx * ox + dbdy * oy);
    args.mA = ToFixed(p0.mA + dadx * ox + dady * oy);
    span(args);
  }
}

// A non-finite vertex would feed NaN or infinity into the plane, so triangles with one are
// skipped.
bool Finite(const RasterVertex& v) {
  return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mU) &&
         std::isfinite(v.mV) && std::isfinite(v.mR) && std::isfinite(v.mG) &&
         std::isfinite(v.mB) && std::isfinite(v.mA);
}

}  // namespace

int SpanRoutineIndex(const RasterParams& p) {
  const bool textured = p.mTexture != nullptr;
  int index = (p.mDestFormat & 3) << 5;
  if (textured) index |= kTextured;
  if (p.mBlended) index |= kBlended;
  if (p.mVertexColors) index |= kVertexColor;
  if (p.mModulation != 0xFFFFFFFFu) index |= kModulated;
  if (textured && p.mLinear) index |= kLinear;
  return index;
}

void DrawTriangleStrip(const PixelBuffer& dest, const RasterVertex* vertices, int count,
                       const RasterParams& params) {
  if (!dest.mBits || !vertices || count < 3) return;
  // The clip is cut to the destination, so every span stays inside dest.mBits.
  const Rect clip = params.mClip.Intersection(Rect(0, 0, dest.mWidth, dest.mHeight));
  if (clip.mWidth <= 0 || clip.mHeight <= 0) return;
  SpanArgs args;
  if (params.mTexture) {
    Rect clamp = params.mTexClamp.Intersection(Rect(0, 0, params.mTexWidth, params.mTexHeight));
    if (clamp.mWidth <= 0 || clamp.mHeight <= 0) return;
    args.mTexture = params.mTexture;
    args.mTexWidth = params.mTexWidth;
    args.mClampX0 = clamp.mX;
    args.mClampY0 = clamp.mY;
    // Inclusive last texel: a clamp of (0, 0, 64, 32) gives x 0..63 and y 0..31.
    args.mClampX1 = clamp.mX + clamp.mWidth - 1;
    args.mClampY1 = clamp.mY + clamp.mHeight - 1;
  }
  args.mModA = params.mModulation >> 24;
  args.mModR = (params.mModulation >> 16) & 0xFF;
  args.mModG = (params.mModulation >> 8) & 0xFF;
  args.mModB = params.mModulation & 0xFF;
  args.mWeights = &GetBlendWeights();
  const SpanFn span = kSpanTable[SpanRoutineIndex(params)];
  for (int i = 0; i + 2 < count; ++i) {
    // Strip order keeps the winding: (0,1,2), (1,3,2), (2,3,4), ...
    const RasterVertex& a = vertices[i];
    // Odd triangles swap their last two vertices, so i = 1 draws (1, 3, 2) and every triangle
    // keeps the first one's winding.
    const RasterVertex& b = (i & 1) ? vertices[i + 2] : vertices[i + 1];
    const RasterVertex& c = (i & 1) ? vertices[i + 1] : vertices[i + 2];
    if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
    FillTriangle(dest, a, b, c, clip, span, args);
  }
}

}  // namespace Kivo::raster
