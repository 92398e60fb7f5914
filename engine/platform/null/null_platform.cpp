/*
 * Implements the platform without an OS: window calls only update fields that the test getters
 * read back, and events reach the engine through one scripted queue that PollMessage drains in
 * order. Test controls and window changes such as minimize or restore append to that queue. As
 * PollMessage hands out each key, activation or size message, it applies that message to the key
 * table and the state flags. When the queue is empty, timers driven by the fake clock are polled
 * instead; presents, message boxes and opened URLs are recorded for inspection.
 */
#include "engine/platform/null/null_platform.h"

#include <cstring>

#include "engine/platform/url_launcher.h"

namespace Kivo {

NullPlatform::NullPlatform() = default;

// [SECTION] Test controls

void NullPlatform::PushMessage(uint32_t message, uint64_t wparam, int64_t lparam) {
  PushMessage(PlatformMessage{kMainWindowId, message, wparam, lparam});
}

void NullPlatform::PushMessage(const PlatformMessage& message) {
  PlatformMessage m = message;
  // A zero window id stands for the main window, so the short overload and scripts that leave the
  // id unset both target kMainWindowId.
  if (m.mWindow == 0) m.mWindow = kMainWindowId;
  mScript.push_back(m);
}

void NullPlatform::PushKey(uint32_t virtualKey, bool down) {
  // Alt is tracked from the pushed script rather than from mKeys, because PollMessage may not have
  // run yet when the next key is pushed.
  if (virtualKey == VK_MENU) mScriptAltDown = down;
  // Alt's own release still counts as alt-held so that it becomes WM_SYSKEYUP; e.g. VK_MENU down
  // then up yields WM_SYSKEYDOWN then WM_SYSKEYUP, while F10 alone goes down as WM_SYSKEYDOWN but
  // up as WM_KEYUP.
  bool alt = mScriptAltDown || (virtualKey == VK_MENU && !down);
  uint32_t msg = down ? (alt || virtualKey == VK_MENU || virtualKey == VK_F10 ? WM_SYSKEYDOWN
                                                                              : WM_KEYDOWN)
                      : (alt || virtualKey == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
  PushMessage(msg, virtualKey, MakeKeyLParam(0, alt, !down, !down));
}

void NullPlatform::PushMouse(uint32_t message, int x, int y, uint64_t wparam) {
  PushMessage(message, wparam, MakeLParam(x, y));
}

void NullPlatform::SetClientSize(int width, int height) {
  // The size applies at once and WM_SIZE is only queued, so GetClientSize already reports the new
  // size before the engine polls the message.
  mClient = Point(width, height);
  PushMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
}

// [SECTION] Window

bool NullPlatform::CreateMainWindow(const WindowDesc& desc) {
  // A scripted failure is one-shot: the flag clears, so the next attempt succeeds.
  if (mFailWindow) {
    mFailWindow = false;
    return Fail("window creation failed (scripted)");
  }
  if (desc.mWidth <= 0 || desc.mHeight <= 0) return Fail("window size must be positive");
  mDesc = desc;
  mHasWindow = true;
  mCreateCount++;
  mMinimized = false;
  mVisible = desc.mVisible;
  mActive = desc.mVisible;
  if (desc.mFullscreen) {
    mClient = Point(mWorkArea.mWidth, mWorkArea.mHeight);
    mPosition = Point(mWorkArea.mX, mWorkArea.mY);
  } else {
    // The windowed client size prefers the explicit window size and falls back to the logical
    // size.
    const int w = desc.mWindowWidth > 0 ? desc.mWindowWidth : desc.mWidth;
    const int h = desc.mWindowHeight > 0 ? desc.mWindowHeight : desc.mHeight;
    mClient = Point(w, h);
    // Centring splits the leftover work area evenly; with the default 1920 x 1080 area and an 800
    // px wide window, x = 0 + (1920 - 800) / 2 = 560.
    int x = desc.mX == kWindowCentered ? mWorkArea.mX + (mWorkArea.mWidth - w) / 2 : desc.mX;
    int y = desc.mY == kWindowCentered ? mWorkArea.mY + (mWorkArea.mHeight - h) / 2 : desc.mY;
    mPosition = Point(x, y);
  }
  return true;
}

void NullPlatform::DestroyMainWindow() {
  mHasWindow = false;
  mVisible = false;
  mActive = false;
  mClient = Point();
}

void NullPlatform::ShowMainWindow(ShowCommand command) {
  mLastShow = command;
  // The command is recorded even without a window, so tests can see that it was requested.
  if (!mHasWindow) return;
  switch (command) {
    case ShowCommand::kHide:
      mVisible = false;
      break;
    case ShowCommand::kShowNoActivate:
      mVisible = true;
      break;
    case ShowCommand::kShow:
    case ShowCommand::kRaise:
      mVisible = true;
      mActive = true;
      break;
    case ShowCommand::kRestore:
      mVisible = true;
      if (mMinimized) {
        mMinimized = false;
        // Restore and minimize queue WM_SIZE and WM_ACTIVATEAPP only on a real change, so a
        // repeated command adds no messages; PollMessage later sets the same flags again from
        // them.
        PushMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(mClient.mX, mClient.mY));
      }
      if (!mActive) {
        mActive = true;
        PushMessage(WM_ACTIVATEAPP, 1, 0);
      }
      break;
    case ShowCommand::kMinimize:
      if (!mMinimized) {
        mMinimized = true;
        PushMessage(WM_SIZE, SIZE_MINIMIZED, 0);
      }
      if (mActive) {
        mActive = false;
        PushMessage(WM_ACTIVATEAPP, 0, 0);
      }
      break;
    case ShowCommand::kMaximize:
      // Maximize keeps the current client size and changes no flag; it only queues the message.
      PushMessage(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(mClient.mX, mClient.mY));
      break;
  }
}

bool NullPlatform::SetFullscreen(bool fullscreen) {
  if (!mHasWindow) return Fail("no main window");
  mDesc.mFullscreen = fullscreen;
  // Unlike SetClientSize, no WM_SIZE is queued and the window position stays as it was.
  mClient = fullscreen ? Point(mWorkArea.mWidth, mWorkArea.mHeight)
                       : Point(mDesc.mWindowWidth > 0 ? mDesc.mWindowWidth : mDesc.mWidth,
                               mDesc.mWindowHeight > 0 ? mDesc.mWindowHeight : mDesc.mHeight);
  return true;
}

Point NullPlatform::GetLogicalSize() const {
  return mHasWindow ? Point(mDesc.mWidth, mDesc.mHeight) : Point();
}

Point NullPlatform::GetClientSize() const { return mHasWindow ? mClient : Point(); }

Rect NullPlatform::GetPresentationRect() const {
  if (!mHasWindow) return Rect();
  return ComputePresentationRect(mDesc.mWidth, mDesc.mHeight, mClient.mX, mClient.mY);
}

bool NullPlatform::PresentArgb(const uint32_t* pixels, int width, int height, int pitch) {
  if (!mHasWindow) return Fail("no main window");
  // pitch counts pixels, not bytes, because it is added to a uint32_t pointer.
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) {
    return Fail("present needs pixels, a positive size and pitch >= width");
  }
  PresentedFrame frame;
  frame.mWidth = width;
  frame.mHeight = height;
  frame.mPixels.resize(static_cast<size_t>(width) * height);
  // Rows are copied one at a time so that any padding beyond width is dropped and the recorded
  // frame is tightly packed.
  for (int y = 0; y < height; ++y) {
    std::memcpy(&frame.mPixels[static_cast<size_t>(y) * width],
                pixels + static_cast<size_t>(y) * pitch, sizeof(uint32_t) * width);
  }
  mPresents.push_back(std::move(frame));
  return true;
}

