// The WM_TIMER source shared by the platform back-ends: periodic timers by id.
// A due timer yields one message and re-arms one period after `now`, so a stall
// gives one timer message, not a backlog. Times are ms ticks of the back-end's clock
// (wrap-safe). Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "engine/platform/platform.h"

namespace Kivo {

class TimerList {
 public:
  // Starts or restarts timer `id`; a period of 0 ms counts as 1 ms.
  void Set(uint32_t id, uint32_t periodMs, uint32_t now) {
    if (periodMs == 0) periodMs = 1;
    mTimers[id] = Timer{periodMs, now + periodMs};
  }
  void Kill(uint32_t id) { mTimers.erase(id); }
  // Fills *out with the first due timer's WM_TIMER message; false when none is due.
  bool PollDue(uint32_t now, PlatformMessage* out);

 private:
  struct Timer {
    uint32_t mPeriodMs = 0;
    uint32_t mNextMs = 0;
  };
  std::map<uint32_t, Timer> mTimers;
};

}  // namespace Kivo
