// Image, the shared size checks and error text, and LoadImageFile: format choice by
// extension and the merge of alpha companion files.
#include "engine/resources/imagelib/image_lib.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <strings.h>
#include <vector>

#include "engine/resources/imagelib/image_lib_internal.h"
#include "engine/resources/pak/pak_interface.h"

namespace Kivo::ImageLib {
namespace {

// Last failure text for this thread. LoadOne reads it straight after a decoder fails, and
// LoadImageFile saves and restores it around the companion lookups.
thread_local std::string tLastError;
// Colour given to alpha-only pictures. SetAlphaColor keeps it to the low 24 bits.
thread_local uint32_t tAlphaColor = 0xFFFFFF;

using Reader = std::unique_ptr<Image> (*)(std::span<const uint8_t>);

struct Format {
  const char* extension;
  Reader reader;  // null: no decoder in this build (JPEG 2000)
};

// The order in which a name without extension is tried.
constexpr Format kFormats[] = {
    {".tga", &ReadTGAImage}, {".jpg", &ReadJPEGImage}, {".png", &ReadPNGImage},
    {".gif", &ReadGIFImage}, {".j2k", nullptr},        {".jp2", nullptr},
};

// Splits at the last "." when it lies after the last "/" or "\".
void SplitExtension(const std::string& name, std::string* base, std::string* extension) {
  // Example: for "dir.v1/pic", dot is 3 and slash is 6. The dot lies before the slash, so there is
  // no extension and base is the whole name.
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    *base = name.substr(0, dot);
    *extension = name.substr(dot);
  } else {
    *base = name;
    extension->clear();
  }
}

// Tries the formats for one name, without companions. A path is always rebuilt as base plus the
// table's lowercase extension, so "Pic.PNG" opens "Pic.png".
std::unique_ptr<Image> LoadOne(const std::string& fileName) {
  std::string base, extension;
  SplitExtension(fileName, &base, &extension);
  std::string decodeError;  // from a file that exists but does not decode
  for (const Format& format : kFormats) {
    // An explicit extension matches one entry only. An empty extension lets every entry through,
    // in table order.
    if (!extension.empty() && strcasecmp(extension.c_str(), format.extension) != 0) continue;
    if (format.reader == nullptr) continue;  // JPEG 2000: no decoder, never found
    std::string path = base + format.extension;
    std::vector<uint8_t> data;
    // A missing file is not an error here. The text ReadWholeFile set is replaced below.
    if (!detail::ReadWholeFile(path, &data)) continue;
    std::unique_ptr<Image> image = format.reader(data);
    if (image) return image;
    // Only the first decode failure is kept, so later missing files cannot hide it.
    if (decodeError.empty()) decodeError = path + ": " + tLastError;
  }
  // The reason is chosen by priority: a file that failed to decode, then no candidate found, then
  // the named file not opening.
  if (!decodeError.empty()) {
    tLastError = decodeError;
  } else if (extension.empty()) {
    tLastError = fileName + ": no .tga, .jpg, .png or .gif file found";
  } else {
    tLastError = fileName + ": cannot open file";
  }
  return nullptr;
}

// The three companion names, in the order they are tried.
std::vector<std::string> CompanionNames(const std::string& fileName) {
  std::vector<std::string> names;
  size_t slash = fileName.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Example: "dir/pic.tga" gives "dir/_pic.tga", "dir/pic.tga_" and "dir/pic.tg_". An empty name
  // gives only the first two.
  names.push_back(fileName.substr(0, nameStart) + "_" + fileName.substr(nameStart));
  names.push_back(fileName + "_");
  if (!fileName.empty()) names.push_back(fileName.substr(0, fileName.size() - 1) + "_");
  return names;
}

}  // namespace

