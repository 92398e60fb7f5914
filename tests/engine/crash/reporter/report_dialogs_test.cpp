// The reporter's windows on the null platform: their layout and button rules, how input
// reaches them (mouse press and release on one enabled button, typing, scrolling), and
// the scripted headless path taking the same way as a player's input.
#include "engine/crash/reporter/report_dialogs.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/graphics/fonts/sys_font.h"
#include "engine/net/http_transfer.h"
#include "engine/platform/null/null_platform.h"
#include "engine/platform/window_messages.h"

namespace Kivo {
namespace {

// The rect is only filled in when the button is enabled.
struct ButtonLayout {
  std::string caption;
  Rect rect;
  bool enabled;
};

// FindEnabledButton both answers whether the button is enabled and fills its rect. Disabled
// buttons get a default Rect, so comparisons never read an unfilled one.
std::vector<ButtonLayout> Buttons(const ReportWindow& window) {
  std::vector<ButtonLayout> out;
  for (const std::string& caption : window.GetButtonCaptions()) {
    Rect rect;
    bool enabled = window.FindEnabledButton(caption, &rect);
    out.push_back({caption, enabled ? rect : Rect(), enabled});
  }
  return out;
}

// Packs the coordinates into the lParam of a message for the main window, with wParam 0.
PlatformMessage Mouse(uint32_t message, int x, int y) {
  return PlatformMessage{kMainWindowId, message, 0, MakeLParam(x, y)};
}

TEST(ReportDialogsTest, ErrorWindowButtonsFollowHostAndApplication) {
  NullPlatform platform;
  ReportDialogs dialogs(platform, nullptr);
  struct Case {
    bool host;
    bool app;
    std::vector<std::string> captions;
    int closeWidth;
    bool sendEnabled;
  };
  // "Send Report" is shown whenever there is a host but is enabled only with an application as
  // well. Without a host, "Close Now" is the only button.
  const Case cases[] = {
      {false, true, {"Close Now"}, 384, false},
      {false, false, {"Close Now"}, 384, false},
      {true, true, {"Send Report", "Close Now"}, 188, true},
      {true, false, {"Send Report", "Close Now"}, 188, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.host) + "/" + std::to_string(c.app));
    auto window = dialogs.MakeErrorWindow("report\r\n", c.host, c.app);
    EXPECT_EQ(window->GetTitle(), "Fatal Error!");
    EXPECT_EQ(window->GetWidth(), 400);
    EXPECT_EQ(window->GetHeight(), 300);
    EXPECT_EQ(window->GetButtonCaptions(), c.captions);
    EXPECT_EQ(window->GetText(ReportDialogs::kHeader), "An unexpected error has occured!");
    Rect close;
    // The layout follows from a 400x300 window with 8-pixel margins. Buttons are 24 high at y 268
    // (300 - 8 - 24) and end at x 392. One button is 384 wide (400 - 2 * 8). Two buttons are 188
    // wide each ((384 - 8) / 2), at x 8 and x 204.
    ASSERT_TRUE(window->FindEnabledButton("Close Now", &close));
    EXPECT_EQ(close.mWidth, c.closeWidth);
    EXPECT_EQ(close.mY, 268);
    EXPECT_EQ(close.mHeight, 24);
    EXPECT_EQ(close.mX + close.mWidth, 392) << "Close Now is the right-hand button";
    Rect send;
    EXPECT_EQ(window->FindEnabledButton("Send Report", &send), c.sendEnabled);
    if (c.sendEnabled) {
      EXPECT_EQ(send, Rect(8, 268, 188, 24));
    }
  }
}

TEST(ReportDialogsTest, DetailsAndProgressWindows) {
  NullPlatform platform;
  ReportDialogs dialogs(platform, nullptr);
  auto details = dialogs.MakeDetailsWindow(true);
  EXPECT_EQ(details->GetTitle(), "Error Details");
  EXPECT_EQ(details->GetText(ReportDialogs::kPrompt),
            "Please help out by providing as much information as you can about this crash.");
  EXPECT_TRUE(details->HasEditableBox());
  const std::vector<ButtonLayout> buttons = Buttons(*details);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].caption, "Continue");
  EXPECT_EQ(buttons[0].rect, Rect(8, 268, 188, 24));
  EXPECT_EQ(buttons[1].caption, "Abort");
  EXPECT_EQ(buttons[1].rect, Rect(204, 268, 188, 24));
  Rect unused;
  // Without an application, Continue is present but disabled.
  EXPECT_FALSE(dialogs.MakeDetailsWindow(false)->FindEnabledButton("Continue", &unused))
      << "Continue is disabled without an application";
  auto progress = dialogs.MakeProgressWindow();
  // This checks the progress text as first shown.
  EXPECT_EQ(progress->GetText(ReportDialogs::kPleaseWait), "Please Wait .");
  EXPECT_TRUE(progress->FindEnabledButton("Cancel", &unused));
}

