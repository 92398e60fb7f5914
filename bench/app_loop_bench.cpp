// Idle cost of the main loop: CPU time spent per simulated second (100 updates) with
// an empty widget tree on the null platform. The fake clock turns every sleep into an
// instant jump, so the measured time is the loop's own work only.
#include <benchmark/benchmark.h>

#include "engine/app/kivo_app_base.h"
#include "engine/platform/null/null_platform.h"

namespace {

class IdleApp : public Kivo::KivoAppBase {
 public:
  explicit IdleApp(Kivo::Platform& platform) : KivoAppBase(platform) {
    mWidth = 800;
    mHeight = 600;
    mRegistryKey.clear();  // no settings file
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
    mLoadingThreadEnabled = false;
    mAppDir.clear();
  }
};

// Counts presents instead of storing every frame like the base class.
class CountingPlatform : public Kivo::NullPlatform {
 public:
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override {
    (void)pixels;
    (void)width;
    (void)height;
    (void)pitch;
    mPresents++;
    return true;
  }
  int mPresents = 0;
};

void AppLoopIdleSecond(benchmark::State& state) {
  CountingPlatform platform;
  IdleApp app(platform);
  app.Initialize();
  Kivo::FakeClock& clock = platform.GetFakeClock();
  for (auto _ : state) {
    uint32_t start = clock.GetTickCount();
    while (clock.GetTickCount() - start < 1000) app.UpdateApp();
  }
  state.counters["updates"] = benchmark::Counter(app.GetUpdateCount(), benchmark::Counter::kAvgIterations);
  // Share of one core the idle loop would use at real speed.
  state.counters["core_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AppLoopIdleSecond)->Name("AppLoop/IdleSecond/kivo")->Unit(benchmark::kMicrosecond);

}  // namespace