namespace detail {

void SetError(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Text longer than 511 characters is cut off, not overflowed.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  tLastError = buffer;
}

void ClearError() { tLastError.clear(); }

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>* out) {
  PakFile* file = pak_open(fileName.c_str(), "rb");
  if (file == nullptr) {
    SetError("%s: cannot open file", fileName.c_str());
    return false;
  }
  out->clear();
  // Read in growing chunks: the size is not known for every kind of handle.
  size_t chunk = 64 * 1024;
  for (;;) {
    size_t used = out->size();
    // The limit is checked before each read, against the bytes gathered so far.
    if (static_cast<int64_t>(used) >= kMaxFileBytes) {
      pak_close(file);
      SetError("%s: file larger than %lld bytes", fileName.c_str(),
               static_cast<long long>(kMaxFileBytes));
      out->clear();
      return false;
    }
    out->resize(used + chunk);
    size_t got = pak_read(out->data() + used, 1, chunk, file);
    // Shrinks back to what was actually read, so the padding from resize is dropped.
    out->resize(used + got);
    // A short read means end of file or a read failure; both end the loop.
    if (got < chunk) break;
    if (chunk < (size_t{4} << 20)) chunk *= 2;
  }
  pak_close(file);
  return true;
}

}  // namespace detail

Image::Image(int width, int height) : mWidth(width), mHeight(height) {
  assert(width > 0 && height > 0 && "Image sizes must be checked with CheckImageSize first");
  // Pixels are left uninitialised. Each reader overwrites every word. The size_t product avoids
  // int overflow.
  mBits = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(width) * height);
}

Image::~Image() = default;

std::unique_ptr<Image> Image::Create(int width, int height) {
  if (!CheckImageSize(width, height)) return nullptr;
  try {
    return std::make_unique<Image>(width, height);
  } catch (const std::bad_alloc&) {
    detail::SetError("out of memory for a %d x %d image", width, height);
    return nullptr;
  }
}

bool CheckImageSize(int64_t width, int64_t height) {
  if (width < 1 || height < 1) {
    detail::SetError("image size %lld x %lld is empty", static_cast<long long>(width),
                     static_cast<long long>(height));
    return false;
  }
  // The products use int64 values. Example: 16384 x 16384 is 2^28 pixels, so it is refused
  // although each side is at the limit. 8192 x 8192 is exactly 2^26 and passes.
  if (width > kMaxImageDimension || height > kMaxImageDimension ||
      width * height > kMaxImagePixels) {
    detail::SetError("image size %lld x %lld exceeds the limit of %d px per side and %lld px",
                     static_cast<long long>(width), static_cast<long long>(height),
                     kMaxImageDimension, static_cast<long long>(kMaxImagePixels));
    return false;
  }
  return true;
}

const std::string& LastError() { return tLastError; }

void SetAlphaColor(uint32_t rgb) { tAlphaColor = rgb & 0xFFFFFF; }
uint32_t GetAlphaColor() { return tAlphaColor; }

Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage) {
  std::unique_ptr<Image> image = LoadOne(fileName);
  // Companion loads come through here with false, so a companion never looks for companions of its
  // own.
  if (!lookForAlphaImage) {
    if (image) detail::ClearError();
    return image.release();
  }
  // Saved because the companion attempts below overwrite tLastError.
  std::string mainError = image ? std::string() : tLastError;

  std::unique_ptr<Image> alpha;
  for (const std::string& name : CompanionNames(fileName)) {
    alpha.reset(LoadImageFile(name, false));
    if (alpha) break;
  }

  if (alpha && image) {
    // A companion of a different size is ignored, and the main image keeps its own alpha.
    if (alpha->mWidth == image->mWidth && alpha->mHeight == image->mHeight) {
      size_t count = static_cast<size_t>(image->mWidth) * image->mHeight;
      uint32_t* bits = image->mBits.get();
      const uint32_t* alphaBits = alpha->mBits.get();
      // The companion's blue byte becomes the alpha. Example: a companion word 0xFF808080 sets the
      // top byte to 0x80.
      for (size_t i = 0; i < count; ++i) bits[i] = (bits[i] & 0x00FFFFFF) | (alphaBits[i] << 24);
    }
  } else if (alpha) {
    // An alpha-only picture: its grey level becomes coverage of the current colour.
    size_t count = static_cast<size_t>(alpha->mWidth) * alpha->mHeight;
    uint32_t* bits = alpha->mBits.get();
    uint32_t color = tAlphaColor;
    // Example: a grey level of 0x40 with colour 0xFF0000 gives 0x40FF0000.
    for (size_t i = 0; i < count; ++i) bits[i] = (bits[i] << 24) | color;
    image = std::move(alpha);
  }
  if (image) {
    detail::ClearError();
  } else {
    // With nothing loaded, the main file's reason is reported, not the last companion's.
    tLastError = mainError;
  }
  // Ownership passes to the caller.
  return image.release();
}

}  // namespace Kivo::ImageLib
