// MainWindow alone on the null platform (no GL, so the software screen and present):
// the creation fallbacks, screen-mode switches, the acceleration request without a
// display, and presenting.
#include "engine/app/main_window.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app_settings.h"
#include "engine/graphics/image_host.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/null/null_platform.h"

namespace Kivo::test {
namespace {

// Fails every window creation that asks for full screen (or all of them).
class RefusingPlatform : public NullPlatform {
 public:
  bool CreateMainWindow(const WindowDesc& desc) override {
    mAttempts.push_back(desc.mFullscreen ? "fullscreen" : "windowed");
    if (mRefuseAll || (mRefuseFullscreen && desc.mFullscreen)) return Fail("refused");
    return NullPlatform::CreateMainWindow(desc);
  }
  bool SetFullscreen(bool fullscreen) override {
    if (mRefuseModeSwitch) return false;
    return NullPlatform::SetFullscreen(fullscreen);
  }
  bool mRefuseFullscreen = false;
  bool mRefuseAll = false;
  bool mRefuseModeSwitch = false;
  std::vector<std::string> mAttempts;
};

class Images : public ImageHost {
 public:
  void RegisterImage(MemoryImage* image) override { mLive.insert(image); }
  void UnregisterImage(MemoryImage* image) override { mLive.erase(image); }
  std::set<MemoryImage*> mLive;
};

class RecordingWindowHost : public MainWindowHost {
 public:
  Request GetWindowRequest() const override { return mRequest; }
  void OnBeforeDisplayInit() override { mLog.push_back("before init"); }
  void OnAfterDisplayInit() override { mLog.push_back("after init"); }
  void OnHardwareTestRan() override { mLog.push_back("test ran"); }
  void FreeNativeImageCaches() override {}
  void ReInitImages() override { mLog.push_back("reinit images"); }
  void SetScreenImage(MemoryImage* screen) override { mScreen = screen; }
  void SetPresentation(const Rect& presentation) override { mPresentation = presentation; }
  void OnScreenRebuilt(bool accelerated) override {
    mLog.push_back(accelerated ? "rebuilt 3d" : "rebuilt");
  }
  void MarkAllDirty() override { mLog.push_back("dirty"); }
  void ProcessPendingTextureReleases() override {}
  std::string LookupString(const std::string&, const std::string& defaultText) const override {
    return defaultText;
  }
  void ShowError(const std::string& text) override { mErrors.push_back(text); }
  void EndProcess(int code) override {
    mExitCode = code;
    mShutDown = true;
  }
  bool IsShutDown() const override { return mShutDown; }

  Request mRequest;
  std::vector<std::string> mLog;
  std::vector<std::string> mErrors;
  MemoryImage* mScreen = nullptr;
  Rect mPresentation;
  int mExitCode = -1;
  bool mShutDown = false;
};

struct WindowFixture {
  RefusingPlatform mPlatform;
  std::string mKey;  // no registry: "Is3D" is neither read nor written
  AppSettings mSettings{mKey};
  Images mImages;
  std::recursive_mutex mLock;
  RecordingWindowHost mHost;
  MainWindow mWindow{mPlatform, mSettings, mImages, mLock, mHost};
  WindowFixture() {
    mHost.mRequest.mTitle = "Test";
    mHost.mRequest.mWidth = 320;
    mHost.mRequest.mHeight = 240;
  }
  ~WindowFixture() {
    mWindow.ReleaseDevice();
    mWindow.Destroy();
  }
};

// The windowed size is the largest whole multiple of the picture whose window (with room
// for a frame) fits the work area; never less than the picture itself.
TEST(MainWindowTest, DefaultWindowScaleIsTheLargestWholeMultipleThatFits) {
  const struct {
    Rect mWork;
    int mScale;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1},    // 1200 px tall would not fit
      {{0, 0, 1920, 1240}, 2},    // 1200 + a 40 px frame fits exactly
      {{0, 0, 1920, 1239}, 1},    // one px short
      {{0, 0, 2407, 1800}, 2},    // the width decides: 3 x 800 + 8 > 2407
      {{0, 0, 3840, 2160}, 3},    // a 4K desktop: 2400 x 1800
      {{0, 28, 3840, 2132}, 3},   // a top panel shrinks the work area
      {{0, 0, 7680, 4320}, 7},
      {{0, 0, 1024, 768}, 1},
      {{0, 0, 640, 480}, 1},      // smaller than the picture: still 1
      {{0, 0, 0, 0}, 1},          // unknown work area
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultWindowScale(c.mWork, 800, 600), c.mScale)
        << c.mWork.mWidth << " x " << c.mWork.mHeight;
  }
  EXPECT_EQ(DefaultWindowScale(Rect(0, 0, 1920, 1080), 0, 600), 1) << "an empty picture";
}

