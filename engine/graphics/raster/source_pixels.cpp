/*
 * Builds a SourcePixels view of a MemoryImage as 32-bit ARGB. A palettized image is expanded
 * through its colour table into mExpanded, only over the region clipped to the image, and the
 * origin is recorded. Any other image is read in place and its full size is kept. A null or empty
 * image leaves all fields zero.
 */
#include "engine/graphics/raster/source_pixels.h"

#include "engine/graphics/memory_image.h"

namespace Kivo::raster {

// A null source gives a 0x0 region, and the other constructor then returns at once.
SourcePixels::SourcePixels(MemoryImage* source)
    : SourcePixels(source, Rect(0, 0, source != nullptr ? source->GetWidth() : 0,
                                source != nullptr ? source->GetHeight() : 0)) {}

SourcePixels::SourcePixels(MemoryImage* source, const Rect& region) {
  if (source == nullptr || source->GetWidth() <= 0 || source->GetHeight() <= 0) return;
  mWidth = source->GetWidth();
  mHeight = source->GetHeight();
  if (source->IsPalettized()) {
    const Rect area = region.Intersection(Rect(0, 0, mWidth, mHeight));
    const uint32_t* table = source->GetColorTable();
    const uint8_t* indices = source->GetColorIndices();
    mExpanded.resize(static_cast<size_t>(area.mWidth) * static_cast<size_t>(area.mHeight));
    for (int y = 0; y < area.mHeight; ++y) {
      // Index rows are mWidth apart. mWidth still holds the full image width here, so it must be
      // overwritten only after this loop.
      const uint8_t* row = indices + static_cast<size_t>(area.mY + y) * mWidth + area.mX;
      uint32_t* out = mExpanded.data() + static_cast<size_t>(y) * area.mWidth;
      for (int x = 0; x < area.mWidth; ++x) out[x] = table[row[x]];
    }
    mOriginX = area.mX;
    mOriginY = area.mY;
    mWidth = area.mWidth;
    mHeight = area.mHeight;
    // An empty clipped area leaves mBits null, which the last line turns into a 0x0 view.
    mBits = mExpanded.empty() ? nullptr : mExpanded.data();
  } else {
    // The region is ignored here, so the whole image is used with origin (0, 0).
    mBits = source->GetBits();
  }
  if (mBits == nullptr) mWidth = mHeight = 0;
}

}  // namespace Kivo::raster
