#include "engine/graphics/raster/source_pixels.h"

#include "engine/graphics/memory_image.h"

namespace Kivo::raster {

SourcePixels::SourcePixels(MemoryImage* source) {
  if (source == nullptr || source->GetWidth() <= 0 || source->GetHeight() <= 0) return;
  mWidth = source->GetWidth();
  mHeight = source->GetHeight();
  if (source->IsPalettized()) {
    const uint32_t* table = source->GetColorTable();
    const uint8_t* indices = source->GetColorIndices();
    size_t n = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
    mExpanded.resize(n);
    for (size_t i = 0; i < n; ++i) mExpanded[i] = table[indices[i]];
    mBits = mExpanded.data();
  } else {
    mBits = source->GetBits();
  }
  if (mBits == nullptr) mWidth = mHeight = 0;
}

}  // namespace Kivo::raster
