// KivoAppBase: the window side — the window-procedure rules that fill the message
// queue, the queue's processing into the widget tree, focus and minimise handling,
// screen modes and URL opening.
#include <cstdio>

#include "engine/app/demo_windows.h"
#include "engine/app/kivo_app_base.h"
#include "engine/platform/single_instance.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

namespace {

// Covers the contiguous range of client-area mouse messages, from move through the middle-button
// double click. The wheel message lies just outside this range, so ShouldQueue lists it
// separately.
bool IsMouseMessage(uint32_t message) {
  return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

}  // namespace

// Picks the messages that are deferred to ProcessQueuedMessage. Every other message is either
// answered directly in HandleWindowMessage or ignored.
bool KivoAppBase::ShouldQueue(uint32_t message) const {
  switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_ACTIVATEAPP:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
      return true;
    default:
      return IsMouseMessage(message);
  }
}

// Runs inside the window procedure. Immediate answers such as paint, cursor and restore queries
// are returned at once. The kinds that ShouldQueue picks are stored for the main loop. The return
// value is the window-procedure result.
int64_t KivoAppBase::HandleWindowMessage(const PlatformMessage& message) {
  const uint32_t msg = message.mMessage;
  const bool isMain = message.mWindow == kMainWindowId;
  // In screensaver mode, any message that EndsScreenSaver accepts ends the program before anything
  // else is looked at.
  if (mScreensaverMode && EndsScreenSaver(message)) {
    Shutdown();
    return 0;
  }

  switch (msg) {
    case WM_ENABLE:
      // WM_ENABLE carries a nonzero wParam when the window is enabled, so zero marks it disabled.
      mWindowDisabled = message.mWParam == 0;
      return 0;
    case WM_PAINT:
      if (mInitialized && !mIsScreenSaverBlanked && !mClosing && mRunning) RedrawScreen(nullptr);
      return 0;
    case WM_QUERYOPEN:
      // Returning 0 to WM_QUERYOPEN keeps the window minimised.
      return CanRestoreWindow() ? 1 : 0;
    case WM_ENDSESSION:
      Shutdown();
      return 0;
    case WM_SETCURSOR:
      if (!mClosing) ApplyCursor();
      // Returning 1 tells the system the cursor has already been set.
      return 1;
    case WM_ERASEBKGND:
      // Claims the background as erased, so the system does not clear it before each paint.
      return 1;
    case WM_NCLBUTTONDOWN:
      // Dragging the window is not caught up with extra updates.
      mFrameLoop.ResetElapsed();
      return 0;
    case WM_SYSCHAR:
      return ConsumesAltKey(static_cast<int>(message.mWParam)) ? 0 : 1;
    case WM_ACTIVATEAPP:
      // Focus is tracked here, before queuing, so mHasFocus is current even while the queue lags
      // behind. During demo playback, real activation leaves it unchanged. The message still falls
      // through to be queued.
      if (isMain && !mDemoPlayback) mHasFocus = message.mWParam != 0;
      break;
    default:
      break;
  }

  // While a popup is active, the queueable kinds are dropped. The cases handled above have already
  // been answered.
  if (!ShouldQueue(msg) || mPopupActive) return 0;

  // Ctrl and Alt state comes from the raw messages so that developer keys can be checked before
  // queuing. A key that DeveloperKeyDownAsync consumes never reaches the queue.
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYUP) {
    bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    if (message.mWParam == VK_CONTROL) mCtrlDown = down;
    if (message.mWParam == VK_MENU) mAltDown = down;
    if (down && DeveloperKeyDownAsync(static_cast<int>(message.mWParam), mCtrlDown, mAltDown))
      return 0;
  }

  // Coalescing works three ways: nothing is appended behind a pending WM_CLOSE, back-to-back
  // timers collapse into one, and only one colour or display change is held at a time. Example: a
  // queue of [KEYDOWN, TIMER] plus a new TIMER stays as it is, but [TIMER, KEYDOWN] plus a TIMER
  // grows to three entries.
  bool append = true;
  if (!mMessageQueue.empty() && mMessageQueue.back().mMessage == WM_CLOSE) append = false;
  if (msg == WM_TIMER && !mMessageQueue.empty() && mMessageQueue.back().mMessage == WM_TIMER)
    append = false;
  if (msg == WM_SYSCOLORCHANGE || msg == WM_DISPLAYCHANGE) {
    for (const QueuedMessage& queued : mMessageQueue)
      if (queued.mMessage == WM_SYSCOLORCHANGE || queued.mMessage == WM_DISPLAYCHANGE)
        append = false;
  }
  if (append) mMessageQueue.push_back(message);

  if (msg == WM_SYSKEYDOWN) return message.mWParam == VK_F4 ? 1 : 0;
  if (msg == WM_CLOSE) {
    // OnCloseRequested runs right away. The close itself waits in the queue unless a WM_CLOSE was
    // already last.
    OnCloseRequested();
    return 0;
  }
  return 0;
}

