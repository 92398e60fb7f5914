// The display: its pure geometry and format rules, Init / Present on a real SDL GL
// window (offscreen driver), the software cursor, and the acceleration decision with
// its "Test3D" records.
#include "engine/app/display/dd_interface.h"

#include <fstream>

#include "engine/app/display/display_test_env.h"
#include "engine/app/display/accelerated_screen_image.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::MakeImage;

// [SECTION] Pure rules

TEST(DisplayDDInterface, ResultNames) {
  // Codes past the last name (7) and negative codes (-1) both give RESULT_UNKNOWN, so 6 is the
  // highest code with its own name.
  EXPECT_STREQ(DDInterface::ResultName(0), "RESULT_OK");
  EXPECT_STREQ(DDInterface::ResultName(6), "RESULT_INVALID_COLORDEPTH");
  EXPECT_STREQ(DDInterface::ResultName(7), "RESULT_UNKNOWN");
  EXPECT_STREQ(DDInterface::ResultName(-1), "RESULT_UNKNOWN");
}

TEST(DisplayDDInterface, RefreshRateIsClampedTo60To100) {
  // Each case is the requested Hz, the expected clamped rate, the frame period in whole ms and
  // whether the unreliable flag is set. Rates below 60, including 0, become 60 without the flag;
  // 144 becomes 100 with it.
  struct Case { int hz, rate, period; bool unreliable; } cases[] = {
      {75, 75, 13, false}, {40, 60, 16, false}, {0, 60, 16, false},
      {60, 60, 16, false}, {100, 100, 10, false}, {144, 100, 10, true}};
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected value, so the check proves ClampRefreshRate
    // writes it in both directions rather than leaving it as it was.
    bool unreliable = !c.unreliable;
    int rate = DDInterface::ClampRefreshRate(c.hz, &unreliable);
    EXPECT_EQ(rate, c.rate) << c.hz << " Hz";
    // Integer division: 1000 / 75 = 13, 1000 / 60 = 16, 1000 / 100 = 10.
    EXPECT_EQ(1000 / rate, c.period) << c.hz << " Hz";
    EXPECT_EQ(unreliable, c.unreliable) << c.hz << " Hz";
  }
}

TEST(DisplayDDInterface, FullscreenGeometryKeepsTheGamesProportions) {
  Rect mode, presentation;
  // An 800 x 600 game (4:3) on a 1680 x 1050 desktop (8:5) with acceleration keeps the desktop
  // mode. The picture takes the full 1050 height and 1050 * 4 / 3 = 1400 width, centred at (1680 -
  // 1400) / 2 = 140.
  DDInterface::FullscreenGeometry(800, 600, 1680, 1050, true, &mode, &presentation);
  EXPECT_EQ(mode, Rect(0, 0, 1680, 1050));
  EXPECT_EQ(presentation, Rect(140, 0, 1400, 1050));
  // Same aspect, or no acceleration: the game's own mode.
  DDInterface::FullscreenGeometry(800, 600, 1024, 768, true, &mode, &presentation);
  // 1024 x 768 is also 4:3, so the game's own 800 x 600 mode is used.
  EXPECT_EQ(mode, Rect(0, 0, 800, 600));
  DDInterface::FullscreenGeometry(800, 600, 1680, 1050, false, &mode, &presentation);
  EXPECT_EQ(presentation, Rect(0, 0, 800, 600));
  int w, h;
  // 1680 and 1050 share the divisor 210, which reduces them to 8:5.
  DDInterface::AspectRatio(1680, 1050, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 5);
}

TEST(DisplayDDInterface, PixelFormatAcceptsOnly16And32Bits) {
  test::RecordingHost unused;
  std::unique_ptr<SdlPlatform> platform = std::make_unique<SdlPlatform>();
  // There is no store and no host, and the platform is never initialised: only the format rules
  // are exercised.
  DDInterface display(*platform, nullptr, nullptr);
  EXPECT_FALSE(display.SetPixelFormat(24, 0xFF0000, 0xFF00, 0xFF));
  EXPECT_FALSE(display.SetPixelFormat(8, 0xE0, 0x1C, 0x03));
  // For 565 masks, red 0xF800 starts at bit 11 and green 0x07E0 spans 6 bits.
  ASSERT_TRUE(display.SetPixelFormat(16, 0xF800, 0x07E0, 0x001F));
  EXPECT_EQ(display.mRedShift, 11);
  EXPECT_EQ(display.mGreenBits, 6);
  // Table 0 is red: a full 255 maps to the whole red mask.
  EXPECT_EQ(display.GetConversionTable(0)[255], 0xF800u);
  // The expected entry scales the value linearly against the field's mask, then keeps only the
  // bits inside the field.
  EXPECT_EQ(display.GetConversionTable(1)[128], (128u * 0x07E0u / 255u) & 0x07E0u);
}

