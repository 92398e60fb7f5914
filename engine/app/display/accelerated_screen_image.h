// AcceleratedScreenImage: the display's screen image. A DDImage whose drawing goes to
// the renderer (D3DInterface) while the display is accelerated; otherwise it is a plain
// memory image that Present uploads. Operations the renderer has no form for (spans with
// coverage, clears, anti-aliased lines) read the draw buffer back, draw in software and
// write the result again.
// Not owned: renderer and device (both the display's). Main thread only.
#pragma once

#include "engine/graphics/dd_image.h"

namespace Kivo {

class D3DInterface;
class GlDevice;

class AcceleratedScreenImage : public DDImage {
 public:
  AcceleratedScreenImage(ImageHost* host, NativeDisplay* display, D3DInterface* d3d,
                         GlDevice* device, uint32_t drawBuffer);

  bool Accelerated() const { return IsScreen3D(); }
  // Accelerated: masks the draw buffer's writes to rect (the software fallbacks read and
  // write back only that rect too); true. Unaccelerated: false, no limit.
  bool SetPixelScissor(const Rect* rect) override;

  bool FillPolygon3D(const FPoint* points, int count, const Rect& clip, const Color& color,
                     int drawMode, int tx, int ty, bool convex) override;
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void ClearRect(const Rect& rect) override;
  void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                int drawMode) override;
  void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                  int drawMode) override;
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
  // Brings the draw buffer's pixels into memory, and after fn writes them back.
  template <typename Fn>
  void InSoftware(Fn fn);

  D3DInterface* mD3D;
  GlDevice* mDevice;
  uint32_t mDrawBuffer;
  bool mScissorOn = false;
  Rect mScissor;  // device px, inside the image, while mScissorOn
};

}  // namespace Kivo
