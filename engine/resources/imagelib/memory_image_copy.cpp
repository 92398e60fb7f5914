/*
 * Passes a decoded Image's size and pixel words to a MemoryImage through its SetBits call.
 */
#include "engine/resources/imagelib/memory_image_copy.h"

#include <cassert>

namespace Kivo::ImageLib {

void CopyToMemoryImage(const Image& image, MemoryImage* target, bool commitBits) {
  assert(target != nullptr && "CopyToMemoryImage needs an image to fill");
  target->SetBits(image.mBits.get(), image.mWidth, image.mHeight, commitBits);
}

}  // namespace Kivo::ImageLib
