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
  // Edges are computed in 64 bits, so rectangles reaching past the int range intersect
  // without overflow; the result always fits in int.
  constexpr Rect Intersection(const Rect& o) const {
    long long x1 = std::max<long long>(mX, o.mX);
    long long x2 = std::min<long long>(static_cast<long long>(mX) + mWidth,
                                       static_cast<long long>(o.mX) + o.mWidth);
    long long y1 = std::max<long long>(mY, o.mY);
    long long y2 = std::min<long long>(static_cast<long long>(mY) + mHeight,
                                       static_cast<long long>(o.mY) + o.mHeight);
    if (x2 - x1 < 0 || y2 - y1 < 0) return Rect(0, 0, 0, 0);
    // A width that would not fit comes only from two oversized rectangles; keep the
    // part that does.
    long long w = std::min<long long>(x2 - x1, 0x7FFFFFFF);
    long long h = std::min<long long>(y2 - y1, 0x7FFFFFFF);
    return Rect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(w),
                static_cast<int>(h));
  }
  // The smallest rectangle holding both; an empty one (no width or no height) adds
  // nothing, so the union of two empty rectangles is (0, 0, 0, 0).
  constexpr Rect Union(const Rect& o) const {
    const bool empty = mWidth <= 0 || mHeight <= 0, otherEmpty = o.mWidth <= 0 || o.mHeight <= 0;
    if (empty && otherEmpty) return Rect(0, 0, 0, 0);
    if (empty) return o;
    if (otherEmpty) return *this;
    long long x1 = std::min<long long>(mX, o.mX), y1 = std::min<long long>(mY, o.mY);
    long long x2 = std::max<long long>(static_cast<long long>(mX) + mWidth,
                                       static_cast<long long>(o.mX) + o.mWidth);
    long long y2 = std::max<long long>(static_cast<long long>(mY) + mHeight,
                                       static_cast<long long>(o.mY) + o.mHeight);
    return Rect(static_cast<int>(x1), static_cast<int>(y1),
                static_cast<int>(std::min<long long>(x2 - x1, 0x7FFFFFFF)),
                static_cast<int>(std::min<long long>(y2 - y1, 0x7FFFFFFF)));
  }
  constexpr bool Intersects(const Rect& o) const {
    return static_cast<long long>(o.mX) + o.mWidth > mX &&
           static_cast<long long>(o.mY) + o.mHeight > mY &&
           o.mX < static_cast<long long>(mX) + mWidth &&
           o.mY < static_cast<long long>(mY) + mHeight;
  }
  constexpr bool Contains(int x, int y) const {
    return x >= mX && x < static_cast<long long>(mX) + mWidth && y >= mY &&
           y < static_cast<long long>(mY) + mHeight;
  }
  constexpr bool Contains(const Point& p) const { return Contains(p.mX, p.mY); }
  constexpr Rect Offset(int dx, int dy) const { return Rect(mX + dx, mY + dy, mWidth, mHeight); }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Kivo