// [SECTION] On a window

struct WindowFixture {
  std::unique_ptr<SdlPlatform> mPlatform;
  std::string mSkip;
  bool Start(int w, int h) {
    // The third argument 0 keeps a driver or runtime dir the environment already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
    mPlatform = std::make_unique<SdlPlatform>();
    // A failure's text is kept in mSkip so the skip message can show the reason.
    if (!mPlatform->Initialize()) {
      mSkip = mPlatform->GetLastError();
      return false;
    }
    WindowDesc desc;
    desc.mWidth = w;
    desc.mHeight = h;
    desc.mOpenGL = true;
    if (!mPlatform->CreateMainWindow(desc)) {
      mSkip = mPlatform->GetLastError();
      return false;
    }
    return true;
  }
};

// GTEST_SKIP returns from the enclosing function, so the macro must be used in the test body
// itself for the skip to end the test.
#define KIVO_REQUIRE_WINDOW(fixture, w, h) \
  if (!(fixture).Start(w, h)) GTEST_SKIP() << "no GL window: " << (fixture).mSkip

TEST(DisplayDDInterface, SoftwareAndAcceleratedFramesPresentAndCapture) {
  WindowFixture win;
  KIVO_REQUIRE_WINDOW(win, 320, 240);
  // The software screen and the accelerated screen run through the same checks.
  for (bool accelerated : {false, true}) {
    DDInterface display(*win.mPlatform, nullptr, nullptr);
    display.mWidth = 320;
    display.mHeight = 240;
    display.mIs3D = accelerated;
    int result = display.Init(true);
    // A device that cannot be created is taken as no GL on this machine and skips the test. Any
    // other failure fails it.
    if (result == DDInterface::RESULT_DD_CREATE_FAIL) GTEST_SKIP() << display.GetErrorText();
    ASSERT_EQ(result, DDInterface::RESULT_OK) << display.GetErrorText();
    DDImage* screen = display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->IsScreen3D(), accelerated);
    // The window matches the game size, so the presentation rect and MapToScreen are both the
    // identity.
    EXPECT_EQ(display.GetPresentationRect(), Rect(0, 0, 320, 240));
    EXPECT_EQ(display.MapToScreen(Point(10, 20)), Point(10, 20));
    EXPECT_GE(display.GetRefreshRate(), 60);
    screen->FillRect(Rect(10, 10, 100, 50), Color(10, 200, 30), DRAW_MODE_NORMAL);
    EXPECT_TRUE(display.Present());
    // The draw buffer keeps its pixels: a second present without drawing shows the same.
    EXPECT_TRUE(display.Present());
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(display.CaptureFrame(&frame, &w, &h));
    ASSERT_EQ(w, 320);
    // (20, 20) lies inside the filled rect: Color(10, 200, 30) reads back as 0xFF0AC81E.
    EXPECT_EQ(frame[20 * 320 + 20], 0xFF0AC81Eu) << "accelerated " << accelerated;
    // (5, 5) lies outside it. Only RGB is compared and must be black there.
    EXPECT_EQ(frame[5 * 320 + 5] & 0xFFFFFFu, 0u) << "accelerated " << accelerated;
  }
}

