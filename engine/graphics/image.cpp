/*
 * Implements AnimInfo's derived timing and the Image base class: its copy constructor, serial
 * numbers, cell rectangles and default drawing operations. AnimInfo::Compute settles the frame
 * count and delay, builds a ping-pong frame map, sets the first and last step delays through
 * SetPerFrameDelay, then sums the total time. Most base drawing operations do nothing. DrawRect
 * and FillSpans are built from FillRect, so a subclass that overrides FillRect gets them too.
 * FillPolygon3D returns false.
 */
#include "engine/graphics/image.h"

#include <algorithm>
#include <atomic>

namespace Kivo {

// Grows the list with zeros, which Compute later replaces with mFrameDelay; negative frames are
// ignored.
void AnimInfo::SetPerFrameDelay(int frame, int delay) {
  if (frame < 0) return;
  if (static_cast<int>(mPerFrameDelay.size()) < frame + 1) mPerFrameDelay.resize(frame + 1, 0);
  mPerFrameDelay[frame] = delay;
}

void AnimInfo::Compute(int numFrames, int beginDelay, int endDelay) {
  mNumFrames = numFrames < 1 ? 1 : numFrames;
  if (mFrameDelay < 1) mFrameDelay = 1;
  // With 4 frames the map becomes 0,1,2,3,2,1, so the cycle returns to frame 0 without repeating
  // either end frame.
  if (mAnimType == kPingPong && mNumFrames > 1) {
    mFrameMap.clear();
    for (int i = 0; i < mNumFrames; ++i) mFrameMap.push_back(i);
    for (int i = mNumFrames - 2; i >= 1; --i) mFrameMap.push_back(i);
  }
  // Any map, whether built here or set earlier, decides the step count, so steps rather than
  // pictures are counted from here on.
  if (!mFrameMap.empty()) mNumFrames = static_cast<int>(mFrameMap.size());
  // These run after the step count is final, so the end delay lands on the last step of the map.
  if (beginDelay > 0) SetPerFrameDelay(0, beginDelay);
  if (endDelay > 0) SetPerFrameDelay(mNumFrames - 1, endDelay);
  // With 3 frames, a delay of 50 and a begin delay of 200: [200] is padded to [200,0,0], then
  // filled to [200,50,50], giving a total of 300.
  if (!mPerFrameDelay.empty()) {
    mPerFrameDelay.resize(mNumFrames, 0);
    mTotalAnimTime = 0;
    for (int& d : mPerFrameDelay) {
      if (d < 1) d = mFrameDelay;
      mTotalAnimTime += d;
    }
  } else {
    mTotalAnimTime = mNumFrames * mFrameDelay;
  }
}

// AnimInfo is deep-copied so the copies never share it; mSerial is left to its initializer, so the
// copy gets a fresh serial.
Image::Image(const Image& other)
    : mDrawn(other.mDrawn),
      mFilePath(other.mFilePath),
      mWidth(other.mWidth),
      mHeight(other.mHeight),
      mNumRows(other.mNumRows),
      mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? std::make_unique<AnimInfo>(*other.mAnimInfo) : nullptr) {}

Image::~Image() = default;

uint64_t Image::NextSerial() {
  // Images are made on the loading thread too.
  static std::atomic<uint64_t> sNext{1};
  // Relaxed order is enough because only uniqueness is needed; counting starts at 1.
  return sNext.fetch_add(1, std::memory_order_relaxed);
}

Rect Image::GetCelRect(int cel) const {
  int cols = mNumCols > 0 ? mNumCols : 1;
  // Cells run row by row: with 4 columns, cel 6 is column 2, row 1.
  return GetCelRect(cel % cols, cel / cols);
}

Rect Image::GetCelRect(int column, int row) const {
  // Cell size comes from integer division: at 100 px wide with 3 columns, cells are 33 px and
  // column 2 starts at 66.
  int w = GetCelWidth();
  int h = GetCelHeight();
  return Rect(column * w, row * h, w, h);
}

bool Image::FillPolygon3D(const FPoint*, int, const Rect&, const Color&, int, int, int, bool) {
  return false;
}

void Image::FillRect(const Rect&, const Color&, int) {}

void Image::DrawRect(const Rect& r, const Color& color, int drawMode) {
  // The sums are formed in long long and clamped back into int range.
  auto s = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  };
  const long long x = r.mX, y = r.mY, w = r.mWidth, h = r.mHeight;
  // Top and bottom edges are w+1 wide and the sides are h-1 tall between them. For (10,10,4,3),
  // rows 10 and 13 span x 10..14 and the sides fill y 11..12.
  FillRect(Rect(r.mX, r.mY, s(w + 1), 1), color, drawMode);
  FillRect(Rect(r.mX, s(y + h), s(w + 1), 1), color, drawMode);
  FillRect(Rect(r.mX, s(y + 1), 1, s(h - 1)), color, drawMode);
  FillRect(Rect(s(x + w), s(y + 1), 1, s(h - 1)), color, drawMode);
}

void Image::ClearRect(const Rect&) {}
void Image::DrawLine(double, double, double, double, const Color&, int) {}
void Image::DrawLineAA(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, int drawMode) {
  for (int i = 0; i < count; ++i)
    FillRect(Rect(spans[i].mX, spans[i].mY, spans[i].mWidth, 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, int, const uint8_t*, int, int,
                                  int, int) {}
void Image::Blt(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BltF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double,
                       float, float) {}
void Image::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::BltMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int,
                      const Rect&, bool) {}
void Image::BltTrianglesTex(Image*, const TexVertex (*)[3], int, const Rect&, const Color&, int,
                            float, float, bool) {}
void Image::BltMirror(Image*, int, int, const Rect&, const Color&, int) {}
void Image::StretchBltMirror(Image*, const Rect&, const Rect&, const Rect&, const Color&, int,
                             bool) {}
void Image::DrawStrip3D(Image*, const Vertex3D*, int, const Rect&, const Color&, int, float,
                        float, bool, bool) {}
void Image::DrawStripTwoTextures3D(Image*, Image*, const Vertex3D*, int, const Rect&,
                                   const Color&, int, float, float, bool) {}
void Image::SetTransforms3D(const Matrix4&, const Matrix4&, const Matrix4&) {}
void Image::RestoreTransforms3D() {}
void Image::FillRect3D(const Rect&, const Color&, int) {}

}  // namespace Kivo
