// The real game on its built content (<build>/game), drawn through SDL's offscreen GL
// driver (Mesa's software renderer on a machine without a GPU), in-process:
//   Game/StartUp/ToContinue     application constructed -> the loading screen offers
//                               "Continue" (every resource loaded and the opening fade
//                               over), ms of wall time.
//   Game/StartUp/ToMainMenu     the same, then "Continue" taken at once: the cover fade,
//                               the main menu built and its reveal finished (input from
//                               then on). continue_ms: start -> "Continue" offered.
//   Game/Update/<screen>        one update of the widget tree (UpdateFrame), no drawing.
//   Game/Frame/<screen>         one drawn and presented frame of the whole tree (marked
//                               dirty first, so the cost is that of a screen that moves);
//                               "process_cpu_ms" counts every thread (the software GL
//                               driver draws on threads of its own).
//   Game/StillSecond/<screen>   one second of wall time of the real main loop with nothing
//                               happening: "core_share" is process CPU time per wall time
//                               (1.0 = a whole core; the GL driver's threads count).
//   Game/StillSettled/<screen>/<partial|whole>
//                               the same once the screen's passing effects are over (the
//                               level's opening particle shower, up to 10 s, then 2 s
//                               for opening animations), with the
//                               widget manager's partial redraw on or off: what a player
//                               resting the pointer costs, and what redrawing whole cost.
//   Game/LevelFrame/Level11/ratio
//                               one whole frame of level 1-1 through the engine (tree
//                               marked dirty, drawn, GL finished; no present) against a
//                               plain GL loop drawing the same quads (each operation the
//                               frame draws, as a textured rectangle over its bounds, with
//                               the same source images): kivo_ms, rawgl_ms and
//                               ratio = raw time / engine time (1 = no overhead).
//   Game/PeakMemory/EveryLevel  every level started once in turn (a few updates each):
//                               the process's peak resident memory, MB.
// Screens: loading, main menu, map, a plain level (1-1), a mirror level (2-1), a dark
// level (2-2), the swap (1-4), rotation (2-4) and cards (3-4) bonus games, and the goal
// dialog over level 1-1. Under an X server (SDL_VIDEODRIVER=x11) a software GL window
// presents only the changed region, as the game does on a desktop; SDL's offscreen driver
// presents whole frames. A case without content or without SDL video is skipped with the
// reason.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/dd_interface.h"
#include "engine/audio/music_interface.h"
#include "engine/graphics/draw_recorder.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_reference_sprites.h"
#include "engine/audio/sound_manager.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/widgets/widget_manager.h"
#include "game/gameplay/game_app.h"
#include "game/levels/c_level_screen.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/particle_system.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(KIVO_BENCH_CONTENT_TREE) / "game";

// The game as a benchmark runs it: no single-instance check, no cursor thread, silent
// sound and music, message boxes recorded instead of shown, no process exit.
class BenchGameApp : public GameApp {
 public:
  BenchGameApp(Platform& platform, int argc, const char* const* argv, RegistryStore* store)
      : GameApp(platform, argc, argv) {
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
    mLoadingThreadEnabled = false;
    SetRegistryStore(store);
  }
  void ExitProcess(int code) override { (void)code; }
  SoundManager* CreateSoundManager() override { return new SoundManager(); }
  MusicInterface* CreateMusicInterface() override { return new MusicInterface(); }
  int ShowMessageBox(const std::string& text, const std::string&, uint32_t) override {
    mLastMessage = text;
    return 0;
  }
  void ShowError(const std::string& text) override { mLastMessage = text; }
  using KivoAppBase::StartLoadingThread;

  std::string mLastMessage;
};

