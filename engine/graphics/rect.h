// Point and Rect in integer pixels.
#pragma once

#include <algorithm>

namespace Kivo {

struct Point {
  int mX = 0;
  int mY = 0;
  constexpr Point() = default;
  constexpr Point(int x, int y) : mX(x), mY(y) {}
  constexpr bool operator==(const Point&) const = default;
};

struct Rect {
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;

  constexpr Rect() = default;
  constexpr Rect(int x, int y, int w, int h) : mX(x), mY(y), mWidth(w), mHeight(h) {}

  // The overlap; (0, 0, 0, 0) when the overlap is negative in either direction.
  // A zero width or height stays zero.
  constexpr Rect Intersection(const Rect& o) const {
    // Edges are treated as half-open ranges; rects that only touch give a zero-size overlap at the
    // shared edge, e.g. (0,0,10,10) with (10,0,5,5) gives (10,0,0,5).
    int x1 = std::max(mX, o.mX);
    int x2 = std::min(mX + mWidth, o.mX + o.mWidth);
    int y1 = std::max(mY, o.mY);
    int y2 = std::min(mY + mHeight, o.mY + o.mHeight);
    if (x2 - x1 < 0 || y2 - y1 < 0) return Rect(0, 0, 0, 0);
    return Rect(x1, y1, x2 - x1, y2 - y1);
  }
  constexpr bool Intersects(const Rect& o) const {
    // Strict comparisons mean rects that only share an edge do not intersect.
    return o.mX + o.mWidth > mX && o.mY + o.mHeight > mY && o.mX < mX + mWidth &&
           o.mY < mY + mHeight;
  }
  constexpr bool Contains(int x, int y) const {
    // Half-open bounds: x = mX + mWidth lies outside.
    return x >= mX && x < mX + mWidth && y >= mY && y < mY + mHeight;
  }
  constexpr bool Contains(const Point& p) const { return Contains(p.mX, p.mY); }
  constexpr Rect Offset(int dx, int dy) const { return Rect(mX + dx, mY + dy, mWidth, mHeight); }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Kivo
