// The platform without an OS: a scripted message source, a fake clock,
// recorded presents and message boxes with scripted answers, and an
// in-memory clipboard. Every engine test runs on it; it is also the template
// for a new back-end. Main thread only, like Platform.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/null/fake_clock.h"
#include "engine/platform/platform.h"
#include "engine/platform/timer_list.h"

namespace Kivo {

class NullPlatform : public Platform {
 public:
  struct MessageBoxCall {
    std::string mText;
    std::string mCaption;
    uint32_t mFlags = 0;
    int mResult = 0;
  };
  struct PresentedFrame {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint32_t> mPixels;  // width * height, tightly packed
  };

  NullPlatform();

  // [SECTION] Test controls
  FakeClock& GetFakeClock() { return mClock; }
  void AdvanceTime(uint32_t ms) { mClock.AdvanceTime(ms); }
  // Appends a message for PollMessage to return (window id kMainWindowId when 0).
  void PushMessage(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0);
  void PushMessage(const PlatformMessage& message);
  // Convenience scripts: key down/up (VK) and a mouse event at window px.
  void PushKey(uint32_t virtualKey, bool down);
  void PushMouse(uint32_t message, int x, int y, uint64_t wparam = 0);
  size_t GetPendingCount() const { return mScript.size(); }
  // Answers for the next message boxes, in order; when none is queued a box
  // answers IDOK, IDYES for yes/no boxes and IDCANCEL for retry/cancel boxes
  // (so that retry loops end).
  void QueueMessageBoxAnswer(int result) { mAnswers.push_back(result); }
  const std::vector<MessageBoxCall>& GetMessageBoxes() const { return mBoxes; }
  const std::vector<PresentedFrame>& GetPresents() const { return mPresents; }
  const std::vector<std::string>& GetOpenedUrls() const { return mUrls; }
  // Makes the next CreateMainWindow / OpenUrl / SetClipboardText fail.
  void FailNextWindow(bool fail) { mFailWindow = fail; }
  void FailUrls(bool fail) { mFailUrls = fail; }
  void SetCursorPosition(Point p, bool inWindow) { mCursor = p; mCursorInWindow = inWindow; }
  void SetClientSize(int width, int height);  // simulates a user resize (queues WM_SIZE)
  void SetDesktopWorkArea(Rect area) { mWorkArea = area; }
  const WindowDesc& GetWindowDesc() const { return mDesc; }
  bool IsVisible() const { return mVisible; }
  bool IsFullscreen() const { return mDesc.mFullscreen; }
  bool HasCapture() const { return mCapture; }
  int GetCursorNumber() const { return mCursorNumber; }  // -1 while an image cursor shows
  ShowCommand GetLastShowCommand() const { return mLastShow; }
  // How many windows were created so far.
  int GetWindowCreateCount() const { return mCreateCount; }
  // The last AllowScreenSaver answer (blocked until told otherwise) and how many times
  // it was told.
  bool IsScreenSaverAllowed() const { return mScreenSaverAllowed; }
  int GetScreenSaverCallCount() const { return mScreenSaverCalls; }
  // What GetScreenSaverState reports; without a call it reports nothing (false).
  void SetScreenSaverState(const ScreenSaverState& state) {
    mScreenSaverState = state;
    mHasScreenSaverState = true;
  }

  // [SECTION] Platform
  Clock& GetClock() override { return mClock; }
  bool CreateMainWindow(const WindowDesc& desc) override;
  void DestroyMainWindow() override;
  bool HasMainWindow() const override { return mHasWindow; }
  void ShowMainWindow(ShowCommand command) override;
  bool SetFullscreen(bool fullscreen) override;
  void SetTitle(const std::string& title) override { mDesc.mTitle = title; }
  Point GetLogicalSize() const override;
  Point GetClientSize() const override;
  Point GetWindowPosition() const override { return mPosition; }
  Rect GetDesktopWorkArea() const override { return mWorkArea; }
  int GetRefreshRate() const override { return 60; }
  bool IsMinimized() const override { return mMinimized; }
  bool IsActive() const override { return mActive; }
  Rect GetPresentationRect() const override;
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override;
  bool PollMessage(PlatformMessage* out) override;
  void SetTimer(uint32_t id, uint32_t periodMs) override;
  void KillTimer(uint32_t id) override { mTimers.Kill(id); }
  bool IsKeyDown(uint32_t virtualKey) const override;
  void SetCapture(bool capture) override { mCapture = capture; }
  Point GetCursorPosition() const override { return mCursor; }
  bool IsCursorInWindow() const override { return mCursorInWindow; }
  void ShowCursorNumber(int cursorNumber) override { mCursorNumber = cursorNumber; }
  bool ShowCursorImage(const uint32_t* argb, int width, int height, int hotX, int hotY) override;
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t flags) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override { return mClipboard; }
  bool OpenUrl(const std::string& url) override;
  bool GetScreenSaverState(ScreenSaverState* out) override {
    if (mHasScreenSaverState) *out = mScreenSaverState;
    return mHasScreenSaverState;
  }
  void AllowScreenSaver(bool allow) override {
    mScreenSaverAllowed = allow;
    mScreenSaverCalls++;
  }

 private:

  FakeClock mClock;
  std::deque<PlatformMessage> mScript;
  TimerList mTimers;
  std::vector<int> mAnswers;
  std::vector<MessageBoxCall> mBoxes;
  std::vector<PresentedFrame> mPresents;
  std::vector<std::string> mUrls;
  std::string mClipboard;
  WindowDesc mDesc;
  Point mClient;
  Point mPosition;
  Rect mWorkArea{0, 0, 1920, 1080};
  Point mCursor;
  bool mCursorInWindow = false;
  bool mHasWindow = false;
  bool mVisible = false;
  bool mMinimized = false;
  bool mActive = false;
  bool mCapture = false;
  bool mFailWindow = false;
  bool mFailUrls = false;
  int mCursorNumber = 0;
  int mCreateCount = 0;
  bool mScreenSaverAllowed = false;
  int mScreenSaverCalls = 0;
  ScreenSaverState mScreenSaverState;
  bool mHasScreenSaverState = false;
  ShowCommand mLastShow = ShowCommand::kHide;
  bool mKeys[256] = {};
  bool mScriptAltDown = false;
};

}  // namespace Kivo
