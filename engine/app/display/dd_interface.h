// DDInterface: owns the display. Runs on SDL2 + OpenGL (GlDevice): the draw buffer is
// an off-screen render target that keeps its pixels between frames, Present scales it
// letterboxed into the window and swaps. It owns the screen image (a DDImage whose
// drawing goes to the renderer when accelerated), the software cursor, the renderer
// D3DInterface and the acceleration decision (D3DTester, "Test3D" records).
//
// Threads: Init, Present and drawing on the main thread (the GL context's thread).
// SetCursorPos may come from the cursor thread: it only stores the position under the
// display lock; the main thread shows it at the next Present.
// Errors: Init returns a result code and leaves GetErrorText(); nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/d3d_tester.h"
#include "engine/graphics/native_display.h"
#include "engine/base/rect.h"

namespace Kivo {

class AcceleratedScreenImage;
class DDImage;
class GlDevice;
class ImageHost;
class MemoryImage;
class Platform;
class RegistryStore;

class DDInterface : public NativeDisplay, public D3DHost {
 public:
  enum Result {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
  };
  // "RESULT_OK" ... "RESULT_INVALID_COLORDEPTH"; "RESULT_UNKNOWN" for anything else.
  static const char* ResultName(int code);

  // platform: its main window must have been created with WindowDesc::mOpenGL.
  // store: settings store for the "Test3D" records (may be null). imageHost: host of
  // the screen and cursor-area images (may be null). displayLock: the lock to use as
  // the display lock (the application shares its own with its image set); null = a
  // lock of this object. None is owned.
  DDInterface(Platform& platform, RegistryStore* store, ImageHost* imageHost,
              std::recursive_mutex* displayLock = nullptr);
  ~DDInterface() override;
  DDInterface(const DDInterface&) = delete;
  DDInterface& operator=(const DDInterface&) = delete;

  // [SECTION] Set-up, by the application before Init
  int mWidth = 640, mHeight = 480;       // application size, px
  bool mIs3D = false;                    // acceleration requested / active
  bool mWantAccelerationTest = false;    // run the acceleration decision at the next Init
  bool mAutoAccelerate = false;          // switch acceleration on when the test allows
  // The capability test's verdict passes through this when set (the application's demo
  // records it, or hands back the recorded one): bytes in, bytes to use out.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> mPassThrough;
  uint32_t mMinVidMemory = 6, mRecVidMemory = 14;  // MB, for the tester's record
  std::string mCardListDir = ".";        // where "vhw.dat" / "vhwb.dat" may be

  // [SECTION] Display
  int Init(bool windowed);
  bool IsInitialized() const { return mDevice != nullptr; }
  // Releases the screen image, the renderer with every texture, the draw buffer and the
  // GL context. Must run before the window the context lives on is destroyed; Init
  // makes everything again. Main thread.
  void ReleaseDevice();
  // Records a screen-mode switch done on the same window (desktop full screen and back
  // keep the context and the draw buffer).
  void SetWindowed(bool windowed) { mWindowed = windowed; }
  // Shows the draw buffer. rect: the draw-buffer px that changed since the last present
  // (the cursor's places are added here), or null for all; where the window keeps its
  // pixels only those are copied (GlDevice::PresentTarget). False when not initialised
  // or when the accelerated scene failed (acceleration is then off).
  bool Present(const Rect* rect = nullptr);
  // True when a present that names the changed px copies only those into the window
  // (the window keeps its pixels between presents; software GL on X11).
  bool PresentsRegions() const;
  DDImage* GetScreenImage() const;
  D3DInterface* GetD3D() { return mD3D.get(); }
  const std::string& GetErrorText() const { return mErrorText; }
  // The OpenGL renderer string of the device ("" before Init), for crash reports.
  std::string GetRendererName() const;
  bool IsWindowed() const { return mWindowed; }

