/*
 * Shares one loaded DDImage per (path, variant) pair: Acquire finds or creates the entry and
 * counts a reference, the returned reference's deleter counts it down and flags a cleanup, and
 * Clean later deletes the entries at zero. All of this state lives in the Shared block that every
 * deleter also holds, so after DeleteAll sets mGone a late release finds the block still allocated
 * and does nothing.
 */
#include "engine/app/shared_images.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace Kivo {

SharedImages::SharedImages(Loader loader) : mLoader(std::move(loader)) {}

SharedImages::~SharedImages() { DeleteAll(); }

SharedImageRef SharedImages::Acquire(const std::string& path, const std::string& variant,
                                     bool* isNew) {
  // This copy keeps the block alive for the call and is what the deleter captures.
  std::shared_ptr<Shared> shared = mShared;
  const std::pair<std::string, std::string> key(path, variant);
  DDImage* found = nullptr;
  bool created = false;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(shared->mLock);
      auto it = shared->mImages.find(key);
      if (it == shared->mImages.end()) {
        // A placeholder with count 1 and mLoading set claims the entry, so other acquirers of the
        // same key wait instead of loading it again.
        Entry& entry = shared->mImages[key];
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
    std::unique_ptr<DDImage> image = mLoader(path, variant);
    std::lock_guard<std::recursive_mutex> lock(shared->mLock);
    auto it = shared->mImages.find(key);
    if (!image) {
      // A failed load removes the placeholder: waiters then find no entry and try the load
      // themselves.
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
    if (shared->mGone) return;
    auto it = shared->mImages.find(key);
    if (it == shared->mImages.end()) return;
    if (--it->second.mRefCount <= 0) shared->mCleanupPending = true;
  });
}

size_t SharedImages::GetCount() const {
  std::lock_guard<std::recursive_mutex> lock(mShared->mLock);
  return mShared->mImages.size();
}

void SharedImages::Clean() {
  std::lock_guard<std::recursive_mutex> lock(mShared->mLock);
  Shared& shared = *mShared;
  if (!shared.mCleanupPending) return;
  shared.mCleanupPending = false;
  std::vector<std::unique_ptr<DDImage>> unused;
  for (auto it = shared.mImages.begin(); it != shared.mImages.end();) {
    // Entries still loading are kept even if their count reads zero.
    if (it->second.mRefCount <= 0 && !it->second.mLoading) {
      unused.push_back(std::move(it->second.mImage));
      it = shared.mImages.erase(it);
    } else {
      ++it;
    }
  }
  unused.clear();  // each image unregisters and releases its textures
}

void SharedImages::DeleteAll() {
  std::lock_guard<std::recursive_mutex> lock(mShared->mLock);
  Shared& shared = *mShared;
  shared.mGone = true;
  std::vector<std::unique_ptr<DDImage>> images;
  for (auto& [key, entry] : shared.mImages) {
    // A held entry is reported but still destroyed; its references then point at a freed image.
    if (entry.mRefCount > 0) {
      fprintf(stderr, "Shared image %s still referenced when the application ends\n",
              key.first.c_str());
    }
    images.push_back(std::move(entry.mImage));
  }
  shared.mImages.clear();
  images.clear();
}

}  // namespace Kivo
