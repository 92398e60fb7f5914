// PNG reading and writing through libpng, on memory buffers.
//
// libpng reports errors by longjmp. Every setjmp lives in a small function whose frame
// holds only trivially destructible values, and every C++ object (image, row table) is
// created by the caller outside those frames, so a longjmp never skips a destructor.
#include <bit>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {
namespace {

static_assert(std::endian::native == std::endian::little,
              "PNG rows are produced as B, G, R, A bytes, which is ARGB only on little-endian "
              "hosts; add png_set_swap_alpha for big-endian builds");

struct PngContext {
  const uint8_t* data = nullptr;  // input (reading)
  size_t size = 0;
  size_t pos = 0;
  std::string* out = nullptr;  // output (writing)
  char error[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  snprintf(context->error, sizeof context->error, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // warnings do not stop a decode

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (context->size - context->pos < length) png_error(png, "PNG file truncated");
  memcpy(out, context->data + context->pos, length);
  context->pos += length;
}

void WriteToMemory(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    context->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory writing PNG");
}

void FlushMemory(png_structp) {}

// Reads the header and sets up the transformations that make every pixel arrive as
// B, G, R, A bytes at 8 bits. False on a libpng error.
bool ReadPngHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  if (bitDepth == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t{*width} * 4) png_error(png, "unexpected PNG row layout");
  return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool WritePngRows(png_structp png, png_infop info, const Image* image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image->mWidth, image->mHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);  // ARGB words are B, G, R, A bytes; the file holds R, G, B, A
  for (int y = 0; y < image->mHeight; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(image->mBits.get() +
                                                         static_cast<size_t>(image->mWidth) * y));
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::unique_ptr<Image> ReadPNGImage(std::span<const uint8_t> data) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    detail::SetError("not a PNG file (signature)");
    return nullptr;
  }
  PngContext context;
  context.data = data.data();
  context.size = data.size();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    detail::SetError("out of memory starting the PNG decoder");
    return nullptr;
  }
  png_set_read_fn(png, &context, ReadFromMemory);

  std::unique_ptr<Image> image;
  png_uint_32 width = 0, height = 0;
  if (ReadPngHeader(png, info, &width, &height) && CheckImageSize(width, height)) {
    image = Image::Create(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows;
    if (image) {
      try {
        rows.resize(height);
      } catch (const std::bad_alloc&) {
        image.reset();
        detail::SetError("out of memory for PNG rows");
      }
    }
    if (image) {
      for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(image->mBits.get() + size_t{width} * y);
      }
      if (!ReadPngRows(png, rows.data())) {
        image.reset();
        detail::SetError("PNG decode failed: %s", context.error);
      }
    }
  } else if (context.error[0] != '\0') {
    detail::SetError("PNG decode failed: %s", context.error);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

bool EncodePNGImage(const Image& image, std::string* out) {
  assert(image.mBits && image.mWidth > 0 && image.mHeight > 0 &&
         "encode only images made by Image::Create or a reader");
  out->clear();
  PngContext context;
  context.out = out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    detail::SetError("out of memory starting the PNG encoder");
    return false;
  }
  png_set_write_fn(png, &context, WriteToMemory, FlushMemory);
  bool ok = WritePngRows(png, info, &image);
  png_destroy_write_struct(&png, &info);
  if (!ok) detail::SetError("PNG encode failed: %s", context.error);
  return ok;
}

}  // namespace Kivo::ImageLib
