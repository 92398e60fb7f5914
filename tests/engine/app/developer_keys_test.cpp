// The developer keys on the null platform: off until Ctrl+Alt+D, then F2, F8, F10,
// F11 and Shift+F11 do what they say; screenshots are numbered after the highest one
// present.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/window_messages.h"
#include "engine/widgets/widget_manager.h"
#include "support/temp_dir.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// uint32_t copies of the platform key codes, so they match what Key sends.
constexpr uint32_t kF2 = VK_F2, kF3 = VK_F3, kF8 = VK_F8, kF10 = VK_F10, kF11 = VK_F11;

class DeveloperKeysTest : public ::testing::Test {
 protected:
  // Saves XDG_DATA_HOME and points it at mData before the app is built, so the user data folder
  // resolves inside the temp directory; TearDown restores the old value.
  void SetUp() override {
    const char* old = getenv("XDG_DATA_HOME");
    if (old != nullptr) mOldDataHome = old;
    setenv("XDG_DATA_HOME", mData.path().c_str(), 1);
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    // The company and product names become the folder path mData/KivoTestCo/Keys/.
    mApp->mCompanyName = "KivoTestCo";
    mApp->mProductName = "Keys";
    mApp->Initialize();
  }
  void TearDown() override {
    mApp.reset();
    if (mOldDataHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", mOldDataHome.c_str(), 1);
    }
  }
  void Key(uint32_t key, bool down) {
    // The message goes straight to HandleWindowMessage, bypassing the platform queue. Draining the
    // app's own queue means the key's effect is visible when Key returns.
    mApp->HandleWindowMessage(PlatformMessage{kMainWindowId, down ? WM_KEYDOWN : WM_KEYUP, key, 0});
    while (mApp->ProcessQueuedMessage()) {
    }
  }
  // Presses the modifiers in order, presses and releases the key, and then releases the modifiers
  // in the same order.
  void Press(uint32_t key, std::initializer_list<uint32_t> held = {}) {
    for (uint32_t h : held) Key(h, true);
    Key(key, true);
    Key(key, false);
    for (uint32_t h : held) Key(h, false);
  }
  size_t Boxes(const std::string& caption) {
    size_t n = 0;
    // The message boxes accumulate across the test, so this counts those with one caption instead
    // of taking the last box.
    for (const auto& box : mPlatform.GetMessageBoxes()) n += box.mCaption == caption;
    return n;
  }

  TempDir mData;
  std::string mOldDataHome;
  TestPlatform mPlatform;
  TestRegistry mRegistry;
  std::unique_ptr<TestApp> mApp;
};

TEST_F(DeveloperKeysTest, KeysDoNothingUntilCtrlAltDTurnsThemOn) {
  Press(kF10);
  EXPECT_EQ(mApp->GetFrameLoop().mSingleStep, SingleStep::kOff) << "developer keys start off";
  // VK_MENU is Alt, so this is Ctrl+Alt+D, which toggles the developer keys.
  Press('D', {VK_CONTROL, VK_MENU});
  ASSERT_TRUE(mApp->mDeveloperKeys);
  Press(kF10);
  EXPECT_EQ(mApp->GetFrameLoop().mSingleStep, SingleStep::kStepRequested) << "F10 steps once";
  Press(kF10, {VK_SHIFT});
  EXPECT_EQ(mApp->GetFrameLoop().mSingleStep, SingleStep::kOff) << "Shift+F10 leaves single steps";
  // Ctrl+F10 toggles the multiplier between 0.25 and 1.0, as the two presses show.
  Press(kF10, {VK_CONTROL});
  EXPECT_EQ(mApp->GetFrameLoop().mUpdateMultiplier, 0.25) << "Ctrl+F10 slows to a quarter";
  Press(kF10, {VK_CONTROL});
  EXPECT_EQ(mApp->GetFrameLoop().mUpdateMultiplier, 1.0);
  Press('D', {VK_CONTROL, VK_MENU});
  EXPECT_FALSE(mApp->mDeveloperKeys);
}

TEST_F(DeveloperKeysTest, ProfilerAndVideoStatsShowTheirBoxes) {
  Press('D', {VK_CONTROL, VK_MENU});
  Press(kF2);
  EXPECT_TRUE(mApp->PerfIsRunning());
  // Exactly one UpdateOneFrame between the two F2 presses makes the report show one UpdateFrame
  // call.
  mApp->UpdateOneFrame();
  Press(kF2);
  EXPECT_FALSE(mApp->PerfIsRunning());
  ASSERT_EQ(Boxes("Perf Results"), 1u);
  const std::string report = mPlatform.GetMessageBoxes().back().mText;
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix.
  EXPECT_EQ(report.rfind("Total Time: ", 0), 0u) << report;
  EXPECT_NE(report.find("UpdateFrame (1 calls"), std::string::npos) << report;
  Press(kF8);
  ASSERT_EQ(Boxes("Video Stats"), 1u);
  EXPECT_EQ(mPlatform.GetMessageBoxes().back().mText.rfind("3D-Mode is OFF (3D is ", 0), 0u);
}

