// Graphics: positioning, clipping and dispatch of every drawing call.
//
// [SECTION] State
// [SECTION] Rectangles and lines
// [SECTION] Images
// [SECTION] Transforms, cells, nine-slice
// [SECTION] Text
// [SECTION] Perspective operations
#include "engine/graphics/graphics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/graphics/font.h"

namespace Kivo {

namespace {

// The destination used when none is given: 0x0 and ignores every drawing operation.
Image* NullImage() {
  // One static zero-size image is shared by every Graphics built without a destination.
  // MeasureWrappedHeight relies on it to run a full layout that draws nothing.
  static Image sNullImage;
  return &sNullImage;
}

// The sums are taken in long long, so an x near INT_MAX with a positive width is rejected rather
// than wrapping. Every image draw checks this before marking or blitting the image.
bool SrcRectInside(const Image* image, const Rect& r) {
  return r.mX >= 0 && r.mY >= 0 && r.mWidth >= 0 && r.mHeight >= 0 &&
         static_cast<long long>(r.mX) + r.mWidth <= image->mWidth &&
         static_cast<long long>(r.mY) + r.mHeight <= image->mHeight;
}

// Converts a double to int with saturation. Values at or past the int range clamp to its ends, NaN
// fails the first test and becomes INT_MIN, and other values truncate toward zero (-2.7 becomes
// -2).
int Trunc(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
  if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// Clamps to the int range: coordinate sums of hostile rectangles saturate instead of
// overflowing.
int S(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Ceiling division that yields 0 when either operand is not positive. Example: n 10 and d 4 give
// 3.
int CeilDiv(long long n, int d) {
  return n <= 0 || d <= 0 ? 0 : S((n + d - 1) / d);
}

// The tiles k in [0, count) at device positions base + k * step (each step px long)
// that can touch [lo, hi): returns [*first, *last).
void VisibleTiles(long long base, int step, int count, long long lo, long long hi, int* first,
                  int* last) {
  // A non-positive step keeps all count tiles. Example: base 100, step 20, count 10, clip [130,
  // 170) gives first = (130 - 100 - 20 + 1) / 20 = 0 and last = 70 / 20 + 1 = 4, so tiles 0 to 3
  // are visited. The range may include a tile that misses the clip, but it never leaves out one
  // that touches it.
  long long f = 0, l = count;
  if (step > 0) {
    f = std::max<long long>(0, (lo - base - step + 1) / step);
    l = std::min<long long>(count, (hi - base) / step + 1);
  }
  *first = static_cast<int>(std::clamp<long long>(f, 0, count));
  *last = static_cast<int>(std::clamp<long long>(l, *first, count));
}

}  // namespace

// [SECTION] State

Graphics::Graphics(Image* destination) {
  // Substituting the shared empty image means no later call has to test for a null destination.
  // The clip starts as the whole destination.
  mDestImage = destination ? destination : NullImage();
  mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight);
  mIs3D = mDestImage->IsScreen3D();
}

// Only the GraphicsState base is copied, clip and translation included; members declared in
// Graphics itself start fresh.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

Graphics* Graphics::Create() const { return new Graphics(*this); }

// Saves only the GraphicsState slice. PopState assigns it back, and popping an empty stack does
// nothing.
void Graphics::PushState() { mStateStack.push_back(static_cast<const GraphicsState&>(*this)); }

void Graphics::PopState() {
  if (mStateStack.empty()) return;
  static_cast<GraphicsState&>(*this) = mStateStack.back();
  mStateStack.pop_back();
}

void Graphics::SetColorARGB(int alpha, int red, int green, int blue) {
  // Each channel keeps its low 8 bits, so 256 becomes 0 and -1 becomes 255.
  mColor = Color(red & 0xFF, green & 0xFF, blue & 0xFF, alpha & 0xFF);
}

void Graphics::Translate(int dx, int dy) {
  mTransX += dx;
  mTransY += dy;
}

// Both translate forms add into the same fields. Integer draws truncate the sum through DeviceX,
// while the float draws pass it on unrounded.
void Graphics::TranslateF(float dx, float dy) {
  mTransX += dx;
  mTransY += dy;
}

// Of the calls here, only DrawImage(image, x, y, srcRect) and the calls routed through it read the
// scale. Fills, lines and dest-rect draws ignore it.
void Graphics::SetScale(float scaleX, float scaleY, float originX, float originY) {
  mScaleX = scaleX;
  mScaleY = scaleY;
  mScaleOrigX = originX;
  mScaleOrigY = originY;
}

// Adds in double, then saturates. Example: mTransX 10.7 with x 5 gives 15.
int Graphics::DeviceX(int x) const { return Trunc(static_cast<double>(mTransX) + x); }
int Graphics::DeviceY(int y) const { return Trunc(static_cast<double>(mTransY) + y); }

void Graphics::SetClipRect(int x, int y, int width, int height) {
  // Intersecting with the current clip means clips only shrink until ClearClipRect. The new
  // rectangle is translated but not scaled.
  mClipRect = Rect(DeviceX(x), DeviceY(y), width, height).Intersection(mClipRect);
}

void Graphics::ClearClipRect() {
  mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight);
}

// [SECTION] Rectangles and lines

void Graphics::ClearRect(int x, int y, int width, int height) {
  Rect r = Rect(DeviceX(x), DeviceY(y), width, height).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  mDestImage->ClearRect(r);
}

void Graphics::FillRect(int x, int y, int width, int height) {
  // A fully transparent colour returns at once, before any clipping work.
  if (mColor.mAlpha == 0) return;
  Rect r = Rect(DeviceX(x), DeviceY(y), width, height).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  mDestImage->FillRect(r, mColor, mDrawMode);
}

void Graphics::DrawRect(int x, int y, int width, int height) {
  if (mColor.mAlpha == 0) return;
  // The outline covers width + 1 by height + 1 pixels, so DrawRect(0, 0, 10, 5) touches x 0 to 10
  // and y 0 to 5. When all of it lies inside the clip, one destination call draws it.
  Rect full(DeviceX(x), DeviceY(y), S(width + 1LL), S(height + 1LL));
  if (width >= 0 && height >= 0 && full.Intersection(mClipRect) == full) {
    mDestImage->DrawRect(Rect(full.mX, full.mY, width, height), mColor, mDrawMode);
    return;
  }
  // Otherwise four clipped strips are drawn: the full-width top and bottom, then the sides between
  // them so no corner is drawn twice.
  FillRect(x, y, S(width + 1LL), 1);
  FillRect(x, S(static_cast<long long>(y) + height), S(width + 1LL), 1);
  FillRect(x, S(y + 1LL), 1, S(height - 1LL));
  FillRect(S(static_cast<long long>(x) + width), S(y + 1LL), 1, S(height - 1LL));
}

namespace {
// Liang-Barsky: clips the segment to the pixel box [x0, x1] x [y0, y1]; false when
// nothing is left.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double x0, double y0,
                 double x1, double y1) {
  // t runs from 0 at a to 1 at b. Each edge test raises t0 or lowers t1, and the segment is
  // rejected once they cross.
  double t0 = 0, t1 = 1, dx = bx - ax, dy = by - ay;
  auto edge = [&](double p, double q) {
    // A segment parallel to this edge survives only if it lies on the inner side.
    if (p == 0) return q >= 0;
    double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, ax - x0) || !edge(dx, x1 - ax) || !edge(-dy, ay - y0) || !edge(dy, y1 - ay))
    return false;
  // The new start is held aside because the new end is computed from the original ax and ay.
  double nax = ax + t0 * dx, nay = ay + t0 * dy;
  bx = ax + t1 * dx;
  by = ay + t1 * dy;
  ax = nax;
  ay = nay;
  return true;
}
}  // namespace

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
  // An empty clip returns here, because the inclusive box passed below would be inverted.
  if (mColor.mAlpha == 0 || mClipRect.mWidth <= 0 || mClipRect.mHeight <= 0) return;
  double ax = DeviceX(x1), ay = DeviceY(y1), bx = DeviceX(x2), by = DeviceY(y2);
  // The box includes the last pixel. Example: clip (0, 0, 100, 50) gives box [0, 99] x [0, 49],
  // and a line from (-50, 10) to (150, 10) is cut to (0, 10) to (99, 10).
  if (!ClipSegment(ax, ay, bx, by, mClipRect.mX, mClipRect.mY,
                   mClipRect.mX + mClipRect.mWidth - 1, mClipRect.mY + mClipRect.mHeight - 1))
    return;
  // Endpoints are rounded only after clipping, half away from zero.
  mDestImage->DrawLine(std::round(ax), std::round(ay), std::round(bx), std::round(by), mColor,
                       mDrawMode);
}