// Handles one queued message, oldest first, and returns whether more remain so that the caller can
// loop until the queue drains. Outside demo playback, each input is recorded at the current update
// count before the tree sees it.
bool KivoAppBase::ProcessQueuedMessage() {
  if (mMessageQueue.empty()) return false;
  QueuedMessage message = mMessageQueue.front();
  mMessageQueue.pop_front();
  const bool isMain = message.mWindow == kMainWindowId;
  const uint32_t msg = message.mMessage;

  if (mDemo.IsPlaying()) {
    // The run follows the demo: real input only steers the playback, and a real close
    // request always ends the program.
    if (msg != WM_CLOSE && mDemoWindows && mDemoWindows->IsOpen()) {
      // A playback window is open: the viewer's input is its own.
      ForwardToDemoWindows(message);
      return !mMessageQueue.empty();
    }
    switch (msg) {
      case WM_CLOSE:
        // A close from window 0 is treated like a close from the main window.
        if (isMain || message.mWindow == 0) Shutdown();
        break;
      case WM_CHAR:
        // Only the low byte of wParam is used, the same as what recording stores for characters.
        OnDemoPlaybackKey(static_cast<int>(message.mWParam & 0xFF));
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        DeveloperKeyDown(static_cast<int>(message.mWParam));
        break;
      case WM_SIZE:
        if (isMain && !mShutdown && message.mWParam != SIZE_MINIMIZED) mMainWindow.OnResized();
        break;
      default:
        // The viewer's pointer crossed into or out of the picture: arrow or "no".
        if (IsMouseMessage(msg) && !mClosing) ApplyCursor();
        break;
    }
    return !mMessageQueue.empty();
  }
  // The update count stamps every recorded event, so playback replays each one at the same update.
  const int update = GetUpdateCount();

  switch (msg) {
    case WM_MOVE:
      // The position is remembered only from a normal, unminimised windowed main window. This way
      // a minimised or fullscreen placement never becomes the preferred one.
      if (isMain && IsWindowed() && IsWindowedNow() && !mMinimized) {
        Point pos = mPlatform.GetWindowPosition();
        mPreferredX = pos.mX;
        mPreferredY = pos.mY;
      }
      break;

    case WM_SIZE:
      if (isMain && !mShutdown) {
        bool minimized = message.mWParam == SIZE_MINIMIZED;
        // The flag is recorded on every size message, even when the minimised state did not
        // change.
        mDemo.RecordFlag(update, kDemoMinimized, minimized);
        if (minimized != mMinimized) {
          mMinimized = minimized;
          if (minimized) {
            // Minimising adds an automatic mute here. RefreshFocusState below adds another one
            // when the app turns inactive. Restoring with focus removes both: the mute count goes
            // 0 to 1 to 2, then back 2 to 1 to 0.
            if (mMuteOnLostFocus) Mute(true);
          } else {
            if (mMuteOnLostFocus) Unmute(true);
            // Marks the whole tree dirty so that the first frame after restoring redraws
            // everything.
            mWidgetManager->MarkTreeDirty();
          }
        }
        RefreshFocusState();
        // The picture is letterboxed into the new client area.
        mMainWindow.OnResized();
        // Show the picture at its new place now rather than at the next dirty frame.
        if (mRunning && !minimized) RedrawScreen(nullptr);
        // The argument is the windowed flag, as the Alt+Enter toggle below shows, so maximising
        // switches to fullscreen.
        if (message.mWParam == SIZE_MAXIMIZED) ChangeScreenMode(false);
      }
      break;

    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
      // Colour and display changes both refresh the system colours and force a full redraw.
      // HandleWindowMessage keeps at most one of them queued.
      mWidgetManager->OnSystemColorsChangedAll();
      mWidgetManager->MarkTreeDirty();
      break;

    case WM_ACTIVATEAPP:
      if (isMain && !mIsScreenSaverBlanked && !mClosing && !mShutdown) {
        mDemo.RecordFlag(update, kDemoActivation, message.mWParam != 0);
        RefreshFocusState();
        // Regaining focus while not windowed redraws the whole tree.
        if (mHasFocus && !IsWindowedNow()) mWidgetManager->MarkTreeDirty();
        // Losing focus while a URL is opening is taken as the browser having come up, which counts
        // as success.
        if (mUrlPending && !mHasFocus) OnUrlOpenSucceeded(mOpeningUrl);
      }
      break;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      int key = static_cast<int>(message.mWParam);
      if (key == static_cast<int>(VK_RETURN) && msg == WM_SYSKEYDOWN) {
        // Alt+Enter toggles the screen mode unless the mode was forced on us.
        if (!mMainWindow.IsFullscreenForced() && !mMainWindow.TriedWindowed()) {
          // Played back as a Return while Alt is down: the keys are released there too.
          mDemo.RecordValue(update, kDemoKeyDown, key);
          ChangeScreenMode(!IsWindowed());
          // Key flags and the Ctrl and Alt state are cleared directly, so no key stays marked down
          // across the mode change.
          for (bool& down : mWidgetManager->mKeyDown) down = false;
          mCtrlDown = false;
          mAltDown = false;
        }
        break;
      }
      // Ctrl+Alt plus the toggle key flips the developer keys, judged from the tree's own key
      // state. The toggle key then still goes on below.
      if (key == kDeveloperToggleKey && mWidgetManager != nullptr &&
          mWidgetManager->IsKeyDown(static_cast<int>(VK_CONTROL)) &&
          mWidgetManager->IsKeyDown(static_cast<int>(VK_MENU))) {
        mDeveloperKeys = !mDeveloperKeys;
        fprintf(stderr, "Developer keys %s\n", mDeveloperKeys ? "on" : "off");
      }
      // With developer keys on, a key that DeveloperKeyDown handles is neither recorded nor passed
      // to the tree.
      if (!mDeveloperKeys || !DeveloperKeyDown(key)) {
        mDemo.RecordValue(update, kDemoKeyDown, key);
        mWidgetManager->KeyDown(key);
      }
      break;
    }

    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Key-ups are recorded with only the low byte, while the tree gets the full wParam.
      mDemo.RecordValue(update, kDemoKeyUp, static_cast<int>(message.mWParam & 0xFF));
      mWidgetManager->KeyUp(static_cast<int>(message.mWParam));
      break;

    case WM_CHAR:
      mDemo.RecordValue(update, kDemoChar, static_cast<int>(message.mWParam & 0xFF));
      mWidgetManager->KeyChar(static_cast<char>(message.mWParam & 0xFF));
      break;

    case WM_TIMER:
      if (!mIsScreenSaverBlanked && !mClosing && mRunning) OnTimerMessage();
      break;

    case WM_MOUSEWHEEL: {
      // The signed high word is turned into whole steps. A delta of -240 gives -2. A partial delta
      // such as 60 truncates to 0 and is lost.
      int steps = HighWordSigned(static_cast<int64_t>(message.mWParam)) / WHEEL_DELTA;
      mDemo.RecordValue(update, kDemoMouseWheel, steps);
      mWidgetManager->MouseWheel(steps);
      break;
    }

    case WM_CLOSE:
      // ConfirmClose may refuse. The close is recorded only when it goes ahead.
      if ((isMain || message.mWindow == 0) && ConfirmClose()) {
        mDemo.RecordCommand(update, kDemoClose);
        Shutdown();
      }
      break;

    default:
      if (IsMouseMessage(msg) && !mIsScreenSaverBlanked && !mClosing) ProcessMouseMessage(message);
      break;
  }
  return !mMessageQueue.empty();
}