// Process CPU time (every thread), ms.
double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One game process: its own folder (a "data" link to the built content, saves written
// there), its own registry file, the SDL offscreen platform and the application. The
// folder is removed and the old working directory restored on destruction.
class GameSession {
 public:
  GameSession() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
    std::error_code ec;
    fs::create_directories("/tmp/kivo-runtime", ec);
    mOldDir = fs::current_path(ec);
    char pattern[] = "/tmp/kivo-game-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      mError = "no temporary folder";
      return;
    }
    mDir = pattern;
    if (!fs::exists(kContent / "data" / "data.dtm")) {
      mError = "no game data in " + kContent.string() + ": build the target 'content' first";
      return;
    }
    fs::create_directory_symlink(kContent / "data", mDir / "data", ec);
    mStore = std::make_unique<RegistryStore>((mDir / "user.reg").string(), "SOFTWARE\\Bench");
    mPlatform = std::make_unique<SdlPlatform>();
    if (!mPlatform->Initialize()) {
      mError = "no SDL video";
      return;
    }
  }
  ~GameSession() {
    mApp.reset();
    mPlatform.reset();
    std::error_code ec;
    if (!mOldDir.empty()) fs::current_path(mOldDir, ec);
    if (!mDir.empty()) fs::remove_all(mDir, ec);
  }
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  bool Ok() const { return mError.empty(); }
  const std::string& Error() const { return mError; }
  BenchGameApp& App() { return *mApp; }

  // Constructs, initialises and starts loading; false (with Error()) on failure.
  bool Start() {
    if (!Ok()) return false;
    mChangeDir = "-changedir=" + mDir.string();
    const char* argv[] = {"kivo", mChangeDir.c_str()};
    mApp = std::make_unique<BenchGameApp>(*mPlatform, 2, argv, mStore.get());
    if (!mApp->IsDataLoaded()) return Fail("data not loaded: " + mApp->GetStartError());
    mApp->Initialize();
    if (mApp->IsShutDown()) return Fail("start-up shut down: " + mApp->mLastMessage);
    mApp->StartLoadingThread();
    return true;
  }

  // Runs the real loop until `done` or `limit` passed; false on time-out.
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      mApp->UpdateApp();
    }
    return true;
  }

  bool WaitForContinue() {
    return RunUntil([&] { return mApp->GetLoadingState() == LOADING_SHOWN; }, std::chrono::seconds(120)) ||
           Fail("loading never finished");
  }

  // Shows `slot` (after loading) and runs the loop until its fade has finished.
  bool ShowScreen(int slot, int closeSlot) {
    mApp->SwitchScreen(slot, closeSlot, 0);
    if (mApp->GetScreen(slot) == nullptr) return Fail("no screen in slot " + std::to_string(slot));
    return RunUntil([&] { return mApp->GetFade()->IsFinished(); }, std::chrono::seconds(30)) ||
           Fail("the fade never finished");
  }

  // What the loading screen's "Continue" does, then the loop until the main menu is
  // built and its reveal has finished (it takes input from then on).
  bool ContinueToMainMenu() {
    mApp->RequestTransition(SCREEN_MAIN_MENU, SCREEN_LOADING, 0);
    return RunUntil([&] { return mApp->GetScreen(SCREEN_MAIN_MENU) != nullptr && mApp->GetFade()->IsFinished(); },
                    std::chrono::seconds(30)) ||
           Fail("the main menu never took over");
  }

  // The player "Bench" made current, at `location`/`level` (0-based).
  bool CreatePlayer(int location, int level) {
    PlayerProfiles& profiles = mApp->Saves().Profiles();
    if (!profiles.CreatePlayer("Bench", false, false)) profiles.SelectPlayer("Bench");
    if (profiles.CurrentPlayer() == nullptr) return Fail("no player");
    profiles.CurrentPlayer()->location = location;
    profiles.CurrentPlayer()->level = level;
    return true;
  }

  // Loading finished, a player at `location`/`level` (0-based), the level screen shown.
  // With playing set, the goal dialog is skipped and the start delay run out.
  bool ShowLevel(int location, int level, bool playing) {
    if (!Start() || !WaitForContinue() || !CreatePlayer(location, level)) return false;
    mApp->SwitchScreen(SCREEN_LEVEL, SCREEN_LOADING, 0);
    auto* screen = dynamic_cast<CLevelScreen*>(mApp->GetScreen(SCREEN_LEVEL));
    if (screen == nullptr) return Fail("the level slot holds no level");
    if (playing) screen->mLevelState = CLevelScreen::kPlaying;  // no goal dialog
    if (!RunUntil([&] { return mApp->GetFade()->IsFinished(); }, std::chrono::seconds(30)))
      return Fail("the fade never finished");
    if (playing) {
      for (int i = 0; i < 201; ++i) screen->Update();  // past the start delay
    } else if (!RunUntil([&] { return screen->mLevelState == CLevelScreen::kDialogOpen; },
                         std::chrono::seconds(10))) {
      return Fail("the goal dialog never opened");
    }
    // The pointer rests in the picture.
    mApp->GetWidgetManager()->MouseMove(400, 350);
    return true;
  }

  bool Fail(const std::string& why) {
    if (mError.empty()) mError = why;
    return false;
  }

 private:
  fs::path mOldDir, mDir;
  std::string mChangeDir, mError;
  std::unique_ptr<RegistryStore> mStore;
  std::unique_ptr<SdlPlatform> mPlatform;
  std::unique_ptr<BenchGameApp> mApp;
};

