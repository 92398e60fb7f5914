/*
 * Sends each drawing call on the screen image one of two ways, chosen by Accelerated(). When it is
 * false, every override defers to the DDImage base, which draws into memory bits. When it is true,
 * most calls go straight to the D3DInterface renderer, with int or double coordinates cast to
 * float. ClearRect, DrawLineAA and FillSpansWithCoverage instead go through InSoftware. InSoftware
 * ends the renderer's scene, copies the draw buffer into memory, runs the base drawing, and writes
 * the pixels back. SetPixelScissor sets mScissorOn and mScissor; both the device scissor and
 * InSoftware's copies follow this pair.
 */
#include "engine/app/display/accelerated_screen_image.h"

#include <cstring>
#include <vector>

#include "engine/app/display/d3d_interface.h"
#include "engine/platform/gl/gl_device.h"

namespace Kivo {

// Stores the renderer, device and draw buffer handle as given; the scissor starts off.
AcceleratedScreenImage::AcceleratedScreenImage(ImageHost* host, NativeDisplay* display,
                                               D3DInterface* d3d, GlDevice* device,
                                               uint32_t drawBuffer)
    : DDImage(host, display), mD3D(d3d), mDevice(device), mDrawBuffer(drawBuffer) {}

bool AcceleratedScreenImage::SetPixelScissor(const Rect* rect) {
  // A null rect lifts the scissor. The result tells whether the image is accelerated and has a
  // device, not whether a scissor had been on.
  if (rect == nullptr) {
    // Lifted on the device whatever happened meanwhile (acceleration may have been
    // turned off during the draw).
    if (mScissorOn && mDevice) {
      // Ends the renderer's scene before the device scissor changes, as every scissor change in
      // this method does.
      mD3D->EndScene();
      mDevice->SetScissor(nullptr);
    }
    mScissorOn = false;
    return Accelerated() && mDevice;
  }
  // Unaccelerated or without a device: no scissor is recorded and the caller gets false.
  if (!Accelerated() || !mDevice) {
    mScissorOn = false;
    return false;
  }
  mD3D->EndScene();
  // If binding fails no scissor is recorded, so later software fallbacks copy the whole image.
  if (!mDevice->BindRenderTarget(mDrawBuffer)) {
    mScissorOn = false;
    return false;
  }
  // Clipped to the image. For an 800x600 image, Rect(700, 550, 200, 100) becomes (700, 550, 100,
  // 50).
  mScissor = rect->Intersection(Rect(0, 0, mWidth, mHeight));
  mDevice->SetScissor(&mScissor);
  mScissorOn = true;
  return true;
}

template <typename Fn>
void AcceleratedScreenImage::InSoftware(Fn fn) {
  // With no memory bits there is nowhere to draw, so fn does not run.
  uint32_t* bits = GetBits();
  if (!bits) return;
  // Ending the scene and binding the draw buffer come before the readback, so the read sees what
  // the renderer has drawn so far.
  mD3D->EndScene();
  mDevice->BindRenderTarget(mDrawBuffer);
  if (!mScissorOn) {
    Rect all(0, 0, mWidth, mHeight);
    // A failed read skips both fn and the write-back, leaving the draw buffer as it was.
    if (!mDevice->ReadRenderTarget(all, bits)) return;
    fn();
    mDevice->WriteRenderTarget(all, GetBits());
    return;
  }
  // Under a pixel scissor only its rect is brought in and written back: what the
  // software draws outside it must not reach the draw buffer.
  const Rect r = mScissor;
  // An empty intersection, such as a scissor lying wholly off the image, draws nothing.
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  // Packed rows of the scissor rect: a 100x50 scissor takes 5000 pixels.
  std::vector<uint32_t> part(static_cast<size_t>(r.mWidth) * r.mHeight);
  if (!mDevice->ReadRenderTarget(r, part.data())) return;
  // Each packed row goes to its place in the full-width bits. With mWidth 800 and the scissor at
  // (700, 550), row 0 lands at index 550 * 800 + 700 = 440700.
  for (int y = 0; y < r.mHeight; ++y)
    std::memcpy(bits + static_cast<size_t>(r.mY + y) * mWidth + r.mX,
                part.data() + static_cast<size_t>(y) * r.mWidth, r.mWidth * sizeof(uint32_t));
  fn();
  // The bits pointer is read again after fn before the rows are gathered.
  bits = GetBits();
  // Gathers only the scissor rows back into part, so nothing fn drew outside the rect is written
  // to the draw buffer.
  for (int y = 0; y < r.mHeight; ++y)
    std::memcpy(part.data() + static_cast<size_t>(y) * r.mWidth,
                bits + static_cast<size_t>(r.mY + y) * mWidth + r.mX, r.mWidth * sizeof(uint32_t));
  mDevice->WriteRenderTarget(r, part.data());
}

bool AcceleratedScreenImage::FillPolygon3D(const FPoint* points, int count, const Rect& clip,
                                           const Color& color, int drawMode, int tx, int ty,
                                           bool convex) {
  // On the renderer path, tx and ty become floats and convex is not passed on.
  if (!Accelerated()) {
    return DDImage::FillPolygon3D(points, count, clip, color, drawMode, tx, ty, convex);
  }
  return mD3D->FillPolygon3D(points, count, &clip, color, drawMode, static_cast<float>(tx),
                             static_cast<float>(ty));
}

void AcceleratedScreenImage::FillRect(const Rect& rect, const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::FillRect(rect, color, drawMode);
  // Filled by the renderer directly, with no readback.
  mD3D->FillRect(rect, color, drawMode);
}

void AcceleratedScreenImage::ClearRect(const Rect& rect) {
  if (!Accelerated()) return DDImage::ClearRect(rect);
  // The renderer gets no clear call; the base clear runs on read-back pixels inside InSoftware.
  InSoftware([&] { DDImage::ClearRect(rect); });
}

void AcceleratedScreenImage::DrawLine(double x1, double y1, double x2, double y2,
                                      const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::DrawLine(x1, y1, x2, y2, color, drawMode);
  mD3D->DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                 static_cast<float>(y2), color, drawMode);
}

