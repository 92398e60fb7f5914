// The application on a real SDL window with GL (offscreen driver): the widget tree's
// picture is presented through the display and saved as a screenshot, mouse positions
// are mapped back through the letterbox after a resize, Alt+Enter keeps the picture,
// the software cursor stays out of the screen image, unregistered images give their
// textures back, and a platform without GL windows falls back to the software present.
// Skipped with the reason when no GL window can be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"
#include "support/temp_dir.h"

namespace Kivo::test {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr uint32_t kLeft = 0xFF0AC81Eu;   // left half of the picture
constexpr uint32_t kRight = 0xFFC81428u;  // right half
constexpr uint32_t kSquare = 0xFF2040F0u; // 20 x 20 square at (100, 50)

// Paints a fixed picture over the whole screen and records the presses it gets.
class PictureWidget : public Widget {
 public:
  void Draw(Graphics* g) override {
    g->SetColor(Color::FromInt(kLeft));
    g->FillRect(0, 0, kW / 2, kH);
    g->SetColor(Color::FromInt(kRight));
    g->FillRect(kW / 2, 0, kW / 2, kH);
    g->SetColor(Color::FromInt(kSquare));
    g->FillRect(100, 50, 20, 20);
  }
  void MouseDown(int x, int y, int clickCount) override {
    mPresses.push_back(Point(x, y));
    (void)clickCount;
  }
  std::vector<Point> mPresses;
};

class GlApp : public KivoAppBase {
 public:
  GlApp(Platform& platform, RegistryStore* store) : KivoAppBase(platform) {
    mWidth = kW;
    mHeight = kH;
    mRegistryKey = "KivoTest";
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
    mLoadingThreadEnabled = false;
    mAppDir.clear();
    SetRegistryStore(store);
  }
  void ExitProcess(int code) override { mExitCode = code; }
  SoundManager* CreateSoundManager() override { return new SoundManager(); }
  MusicInterface* CreateMusicInterface() override { return new MusicInterface(); }
  int mExitCode = -1;
};

// A platform whose video driver cannot make GL windows.
class NoGlPlatform : public SdlPlatform {
 public:
  bool CreateMainWindow(const WindowDesc& desc) override {
    if (desc.mOpenGL) return Fail("no GL windows on this driver");
    return SdlPlatform::CreateMainWindow(desc);
  }
};

template <class PlatformType>
struct AppFixture {
  TempDir mDir;
  RegistryStore mStore{mDir.File("user.reg"), "SOFTWARE\\KivoTest"};
  PlatformType mPlatform;
  std::unique_ptr<GlApp> mApp;
  PictureWidget mPicture;
  std::string mSkip;

  // accelerated: let the capability test switch acceleration on; otherwise "Is3D" = 0.
  bool Start(bool accelerated) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
    if (!mPlatform.Initialize()) {
      mSkip = mPlatform.GetLastError();
      return false;
    }
    if (!accelerated) mStore.WriteInteger("Is3D", 0);
    mApp = std::make_unique<GlApp>(mPlatform, &mStore);
    mApp->mAutoAccelerate = accelerated;
    mApp->Initialize();
    mPicture.Resize(0, 0, kW, kH);
    mApp->GetWidgetManager()->AddWidget(&mPicture);
    return true;
  }
  ~AppFixture() {
    if (mApp) mApp->GetWidgetManager()->RemoveWidget(&mPicture);
    mApp.reset();
  }
  // Draws the dirty tree and presents it.
  void DrawAndPresent() {
    ASSERT_TRUE(mApp->DrawFrame()) << "the dirty picture should be presented";
  }
  std::vector<uint32_t> Capture() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!mApp->CaptureScreen(&px, &w, &h) || w != kW || h != kH) px.clear();
    return px;
  }
  // Feeds the platform's pending messages through the window procedure and the queue.
  void PumpMessages() {
    PlatformMessage message;
    while (mPlatform.PollMessage(&message)) mApp->HandleWindowMessage(message);
    while (mApp->ProcessQueuedMessage()) {
    }
  }
  void Click(int windowX, int windowY) {
    mApp->HandleWindowMessage(PlatformMessage{kMainWindowId, WM_LBUTTONDOWN, MK_LBUTTON,
                                              MakeLParam(windowX, windowY)});
    mApp->HandleWindowMessage(
        PlatformMessage{kMainWindowId, WM_LBUTTONUP, 0, MakeLParam(windowX, windowY)});
    PumpMessages();
  }
};

using GlFixture = AppFixture<SdlPlatform>;

#define KIVO_REQUIRE_GL_APP(fixture, accelerated)                                   \
  do {                                                                              \
    if (!(fixture).Start(accelerated)) GTEST_SKIP() << "no video: " << (fixture).mSkip; \
    if ((fixture).mApp->GetDisplay() == nullptr)                                    \
      GTEST_SKIP() << "no GL display on this machine";                             \
  } while (0)

