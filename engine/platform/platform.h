// The operating-system side of the engine: the main window, its message
// stream, presentation of software frames, cursors, message boxes, clipboard
// and URL opening.
//
// Back-ends: sdl/sdl_platform.h (SDL2; real and headless runs) and
// null/null_platform.h (scripted events, fake clock; every engine test).
// Nothing above engine/platform/ sees a back-end type.
//
// Text: every string crossing this interface (captions, message-box text,
// clipboard, WM_CHAR) is in the game's single-byte code page (Windows-1251 by
// default, see code_page.h); back-ends convert to and from their native
// encoding and drop characters the code page cannot hold.
//
// Coordinates: window pixels are the client area of the main window as the OS
// sizes it. The logical picture (the size asked for in WindowDesc) is scaled
// into the presentation rectangle, letterboxed to keep its aspect ratio.
//
// Threads: main thread only, except GetCursorPosition, IsCursorInWindow and
// GetClock, which any thread may call.
//
// Errors: calls that can fail return false and leave a readable reason in
// GetLastError(); nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/rect.h"
#include "engine/platform/clock.h"
#include "engine/platform/window_messages.h"

namespace Kivo {

// One message of the window's stream: {window, message, wparam, lparam} with
// the numbering of window_messages.h.
struct PlatformMessage {
  uint32_t mWindow = 0;  // kMainWindowId for the main window
  uint32_t mMessage = WM_NULL;
  uint64_t mWParam = 0;
  int64_t mLParam = 0;
  constexpr bool operator==(const PlatformMessage&) const = default;
};

constexpr uint32_t kMainWindowId = 1;
// Window position value asking the back-end to centre the window.
constexpr int kWindowCentered = -0x7FFF;

struct WindowDesc {
  std::string mTitle;           // code-page text
  int mWidth = 800;             // logical client size, px
  int mHeight = 600;
  // Windowed client size, px; 0 = the logical size. The picture is scaled into it.
  int mWindowWidth = 0;
  int mWindowHeight = 0;
  // Top-left of the window's frame (title bar and borders included) in desktop px, or
  // kWindowCentered; the same point GetWindowPosition reports, so a remembered position
  // restores exactly however large the frame is.
  int mX = kWindowCentered;
  int mY = kWindowCentered;
  // Window icon: mIconWidth x (size / mIconWidth) ARGB pixels, straight alpha, rows top
  // to bottom; empty for the system's default icon.
  std::vector<uint32_t> mIconArgb;
  int mIconWidth = 0;
  bool mFullscreen = false;     // desktop full screen (no mode change)
  bool mResizable = true;       // the picture scales, letterboxed
  bool mAllowMaximize = true;   // maximising arrives as WM_SIZE SIZE_MAXIMIZED
  bool mOpenGL = false;         // ask for a window a GL context can be made on
  bool mVisible = true;
};

enum class ShowCommand {
  kHide,
  kShow,            // show and activate
  kShowNoActivate,  // show without taking focus (while a URL opens)
  kRaise,           // bring to the front and ask for focus
  kRestore,         // un-minimise, then raise
  kMinimize,
  kMaximize,
};

// OS cursor shapes by the engine's cursor numbers: 0 arrow, 1 pointing hand,
// 2 grabbing hand, 3 I-beam, 4 "no", 5 size-all, 6 size NE-SW, 7 size N-S,
// 8 size NW-SE, 9 size W-E, 10 wait, 11 and 12 hidden; any other number is
// the arrow. The two hands are our own 32 x 32 drawings (hot spots (11, 4)
// and (15, 10)).
constexpr int kCursorCount = 13;

class Platform {
 public:
  virtual ~Platform() = default;

  // Clock shared by everything that runs on this platform (not owned by the
  // caller; lives as long as the platform).
  virtual Clock& GetClock() = 0;

  // [SECTION] Main window
  // Creates (or re-creates, destroying the old one) the main window.
  virtual bool CreateMainWindow(const WindowDesc& desc) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual bool HasMainWindow() const = 0;
  virtual void ShowMainWindow(ShowCommand command) = 0;
  // Whether CreateMainWindow can make a window that an OpenGL context can be made on
  // (WindowDesc::mOpenGL). Such a window has no software present: PresentArgb fails on
  // it and the GL display presents instead.
  virtual bool SupportsOpenGL() const { return false; }
  // Switches between windowed and desktop full screen without re-creating.
  virtual bool SetFullscreen(bool fullscreen) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // The logical picture size of the current window, px (from WindowDesc).
  virtual Point GetLogicalSize() const = 0;
  // Client area size in window px (0 x 0 without a window).
  virtual Point GetClientSize() const = 0;
  // Top-left of the window's frame in desktop px, in the terms WindowDesc::mX/mY take.
  virtual Point GetWindowPosition() const = 0;
  // Usable desktop area (desktop px) of the display the window is on.
  virtual Rect GetDesktopWorkArea() const = 0;
  // Refresh rate of that display in Hz; 0 when unknown.
  virtual int GetRefreshRate() const = 0;
  virtual bool IsMinimized() const = 0;
  // True while the main window has keyboard focus.
  virtual bool IsActive() const = 0;

