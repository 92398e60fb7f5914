// Fuzzes the TGA reader on arbitrary bytes: it must return an image or null, never read
// outside the input, and every pixel of a returned image must be addressable.
#include <cstddef>
#include <cstdint>

#include "engine/resources/imagelib/image_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<Kivo::ImageLib::Image> image = Kivo::ImageLib::ReadTGAImage({data, size});
  if (image) {
    uint32_t sum = 0;
    const size_t count = static_cast<size_t>(image->mWidth) * image->mHeight;
    for (size_t i = 0; i < count; ++i) sum += image->mBits[i];
    volatile uint32_t sink = sum;
    (void)sink;
  }
  return 0;
}
