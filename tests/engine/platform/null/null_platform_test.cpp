/*
 * Tests the windowless platform backend and its fake clock, which the tests drive by pushing
 * input, time and scripted answers. PollMessage returns pushed messages in order, puts input ahead
 * of a due timer, and updates key state as each key message is polled. Time moves only through
 * AdvanceTime, AdvanceMicroseconds and Sleep. Presents, message boxes and opened URLs are recorded
 * for the tests to read. CreateMainWindow can be made to fail once, and PresentArgb fails before a
 * window exists.
 */
#include "engine/platform/null/null_platform.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

TEST(FakeClockTest, SleepAndAdvanceMoveTime) {
  // With a start of 1000 ms, 15 ms of advance plus a 5 ms sleep gives 1020 ms, which is 1020000
  // µs.
  FakeClock clock(1000);
  EXPECT_EQ(clock.GetTickCount(), 1000u);
  clock.AdvanceTime(15);
  clock.Sleep(5);
  EXPECT_EQ(clock.GetTickCount(), 1020u);
  EXPECT_EQ(clock.GetMicroseconds(), 1020000);
  EXPECT_EQ(clock.GetSleepCount(), 1);
  clock.AdvanceMicroseconds(999);
  // 999 µs more is 1020.999 ms, which still counts as 1020 whole ticks.
  EXPECT_EQ(clock.GetTickCount(), 1020u) << "ticks are whole milliseconds";

  // A loop that waits for time to pass ends because Sleep advances the clock.
  uint32_t start = clock.GetTickCount();
  while (clock.GetTickCount() - start < 100) clock.Sleep(1);
  // Each Sleep(1) adds 1 ms, so the loop ends after exactly 100 sleeps.
  EXPECT_GE(clock.GetSleepCount(), 100);
}

// Key state follows polling, not pushing. When Enter is polled, all pushes are done, yet Alt still
// reads as down until its key-up message is polled. While Alt is down, keys come out as WM_SYSKEY
// messages, and 'A' after the release comes out as a plain WM_KEYDOWN.
TEST(NullPlatformTest, ScriptedMessagesComeBackInOrder) {
  NullPlatform p;
  ASSERT_TRUE(p.CreateMainWindow(WindowDesc{}));
  p.PushMouse(WM_LBUTTONDOWN, 10, -5);
  p.PushKey(VK_MENU, true);
  p.PushKey(VK_RETURN, true);
  p.PushKey(VK_MENU, false);
  p.PushKey('A', true);
  p.PushMessage(WM_CLOSE);

  PlatformMessage m;
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_LBUTTONDOWN);
  EXPECT_EQ(m.mWindow, kMainWindowId);
  EXPECT_EQ(LowWordSigned(m.mLParam), 10);
  // The y value -5 survives packing into the high word as a signed 16-bit value.
  EXPECT_EQ(HighWordSigned(m.mLParam), -5) << "mouse words are signed";
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_SYSKEYDOWN);
  EXPECT_EQ(m.mWParam, VK_MENU);
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_SYSKEYDOWN) << "Enter with Alt held is a system key";
  EXPECT_EQ(m.mWParam, VK_RETURN);
  EXPECT_TRUE(p.IsKeyDown(VK_MENU));
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_SYSKEYUP);
  EXPECT_FALSE(p.IsKeyDown(VK_MENU));
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_KEYDOWN);
  EXPECT_EQ(m.mWParam, 'A');
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_CLOSE);
  EXPECT_FALSE(p.PollMessage(&m));
}