  // The rectangle (window px) the logical picture is drawn into: the largest
  // rectangle of the logical aspect ratio that fits the client area, centred.
  virtual Rect GetPresentationRect() const = 0;
  // Maps a client-area point (window px) to logical px through the
  // presentation rectangle; points outside it map outside the logical area.
  Point WindowToLogical(Point window) const;

  // Shows a logical frame: width x height 32-bit ARGB pixels (alpha in the top
  // byte, ignored), rows top to bottom, pitch in pixels. Scaled into the
  // presentation rectangle, black bars around. Not owned; read during the call.
  virtual bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) = 0;

  // [SECTION] Messages
  // Takes the next message; false when none is waiting. Never blocks. Timer
  // messages come only when nothing else is waiting, at most one per timer.
  virtual bool PollMessage(PlatformMessage* out) = 0;
  // Starts (or restarts) a timer sending WM_TIMER(id) every periodMs ms.
  virtual void SetTimer(uint32_t id, uint32_t periodMs) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // Whether the key (VK_*) is down now, as far as the delivered messages tell.
  virtual bool IsKeyDown(uint32_t virtualKey) const = 0;

  // [SECTION] Mouse
  // Keeps delivering mouse messages while a button is held outside the window.
  virtual void SetCapture(bool capture) = 0;
  // Cursor position in client window px (may lie outside the client area).
  virtual Point GetCursorPosition() const = 0;
  // True when the pointer is over the main window's client area.
  virtual bool IsCursorInWindow() const = 0;
  // Shows the OS cursor shape of a cursor number (see kCursorCount).
  virtual void ShowCursorNumber(int cursorNumber) = 0;
  // Shows an image as the OS cursor: width x height ARGB (straight alpha),
  // hot spot in image px. Not owned. False (and the cursor unchanged) on failure.
  virtual bool ShowCursorImage(const uint32_t* argb, int width, int height, int hotX,
                               int hotY) = 0;

  // [SECTION] Desktop services
  // A modal box; flags are MB_* (buttons | icon). Returns IDOK, IDCANCEL,
  // IDRETRY, IDYES or IDNO. When no box can be shown (headless) the text goes
  // to standard error and the answer is IDOK for OK boxes, IDNO for yes/no
  // boxes and IDCANCEL otherwise.
  // While a box is up the process still answers a close: when the check set by
  // SetMessageBoxInterrupt returns true (a SIGTERM arrived) or the main window is asked
  // to close, the box goes away and the cautious answer is returned at once, with
  // GetLastError saying so; the close request stays queued for the main loop.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             uint32_t flags) = 0;
  // The check a shown message box polls (main thread, about every 20 ms); empty: none.
  // It must stay callable until it is replaced or the platform is destroyed.
  virtual void SetMessageBoxInterrupt(std::function<bool()> check) { (void)check; }
  virtual bool SetClipboardText(const std::string& text) = 0;
  // Empty when the clipboard holds no text.
  virtual std::string GetClipboardText() = 0;
  // Hands the URL to the desktop's opener (no shell involved). True when the
  // opener was started; whether a browser appeared is not known here.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Whether the desktop's screensaver may start while we run (allowed in
  // windowed mode once loading finished; blocked otherwise). Default: no-op.
  virtual void AllowScreenSaver(bool /*allow*/) {}
  // What the desktop's screensaver is doing, for the game's windowed-mode emulation:
  // its idle time-out (s), whether it is on, the clock tick (GetClock, ms) of the last
  // user input the desktop saw, and whether it runs now.
  struct ScreenSaverState {
    int mTimeoutSeconds = 0;
    bool mEnabled = false;
    uint32_t mLastInputTick = 0;
    bool mRunning = false;
  };
  // False when the desktop does not tell (the default: SDL2 has no such query, and an
  // X11 desktop blanks on its own once AllowScreenSaver(true) lets it), which keeps the
  // game awake.
  virtual bool GetScreenSaverState(ScreenSaverState* /*out*/) { return false; }

  // Reason for the last failed call.
  const std::string& GetLastError() const { return mLastError; }

 protected:
  bool Fail(std::string reason) {
    mLastError = std::move(reason);
    return false;
  }
  std::string mLastError;
};

// The real platform of this build (SDL2), initialised. Null with the reason
// in *error when no video driver starts; the caller shows that reason and
// ends, or falls back to a NullPlatform for tools and tests.
// codePage: the game's single-byte code page (an iconv name).
std::unique_ptr<Platform> CreateSystemPlatform(const std::string& codePage, std::string* error);

// The letterbox rule shared by back-ends: the largest rectangle of
// logicalW:logicalH that fits clientW x clientH, centred. Empty for empty input.
Rect ComputePresentationRect(int logicalW, int logicalH, int clientW, int clientH);

}  // namespace Kivo
