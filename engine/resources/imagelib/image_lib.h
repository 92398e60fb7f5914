// Image file decoding and encoding: PNG, JPEG, TGA and GIF into 32-bit ARGB pixels.
//
// Pixel format of every Image: one uint32 per pixel, alpha in bits 24-31, red 16-23,
// green 8-15, blue 0-7, not premultiplied, rows top to bottom without gaps.
//
// Threads: every function may run on any thread (the loading thread loads images while
// the main thread draws). The current alpha colour and the last error text are kept per
// thread, so a load on one thread never sees another thread's settings.
//
// Failures: readers and the loader return null and leave a one-line reason in
// LastError(); writers return false and do the same. Nothing is printed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Kivo::ImageLib {

// Largest accepted width or height in px, and largest pixel count. Files that declare
// more are rejected before any pixel memory is allocated.
inline constexpr int kMaxImageDimension = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;  // 256 MiB of ARGB

class Image {
 public:
  // Allocates width x height pixels (contents undefined); throws std::bad_alloc when
  // memory is short. Asserts on an empty size. Readers use Create, which checks first.
  Image(int width, int height);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Null with LastError() set when the size is out of range or memory is short.
  static std::unique_ptr<Image> Create(int width, int height);

  int mWidth = 0;   // px
  int mHeight = 0;  // px
  std::unique_ptr<uint32_t[]> mBits;  // mWidth * mHeight ARGB pixels, owned
};

// True when 1 <= width, height <= kMaxImageDimension and width * height <= kMaxImagePixels.
// Otherwise false, with LastError() saying which limit was hit.
bool CheckImageSize(int64_t width, int64_t height);

// Reason for the last failure on this thread ("" after a success of LoadImageFile).
const std::string& LastError();

// The colour (packed 0xRRGGBB) an alpha-only image is drawn in; 0xFFFFFF by default.
// The resource manager sets it around one load and restores 0xFFFFFF afterwards.
void SetAlphaColor(uint32_t rgb);
uint32_t GetAlphaColor();

// Loads fileName through the pak file layer. The decoder is chosen by extension
// (".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2", case-insensitive); a name without
// extension tries them in that order and takes the first that loads. With
// lookForAlphaImage an alpha companion ("dir/_name.ext", then "name.ext_", then
// "name.ex_") supplies the alpha channel. Returns null when nothing loads; the caller
// owns the result.
Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage);

// Decoders on a complete file held in memory. They never read outside `data` and
// return null for a wrong signature, an unsupported variant or damaged data.
std::unique_ptr<Image> ReadTGAImage(std::span<const uint8_t> data);
std::unique_ptr<Image> ReadGIFImage(std::span<const uint8_t> data);
std::unique_ptr<Image> ReadPNGImage(std::span<const uint8_t> data);
std::unique_ptr<Image> ReadJPEGImage(std::span<const uint8_t> data);

// Encoders into memory: *out receives the whole file. False on failure (*out then holds
// no usable file). PNG: 8-bit RGBA, not interlaced. JPEG: RGB at quality 1..100, alpha
// dropped.
bool EncodePNGImage(const Image& image, std::string* out);
bool EncodeJPEGImage(const Image& image, int quality, std::string* out);

// Write to the disk file system (never through the pak layer), replacing the file.
// JPEG quality is 80. False when encoding fails or the file cannot be written; a failed
// write leaves no partial file behind.
bool WriteJPEGImage(const std::string& fileName, const Image& image);
bool WritePNGImage(const std::string& fileName, const Image& image);

}  // namespace Kivo::ImageLib
