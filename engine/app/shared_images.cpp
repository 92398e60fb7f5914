// KivoAppBase: shared images (one display image per (path, variant), reference
// counted, deleted by the update after the last release), the image loading the
// resource manager asks for, and resource groups.
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/memory_image_copy.h"
#include "engine/resources/manager/resource_manager.h"

namespace Kivo {

// [SECTION] Loading

std::unique_ptr<DDImage> KivoAppBase::LoadDisplayImage(const std::string& path,
                                                       bool commitBits) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  // The display object outlives every image; its fields describe the current mode.
  auto image = std::make_unique<DDImage>(this, GetDisplay());
  ImageLib::CopyToMemoryImage(*decoded, image.get(), commitBits);
  image->mFilePath = path;
  return image;
}

std::unique_ptr<MemoryImage> KivoAppBase::LoadPlainImage(const std::string& path) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  auto image = std::make_unique<MemoryImage>(this);
  ImageLib::CopyToMemoryImage(*decoded, image.get(), true);
  image->mFilePath = path;
  return image;
}

void KivoAppBase::SetAlphaColor(uint32_t rgb) { ImageLib::SetAlphaColor(rgb); }

// [SECTION] Shared images

SharedImageRef KivoAppBase::AcquireSharedImage(const std::string& path,
                                               const std::string& variant, bool* isNew) {
  std::shared_ptr<DisplayShared> shared = mDisplayShared;
  const std::pair<std::string, std::string> key(path, variant);
  DDImage* found = nullptr;
  bool created = false;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(shared->mLock);
      auto it = shared->mImages.find(key);
      if (it == shared->mImages.end()) {
        SharedImageEntry& entry = shared->mImages[key];
        entry.mRefCount = 1;
        entry.mLoading = true;
        created = true;
        break;
      }
      if (!it->second.mLoading) {
        it->second.mRefCount++;
        found = it->second.mImage.get();
        break;
      }
    }
    // Another thread is loading this entry (outside the lock): wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  if (created) {
    // Loaded outside the lock so presenting never waits for a file decode.
    std::unique_ptr<DDImage> image;
    if (!variant.empty() && variant[0] == '!') {
      image = std::make_unique<DDImage>(this, GetDisplay());
    } else {
      image = LoadDisplayImage(path, false);
    }
    std::lock_guard<std::recursive_mutex> lock(shared->mLock);
    auto it = shared->mImages.find(key);
    if (!image) {
      shared->mImages.erase(it);
      if (isNew != nullptr) *isNew = false;
      return nullptr;
    }
    it->second.mImage = std::move(image);
    it->second.mLoading = false;
    found = it->second.mImage.get();
  }
  if (isNew != nullptr) *isNew = created;

  // Each reference handed out counts once; its last copy gives the count back.
  return SharedImageRef(found, [shared, key](DDImage*) {
    std::lock_guard<std::recursive_mutex> lock(shared->mLock);
    if (shared->mAppGone) return;
    auto it = shared->mImages.find(key);
    if (it == shared->mImages.end()) return;
    if (--it->second.mRefCount <= 0) shared->mCleanupPending = true;
  });
}

size_t KivoAppBase::GetSharedImageCount() const {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  return mDisplayShared->mImages.size();
}

void KivoAppBase::CleanSharedImages() {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  DisplayShared& shared = *mDisplayShared;
  if (!shared.mCleanupPending) return;
  shared.mCleanupPending = false;
  std::vector<std::unique_ptr<DDImage>> unused;
  for (auto it = shared.mImages.begin(); it != shared.mImages.end();) {
    if (it->second.mRefCount <= 0 && !it->second.mLoading) {
      unused.push_back(std::move(it->second.mImage));
      it = shared.mImages.erase(it);
    } else {
      ++it;
    }
  }
  unused.clear();  // each image unregisters and releases its textures
}

void KivoAppBase::DeleteSharedImages() {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  DisplayShared& shared = *mDisplayShared;
  shared.mAppGone = true;
  std::vector<std::unique_ptr<DDImage>> images;
  for (auto& [key, entry] : shared.mImages) {
    if (entry.mRefCount > 0) {
      fprintf(stderr, "Shared image %s still referenced when the application ends\n",
              key.first.c_str());
    }
    images.push_back(std::move(entry.mImage));
  }
  shared.mImages.clear();
  images.clear();
}

// [SECTION] Resources

void KivoAppBase::LoadResourceGroup(const std::string& name) {
  if (!mResourceManager) return;
  if (!mResourceManager->LoadResources(name)) {
    ShowError(mResourceManager->GetErrorText());
    EndProcess(0);
  }
}

}  // namespace Kivo
