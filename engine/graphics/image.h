// Image: the base of every picture. Holds size, cell grid and animation info, and
// declares the drawing operations that Graphics hands a destination image after it has
// positioned and clipped the call. The base implementations draw nothing (a few fall
// back to simpler ones, noted below); MemoryImage draws in software, DDImage adds the
// display side.
//
// Rectangles reaching these operations are in device px and already clipped by
// Graphics where the comment says so; colours are the modulation colour (opaque white =
// none); drawMode is DRAW_MODE_NORMAL or DRAW_MODE_ADDITIVE. Sources are not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/matrix3.h"
#include "engine/base/rect.h"
#include "engine/graphics/tex_vertex.h"

namespace Kivo {

// Animation strip data of an image (owned by the image, copied with it).
struct AnimInfo {
  enum { kNone = 0, kOnce = 1, kPingPong = 2, kLoop = 3 };
  int mAnimType = kNone;
  int mFrameDelay = 1;     // ms per frame, at least 1
  int mNumFrames = 1;      // at least 1
  std::vector<int> mPerFrameDelay;  // ms, optional
  std::vector<int> mFrameMap;       // frame index per step, optional
  int mTotalAnimTime = 0;  // ms

  // Fills the derived fields from (frame count, begin delay, end delay) in ms:
  // ping-pong frame map, first/last frame delays, total time.
  void Compute(int numFrames, int beginDelay, int endDelay);
  void SetPerFrameDelay(int frame, int delay);
};

class Image {
 public:
  Image() = default;
  Image(const Image& other);
  Image& operator=(const Image&) = delete;
  virtual ~Image();

  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  // Cell size of the animation grid (integer division, px).
  int GetCelWidth() const { return mNumCols > 0 ? mWidth / mNumCols : 0; }
  int GetCelHeight() const { return mNumRows > 0 ? mHeight / mNumRows : 0; }
  Rect GetCelRect(int cel) const;
  Rect GetCelRect(int column, int row) const;

  // True when this is the display's screen image and the display draws accelerated;
  // drawing then goes to the 3D renderer. Software images: false.
  virtual bool IsScreen3D() const { return false; }

  // Limits every following drawing operation to the pixels of `rect` (device px) without
  // changing how anything rasterizes inside it, or lifts the limit (null). Pixels inside
  // come out exactly as with no limit, so a part of a frame can be redrawn over the
  // previous one. False (and no limit) when the image cannot do this; base: false.
  virtual bool SetPixelScissor(const Rect* rect) {
    (void)rect;
    return false;
  }

  // A number no other image of this process had or will have (copies get their own):
  // with the pixel change count it tells whether two draws used the same picture.
  uint64_t GetSerial() const { return mSerial; }

  // -- drawing operations (destination side) --
  // Fills a polygon of `count` points (px, offset by tx, ty) inside clip; false when
  // not done (software images).
  virtual bool FillPolygon3D(const FPoint* points, int count, const Rect& clip,
                             const Color& color, int drawMode, int tx, int ty, bool convex);
  virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
  // Outline of (w+1) x (h+1) px; base: four FillRect calls.
  virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
  // Sets the rect to transparent black.
  virtual void ClearRect(const Rect& rect);
  virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                        int drawMode);
  virtual void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                          int drawMode);
  struct Span {
    int mY = 0, mX = 0, mWidth = 0;
  };
  // Base: one FillRect(x, y, width, 1) per span.
  virtual void FillSpans(const Span* spans, int count, const Color& color, int drawMode);
  // coverage: bytes with row length coverWidth, covering (coverX, coverY, coverWidth,
  // coverHeight) in device px.
  virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                     int drawMode, const uint8_t* coverage, int coverX,
                                     int coverY, int coverWidth, int coverHeight);
  // srcRect and the destination rect at (x, y) must lie inside the images (clipped).
  virtual void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                   int drawMode);
  virtual void BltF(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                    const Color& color, int drawMode);
  // angle in radians; (centerX, centerY) relative to (x, y).
  virtual void BltRotated(Image* source, float x, float y, const Rect& srcRect,
                          const Rect& clip, const Color& color, int drawMode, double angle,
                          float centerX, float centerY);
  virtual void StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect,
                          const Rect& clip, const Color& color, int drawMode,
                          bool fastStretch);
  // matrix maps coordinates relative to the centre of srcRect; (x, y) is added after.
  virtual void BltMatrix(Image* source, float x, float y, const Matrix3& matrix,
                         const Rect& clip, const Color& color, int drawMode,
                         const Rect& srcRect, bool linearBlend);
  // triangles: `count` triangles of three vertices, moved by (tx, ty).
  virtual void BltTrianglesTex(Image* texture, const TexVertex (*triangles)[3], int count,
                               const Rect& clip, const Color& color, int drawMode, float tx,
                               float ty, bool linearBlend);
  virtual void BltMirror(Image* source, int x, int y, const Rect& srcRect,
                         const Color& color, int drawMode);
  virtual void StretchBltMirror(Image* source, const Rect& destRect, const Rect& srcRect,
                                const Rect& clip, const Color& color, int drawMode,
                                bool fastStretch);

  // -- 3D-only operations (only the accelerated screen image implements them) --
  // A textured triangle strip of world vertices; wrap repeats texture coordinates.
  virtual void DrawStrip3D(Image* texture, const Vertex3D* vertices, int vertexCount,
                           const Rect& clip, const Color& color, int drawMode, float tx,
                           float ty, bool linearBlend, bool wrap);
  // Like DrawStrip3D with a second texture (mask first, texture second).
  virtual void DrawStripTwoTextures3D(Image* mask, Image* texture, const Vertex3D* vertices,
                                      int vertexCount, const Rect& clip, const Color& color,
                                      int drawMode, float tx, float ty, bool linearBlend);
  // Saves the renderer's transforms, installs these and enables depth testing.
  virtual void SetTransforms3D(const Matrix4& world, const Matrix4& projection,
                               const Matrix4& view);
  // Restores the saved transforms and disables depth testing.
  virtual void RestoreTransforms3D();
  virtual void FillRect3D(const Rect& rect, const Color& color, int drawMode);

  bool mDrawn = false;      // set whenever the image is the source of a drawing operation
  std::string mFilePath;    // path it was loaded from; empty for generated images
  int mWidth = 0;           // px
  int mHeight = 0;          // px
  int mNumRows = 1;         // cell grid of animation strips
  int mNumCols = 1;
  std::unique_ptr<AnimInfo> mAnimInfo;  // owned, may be null

 private:
  static uint64_t NextSerial();
  uint64_t mSerial = NextSerial();
};

}  // namespace Kivo
