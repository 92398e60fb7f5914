// SharedImages: one display image per (path, variant), shared by every holder and
// reference counted; an image nobody holds any more is deleted by the next Clean (the
// application cleans once per update, on the main thread). It also owns the display lock,
// which guards this map, the application's live-image set and the display: the lock and
// the map live in a block shared with every reference handed out, so a reference that is
// released after the application ended touches no freed memory.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/fonts/font_host.h"

namespace Kivo {

class SharedImages {
 public:
  // Makes the image of a new entry, outside the lock; null when nothing loads. Called on
  // the thread that acquires (main or loading thread).
  using Loader =
      std::function<std::unique_ptr<DDImage>(const std::string& path, const std::string& variant)>;

  explicit SharedImages(Loader loader);
  // Deletes every image (DeleteAll).
  ~SharedImages();
  SharedImages(const SharedImages&) = delete;
  SharedImages& operator=(const SharedImages&) = delete;

  // Any thread. Finds or creates the entry (path, variant) under the lock and takes one
  // reference; a new entry is loaded outside the lock while other acquirers of the same
  // entry wait. *isNew (may be null) tells whether this call created it. Null when
  // loading fails (no entry is kept then). Dropping the last copy of the returned
  // reference gives the count back.
  SharedImageRef Acquire(const std::string& path, const std::string& variant, bool* isNew);
  // Entries alive (loaded or being loaded). Any thread.
  size_t GetCount() const;
  // Deletes the entries nobody holds, when a release happened since the last clean.
  // Main thread.
  void Clean();
  // Deletes every image, held or not (a held one is reported on stderr); references
  // released later do nothing. Main thread, at tear-down.
  void DeleteAll();
  // The display lock (recursive). Any thread.
  std::recursive_mutex& GetLock() const { return mShared->mLock; }

 private:
  struct Entry {
    std::unique_ptr<DDImage> mImage;  // null while being loaded
    int mRefCount = 0;
    bool mLoading = true;
  };
  struct Shared {
    std::recursive_mutex mLock;  // the display lock
    std::map<std::pair<std::string, std::string>, Entry> mImages;
    bool mCleanupPending = false;
    bool mGone = false;  // DeleteAll ran: late releases are ignored
  };

  Loader mLoader;
  std::shared_ptr<Shared> mShared = std::make_shared<Shared>();
};

}  // namespace Kivo
