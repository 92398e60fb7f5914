#include "engine/base/alloc_tracker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/base/atomic_file.h"

namespace Kivo {

namespace {

// True while this thread holds a tracker's lock: any operator delete the tracker's own
// work triggers (temporary strings) must not lock again.
thread_local bool tInsideTracker = false;

class InsideTracker {
 public:
  InsideTracker() { tInsideTracker = true; }
  ~InsideTracker() { tInsideTracker = false; }
};

const char kDashes[] = "-----------------------------------------------------------";
static_assert(sizeof(kDashes) - 1 == 59, "the report's rule is 59 dashes");

}  // namespace

AllocTracker& AllocTracker::Global() {
  // Built in static storage and never destroyed: operator delete may run after every
  // other static object is gone.
  alignas(AllocTracker) static unsigned char storage[sizeof(AllocTracker)];
  static AllocTracker* const tracker = ::new (storage) AllocTracker();
  return *tracker;
}

void AllocTracker::Add(const void* address, size_t size, const char* file, int line) {
  if (address == nullptr) return;
  std::lock_guard<std::mutex> lock(mMutex);
  InsideTracker inside;
  Record& record = mLive[address];
  record = Record{size, file != nullptr ? file : "", line, mNextOrder++};
  mLiveCount.store(mLive.size(), std::memory_order_relaxed);
}

bool AllocTracker::Remove(const void* address) {
  if (address == nullptr || tInsideTracker) return false;
  if (mLiveCount.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(mMutex);
  InsideTracker inside;
  const bool found = mLive.erase(address) != 0;
  mLiveCount.store(mLive.size(), std::memory_order_relaxed);
  return found;
}

size_t AllocTracker::GetLiveCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLive.size();
}

size_t AllocTracker::GetLiveBytes() const {
  std::lock_guard<std::mutex> lock(mMutex);
  size_t total = 0;
  for (const auto& entry : mLive) total += entry.second.mSize;
  return total;
}

std::string AllocTracker::FormatReport(const std::string& timeText) const {
  std::lock_guard<std::mutex> lock(mMutex);
  InsideTracker inside;
  std::vector<const Record*> records;
  records.reserve(mLive.size());
  for (const auto& entry : mLive) records.push_back(&entry.second);
  std::sort(records.begin(), records.end(),
            [](const Record* a, const Record* b) { return a->mOrder < b->mOrder; });

  std::string text = "Memory Leak Report for " + timeText + "\n";
  text += kDashes;
  text += "\n";
  size_t total = 0;
  char line[64];
  for (const Record* record : records) {
    total += record->mSize;
    text += record->mFile;
    snprintf(line, sizeof line, "(%d) : Leak %zu byte%s\n", record->mLine, record->mSize,
             record->mSize == 1 ? "" : "s");
    text += line;
  }
  text += kDashes;
  text += "\n";
  snprintf(line, sizeof line, "Total Unfreed: %zu bytes (%zuKB)\n\n", total, total / 1024);
  text += line;
  return text;
}

bool AllocTracker::WriteReport(const std::string& path, std::string* error) const {
  const std::string text = FormatReport(FormatLocalTime(std::time(nullptr)));
  AtomicWriteOptions options;
  options.mCreateFolders = true;
  std::string message;
  if (WriteFileAtomic(path, text, options, &message)) return true;
  if (error != nullptr) *error = "leak report: " + message;
  return false;
}

std::string FormatLocalTime(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "(unknown time)";
  char text[64];
  const size_t length = strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
  return std::string(text, length);
}

}  // namespace Kivo

#if defined(KIVO_TRACK_ALLOCATIONS) && KIVO_TRACK_ALLOCATIONS
// [SECTION] Replaced global allocation functions (tracking builds only)
//
// operator delete is replaced so that freeing a block made by KIVO_NEW removes its
// record. The plain operator new family is replaced alongside it, on malloc, so that
// every new and delete in the process stay a matched pair from one implementation
// (replacing delete alone would depend on how the standard library's new allocates).
// They live in this file so that any program that records a site (and so references
// the placement new below) links them in.

namespace {

void* AllocateOrNull(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

void* AllocateAlignedOrNull(std::size_t size, std::align_val_t alignment) {
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* block = nullptr;
  if (posix_memalign(&block, align, size != 0 ? size : 1) != 0) return nullptr;
  return block;
}

// Retries through the new-handler as the standard requires, then throws bad_alloc.
template <typename Allocate>
void* AllocateOrThrow(Allocate allocate) {
  for (;;) {
    if (void* block = allocate()) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  Kivo::AllocTracker::Global().Remove(pointer);
  std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow([&] { return AllocateOrNull(size); });
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow([&] { return AllocateOrNull(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow([&] { return AllocateAlignedOrNull(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow([&] { return AllocateAlignedOrNull(size, alignment); });
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  try {
    return operator new(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  try {
    return operator new[](size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  Free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(pointer);
}

// KIVO_NEW: allocate, then record the site.
void* operator new(std::size_t size, const Kivo::AllocSite& site) {
  void* block = operator new(size);
  Kivo::AllocTracker::Global().Add(block, size, site.mFile, site.mLine);
  return block;
}
void* operator new[](std::size_t size, const Kivo::AllocSite& site) {
  void* block = operator new[](size);
  Kivo::AllocTracker::Global().Add(block, size, site.mFile, site.mLine);
  return block;
}
void operator delete(void* pointer, const Kivo::AllocSite&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const Kivo::AllocSite&) noexcept { Free(pointer); }
#endif
