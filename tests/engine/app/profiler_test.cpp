#include "engine/app/profiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Kivo {
namespace {

constexpr uint64_t kMs = 1000000;  // ns

TEST(Profiler, NestedSectionsCountOnceAndTheReportGivesCallsSharesAndLongest) {
  uint64_t now = 0;
  Profiler profiler([&] { return now; });
  profiler.Begin("Ignored");  // not running: nothing recorded
  profiler.End("Ignored");
  profiler.Start();
  // "Draw": two calls of 3 ms and 1 ms; the inner Begin/End of the first call is nested
  // and must not count as a call of its own.
  profiler.Begin("Draw");
  now += 1 * kMs;
  profiler.Begin("Draw");
  now += 1 * kMs;
  profiler.End("Draw");
  now += 1 * kMs;
  profiler.End("Draw");
  profiler.Begin("Draw");
  now += 1 * kMs;
  profiler.End("Draw");
  profiler.End("Update");  // an End without Begin changes nothing
  profiler.Begin("Update");
  now += 2 * kMs;
  profiler.End("Update");
  now += 4 * kMs;  // 10 ms in all
  profiler.Stop();
  EXPECT_FALSE(profiler.IsRunning());
  EXPECT_DOUBLE_EQ(profiler.GetElapsedMs(), 10.0);
  EXPECT_EQ(profiler.Report(),
            "Total Time: 10.00\n"
            "Draw (2 calls, %40.00 time): 4.00 (2.00 avg, 3.00 longest)\n"
            "Update (1 calls, %20.00 time): 2.00 (2.00 avg, 2.00 longest)\n");
  profiler.Start();
  profiler.Stop();
  EXPECT_EQ(profiler.Report(), "Total Time: 0.00\n") << "a new run starts from nothing";
}

}  // namespace
}  // namespace Kivo