// [SECTION] Start-up

void StartUp(benchmark::State& state, bool toMainMenu) {
  double continueMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    GameSession session;
    bool ok = session.Start() && session.WaitForContinue();
    continueMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ok && toMainMenu) ok = session.ContinueToMainMenu();
    if (!ok) {
      state.SkipWithError(session.Error().c_str());
      return;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
  // Start -> "Continue" offered (loading done and the opening fade over).
  state.counters["continue_ms"] = benchmark::Counter(continueMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(StartUp, ToContinue, false)
    ->Name("Game/StartUp/ToContinue")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StartUp, ToMainMenu, true)
    ->Name("Game/StartUp/ToMainMenu")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// [SECTION] Screens

enum class Screen { kLoading, kMainMenu, kMap, kPlain, kMirror, kDark, kSwap, kRotate, kCards, kDialog };

struct ScreenCase {
  Screen screen;
  const char* name;
};

// The slot of the screen a case measures.
int SlotOf(Screen screen) {
  switch (screen) {
    case Screen::kLoading: return SCREEN_LOADING;
    case Screen::kMainMenu: return SCREEN_MAIN_MENU;
    case Screen::kMap: return SCREEN_MAP;
    default: return SCREEN_LEVEL;
  }
}
constexpr ScreenCase kScreens[] = {
    {Screen::kLoading, "Loading"},  {Screen::kMainMenu, "MainMenu"},   {Screen::kMap, "Map"},
    {Screen::kPlain, "Level11"},    {Screen::kMirror, "Mirror21"},     {Screen::kDark, "Dark22"},
    {Screen::kSwap, "BonusSwap14"}, {Screen::kRotate, "BonusRotate24"}, {Screen::kCards, "BonusCards34"},
    {Screen::kDialog, "DialogOverLevel11"},
};

// Brings `session` to `screen`, settled; false with session.Error() on failure.
bool Prepare(GameSession& session, Screen screen) {
  switch (screen) {
    case Screen::kLoading:
      return session.Start() && session.WaitForContinue();
    case Screen::kMainMenu:
      return session.Start() && session.WaitForContinue() &&
             session.ShowScreen(SCREEN_MAIN_MENU, SCREEN_LOADING);
    case Screen::kMap:  // from the main menu, as "Play" leads there
      return session.Start() && session.WaitForContinue() && session.CreatePlayer(0, 0) &&
             session.ShowScreen(SCREEN_MAIN_MENU, SCREEN_LOADING) &&
             session.ShowScreen(SCREEN_MAP, SCREEN_MAIN_MENU);
    case Screen::kPlain: return session.ShowLevel(0, 0, true);
    case Screen::kMirror: return session.ShowLevel(1, 0, true);
    case Screen::kDark: return session.ShowLevel(1, 1, true);
    case Screen::kSwap: return session.ShowLevel(0, 3, true);
    case Screen::kRotate: return session.ShowLevel(1, 3, true);
    case Screen::kCards: return session.ShowLevel(2, 3, true);
    case Screen::kDialog: return session.ShowLevel(0, 0, false);
  }
  return false;
}

void ScreenUpdate(benchmark::State& state, Screen screen) {
  GameSession session;
  if (!Prepare(session, screen)) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  WidgetManager* manager = session.App().GetWidgetManager();
  CBaseMenu* measured = session.App().GetScreen(SlotOf(screen));
  const int before = measured != nullptr ? measured->mUpdateCnt : 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager->UpdateFrame());
  // 1 when the measured screen ran its update on every iteration (it has the focus, no
  // dialog holds its updates back).
  if (measured != nullptr)
    state.counters["screen_updates"] = benchmark::Counter(measured->mUpdateCnt - before, benchmark::Counter::kAvgIterations);
  state.counters["focus"] = manager->mHasFocus ? 1 : 0;
  state.counters["paused"] = measured != nullptr && measured->IsPaused() ? 1 : 0;
}

void ScreenFrame(benchmark::State& state, Screen screen) {
  GameSession session;
  if (!Prepare(session, screen)) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  BenchGameApp& app = session.App();
  WidgetManager* manager = app.GetWidgetManager();
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    manager->MarkTreeDirty();
    benchmark::DoNotOptimize(app.DrawFrame());
  }
  // Every thread's CPU time per frame, the GL driver's included (the "CPU" column is the
  // main thread's only).
  state.counters["process_cpu_ms"] =
      benchmark::Counter(ProcessCpuMs() - cpuStart, benchmark::Counter::kAvgIterations);
}

