// Profiler: the section profiler behind developer key F2 and the "Perf Results" box.
// Code marks sections with Begin(name) / End(name); nested Begin/End of the same name
// count once (the outermost pair). Stop folds the events into per-section totals and
// Report gives them as text:
//   "Total Time: %.2f\n" (ms of the whole run), then per section in name order
//   "%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n"
//   (calls, share of the run in percent, total ms, average ms per call, longest ms).
//
// Time comes from a nanosecond clock (steady_clock; tests hand their own). While stopped,
// Begin and End cost one branch. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Kivo {

class Profiler {
 public:
  using NanoClock = std::function<uint64_t()>;
  // clock: ns since any fixed point; empty = std::chrono::steady_clock.
  explicit Profiler(NanoClock clock = NanoClock());

  // Start clears the previous run's sections.
  void Start();
  void Stop();
  bool IsRunning() const { return mRunning; }
  void Begin(const std::string& name);
  void End(const std::string& name);
  // The last stopped run (or the run so far, while running).
  std::string Report() const;
  // ms of the last stopped run; 0 before the first Stop or after ResetElapsed.
  double GetElapsedMs() const { return mElapsedMs; }
  void ResetElapsed() { mElapsedMs = 0; }

 private:
  struct Section {
    int mCalls = 0;
    int mDepth = 0;
    uint64_t mStart = 0;    // ns, at the outermost Begin
    uint64_t mTotal = 0;    // ns
    uint64_t mLongest = 0;  // ns
  };
  uint64_t Now() const;

  NanoClock mClock;
  bool mRunning = false;
  uint64_t mRunStart = 0;  // ns
  double mElapsedMs = 0;
  std::map<std::string, Section> mSections;  // name order for the report
};

}  // namespace Kivo
