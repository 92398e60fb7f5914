// Index: [SECTION] Start-up, Window, Present, Messages, Cursors, Desktop services
#include "engine/platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/paths.h"
#include "engine/platform/hand_cursors.h"
#include "engine/platform/sdl/message_box_layout.h"
#include "engine/platform/sdl/sdl_key_map.h"
#include "engine/platform/url_launcher.h"

extern char** environ;  // the process environment, handed to the message box helper

namespace Kivo {

namespace {

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

SDL_Cursor* CursorFromArgb(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return nullptr;
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                argb + static_cast<size_t>(y) * width, sizeof(uint32_t) * width);
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

// [SECTION] Start-up

std::unique_ptr<Platform> CreateSystemPlatform(const std::string& codePage, std::string* error) {
  auto platform = std::make_unique<SdlPlatform>(codePage);
  if (!platform->Initialize()) {
    if (error != nullptr) *error = platform->GetLastError();
    return nullptr;
  }
  return platform;
}


SdlPlatform::SdlPlatform(const std::string& codePage) : mCodePage(codePage) {
  const std::string folder = RunningExecutableFolder();
  if (!folder.empty()) mMessageBoxHelper = folder + "kivo-message-box";  // installed beside the game
}

SdlPlatform::~SdlPlatform() {
  DestroyMainWindow();
  ReleaseCursors();
  // Video stays up until process exit: SDL's X11 driver cannot start again
  // in the same process once quit, and a later platform object (a test, a
  // re-created back-end) must still work.
}

std::string SdlPlatform::RunningVideoDriver() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::string();
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

bool SdlPlatform::Initialize() {
  if (mInitialized) return true;
  if (!mAppId.empty()) {
    // Read from the environment when video starts: the X11 WM_CLASS and the Wayland app
    // id, which docks match against the desktop entry of the same name. A value the user
    // set is kept.
    setenv("SDL_VIDEO_X11_WMCLASS", mAppId.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", mAppId.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, mAppId.c_str());
  }
  // Double clicks must reach the game as double-click messages even when the
  // window is clicked into focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      return Fail(SdlError("cannot start video"));
    }
    static const bool quitAtExit = [] { return std::atexit(SDL_Quit) == 0; }();
    (void)quitAtExit;
  }
  // X11 configure events tell the real client size (see QueryClientSize).
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  mInitialized = true;
  return true;
}

// [SECTION] Window

bool SdlPlatform::CreateMainWindow(const WindowDesc& desc) {
  if (!mInitialized) return Fail("video is not initialised");
  if (desc.mWidth <= 0 || desc.mHeight <= 0) return Fail("window size must be positive");
  DestroyMainWindow();
  Uint32 flags = 0;  // no high-DPI: window px == client px
  if (desc.mOpenGL) flags |= SDL_WINDOW_OPENGL;
  if (desc.mResizable) flags |= SDL_WINDOW_RESIZABLE;
  // Made hidden and windowed; full screen is applied below through SetFullscreen, the
  // one path that also works without a window manager.
  flags |= SDL_WINDOW_HIDDEN;
  int x = desc.mX == kWindowCentered ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.mX;
  int y = desc.mY == kWindowCentered ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.mY;
  const int clientW = desc.mWindowWidth > 0 ? desc.mWindowWidth : desc.mWidth;
  const int clientH = desc.mWindowHeight > 0 ? desc.mWindowHeight : desc.mHeight;
  std::string title = mCodePage.ToUtf8Dropping(desc.mTitle);
  mWindow = SDL_CreateWindow(title.c_str(), x, y, clientW, clientH, flags);
  if (mWindow == nullptr) return Fail(SdlError("cannot create the window"));
  mWindowId = SDL_GetWindowID(mWindow);
  mDesc = desc;
  if (!desc.mIconArgb.empty()) ApplyIcon();
  mMinimized = false;
  mActive = (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
  std::memset(mKeys, 0, sizeof(mKeys));
  if (!desc.mOpenGL) {
    mRenderer = SDL_CreateRenderer(mWindow, -1, 0);
    if (mRenderer == nullptr) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (mRenderer == nullptr) {
      std::string err = SdlError("cannot create a renderer");
      DestroyMainWindow();
      return Fail(err);
    }
  }
  if (desc.mFullscreen) SetFullscreen(true);  // a refusal leaves a working window
  if (desc.mVisible) SDL_ShowWindow(mWindow);
  CacheClientSize();
  SDL_StartTextInput();
  return true;
}

void SdlPlatform::ApplyIcon() {
  const int w = mDesc.mIconWidth;
  const int h = w > 0 ? static_cast<int>(mDesc.mIconArgb.size() / static_cast<size_t>(w)) : 0;
  if (w <= 0 || h <= 0 || static_cast<size_t>(w) * h != mDesc.mIconArgb.size()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(mDesc.mIconArgb.data()), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(mWindow, surface);  // SDL copies the pixels
  SDL_FreeSurface(surface);
}

// The X11 connection and window of the main window; false on other video drivers.
bool SdlPlatform::GetX11Window(X11Window* out) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (mWindow == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(mWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  out->mDisplay = info.info.x11.display;
  out->mWindow = info.info.x11.window;
  return true;
#else
  (void)out;
  return false;
#endif
}

bool SdlPlatform::HasWindowManager() const {
  X11Window x;
  if (!GetX11Window(&x)) return true;  // other drivers: the compositor sizes windows
#if defined(SDL_VIDEO_DRIVER_X11)
  // An EWMH window manager names its check window on the root; only such a manager
  // acts on the full-screen state SDL asks for.
  Atom check = XInternAtom(x.mDisplay, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(x.mDisplay, DefaultRootWindow(x.mDisplay), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data);
  bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
#else
  return true;
#endif
}

Point SdlPlatform::QueryClientSize() const {
  if (mWindow == nullptr) return Point();
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL reports the size it asked for (a full-screen window claims the display's size
  // even when nothing resized it); the X server knows the size the window really has.
  X11Window x;
  if (GetX11Window(&x)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.mDisplay, x.mWindow, &attributes) != 0)
      return Point(attributes.width, attributes.height);
  }
#endif
  int w = 0, h = 0;
  SDL_GetWindowSize(mWindow, &w, &h);
  return Point(w, h);
}

void SdlPlatform::OnClientSizeSeen(Point size) {
  if (size.mX == mClientW.load() && size.mY == mClientH.load()) return;
  mClientW = size.mX;
  mClientH = size.mY;
  if (!mMinimized) Queue(WM_SIZE, SIZE_RESTORED, MakeLParam(size.mX, size.mY));
}

void SdlPlatform::CacheClientSize() {
  Point c = QueryClientSize();
  mClientW = c.mX;
  mClientH = c.mY;
}

void SdlPlatform::DestroyMainWindow() {
  if (mTexture != nullptr) SDL_DestroyTexture(mTexture);
  if (mRenderer != nullptr) SDL_DestroyRenderer(mRenderer);
  if (mWindow != nullptr) SDL_DestroyWindow(mWindow);
  mTexture = nullptr;
  mRenderer = nullptr;
  mWindow = nullptr;
  mWindowId = 0;
  mTextureW = mTextureH = 0;
  mActive = false;
  mCursorInside = false;
  mClientW = 0;
  mClientH = 0;
  // Messages of the old window are meaningless for the next one.
  mPending.clear();
}

void SdlPlatform::ShowMainWindow(ShowCommand command) {
  if (mWindow == nullptr) return;
  switch (command) {
    case ShowCommand::kHide:
      SDL_HideWindow(mWindow);
      break;
    case ShowCommand::kShow:
      SDL_ShowWindow(mWindow);
      SDL_RaiseWindow(mWindow);
      break;
    case ShowCommand::kShowNoActivate:
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
      SDL_ShowWindow(mWindow);
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
      break;
    case ShowCommand::kRaise:
      SDL_RaiseWindow(mWindow);
      break;
    case ShowCommand::kRestore:
      SDL_ShowWindow(mWindow);
      SDL_RestoreWindow(mWindow);
      SDL_RaiseWindow(mWindow);
      break;
    case ShowCommand::kMinimize:
      SDL_MinimizeWindow(mWindow);
      break;
    case ShowCommand::kMaximize:
      SDL_MaximizeWindow(mWindow);
      break;
  }
}

bool SdlPlatform::SetFullscreen(bool fullscreen) {
  if (mWindow == nullptr) return Fail("no main window");
  const bool managed = HasWindowManager();
  if (fullscreen && !mDesc.mFullscreen) SDL_GetWindowPosition(mWindow, &mWindowedX, &mWindowedY);
  if (SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    CacheClientSize();
    return Fail(SdlError("cannot change the screen mode"));
  }
  mDesc.mFullscreen = fullscreen;
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window x;
  if (!managed && GetX11Window(&x)) {
    // No window manager acts on the full-screen request: cover the window's display
    // ourselves (an unmanaged window gets exactly the geometry it asks for), or go back
    // to the windowed size and place.
    SDL_Rect bounds{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(mWindow);
    if (fullscreen && display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
      XMoveResizeWindow(x.mDisplay, x.mWindow, bounds.x, bounds.y,
                        static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
      XRaiseWindow(x.mDisplay, x.mWindow);
    } else if (!fullscreen) {
      XMoveResizeWindow(x.mDisplay, x.mWindow, mWindowedX, mWindowedY,
                        static_cast<unsigned>(WindowedWidth()), static_cast<unsigned>(WindowedHeight()));
    }
    XSync(x.mDisplay, False);
  }
#endif
  (void)managed;
  if (!fullscreen) SDL_SetWindowSize(mWindow, WindowedWidth(), WindowedHeight());
  // A window manager may still be resizing: its configure event reports the final size.
  OnClientSizeSeen(QueryClientSize());
  return true;
}

bool SdlPlatform::ResizeWindow(int width, int height) {
  if (mWindow == nullptr) return Fail("no main window");
  if (width <= 0 || height <= 0) return Fail("window size must be positive");
  SDL_SetWindowSize(mWindow, width, height);
  mDesc.mWindowWidth = width;
  mDesc.mWindowHeight = height;
  OnClientSizeSeen(QueryClientSize());
  return true;
}

void SdlPlatform::SetTitle(const std::string& title) {
  mDesc.mTitle = title;
  if (mWindow != nullptr) SDL_SetWindowTitle(mWindow, mCodePage.ToUtf8Dropping(title).c_str());
}

Point SdlPlatform::GetLogicalSize() const {
  return mWindow != nullptr ? Point(mDesc.mWidth, mDesc.mHeight) : Point();
}

Point SdlPlatform::GetClientSize() const {
  if (mWindow == nullptr) return Point();
  return Point(mClientW.load(), mClientH.load());
}

Point SdlPlatform::GetWindowPosition() const {
  if (mWindow == nullptr) return Point();
  // SDL reports the client origin, but a window manager places a new window by its
  // frame: the frame's top-left is what restores the same place next time.
  int x = 0, y = 0, top = 0, left = 0;
  SDL_GetWindowPosition(mWindow, &x, &y);
  if (SDL_GetWindowBordersSize(mWindow, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  return Point(x - left, y - top);
}

Rect SdlPlatform::GetDesktopWorkArea() const {
  int display = mWindow != nullptr ? SDL_GetWindowDisplayIndex(mWindow) : 0;
  SDL_Rect r;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) return Rect();
  return Rect(r.x, r.y, r.w, r.h);
}

int SdlPlatform::GetRefreshRate() const {
  int display = mWindow != nullptr ? SDL_GetWindowDisplayIndex(mWindow) : 0;
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool SdlPlatform::IsMinimized() const {
  return mWindow != nullptr && (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

bool SdlPlatform::IsActive() const { return mWindow != nullptr && mActive; }

Rect SdlPlatform::GetPresentationRect() const {
  Point client = GetClientSize();
  return ComputePresentationRect(mDesc.mWidth, mDesc.mHeight, client.mX, client.mY);
}

// [SECTION] Present

bool SdlPlatform::PresentArgb(const uint32_t* pixels, int width, int height, int pitch) {
  if (mWindow == nullptr) return Fail("no main window");
  if (mRenderer == nullptr) return Fail("this window belongs to the GL display");
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) {
    return Fail("present needs pixels, a positive size and pitch >= width");
  }
  if (mTexture == nullptr || mTextureW != width || mTextureH != height) {
    if (mTexture != nullptr) SDL_DestroyTexture(mTexture);
    mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, width, height);
    if (mTexture == nullptr) return Fail(SdlError("cannot create the frame texture"));
    mTextureW = width;
    mTextureH = height;
  }
  if (SDL_UpdateTexture(mTexture, nullptr, pixels, pitch * 4) != 0) {
    return Fail(SdlError("cannot upload the frame"));
  }
  // The renderer's output is the real client area, which is what the presentation
  // rectangle is computed from.
  Point client = GetClientSize();
  Rect pr = ComputePresentationRect(width, height, client.mX, client.mY);
  SDL_Rect dst{pr.mX, pr.mY, pr.mWidth, pr.mHeight};
  SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
  if (SDL_RenderClear(mRenderer) != 0 || SDL_RenderCopy(mRenderer, mTexture, nullptr, &dst) != 0) {
    return Fail(SdlError("cannot draw the frame"));
  }
  SDL_RenderPresent(mRenderer);
  return true;
}

// [SECTION] Messages

void SdlPlatform::Queue(uint32_t message, uint64_t wparam, int64_t lparam) {
  mPending.push_back(PlatformMessage{kMainWindowId, message, wparam, lparam});
}

uint64_t SdlPlatform::MouseKeyFlags() const {
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  SDL_Keymod mod = SDL_GetModState();
  uint64_t flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

bool SdlPlatform::PollMessage(PlatformMessage* out) {
  if (mInitialized) {
    SDL_Event event;
    while (mPending.empty() && SDL_PollEvent(&event)) Translate(event);
  }
  if (!mPending.empty()) {
    *out = mPending.front();
    mPending.pop_front();
    return true;
  }
  if (mWindow == nullptr) return false;
  uint32_t now = mClock.GetTickCount();
  return mTimers.PollDue(now, out);
}

void SdlPlatform::SetTimer(uint32_t id, uint32_t periodMs) {
  mTimers.Set(id, periodMs, mClock.GetTickCount());
}

bool SdlPlatform::IsKeyDown(uint32_t virtualKey) const {
  return virtualKey < 256 && mKeys[virtualKey];
}

void SdlPlatform::Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Also sent after the last window closed; one WM_CLOSE is enough.
      if (mWindow != nullptr && (mPending.empty() || mPending.back().mMessage != WM_CLOSE)) {
        Queue(WM_CLOSE, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID == mWindowId) TranslateWindowEvent(event);
      break;
    case SDL_SYSWMEVENT:
#if defined(SDL_VIDEO_DRIVER_X11)
      // A window manager may resize the window without SDL reporting it (SDL already
      // claims the full-screen size while the window is still being resized).
      if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& xevent = event.syswm.msg->msg.x11.event;
        X11Window x;
        if (xevent.type == ConfigureNotify && GetX11Window(&x) &&
            xevent.xconfigure.window == x.mWindow) {
          OnClientSizeSeen(Point(xevent.xconfigure.width, xevent.xconfigure.height));
        }
      }
#endif
      break;
    case SDL_DISPLAYEVENT:
      Queue(WM_DISPLAYCHANGE, 32, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.windowID == mWindowId || event.key.windowID == 0) {
        TranslateKey(event, event.type == SDL_KEYDOWN);
      }
      break;
    case SDL_TEXTINPUT:
      // Left Alt + key is a system character (a menu accelerator), never
      // typing; AltGr (right Alt) still types.
      if ((SDL_GetModState() & KMOD_LALT) != 0) break;
      for (char c : mCodePage.FromUtf8Dropping(event.text.text)) {
        Queue(WM_CHAR, static_cast<uint8_t>(c), 1);
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      TranslateMouse(event);
      break;
    default:
      break;
  }
}

void SdlPlatform::TranslateWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Queue(WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!mActive) {
        mActive = true;
        Queue(WM_ACTIVATEAPP, 1, 0);
        Queue(WM_SETFOCUS, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (mActive) {
        mActive = false;
        // Keys released while we had no focus never report; forget them all.
        std::memset(mKeys, 0, sizeof(mKeys));
        Queue(WM_KILLFOCUS, 0, 0);
        Queue(WM_ACTIVATEAPP, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      mMinimized = true;
      Queue(WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
      Point c = GetClientSize();
      Queue(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(c.mX, c.mY));
      break;
    }
    case SDL_WINDOWEVENT_RESTORED:
      mMinimized = false;
      CacheClientSize();
      Queue(WM_SIZE, SIZE_RESTORED, MakeLParam(mClientW.load(), mClientH.load()));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      OnClientSizeSeen(QueryClientSize());
      break;
    case SDL_WINDOWEVENT_MOVED:
      Queue(WM_MOVE, 0, MakeLParam(event.window.data1, event.window.data2));
      break;
    case SDL_WINDOWEVENT_ENTER:
      mCursorInside = true;
      break;
    case SDL_WINDOWEVENT_LEAVE:
      mCursorInside = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Queue(WM_PAINT, 0, 0);
      break;
    default:
      break;
  }
}

void SdlPlatform::TranslateKey(const SDL_Event& event, bool down) {
  uint32_t vk = VirtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode);
  if (vk == 0) return;
  Uint16 mod = event.key.keysym.mod;
  bool alt = (mod & KMOD_ALT) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool wasDown = mKeys[vk];
  mKeys[vk] = down;
  if (vk == VK_MENU) alt = down || (mod & KMOD_ALT) != 0;
  // Keys pressed with Alt held (and F10) are system keys; the Alt+Enter and
  // Alt+F4 rules above depend on it.
  bool system = alt || vk == VK_F10 || vk == VK_MENU;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                          : (system ? WM_SYSKEYUP : WM_KEYUP);
  Queue(message, vk, MakeKeyLParam(event.key.keysym.scancode, alt, down ? wasDown : true, !down));
  // Alt+F4 closes the window, as the desktop's default handling does; a
  // second close from the window manager is harmless.
  if (down && alt && vk == VK_F4) Queue(WM_CLOSE, 0, 0);
  if (!down || alt) return;
  // Characters that text input never reports, as the classic key translation
  // produces them: Backspace, Tab, Enter, Escape, and Ctrl+letter controls.
  if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) {
    if (!ctrl || vk == VK_RETURN) Queue(WM_CHAR, vk, 1);
  } else if (ctrl && vk >= 'A' && vk <= 'Z') {
    Queue(WM_CHAR, vk - 'A' + 1, 1);
  }
}

void SdlPlatform::TranslateMouse(const SDL_Event& event) {
  if (event.type == SDL_MOUSEWHEEL) {
    if (event.wheel.windowID != mWindowId) return;
    int notches = event.wheel.y;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0) return;
    int delta = notches * WHEEL_DELTA;
    uint64_t wparam = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) |
                      (MouseKeyFlags() & 0xFFFF);
    Queue(WM_MOUSEWHEEL, wparam, MakeLParam(mCursorX.load(), mCursorY.load()));
    return;
  }
  if (event.type == SDL_MOUSEMOTION) {
    if (event.motion.windowID != mWindowId) return;
    mCursorX = event.motion.x;
    mCursorY = event.motion.y;
    Queue(WM_MOUSEMOVE, MouseKeyFlags(), MakeLParam(event.motion.x, event.motion.y));
    return;
  }
  if (event.button.windowID != mWindowId) return;
  mCursorX = event.button.x;
  mCursorY = event.button.y;
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  // Even click counts are double clicks; the third click is a plain press.
  bool dbl = down && event.button.clicks >= 2 && event.button.clicks % 2 == 0;
  uint32_t message = 0;
  switch (event.button.button) {
    case SDL_BUTTON_LEFT:
      message = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      message = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      message = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
      break;
    default:
      return;
  }
  Queue(message, MouseKeyFlags(), MakeLParam(event.button.x, event.button.y));
}

// [SECTION] Cursors

void SdlPlatform::SetCapture(bool capture) {
  if (capture == mCaptured) return;
  // Capture needs a window system that supports it; without it, input simply
  // stops at the window edge, which the widget tree tolerates.
  SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  mCaptured = capture;
}

Point SdlPlatform::GetCursorPosition() const { return Point(mCursorX.load(), mCursorY.load()); }

bool SdlPlatform::IsCursorInWindow() const {
  if (!mCursorInside.load()) return false;
  Point c = GetCursorPosition();
  return c.mX >= 0 && c.mY >= 0 && c.mX < mClientW.load() && c.mY < mClientH.load();
}

SDL_Cursor* SdlPlatform::CursorFor(int number) {
  auto it = mCursors.find(number);
  if (it != mCursors.end()) return it->second;
  SDL_Cursor* cursor = nullptr;
  if (number == 1 || number == 2) {
    CursorImage image = number == 1 ? MakePointingHandCursor() : MakeGrabbingHandCursor();
    cursor = CursorFromArgb(image.mPixels.data(), image.mWidth, image.mHeight, image.mHotX,
                            image.mHotY);
  } else {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (number) {
      case 3: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      case 4: id = SDL_SYSTEM_CURSOR_NO; break;
      case 5: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case 6: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
      case 7: id = SDL_SYSTEM_CURSOR_SIZENS; break;
      case 8: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
      case 9: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case 10: id = SDL_SYSTEM_CURSOR_WAIT; break;
      default: id = SDL_SYSTEM_CURSOR_ARROW; break;
    }
    cursor = SDL_CreateSystemCursor(id);
  }
  if (cursor != nullptr) mCursors[number] = cursor;
  return cursor;
}

void SdlPlatform::ShowCursorNumber(int cursorNumber) {
  if (!mInitialized) return;
  if (cursorNumber == 11 || cursorNumber == 12) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (cursorNumber < 0 || cursorNumber >= kCursorCount) cursorNumber = 0;
  SDL_Cursor* cursor = CursorFor(cursorNumber);
  if (cursor == nullptr) cursor = CursorFor(0);
  if (cursor != nullptr) SDL_SetCursor(cursor);
  SDL_ShowCursor(SDL_ENABLE);
}

bool SdlPlatform::ShowCursorImage(const uint32_t* argb, int width, int height, int hotX,
                                  int hotY) {
  if (!mInitialized) return Fail("video is not initialised");
  if (argb == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256) {
    return Fail("cursor image must have pixels and a size of 1..256 px");
  }
  if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) {
    return Fail("cursor hot spot lies outside the image");
  }
  SDL_Cursor* cursor = CursorFromArgb(argb, width, height, hotX, hotY);
  if (cursor == nullptr) return Fail(SdlError("cannot make the cursor"));
  SDL_SetCursor(cursor);
  SDL_ShowCursor(SDL_ENABLE);
  if (mImageCursor != nullptr) SDL_FreeCursor(mImageCursor);
  mImageCursor = cursor;
  return true;
}

void SdlPlatform::ReleaseCursors() {
  for (auto& [number, cursor] : mCursors) SDL_FreeCursor(cursor);
  mCursors.clear();
  if (mImageCursor != nullptr) SDL_FreeCursor(mImageCursor);
  mImageCursor = nullptr;
}

// [SECTION] Desktop services


void SdlPlatform::SetMessageBoxInterrupt(std::function<bool()> check) {
  mMessageBoxInterrupt = std::move(check);
}

bool SdlPlatform::MessageBoxInterrupted() {
  if (mMessageBoxInterrupt && mMessageBoxInterrupt()) return true;
  if (!mInitialized) return false;
  // Only looked at: the close stays queued for the main loop's PollMessage.
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  SDL_Event events[64];
  const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i) {
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == mWindowId)
      return true;
  }
  return false;
}

int SdlPlatform::RunMessageBoxHelper(const std::string& utfText, const std::string& utfCaption,
                                     uint32_t flags, bool* interrupted) {
  *interrupted = false;
  const std::string flagText = std::to_string(flags);
  const char* argv[] = {mMessageBoxHelper.c_str(), flagText.c_str(), utfCaption.c_str(), utfText.c_str(),
                        nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: SDL may show the box from a child of the helper, and the whole
  // group goes when the box must close. The game's blocked signals are not inherited.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    Fail("cannot start " + mMessageBoxHelper + ": " + std::strerror(spawned));
    return 0;
  }
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    if (done < 0 && errno != EINTR) return 0;
    if (MessageBoxInterrupted()) {
      *interrupted = true;
      kill(-pid, SIGTERM);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return 0;
    }
    SDL_Delay(20);
  }
}

int SdlPlatform::ShowMessageBox(const std::string& text, const std::string& caption,
                                uint32_t flags) {
  const std::string utfText = mCodePage.ToUtf8Dropping(text);
  const std::string utfCaption = mCodePage.ToUtf8Dropping(caption);
  MessageBoxLayout layout = LayoutMessageBox(flags);
  const char* driver = mInitialized ? SDL_GetCurrentVideoDriver() : nullptr;
  const bool onDesktop =
      driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  if (MessageBoxInterrupted()) {
    // The game is closing: nobody is asked any more.
    std::fprintf(stderr, "%s: %s\n", utfCaption.c_str(), utfText.c_str());
    Fail("the message box was not shown: the game is closing");
    return layout.mFallback;
  }
  int pressed = -1;
  if (onDesktop && !mMessageBoxHelper.empty() && access(mMessageBoxHelper.c_str(), X_OK) == 0) {
    // Shown by a process of its own while this one keeps watching for a close.
    bool interrupted = false;
    pressed = RunMessageBoxHelper(utfText, utfCaption, flags, &interrupted);
    if (interrupted) Fail("the message box was closed: the game is closing");
    if (pressed <= 0) pressed = -1;
  } else {
    // Headless drivers answer at once; without the helper the box blocks as SDL's does.
    SDL_MessageBoxData data{};
    data.flags = layout.mKind;
    data.window = mWindow;
    data.title = utfCaption.c_str();
    data.message = utfText.c_str();
    data.numbuttons = static_cast<int>(layout.mButtons.size());
    data.buttons = layout.mButtons.data();
    if (SDL_ShowMessageBox(&data, &pressed) != 0) pressed = -1;
  }
  if (pressed < 0) {
    // No way to ask (headless, closed, or the game is closing): the text still reaches
    // whoever runs us, and the answer is the cautious one.
    std::fprintf(stderr, "%s: %s\n", utfCaption.c_str(), utfText.c_str());
    return layout.mFallback;
  }
  return pressed;
}

bool SdlPlatform::SetClipboardText(const std::string& text) {
  if (!mInitialized) return Fail("video is not initialised");
  if (SDL_SetClipboardText(mCodePage.ToUtf8Dropping(text).c_str()) != 0) {
    return Fail(SdlError("cannot set the clipboard"));
  }
  return true;
}

std::string SdlPlatform::GetClipboardText() {
  if (!mInitialized || !SDL_HasClipboardText()) return std::string();
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::string();
  std::string out = mCodePage.FromUtf8Dropping(text);
  SDL_free(text);
  return out;
}

void SdlPlatform::AllowScreenSaver(bool allow) {
  if (!mInitialized) return;
  if (allow) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

bool SdlPlatform::OpenUrl(const std::string& url) {
  std::string error;
  if (!LaunchUrl(url, &error, mUrlOpener)) return Fail(error);
  return true;
}

}  // namespace Kivo