void Graphics::DrawLineAA(int x1, int y1, int x2, int y2) {
  if (mColor.mAlpha == 0 || mClipRect.mWidth <= 0 || mClipRect.mHeight <= 0) return;
  double ax = DeviceX(x1), ay = DeviceY(y1), bx = DeviceX(x2), by = DeviceY(y2);
  if (!ClipSegment(ax, ay, bx, by, mClipRect.mX, mClipRect.mY,
                   mClipRect.mX + mClipRect.mWidth - 1, mClipRect.mY + mClipRect.mHeight - 1))
    return;
  // The antialiased form keeps the fractional clipped endpoints.
  mDestImage->DrawLineAA(ax, ay, bx, by, mColor, mDrawMode);
}

// [SECTION] Images

void Graphics::BltClipped(Image* image, int deviceX, int deviceY, const Rect& srcRect) {
  Rect dest(deviceX, deviceY, srcRect.mWidth, srcRect.mHeight);
  Rect c = dest.Intersection(mClipRect);
  if (c.mWidth < 1 || c.mHeight < 1) return;
  // The source origin moves by as much as the clip cut from the left and top. Example: dest x -5,
  // clip x 0 and source x 10 give a blit at 0 from source x 15, five pixels narrower.
  Rect src(S(static_cast<long long>(srcRect.mX) + c.mX - deviceX),
           S(static_cast<long long>(srcRect.mY) + c.mY - deviceY), c.mWidth, c.mHeight);
  mDestImage->Blt(image, c.mX, c.mY, src, ModulationColor(), mDrawMode);
}

