// The desktop screensaver around the game (held off while loading and in full screen),
// the input that ends screensaver mode, the screensaver error log, and the questions
// about hardware acceleration at exit with the "Is3D" value they store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/platform/window_messages.h"
#include "support/temp_dir.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Runs the given number of full app frames one after another, so each check below sees the state
// after several update passes rather than after a single one.
void Step(TestApp& app, int steps) {
  for (int i = 0; i < steps; ++i) app.StepApp();
}

// Loading ends when the test says so.
class GatedLoadingApp : public TestApp {
 public:
  using TestApp::TestApp;
  // Polls the flag every millisecond and returns only once the test stores true, so the app stays
  // in its loading state for as long as the test needs.
  void LoadingThreadBody() override {
    while (!mRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Atomic because the test thread writes it while the loading thread reads it.
  std::atomic<bool> mRelease{false};
};

// Checks that the desktop screensaver is held off during loading and in full screen, is allowed
// once loading is handled in a window, and that the platform is called only when that permission
// changes.
TEST(ScreenSaverTest, DesktopScreensaverOnlyWhileWindowedAndLoaded) {
  TestPlatform platform;
  TestRegistry registry;
  GatedLoadingApp app(platform, &registry.mStore);
  app.Initialize();
  app.SetRunning(true);
  app.StartLoadingThread();
  Step(app, 5);
  EXPECT_FALSE(platform.IsScreenSaverAllowed()) << "held off while loading";
  EXPECT_GE(platform.GetScreenSaverCallCount(), 1) << "and the platform was told so";
  app.mRelease.store(true);
  // Bounded at 2000 rounds so a stuck loader fails the assertion below instead of hanging; the
  // sleep lets the loading thread see the flag, and the clock advance plus steps let the app
  // notice the finished load.
  for (int i = 0; i < 2000 && !app.IsLoadingHandled(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform.AdvanceTime(10);
    Step(app, 3);
  }
  // A hard assertion, since every later expectation assumes the loading phase is over.
  ASSERT_TRUE(app.IsLoadingHandled());
  Step(app, 1);
  EXPECT_TRUE(platform.IsScreenSaverAllowed()) << "loaded and windowed";
  // The count is taken only after the allowed state has settled, so the 20 quiet frames below must
  // leave it unchanged.
  const int calls = platform.GetScreenSaverCallCount();
  Step(app, 20);
  EXPECT_EQ(platform.GetScreenSaverCallCount(), calls) << "told only on a change";

  app.ChangeScreenMode(false);
  Step(app, 1);
  EXPECT_FALSE(platform.IsScreenSaverAllowed()) << "full screen";
  app.ChangeScreenMode(true);
  Step(app, 1);
  EXPECT_TRUE(platform.IsScreenSaverAllowed()) << "windowed again";
}

TEST(ScreenSaverTest, ScreensaverModeKeepsTheDesktopOneOff) {
  TestPlatform platform;
  TestRegistry registry;
  TestApp app(platform, &registry.mStore);
  // Set before Initialize so the app starts in screensaver mode from its first frame.
  app.mScreensaverMode = true;
  app.Initialize();
  app.SetRunning(true);
  Step(app, 5);
  EXPECT_FALSE(platform.IsScreenSaverAllowed());
}

TEST(ScreenSaverTest, EmulationBlanksAnIdleWindowAndWakesOnInput) {
  TestPlatform platform;
  TestRegistry registry;
  TestApp app(platform, &registry.mStore);
  app.Initialize();
  app.SetRunning(true);
  // Moves the clock far enough ahead that start - 57000 below stays a small positive tick count
  // (at least 43000) instead of wrapping the unsigned value.
  platform.AdvanceTime(100000);
  const uint32_t start = platform.GetClock().GetTickCount();
  Platform::ScreenSaverState saver;
  saver.mTimeoutSeconds = 60;  // idle limit 58 s
  saver.mEnabled = true;
  // 57000 ms idle is below the 58000 ms limit; the later 1500 ms advance makes it 58500 ms and
  // crosses it.
  saver.mLastInputTick = start - 57000;
  platform.SetScreenSaverState(saver);
  Step(app, 3);
  EXPECT_FALSE(app.IsScreenSaverBlanked()) << "57 s idle is below the limit";
  platform.AdvanceTime(1500);
  Step(app, 3);
  EXPECT_TRUE(app.IsScreenSaverBlanked()) << "58.5 s idle";
  // The update count is sampled once blanked; 50 frames of 10 ms each must leave it as it was.
  const int updates = app.GetUpdateCount();
  for (int i = 0; i < 50; ++i) {
    platform.AdvanceTime(10);
    app.StepApp();
  }
  EXPECT_EQ(app.GetUpdateCount(), updates) << "no updates while blanked";

  // Input again, but the desktop's screensaver still runs: stay blanked.
  saver.mLastInputTick = platform.GetClock().GetTickCount();
  // Fresh input alone does not wake the game while the platform reports the desktop saver as
  // running.
  saver.mRunning = true;
  platform.SetScreenSaverState(saver);
  platform.AdvanceTime(1000);
  Step(app, 3);
  EXPECT_TRUE(app.IsScreenSaverBlanked());
  saver.mRunning = false;
  platform.SetScreenSaverState(saver);
  platform.AdvanceTime(1000);
  Step(app, 3);
  EXPECT_FALSE(app.IsScreenSaverBlanked()) << "woken";

  // Full screen never blanks; a disabled screensaver (seen within 10 s) wakes the game.
  saver.mLastInputTick = platform.GetClock().GetTickCount() - 120000;
  // The last input is set two minutes back, well past the 58 s limit, so the window blanks as soon
  // as it is windowed again.
  platform.SetScreenSaverState(saver);
  app.ChangeScreenMode(false);
  platform.AdvanceTime(1000);
  Step(app, 3);
  EXPECT_FALSE(app.IsScreenSaverBlanked()) << "full screen";
  app.ChangeScreenMode(true);
  platform.AdvanceTime(1000);
  Step(app, 3);
  EXPECT_TRUE(app.IsScreenSaverBlanked()) << "windowed and idle for two minutes";
  saver.mEnabled = false;
  platform.SetScreenSaverState(saver);
  // 10 s are advanced so the app's next look at the saver state sees it disabled.
  platform.AdvanceTime(10000);
  Step(app, 3);
  EXPECT_FALSE(app.IsScreenSaverBlanked()) << "the desktop's screensaver was switched off";
}

// Each case feeds window messages to a new app in screensaver mode; a shutdown is how the end of
// that mode shows.
TEST(ScreenSaverTest, InputEndsScreensaverMode) {
  struct Case {
    const char* name;
    std::vector<PlatformMessage> messages;
    bool ends;
  };
  // Builds a message for the main window with the given wparam and a zero lparam.
  auto msg = [](uint32_t m, uint64_t w = 0) { return PlatformMessage{kMainWindowId, m, w, 0}; };
  const Case cases[] = {
      {"key press", {msg(WM_KEYDOWN, 'A')}, true},
      {"Alt key", {msg(WM_SYSKEYDOWN, VK_MENU)}, true},
      {"left button", {msg(WM_LBUTTONDOWN)}, true},
      {"right button", {msg(WM_RBUTTONDOWN)}, true},
      {"middle button", {msg(WM_MBUTTONDOWN)}, true},
      {"deactivation", {msg(WM_ACTIVATEAPP, 0)}, true},
      {"activation", {msg(WM_ACTIVATEAPP, 1)}, false},
      {"three moves", {msg(WM_MOUSEMOVE), msg(WM_MOUSEMOVE), msg(WM_MOUSEMOVE)}, false},
      {"four moves", {msg(WM_MOUSEMOVE), msg(WM_MOUSEMOVE), msg(WM_MOUSEMOVE), msg(WM_MOUSEMOVE)}, true},
      {"timer", {msg(WM_TIMER, 1)}, false},
  };
  // A new platform and app per case, so mouse moves counted in one case never carry into the next.
  for (const Case& c : cases) {
    TestPlatform platform;
    TestRegistry registry;
    TestApp app(platform, &registry.mStore);
    app.mScreensaverMode = true;
    app.Initialize();
    // Messages go straight to the handler without stepping frames, so only the message handling
    // decides the outcome.
    for (const PlatformMessage& m : c.messages) app.HandleWindowMessage(m);
    EXPECT_EQ(app.IsShutDown(), c.ends) << c.name;
  }
  // Outside screensaver mode the same input is the game's.
  TestPlatform platform;
  TestRegistry registry;
  TestApp app(platform, &registry.mStore);
  app.Initialize();
  app.HandleWindowMessage(msg(WM_KEYDOWN, 'A'));
  EXPECT_FALSE(app.IsShutDown());
}

TEST(ScreenSaverTest, ErrorsInScreensaverModeGoToTheLogInTheDataFolder) {
  TempDir home;
  // The old value is copied into a string before setenv, because setenv may invalidate the pointer
  // getenv returned.
  const char* old = getenv("XDG_DATA_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  {
    // Scoped so the app is destroyed before the log file is opened and read.
    TestPlatform platform;
    TestRegistry registry;
    TestApp app(platform, &registry.mStore);
    app.mProductName = "Saver";
    app.mScreensaverMode = true;
    app.Initialize();
    app.ShowError("first problem");
    // In screensaver mode a question gets IDOK without any box being shown, and its text is
    // written to the log.
    EXPECT_EQ(app.ShowMessageBox("a question", "caption", MB_YESNO), IDOK);
    EXPECT_TRUE(platform.GetMessageBoxes().empty()) << "no box in screensaver mode";
  }
  // Restores the variable exactly, unsetting it if it was absent at the start.
  if (old != nullptr) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  // The log sits under the product name inside the redirected data folder.
  std::ifstream in(home.File("Saver/ScrError.txt"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // Each entry begins with its text followed by a space, and every entry after the first starts on
  // a new line.
  EXPECT_EQ(log.rfind("first problem ", 0), 0u) << log;
  EXPECT_NE(log.find("\na question "), std::string::npos) << log;
}

// Destroying the app at the end of each case is what triggers the exit logic that asks about, or
// stores, the acceleration setting.
TEST(AccelerationQuestionsTest, StoredOrAskedAtExit) {
  struct Case {
    const char* name;
    bool switchOn;      // acceleration switched on during the run (else: not switched)
    int storedIs3D;     // -1: no value stored
    int answer;         // for a question, 0 = none expected
    int expectedIs3D;   // -1: no value afterwards
  };
  const Case cases[] = {
      {"not switched: nothing", false, -1, 0, -1},
      {"switched on, no record: asked, yes keeps it", true, -1, IDYES, 1},
      {"switched on, no record: asked, no stores nothing", true, -1, IDNO, -1},
      {"a stored value is simply updated", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform;
    TestRegistry registry;
    // Seeds a stored Is3D value before the app starts, so the run sees an existing record.
    if (c.storedIs3D >= 0) registry.mStore.WriteInteger("Is3D", static_cast<uint32_t>(c.storedIs3D));
    // The queued answer is handed to the one message box expected at exit.
    if (c.answer != 0) platform.QueueMessageBoxAnswer(c.answer);
    {
      TestApp app(platform, &registry.mStore);
      // The company name becomes the start of the question's caption.
      app.mFullCompanyName = "Kivo Games";
      app.Initialize();
      if (c.switchOn) app.SetHardwareAcceleration(true, true);
    }
    const auto& boxes = platform.GetMessageBoxes();
    if (c.answer != 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].mCaption, "Kivo Games Hardware Acceleration Confirmation");
      EXPECT_EQ(boxes[0].mText.rfind("Hardware Acceleration was switched on during this session.", 0), 0u);
      EXPECT_EQ(boxes[0].mFlags, MB_YESNO | MB_ICONQUESTION);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    uint32_t value = 0;
    const bool has = registry.mStore.ReadInteger("Is3D", &value);
    if (c.expectedIs3D < 0) {
      EXPECT_FALSE(has);
    } else {
      EXPECT_TRUE(has);
      EXPECT_EQ(static_cast<int>(value), c.expectedIs3D);
    }
  }
}

}  // namespace
}  // namespace Kivo::test