// One second of wall time of the real loop per iteration: the process's CPU time per
// wall time (core_share) and the frames presented per second.
void MeasureStillSeconds(benchmark::State& state, BenchGameApp& app) {
  double cpuMs = 0, wallMs = 0;
  int presentsBefore = app.GetDrawCount();
  for (auto _ : state) {
    double cpuStart = ProcessCpuMs();
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) app.UpdateApp();
    std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count() / 1e3);
    cpuMs += ProcessCpuMs() - cpuStart;
    wallMs += wall.count();
  }
  state.counters["core_share"] = cpuMs / wallMs;
  state.counters["presents_per_s"] = (app.GetDrawCount() - presentsBefore) * 1e3 / wallMs;
}

void StillSecond(benchmark::State& state, Screen screen) {
  GameSession session;
  if (!Prepare(session, screen)) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  MeasureStillSeconds(state, session.App());
}

// One second of the real loop per iteration after the screen's passing effects ended.
void StillSettled(benchmark::State& state, Screen screen, bool partial) {
  GameSession session;
  if (!Prepare(session, screen)) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  BenchGameApp& app = session.App();
  app.GetWidgetManager()->SetPartialRedraw(partial);
  session.RunUntil([] { return GetParticleSystem().GetLiveCount() == 0; }, std::chrono::seconds(10));
  // Then 2 s more for the screen's opening animations (the map's description fades in
  // over 1 s).
  auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  session.RunUntil([&] { return std::chrono::steady_clock::now() >= settled; }, std::chrono::seconds(3));
  MeasureStillSeconds(state, app);
}

// [SECTION] Raw-GL anchor of a level frame

// The frame level 1-1 draws, as the plain loop draws it: one textured rectangle per
// drawing operation with a source image, over the operation's bounds.
class RawLevelFrame {
 public:
  explicit RawLevelFrame(GlDevice& device) : mRaw(device) {}

  bool Load(WidgetManager& manager, Image& screen, std::string* error) {
    DrawRecorder recorder(screen.mWidth, screen.mHeight, screen.IsScreen3D());
    {
      Graphics g(&recorder);
      for (Widget* w : manager.mWidgets) {
        if (!w->mVisible) continue;
        Graphics widgetG(g);
        widgetG.Translate(w->mX, w->mY);
        w->Draw(&widgetG);
      }
    }
    std::unordered_map<Image*, int> index;
    std::vector<const uint32_t*> images;
    std::vector<int> widths, heights;
    for (const DrawRecorder::Entry& e : recorder.GetEntries()) {
      auto* memory = dynamic_cast<MemoryImage*>(e.mSource);
      if (memory == nullptr || memory->GetBits() == nullptr) continue;
      auto it = index.find(memory);
      if (it == index.end()) {
        it = index.emplace(memory, static_cast<int>(images.size())).first;
        images.push_back(memory->GetBits());
        widths.push_back(memory->mWidth);
        heights.push_back(memory->mHeight);
      }
      GlReferenceSprites::Sprite sprite;
      sprite.mImage = it->second;
      sprite.mX = static_cast<float>(e.mBounds.mX);
      sprite.mY = static_cast<float>(e.mBounds.mY);
      sprite.mWidth = static_cast<float>(e.mBounds.mWidth);
      sprite.mHeight = static_cast<float>(e.mBounds.mHeight);
      mFrame.push_back(sprite);
    }
    if (mFrame.empty()) {
      *error = "the level frame drew no images";
      return false;
    }
    return mRaw.Load(images, widths, heights, error);
  }
  void DrawFrame(int width, int height) { mRaw.DrawFrame(mFrame, width, height); }
  size_t QuadCount() const { return mFrame.size(); }

 private:
  GlReferenceSprites mRaw;
  std::vector<GlReferenceSprites::Sprite> mFrame;
};