void Graphics::DrawImage(Image* image, int x, int y) {
  if (!image) return;
  DrawImage(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& srcRect) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  // Marks the image as used by a draw.
  image->mDrawn = true;
  if (mScaleX == 1 && mScaleY == 1) {
    BltClipped(image, DeviceX(x), DeviceY(y), srcRect);
    return;
  }
  // The size is rounded up and the position is scaled about the scale origin. Example: scale 2,
  // origin 0, device x 10, width 15 gives dest x 20, width 30.
  int w = Trunc(std::ceil(srcRect.mWidth * static_cast<double>(mScaleX)));
  int h = Trunc(std::ceil(srcRect.mHeight * static_cast<double>(mScaleY)));
  int dx = Trunc(std::floor((DeviceX(x) - static_cast<double>(mScaleOrigX)) * mScaleX) + mScaleOrigX);
  int dy = Trunc(std::floor((DeviceY(y) - static_cast<double>(mScaleOrigY)) * mScaleY) + mScaleOrigY);
  mDestImage->StretchBlt(image, Rect(dx, dy, w, h), srcRect, mClipRect, ModulationColor(),
                         mDrawMode, mFastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& destRect, const Rect& srcRect) {
  DrawImage(image, destRect, srcRect, false);
}

void Graphics::DrawImage(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  image->mDrawn = true;
  // This form truncates the translation, ignores mScale and leaves clipping to StretchBlt.
  Rect dest(S(static_cast<long long>(destRect.mX) + Trunc(mTransX)),
            S(static_cast<long long>(destRect.mY) + Trunc(mTransY)), destRect.mWidth,
            destRect.mHeight);
  if (mirror)
    mDestImage->StretchBltMirror(image, dest, srcRect, mClipRect, ModulationColor(), mDrawMode,
                                 mFastStretch);
  else
    mDestImage->StretchBlt(image, dest, srcRect, mClipRect, ModulationColor(), mDrawMode,
                           mFastStretch);
}

void Graphics::DrawImageMirror(Image* image, int x, int y) {
  if (!image) return;
  DrawImageMirror(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImageMirror(Image* image, int x, int y, const Rect& srcRect) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  image->mDrawn = true;
  int dx = DeviceX(x), dy = DeviceY(y);
  Rect c = Rect(dx, dy, srcRect.mWidth, srcRect.mHeight).Intersection(mClipRect);
  if (c.mWidth < 1 || c.mHeight < 1) return;
  // Because the image is flipped, trimming the left of the destination removes columns from the
  // right of the source. Example: width 10 at dx -3 with clip x 0 keeps dest 0 to 6, which show
  // source columns 6 down to 0, so the source rect is x 0, width 7.
  Rect src(S(static_cast<long long>(srcRect.mX) + srcRect.mWidth + dx - c.mX - c.mWidth),
           S(static_cast<long long>(srcRect.mY) + c.mY - dy), c.mWidth, c.mHeight);
  mDestImage->BltMirror(image, c.mX, c.mY, src, ModulationColor(), mDrawMode);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
  if (!image) return;
  DrawImageF(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImageF(Image* image, float x, float y, const Rect& srcRect) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  image->mDrawn = true;
  // The float forms pass the unrounded translated position and the clip on to the destination.
  mDestImage->BltF(image, mTransX + x, mTransY + y, srcRect, mClipRect, ModulationColor(),
                   mDrawMode);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX,
                                int centerY) {
  if (!image) return;
  DrawImageRotated(image, x, y, angle, centerX, centerY,
                   Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX,
                                int centerY, const Rect& srcRect) {
  DrawImageRotatedF(image, static_cast<float>(x), static_cast<float>(y), angle,
                    static_cast<float>(centerX), static_cast<float>(centerY), srcRect);
}

void Graphics::DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                                 float centerY) {
  if (!image) return;
  DrawImageRotatedF(image, x, y, angle, centerX, centerY,
                    Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                                 float centerY, const Rect& srcRect) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  image->mDrawn = true;
  mDestImage->BltRotated(image, mTransX + x, mTransY + y, srcRect, mClipRect, ModulationColor(),
                         mDrawMode, angle, centerX, centerY);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x,
                               float y) {
  if (!image || !SrcRectInside(image, srcRect)) return;
  image->mDrawn = true;
  mDestImage->BltMatrix(image, mTransX + x, mTransY + y, matrix, mClipRect, ModulationColor(),
                        mDrawMode, srcRect, mLinearBlend);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, float x, float y) {
  if (!image) return;
  DrawImageMatrix(image, matrix, Rect(0, 0, image->mWidth, image->mHeight), x, y);
}

// [SECTION] Transforms, cells, nine-slice

namespace {

struct TransformDraw {
  Graphics* g;
  Image* image;
  const Transform& t;
  float x, y;
  Rect src;
  bool isFloat;

  void Run() {
    float halfW = src.mWidth * 0.5f, halfH = src.mHeight * 0.5f;
    // Run picks the cheapest path that honours the transform. A complex transform, or a float draw
    // on a 3D target, uses the full matrix; otherwise rotation, plain offset, exact horizontal
    // flip or stretch. The non-matrix paths centre the source on the transformed point.
    if (t.mComplex || (isFloat && g->Is3D())) {
      g->DrawImageMatrix(image, t.GetMatrix(), src, x, y);
      return;
    }
    if (t.mHaveRot) {
      // The rotation centre is measured from the image's top-left corner. Example: width 40 with
      // mTransX1 0 gives cx 20, and the image's left edge lands at x + mTransX2 - 20.
      float cx = halfW - t.mTransX1, cy = halfH - t.mTransY1;
      float px = x + t.mTransX2 - cx + 0.5f, py = y + t.mTransY2 - cy + 0.5f;
      if (isFloat)
        g->DrawImageRotatedF(image, px, py, t.mRot, cx, cy, src);
      else
        g->DrawImageRotated(image, Trunc(px), Trunc(py), t.mRot, Trunc(cx), Trunc(cy), src);
      return;
    }
    // Adding 0.5 before Trunc rounds half up for non-negative positions. Example: x 100 and width
    // 41 with no offsets give 100 - 20.5 + 0.5 = 100.
    float px = x + t.mTransX1 + t.mTransX2 - halfW + 0.5f;
    float py = y + t.mTransY1 + t.mTransY2 - halfH + 0.5f;
    if (!t.mHaveScale) {
      if (isFloat)
        g->DrawImageF(image, px, py, src);
      else
        g->DrawImage(image, Trunc(px), Trunc(py), src);
      return;
    }
    // An exact (-1, 1) scale is drawn as an unscaled mirror at the same spot.
    if (t.mScaleX == -1 && t.mScaleY == 1) {
      g->DrawImageMirror(image, Trunc(px), Trunc(py), src);
      return;
    }
    // A negative horizontal scale draws mirrored at the absolute size (the rect keeps a
    // positive width).
    bool mirror = t.mScaleX < 0;
    float sw = std::fabs(halfW * t.mScaleX), sh = std::fabs(halfH * t.mScaleY);
    // Example: width 40 with mScaleX -1.5 gives sw 30, so the destination is 60 px wide starting
    // 30 px left of x + mTransX2, drawn mirrored.
    Rect dest(Trunc(x + t.mTransX2 - sw), Trunc(y + t.mTransY2 - sh), Trunc(sw * 2),
              Trunc(sh * 2));
    g->DrawImage(image, dest, src, mirror);
  }
};

}  // namespace

void Graphics::DrawImageTransform(Image* image, const Transform& transform, float x, float y) {
  if (!image) return;
  // isFloat is false, so on a 3D target a non-complex transform still takes the integer paths.
  TransformDraw{this, image, transform, x, y, Rect(0, 0, image->mWidth, image->mHeight), false}
      .Run();
}

void Graphics::DrawImageTransformF(Image* image, const Transform& transform, float x, float y,
                                   const Rect& srcRect) {
  if (!image) return;
  TransformDraw{this, image, transform, x, y, srcRect, true}.Run();
}

void Graphics::DrawImageCell(Image* image, int x, int y, int cel) {
  if (!image || image->mNumCols <= 0 || cel < 0) return;
  // A linear cel index maps to a column and row. Example: 4 columns and cel 9 give column 1, row
  // 2. The row bound is checked by the five-argument form.
  DrawImageCell(image, x, y, cel % image->mNumCols, cel / image->mNumCols);
}

namespace {
bool CellInRange(const Image* image, int column, int row) {
  return image && column >= 0 && row >= 0 && column < image->mNumCols && row < image->mNumRows;
}
}  // namespace

void Graphics::DrawImageCell(Image* image, int x, int y, int column, int row) {
  if (!CellInRange(image, column, row)) return;
  DrawImage(image, x, y, image->GetCelRect(column, row));
}

void Graphics::DrawImageCellTransform(Image* image, float x, float y, int column, int row,
                                      const Transform& transform) {
  if (!CellInRange(image, column, row)) return;
  DrawImageTransformF(image, transform, x, y, image->GetCelRect(column, row));
}

void Graphics::DrawImageCellF(Image* image, float x, float y, int column, int row, bool mirror) {
  if (!CellInRange(image, column, row)) return;
  Rect cel = image->GetCelRect(column, row);
  // The mirrored path truncates the float position.
  if (mirror)
    DrawImageMirror(image, Trunc(x), Trunc(y), cel);
  else
    DrawImageF(image, x, y, cel);
}

void Graphics::DrawImageNineSlice(const Rect& destRect, Image* image) {
  if (!image) return;
  DrawImageNineSlice(destRect, Rect(0, 0, image->mWidth, image->mHeight), image);
}

// The source is split into thirds. Corners are the integer thirds and the middle takes the rest; a
// width of 32 gives corners 10 and middle 12, and the middle is at least 1 for any positive width.
// Corners are drawn at native size. Edges and centre are tiled at middle size, not stretched.
void Graphics::DrawImageNineSlice(const Rect& d, const Rect& s, Image* image) {
  if (!image || s.mWidth <= 0 || s.mHeight <= 0) return;
  using LL = long long;
  const int cw = s.mWidth / 3, ch = s.mHeight / 3;
  const int mw = s.mWidth - 2 * cw, mh = s.mHeight - 2 * ch;
  const LL right = LL(d.mX) + d.mWidth - cw, bottom = LL(d.mY) + d.mHeight - ch;
  const int sx1 = S(LL(s.mX) + cw), sx2 = S(LL(s.mX) + cw + mw);
  const int sy1 = S(LL(s.mY) + ch), sy2 = S(LL(s.mY) + ch + mh);
  // Corners.
  DrawImage(image, d.mX, d.mY, Rect(s.mX, s.mY, cw, ch));
  DrawImage(image, S(right), d.mY, Rect(sx2, s.mY, cw, ch));
  DrawImage(image, d.mX, S(bottom), Rect(s.mX, sy2, cw, ch));
  DrawImage(image, S(right), S(bottom), Rect(sx2, sy2, cw, ch));
  // Example: dest width 100, cw 10, mw 12 give (80 + 11) / 12 = 7 tiles; the last one overhangs by
  // 4 px and the band clip cuts it. A dest narrower than two corners gives 0 tiles, so only the
  // corners are drawn.
  const int cols = CeilDiv(LL(d.mWidth) - 2LL * cw, mw);
  const int rows = CeilDiv(LL(d.mHeight) - 2LL * ch, mh);
  // Only the tiles that can reach the clip are visited.
  int c0, c1, r0, r1;
  // The clip is in device pixels, so tile positions are translated through DeviceX and DeviceY
  // before the visibility test.
  VisibleTiles(LL(DeviceX(d.mX)) + cw, mw, cols, mClipRect.mX,
               LL(mClipRect.mX) + mClipRect.mWidth, &c0, &c1);
  VisibleTiles(LL(DeviceY(d.mY)) + ch, mh, rows, mClipRect.mY,
               LL(mClipRect.mY) + mClipRect.mHeight, &r0, &r1);
  {  // Top and bottom edges.
    // Each band draws through a copy, so the band clip, intersected with the current clip, never
    // leaks into this object.
    Graphics g(*this);
    g.SetClipRect(S(LL(d.mX) + cw), d.mY, S(LL(d.mWidth) - 2LL * cw), d.mHeight);
    for (int k = c0; k < c1; ++k) {
      int x = S(LL(d.mX) + cw + LL(k) * mw);
      g.DrawImage(image, x, d.mY, Rect(sx1, s.mY, mw, ch));
      g.DrawImage(image, x, S(bottom), Rect(sx1, sy2, mw, ch));
    }
  }
  {  // Left and right edges.
    Graphics g(*this);
    g.SetClipRect(d.mX, S(LL(d.mY) + ch), d.mWidth, S(LL(d.mHeight) - 2LL * ch));
    for (int k = r0; k < r1; ++k) {
      int y = S(LL(d.mY) + ch + LL(k) * mh);
      g.DrawImage(image, d.mX, y, Rect(s.mX, sy1, cw, mh));
      g.DrawImage(image, S(right), y, Rect(sx2, sy1, cw, mh));
    }
  }
  {  // Centre, columns outer, rows inner.
    Graphics g(*this);
    g.SetClipRect(S(LL(d.mX) + cw), S(LL(d.mY) + ch), S(LL(d.mWidth) - 2LL * cw),
                  S(LL(d.mHeight) - 2LL * ch));
    for (int i = c0; i < c1; ++i)
      for (int k = r0; k < r1; ++k)
        g.DrawImage(image, S(LL(d.mX) + cw + LL(i) * mw), S(LL(d.mY) + ch + LL(k) * mh),
                    Rect(sx1, sy1, mw, mh));
  }
}

// [SECTION] Text

void Graphics::DrawString(const std::string& text, int x, int y) {
  // Without a font nothing is drawn.
  if (!mFont) return;
  mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
}  // namespace

int Graphics::DrawColoredString(const std::string& text, int x, int y, int width,
                                int justification, bool draw, int offset, int length,
                                int oldColor) {
  if (!mFont) return 0;
  const int size = static_cast<int>(text.size());
  const int begin = std::clamp(offset, 0, size);
  const int end = length < 0 ? size : static_cast<int>(std::min<long long>(
                                          static_cast<long long>(begin) + length, size));
  // Centring (0) and right alignment (1) first measure the same slice with draw false, then shift
  // x. Example: width 200 and measured 120 add 40 when centred and 80 when right-aligned.
  if (draw && (justification == 0 || justification == 1)) {
    int measured = DrawColoredString(text, x, y, width, justification, false, begin,
                                     end - begin, oldColor);
    x += justification == 0 ? (width - measured) / 2 : width - measured;
  }
  // -1 means the colour current at the call.
  if (oldColor == -1) oldColor = static_cast<int>(mColor.ToInt());
  int total = 0;
  std::string run;
  auto flush = [&]() {
    if (run.empty()) return;
    if (draw) mFont->DrawString(this, x + total, y, run, mColor, mClipRect);
    total += mFont->StringWidth(run);
    run.clear();
  };
  int i = begin;
  while (i < end) {
    char c = text[i];
    // Characters gather into runs that are drawn and measured one at a time. "^^" yields a literal
    // caret.
    if (!mWriteColoredString || c != '^') {
      run += c;
      ++i;
      continue;
    }
    if (i + 1 < end && text[i + 1] == '^') {
      run += '^';
      i += 2;
      continue;
    }
    // A colour code uses eight characters starting at the caret. With fewer than eight left, the
    // rest of the slice is dropped after the pending run is flushed.
    if (end - i < 8) break;  // an incomplete code ends the string
    uint32_t rgb = 0;
    // "oldclr" restores the low 24 bits of oldColor. Otherwise six hex digits are read, and a
    // non-hex character counts as 0; "^ff8000" gives 0xFF8000.
    if (text.compare(i + 1, 6, "oldclr") == 0) {
      rgb = static_cast<uint32_t>(oldColor) & 0xFFFFFF;
    } else {
      for (int k = 1; k <= 6; ++k) rgb = rgb << 4 | static_cast<uint32_t>(HexDigit(text[i + k]));
    }
    if (draw) {
      flush();
      // The new colour keeps the current alpha and stays in mColor after return. DrawTextWrapped
      // restores it; measuring never changes it.
      mColor = Color((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, mColor.mAlpha);
    } else {
      flush();
    }
    i += 8;
  }
  flush();
  return total;
}

int Graphics::DrawTextWrapped(const Rect& rect, const std::string& text, int lineSpacing,
                              int justification, int* maxWidth, int maxChars, int* lastWidth) {
  Font* font = mFont;
  if (!font) return 0;
  using LL = long long;
  const Color savedColor = mColor;
  int oldColor = static_cast<int>(savedColor.ToInt());
  if (savedColor.mAlpha == 255) oldColor &= 0xFFFFFF;
  // The incoming lastWidth indents the first line, which lets wrapped text continue a line begun
  // by an earlier call.
  int penOffset = lastWidth ? *lastWidth : 0;
  if (lineSpacing == -1) lineSpacing = font->GetLineSpacing();
  // y is the baseline offset from rect.mY. It starts at the ascent minus its padding and grows by
  // lineSpacing per line.
  int y = font->GetAscent() - font->GetAscentPadding();
  const int n = static_cast<int>(text.size());
  const int limit = maxChars < 0 ? n : std::min(maxChars, n);
  int widest = 0, lastLine = 0;
  bool stopped = false;

  // Draws [start, stop) as one line; returns false when maxChars stops everything.
  auto emitLine = [&](int start, int stop, bool cull) {
    // A line starting at or past maxChars stops the whole layout. A line that crosses the limit is
    // cut at it.
    if (start >= limit) {
      stopped = true;
      return false;
    }
    stop = std::min(stop, limit);
    int deviceY = DeviceY(S(LL(rect.mY) + y));
    // Lines ended at a space or newline are drawn only near the clip; other lines are still
    // measured and counted. Example: clip y 0, height 100 and spacing 20 draw a baseline at device
    // y 110 but not one at 120.
    bool visible = !cull || (deviceY >= mClipRect.mY &&
                             deviceY < LL(mClipRect.mY) + mClipRect.mHeight + lineSpacing);
    int w = DrawColoredString(text, S(LL(rect.mX) + penOffset), S(LL(rect.mY) + y), rect.mWidth,
                              justification, visible, start, stop - start, oldColor);
    widest = std::max(widest, w + penOffset);
    lastLine = w + penOffset;
    penOffset = 0;
    y += lineSpacing;
    return true;
  };

  int lineStart = 0, spacePos = -1, curWidth = penOffset, i = 0;
  bool newlineBreak = false;
  char prev = 0;
  while (i < n && !stopped) {
    const int charStart = i;
    char c = text[i];
    // Colour codes add no width. "^^" advances as one caret and skips both characters.
    if (mWriteColoredString && c == '^' && (i + 1 >= n || text[i + 1] != '^')) {
      i = std::min(i + 8, n);  // colour code: no width
      continue;
    }
    if (c == '\n') {
      spacePos = i;
      newlineBreak = true;
      ++i;
      // A newline forces an overflow, so the line breaks at it.
      curWidth = S(rect.mWidth + 1LL);
    } else {
      int step = (mWriteColoredString && c == '^') ? 2 : 1;
      curWidth += font->GlyphAdvance(c, prev);
      prev = c;
      if (c == ' ') spacePos = i;
      i += step;
    }
    if (curWidth <= rect.mWidth) continue;
    int next;
    if (spacePos < 0) {
      // With no space to break at, the line ends before the overflowing character but keeps at
      // least one character. If "abcdef" overflows at 'd', "abc" is emitted and scanning resumes
      // at 'd'.
      int stop = std::max(charStart, lineStart + 1);
      if (!emitLine(lineStart, stop, false)) break;
      next = stop;
    } else {
      if (!emitLine(lineStart, spacePos, true)) break;
      next = spacePos + 1;
      // Spaces after a space break are skipped. After a newline they are kept as the next line's
      // indentation.
      if (!newlineBreak)
        while (next < n && text[next] == ' ') ++next;
    }
    // Scanning restarts at next with zero width and no previous glyph, so the carried-over word is
    // measured again and no kerning crosses the break.
    lineStart = i = next;
    spacePos = -1;
    newlineBreak = false;
    curWidth = 0;
    prev = 0;
  }
  if (!stopped) {
    if (lineStart < n) {
      emitLine(lineStart, n, false);
    } else {
      // A trailing newline adds an empty line to the height and reports a last-line width of 0.
      if (n > 0 && text[n - 1] == '\n') lastLine = 0;
      y += lineSpacing;
    }
  }
  if (maxWidth) *maxWidth = widest;
  if (lastWidth) *lastWidth = lastLine;
  mColor = savedColor;
  // y already points one line past the last baseline. Example: ascent 10, spacing 20 and two lines
  // leave y at 50, so the result is 30 + descent.
  return y + font->GetDescent() - lineSpacing;
}

int Graphics::MeasureWrappedHeight(int width, const std::string& text, int lineSpacing) {
  if (!mFont) return 0;
  // The layout runs against the empty destination, so nothing visible is drawn. Justification -1
  // skips the measuring pass.
  Graphics g(nullptr);
  g.mFont = mFont;
  g.mWriteColoredString = mWriteColoredString;
  return g.DrawTextWrapped(Rect(0, 0, width, 0), text, lineSpacing, -1);
}

// [SECTION] Perspective operations

void Graphics::SetPerspective(const Matrix4& world, const Matrix4& projection,
                              const Matrix4& view) {
  // 3D transforms live on the destination image, not in GraphicsState, so PushState and PopState
  // do not save them.
  mDestImage->SetTransforms3D(world, projection, view);
}

void Graphics::ResetPerspective() { mDestImage->RestoreTransforms3D(); }

void Graphics::FillRectPerspective(int x, int y, int width, int height) {
  if (mColor.mAlpha == 0) return;
  Rect r = Rect(DeviceX(x), DeviceY(y), width, height).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  mDestImage->FillRect3D(r, mColor, mDrawMode);
}

namespace {
Vertex3D QuadVertex(const FPoint& p, float u, float v) {
  Vertex3D out;
  out.mX = p.mX;
  // Screen y grows downward, so y is negated for the 3D vertex. z is fixed at 1.
  out.mY = -p.mY;
  out.mZ = 1.0f;
  out.mU = u;
  out.mV = v;
  return out;
}
FPoint Lerp(const FPoint& a, const FPoint& b, float t) {
  return FPoint{a.mX + (b.mX - a.mX) * t, a.mY + (b.mY - a.mY) * t};
}
}  // namespace

void Graphics::DrawQuadStrip(Image* image, const Vertex3D* strip, bool wrap) {
  if (!image) return;
  image->mDrawn = true;
  mDestImage->DrawStrip3D(image, strip, 4, mClipRect, ModulationColor(), mDrawMode, mTransX,
                          mTransY, mLinearBlend, wrap);
}

void Graphics::DrawQuadPerspective(Image* image, const FPoint* p, float t) {
  if (!p) return;
  // The far corners sit t of the way along p3-p2 and p0-p1, with u = t. With t 0.5, the left half
  // of the texture fills the left half of the quad.
  Vertex3D strip[4] = {QuadVertex(p[3], 0, 1), QuadVertex(p[0], 0, 0),
                       QuadVertex(Lerp(p[3], p[2], t), t, 1), QuadVertex(Lerp(p[0], p[1], t), t, 0)};
  DrawQuadStrip(image, strip, false);
}

void Graphics::DrawQuadCellPerspective(Image* image, const FPoint* p, int column, int row) {
  if (!p || !image || image->mNumCols <= 0 || image->mNumRows <= 0) return;
  float cols = static_cast<float>(image->mNumCols), rows = static_cast<float>(image->mNumRows);
  // Column and row count from 1 here: column 1 of 4 spans u 0 to 0.25.
  float u0 = (column - 1) / cols, u1 = column / cols;
  float v0 = (row - 1) / rows, v1 = row / rows;
  Vertex3D strip[4] = {QuadVertex(p[3], u0, v1), QuadVertex(p[0], u0, v0),
                       QuadVertex(p[2], u1, v1), QuadVertex(p[1], u1, v0)};
  DrawQuadStrip(image, strip, false);
}

void Graphics::DrawQuadOffsetPerspective(Image* image, const FPoint* p, float a, float b) {
  if (!p) return;
  // The texture coordinates are offset by (a, b) with wrapping on, so the texture repeats shifted
  // across the quad.
  Vertex3D strip[4] = {QuadVertex(p[3], a, b + 1), QuadVertex(p[0], a, b),
                       QuadVertex(p[2], a + 1, b + 1), QuadVertex(p[1], a + 1, b)};
  DrawQuadStrip(image, strip, true);
}

void Graphics::DrawQuadTwoTexturesPerspective(Image* mask, Image* texture, const FPoint* p,
                                              float u0, float v0, float u1, float v1) {
  if (!p || !mask || !texture) return;
  Vertex3D strip[4] = {QuadVertex(p[3], 0, 1), QuadVertex(p[0], 0, 0), QuadVertex(p[2], 1, 1),
                       QuadVertex(p[1], 1, 0)};
  // The second coordinate set follows the same vertex order as the first: p3, p0, p2, p1.
  const float u2[4] = {u0, u0, u1, u1}, v2[4] = {v1, v0, v1, v0};
  for (int i = 0; i < 4; ++i) {
    strip[i].mU2 = u2[i];
    strip[i].mV2 = v2[i];
  }
  mask->mDrawn = texture->mDrawn = true;
  mDestImage->DrawStripTwoTextures3D(mask, texture, strip, 4, mClipRect, ModulationColor(),
                                     mDrawMode, mTransX, mTransY, mLinearBlend);
}

void Graphics::DrawTrianglesPerspective(Image* image, const Vertex3D* vertices,
                                        int triangleCount) {
  if (!image || !vertices || triangleCount <= 0) return;
  image->mDrawn = true;
  // A strip of n triangles uses n + 2 vertices.
  mDestImage->DrawStrip3D(image, vertices, triangleCount + 2, mClipRect, ModulationColor(),
                          mDrawMode, mTransX, mTransY, mLinearBlend, false);
}

}  // namespace Kivo
