// WriteJPEGImage / WritePNGImage: encode in memory, then replace the disk file.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {
namespace {

constexpr int kJpegQuality = 80;

// Writes bytes to a temporary file next to fileName and renames it over fileName, so
// a failed write never leaves a partial image (nor destroys an older one).
bool ReplaceFile(const std::string& fileName, const std::string& bytes) {
  std::string temporary = fileName + ".tmp" + std::to_string(getpid());
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    detail::SetError("%s: cannot create file", fileName.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = fflush(file) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (ok && rename(temporary.c_str(), fileName.c_str()) != 0) ok = false;
  if (!ok) {
    remove(temporary.c_str());
    detail::SetError("%s: write failed", fileName.c_str());
  }
  return ok;
}

}  // namespace

bool WriteJPEGImage(const std::string& fileName, const Image& image) {
  std::string bytes;
  return EncodeJPEGImage(image, kJpegQuality, &bytes) && ReplaceFile(fileName, bytes);
}

bool WritePNGImage(const std::string& fileName, const Image& image) {
  std::string bytes;
  return EncodePNGImage(image, &bytes) && ReplaceFile(fileName, bytes);
}

}  // namespace Kivo::ImageLib
