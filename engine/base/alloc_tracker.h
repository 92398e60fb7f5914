// Allocation tracking for leak reports: a thread-safe record of live allocations
// {address, size in bytes, source file, line} and the leak report built from it.
//
// The tracker itself is always compiled (so it is testable in every build). Recording
// allocation sites happens only in builds configured with KIVO_TRACK_ALLOCATIONS=ON:
// there `KIVO_NEW` is `new (Kivo::AllocSite{__FILE__, __LINE__})`, which allocates and
// records the site in AllocTracker::Global(), and the global operator delete (every
// variant) is replaced so that freeing a recorded block removes its record. With the
// option off, `KIVO_NEW` is plain `new` and nothing is recorded or replaced.
//
// Why a placement-new macro and not a replaced plain operator new: plain operator new
// has no way to learn its caller's file and line, and recording every allocation
// (including the standard library's own) would drown the handful of long-lived
// objects we care about (screens, dialogs, widgets, images) in noise. The macro keeps
// the record to the sites that name themselves; the replaced delete covers every way
// those objects die (delete, unique_ptr, a container of owning pointers).
//
// Threads: every member is safe from any thread. Global() lives until the process ends
// (it is never destroyed), so an operator delete that runs during static destruction
// still finds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace Kivo {

#if defined(KIVO_TRACK_ALLOCATIONS) && KIVO_TRACK_ALLOCATIONS
inline constexpr bool kTrackAllocations = true;
#else
inline constexpr bool kTrackAllocations = false;
#endif

// Where an allocation was made. `mFile` is not owned and must outlive the tracker's
// record (a string literal such as __FILE__).
struct AllocSite {
  const char* mFile;
  int mLine;
};

// The record's own storage comes straight from malloc/free, never from operator
// new/delete: the replaced operator delete calls into the tracker, and a record that
// freed its nodes through operator delete would call back into itself.
template <typename T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) {}
  T* allocate(size_t count);
  void deallocate(T* pointer, size_t) { std::free(pointer); }
  template <typename U>
  bool operator==(const MallocAllocator<U>&) const { return true; }
};

class AllocTracker {
 public:
  struct Record {
    size_t mSize = 0;        // bytes
    const char* mFile = "";  // not owned (see AllocSite)
    int mLine = 0;
    uint64_t mOrder = 0;     // the report lists live allocations in the order made
  };

  AllocTracker() = default;
  AllocTracker(const AllocTracker&) = delete;
  AllocTracker& operator=(const AllocTracker&) = delete;

  // The process-wide tracker KIVO_NEW records into. Never destroyed.
  static AllocTracker& Global();

  // Records a live block. Adding an address that is already live replaces its record
  // (the old block must have been freed behind the tracker's back). A null address is
  // ignored.
  void Add(const void* address, size_t size, const char* file, int line);
  // Forgets a block; false when the address was not recorded (the common case for
  // blocks made by plain new). Calls made while this thread is inside the tracker (the
  // report's own temporary strings being freed) are ignored and return false.
  bool Remove(const void* address);

  size_t GetLiveCount() const;
  size_t GetLiveBytes() const;

  // The report text for the live allocations, with `timeText` as the time stamp:
  //   "Memory Leak Report for <time>\n", 59 '-' and "\n", one line
  //   "<file>(<line>) : Leak <size> byte[s]\n" per live block (oldest first; "byte"
  //   for size 1), the dashes again, "Total Unfreed: <bytes> bytes (<bytes/1024>KB)\n\n".
  // The list is one consistent snapshot, taken under the tracker's lock.
  std::string FormatReport(const std::string& timeText) const;
  // Writes FormatReport(current local time) to `path`, atomically (all or nothing).
  // False with a readable `error` (may be null) when the file cannot be written.
  bool WriteReport(const std::string& path, std::string* error) const;

 private:
  using Map = std::unordered_map<const void*, Record, std::hash<const void*>,
                                 std::equal_to<const void*>,
                                 MallocAllocator<std::pair<const void* const, Record>>>;
  mutable std::mutex mMutex;
  Map mLive;                            // guarded by mMutex
  uint64_t mNextOrder = 0;              // guarded by mMutex
  std::atomic<size_t> mLiveCount{0};    // lets Remove skip the lock while nothing is live
};

// The local time as text for the report's heading ("Mon Dec 14 03:20:00 2026").
std::string FormatLocalTime(std::time_t when);

template <typename T>
T* MallocAllocator<T>::allocate(size_t count) {
  void* block = std::malloc(count * sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T*>(block);
}

}  // namespace Kivo

#if defined(KIVO_TRACK_ALLOCATIONS) && KIVO_TRACK_ALLOCATIONS
// Allocate with operator new and record the site in AllocTracker::Global(). The
// matching placement deletes run only when a constructor throws; they free the block.
void* operator new(std::size_t size, const Kivo::AllocSite& site);
void* operator new[](std::size_t size, const Kivo::AllocSite& site);
void operator delete(void* pointer, const Kivo::AllocSite& site) noexcept;
void operator delete[](void* pointer, const Kivo::AllocSite& site) noexcept;
#define KIVO_NEW new (::Kivo::AllocSite{__FILE__, __LINE__})
#else
#define KIVO_NEW new
#endif
