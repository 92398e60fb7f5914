// MainWindow: the application's main window and its display — window creation with its
// fallbacks, display (re)initialisation, screen modes and hardware acceleration, the
// screen image the widget tree draws into, presenting, the software cursor and
// screenshots.
//
// Fallbacks at creation, each tried at most once: a window for OpenGL with the display
// (accelerated when wanted and allowed, else the draw buffer uploaded from memory) →
// no GL window or no GL context: a plain window and the platform's software present for
// the rest of the run → full screen that cannot be made goes windowed → a window the
// desktop's colour depth refuses goes full screen → a failing accelerated set-up goes
// unaccelerated → anything else is fatal (error box, exit code 1).
//
// Main thread only, except that images it makes register with the ImageHost under the
// display lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/rect.h"

namespace Kivo {

class AppSettings;
class D3DInterface;
class DDInterface;
class ImageHost;
class MemoryImage;
class NativeDisplay;
class Platform;

// What the window asks of the application.
// The windowed scale of a width x height picture on a desktop work area (desktop px): the
// largest whole multiple whose window, with room for a frame (8 px across, 40 px down),
// fits the area; 1 when even that does not fit or the area is unknown (empty).
int DefaultWindowScale(const Rect& workArea, int width, int height);

class MainWindowHost {
 public:
  // The window the application wants now.
  struct Request {
    std::string mTitle;
    int mWidth = 640;  // logical screen, px
    int mHeight = 480;
    bool mAllowMaximize = false;
    bool mAutoAccelerate = false;  // acceleration on when the capability test allows
    bool mForceWindowed = false;   // demo playback always runs in a window
    int mPreferredX = -1;          // top-left in windowed mode, px; -1, -1 = centred
    int mPreferredY = -1;
    bool mActivate = true;         // a mode switch brings the window to the front
    std::vector<uint32_t> mIconArgb;  // window icon (WindowDesc::mIconArgb); empty = none
    int mIconWidth = 0;
  };
  virtual ~MainWindowHost() = default;
  virtual Request GetWindowRequest() const = 0;
  // Hooks around every display (re)initialisation, and after a fresh capability test.
  virtual void OnBeforeDisplayInit() = 0;
  virtual void OnAfterDisplayInit() = 0;
  // The display's capability verdict on its way into the decision (a demo records or
  // replays it); the base hands it back unchanged.
  virtual std::vector<uint8_t> PassThrough(const std::vector<uint8_t>& bytes) { return bytes; }
  virtual void OnHardwareTestRan() = 0;
  // Every live image drops its display caches before the display is made again, and
  // is re-initialised after.
  virtual void FreeNativeImageCaches() = 0;
  virtual void ReInitImages() = 0;
  // The widget tree draws into `screen` from now on (null: nowhere for now).
  virtual void SetScreenImage(MemoryImage* screen) = 0;
  // The logical screen is shown at `presentation` (window px): mouse positions map back
  // through it.
  virtual void SetPresentation(const Rect& presentation) = 0;
  // Everything must be drawn again; `accelerated` tells the display now in use.
  virtual void OnScreenRebuilt(bool accelerated) = 0;
  virtual void MarkAllDirty() = 0;
  // Texture releases asked for off the main thread, done before presenting.
  virtual void ProcessPendingTextureReleases() = 0;
  // Error reporting of the application: the message box (keeps running) and the end
  // of the process (tests record the code and the application stops).
  virtual std::string LookupString(const std::string& key,
                                   const std::string& defaultText) const = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void EndProcess(int code) = 0;
  virtual bool IsShutDown() const = 0;
};

class MainWindow {
 public:
  // None is owned; all must outlive the window. `imageHost` hosts the screen images,
  // `displayLock` is the application's display lock, `settings` keeps "Is3D".
  MainWindow(Platform& platform, AppSettings& settings, ImageHost& imageHost,
             std::recursive_mutex& displayLock, MainWindowHost& host);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // [SECTION] Window and display
  // Makes the main window (again) for the current screen mode, with the fallbacks at
  // the top of the file, and its screen image.
  void Create();
  // Initialises the display for the current window (software path: only the geometry)
  // and tells the host the presentation rectangle. Returns a DDInterface result code.
  int InitDisplay();
  // Switches to windowed or full screen and sets the acceleration. A mode forced on the
  // run (window too large for the desktop) stays; with `force` the mode is made again
  // even when unchanged.
  void ChangeScreenMode(bool windowed, bool is3D, bool force);
  // Switches acceleration; with `reinit` the display is made again at once.
  void SetHardwareAcceleration(bool enable, bool reinit);
  // The window was resized: the picture is letterboxed into the new client area.
  void OnResized();
  // Takes the screen image away from the host and releases the GL device, before the
  // window it lives on goes.
  void ReleaseDevice();
  // Forgets the display and the software screen (tear-down, after ReleaseDevice).
  void Destroy();