TEST(ReportDialogsTest, ButtonPressNeedsDownAndUpOnTheSameEnabledButton) {
  NullPlatform platform;
  ReportDialogs dialogs(platform, nullptr);
  // Send Report covers x 8 to 196 and Close Now covers x 204 to 392, so x 100 hits Send Report and
  // x 300 hits Close Now. A return of 0 means no button fired.
  auto window = dialogs.MakeErrorWindow("r", true, false);  // Send Report disabled
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONDOWN, 100, 280)), 0);
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONUP, 100, 280)), 0) << "disabled";
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONDOWN, 300, 280)), 0);
  // The press on Close Now is lost when the release lands elsewhere. The following release alone
  // therefore has no press to pair with.
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONUP, 100, 280)), 0) << "released elsewhere";
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONUP, 300, 280)), 0) << "no press before";
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONDOWN, 300, 280)), 0);
  EXPECT_EQ(window->HandleMessage(Mouse(WM_LBUTTONUP, 300, 280)), ReportDialogs::kCloseNow);
}

TEST(ReportDialogsTest, TypingEditsTheDetailsUpToTheLimit) {
  NullPlatform platform;
  ReportDialogs dialogs(platform, nullptr);
  auto window = dialogs.MakeDetailsWindow(true);
  auto type = [&](const std::string& text) {
    for (char c : text)
      window->HandleMessage(PlatformMessage{kMainWindowId, WM_CHAR, static_cast<uint8_t>(c), 0});
  };
  type("Map\rfroze\x01");  // control characters other than Enter and Backspace are dropped
  // Enter is stored as "\r\n" and the \x01 is dropped.
  EXPECT_EQ(window->GetText(ReportDialogs::kUserText), "Map\r\nfroze");
  type("\b\b\b\b\b\b");  // five letters, then the line end as one character
  EXPECT_EQ(window->GetText(ReportDialogs::kUserText), "Map");
  // Starting from "Map", 3 + 9000 characters are typed, and the text stops at 8192.
  type(std::string(9000, 'x'));
  EXPECT_EQ(window->GetText(ReportDialogs::kUserText).size(), 8192u);
}

TEST(ReportDialogsTest, ReportBoxScrollsWithinItsLines) {
  NullPlatform platform;
  ReportDialogs dialogs(platform, nullptr);
  std::string report;
  for (int i = 0; i < 100; ++i) report += "line " + std::to_string(i) + "\r\n";
  // The report holds 100 lines, so the box can scroll.
  auto window = dialogs.MakeErrorWindow(report, false, true);
  const int box = ReportDialogs::kReportBox;
  window->HandleMessage(PlatformMessage{kMainWindowId, WM_KEYDOWN, VK_UP, 0});
  EXPECT_EQ(window->GetScrollLine(box), 0) << "not above the first line";
  window->HandleMessage(PlatformMessage{kMainWindowId, WM_KEYDOWN, VK_DOWN, 0});
  EXPECT_EQ(window->GetScrollLine(box), 1);
  for (int i = 0; i < 20; ++i)
    window->HandleMessage(PlatformMessage{kMainWindowId, WM_KEYDOWN, VK_NEXT, 0});
  const int last = window->GetScrollLine(box);
  EXPECT_GT(last, 80);
  EXPECT_LT(last, 101) << "the last page ends at the last line";
  // As with WM_MOUSEWHEEL on Windows, the wheel delta sits in the high word of wParam. One notch
  // up moves the box three lines back.
  window->HandleMessage(PlatformMessage{kMainWindowId, WM_MOUSEWHEEL,
                                        static_cast<uint64_t>(MakeLParam(0, WHEEL_DELTA)), 0});
  EXPECT_EQ(window->GetScrollLine(box), last - 3);
}