void AcceleratedScreenImage::DrawLineAA(double x1, double y1, double x2, double y2,
                                        const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::DrawLineAA(x1, y1, x2, y2, color, drawMode);
  // Anti-aliased lines are drawn in software on read-back pixels; plain DrawLine stays on the
  // renderer.
  InSoftware([&] { DDImage::DrawLineAA(x1, y1, x2, y2, color, drawMode); });
}

void AcceleratedScreenImage::FillSpansWithCoverage(const Span* spans, int count,
                                                   const Color& color, int drawMode,
                                                   const uint8_t* coverage, int coverX,
                                                   int coverY, int coverWidth,
                                                   int coverHeight) {
  if (!Accelerated()) {
    return DDImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, coverX,
                                          coverY, coverWidth, coverHeight);
  }
  // Spans and coverage are captured by reference and used unchanged inside the software pass.
  InSoftware([&] {
    DDImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, coverX, coverY,
                                   coverWidth, coverHeight);
  });
}

void AcceleratedScreenImage::Blt(Image* source, int x, int y, const Rect& srcRect,
                                 const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::Blt(source, x, y, srcRect, color, drawMode);
  // Integer positions are cast to float for the renderer.
  mD3D->Blt(source, static_cast<float>(x), static_cast<float>(y), srcRect, color, drawMode);
}

void AcceleratedScreenImage::BltF(Image* source, float x, float y, const Rect& srcRect,
                                  const Rect& clip, const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::BltF(source, x, y, srcRect, clip, color, drawMode);
  mD3D->BltF(source, x, y, srcRect, clip, color, drawMode);
}

void AcceleratedScreenImage::BltRotated(Image* source, float x, float y, const Rect& srcRect,
                                        const Rect& clip, const Color& color, int drawMode,
                                        double angle, float centerX, float centerY) {
  if (!Accelerated()) {
    return DDImage::BltRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX,
                               centerY);
  }
  mD3D->BltRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY);
}

void AcceleratedScreenImage::StretchBlt(Image* source, const Rect& destRect,
                                        const Rect& srcRect, const Rect& clip,
                                        const Color& color, int drawMode, bool fastStretch) {
  if (!Accelerated()) {
    return DDImage::StretchBlt(source, destRect, srcRect, clip, color, drawMode, fastStretch);
  }
  // fastStretch only matters on the software path; the renderer call takes no such flag.
  mD3D->StretchBlt(source, destRect, srcRect, clip, color, drawMode);
}