  // [SECTION] State
  // The display; null before the first window and whenever no GL context exists.
  DDInterface* GetDisplay() const;
  D3DInterface* GetD3D() const;
  const NativeDisplay* GetNativeDisplay() const;
  // The screen the tree draws into: the display's, or the software screen. Not owned
  // by the caller; 32-bit ARGB, the requested size; null before the first window.
  MemoryImage* GetScreenImage() const { return mScreenImage; }
  bool Is3D() const { return mIs3D; }
  bool Is3DAccelerated() const;
  // Where the logical screen is shown in the window, window px.
  Rect GetPresentationRect() const;
  bool IsWindowed() const { return mIsWindowed; }  // the mode the user asked for
  bool IsWindowedNow() const { return mIsWindowedNow; }  // what the window is
  void SetWindowed(bool windowed) { mIsWindowed = windowed; }
  void SetWindowedNow(bool windowed) { mIsWindowedNow = windowed; }
  // Full screen forced on the run (desktop too small, or the colour depth refused a
  // window): Alt+Enter then does nothing.
  bool IsFullscreenForced() const { return mForceFullscreen; }
  void ForceFullscreen() { mForceFullscreen = true; mIsWindowed = false; }
  // Full screen failed and the window is the fallback.
  bool TriedWindowed() const { return mTriedWindowed; }
  void SetTriedWindowed(bool tried) { mTriedWindowed = tried; }
  // Acceleration was switched during the run.
  bool WasAccelerationChanged() const { return mAccelerationChanged; }

  // [SECTION] Present and cursor
  // Presents the screen image: through the display with the software cursor drawn in
  // (rect: the screen px changed since the last present, null for all), or the
  // platform's software present (always whole). Nothing without a screen or a window.
  void Present(const Rect* rect);
  // Whether the display can draw a cursor image (the GL display is up).
  bool CanDrawCursor() const { return IsDisplayActive(); }
  // Draws `image` (not owned; ARGB, hot spot at its top-left) as the cursor at present
  // time; true when what is shown changed. The display draws it; without a display the
  // software present draws it into a copy of the frame, but only at a fixed position
  // (SetSoftwareCursorAt): the OS pointer's own image serves otherwise.
  bool ShowSoftwareCursor(MemoryImage* image);
  // Stops drawing a cursor image; true when what is shown changed.
  bool HideSoftwareCursor();
  bool IsSoftwareCursorShown() const { return mSoftwareCursorShown; }
  // Where the software cursor is drawn, logical px: a demo being played draws it at the
  // recorded pointer, not at the viewer's. nullopt (the default): at the OS pointer.
  void SetSoftwareCursorAt(std::optional<Point> logical) { mCursorAt = logical; }
  // True when the software cursor is shown and the pointer moved since the last present.
  bool SoftwareCursorMoved() const;

  // [SECTION] Screenshots
  // The screen as 32-bit ARGB, alpha 255; false when there is none.
  bool CaptureScreen(std::vector<uint32_t>* argb, int* width, int* height);
  // The frame last drawn (without the cursor) as an 8-bit RGBA PNG, alpha 255. False
  // when there is no screen or the file cannot be written.
  bool SaveScreenshot(const std::string& path);

 private:
  enum class Attempt {
    kDone,             // the window is made, or the failure was reported
    kRetry,            // try again with the fallback flag just set
    kRetryInOtherMode  // the same, in the other screen mode (shown once made)
  };
  // One attempt at Create.
  Attempt TryCreate();
  // After a screen-mode switch: shows the window, tells the host where the picture is
  // and has everything drawn again.
  void ShowAfterModeSwitch();
  // Hands the host the current screen image (the display's or the software screen) and
  // marks everything dirty.
  void RebuildScreenImage();
  bool IsDisplayActive() const;
  // Logical px of the software cursor's hot spot now.
  Point SoftwareCursorPosition() const;
  // The frame with the software cursor drawn in, for the software present (mComposed).
  const uint32_t* ComposeCursor(const uint32_t* frame, int width, int height);
  // The host's screen image is the display's and is about to go.
  void DropDisplayScreen();

  Platform& mPlatform;
  AppSettings& mSettings;
  ImageHost& mImageHost;
  std::recursive_mutex& mDisplayLock;
  MainWindowHost& mHost;

  std::unique_ptr<DDInterface> mDisplay;
  std::unique_ptr<MemoryImage> mSoftwareScreen;  // the screen without a GL display
  MemoryImage* mScreenImage = nullptr;  // the display's or mSoftwareScreen; not owned
  bool mIsWindowed = true;
  bool mIsWindowedNow = true;
  bool mIs3D = false;
  bool mForceFullscreen = false;
  bool mTriedWindowed = false;
  bool mGLUnavailable = false;      // no GL window/context here: software present for the run
  bool mIs3DStored = false;         // "Is3D" was in the registry at the first window
  bool mHardwareTestSeen = false;   // the display's fresh capability test was handled
  bool mSoftwareCursorShown = false;  // a cursor image is drawn by the display
  bool mAccelerationChanged = false;
  Point mPresentedCursor{-1, -1};   // logical px of the software cursor at the last present
  MemoryImage* mCursorImage = nullptr;  // the software cursor's image; not owned
  std::optional<Point> mCursorAt;   // fixed software cursor position (demo playback)
  std::vector<uint32_t> mComposed;  // software present: the frame with the cursor
  int mPresentFailures = 0;
};

}  // namespace Kivo