TEST(DisplayDDInterface, SoftwareOperationsOnAnAcceleratedScreenKeepTheDrawBuffer) {
  WindowFixture win;
  KIVO_REQUIRE_WINDOW(win, 64, 64);
  DDInterface display(*win.mPlatform, nullptr, nullptr);
  display.mWidth = display.mHeight = 64;
  display.mIs3D = true;
  int result = display.Init(true);
  if (result == DDInterface::RESULT_DD_CREATE_FAIL) GTEST_SKIP() << display.GetErrorText();
  ASSERT_EQ(result, DDInterface::RESULT_OK);
  DDImage* screen = display.GetScreenImage();
  ASSERT_TRUE(screen->IsScreen3D());
  screen->FillRect(Rect(0, 0, 64, 64), Color(200, 100, 50), DRAW_MODE_NORMAL);
  screen->ClearRect(Rect(8, 8, 8, 8));  // no GL form: read back, cleared, written again
  screen->FillRect(Rect(40, 40, 4, 4), Color(0, 0, 255), DRAW_MODE_NORMAL);
  std::vector<uint32_t> frame;
  int w, h;
  ASSERT_TRUE(display.CaptureFrame(&frame, &w, &h));
  // (10, 10) is inside the 8 x 8 cleared at (8, 8), so it reads as opaque black.
  EXPECT_EQ(frame[10 * 64 + 10], 0xFF000000u);
  // (20, 20) still holds the first fill, Color(200, 100, 50) = 0xFFC86432.
  EXPECT_EQ(frame[20 * 64 + 20], 0xFFC86432u);
  // (41, 41) lies inside the blue 4 x 4 block at (40, 40).
  EXPECT_EQ(frame[41 * 64 + 41], 0xFF0000FFu);
}

TEST(DisplayDDInterface, CursorIsDrawnAtPresentAndTheAreaRestored) {
  WindowFixture win;
  KIVO_REQUIRE_WINDOW(win, 64, 64);
  DDInterface display(*win.mPlatform, nullptr, nullptr);
  display.mWidth = display.mHeight = 64;
  display.mIs3D = true;
  int result = display.Init(true);
  if (result == DDInterface::RESULT_DD_CREATE_FAIL) GTEST_SKIP() << display.GetErrorText();
  ASSERT_EQ(result, DDInterface::RESULT_OK);
  auto cursor = MakeImage(8, 8, [](int, int) { return 0xFFFF00FFu; });
  // Setting an image returns true when it changes the cursor; setting the same image again returns
  // false.
  EXPECT_TRUE(display.SetCursorImage(cursor.get()));
  EXPECT_FALSE(display.SetCursorImage(cursor.get()));
  display.SetCursorPos(30, 30);
  std::vector<uint32_t> before, after;
  int w, h;
  // Frames captured before and after a Present must be equal, so the cursor is drawn only on the
  // way to the window.
  ASSERT_TRUE(display.CaptureFrame(&before, &w, &h));
  ASSERT_TRUE(display.Present());
  ASSERT_TRUE(display.CaptureFrame(&after, &w, &h));
  EXPECT_EQ(before, after) << "the cursor must not stay in the draw buffer";
  // Frees the cursor's texture on the display's renderer before the test's image is destroyed.
  display.GetD3D()->ReleaseImage(cursor.get());
  EXPECT_TRUE(display.SetCursorImage(nullptr));
}

TEST(DisplayDDInterface, AccelerationDecisionStoresAndReusesTheTest3DRecord) {
  WindowFixture win;
  KIVO_REQUIRE_WINDOW(win, 64, 64);
  test::TempDir dir;
  RegistryStore store(dir.File("user.reg"), "SOFTWARE\\KivoTest");
  auto decide = [&](bool* fresh) {
    // Each call builds a new DDInterface on the same store, so only the Test3D record carries the
    // decision from one call to the next.
    DDInterface display(*win.mPlatform, &store, nullptr);
    display.mWidth = display.mHeight = 64;
    display.mWantAccelerationTest = true;
    display.mAutoAccelerate = true;
    // The temp dir holds no card lists, so the renderer is accepted.
    display.mCardListDir = dir.path();
    int result = display.Init(true);
    *fresh = display.DidFreshTest();
    EXPECT_EQ(display.GetTester().GetFailureReason(), "");
    EXPECT_EQ(display.GetTester().GetWarning(), "");
    // True only when Init succeeded and the decision switched acceleration on.
    return result == DDInterface::RESULT_OK && display.mIs3D;
  };
  bool fresh = false;
  EXPECT_TRUE(decide(&fresh));
  EXPECT_TRUE(fresh);
  uint32_t version = 0;
  EXPECT_TRUE(store.ReadInteger("Test3D\\Version", &version));
  EXPECT_EQ(version, 2u);
  EXPECT_TRUE(decide(&fresh));
  EXPECT_FALSE(fresh) << "a matching record is reused";
  // A 16-byte id starting 1, 2, 3 differs from the device's own id, which forces a new test.
  uint8_t otherId[16] = {1, 2, 3};
  store.WriteValue("Test3D\\DisplayGUID", REG_BINARY, otherId, sizeof(otherId));
  EXPECT_TRUE(decide(&fresh));
  EXPECT_TRUE(fresh) << "a record of another device is ignored";
  // Changing the stored memory value also invalidates the record. Only the fresh flag is checked
  // here.
  store.WriteInteger("Test3D\\MinVidMemory", 5);
  decide(&fresh);
  EXPECT_TRUE(fresh) << "a record made with other memory values is ignored";
}

