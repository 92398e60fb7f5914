/*
 * Drives an SDL-backed platform through a real window, on the offscreen driver unless the
 * environment picks another. The fixture creates a 320x240 main window and drains its startup
 * messages. Tests then push synthetic SDL events and read back the Windows-style messages that
 * PollMessage produces. The messages cover keys, text, mouse, window state and timers; other tests
 * cover presentation, resizing, window position, clipboard and the system platform factory.
 */
#include "engine/platform/sdl/sdl_platform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace Kivo {
namespace {

// Runs on the offscreen driver unless the environment picked another; skips
// when no video driver can start (no display and no offscreen support).
class SdlPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) ::setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    // Initialize failing means no usable driver, so the test is skipped rather than failed.
    if (!mPlatform.Initialize()) GTEST_SKIP() << "no video driver: " << mPlatform.GetLastError();
    WindowDesc desc;
    desc.mTitle = "Kivo \xCF\xF0\xEE\xE1\xE0";  // code-page title
    desc.mWidth = 320;
    desc.mHeight = 240;
    ASSERT_TRUE(mPlatform.CreateMainWindow(desc)) << mPlatform.GetLastError();
    // Discards messages produced by window creation, so each test sees only the messages from its
    // own events.
    Drain();
  }

  // Polls until the queue is empty and drops WM_TIMER, whose arrival depends on timing.
  std::vector<PlatformMessage> Drain() {
    std::vector<PlatformMessage> out;
    PlatformMessage m;
    while (mPlatform.PollMessage(&m)) {
      if (m.mMessage != WM_TIMER) out.push_back(m);
    }
    return out;
  }

  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  // Builds a key event addressed to the main window's id, with explicit modifiers so Alt handling
  // can be tested without real keyboard state.
  SDL_Event Key(SDL_Keycode key, SDL_Scancode scan, bool down, Uint16 mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(mPlatform.GetSdlWindow());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    return e;
  }

  SdlPlatform mPlatform;
};

TEST_F(SdlPlatformTest, WindowOpensAndPresents) {
  EXPECT_TRUE(mPlatform.HasMainWindow());
  EXPECT_EQ(mPlatform.GetLogicalSize(), Point(320, 240));
  EXPECT_EQ(mPlatform.GetClientSize(), Point(320, 240));
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(0, 0, 320, 240));
  std::vector<uint32_t> frame(320 * 240, 0xFF336699u);
  EXPECT_TRUE(mPlatform.PresentArgb(frame.data(), 320, 240, 320)) << mPlatform.GetLastError();
  // A row stride of 100 pixels is smaller than the 320-pixel width, so the frame is refused.
  EXPECT_FALSE(mPlatform.PresentArgb(frame.data(), 320, 240, 100));
  EXPECT_TRUE(mPlatform.SetFullscreen(true)) << mPlatform.GetLastError();
  EXPECT_TRUE(mPlatform.SetFullscreen(false)) << mPlatform.GetLastError();
  mPlatform.ShowCursorNumber(1);
  mPlatform.ShowCursorNumber(2);
  mPlatform.ShowCursorNumber(11);
  mPlatform.ShowCursorNumber(99);  // unknown numbers show the arrow
  mPlatform.DestroyMainWindow();
  EXPECT_FALSE(mPlatform.HasMainWindow());
  // With no window, presenting fails instead of drawing nowhere.
  EXPECT_FALSE(mPlatform.PresentArgb(frame.data(), 320, 240, 320));
}

TEST_F(SdlPlatformTest, ResizingTheWindowReportsTheSizeAndLetterboxes) {
  ASSERT_TRUE(mPlatform.ResizeWindow(640, 240)) << mPlatform.GetLastError();
  EXPECT_EQ(mPlatform.GetClientSize(), Point(640, 240));
  EXPECT_EQ(mPlatform.GetLogicalSize(), Point(320, 240)) << "the picture size stays";
  // The client is 640x240 and the picture 320x240, so the scale is 1 with 160-pixel bars on each
  // side.
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(160, 0, 320, 240));
  bool sized = false;
  for (const PlatformMessage& m : Drain()) {
    if (m.mMessage == WM_SIZE) {
      sized = true;
      // The new width sits in the low word and the height in the high word.
      EXPECT_EQ(m.mLParam, MakeLParam(640, 240));
    }
  }
  EXPECT_TRUE(sized) << "a resize arrives as WM_SIZE";
  // A zero width is refused, and so is any resize once the window is gone.
  EXPECT_FALSE(mPlatform.ResizeWindow(0, 100));
  mPlatform.DestroyMainWindow();
  EXPECT_FALSE(mPlatform.ResizeWindow(320, 240));
}