TEST_F(DeveloperKeysTest, OverlayShowsTheFrameRateThenThePointerAndGoesAway) {
  Press('D', {VK_CONTROL, VK_MENU});
  mApp->DrawFrame();
  MemoryImage* screen = mApp->GetScreenImage();
  ASSERT_NE(screen, nullptr);
  const auto pixel = [&](int x, int y) -> uint32_t& {
    return screen->GetBits()[y * screen->GetWidth() + x];
  };
  // The corner is marked so that the test can see whether the overlay drew over it.
  pixel(1, 1) = 0xFF123456;
  Press(kF3);
  mApp->DrawFrame();
  EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0u) << "the overlay's black box covers the corner";
  int white = 0;
  // Counts the white pixels in the top-left area, 50x16, where the overlay's text lies.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 50; ++x) white += (pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  }
  EXPECT_GT(white, 0) << "white text is drawn in the box";
  Press(kF3, {VK_SHIFT});
  // lParam packs y into the high word and x into the low word: (45 << 16) | 123 is x 123, y 45.
  mApp->HandleWindowMessage(PlatformMessage{kMainWindowId, WM_MOUSEMOVE, 0, (45 << 16) | 123});
  while (mApp->ProcessQueuedMessage()) {
  }
  EXPECT_TRUE(mApp->DrawFrame()) << "a new pointer position redraws the overlay";
  Press(kF3);
  mApp->DrawFrame();
  // After the overlay is switched off, the mark is set again and must survive the next frame.
  pixel(1, 1) = 0xFF123456;
  mApp->DrawFrame();
  EXPECT_EQ(pixel(1, 1), 0xFF123456u) << "switched off, the overlay is not drawn any more";
}

// An explicit per-user folder replaces the XDG one; the screensaver's error log is
// written there (never into the game folder), restarted by the first line of a process.
TEST_F(DeveloperKeysTest, TheUserDataFolderCanBeGivenAndHoldsTheScreensaverLog) {
  TempDir own;
  mApp->mUserDataDir = own.File("player");
  EXPECT_EQ(mApp->GetUserDataFolder(), own.File("player") + "/");
  mApp->LogScreenSaverError("first");
  // Two calls must give two lines in order, and the third read must be empty, so nothing else was
  // written.
  mApp->LogScreenSaverError("second");
  std::ifstream in(own.File("player/ScrError.txt"));
  std::string a, b, rest;
  std::getline(in, a);
  std::getline(in, b);
  std::getline(in, rest);
  EXPECT_EQ(a.rfind("first ", 0), 0u) << a;
  EXPECT_EQ(b.rfind("second ", 0), 0u) << b;
  EXPECT_TRUE(rest.empty()) << rest;
  // A relative path checks the test's working directory.
  EXPECT_FALSE(std::filesystem::exists("ScrError.txt")) << "written into the working directory";
  // Clearing the explicit folder falls back to the XDG path.
  mApp->mUserDataDir.clear();
  EXPECT_EQ(mApp->GetUserDataFolder(), mData.path() + "/KivoTestCo/Keys/");
}

TEST_F(DeveloperKeysTest, ScreenshotsAreNumberedAfterTheHighestPresent) {
  const std::filesystem::path folder =
      std::filesystem::path(mData.path()) / "KivoTestCo" / "Keys" / "_screenshots";
  EXPECT_EQ(mApp->GetUserDataFolder(), mData.path() + "/KivoTestCo/Keys/");
  std::filesystem::create_directories(folder);
  // Only numbered .png files count, so 1 and 7 give 8; "notes.png", "12.txt" and "3.jpg" are
  // ignored.
  for (const char* name : {"1.png", "7.png", "notes.png", "12.txt", "3.jpg"}) {
    std::ofstream(folder / name) << "x";
  }
  EXPECT_EQ(KivoAppBase::NextScreenshotPath(folder.string()), (folder / "8.png").string());
  // A folder that does not exist starts at 1.png.
  EXPECT_EQ(KivoAppBase::NextScreenshotPath((folder / "missing").string()),
            (folder / "missing" / "1.png").string());
  Press('D', {VK_CONTROL, VK_MENU});
  // A frame is drawn first, so there is a screen image for F11 to save.
  mApp->DrawFrame();
  Press(kF11);
  EXPECT_TRUE(std::filesystem::exists(folder / "8.png")) << "F11 saves the next number";
}

TEST_F(DeveloperKeysTest, ShiftF11WritesTheImageDump) {
  const std::filesystem::path folder =
      std::filesystem::path(mData.path()) / "KivoTestCo" / "Keys" / "_dump";
  MemoryImage extra(mApp.get());
  // 30 x 20 pixels at 4 bytes each is 2,400 bytes, the figure the page must list.
  extra.Create(30, 20);
  extra.GetBits()[0] = 0x80FF0000;
  Press(kF11, {VK_SHIFT});
  // With the developer keys still off, Shift+F11 creates nothing.
  EXPECT_FALSE(std::filesystem::exists(folder)) << "developer keys are off";
  Press('D', {VK_CONTROL, VK_MENU});
  Press(kF11, {VK_SHIFT});
  ASSERT_TRUE(std::filesystem::exists(folder / "imagelist.html"));
  std::ifstream in(folder / "imagelist.html");
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t live = mApp->GetLiveImageCount();
  EXPECT_NE(page.find("<P>" + std::to_string(live) + " images"), std::string::npos) << page;
  EXPECT_NE(page.find("30 x 20<BR>2,400 bytes"), std::string::npos) << page;
  for (size_t i = 0; i < live; ++i) {
    char png[32], jpg[32];
    // Dump files are numbered from 0 with four digits, for example img0000.png and thumb0000.jpg.
    snprintf(png, sizeof png, "img%04zu.png", i);
    snprintf(jpg, sizeof jpg, "thumb%04zu.jpg", i);
    EXPECT_TRUE(std::filesystem::exists(folder / png)) << png;
    EXPECT_TRUE(std::filesystem::exists(folder / jpg)) << jpg;
  }
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::path(mData.path()) / "KivoTestCo" / "Keys" / "_screenshots"))
      << "Shift+F11 is not a screenshot";
}

}  // namespace
}  // namespace Kivo::test