void ExpectPicture(const std::vector<uint32_t>& px, const std::string& what) {
  ASSERT_EQ(px.size(), static_cast<size_t>(kW * kH)) << what;
  struct Probe { int x, y; uint32_t argb; } probes[] = {
      {0, 0, kLeft}, {kW / 2 - 1, kH - 1, kLeft}, {kW / 2, 0, kRight},
      {kW - 1, kH - 1, kRight}, {100, 50, kSquare}, {119, 69, kSquare}, {120, 70, kLeft}};
  for (const Probe& p : probes) {
    EXPECT_EQ(px[static_cast<size_t>(p.y) * kW + p.x], p.argb)
        << what << ": pixel (" << p.x << ", " << p.y << ")";
  }
}

TEST(DisplayApp, TreePictureIsPresentedThroughTheDisplayAndSavedAsPng) {
  for (bool accelerated : {false, true}) {
    SCOPED_TRACE(accelerated ? "accelerated" : "unaccelerated");
    GlFixture f;
    KIVO_REQUIRE_GL_APP(f, accelerated);
    ASSERT_EQ(f.mApp->mExitCode, -1);
    EXPECT_EQ(f.mApp->Is3D(), accelerated);
    EXPECT_EQ(f.mApp->Is3DAccelerated(), accelerated);
    EXPECT_EQ(f.mApp->GetScreenImage(), f.mApp->GetDisplay()->GetScreenImage())
        << "the tree draws into the display's screen image";
    f.DrawAndPresent();
    ExpectPicture(f.Capture(), "captured");

    std::string path = f.mDir.File("shot.png");
    ASSERT_TRUE(f.mApp->SaveScreenshot(path));
    std::unique_ptr<ImageLib::Image> shot(ImageLib::LoadImageFile(path, false));
    ASSERT_NE(shot, nullptr) << ImageLib::LastError();
    ASSERT_EQ(shot->mWidth, kW);
    ASSERT_EQ(shot->mHeight, kH);
    ExpectPicture(std::vector<uint32_t>(shot->mBits.get(), shot->mBits.get() + kW * kH),
                  "saved");
  }
}

TEST(DisplayApp, ScreenshotToAnUnwritablePathFails) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, false);
  f.DrawAndPresent();
  EXPECT_FALSE(f.mApp->SaveScreenshot(f.mDir.File("missing/dir/shot.png")));
}

TEST(DisplayApp, MousePositionsMapThroughTheLetterboxAfterAResize) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, false);
  struct Case {
    int clientW, clientH;
    Rect presentation;
    int clickX, clickY;   // window px
    Point expected;       // logical px
  } cases[] = {
      {kW, kH, Rect(0, 0, kW, kH), 100, 50, Point(100, 50)},
      // Twice as wide: the picture keeps its size, centred; bars left and right.
      {2 * kW, kH, Rect(kW / 2, 0, kW, kH), kW / 2 + 100, 50, Point(100, 50)},
      // Twice the size: scaled by two.
      {2 * kW, 2 * kH, Rect(0, 0, 2 * kW, 2 * kH), 201, 101, Point(100, 50)},
      // Taller than wide: bars above and below, scaled by 1.5.
      {3 * kW / 2, 3 * kH, Rect(0, (3 * kH - 3 * kH / 2) / 2, 3 * kW / 2, 3 * kH / 2), 150,
       (3 * kH - 3 * kH / 2) / 2 + 75, Point(100, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clientW) + " x " + std::to_string(c.clientH));
    ASSERT_TRUE(f.mPlatform.ResizeWindow(c.clientW, c.clientH));
    f.PumpMessages();
    EXPECT_EQ(f.mApp->GetPresentationRect(), c.presentation);
    f.mPicture.mPresses.clear();
    f.Click(c.clickX, c.clickY);
    ASSERT_EQ(f.mPicture.mPresses.size(), 1u);
    EXPECT_EQ(f.mPicture.mPresses[0], c.expected);
  }
  // A press in the left bar lies outside the picture: the widget does not get it.
  ASSERT_TRUE(f.mPlatform.ResizeWindow(2 * kW, kH));
  f.PumpMessages();
  f.mPicture.mPresses.clear();
  f.Click(10, 50);
  EXPECT_TRUE(f.mPicture.mPresses.empty());
  // The picture is still the same after the resizes.
  f.DrawAndPresent();
  ExpectPicture(f.Capture(), "after resizing");
}

TEST(DisplayApp, AltEnterTogglesTheScreenModeAndKeepsThePicture) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, true);
  f.DrawAndPresent();
  ExpectPicture(f.Capture(), "before");
  for (bool expectWindowed : {false, true}) {
    f.mApp->HandleWindowMessage(PlatformMessage{kMainWindowId, WM_SYSKEYDOWN, VK_RETURN, 0});
    f.PumpMessages();
    EXPECT_EQ(f.mApp->IsWindowed(), expectWindowed);
    ASSERT_NE(f.mApp->GetScreenImage(), nullptr);
    EXPECT_EQ(f.mApp->GetScreenImage(), f.mApp->GetDisplay()->GetScreenImage());
    // Whatever the mode switch did to the draw buffer, the next frame shows the picture.
    f.mApp->DrawFrame();
    ExpectPicture(f.Capture(), expectWindowed ? "windowed again" : "full screen");
  }
  EXPECT_EQ(f.mApp->mExitCode, -1);
}