// Timer 100 has a 10 ms period. After a 1000 ms stall it yields one message, not the 100 periods
// that passed, and after KillTimer it yields nothing.
TEST(NullPlatformTest, TimersFireWhenIdleWithoutBacklog) {
  NullPlatform p;
  ASSERT_TRUE(p.CreateMainWindow(WindowDesc{}));
  p.SetTimer(100, 10);
  PlatformMessage m;
  EXPECT_FALSE(p.PollMessage(&m)) << "not due yet";
  p.AdvanceTime(10);
  p.PushMessage(WM_CHAR, 'x');
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_CHAR) << "input comes before a due timer";
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_TIMER);
  EXPECT_EQ(m.mWParam, 100u);
  p.AdvanceTime(1000);  // a long stall
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_TIMER);
  EXPECT_FALSE(p.PollMessage(&m)) << "a stall gives one timer message, not a hundred";
  p.KillTimer(100);
  p.AdvanceTime(50);
  EXPECT_FALSE(p.PollMessage(&m));
}

// The queued answer is used once. Later boxes answer with a default that depends on the button
// flags: the first button for OK, OK-Cancel, Yes-No and Yes-No-Cancel, but IDCANCEL for
// Retry-Cancel. 1 + 5 calls make the 6 recorded boxes.
TEST(NullPlatformTest, MessageBoxesAreRecordedWithScriptedAnswers) {
  NullPlatform p;
  p.QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(p.ShowMessageBox("Keep it?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  const struct {
    uint32_t mFlags;
    int mDefault;
  } defaults[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_YESNO, IDYES},
                  {MB_YESNOCANCEL, IDYES}, {MB_RETRYCANCEL, IDCANCEL}};
  for (const auto& d : defaults) {
    EXPECT_EQ(p.ShowMessageBox("t", "c", d.mFlags), d.mDefault) << "flags " << d.mFlags;
  }
  ASSERT_EQ(p.GetMessageBoxes().size(), 6u);
  EXPECT_EQ(p.GetMessageBoxes()[0].mText, "Keep it?");
  EXPECT_EQ(p.GetMessageBoxes()[0].mCaption, "Question");
  EXPECT_EQ(p.GetMessageBoxes()[0].mFlags, MB_YESNO | MB_ICONQUESTION);
}

// With a pitch of 3, each row carries one padding value (99) that the copy drops, leaving 1, 2, 3,
// 4. Rejected calls record no frame and leave an error text.
TEST(NullPlatformTest, PresentCopiesTheFrameAndRejectsBadInput) {
  NullPlatform p;
  const uint32_t pixels[] = {1, 2, 99, 3, 4, 99};  // 2 x 2 with a pitch of 3
  EXPECT_FALSE(p.PresentArgb(pixels, 2, 2, 3)) << "no window yet";
  ASSERT_TRUE(p.CreateMainWindow(WindowDesc{}));
  ASSERT_TRUE(p.PresentArgb(pixels, 2, 2, 3));
  ASSERT_EQ(p.GetPresents().size(), 1u);
  EXPECT_EQ(p.GetPresents()[0].mPixels, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(p.PresentArgb(nullptr, 2, 2, 2));
  EXPECT_FALSE(p.PresentArgb(pixels, 0, 2, 2));
  EXPECT_FALSE(p.PresentArgb(pixels, 3, 2, 2)) << "pitch shorter than a row";
  EXPECT_EQ(p.GetPresents().size(), 1u);
  EXPECT_FALSE(p.GetLastError().empty());
}

// Minimising sends WM_SIZE then WM_ACTIVATEAPP with 0. Restoring sends the same pair with
// SIZE_RESTORED and 1.
TEST(NullPlatformTest, MinimiseAndRestoreReportLikeTheWindowSystem) {
  NullPlatform p;
  ASSERT_TRUE(p.CreateMainWindow(WindowDesc{}));
  EXPECT_TRUE(p.IsActive());
  p.ShowMainWindow(ShowCommand::kMinimize);
  PlatformMessage m;
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_SIZE);
  EXPECT_EQ(m.mWParam, SIZE_MINIMIZED);
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_ACTIVATEAPP);
  EXPECT_EQ(m.mWParam, 0u);
  EXPECT_TRUE(p.IsMinimized());
  p.ShowMainWindow(ShowCommand::kRestore);
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_SIZE);
  EXPECT_EQ(m.mWParam, SIZE_RESTORED);
  ASSERT_TRUE(p.PollMessage(&m));
  EXPECT_EQ(m.mMessage, WM_ACTIVATEAPP);
  EXPECT_EQ(m.mWParam, 1u);
  EXPECT_FALSE(p.IsMinimized());
  EXPECT_TRUE(p.IsActive());
}

