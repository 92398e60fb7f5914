// The crash reporter's three windows and their rules:
//   error window "Fatal Error!" (400 x 300): the header "An unexpected error has
//     occured!", the report in a read-only box, "Send Report" (only with an upload host;
//     disabled without an application) and "Close Now" (188 px each, or 384 px alone);
//   details window "Error Details" (400 x 300 at (80, 80)): the prompt, an editable box
//     with the focus, "Continue" (disabled without an application) and "Abort";
//   progress window: "Please Wait" and one to nine " ." cycling while the upload runs,
//     with "Cancel"; a connection failure asks "Failed to connect to server."
//     (retry/cancel, captioned "Connection Failed").
// Each window runs its own loop on the Platform until a button or the close box ends it.
//
// Headless use: a ReporterScript lists button captions to press ("Send Report"), text to
// type ("text:…") and answers for the retry box ("box:Retry", "box:Cancel"), in order. They are
// turned into the same mouse and character messages a user would cause and go through
// the same window code. A scripted window that gets no matching entry for 60 s closes.
//
// Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "engine/crash/reporter/report_window.h"
#include "engine/platform/platform.h"

namespace Kivo {

class Font;
class HTTPTransfer;

class ReporterScript {
 public:
  // Entries separated by ';' (an empty text means no script).
  explicit ReporterScript(const std::string& text);
  bool IsActive() const { return mActive; }
  bool Empty() const { return mEntries.empty(); }
  const std::string& Front() const { return mEntries.front(); }
  void Pop() { mEntries.pop_front(); }

 private:
  std::deque<std::string> mEntries;
  bool mActive = false;
};

class ReportDialogs {
 public:
  // Button and text ids of the windows.
  enum : int { kSendReport = 1, kCloseNow, kContinue, kAbort, kCancel, kHeader, kReportBox,
               kPrompt, kUserText, kPleaseWait };

  // Neither is owned; `script` may be null (interactive).
  ReportDialogs(Platform& platform, ReporterScript* script);
  ~ReportDialogs();

  // The windows as built (tests look at their layout).
  std::unique_ptr<ReportWindow> MakeErrorWindow(const std::string& report, bool hasUploadHost,
                                                bool hasApplication);
  std::unique_ptr<ReportWindow> MakeDetailsWindow(bool hasApplication);
  std::unique_ptr<ReportWindow> MakeProgressWindow();

  // True when the player chose "Send Report"; false for "Close Now" or closing.
  bool RunErrorWindow(const std::string& report, bool hasUploadHost, bool hasApplication);
  // True with the typed text (at most 8192 characters) for "Continue".
  bool RunDetailsWindow(bool hasApplication, std::string* userText);
  // Sends `request` with `transfer` until it ends, the player cancels, or a connection
  // failure is not retried. Returns the transfer's last result code.
  int RunProgressWindow(HTTPTransfer& transfer, const std::string& request);

 private:
  // Runs `window` until a button is pressed (its id) or it is closed (0). `onTick` runs
  // every 250 ms and may end the loop by returning a non-zero value.
  template <typename Tick>
  int RunWindow(ReportWindow& window, int x, int y, Tick onTick);
  // Feeds the next script entry that fits `window`; true when one was used.
  bool FeedScript(ReportWindow& window);
  bool AskRetry();
  Point LogicalToWindow(Point logical) const;

  Platform& mPlatform;
  ReporterScript* mScript;
  std::unique_ptr<Font> mHeaderFont;  // bold 9-point "Arial"
  std::unique_ptr<Font> mTextFont;    // 9-point "Arial"
  std::unique_ptr<Font> mReportFont;  // 8-point "Courier New"
  std::deque<PlatformMessage> mInjected;  // scripted input, handled before the platform's
  int mLogicalWidth = 0;
  int mLogicalHeight = 0;
};

}  // namespace Kivo