// A created window asks the platform for the scaled client size, placed inside the work
// area; the picture is letterboxed into it and the logical screen keeps its size.
TEST(MainWindowTest, TheWindowIsCreatedAtTheDefaultScale) {
  WindowFixture f;
  f.mPlatform.SetDesktopWorkArea(Rect(0, 0, 1920, 1080));  // 320 x 240 fits 4 times
  f.mWindow.SetWindowed(true);
  f.mWindow.Create();
  EXPECT_EQ(f.mPlatform.GetClientSize(), Point(1280, 960));
  EXPECT_EQ(f.mPlatform.GetLogicalSize(), Point(320, 240));
  EXPECT_EQ(f.mHost.mPresentation, Rect(0, 0, 1280, 960));
  ASSERT_NE(f.mWindow.GetScreenImage(), nullptr);
  EXPECT_EQ(f.mWindow.GetScreenImage()->GetWidth(), 320) << "the screen stays logical";
  const Point at = f.mPlatform.GetWindowPosition();
  EXPECT_GE(at.mX, 0);
  EXPECT_LE(at.mX + 1280, 1920);
  EXPECT_GE(at.mY, 0);
  EXPECT_LE(at.mY + 960, 1080);

  // A remembered position is pulled inside the work area by the scaled size.
  WindowFixture g;
  g.mPlatform.SetDesktopWorkArea(Rect(0, 0, 1920, 1080));
  g.mHost.mRequest.mPreferredX = 1800;
  g.mHost.mRequest.mPreferredY = 900;
  g.mWindow.SetWindowed(true);
  g.mWindow.Create();
  EXPECT_EQ(g.mPlatform.GetWindowPosition(), Point(1920 - 4 - 1280, 1080 - 4 - 960));
}

