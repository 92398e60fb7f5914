/*
 * Returns at most one due timer per call, scanning ids in ascending order, so several due timers
 * need several calls.
 */
#include "engine/platform/timer_list.h"

#include "engine/platform/window_messages.h"

namespace Kivo {

bool TimerList::PollDue(uint32_t now, PlatformMessage* out) {
  for (auto& [id, timer] : mTimers) {
    // Signed difference survives wrap: now 5, next 0xFFFFFFFE gives 7, so due.
    if (static_cast<int32_t>(now - timer.mNextMs) >= 0) {
      timer.mNextMs = now + timer.mPeriodMs;
      *out = PlatformMessage{kMainWindowId, WM_TIMER, id, 0};
      return true;
    }
  }
  return false;
}

}  // namespace Kivo
