/*
 * Implements the letterbox rule shared by back-ends and the inverse mapping WindowToLogical, which
 * reads the back-end's presentation rectangle and logical size and undoes the scaling and offset.
 */
#include "engine/platform/platform.h"

#include <cmath>

namespace Kivo {

Rect ComputePresentationRect(int logicalW, int logicalH, int clientW, int clientH) {
  if (logicalW <= 0 || logicalH <= 0 || clientW <= 0 || clientH <= 0) return Rect();
  // Compare aspect ratios in 64-bit integers: clientW / clientH vs logicalW / logicalH.
  int64_t lhs = int64_t{clientW} * logicalH;
  int64_t rhs = int64_t{clientH} * logicalW;
  int w = clientW;
  int h = clientH;
  // Example: logical 800x600 in client 1000x600 gives lhs 600000 > rhs 480000, so w = 600*800/600
  // = 800, h stays 600, and the result is Rect(100, 0, 800, 600).
  if (lhs > rhs) {
    // Client is wider: bars left and right.
    w = static_cast<int>(int64_t{clientH} * logicalW / logicalH);
  } else if (lhs < rhs) {
    h = static_cast<int>(int64_t{clientW} * logicalH / logicalW);
  }
  // Integer division can reach 0 for extreme ratios, so both sides are held at least one pixel.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  return Rect((clientW - w) / 2, (clientH - h) / 2, w, h);
}

Point Platform::WindowToLogical(Point window) const {
  Rect pr = GetPresentationRect();
  Point logical = GetLogicalSize();
  if (pr.mWidth <= 0 || pr.mHeight <= 0) return window;
  double x = (window.mX - pr.mX) * static_cast<double>(logical.mX) / pr.mWidth;
  double y = (window.mY - pr.mY) * static_cast<double>(logical.mY) / pr.mHeight;
  // floor rather than truncation keeps points just left of or above the rectangle negative, so
  // -0.5 maps to -1 and not into the picture at 0.
  return Point(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

}  // namespace Kivo