TEST(MainWindowTest, CreationFallbacks) {
  const struct {
    const char* mName;
    bool mWindowed;            // the mode asked for
    bool mRefuseFullscreen;
    bool mRefuseAll;
    std::vector<std::string> mAttempts;
    bool mCreated;
    bool mTriedWindowed;
  } cases[] = {
      {"window", true, false, false, {"windowed"}, true, false},
      {"full screen", false, false, false, {"fullscreen"}, true, false},
      {"full screen refused: a window once", false, true, false, {"fullscreen", "windowed"},
       true, true},
      {"nothing works from full screen", false, false, true, {"fullscreen", "windowed"},
       false, true},
      {"a refused window is not retried", true, false, true, {"windowed"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    WindowFixture f;
    f.mPlatform.mRefuseFullscreen = c.mRefuseFullscreen;
    f.mPlatform.mRefuseAll = c.mRefuseAll;
    f.mWindow.SetWindowed(c.mWindowed);
    f.mWindow.Create();
    EXPECT_EQ(f.mPlatform.mAttempts, c.mAttempts);
    EXPECT_EQ(f.mWindow.TriedWindowed(), c.mTriedWindowed);
    if (c.mCreated) {
      EXPECT_EQ(f.mHost.mExitCode, -1);
      EXPECT_TRUE(f.mHost.mErrors.empty());
      EXPECT_EQ(f.mWindow.IsWindowedNow(), c.mWindowed || c.mTriedWindowed);
      EXPECT_EQ(f.mWindow.IsWindowed(), c.mWindowed || c.mTriedWindowed);
      ASSERT_NE(f.mWindow.GetScreenImage(), nullptr);
      EXPECT_EQ(f.mHost.mScreen, f.mWindow.GetScreenImage()) << "the tree draws into it";
      EXPECT_EQ(f.mWindow.GetScreenImage()->GetWidth(), 320);
      EXPECT_EQ(f.mWindow.GetDisplay(), nullptr) << "no GL on the null platform";
      EXPECT_EQ(f.mHost.mLog, (std::vector<std::string>{"before init", "after init",
                                                         "reinit images", "rebuilt"}));
    } else {
      EXPECT_EQ(f.mHost.mExitCode, 1);
      ASSERT_EQ(f.mHost.mErrors.size(), 1u);
      EXPECT_EQ(f.mHost.mErrors[0].rfind("Failed to initialize DirectDraw: RESULT_FAIL ", 0), 0u)
          << f.mHost.mErrors[0];
      EXPECT_EQ(f.mWindow.GetScreenImage(), nullptr);
    }
  }
}

TEST(MainWindowTest, ScreenModeSwitchesKeepTheWindowWhenThePlatformCan) {
  for (bool platformSwitches : {true, false}) {
    SCOPED_TRACE(platformSwitches ? "switch in place" : "window made again");
    WindowFixture f;
    f.mPlatform.mRefuseModeSwitch = !platformSwitches;
    f.mWindow.Create();
    MemoryImage* screen = f.mWindow.GetScreenImage();
    f.mHost.mLog.clear();

    f.mWindow.ChangeScreenMode(false, false, false);
    EXPECT_FALSE(f.mWindow.IsWindowed());
    EXPECT_FALSE(f.mWindow.IsWindowedNow());
    EXPECT_TRUE(f.mPlatform.IsFullscreen());
    EXPECT_EQ(f.mPlatform.mAttempts.size(), platformSwitches ? 1u : 2u);
    EXPECT_EQ(f.mWindow.GetScreenImage(), screen) << "the software screen is kept";
    EXPECT_EQ(f.mHost.mLog.back(), "dirty") << "everything is drawn again";
    EXPECT_EQ(f.mPlatform.GetLastShowCommand(), ShowCommand::kShow);

    f.mHost.mRequest.mActivate = false;  // a URL is being opened
    f.mWindow.ChangeScreenMode(true, false, false);
    EXPECT_TRUE(f.mWindow.IsWindowedNow());
    EXPECT_EQ(f.mPlatform.GetLastShowCommand(), ShowCommand::kShowNoActivate);
  }
}

TEST(MainWindowTest, ForcedFullScreenIgnoresRequestsForAWindow) {
  WindowFixture f;
  f.mWindow.ForceFullscreen();
  f.mWindow.Create();
  EXPECT_FALSE(f.mWindow.IsWindowedNow());
  f.mWindow.ChangeScreenMode(true, false, false);
  EXPECT_FALSE(f.mWindow.IsWindowed());
  EXPECT_TRUE(f.mPlatform.IsFullscreen());
  EXPECT_TRUE(f.mWindow.IsFullscreenForced());
}

TEST(MainWindowTest, WithoutADisplayAccelerationIsOnlyRemembered) {
  WindowFixture f;
  f.mWindow.Create();
  EXPECT_FALSE(f.mWindow.WasAccelerationChanged());
  f.mWindow.SetHardwareAcceleration(true, true);
  EXPECT_TRUE(f.mWindow.Is3D());
  EXPECT_FALSE(f.mWindow.Is3DAccelerated());
  EXPECT_TRUE(f.mWindow.WasAccelerationChanged());
  EXPECT_EQ(f.mPlatform.mAttempts.size(), 1u) << "nothing is made again";
}

TEST(MainWindowTest, PresentsTheSoftwareScreenOnlyWithAWindow) {
  WindowFixture f;
  f.mWindow.Present(nullptr);
  EXPECT_TRUE(f.mPlatform.GetPresents().empty()) << "no window, no screen yet";
  f.mWindow.Create();
  std::vector<uint32_t> red(320 * 240, 0xFFFF0000u);
  f.mWindow.GetScreenImage()->SetBits(red.data(), 320, 240);
  f.mWindow.Present(nullptr);
  ASSERT_EQ(f.mPlatform.GetPresents().size(), 1u);

  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(f.mWindow.CaptureScreen(&pixels, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  // The default window shows the 320 x 240 picture four times as large on the null
  // platform's 1920 x 1080 work area; the captured screen stays logical.
  EXPECT_EQ(f.mHost.mPresentation, Rect(0, 0, 1280, 960));
}

}  // namespace
}  // namespace Kivo::test
