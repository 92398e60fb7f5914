// SourcePixels: 32-bit ARGB rows of a source image for the software blits. A palettized
// source is expanded into a private buffer (the source stays palettized); a 32-bit
// source is read in place. Empty (Bits() == nullptr) when the source has no pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace Kivo {
class MemoryImage;
}

namespace Kivo::raster {

class SourcePixels {
 public:
  explicit SourcePixels(MemoryImage* source);
  const uint32_t* Bits() const { return mBits; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  std::vector<uint32_t> mExpanded;
  const uint32_t* mBits = nullptr;
  int mWidth = 0;
  int mHeight = 0;
};

}  // namespace Kivo::raster