// 800 by 600 scaled into 1920 by 1080 uses min(2.4, 1.8) = 1.8, giving 1440 by 1080 centred at x =
// (1920 - 1440) / 2 = 240. Window point 1679 maps to 1439 / 1.8 = 799.4, which becomes 799.
TEST(NullPlatformTest, ResizedWindowMapsMouseThroughTheLetterbox) {
  NullPlatform p;
  WindowDesc desc;
  desc.mWidth = 800;
  desc.mHeight = 600;
  ASSERT_TRUE(p.CreateMainWindow(desc));
  EXPECT_EQ(p.GetPresentationRect(), Rect(0, 0, 800, 600));
  p.SetClientSize(1920, 1080);
  EXPECT_EQ(p.GetPresentationRect(), Rect(240, 0, 1440, 1080));
  EXPECT_EQ(p.WindowToLogical(Point(240, 0)), Point(0, 0));
  EXPECT_EQ(p.WindowToLogical(Point(960, 540)), Point(400, 300));
  EXPECT_EQ(p.WindowToLogical(Point(1679, 1079)), Point(799, 599));
  // -140 / 1.8 = -77.8 becomes -78, so mapping rounds toward negative infinity, not toward zero.
  // Likewise 10 / 1.8 = 5.6 becomes 5.
  EXPECT_EQ(p.WindowToLogical(Point(100, 10)), Point(-78, 5)) << "left bar maps left of 0";
  ASSERT_TRUE(p.SetFullscreen(true));
  // Going fullscreen keeps the client size set earlier.
  EXPECT_EQ(p.GetClientSize(), Point(1920, 1080));
}

TEST(NullPlatformTest, ClipboardUrlsAndCursors) {
  NullPlatform p;
  EXPECT_EQ(p.GetClipboardText(), "");
  ASSERT_TRUE(p.SetClipboardText("crash report"));
  EXPECT_EQ(p.GetClipboardText(), "crash report");

  EXPECT_TRUE(p.OpenUrl("https://example.org/help"));
  // https opens, file: is refused, and once FailUrls(true) is set even https fails. Only the
  // successful open is recorded.
  EXPECT_FALSE(p.OpenUrl("file:///etc/passwd")) << "only web and mail links open";
  p.FailUrls(true);
  EXPECT_FALSE(p.OpenUrl("https://example.org/other"));
  EXPECT_EQ(p.GetOpenedUrls(), std::vector<std::string>{"https://example.org/help"});

  p.ShowCursorNumber(3);
  EXPECT_EQ(p.GetCursorNumber(), 3);
  const uint32_t image[4] = {0xFF000000, 0, 0, 0xFFFFFFFF};
  // A hot spot at x = 2 lies outside a 2-pixel-wide image, so the call fails and the cursor number
  // stays 3. A valid image sets the number to -1.
  EXPECT_FALSE(p.ShowCursorImage(image, 2, 2, 2, 0)) << "hot spot outside";
  EXPECT_EQ(p.GetCursorNumber(), 3);
  EXPECT_TRUE(p.ShowCursorImage(image, 2, 2, 1, 1));
  EXPECT_EQ(p.GetCursorNumber(), -1);
}

TEST(NullPlatformTest, ScriptedWindowFailure) {
  NullPlatform p;
  p.FailNextWindow(true);
  EXPECT_FALSE(p.CreateMainWindow(WindowDesc{}));
  EXPECT_FALSE(p.HasMainWindow());
  // FailNextWindow affects one creation only. A zero width is refused on its own.
  EXPECT_TRUE(p.CreateMainWindow(WindowDesc{})) << "only the next creation fails";
  WindowDesc bad;
  bad.mWidth = 0;
  EXPECT_FALSE(p.CreateMainWindow(bad));
}

}  // namespace
}  // namespace Kivo
