// Software transformed blits on raw 32-bit ARGB buffers (not premultiplied, rows
// without gaps). MemoryImage calls these after resolving its source pixels; every
// routine writes only inside clip ∩ destination and reads only inside the source rect.
#pragma once

#include <cstdint>

#include "engine/graphics/matrix3.h"
#include "engine/graphics/raster/pixel_writer.h"
#include "engine/base/rect.h"
#include "engine/graphics/tex_vertex.h"

namespace Kivo::raster {

struct PixelBuffer {
  uint32_t* mBits = nullptr;
  int mWidth = 0, mHeight = 0;
};

struct SourceBuffer {
  const uint32_t* mBits = nullptr;
  int mWidth = 0, mHeight = 0;
};

// Rotates srcRect placed at (x, y) by angle (radians, the Matrix3 rotation sense)
// about (x + centerX, y + centerY), sampling bilinearly with alpha-weighted taps. The
// source's edge pixels blend out over one pixel.
void RotateBlit(const PixelBuffer& dest, const SourceBuffer& source, const Rect& srcRect,
                double x, double y, const Rect& clip, double angle, double centerX,
                double centerY, const PixelWriter& writer);

// Implementations of the filtered stretch; all write identical bytes. kAuto takes the
// fastest one the CPU runs within the kernel level limit (kernel_level.h), kReference is the plain per-pixel resampler the others are
// checked against.
enum class StretchPath { kAuto, kReference, kPortable, kAvx2, kAvx512 };
// kAvx2 and kAvx512 need their instruction sets; the others are always available.
bool StretchPathAvailable(StretchPath path);

// Scales srcRect onto destRect ∩ clip. fast: nearest sampling; otherwise a separable
// resample (box filter where shrinking, linear where enlarging) on alpha-weighted
// colour. An unavailable path falls back to kAuto.
void StretchBlit(const PixelBuffer& dest, const SourceBuffer& source, const Rect& destRect,
                 const Rect& srcRect, const Rect& clip, bool fast, const PixelWriter& writer,
                 StretchPath path = StretchPath::kAuto);

// Triangle rasterizer. Destination formats of the span routines.
enum DestFormat { kDest32Alpha = 0, kDest32Opaque = 1, kDest565 = 2, kDest555 = 3 };

// A rasterizer vertex: position in px, texture coordinates in texels (texel centres at
// .5), colour channels 0..255.
struct RasterVertex {
  double mX = 0, mY = 0;
  double mU = 0, mV = 0;
  double mR = 255, mG = 255, mB = 255, mA = 255;
};

struct RasterParams {
  Rect mClip;                      // device px; intersected with the destination
  const uint32_t* mTexture = nullptr;  // nullptr = untextured
  int mTexWidth = 0, mTexHeight = 0;
  Rect mTexClamp;                  // texels sampling is held inside
  int mDestFormat = kDest32Alpha;
  uint32_t mModulation = 0xFFFFFFFFu;  // packed ARGB, opaque white = none
  bool mBlended = false;
  bool mLinear = false;
  bool mVertexColors = false;
};

// The 7-bit span routine index: bits 5-6 destination format, bit 4 textured, bit 3
// blended, bit 2 vertex colours, bit 1 modulation colour not white, bit 0 bilinear.
int SpanRoutineIndex(const RasterParams& params);

// Draws the vertices as a triangle strip (0,1,2), (1,3,2), ...; count 3 or 4.
void DrawTriangleStrip(const PixelBuffer& dest, const RasterVertex* vertices, int count,
                       const RasterParams& params);

}  // namespace Kivo::raster