  // Geometry, px. The presentation rectangle follows the window's client size.
  Rect GetPresentationRect() const;
  // Maps a client-window point to the logical screen through the presentation rect.
  Point MapToScreen(Point window) const;
  Rect GetDisplayModeRect() const { return mDisplayMode; }
  int GetRefreshRate() const { return mRefreshRate; }
  int GetRefreshPeriod() const { return mRefreshPeriod; }  // ms
  bool IsRefreshRateUnreliable() const { return mRefreshUnreliable; }

  // [SECTION] Cursor
  // Sets the software cursor image (not owned; null hides it); true when that changed
  // what is shown. hotX/hotY: the image point placed at the cursor position.
  bool SetCursorImage(MemoryImage* image, int hotX = 0, int hotY = 0);
  // Any thread: stores the position (logical px) for the next Present.
  void SetCursorPos(int x, int y);

  // [SECTION] Acceleration verdict (after Init ran the decision)
  const D3DTester& GetTester() const { return mTester; }
  bool DidFreshTest() const { return mFreshTest; }

  // Saves the last presented frame as a PNG-ready ARGB buffer (alpha forced to 255).
  bool CaptureFrame(std::vector<uint32_t>* argb, int* width, int* height);

  // Forwarded option; the GL path always blends.
  void SetAlphaDisabled(bool disabled) { mAlphaDisabled = disabled; }
  // Not needed on this back-end, so both do nothing: full screen is a desktop-sized
  // window on the desktop's own mode (no exclusive flipping surface that could hide an
  // OS message box, and no changed display mode to put back); the X server or
  // compositor shows other windows over ours and SDL leaves the desktop mode untouched.
  void FlipToGDISurface() {}
  void RestoreDisplayMode() {}

  // [SECTION] D3DHost
  bool IsMinimized() const override;
  void RecordRuntimeError(const std::string& text) override;
  std::recursive_mutex& GetDisplayLock() override { return *mLockPtr; }

  // [SECTION] Pure rules (tested alone)
  // Reduced aspect ratio of w x h (1:1 for empty input).
  static void AspectRatio(int w, int h, int* outW, int* outH);
  // 60 when unknown or below 60, 100 above 100 (unreliable set); period = 1000 / rate.
  static int ClampRefreshRate(int hz, bool* unreliable);
  // Full-screen geometry: display mode and presentation rectangle.
  static void FullscreenGeometry(int appW, int appH, int deskW, int deskH, bool accelerated,
                                 Rect* displayMode, Rect* presentation);
  // Fills the masks, shifts, widths and tables; false for anything but 16 or 32 bpp.
  bool SetPixelFormat(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask);
  // 256 entries per channel: 8-bit value -> (v * mask / 255) & mask.
  const uint32_t* GetConversionTable(int channel) const { return mConvert[channel]; }

 private:
  void Release();
  void RunAccelerationDecision();
  void PassVerdictThrough();
  void DrawCursor(Rect* saved, std::vector<uint32_t>* under);

  Platform& mPlatform;
  RegistryStore* mStore;
  ImageHost* mImageHost;
  std::recursive_mutex mOwnLock;
  std::recursive_mutex* mLockPtr;  // the display lock: mOwnLock or the shared one
  std::unique_ptr<GlDevice> mDevice;
  std::unique_ptr<D3DInterface> mD3D;
  std::unique_ptr<AcceleratedScreenImage> mScreenImage;
  uint32_t mDrawBuffer = 0;
  Rect mPresentedCursorArea;  // draw-buffer px the cursor covered at the last present
  bool mWindowed = true;
  bool mDecisionDone = false;
  bool mFreshTest = false;
  bool mAlphaDisabled = false;
  D3DTester mTester;
  std::string mErrorText;
  Rect mDisplayMode;
  Rect mFullscreenPresentation;
  int mRefreshRate = 60, mRefreshPeriod = 16;
  bool mRefreshUnreliable = false;
  int mBitsPerPixel = 0;
  uint32_t mConvert[3][256] = {};
  std::vector<uint8_t> mClamp[3];
  MemoryImage* mCursorImage = nullptr;  // not owned
  int mCursorHotX = 0, mCursorHotY = 0;
  int mCursorX = 0, mCursorY = 0;
};

}  // namespace Kivo
