// SourcePixels: 32-bit ARGB rows of a source image for the software blits. A palettized
// source is expanded into a private buffer (the source stays palettized); a 32-bit
// source is read in place. Empty (Bits() == nullptr) when the source has no pixels.
//
// With a region, a palettized source expands only that rectangle (a glyph out of a
// font sheet costs its own pixels, not the sheet's): Bits() then holds just the region,
// Width() x Height() is its size and OriginX/OriginY its place in the source, so a
// caller reads source pixel (x, y) at (x - OriginX, y - OriginY). Without a region, or
// for a 32-bit source, the origin is (0, 0) and the whole image is there.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/rect.h"

namespace Kivo {
class MemoryImage;
}

namespace Kivo::raster {

class SourcePixels {
 public:
  explicit SourcePixels(MemoryImage* source);
  // region: the source pixels the caller reads, inside the source.
  SourcePixels(MemoryImage* source, const Rect& region);
  const uint32_t* Bits() const { return mBits; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int OriginX() const { return mOriginX; }
  int OriginY() const { return mOriginY; }

 private:
  std::vector<uint32_t> mExpanded;
  const uint32_t* mBits = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  int mOriginX = 0;
  int mOriginY = 0;
};

}  // namespace Kivo::raster
