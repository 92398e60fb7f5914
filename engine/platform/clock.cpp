#include "engine/platform/clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Kivo {

namespace {
int64_t SteadyMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SteadyClock::SteadyClock() : mStartUs(SteadyMicroseconds()) {}

uint32_t SteadyClock::GetTickCount() {
  return static_cast<uint32_t>((SteadyMicroseconds() - mStartUs) / 1000);
}

int64_t SteadyClock::GetMicroseconds() { return SteadyMicroseconds() - mStartUs; }

void SteadyClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // The default 50 us timer slack is set per thread; lowering it keeps 1 ms
  // sleeps close to 1 ms.
  thread_local bool slackSet = false;
  if (!slackSet) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    slackSet = true;
  }
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

}  // namespace Kivo