TEST(ReportDialogsTest, ScriptedRunTakesThePlayersPath) {
  NullPlatform platform;
  // Script steps are separated by ";" and consumed in order. Captions press that button, and
  // "text:" types into the details box.
  ReporterScript script("Send Report;text:froze;Continue");
  ReportDialogs dialogs(platform, &script);
  // The scripted press of Send Report makes the error window return true.
  EXPECT_TRUE(dialogs.RunErrorWindow("report", true, true));
  // The platform records each presented frame, so a non-empty list shows the window was drawn.
  ASSERT_FALSE(platform.GetPresents().empty()) << "the window was drawn";
  EXPECT_EQ(platform.GetPresents().back().mWidth, 400);
  EXPECT_EQ(platform.GetWindowDesc().mTitle, "Fatal Error!");
  std::string text;
  EXPECT_TRUE(dialogs.RunDetailsWindow(true, &text));
  EXPECT_EQ(text, "froze");
  EXPECT_EQ(platform.GetWindowDesc().mX, 80);
  // An empty script shows every step was used by the two windows.
  EXPECT_TRUE(script.Empty());

  // The close box ends a window like "Close Now".
  NullPlatform closing;
  ReportDialogs closed(closing, nullptr);
  // WM_CLOSE is queued before the window runs and ends it as "Close Now" would, so the result is
  // false.
  closing.PushMessage(WM_CLOSE);
  EXPECT_FALSE(closed.RunErrorWindow("report", true, true));
}

TEST(ReportDialogsTest, CancelStopsATransferThatWaitsForAnAnswer) {
  // A server that takes the connection into its backlog and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 in the zeroed address lets the kernel choose. getsockname then reads back the chosen
  // port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The connection completes in the backlog without accept, so the transfer connects and then
  // waits for an answer that never comes.
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  NullPlatform platform;
  ReporterScript script("Cancel");
  ReportDialogs dialogs(platform, &script);
  HTTPTransfer transfer;
  transfer.SetHost("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  // The scripted Cancel stops the wait and yields kAborted.
  EXPECT_EQ(dialogs.RunProgressWindow(transfer, "POST / HTTP/1.1\r\n\r\n"), HTTPTransfer::kAborted);
  EXPECT_TRUE(script.Empty());
  EXPECT_TRUE(platform.GetMessageBoxes().empty()) << "a cancel is not a connection failure";
  close(listener);
}

TEST(ReportDialogsTest, ConnectionFailureAsksAndRetries) {
  // Nothing listens on the port of a socket we bound and closed: connecting fails.
  NullPlatform platform;
  // Each "box:" step answers one retry/cancel box: the first retries the connection, the second
  // gives up.
  ReporterScript script("box:Retry;box:Cancel");
  ReportDialogs dialogs(platform, &script);
  HTTPTransfer transfer;
  // Nothing is expected to listen on loopback port 1, so each connect attempt fails.
  transfer.SetHost("127.0.0.1:1");
  const int result = dialogs.RunProgressWindow(transfer, "POST / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(result, HTTPTransfer::kConnectFailed);
  EXPECT_TRUE(script.Empty()) << "asked twice: retried once, then cancelled";

  // Without a script the platform's retry/cancel box is asked.
  NullPlatform boxes;
  // The single queued IDCANCEL answers the first box, so exactly one box is recorded.
  boxes.QueueMessageBoxAnswer(IDCANCEL);
  ReportDialogs asking(boxes, nullptr);
  HTTPTransfer again;
  again.SetHost("127.0.0.1:1");
  asking.RunProgressWindow(again, "POST / HTTP/1.1\r\n\r\n");
  ASSERT_EQ(boxes.GetMessageBoxes().size(), 1u);
  EXPECT_EQ(boxes.GetMessageBoxes()[0].mText, "Failed to connect to server.");
  EXPECT_EQ(boxes.GetMessageBoxes()[0].mCaption, "Connection Failed");
  // MB_TYPEMASK isolates the button-type bits of the flags.
  EXPECT_EQ(boxes.GetMessageBoxes()[0].mFlags & MB_TYPEMASK, MB_RETRYCANCEL);
}

}  // namespace
}  // namespace Kivo
