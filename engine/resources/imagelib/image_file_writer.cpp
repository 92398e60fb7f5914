// WriteJPEGImage / WritePNGImage: encode in memory, then replace the disk file.
#include <string>

#include "engine/base/atomic_file.h"

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {
namespace {

constexpr int kJpegQuality = 80;

// Replaces fileName all or nothing, so a failed write never leaves a partial image (nor
// destroys an older one).
bool ReplaceFile(const std::string& fileName, const std::string& bytes) {
  std::string error;
  if (WriteFileAtomic(fileName, bytes, AtomicWriteOptions{}, &error)) return true;
  detail::SetError("%s", error.c_str());
  return false;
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