void AcceleratedScreenImage::BltMatrix(Image* source, float x, float y, const Matrix3& matrix,
                                       const Rect& clip, const Color& color, int drawMode,
                                       const Rect& srcRect, bool linearBlend) {
  if (!Accelerated()) {
    return DDImage::BltMatrix(source, x, y, matrix, clip, color, drawMode, srcRect,
                              linearBlend);
  }
  // linearBlend is not passed to the renderer.
  mD3D->BltMatrix(source, x, y, matrix, clip, color, drawMode, srcRect);
}

void AcceleratedScreenImage::BltTrianglesTex(Image* texture, const TexVertex (*triangles)[3],
                                             int count, const Rect& clip, const Color& color,
                                             int drawMode, float tx, float ty,
                                             bool linearBlend) {
  if (!Accelerated()) {
    return DDImage::BltTrianglesTex(texture, triangles, count, clip, color, drawMode, tx, ty,
                                    linearBlend);
  }
  // As with BltMatrix, linearBlend is used only on the software path.
  mD3D->BltTrianglesTex(texture, triangles, count, clip, color, drawMode, tx, ty);
}

void AcceleratedScreenImage::BltMirror(Image* source, int x, int y, const Rect& srcRect,
                                       const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::BltMirror(source, x, y, srcRect, color, drawMode);
  mD3D->BltMirror(source, static_cast<float>(x), static_cast<float>(y), srcRect, color,
                  drawMode);
}

void AcceleratedScreenImage::StretchBltMirror(Image* source, const Rect& destRect,
                                              const Rect& srcRect, const Rect& clip,
                                              const Color& color, int drawMode,
                                              bool fastStretch) {
  if (!Accelerated()) {
    return DDImage::StretchBltMirror(source, destRect, srcRect, clip, color, drawMode,
                                     fastStretch);
  }
  mD3D->StretchBltMirror(source, destRect, srcRect, clip, color, drawMode);
}

void AcceleratedScreenImage::DrawStrip3D(Image* texture, const Vertex3D* vertices,
                                         int vertexCount, const Rect& clip, const Color& color,
                                         int drawMode, float tx, float ty, bool linearBlend,
                                         bool wrap) {
  if (!Accelerated()) {
    return DDImage::DrawStrip3D(texture, vertices, vertexCount, clip, color, drawMode, tx, ty,
                                linearBlend, wrap);
  }
  // A strip of n vertices is drawn as n - 2 triangles, so 6 vertices give 4. wrap picks the offset
  // call; clip and linearBlend are not passed on.
  if (wrap) {
    mD3D->DrawTrianglesOffsetPerspective(texture, vertices, vertexCount - 2, color, drawMode,
                                         tx, ty);
  } else {
    mD3D->DrawTrianglesPerspective(texture, vertices, vertexCount - 2, color, drawMode, tx, ty);
  }
}

void AcceleratedScreenImage::DrawStripTwoTextures3D(Image* mask, Image* texture,
                                                    const Vertex3D* vertices, int vertexCount,
                                                    const Rect& clip, const Color& color,
                                                    int drawMode, float tx, float ty,
                                                    bool linearBlend) {
  if (!Accelerated()) {
    return DDImage::DrawStripTwoTextures3D(mask, texture, vertices, vertexCount, clip, color,
                                           drawMode, tx, ty, linearBlend);
  }
  // Uses the same n - 2 triangle count, with the mask passed before the texture.
  mD3D->DrawTrianglesTwoTexturesPerspective(mask, texture, vertices, vertexCount - 2, color,
                                            drawMode, tx, ty);
}

void AcceleratedScreenImage::SetTransforms3D(const Matrix4& world, const Matrix4& projection,
                                             const Matrix4& view) {
  if (!Accelerated()) return DDImage::SetTransforms3D(world, projection, view);
  // Sets the renderer's perspective state, which RestoreTransforms3D resets.
  mD3D->SetPerspective(world, projection, view);
}

void AcceleratedScreenImage::RestoreTransforms3D() {
  if (!Accelerated()) return DDImage::RestoreTransforms3D();
  mD3D->ResetPerspective();
}

void AcceleratedScreenImage::FillRect3D(const Rect& rect, const Color& color, int drawMode) {
  if (!Accelerated()) return DDImage::FillRect3D(rect, color, drawMode);
  // Goes to the renderer's perspective fill, drawn under the transforms set through
  // SetTransforms3D.
  mD3D->FillRectPerspective(rect, color, drawMode);
}

}  // namespace Kivo