TEST_F(SdlPlatformTest, RememberedPositionRestoresExactly) {
  WindowDesc desc;
  desc.mWidth = 200;
  desc.mHeight = 100;
  desc.mX = 120;
  desc.mY = 90;
  // The second CreateMainWindow is fed the position read back from the first. Any offset added on
  // creation would show up as a shifted position.
  ASSERT_TRUE(mPlatform.CreateMainWindow(desc)) << mPlatform.GetLastError();
  Point saved = mPlatform.GetWindowPosition();
  EXPECT_EQ(saved, Point(120, 90));
  desc.mX = saved.mX;
  desc.mY = saved.mY;
  ASSERT_TRUE(mPlatform.CreateMainWindow(desc));
  EXPECT_EQ(mPlatform.GetWindowPosition(), saved) << "a saved position must not creep";
}

TEST_F(SdlPlatformTest, AltKeysArriveAsSystemKeys) {
  Push(Key(SDLK_LALT, SDL_SCANCODE_LALT, true, KMOD_LALT));
  Push(Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_LALT));
  Push(Key(SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_LALT));
  Push(Key(SDLK_LALT, SDL_SCANCODE_LALT, false, KMOD_NONE));
  Push(Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_NONE));
  auto got = Drain();
  // Return while Alt is held arrives as system key messages with no WM_CHAR. After Alt is
  // released, Return gives WM_KEYDOWN plus WM_CHAR 13.
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSKEYUP, VK_RETURN},
      {WM_SYSKEYUP, VK_MENU},   {WM_KEYDOWN, VK_RETURN},    {WM_CHAR, 13},
  };
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].mMessage, expected[i].first) << "message " << i;
    EXPECT_EQ(got[i].mWParam, expected[i].second) << "message " << i;
  }
  // Bit 29 of lParam marks the key as pressed with Alt.
  EXPECT_TRUE(got[1].mLParam & (1LL << 29)) << "the Alt bit is set";
  // Return was never released, so it still reads as down; Alt was released.
  EXPECT_TRUE(mPlatform.IsKeyDown(VK_RETURN));
  EXPECT_FALSE(mPlatform.IsKeyDown(VK_MENU));
}

TEST_F(SdlPlatformTest, AltF4ClosesTheWindow) {
  Push(Key(SDLK_F4, SDL_SCANCODE_F4, true, KMOD_LALT));
  Push(Key(SDLK_F4, SDL_SCANCODE_F4, true, KMOD_NONE));
  auto got = Drain();
  // The Alt+F4 press yields both WM_SYSKEYDOWN and WM_CLOSE, and the plain F4 press only
  // WM_KEYDOWN: three messages.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].mMessage, WM_SYSKEYDOWN);
  EXPECT_EQ(got[1].mMessage, WM_CLOSE);
  EXPECT_EQ(got[2].mMessage, WM_KEYDOWN) << "F4 alone does not close";
}

TEST(SdlPlatformFactoryTest, SystemPlatformStartsOrSaysWhy) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  // The factory takes a code page name. On failure it returns null and must explain why through
  // the error string.
  std::unique_ptr<Platform> platform = CreateSystemPlatform("WINDOWS-1251", &error);
  if (platform == nullptr) {
    EXPECT_FALSE(error.empty());
    GTEST_SKIP() << error;
  }
  EXPECT_FALSE(platform->HasMainWindow());
  Clock& clock = platform->GetClock();
  int64_t before = clock.GetMicroseconds();
  clock.Sleep(2);
  // Sleep takes milliseconds and GetMicroseconds microseconds, so 2 ms must show as at least 2000.
  EXPECT_GE(clock.GetMicroseconds() - before, 2000) << "the real clock sleeps at least 2 ms";
}

TEST_F(SdlPlatformTest, TextArrivesAsCodePageCharacters) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(mPlatform.GetSdlWindow());
  SDL_strlcpy(e.text.text, "\xD0\x96x\xE6\x97\xA5", sizeof(e.text.text));  // Ж x 日
  Push(e);
  Push(Key(SDLK_c, SDL_SCANCODE_C, true, KMOD_LCTRL));
  auto got = Drain();
  std::vector<uint64_t> chars;
  for (const auto& m : got) {
    if (m.mMessage == WM_CHAR) chars.push_back(m.mWParam);
  }
  // The text holds three characters. The test expects the Cyrillic one as 0xC6 in the 1251 code
  // page, while the one the code page cannot hold is dropped. Ctrl+C becomes control character 'C'
  // - 'A' + 1 = 3.
  EXPECT_EQ(chars, (std::vector<uint64_t>{0xC6, 'x', 3}))
      << "Cyrillic to 1251, unmappable dropped, Ctrl+C as control character 3";
}

