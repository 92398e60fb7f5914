// Replay speed: the longest demo of tests/replays/ played by the whole game, in-process
// on the null platform (software screen, no sound device) at full speed (-playfast).
// Reports updates per second of wall time; no target yet, the figure is what we want.
// Skipped (with a message) when the game's content has not been built.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/music_interface.h"
#include "engine/audio/sound_manager.h"
#include "engine/platform/null/null_platform.h"
#include "game/gameplay/game_app.h"

namespace fs = std::filesystem;

namespace {

// The game as the binary runs it, minus the threads and devices a benchmark must not
// share: no single-instance lock, no cursor thread, silent sound and music.
class BenchGameApp : public GameApp {
 public:
  BenchGameApp(Kivo::Platform& platform, int argc, const char* const* argv)
      : GameApp(platform, argc, argv) {
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
  }
  Kivo::SoundManager* CreateSoundManager() override { return new Kivo::SoundManager(); }
  Kivo::MusicInterface* CreateMusicInterface() override { return new Kivo::MusicInterface(); }
  int ShowMessageBox(const std::string&, const std::string&, uint32_t) override { return 0; }
  void ShowError(const std::string& text) override { fprintf(stderr, "%s\n", text.c_str()); }
  using Kivo::KivoAppBase::StartLoadingThread;
};

// The largest .dmo of the replays folder; empty when there is none.
fs::path LongestDemo() {
  fs::path longest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(KIVO_REPLAYS_DIR, error))
    if (entry.path().extension() == ".dmo" &&
        (longest.empty() || fs::file_size(entry.path()) > fs::file_size(longest)))
      longest = entry.path();
  return longest;
}

void ReplayLongestDemo(benchmark::State& state) {
  const fs::path content = fs::path(KIVO_CONTENT_TREE) / "game" / "data";
  const fs::path demo = LongestDemo();
  if (!fs::exists(content / "data.dtm") || demo.empty()) {
    state.SkipWithError("build the content (target content) and keep tests/replays/*.dmo");
    return;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
  const fs::path root = fs::temp_directory_path() / ("kivo-replay-bench-" + std::to_string(getpid()));
  const fs::path home = root / "home";
  int64_t updates = 0;
  double seconds = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    fs::create_directories(root / "game");
    fs::create_directories(home / "data");
    fs::create_directory_symlink(content, root / "game" / "data");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::string changeDir = "-changedir=" + (root / "game").string();
    std::string demoFile = "-demofile=" + demo.string();
    const char* argv[] = {"kivo", changeDir.c_str(), "-playfast", demoFile.c_str()};
    Kivo::NullPlatform platform;
    auto start = std::chrono::steady_clock::now();
    {
      auto app = std::make_unique<BenchGameApp>(platform, 4, argv);
      app->Initialize();
      if (!app->IsShutDown()) app->StartLoadingThread();
      while (!app->IsShutDown()) app->StepApp();
      updates += app->GetUpdateCount();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cwd[0] != '\0' && chdir(cwd) != 0) break;
  }
  fs::remove_all(root);
  state.counters["updates"] = benchmark::Counter(static_cast<double>(updates),
                                                 benchmark::Counter::kAvgIterations);
  state.counters["updates_per_second"] = seconds > 0 ? updates / seconds : 0;
  state.SetLabel(demo.filename().string());
}
BENCHMARK(ReplayLongestDemo)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
