/*
 * Builds the reporter's three windows from ReportWindow controls and runs each one in a modal loop
 * on the Platform. The loop creates the main window, handles platform or scripted messages, calls
 * a tick callback every quarter second, redraws into an ARGB image when dirty, and destroys the
 * window when a button or the close box ends it. Scripted runs turn ReporterScript entries into
 * the same WM_CHAR and mouse messages a user would cause; they are queued in mInjected and handled
 * ahead of the platform's own. RunProgressWindow repeats the send-and-wait cycle while connection
 * failures are answered with Retry. mLogicalWidth and mLogicalHeight are set on each run, so
 * scripted clicks map onto the window being shown.
 */
#include "engine/crash/reporter/report_dialogs.h"

#include <cstdio>

#include "engine/crash/reporter/report_upload.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/memory_image.h"
#include "engine/net/http_transfer.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_messages.h"

namespace Kivo {
namespace {

constexpr int kWindowWidth = 400;   // px, error and details windows
constexpr int kWindowHeight = 300;
constexpr int kProgressWidth = 300;
constexpr int kProgressHeight = 90;
// Tick callbacks run at most once per 250 ms.
constexpr uint32_t kTickMs = 250;
// A scripted window with no fitting entry for this long is closed, so a headless run cannot wait
// forever.
constexpr uint32_t kScriptPatienceMs = 60000;  // a scripted window without input closes

const char* const kHeaderText = "An unexpected error has occured!";
const char* const kPromptText =
    "Please help out by providing as much information as you can about this crash.";

}  // namespace

// An empty text leaves the script inactive, and RunWindow then never times a window out. Empty
// pieces between separators are dropped: "Send Report;;text:x" gives the two entries "Send Report"
// and "text:x". A text of ";" is active but has no entries.
ReporterScript::ReporterScript(const std::string& text) {
  if (text.empty()) return;
  mActive = true;
  size_t start = 0;
  // Using `<=` lets the piece after the last ';' be read; the npos break ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    std::string entry = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!entry.empty()) mEntries.push_back(entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The fonts are made once and handed to controls as raw pointers, so they must outlive every
// window built here.
ReportDialogs::ReportDialogs(Platform& platform, ReporterScript* script)
    : mPlatform(platform),
      mScript(script),
      mHeaderFont(std::make_unique<SysFont>(9, "Arial", true)),
      mTextFont(std::make_unique<SysFont>(9, "Arial")),
      mReportFont(std::make_unique<SysFont>(8, "Courier New")) {}

ReportDialogs::~ReportDialogs() = default;

// With an upload host the two 188 px buttons sit side by side, at x 8 and 204 with an 8 px gap.
// Without a host, Close Now alone spans 384 px.
std::unique_ptr<ReportWindow> ReportDialogs::MakeErrorWindow(const std::string& report,
                                                             bool hasUploadHost,
                                                             bool hasApplication) {
  auto window = std::make_unique<ReportWindow>("Fatal Error!", kWindowWidth, kWindowHeight);
  window->AddLabel(kHeader, Rect(8, 8, 384, 84), kHeaderText, mHeaderFont.get());
  window->AddTextBox(kReportBox, Rect(8, 92, 384, 168), report, mReportFont.get(), false, 0);
  if (hasUploadHost) {
    // Send Report is shown but disabled when there is no application.
    window->AddButton(kSendReport, Rect(8, 268, 188, 24), "Send Report", mTextFont.get(),
                      hasApplication);
    window->AddButton(kCloseNow, Rect(204, 268, 188, 24), "Close Now", mTextFont.get(), true);
  } else {
    window->AddButton(kCloseNow, Rect(8, 268, 384, 24), "Close Now", mTextFont.get(), true);
  }
  return window;
}

std::unique_ptr<ReportWindow> ReportDialogs::MakeDetailsWindow(bool hasApplication) {
  auto window = std::make_unique<ReportWindow>("Error Details", kWindowWidth, kWindowHeight);
  window->AddLabel(kPrompt, Rect(8, 8, 384, 84), kPromptText, mTextFont.get());
  window->AddTextBox(kUserText, Rect(8, 92, 384, 168), "", mTextFont.get(), true,
                     kMaxUserTextChars);
  window->AddButton(kContinue, Rect(8, 268, 188, 24), "Continue", mTextFont.get(), hasApplication);
  window->AddButton(kAbort, Rect(204, 268, 188, 24), "Abort", mTextFont.get(), true);
  return window;
}

std::unique_ptr<ReportWindow> ReportDialogs::MakeProgressWindow() {
  auto window = std::make_unique<ReportWindow>("Sending Error Report", kProgressWidth,
                                               kProgressHeight);
  window->AddLabel(kPleaseWait, Rect(8, 12, 284, 24), "Please Wait .", mTextFont.get());
  window->AddButton(kCancel, Rect(100, 56, 100, 24), "Cancel", mTextFont.get(), true);
  return window;
}

// Maps a point in the window's own space to the presentation rectangle by integer scaling. For
// example, a shown rectangle (0, 0, 800, 600) and logical width 400 take x = 200 to 400. Before
// any window has run, or with an empty rectangle, the point comes back unchanged.
Point ReportDialogs::LogicalToWindow(Point logical) const {
  Rect shown = mPlatform.GetPresentationRect();
  if (shown.mWidth <= 0 || shown.mHeight <= 0 || mLogicalWidth <= 0 || mLogicalHeight <= 0)
    return logical;
  return Point{shown.mX + logical.mX * shown.mWidth / mLogicalWidth,
               shown.mY + logical.mY * shown.mHeight / mLogicalHeight};
}

// Only the front entry is tried. A "box:" entry waits for AskRetry, a "text:" entry needs an
// editable box, and any other entry needs an enabled button with exactly that caption. An entry
// that does not fit stays at the front, so later entries wait behind it.
bool ReportDialogs::FeedScript(ReportWindow& window) {
  if (mScript == nullptr || mScript->Empty()) return false;
  const std::string& entry = mScript->Front();
  if (entry.compare(0, 4, "box:") == 0) return false;  // an answer for the retry box
  if (entry.compare(0, 5, "text:") == 0) {
    if (!window.HasEditableBox()) return false;
    // Every character after the prefix becomes one WM_CHAR, so "text:hi" queues 'h' and then 'i'.
    for (char c : entry.substr(5))
      mInjected.push_back(PlatformMessage{kMainWindowId, WM_CHAR, static_cast<uint8_t>(c), 0});
    mScript->Pop();
    return true;
  }
  Rect button;
  if (!window.FindEnabledButton(entry, &button)) return false;
  mScript->Pop();
  // The press and release go to the button's centre, converted to window coordinates. They then
  // pass through the same WindowToLogical step as real mouse input.
  Point centre = LogicalToWindow(Point{button.mX + button.mWidth / 2, button.mY + button.mHeight / 2});
  const int64_t at = MakeLParam(centre.mX, centre.mY);
  mInjected.push_back(PlatformMessage{kMainWindowId, WM_LBUTTONDOWN, MK_LBUTTON, at});
  mInjected.push_back(PlatformMessage{kMainWindowId, WM_LBUTTONUP, 0, at});
  return true;
}

// A script answer is used only when the front entry answers the retry box. Otherwise the
// platform's message box asks, and only IDRETRY counts as retry.
bool ReportDialogs::AskRetry() {
  if (mScript != nullptr && !mScript->Empty() &&
      (mScript->Front() == "box:Retry" || mScript->Front() == "box:Cancel")) {
    const bool retry = mScript->Front() == "box:Retry";
    mScript->Pop();
    fprintf(stderr, "crash reporter: Connection Failed, answered %s\n", retry ? "Retry" : "Cancel");
    return retry;
  }
  return mPlatform.ShowMessageBox("Failed to connect to server.", "Connection Failed",
                                  MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

template <typename Tick>
int ReportDialogs::RunWindow(ReportWindow& window, int x, int y, Tick onTick) {
  WindowDesc desc;
  desc.mTitle = window.GetTitle();
  desc.mWidth = window.GetWidth();
  desc.mHeight = window.GetHeight();
  desc.mX = x;
  desc.mY = y;
  desc.mResizable = false;
  desc.mAllowMaximize = false;
  // If the window cannot be created the run returns 0, the same as a close, so callers see no
  // button pressed.
  if (!mPlatform.CreateMainWindow(desc)) {
    fprintf(stderr, "crash reporter: no window (%s)\n", mPlatform.GetLastError().c_str());
    return 0;
  }
  // These are recorded for this window so LogicalToWindow scales scripted clicks to it.
  mLogicalWidth = window.GetWidth();
  mLogicalHeight = window.GetHeight();
  mPlatform.ShowMainWindow(ShowCommand::kShow);
  // Scripted messages left over from a previous window are dropped.
  mInjected.clear();
  MemoryImage screen;
  Clock& clock = mPlatform.GetClock();
  uint32_t lastTick = clock.GetTickCount();
  uint32_t lastScriptStep = lastTick;
  int result = 0;
  bool done = false;
  while (!done) {
    // A new script entry is taken only once the previous entry's messages are all handled. Each
    // accepted entry restarts the patience timer.
    if (mInjected.empty() && FeedScript(window)) lastScriptStep = clock.GetTickCount();
    PlatformMessage message;
    // Injected messages are drained first, then platform messages, until none are left or the
    // window is done.
    while (!done) {
      if (!mInjected.empty()) {
        message = mInjected.front();
        mInjected.pop_front();
      } else if (!mPlatform.PollMessage(&message)) {
        break;
      }
      // WM_CLOSE ends the run with result 0.
      if (message.mMessage == WM_CLOSE) {
        done = true;
        break;
      }
      // Mouse messages arrive in window coordinates and are converted to the window's logical
      // space before ReportWindow sees them.
      if (message.mMessage >= WM_MOUSEMOVE && message.mMessage <= WM_MBUTTONDBLCLK) {
        Point p = mPlatform.WindowToLogical(
            Point{LowWordSigned(message.mLParam), HighWordSigned(message.mLParam)});
        message.mLParam = MakeLParam(p.mX, p.mY);
      }
      if (int pressed = window.HandleMessage(message)) {
        result = pressed;
        done = true;
      }
    }
    const uint32_t now = clock.GetTickCount();
    // The unsigned subtraction keeps the interval correct when the 32-bit tick count wraps.
    if (!done && now - lastTick >= kTickMs) {
      lastTick = now;
      if (int ended = onTick(window)) {
        result = ended;
        done = true;
      }
    }
    // Only an active script times a window out; an interactive window waits for the player with no
    // limit.
    if (!done && mScript != nullptr && mScript->IsActive() && now - lastScriptStep > kScriptPatienceMs) {
      fprintf(stderr, "crash reporter: the script has nothing for \"%s\"; closing it\n",
              window.GetTitle().c_str());
      done = true;
    }
    if (window.IsDirty()) {
      window.Draw(&screen);
      mPlatform.PresentArgb(screen.GetBits(), screen.GetWidth(), screen.GetHeight(), screen.GetWidth());
    }
    // A 10 ms sleep between passes keeps the loop from spinning.
    if (!done) clock.Sleep(10);
  }
  mPlatform.DestroyMainWindow();
  return result;
}

bool ReportDialogs::RunErrorWindow(const std::string& report, bool hasUploadHost,
                                   bool hasApplication) {
  std::unique_ptr<ReportWindow> window = MakeErrorWindow(report, hasUploadHost, hasApplication);
  // The tick callback always returns 0, so only a button or the close box ends the error window.
  int pressed = RunWindow(*window, kWindowCentered, kWindowCentered, [](ReportWindow&) { return 0; });
  fprintf(stderr, "crash reporter: error window: %s\n",
          pressed == kSendReport ? "Send Report" : pressed == kCloseNow ? "Close Now" : "closed");
  return pressed == kSendReport;
}

bool ReportDialogs::RunDetailsWindow(bool hasApplication, std::string* userText) {
  std::unique_ptr<ReportWindow> window = MakeDetailsWindow(hasApplication);
  // The details window opens at (80, 80) rather than centred.
  int pressed = RunWindow(*window, 80, 80, [](ReportWindow&) { return 0; });
  fprintf(stderr, "crash reporter: details window: %s\n",
          pressed == kContinue ? "Continue" : pressed == kAbort ? "Abort" : "closed");
  if (pressed != kContinue) return false;
  *userText = window->GetText(kUserText).substr(0, kMaxUserTextChars);
  return true;
}

int ReportDialogs::RunProgressWindow(HTTPTransfer& transfer, const std::string& request) {
  std::unique_ptr<ReportWindow> window = MakeProgressWindow();
  // dots cycles through 1 to 9: dots % 9 + 1 takes 9 back to 1.
  int dots = 1;
  int finalResult = HTTPTransfer::kIdle;
  // 100 is none of the ids 1 to 10, so RunWindow's result tells a finished transfer apart from
  // Cancel (kCancel) or closing (0).
  constexpr int kFinished = 100;  // an onTick result: the transfer ended
  for (;;) {
    // Every pass, retries included, sends the whole request again and runs a fresh progress
    // window.
    transfer.SendRequest(request);
    int pressed = RunWindow(*window, kWindowCentered, kWindowCentered, [&](ReportWindow& w) {
      dots = dots % 9 + 1;
      std::string text = "Please Wait";
      for (int i = 0; i < dots; ++i) text += " .";
      w.SetText(kPleaseWait, text);
      return transfer.GetResultCode() == HTTPTransfer::kInProgress ? 0 : kFinished;
    });
    // Both Cancel and the close box abort the transfer, and it is waited for before its code is
    // read.
    if (pressed != kFinished) {
      // Cancel or the close box: the transfer stops.
      transfer.Abort();
      transfer.WaitFinished();
      finalResult = transfer.GetResultCode();
      fprintf(stderr, "crash reporter: upload cancelled\n");
      return finalResult;
    }
    transfer.WaitFinished();
    finalResult = transfer.GetResultCode();
    fprintf(stderr, "crash reporter: upload ended with result %d\n", finalResult);
    // Only these four codes count as connection failures that may be retried; any other result
    // returns at once.
    const bool connectionFailed = finalResult == HTTPTransfer::kSocketError ||
                                  finalResult == HTTPTransfer::kHostNotFound ||
                                  finalResult == HTTPTransfer::kConnectFailed ||
                                  finalResult == HTTPTransfer::kSendFailed;
    if (!connectionFailed || !AskRetry()) return finalResult;
  }
}

}  // namespace Kivo
