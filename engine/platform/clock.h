// Millisecond clock and short sleeps.
//
// Every timing consumer (main loop, timers, URL timeouts, the cursor thread)
// takes a Clock& so tests can hand a FakeClock (null/fake_clock.h) that they
// advance by hand. All calls are safe from any thread.
#pragma once

#include <cstdint>

namespace Kivo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; monotonic, wraps after ~49 days
  // like the classic tick count (compare with unsigned subtraction).
  virtual uint32_t GetTickCount() = 0;
  // Microseconds since the same start; monotonic, never wraps in practice.
  virtual int64_t GetMicroseconds() = 0;
  // Blocks the calling thread for about ms milliseconds (0 yields). Real
  // clocks may overshoot by a few ms on a loaded machine.
  virtual void Sleep(uint32_t ms) = 0;
};

// The real clock: std::chrono::steady_clock and clock_nanosleep (timer slack
// lowered to 1 us for the calling thread on first Sleep).
class SteadyClock final : public Clock {
 public:
  SteadyClock();
  uint32_t GetTickCount() override;
  int64_t GetMicroseconds() override;
  void Sleep(uint32_t ms) override;

 private:
  int64_t mStartUs;
};

}  // namespace Kivo
