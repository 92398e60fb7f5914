/*
 * Turns image files, decoded by the image library, into DDImage or MemoryImage objects bound to
 * the loader's host. AcquireSharedImage keeps a weak-pointer cache keyed by path with the variant
 * spliced in. Callers asking for one key share a single image only while some holder keeps it, and
 * a cache miss decodes through LoadDisplayImage. The mutex guards only that cache.
 */
#include "engine/resources/manager/file_image_loader.h"

#include "engine/base/alloc_tracker.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/memory_image_copy.h"

namespace Kivo {

namespace {

// Inserts the variant before the extension of the last path segment: "dir/name.png" with "_hd"
// gives "dir/name_hd.png", while "dir.v/name" has its only dot before the slash and becomes
// "dir.v/name_hd".
std::string WithVariant(const std::string& path, const std::string& variant) {
  if (variant.empty()) return path;
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + variant;
  return path.substr(0, dot) + variant + path.substr(dot);
}

}  // namespace

SharedImageRef FileImageLoader::AcquireSharedImage(const std::string& path,
                                                   const std::string& variant, bool* isNew) {
  std::string key = WithVariant(path, variant);
  std::lock_guard<std::mutex> hold(mLock);
  // operator[] inserts an empty entry for a new key; it is erased again if loading fails, so
  // failed keys leave no entry behind.
  if (auto existing = mShared[key].lock()) {
    if (isNew) *isNew = false;
    return existing;
  }
  // Decoding while the lock is held means two callers asking for the same key never decode it
  // twice.
  std::unique_ptr<DDImage> image = LoadDisplayImage(key, true);
  if (!image) {
    mShared.erase(key);
    return nullptr;
  }
  SharedImageRef shared(image.release());
  mShared[key] = shared;
  if (isNew) *isNew = true;
  return shared;
}

std::unique_ptr<DDImage> FileImageLoader::LoadDisplayImage(const std::string& path,
                                                           bool commitBits) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  std::unique_ptr<DDImage> image(KIVO_NEW DDImage(mHost));
  ImageLib::CopyToMemoryImage(*decoded, image.get(), commitBits);
  image->mFilePath = path;
  return image;
}

std::unique_ptr<MemoryImage> FileImageLoader::LoadPlainImage(const std::string& path) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  std::unique_ptr<MemoryImage> image(KIVO_NEW MemoryImage(mHost));
  ImageLib::CopyToMemoryImage(*decoded, image.get(), true);
  image->mFilePath = path;
  return image;
}

void FileImageLoader::SetAlphaColor(uint32_t rgb) { ImageLib::SetAlphaColor(rgb); }

}  // namespace Kivo
