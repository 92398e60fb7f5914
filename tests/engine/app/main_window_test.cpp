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
  EXPECT_EQ(f.mHost.mPresentation, Rect(0, 0, 320, 240));
}

}  // namespace
}  // namespace Kivo::test
