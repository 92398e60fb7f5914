// TGA reader: uncompressed 32-bit true-colour images with 8 alpha bits and a top-left
// origin (image type 2, descriptor 0x28). Every other variant is rejected.
#include <bit>
#include <cstring>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {

namespace {
constexpr uint8_t kTypeTrueColor = 2;
constexpr uint8_t kDescriptorTopLeft8Alpha = 40;  // 8 alpha bits | top-left origin
}  // namespace

std::unique_ptr<Image> ReadTGAImage(std::span<const uint8_t> data) {
  detail::ByteReader in(data);
  uint8_t idLength, colorMapType, imageType, colorMapDepth, bitsPerPixel, descriptor;
  uint16_t colorMapOrigin, colorMapLength, xOrigin, yOrigin, width, height;
  if (!in.U8(&idLength) || !in.U8(&colorMapType) || !in.U8(&imageType) ||
      !in.U16(&colorMapOrigin) || !in.U16(&colorMapLength) || !in.U8(&colorMapDepth) ||
      !in.U16(&xOrigin) || !in.U16(&yOrigin) || !in.U16(&width) || !in.U16(&height) ||
      !in.U8(&bitsPerPixel) || !in.U8(&descriptor)) {
    detail::SetError("TGA header truncated");
    return nullptr;
  }
  if (imageType != kTypeTrueColor || bitsPerPixel != 32 || descriptor != kDescriptorTopLeft8Alpha) {
    detail::SetError(
        "unsupported TGA variant (type %u, %u bits, descriptor %u); only uncompressed 32-bit "
        "top-left images with 8 alpha bits are read",
        imageType, bitsPerPixel, descriptor);
    return nullptr;
  }
  // The image ID and an (unused) colour map sit between header and pixels.
  size_t colorMapBytes = colorMapType == 0 ? 0 : size_t{colorMapLength} * ((colorMapDepth + 7u) / 8u);
  if (!in.Skip(idLength) || !in.Skip(colorMapBytes)) {
    detail::SetError("TGA file truncated before the pixel data");
    return nullptr;
  }
  if (!CheckImageSize(width, height)) return nullptr;
  size_t count = size_t{width} * height;
  if (in.Remaining() / 4 < count) {
    detail::SetError("TGA pixel data truncated: %zu of %zu bytes", in.Remaining(), count * 4);
    return nullptr;
  }
  std::unique_ptr<Image> image = Image::Create(width, height);
  if (!image) return nullptr;
  // B, G, R, A bytes per pixel: little-endian ARGB words.
  const uint8_t* src = in.Here();
  uint32_t* dst = image->mBits.get();
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(dst, src, count * 4);
  } else {
    for (size_t i = 0; i < count; ++i, src += 4) {
      dst[i] = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16 |
               uint32_t{src[3]} << 24;
    }
  }
  return image;
}

}  // namespace Kivo::ImageLib