// [SECTION] Messages

bool NullPlatform::PollMessage(PlatformMessage* out) {
  if (!mScript.empty()) {
    *out = mScript.front();
    mScript.pop_front();
    switch (out->mMessage) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Only the low byte of wparam indexes the 256-entry key table.
        mKeys[out->mWParam & 0xFF] = true;
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        mKeys[out->mWParam & 0xFF] = false;
        break;
      case WM_ACTIVATEAPP:
        mActive = out->mWParam != 0;
        // Losing activation releases every held key.
        if (!mActive) std::memset(mKeys, 0, sizeof(mKeys));
        break;
      case WM_SIZE:
        // Any WM_SIZE other than SIZE_MINIMIZED clears the minimized flag, restored and maximized
        // included.
        mMinimized = out->mWParam == SIZE_MINIMIZED;
        break;
      default:
        break;
    }
    return true;
  }
  // Timers fire only when nothing else waits, once per due period (no backlog).
  uint32_t now = mClock.GetTickCount();
  return mTimers.PollDue(now, out);
}

void NullPlatform::SetTimer(uint32_t id, uint32_t periodMs) {
  mTimers.Set(id, periodMs, mClock.GetTickCount());
}

bool NullPlatform::IsKeyDown(uint32_t virtualKey) const {
  // Keys outside the table read as up instead of indexing past it.
  return virtualKey < 256 && mKeys[virtualKey];
}

// [SECTION] Cursors and desktop services

bool NullPlatform::ShowCursorImage(const uint32_t* argb, int width, int height, int hotX,
                                   int hotY) {
  if (argb == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256) {
    return Fail("cursor image must be 1..256 px square-ish with pixels");
  }
  if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) {
    return Fail("cursor hot spot lies outside the image");
  }
  // -1 marks that an image cursor replaces any numbered cursor; the pixels themselves are not
  // kept.
  mCursorNumber = -1;
  return true;
}

int NullPlatform::ShowMessageBox(const std::string& text, const std::string& caption,
                                 uint32_t flags) {
  int result = 0;
  if (!mAnswers.empty()) {
    // Queued answers are used first, in order; e.g. after QueueMessageBoxAnswer(IDNO) the next
    // yes/no box returns IDNO and the one after it falls back to IDYES.
    result = mAnswers.front();
    mAnswers.erase(mAnswers.begin());
  } else {
    uint32_t type = flags & MB_TYPEMASK;
    result = (type == MB_YESNO || type == MB_YESNOCANCEL) ? IDYES
             : type == MB_RETRYCANCEL                     ? IDCANCEL
                                                          : IDOK;
  }
  // Every box is recorded with the answer it got, whether scripted or default.
  mBoxes.push_back(MessageBoxCall{text, caption, flags, result});
  return result;
}

bool NullPlatform::SetClipboardText(const std::string& text) {
  mClipboard = text;
  return true;
}

bool NullPlatform::OpenUrl(const std::string& url) {
  std::string reason;
  // The URL is checked before the scripted failure, so a malformed URL reports its own reason even
  // while FailUrls is on.
  if (!IsOpenableUrl(url, &reason)) return Fail(reason);
  if (mFailUrls) return Fail("the URL opener could not be started (scripted)");
  mUrls.push_back(url);
  return true;
}

}  // namespace Kivo