// Sends the viewer's input to the open playback window. Resizes still reach the main window, so
// its letterboxing follows the new size.
void KivoAppBase::ForwardToDemoWindows(const QueuedMessage& message) {
  DemoWindows& windows = *mDemoWindows;
  switch (message.mMessage) {
    case WM_CHAR:
      windows.KeyChar(static_cast<char>(message.mWParam & 0xFF));
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      windows.KeyDown(static_cast<int>(message.mWParam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      windows.KeyUp(static_cast<int>(message.mWParam));
      break;
    case WM_MOUSEWHEEL:
      windows.MouseWheel(HighWordSigned(static_cast<int64_t>(message.mWParam)) / WHEEL_DELTA);
      break;
    case WM_SIZE:
      if (message.mWindow == kMainWindowId && !mShutdown && message.mWParam != SIZE_MINIMIZED)
        mMainWindow.OnResized();
      break;
    default:
      if (IsMouseMessage(message.mMessage))
        windows.MouseMessage(message.mMessage, LowWordSigned(message.mLParam),
                             HighWordSigned(message.mLParam));
      break;
  }
}

void KivoAppBase::ProcessMouseMessage(const QueuedMessage& message) {
  WidgetManager& tree = *mWidgetManager;
  // Coordinates are remapped from window space into the picture before recording and dispatch, so
  // recorded positions use the tree's coordinates.
  Point p = tree.RemapMouse(LowWordSigned(message.mLParam), HighWordSigned(message.mLParam));
  const int update = GetUpdateCount();
  mDemo.RecordMousePosition(update, p.mX, p.mY);
  // Both switches share one button code: 1 for left, -1 for right, 3 for middle. Double clicks are
  // doubled to 2 and -2.
  switch (message.mMessage) {
    case WM_LBUTTONDOWN: mDemo.RecordMouseButton(update, true, 1); break;
    case WM_LBUTTONDBLCLK: mDemo.RecordMouseButton(update, true, 2); break;
    case WM_RBUTTONDOWN: mDemo.RecordMouseButton(update, true, -1); break;
    case WM_RBUTTONDBLCLK: mDemo.RecordMouseButton(update, true, -2); break;
    case WM_MBUTTONDOWN: mDemo.RecordMouseButton(update, true, 3); break;
    case WM_LBUTTONUP: mDemo.RecordMouseButton(update, false, 1); break;
    case WM_RBUTTONUP: mDemo.RecordMouseButton(update, false, -1); break;
    case WM_MBUTTONUP: mDemo.RecordMouseButton(update, false, 3); break;
    default: break;
  }
  // A move is sent before every button event, so the tree knows where the press happened.
  tree.MouseMove(p.mX, p.mY);
  // The first mouse message after the pointer has left restores the cursor shape.
  if (!mMouseIn) {
    mMouseIn = true;
    ApplyCursor();
  }
  switch (message.mMessage) {
    case WM_LBUTTONDOWN:
      // Capture keeps mouse messages coming while a button is held outside the window.
      mPlatform.SetCapture(true);
      tree.MouseDown(p.mX, p.mY, 1);
      break;
    case WM_LBUTTONDBLCLK:
      mPlatform.SetCapture(true);
      tree.MouseDown(p.mX, p.mY, 2);
      break;
    case WM_RBUTTONDOWN:
      mPlatform.SetCapture(true);
      tree.MouseDown(p.mX, p.mY, -1);
      break;
    case WM_RBUTTONDBLCLK:
      mPlatform.SetCapture(true);
      tree.MouseDown(p.mX, p.mY, -2);
      break;
    case WM_MBUTTONDOWN:
      mPlatform.SetCapture(true);
      tree.MouseDown(p.mX, p.mY, 3);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // wParam lists the buttons still down, so capture ends only on the last release. With left
      // and right held, releasing left keeps the capture.
      uint64_t others = message.mWParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
      if (others == 0) mPlatform.SetCapture(false);
      int count = message.mMessage == WM_LBUTTONUP ? 1 : message.mMessage == WM_RBUTTONUP ? -1 : 3;
      tree.MouseUp(p.mX, p.mY, count);
      break;
    }
    default:
      break;
  }
}

// Runs on each WM_TIMER and does two jobs the queued messages cannot. It settles URL openings by
// time, and it detects the pointer entering or leaving by polling.
void KivoAppBase::OnTimerMessage() {
  uint32_t now = GetTick();
  // A gap over 500 ms restarts the run clock, so the URL checks below need 5 s of steady timer
  // ticks. Unsigned subtraction keeps each gap correct across tick wraparound.
  if (now - mLastTimerTick > 500) mTimerRunStart = now;
  mLastTimerTick = now;

  // A URL still pending after 8 s without focus counts as opened. One still pending after 12 s
  // with focus counts as failed. Example: a URL opened at tick 1000 with focus kept fails at the
  // first steady timer after tick 13000.
  if (mUrlPending && now - mTimerRunStart > 5000) {
    uint32_t sinceOpen = now - mOpeningUrlTick;
    if (sinceOpen > 8000 && !mHasFocus)
      OnUrlOpenSucceeded(mOpeningUrl);
    else if (sinceOpen > 12000 && mHasFocus)
      OnUrlOpenFailed(mOpeningUrl);
  }

  bool inside = mPlatform.IsCursorInWindow();
  if (inside != mMouseIn) {
    mDemo.RecordCommand(GetUpdateCount(), inside ? kDemoMouseEnter : kDemoMouseLeave);
    if (!inside) {
      Point window = mPlatform.GetCursorPosition();
      Point p = mWidgetManager->RemapMouse(window.mX, window.mY);
      // On leaving, the tree gets MouseExit at the pointer's remapped position.
      mWidgetManager->MouseExit(p.mX, p.mY);
    }
    mMouseIn = inside;
    ApplyCursor();
  }
}

// Active means focused and not minimised. The body runs only when that changes, which keeps its
// automatic mutes and unmutes paired.
void KivoAppBase::RefreshFocusState() {
  bool active = mHasFocus && !mMinimized;
  if (active == mActive) return;
  mActive = active;
  if (active) {
    if (mMuteOnLostFocus) Unmute(true);
    mWidgetManager->GotFocus();
    OnActivated();
  } else {
    if (mMuteOnLostFocus) Mute(true);
    mWidgetManager->LostFocus();
    OnDeactivated();
    // Capture and held buttons are released, so no button stays down while inactive.
    mPlatform.SetCapture(false);
    mWidgetManager->ReleaseHeldButtons();
  }
}

// [SECTION] Notify and single instance

void KivoAppBase::OnNotifyMessage(uint64_t wparam, int64_t lparam) {
  (void)lparam;
  // Only wParam 0 is acted on.
  if (wparam != 0) return;
  fprintf(stderr, "Notify: another copy was started; raising the window\n");
  if (mPlatform.HasMainWindow()) mPlatform.ShowMainWindow(ShowCommand::kRestore);
}

void KivoAppBase::OnAlreadyRunning() {
  if (!mNotifyEnabled) return;
  if (mSingleInstance != nullptr && !mSingleInstance->NotifyFirst())
    fprintf(stderr, "Could not notify the running copy: %s\n",
            mSingleInstance->GetLastError().c_str());
  // Exits with status 0 whether or not the notification got through.
  EndProcess(0);
}

// [SECTION] URL opening

bool KivoAppBase::OpenUrl(const std::string& url, bool shutdownAfter) {
  // A repeated request for the URL already being opened returns true without opening it again.
  if (mUrlPending && url == mOpeningUrl) return true;
  mShutdownOnUrlOpen = shutdownAfter;
  mUrlPending = true;
  mOpeningUrl = url;
  mOpeningUrlTick = GetTick();
  // A platform failure clears the pending state at once through OnUrlOpenFailed. Success leaves it
  // pending until the focus or timer checks settle it.
  if (mPlatform.OpenUrl(url)) return true;
  OnUrlOpenFailed(url);
  return false;
}

void KivoAppBase::OnUrlOpenFailed(const std::string& url) {
  (void)url;
  mUrlPending = false;
}

void KivoAppBase::OnUrlOpenSucceeded(const std::string& url) {
  (void)url;
  mUrlPending = false;
  // If asked, the program shuts down once the browser is taken to have opened.
  if (mShutdownOnUrlOpen) Shutdown();
}

// Silences only the music, and does so through the interface rather than Volumes, so the stored
// volumes stay unchanged. mClosing then blocks painting, cursor updates, timers and mouse input.
void KivoAppBase::HideWindowAndMute() {
  if (mMusicInterface) mMusicInterface->SetVolume(0);
  if (mPlatform.HasMainWindow()) mPlatform.ShowMainWindow(ShowCommand::kHide);
  mClosing = true;
  ApplyCursor();
}

}  // namespace Kivo