TEST_F(SdlPlatformTest, TextTypedWithLeftAltIsNotTyping) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(mPlatform.GetSdlWindow());
  SDL_strlcpy(e.text.text, "a", sizeof(e.text.text));
  // SDL_SetModState sets the modifier state the platform sees when it handles text. Text under
  // left Alt yields no message at all, while right Alt (AltGr) still types. The state is reset at
  // the end so later tests start clean.
  SDL_SetModState(KMOD_LALT);
  Push(e);
  auto withAlt = Drain();
  SDL_SetModState(KMOD_RALT);  // AltGr types
  Push(e);
  auto withAltGr = Drain();
  SDL_SetModState(KMOD_NONE);
  EXPECT_TRUE(withAlt.empty());
  ASSERT_EQ(withAltGr.size(), 1u);
  EXPECT_EQ(withAltGr[0].mMessage, WM_CHAR);
}

TEST_F(SdlPlatformTest, MouseButtonsWheelAndDoubleClicks) {
  const Uint32 id = SDL_GetWindowID(mPlatform.GetSdlWindow());
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id;
  motion.motion.x = 15;
  motion.motion.y = 25;
  Push(motion);
  const struct {
    Uint8 mButton;
    Uint8 mClicks;
    bool mDown;
  } presses[] = {{SDL_BUTTON_LEFT, 1, true}, {SDL_BUTTON_LEFT, 1, false},
                 {SDL_BUTTON_LEFT, 2, true}, {SDL_BUTTON_LEFT, 3, true},
                 {SDL_BUTTON_RIGHT, 2, true}, {SDL_BUTTON_MIDDLE, 1, true},
                 {SDL_BUTTON_X1, 1, true}};
  // Seven button events are pushed. The clicks count of 2 gives a double-click message, but a
  // count of 3 gives a plain WM_LBUTTONDOWN. X1 produces no message, which is why nine pushed
  // events give eight messages.
  for (const auto& p : presses) {
    SDL_Event b{};
    b.type = p.mDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    b.button.windowID = id;
    b.button.button = p.mButton;
    b.button.clicks = p.mClicks;
    b.button.x = 15;
    b.button.y = 25;
    Push(b);
  }
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  wheel.wheel.y = -2;
  Push(wheel);

  auto got = Drain();
  const std::vector<uint32_t> expected = {WM_MOUSEMOVE,     WM_LBUTTONDOWN, WM_LBUTTONUP,
                                          WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK,
                                          WM_MBUTTONDOWN,   WM_MOUSEWHEEL};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].mMessage, expected[i]) << i;
  EXPECT_EQ(LowWordSigned(got[1].mLParam), 15);
  EXPECT_EQ(HighWordSigned(got[1].mLParam), 25);
  // A wheel y of -2 notches becomes -240 in the high word of wParam: 2 x WHEEL_DELTA.
  EXPECT_EQ(HighWordSigned(static_cast<int64_t>(got.back().mWParam)), -240);
  // Button and motion events also update the platform's stored cursor position.
  EXPECT_EQ(mPlatform.GetCursorPosition(), Point(15, 25));
}

TEST_F(SdlPlatformTest, WindowEventsBecomeWindowMessages) {
  const Uint32 id = SDL_GetWindowID(mPlatform.GetSdlWindow());
  auto windowEvent = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
  };
  Push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  Push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
  Push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Push(windowEvent(SDL_WINDOWEVENT_CLOSE));
  auto got = Drain();
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  for (const auto& m : got) {
    // Only size, activation and close messages are compared; other messages the driver emits are
    // ignored.
    if (m.mMessage == WM_SIZE || m.mMessage == WM_ACTIVATEAPP || m.mMessage == WM_CLOSE) {
      seen.push_back({m.mMessage, m.mWParam});
    }
  }
  // Focus may already be held from creation, so the first activation is optional.
  if (!seen.empty() && seen.front() == std::make_pair(WM_ACTIVATEAPP, uint64_t{1})) {
    seen.erase(seen.begin());
  }
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {WM_SIZE, SIZE_MINIMIZED}, {WM_ACTIVATEAPP, 0}, {WM_CLOSE, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(SdlPlatformTest, TimerMessagesFollowTheClock) {
  // Timer id 100 must come back as wParam of a WM_TIMER message. The queue is polled directly
  // because Drain discards timers.
  mPlatform.SetTimer(100, 5);
  mPlatform.GetClock().Sleep(10);
  PlatformMessage m;
  bool timer = false;
  for (int i = 0; i < 50 && !timer; ++i) {
    timer = mPlatform.PollMessage(&m) && m.mMessage == WM_TIMER && m.mWParam == 100;
  }
  EXPECT_TRUE(timer);
}

TEST_F(SdlPlatformTest, ClipboardRoundTripsCodePageText) {
  // Some drivers have no clipboard, so a failed set skips the test. Code-page bytes must come back
  // unchanged after any internal conversion.
  if (!mPlatform.SetClipboardText("\xCF\xF0\xE8\xE2\xE5\xF2 ok")) {
    GTEST_SKIP() << "no clipboard on this driver: " << mPlatform.GetLastError();
  }
  EXPECT_EQ(mPlatform.GetClipboardText(), "\xCF\xF0\xE8\xE2\xE5\xF2 ok");
}

}  // namespace
}  // namespace Kivo
