// Platform on SDL2: the main window, SDL events turned into the engine's
// window messages, a software present through an SDL texture, SDL system
// cursors plus our two hand cursors, SDL message boxes and clipboard, URLs
// through url_launcher.h. Headless runs use SDL_VIDEODRIVER=offscreen.
//
// A window created with WindowDesc::mOpenGL belongs to the GL display
// (engine/platform/gl/), which makes its context on GetSdlWindow(); such a
// window has no software present (PresentArgb fails).
//
// Threads: main thread only, except GetCursorPosition / IsCursorInWindow
// (atomics updated by PollMessage) and GetClock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/base/code_page.h"
#include "engine/platform/platform.h"
#include "engine/platform/timer_list.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;
struct _XDisplay;

namespace Kivo {

class SdlPlatform : public Platform {
 public:
  // codePage: the game's single-byte code page for text crossing the interface.
  explicit SdlPlatform(const std::string& codePage = "WINDOWS-1251");
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Starts SDL's video and events. False (with the reason) when no video
  // driver works; nothing else may be called then except message boxes,
  // which fall back to standard error.
  bool Initialize();
  bool IsInitialized() const { return mInitialized; }

  // The class / app id of every window (X11 WM_CLASS, Wayland app id), matching the
  // desktop entry's name. Before Initialize; empty keeps SDL's default (the program name).
  void SetAppId(const std::string& appId) { mAppId = appId; }
  // False on an X server without an EWMH window manager (bare X, some kiosks), where
  // nothing acts on full-screen requests and SetFullscreen sizes the window itself.
  bool HasWindowManager() const;

  // The SDL window for the GL display; null without a window. Not owned.
  SDL_Window* GetSdlWindow() const { return mWindow; }
  // The name of the video driver SDL runs on in this process ("x11", "offscreen"…), ""
  // before video started. Video stays on one driver until the process ends.
  static std::string RunningVideoDriver();
  // The program that opens URLs (xdg-open; tests substitute their own).
  void SetUrlOpener(const std::string& program) { mUrlOpener = program; }
  const CodePage& GetCodePage() const { return mCodePage; }

  // [SECTION] Platform
  Clock& GetClock() override { return mClock; }
  bool CreateMainWindow(const WindowDesc& desc) override;
  void DestroyMainWindow() override;
  bool HasMainWindow() const override { return mWindow != nullptr; }
  void ShowMainWindow(ShowCommand command) override;
  bool SetFullscreen(bool fullscreen) override;
  bool SupportsOpenGL() const override { return true; }
  // Resizes the client area of a windowed main window (px), as a user dragging its
  // frame would; the size change arrives as WM_SIZE. False without a window.
  bool ResizeWindow(int width, int height);
  void SetTitle(const std::string& title) override;
  Point GetLogicalSize() const override;
  Point GetClientSize() const override;
  Point GetWindowPosition() const override;
  Rect GetDesktopWorkArea() const override;
  int GetRefreshRate() const override;
  bool IsMinimized() const override;
  bool IsActive() const override;
  Rect GetPresentationRect() const override;
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override;
  bool PollMessage(PlatformMessage* out) override;
  void SetTimer(uint32_t id, uint32_t periodMs) override;
  void KillTimer(uint32_t id) override { mTimers.Kill(id); }
  bool IsKeyDown(uint32_t virtualKey) const override;
  void SetCapture(bool capture) override;
  Point GetCursorPosition() const override;
  bool IsCursorInWindow() const override;
  void ShowCursorNumber(int cursorNumber) override;
  bool ShowCursorImage(const uint32_t* argb, int width, int height, int hotX, int hotY) override;
  // On a desktop (x11, wayland) the box is shown by the helper program, so that a SIGTERM
  // (through SetMessageBoxInterrupt) or the main window's close ends it; on headless
  // drivers SDL answers at once.
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t flags) override;
  void SetMessageBoxInterrupt(std::function<bool()> check) override;
  // The kivo-message-box program (default: beside the running executable). When it is
  // missing a box blocks the process until answered, as SDL's own does.
  void SetMessageBoxHelper(const std::string& path) { mMessageBoxHelper = path; }
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  bool OpenUrl(const std::string& url) override;
  void AllowScreenSaver(bool allow) override;

 private:

  void Translate(const SDL_Event& event);
  void TranslateWindowEvent(const SDL_Event& event);
  void TranslateKey(const SDL_Event& event, bool down);
  void TranslateMouse(const SDL_Event& event);
  void Queue(uint32_t message, uint64_t wparam, int64_t lparam);
  uint64_t MouseKeyFlags() const;
  SDL_Cursor* CursorFor(int cursorNumber);
  void ReleaseCursors();
  // Client size as the window system has it (X11: asked of the server), cached for
  // GetClientSize on creation, mode changes and every size event.
  void CacheClientSize();
  Point QueryClientSize() const;
  // A size seen in an event: cached, and WM_SIZE queued when it differs from the cache.
  void OnClientSizeSeen(Point size);
  void ApplyIcon();
  // True when the interrupt check fires or a close of the main window is queued.
  bool MessageBoxInterrupted();
  // Runs the helper and waits for it: the button id, or 0 when no answer came
  // (*interrupted: the box was closed because the game is closing).
  int RunMessageBoxHelper(const std::string& utfText, const std::string& utfCaption, uint32_t flags,
                          bool* interrupted);
  struct X11Window {
    _XDisplay* mDisplay = nullptr;  // not owned (SDL's connection)
    unsigned long mWindow = 0;
  };
  bool GetX11Window(X11Window* out) const;
  int WindowedWidth() const { return mDesc.mWindowWidth > 0 ? mDesc.mWindowWidth : mDesc.mWidth; }
  int WindowedHeight() const { return mDesc.mWindowHeight > 0 ? mDesc.mWindowHeight : mDesc.mHeight; }

  SteadyClock mClock;
  CodePage mCodePage;
  bool mInitialized = false;
  SDL_Window* mWindow = nullptr;      // owned
  uint32_t mWindowId = 0;
  SDL_Renderer* mRenderer = nullptr;  // owned; software present only
  SDL_Texture* mTexture = nullptr;    // owned; logical size, ARGB8888
  int mTextureW = 0;
  int mTextureH = 0;
  WindowDesc mDesc;
  std::deque<PlatformMessage> mPending;
  TimerList mTimers;
  std::map<int, SDL_Cursor*> mCursors;  // owned, by cursor number
  SDL_Cursor* mImageCursor = nullptr;   // owned
  std::string mUrlOpener = "xdg-open";
  std::string mAppId;
  std::string mMessageBoxHelper;           // see SetMessageBoxHelper
  std::function<bool()> mMessageBoxInterrupt;  // see SetMessageBoxInterrupt
  int mWindowedX = 0;  // client origin before full screen, desktop px
  int mWindowedY = 0;
  bool mKeys[256] = {};
  bool mMinimized = false;
  bool mActive = false;
  bool mCaptured = false;
  std::atomic<int> mCursorX{0};
  std::atomic<int> mCursorY{0};
  std::atomic<bool> mCursorInside{false};
  std::atomic<int> mClientW{0};  // cached for the cursor thread
  std::atomic<int> mClientH{0};
};

}  // namespace Kivo
