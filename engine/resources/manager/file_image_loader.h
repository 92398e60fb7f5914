// FileImageLoader: ResourceImageLoader over the image library (files read through the
// pak layer, alpha companions looked up). Shared images are cached by path and variant
// while any holder keeps them; the variant is appended to the file name before the
// extension ("dir/name" + variant + ".png") when not empty.
//
// host: the ImageHost every created image registers with (not owned, may be null).
// Threads: one thread at a time.
#pragma once

#include <map>
#include <mutex>

#include "engine/resources/manager/resource_image_loader.h"

namespace Kivo {

class ImageHost;

class FileImageLoader : public ResourceImageLoader {
 public:
  explicit FileImageLoader(ImageHost* host = nullptr) : mHost(host) {}

  SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                    bool* isNew) override;
  std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override;
  std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) override;
  void SetAlphaColor(uint32_t rgb) override;

 private:
  ImageHost* mHost;
  std::mutex mLock;
  std::map<std::string, std::weak_ptr<DDImage>> mShared;
};

}  // namespace Kivo