void LevelFrameRatio(benchmark::State& state) {
  GameSession session;
  if (!Prepare(session, Screen::kPlain)) {
    state.SkipWithError(session.Error().c_str());
    return;
  }
  BenchGameApp& app = session.App();
  session.RunUntil([] { return GetParticleSystem().GetLiveCount() == 0; }, std::chrono::seconds(10));
  DDInterface* display = app.GetDisplay();
  D3DInterface* d3d = display != nullptr ? display->GetD3D() : nullptr;
  GlDevice* device = d3d != nullptr ? d3d->GetDevice() : nullptr;
  Image* screen = app.GetWidgetManager()->mImage;
  if (device == nullptr || screen == nullptr) {
    state.SkipWithError("the display is not accelerated");
    return;
  }
  WidgetManager* manager = app.GetWidgetManager();
  RawLevelFrame raw(*device);
  std::string error;
  if (!raw.Load(*manager, *screen, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration kivoTime{}, rawTime{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    manager->MarkTreeDirty();
    manager->DrawScreen();
    d3d->EndScene();
    device->Finish();
    Clock::time_point t1 = Clock::now();
    d3d->BeginScene();  // binds the draw buffer
    d3d->EndScene();
    raw.DrawFrame(screen->mWidth, screen->mHeight);  // ends with glFinish
    Clock::time_point t2 = Clock::now();
    kivoTime += t1 - t0;
    rawTime += t2 - t1;
  }
  const double frames = static_cast<double>(state.iterations());
  const double kivoMs = std::chrono::duration<double, std::milli>(kivoTime).count() / frames;
  const double rawMs = std::chrono::duration<double, std::milli>(rawTime).count() / frames;
  state.counters["kivo_ms"] = kivoMs;
  state.counters["rawgl_ms"] = rawMs;
  if (kivoMs > 0) state.counters["ratio"] = rawMs / kivoMs;
  state.counters["quads"] = static_cast<double>(raw.QuadCount());
  manager->MarkTreeDirty();  // the raw loop drew over the frame
}
BENCHMARK(LevelFrameRatio)->Name("Game/LevelFrame/Level11/ratio")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// [SECTION] Memory

// Peak resident memory of the process, MB (Linux reports kB).
double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void PeakMemoryEveryLevel(benchmark::State& state) {
  for (auto _ : state) {
    GameSession session;
    if (!session.Start() || !session.WaitForContinue()) {
      state.SkipWithError(session.Error().c_str());
      return;
    }
    BenchGameApp& app = session.App();
    PlayerProfiles& profiles = app.Saves().Profiles();
    if (!profiles.CreatePlayer("Bench", false, false)) profiles.SelectPlayer("Bench");
    if (profiles.CurrentPlayer() == nullptr) {
      state.SkipWithError("no player");
      return;
    }
    int played = 0;
    const std::vector<int> levels = app.GetLevelsPerLocation();
    int from = SCREEN_LOADING;
    for (size_t location = 0; location < levels.size(); ++location) {
      for (int level = 0; level < levels[location]; ++level) {
        profiles.CurrentPlayer()->location = static_cast<int>(location);
        profiles.CurrentPlayer()->level = level;
        app.SwitchScreen(SCREEN_LEVEL, from, 0);
        // The loop deletes a replaced screen after the step that replaced it; switched
        // from outside a step, the benchmark does it here.
        app.ProcessDeferredDeletes();
        from = SCREEN_LEVEL;
        // Played without the goal dialog (it would outlive the level it points at).
        if (auto* screen = dynamic_cast<CLevelScreen*>(app.GetScreen(SCREEN_LEVEL)))
          screen->mLevelState = CLevelScreen::kPlaying;
        for (int i = 0; i < 20; ++i) app.UpdateApp();
        played++;
      }
    }
    state.counters["levels"] = played;
    state.counters["peak_rss_mb"] = PeakResidentMb();
  }
}
BENCHMARK(PeakMemoryEveryLevel)->Name("Game/PeakMemory/EveryLevel")->Unit(benchmark::kMillisecond)->Iterations(1);

// Registers the screen families for every screen.
int RegisterScreens() {
  for (const ScreenCase& c : kScreens) {
    std::string name = c.name;
    benchmark::RegisterBenchmark(("Game/StillSettled/" + name + "/partial").c_str(), StillSettled, c.screen, true)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark(("Game/StillSettled/" + name + "/whole").c_str(), StillSettled, c.screen, false)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark(("Game/Update/" + name).c_str(), ScreenUpdate, c.screen)
        ->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::RegisterBenchmark(("Game/Frame/" + name).c_str(), ScreenFrame, c.screen)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark(("Game/StillSecond/" + name).c_str(), StillSecond, c.screen)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return 0;
}
const int kRegistered = RegisterScreens();

}  // namespace
}  // namespace Kivo
