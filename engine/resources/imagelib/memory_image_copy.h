// Hands a decoded picture to the software image type the engine draws with.
#pragma once

#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"

namespace Kivo::ImageLib {

// Replaces target's pixels with a copy of image's (same ARGB layout, so the words are
// copied as they are). commitBits: recompute the alpha flags at once (else on first use).
// target is not owned; image is left unchanged.
void CopyToMemoryImage(const Image& image, MemoryImage* target, bool commitBits = true);

}  // namespace Kivo::ImageLib
