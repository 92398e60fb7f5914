// The pointer during playback: the game's cursor image is drawn at the recorded
// pointer into the presented frame (never into the picture itself), while the viewer's
// own OS pointer shows the arrow over the picture and "no" beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/memory_image.h"
#include "engine/widgets/widget_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Keeps the last frame presented (the base platform keeps only a count).
class FramePlatform : public TestPlatform {
 public:
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override {
    if (!TestPlatform::PresentArgb(pixels, width, height, pitch)) return false;
    mWidth = width;
    mLast.assign(pixels, pixels + static_cast<size_t>(pitch) * height);
    return true;
  }
  uint32_t Pixel(int x, int y) const { return mLast[static_cast<size_t>(y) * mWidth + x] & 0xFFFFFF; }
  std::vector<uint32_t> mLast;
  int mWidth = 0;
};

constexpr uint32_t kCursorColor = 0xFF2020;

class DemoPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mCursor.Create(4, 4);
    uint32_t* bits = mCursor.GetBits();
    for (int i = 0; i < 16; ++i) bits[i] = 0xFF000000u | kCursorColor;
    bits[15] = 0;  // a transparent corner shows the picture
    // A recorded run: the pointer moves in, then far, then a little.
    {
      TestPlatform platform;
      TestApp recorder(platform, &mRegistry.mStore);
      recorder.ParseCommandLineText("-record -demofile=" + mDemoPath);
      recorder.Initialize();
      recorder.SetRunning(true);
      Run(recorder, 3);
      platform.PushMouse(WM_MOUSEMOVE, 100, 100);
      Run(recorder, 5);
      platform.PushMouse(WM_MOUSEMOVE, 300, 200);
      Run(recorder, 5);
      platform.PushMouse(WM_MOUSEMOVE, 310, 190);
      Run(recorder, 5);
      platform.PushMouse(WM_MOUSEMOVE, 798, 598);  // the image hangs over the corner
      Run(recorder, 5);
      platform.PushMessage(WM_CLOSE);
      for (int i = 0; i < 1000 && !recorder.IsShutDown(); ++i) recorder.StepApp();
    }
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->ParseCommandLineText("-play -demofile=" + mDemoPath);
    mApp->Initialize();
    ASSERT_FALSE(mApp->IsShutDown());
    mApp->SetRunning(true);
    for (int n = 0; n < kCursorCount; ++n) mApp->SetCursorImage(n, &mCursor);
    mPlatform.SetCursorPosition(Point(50, 60), true);  // the viewer's pointer
  }
  static void Run(TestApp& app, int updates) {
    const int target = app.GetUpdateCount() + updates;
    for (int i = 0; i < 10000 && app.GetUpdateCount() < target && !app.IsShutDown(); ++i)
      app.StepApp();
  }
  // Steps until the recorded pointer is at (x, y) and a frame was presented after it.
  void PlayUntilPointerAt(int x, int y) {
    for (int i = 0; i < 10000 && !(mApp->GetDemo().mX == x && mApp->GetDemo().mY == y); ++i)
      mApp->StepApp();
    ASSERT_EQ(mApp->GetDemo().mX, x);
    ASSERT_EQ(mApp->GetDemo().mY, y);
    const int presents = mPlatform.mPresentCount;
    for (int i = 0; i < 1000 && mPlatform.mPresentCount == presents; ++i) mApp->StepApp();
    ASSERT_GT(mPlatform.mPresentCount, presents);
  }

  TempDir mData;
  ScopedEnv mDataHome{"XDG_DATA_HOME", mData.path()};
  TestRegistry mRegistry;
  std::string mDemoPath = mData.File("pointer.dmo");
  FramePlatform mPlatform;
  std::unique_ptr<TestApp> mApp;
  MemoryImage mCursor;
};

TEST_F(DemoPointerTest, CursorImageFollowsTheRecordedPointerNotTheViewers) {
  struct Stop {
    int x, y;
  };
  Point before(-100, -100);
  for (const Stop& stop : {Stop{100, 100}, Stop{300, 200}, Stop{310, 190}, Stop{798, 598}}) {
    SCOPED_TRACE(std::to_string(stop.x) + "," + std::to_string(stop.y));
    PlayUntilPointerAt(stop.x, stop.y);
    EXPECT_EQ(mPlatform.Pixel(stop.x, stop.y), kCursorColor) << "the hot spot is the image's corner";
    EXPECT_EQ(mPlatform.Pixel(stop.x + 1, stop.y + 1), kCursorColor);
    if (stop.x + 4 < 800) {
      EXPECT_EQ(mPlatform.Pixel(stop.x + 2, stop.y + 2), kCursorColor);
      EXPECT_NE(mPlatform.Pixel(stop.x + 3, stop.y + 3), kCursorColor) << "transparent pixel";
      EXPECT_NE(mPlatform.Pixel(stop.x + 4, stop.y), kCursorColor) << "no wider than the image";
    }
    EXPECT_NE(mPlatform.Pixel(50, 60), kCursorColor) << "not at the viewer's pointer";
    if (before.mX >= 0) {
      EXPECT_NE(mPlatform.Pixel(before.mX, before.mY), kCursorColor) << "moved";
    }
    // The picture itself stays clean: screenshots and the final frame have no pointer.
    MemoryImage* screen = mApp->GetScreenImage();
    EXPECT_NE(screen->GetBits()[stop.y * screen->GetWidth() + stop.x] & 0xFFFFFF, kCursorColor);
    before = Point(stop.x, stop.y);
  }
}

TEST_F(DemoPointerTest, ViewersPointerIsTheArrowOverThePictureAndNoBesideIt) {
  PlayUntilPointerAt(100, 100);
  EXPECT_EQ(mPlatform.GetCursorNumber(), 0) << "arrow, not hidden and not the game's image";
  const Rect picture = mApp->GetWidgetManager()->mMouseSourceRect;
  ASSERT_GT(picture.mWidth, 0);
  struct Case {
    const char* name;
    Point at;
    int cursor;
  };
  const Case kCases[] = {
      {"left of the picture", Point(picture.mX - 1, picture.mY + 10), 4},
      {"inside", Point(picture.mX + 5, picture.mY + 5), 0},
      {"below the picture", Point(picture.mX + 5, picture.mY + picture.mHeight), 4},
      {"last pixel inside", Point(picture.mX + picture.mWidth - 1, picture.mY + picture.mHeight - 1), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mPlatform.SetCursorPosition(c.at, true);
    mPlatform.PushMouse(WM_MOUSEMOVE, c.at.mX, c.at.mY);
    for (int i = 0; i < 4; ++i) mApp->StepApp();
    EXPECT_EQ(mPlatform.GetCursorNumber(), c.cursor);
    EXPECT_EQ(mApp->GetDemo().mX, 100) << "the viewer's moves never move the recorded pointer";
  }
}

}  // namespace
}  // namespace Kivo::test
