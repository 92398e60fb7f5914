// PreviewScreen: a screen image in memory on which the game's scene objects draw the way
// they draw on the accelerated screen, with no window and no OpenGL.
//
// Scene objects draw their images through the perspective operations of Graphics
// (textured triangle strips in world coordinates), which a plain MemoryImage ignores.
// This image implements them with the software triangle rasterizer, under the
// transforms the game's screens draw their objects with: world x = screen px, world y =
// -screen px (window px one to one). Installed transforms (SetTransforms3D) are
// ignored; the depth is ignored. Every other operation (text, rectangles, lines, blits)
// is the MemoryImage one.
//
// As on the accelerated screen: textures are sampled bilinearly (whatever the Graphics'
// linear-blend setting), the first texture's coordinates clamp at its edges unless the
// operation wraps them, the second texture (two-texture strips) always repeats; a
// two-texture strip draws the second texture's colour with alpha = first texture alpha x
// colour alpha x second texture alpha. The translation (tx, ty) moves x by +tx and y by
// -ty, as the accelerated screen applies it in world space.
//
// Additive drawing is composed in a transparent scratch image over the strip's bounding
// box and then added. Texture sampling and edge rounding may differ from the accelerated
// renderer by a pixel. Main thread only; nothing throws.
#pragma once

#include "engine/graphics/memory_image.h"

namespace Kivo {

class PreviewScreen : public MemoryImage {
 public:
  PreviewScreen() = default;

  // Triangle strip (vertexCount - 2 triangles) of `texture`, modulated by `color` (or a
  // vertex's own colour when it has one).
  void DrawStrip3D(Image* texture, const Vertex3D* vertices, int vertexCount, const Rect& clip,
                   const Color& color, int drawMode, float tx, float ty, bool linearBlend,
                   bool wrap) override;
  // `texture` tiled through the strip's second coordinates, its alpha taken through `mask`.
  // The second coordinates must be an affine function of the first across the strip (true
  // of every quad the scene objects draw); otherwise the strip draws nothing.
  void DrawStripTwoTextures3D(Image* mask, Image* texture, const Vertex3D* vertices,
                              int vertexCount, const Rect& clip, const Color& color,
                              int drawMode, float tx, float ty, bool linearBlend) override;
  // A filled rectangle in screen px (the same as FillRect here).
  void FillRect3D(const Rect& rect, const Color& color, int drawMode) override;
};

}  // namespace Kivo
