// DrawRecorder: a destination image that draws nothing and instead records, for every
// drawing operation Graphics hands it, a fingerprint of everything that decides the
// operation's pixels (operation, positions, colours, blend mode, the source images and
// their pixel versions, the perspective transforms in force) and the device rectangle
// the operation can touch. Two recordings of the same frame state are equal; comparing
// the recording of the frame on screen with that of the next frame (ChangedRects) gives
// the rectangles whose pixels can differ, so only those need redrawing.
//
// The touched rectangles are conservative: filtered and perspective operations are
// widened by a margin, so that a rectangle never misses a pixel the operation changes.
// Perspective operations are projected the way the display's renderer projects them
// (renderer px: pixel centres on integers, the screen's centre at the world origin).
//
// Sources are not owned; only their addresses, serials and pixel versions are kept.
// Main thread only (like drawing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/rect.h"
#include "engine/graphics/image.h"

namespace Kivo {

class DrawRecorder : public Image {
 public:
  // One recorded operation: fingerprint, the device px it may touch (not empty) and its
  // first source image (not owned; null for fills; only valid while that image lives).
  struct Entry {
    uint64_t mKey = 0;
    Rect mBounds;
    Image* mSource = nullptr;
  };

  // width, height: the device size in px of the image it stands in for; screen3D: that
  // image's IsScreen3D (Graphics picks its drawing paths from it).
  DrawRecorder(int width, int height, bool screen3D);

  bool IsScreen3D() const override { return mScreen3D; }
  const std::vector<Entry>& GetEntries() const { return mEntries; }
  // Forgets the entries (the transforms in force are kept).
  void ClearEntries() { mEntries.clear(); }
  // Moves the entries out, leaving none.
  std::vector<Entry> TakeEntries();
  // Forgets the entries and hands back a list taken earlier: its entries are dropped and its memory records the
  // next frame, so a recorder that records a frame per update allocates only when a
  // frame outgrows the ones before. Keeps the recorder's own list when that is larger.
  void ReuseStorage(std::vector<Entry>&& storage);

  // The rectangles (device px, inside the device) where a frame recorded as `after`
  // can differ from one recorded as `before`, drawn over the same starting pixels:
  // every operation of one list that the other lacks, or that the other has in a
  // different order relative to the rest, adds its bounds. Equal lists give none. At
  // most `maxRects` rectangles come back: overlapping or nearby ones are joined, and
  // when more remain they become their bounding rectangle.
  static std::vector<Rect> ChangedRects(const std::vector<Entry>& before,
                                        const std::vector<Entry>& after, int maxRects);

  // [SECTION] Recorded operations
  bool FillPolygon3D(const FPoint* points, int count, const Rect& clip, const Color& color,
                     int drawMode, int tx, int ty, bool convex) override;
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void DrawRect(const Rect& rect, const Color& color, int drawMode) override;
  void ClearRect(const Rect& rect) override;
  void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                int drawMode) override;
  void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                  int drawMode) override;
  void FillSpans(const Span* spans, int count, const Color& color, int drawMode) override;
  void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                             const uint8_t* coverage, int coverX, int coverY, int coverWidth,
                             int coverHeight) override;
  void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
           int drawMode) override;
  void BltF(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
            const Color& color, int drawMode) override;
  void BltRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, double angle, float centerX,
                  float centerY) override;
  void StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, bool fastStretch) override;
  void BltMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                 const Color& color, int drawMode, const Rect& srcRect,
                 bool linearBlend) override;
  void BltTrianglesTex(Image* texture, const TexVertex (*triangles)[3], int count,
                       const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                       bool linearBlend) override;
  void BltMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                 int drawMode) override;
  void StretchBltMirror(Image* source, const Rect& destRect, const Rect& srcRect,
                        const Rect& clip, const Color& color, int drawMode,
                        bool fastStretch) override;
  void DrawStrip3D(Image* texture, const Vertex3D* vertices, int vertexCount, const Rect& clip,
                   const Color& color, int drawMode, float tx, float ty, bool linearBlend,
                   bool wrap) override;
  void DrawStripTwoTextures3D(Image* mask, Image* texture, const Vertex3D* vertices,
                              int vertexCount, const Rect& clip, const Color& color,
                              int drawMode, float tx, float ty, bool linearBlend) override;
  void SetTransforms3D(const Matrix4& world, const Matrix4& projection,
                       const Matrix4& view) override;
  void RestoreTransforms3D() override;
  void FillRect3D(const Rect& rect, const Color& color, int drawMode) override;

 private:
  // Incremental FNV-1a over plain values.
  class Key {
   public:
    void Bytes(const void* data, size_t size);
    template <class T>
    Key& operator<<(const T& value) {
      Bytes(&value, sizeof(value));
      return *this;
    }
    // An image adds its address, serial, size, cell grid and pixel version.
    Key& operator<<(const Image* image);
    Key& operator<<(Image* image) { return *this << static_cast<const Image*>(image); }
    Key& operator<<(const Color& color);
    Key& operator<<(const Rect& rect);
    uint64_t Value() const { return mValue; }

   private:
    uint64_t mValue = 14695981039346656037ull;
  };

  // Starts the key of an operation (its kind and the transforms in force).
  Key Begin(int kind) const;
  // Keeps the entry when bounds (clipped to the device) is not empty.
  void Add(const Key& key, const Rect& bounds, Image* source = nullptr);
  // Adds the spans to the key and keeps the entry over their bounds.
  void AddSpans(Key& key, const Span* spans, int count);
  // The device px a set of points covers, widened by `margin` px on every side.
  static Rect PointBounds(const float* xs, const float* ys, int count, int margin);
  // Renderer px of a perspective vertex; false when it lies behind the eye.
  bool Project(const Vertex3D& v, float tx, float ty, float* x, float* y) const;
  Rect StripBounds(const Vertex3D* vertices, int count, float tx, float ty) const;
  // Recomputes mTransformsKey and mCombined after mWorld, mView or mProjection changed.
  void TransformsChanged();

  bool mScreen3D;
  std::vector<Entry> mEntries;
  // The perspective transforms as the renderer keeps them: in force and saved.
  Matrix4 mWorld, mView, mProjection;
  Matrix4 mSavedWorld, mSavedView, mSavedProjection;
  bool mPerspective = false;
  // Kept with the transforms in force (TransformsChanged): their fingerprint, which every
  // perspective operation's key takes, and world x view x projection.
  uint64_t mTransformsKey = 0;
  Matrix4 mCombined;
};

}  // namespace Kivo