TEST(DisplayDDInterface, RuntimeErrorsGoToTheTest3DRecord) {
  test::TempDir dir;
  RegistryStore store(dir.File("user.reg"), "SOFTWARE\\KivoTest");
  SdlPlatform platform;
  // No Init is needed: the error goes straight into the store under Test3D.
  DDInterface display(platform, &store, nullptr);
  display.RecordRuntimeError("SetTexture gTexture: GL_OUT_OF_MEMORY");
  std::string text;
  EXPECT_TRUE(store.ReadString("Test3D\\RuntimeError", &text));
  EXPECT_EQ(text, "SetTexture gTexture: GL_OUT_OF_MEMORY");
}

TEST(DisplayDDInterface, InitWithoutAGlWindowFailsWithCreateResult) {
  // The platform is never initialised and has no window, so device creation fails.
  SdlPlatform platform;  // no window at all
  DDInterface display(platform, nullptr, nullptr);
  EXPECT_EQ(display.Init(true), DDInterface::RESULT_DD_CREATE_FAIL);
  EXPECT_NE(display.GetErrorText().find("CreateDevice: "), std::string::npos);
  // After a failed Init, Present reports failure.
  EXPECT_FALSE(display.Present());
}

// [SECTION] Tester

TEST(DisplayD3DTester, SoftwareRendererPassesEveryTest) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  D3DTester tester;
  // A directory that does not exist means there is no allow list and no ban list.
  tester.RunTests(*device, "/nonexistent");
  EXPECT_EQ(tester.GetFailureReason(), "");
  EXPECT_EQ(tester.GetWarning(), "");
  EXPECT_TRUE(tester.Is3DRecommended());
}

TEST(DisplayD3DTester, CardListsDecideAcceptance) {
  // vhw.dat is the allow list and vhwb.dat the ban list. Entries match part of the renderer name,
  // ignoring case and a trailing CR. The ban list wins over the allow list, as the last case
  // shows.
  struct Case { const char* allow; const char* ban; bool accepted; } cases[] = {
      {nullptr, nullptr, true},
      {nullptr, "llvmpipe\n", false},
      {"radeon\nnvidia\n", nullptr, false},
      {"radeon\nLLVMPIPE\r\n", nullptr, true},
      {"llvmpipe\n", "llvm\n", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The temporary ofstream closes at the end of the statement, so the file is complete before
    // IsCardAccepted reads it.
    if (c.allow) std::ofstream(dir.File("vhw.dat")) << c.allow;
    if (c.ban) std::ofstream(dir.File("vhwb.dat")) << c.ban;
    EXPECT_EQ(D3DTester::IsCardAccepted("llvmpipe (LLVM 15.0.6, 256 bits)", dir.path()),
              c.accepted)
        << (c.allow ? c.allow : "-") << " / " << (c.ban ? c.ban : "-");
  }
}

TEST(DisplayD3DTester, BannedCardGivesTheUnsupportedWarning) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  test::TempDir dir;
  // Banning the first four characters of the real renderer name bans whatever renderer runs the
  // test.
  std::ofstream(dir.File("vhwb.dat")) << device->GetInfo().mRenderer.substr(0, 4) << "\n";
  D3DTester tester;
  tester.RunTests(*device, dir.path());
  EXPECT_EQ(tester.GetFailureReason(), "");
  EXPECT_EQ(tester.GetWarning(), "Unsupported video card: " + device->GetInfo().mRenderer);
  // A banned card still passes the tests: 3D stays supported, but it is no longer recommended.
  EXPECT_TRUE(tester.Is3DSupported());
  EXPECT_FALSE(tester.Is3DRecommended());
}

}  // namespace
}  // namespace Kivo
