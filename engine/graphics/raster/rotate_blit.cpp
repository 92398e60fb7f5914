/*
 * Draws a source rectangle rotated about a pivot, in software. Each destination pixel in the
 * clipped bounding box of the rotated rectangle is mapped back into a copy of the source that has
 * a transparent one-pixel border. The position is sampled bilinearly with alpha weighting and
 * blended by the PixelWriter. Source positions step along each row in 16.16 fixed point.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo::raster {

void RotateBlit(const PixelBuffer& dest, const SourceBuffer& source, const Rect& srcRectIn,
                double x, double y, const Rect& clipIn, double angle, double centerX,
                double centerY, const PixelWriter& writer) {
  Rect srcRect = srcRectIn.Intersection(Rect(0, 0, source.mWidth, source.mHeight));
  Rect clip = clipIn.Intersection(Rect(0, 0, dest.mWidth, dest.mHeight));
  if (!source.mBits || !dest.mBits || srcRect.mWidth <= 0 || srcRect.mHeight <= 0 ||
      clip.mWidth <= 0 || clip.mHeight <= 0)
    return;
  // A NaN or infinite placement would make the bounding box and the llround conversions below
  // meaningless, so nothing is drawn.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) ||
      !std::isfinite(centerX) || !std::isfinite(centerY))
    return;
  const int w = srcRect.mWidth, h = srcRect.mHeight;
  const double c = std::cos(angle), s = std::sin(angle);
  // Destination point where the source point (centerX, centerY) lands; at angle 0 the corner (0,
  // 0) lands at (x, y).
  const double pivotX = x + centerX, pivotY = y + centerY;

  // Destination box: bounding box of the rotated corners, cut by the clip.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const double cornerX[4] = {0, double(w), 0, double(w)}, cornerY[4] = {0, 0, double(h), double(h)};
  for (int i = 0; i < 4; ++i) {
    double ox = cornerX[i] - centerX, oy = cornerY[i] - centerY;
    double dx = pivotX + c * ox + s * oy, dy = pivotY - s * ox + c * oy;
    minX = std::min(minX, dx);
    maxX = std::max(maxX, dx);
    minY = std::min(minY, dy);
    maxY = std::max(maxY, dy);
  }
  // Edge pixels blend out one pixel further.
  minX = std::max(minX - 1, double(clip.mX));
  minY = std::max(minY - 1, double(clip.mY));
  maxX = std::min(maxX + 1, double(clip.mX + clip.mWidth));
  maxY = std::min(maxY + 1, double(clip.mY + clip.mHeight));
  if (minX >= maxX || minY >= maxY) return;
  const int x0 = static_cast<int>(std::floor(minX)), x1 = static_cast<int>(std::ceil(maxX));
  const int y0 = static_cast<int>(std::floor(minY)), y1 = static_cast<int>(std::ceil(maxY));

  // The source rect with a one-pixel transparent border, so that every 2x2
  // neighbourhood of a position in [0, w+1) x [0, h+1) is readable without tests.
  const int pw = w + 2, ph = h + 2;
  std::vector<uint32_t> padded(static_cast<size_t>(pw) * ph, 0u);
  for (int r = 0; r < h; ++r)
    std::copy_n(source.mBits + static_cast<size_t>(srcRect.mY + r) * source.mWidth + srcRect.mX,
                w, padded.data() + static_cast<size_t>(r + 1) * pw + 1);

  // Inverse mapping, padded source coordinates in 16.16:
  // s = centre + R^T (d - pivot) + 1.
  const int64_t limU = static_cast<int64_t>(pw - 1) << 16, limV = static_cast<int64_t>(ph - 1) << 16;
  // Moving one destination pixel to the right adds (cos, sin) to the source position, which is
  // (du, dv) in 16.16.
  const int64_t du = std::llround(c * 65536.0), dv = std::llround(s * 65536.0);
  for (int py = y0; py < y1; ++py) {
    double ry = py - pivotY;
    double rx0 = x0 - pivotX;
    int64_t u0 = std::llround((centerX + 1 + c * rx0 - s * ry) * 65536.0);
    int64_t v0 = std::llround((centerY + 1 + s * rx0 + c * ry) * 65536.0);
    // Valid span: u in [0, limU), v in [0, limV), solved per axis, then verified at the
    // ends with the same integer arithmetic the loop uses.
    double lo = 0, hi = x1 - x0;
    auto solve = [&](int64_t start, int64_t step, int64_t lim) {
      if (step == 0) {
        // The coordinate is constant along the row, so every pixel is in range or none is; hi = -1
        // empties the span.
        if (start < 0 || start >= lim) hi = -1;
        return;
      }
      // start + step*i lies in [0, lim) for i between a and b. floor and ceil+1 widen that range
      // so that rounding never loses a pixel, and the exact checks below trim it.
      double a = (0.0 - static_cast<double>(start)) / static_cast<double>(step);
      double b = (static_cast<double>(lim) - static_cast<double>(start)) / static_cast<double>(step);
      if (a > b) std::swap(a, b);
      lo = std::max(lo, std::floor(a));
      hi = std::min(hi, std::ceil(b) + 1);
    };
    solve(u0, du, limU);
    solve(v0, dv, limV);
    if (hi <= lo) continue;
    int i0 = static_cast<int>(lo), i1 = static_cast<int>(hi);
    auto inside = [&](int i) {
      int64_t u = u0 + du * i, v = v0 + dv * i;
      return u >= 0 && u < limU && v >= 0 && v < limV;
    };
    while (i0 < i1 && !inside(i0)) ++i0;
    while (i1 > i0 && !inside(i1 - 1)) --i1;
    uint32_t* row = dest.mBits + static_cast<size_t>(py) * dest.mWidth + x0;
    int64_t u = u0 + du * i0, v = v0 + dv * i0;
    for (int i = i0; i < i1; ++i, u += du, v += dv) {
      // Because u < limU, u >> 16 is at most pw-2; likewise v >> 16 is at most ph-2. The taps
      // p[1], p[pw] and p[pw+1] therefore stay inside the padded copy.
      const uint32_t* p = padded.data() + static_cast<size_t>(v >> 16) * pw + (u >> 16);
      uint32_t sample = BilinearAlphaWeighted(p[0], p[1], p[pw], p[pw + 1],
                                              static_cast<uint32_t>((u >> 8) & 0xFF),
                                              static_cast<uint32_t>((v >> 8) & 0xFF));
      // Transparent samples are skipped, since every write mode would leave the destination
      // unchanged for them.
      if (sample >> 24) row[i] = writer(row[i], sample);
    }
  }
}

}  // namespace Kivo::raster
