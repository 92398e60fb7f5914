// A clock that moves only when told: tests advance it by hand, and Sleep
// advances it by the requested time so that waiting loops terminate.
// Safe from any thread (atomic counter).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/platform/clock.h"

namespace Kivo {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint32_t startMs = 0) : mNowUs(int64_t{startMs} * 1000) {}

  uint32_t GetTickCount() override { return static_cast<uint32_t>(mNowUs.load() / 1000); }
  int64_t GetMicroseconds() override { return mNowUs.load(); }
  void Sleep(uint32_t ms) override {
    mNowUs += int64_t{ms} * 1000;
    mSleepCount++;
  }

  void AdvanceTime(uint32_t ms) { mNowUs += int64_t{ms} * 1000; }
  void AdvanceMicroseconds(int64_t us) { mNowUs += us; }
  // Number of Sleep calls so far (a loop that must sleep can be checked).
  int GetSleepCount() const { return mSleepCount.load(); }

 private:
  std::atomic<int64_t> mNowUs;
  std::atomic<int> mSleepCount{0};
};

}  // namespace Kivo