TEST(DisplayApp, SwitchingAccelerationReinitialisesTheDisplayAndRedraws) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, true);
  ASSERT_TRUE(f.mApp->Is3DAccelerated());
  f.DrawAndPresent();
  for (bool accelerated : {false, true}) {
    f.mApp->SetHardwareAcceleration(accelerated, true);
    EXPECT_EQ(f.mApp->Is3D(), accelerated);
    EXPECT_EQ(f.mApp->Is3DAccelerated(), accelerated);
    ASSERT_EQ(f.mApp->GetScreenImage(), f.mApp->GetDisplay()->GetScreenImage())
        << "the tree must draw into the new screen image";
    f.DrawAndPresent();
    ExpectPicture(f.Capture(), accelerated ? "accelerated again" : "unaccelerated");
  }
  EXPECT_EQ(f.mApp->mExitCode, -1);
}

TEST(DisplayApp, SoftwareCursorIsDrawnByTheDisplayNotIntoTheScreen) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, true);
  MemoryImage cursor(f.mApp.get());
  std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
  cursor.SetBits(white.data(), 16, 16);
  f.mApp->SetCursorImage(0, &cursor);
  f.Click(100, 50);  // the pointer is in the window now
  // The display holds this image as its cursor (setting it again changes nothing).
  EXPECT_FALSE(f.mApp->GetDisplay()->SetCursorImage(&cursor));
  f.mApp->DrawFrame();
  ExpectPicture(f.Capture(), "with the cursor shown over the square");
  f.mApp->SetCursorImage(0, nullptr);
  EXPECT_FALSE(f.mApp->GetDisplay()->SetCursorImage(nullptr))
      << "clearing the cursor image must reach the display";
}

TEST(DisplayApp, UnregisteredImagesReleaseTheirTextures) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, true);
  D3DInterface* d3d = f.mApp->GetDisplay()->GetD3D();
  ASSERT_NE(d3d, nullptr);
  auto image = std::make_unique<MemoryImage>(f.mApp.get());
  std::vector<uint32_t> px(32 * 32, 0xFF804020u);
  image->SetBits(px.data(), 32, 32);
  Graphics g(f.mApp->GetScreenImage());
  g.DrawImage(image.get(), 10, 10);
  const MemoryImage* key = image.get();
  ASSERT_NE(d3d->GetTextureData(key), nullptr) << "drawing on the accelerated screen uploads";
  image.reset();
  EXPECT_EQ(d3d->GetTextureData(key), nullptr) << "the texture must go with the image";
}

TEST(DisplayApp, ImagesDeletedOnAnotherThreadReleaseTheirTexturesAtTheNextDraw) {
  GlFixture f;
  KIVO_REQUIRE_GL_APP(f, true);
  D3DInterface* d3d = f.mApp->GetDisplay()->GetD3D();
  auto image = std::make_unique<MemoryImage>(f.mApp.get());
  std::vector<uint32_t> px(16 * 16, 0xFF00FF00u);
  image->SetBits(px.data(), 16, 16);
  Graphics g(f.mApp->GetScreenImage());
  g.DrawImage(image.get(), 0, 0);
  const MemoryImage* key = image.get();
  ASSERT_NE(d3d->GetTextureData(key), nullptr);
  // GL calls belong to the main thread: the loading thread only queues the release.
  std::thread([&image] { image.reset(); }).join();
  f.mApp->DrawFrame();
  EXPECT_EQ(d3d->GetTextureData(key), nullptr);
}

TEST(DisplayApp, WithoutGlWindowsTheSoftwarePresentIsUsed) {
  AppFixture<NoGlPlatform> f;
  if (!f.Start(true)) GTEST_SKIP() << "no video: " << f.mSkip;
  EXPECT_EQ(f.mApp->mExitCode, -1) << "the game must keep running without GL";
  EXPECT_EQ(f.mApp->GetDisplay(), nullptr);
  ASSERT_NE(f.mApp->GetScreenImage(), nullptr);
  EXPECT_FALSE(f.mApp->Is3DAccelerated());
  f.DrawAndPresent();
  ExpectPicture(f.Capture(), "software screen");
  std::string path = f.mDir.File("soft.png");
  ASSERT_TRUE(f.mApp->SaveScreenshot(path));
  std::unique_ptr<ImageLib::Image> shot(ImageLib::LoadImageFile(path, false));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->mBits[static_cast<size_t>(60) * kW + 110], kSquare);
}

}  // namespace
}  // namespace Kivo::test
