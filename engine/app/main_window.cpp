#include "engine/app/main_window.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/app_settings.h"
#include "engine/app/display/dd_interface.h"
#include "engine/graphics/dd_image.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/platform.h"
#include "engine/resources/imagelib/image_lib.h"

namespace Kivo {

int DefaultWindowScale(const Rect& workArea, int width, int height) {
  constexpr int kFrameWidth = 8, kFrameHeight = 40;  // px a window manager's frame may take
  if (width <= 0 || height <= 0) return 1;
  const int across = (workArea.mWidth - kFrameWidth) / width;
  const int down = (workArea.mHeight - kFrameHeight) / height;
  return std::max(1, std::min(across, down));
}

MainWindow::MainWindow(Platform& platform, AppSettings& settings, ImageHost& imageHost,
                       std::recursive_mutex& displayLock, MainWindowHost& host)
    : mPlatform(platform),
      mSettings(settings),
      mImageHost(imageHost),
      mDisplayLock(displayLock),
      mHost(host) {}

MainWindow::~MainWindow() = default;

// [SECTION] State

DDInterface* MainWindow::GetDisplay() const {
  return mGLUnavailable ? nullptr : mDisplay.get();
}

D3DInterface* MainWindow::GetD3D() const { return mDisplay ? mDisplay->GetD3D() : nullptr; }

const NativeDisplay* MainWindow::GetNativeDisplay() const {
  return mDisplay && mDisplay->IsInitialized() ? mDisplay.get() : nullptr;
}

bool MainWindow::Is3DAccelerated() const {
  return mDisplay && mDisplay->IsInitialized() && mDisplay->GetScreenImage() &&
         mDisplay->GetScreenImage()->IsScreen3D();
}

bool MainWindow::IsDisplayActive() const {
  return !mGLUnavailable && mDisplay && mDisplay->IsInitialized() &&
         mDisplay->GetScreenImage() != nullptr;
}

Rect MainWindow::GetPresentationRect() const {
  if (IsDisplayActive()) return mDisplay->GetPresentationRect();
  return mPlatform.GetPresentationRect();
}

void MainWindow::DropDisplayScreen() {
  if (mScreenImage != nullptr && mScreenImage == mDisplay->GetScreenImage()) {
    mScreenImage = nullptr;
    mHost.SetScreenImage(nullptr);
  }
  mSoftwareCursorShown = false;
}

void MainWindow::ReleaseDevice() {
  if (!mDisplay || !mDisplay->IsInitialized()) return;
  DropDisplayScreen();
  mDisplay->ReleaseDevice();
}

void MainWindow::Destroy() {
  mDisplay.reset();
  mSoftwareScreen.reset();
  mScreenImage = nullptr;
}

void MainWindow::RebuildScreenImage() {
  if (IsDisplayActive()) {
    mScreenImage = mDisplay->GetScreenImage();
    mHost.SetScreenImage(mScreenImage);
    mSoftwareScreen.reset();
  } else {
    MainWindowHost::Request request = mHost.GetWindowRequest();
    if (!mSoftwareScreen || mSoftwareScreen->GetWidth() != request.mWidth ||
        mSoftwareScreen->GetHeight() != request.mHeight) {
      mScreenImage = nullptr;
      mHost.SetScreenImage(nullptr);
      mSoftwareScreen = std::make_unique<MemoryImage>(&mImageHost);
      mSoftwareScreen->Create(request.mWidth, request.mHeight);
    }
    mScreenImage = mSoftwareScreen.get();
    mHost.SetScreenImage(mScreenImage);
  }
  mHost.OnScreenRebuilt(Is3DAccelerated());
}

// [SECTION] Window

void MainWindow::Create() {
  // Each fallback sets a flag that rules itself out (GL unavailable, tried windowed,
  // forced full screen), so this ends after a few attempts.
  bool modeSwitched = false;
  for (;;) {
    Attempt attempt = TryCreate();
    if (attempt == Attempt::kDone) break;
    if (attempt == Attempt::kRetryInOtherMode) modeSwitched = true;
  }
  if (modeSwitched && !mHost.IsShutDown()) ShowAfterModeSwitch();
}

void MainWindow::ShowAfterModeSwitch() {
  mPlatform.ShowMainWindow(mHost.GetWindowRequest().mActivate ? ShowCommand::kShow
                                                              : ShowCommand::kShowNoActivate);
  mHost.SetPresentation(GetPresentationRect());
  mHost.MarkAllDirty();
}

MainWindow::Attempt MainWindow::TryCreate() {
  const MainWindowHost::Request request = mHost.GetWindowRequest();
  const int width = request.mWidth, height = request.mHeight;
  bool windowed = mIsWindowed || request.mForceWindowed;
  // The old window goes with its GL context; the tree must not draw into a dead screen.
  ReleaseDevice();

  WindowDesc desc;
  desc.mTitle = request.mTitle;
  desc.mWidth = width;
  desc.mHeight = height;
  desc.mFullscreen = !windowed;
  desc.mAllowMaximize = request.mAllowMaximize;
  desc.mVisible = false;
  desc.mIconArgb = request.mIconArgb;
  desc.mIconWidth = request.mIconWidth;
  bool wantGL = mPlatform.SupportsOpenGL() && !mGLUnavailable;
  desc.mOpenGL = wantGL;

  Rect work = mPlatform.GetDesktopWorkArea();
  // The window shows the picture at a whole multiple of its size: a large desktop gets a
  // large window, and the picture stays sharp.
  const int scale = DefaultWindowScale(work, width, height);
  const int windowW = width * scale, windowH = height * scale;
  desc.mWindowWidth = windowW;
  desc.mWindowHeight = windowH;
  if (request.mPreferredX != -1 || request.mPreferredY != -1) {
    // Pull a remembered position back 4 px inside the work area.
    int x = request.mPreferredX, y = request.mPreferredY;
    if (x < work.mX + 4) x = work.mX + 4;
    if (y < work.mY + 4) y = work.mY + 4;
    if (x + windowW >= work.mX + work.mWidth - 4) x = work.mX + work.mWidth - 4 - windowW;
    if (y + windowH >= work.mY + work.mHeight - 4) y = work.mY + work.mHeight - 4 - windowH;
    desc.mX = x;
    desc.mY = y;
  } else if (work.mWidth > 0 && work.mHeight > 0) {
    desc.mX = work.mX + (work.mWidth - windowW) / 2;
    desc.mY = work.mY + static_cast<int>((work.mHeight - windowH) * 0.382);
  }

  if (!mPlatform.CreateMainWindow(desc)) {
    bool created = false;
    if (wantGL) {
      // The same window without GL tells whether GL was what failed; if so the run
      // continues with the software present.
      std::string glError = mPlatform.GetLastError();
      desc.mOpenGL = false;
      if (mPlatform.CreateMainWindow(desc)) {
        mGLUnavailable = true;
        created = true;
        fprintf(stderr, "No OpenGL window (%s); frames are presented in software\n",
                glError.c_str());
      }
    }
    if (!created) {
      if (!windowed && !mTriedWindowed) {
        // Full screen failed: fall back to a window once.
        mTriedWindowed = true;
        mIsWindowed = true;
        return Attempt::kRetry;
      }
      mHost.ShowError(mHost.LookupString("FAILED_INIT_DIRECTDRAW",
                                         "Failed to initialize DirectDraw: ") +
                      "RESULT_FAIL " + mPlatform.GetLastError());
      mHost.EndProcess(1);
      return Attempt::kDone;
    }
  }
  mIsWindowedNow = windowed;
  wantGL = wantGL && !mGLUnavailable;

  if (wantGL && !mDisplay) {
    mDisplay = std::make_unique<DDInterface>(mPlatform, mSettings.GetWritableStore(), &mImageHost,
                                             &mDisplayLock);
    mDisplay->mPassThrough = [this](const std::vector<uint8_t>& bytes) {
      return mHost.PassThrough(bytes);
    };
    bool stored = false;
    mIs3DStored = mSettings.ReadBoolean("Is3D", &stored);
    if (mIs3DStored) mIs3D = stored;
    // The capability test runs on a first run and while acceleration is stored as on.
    mDisplay->mWantAccelerationTest = !mIs3DStored || stored;
  }

  int result = InitDisplay();
  if (mDisplay && mDisplay->DidFreshTest() && !mHardwareTestSeen) {
    // A new verdict applies: the stored choice is forgotten.
    mHardwareTestSeen = true;
    mSettings.EraseValue("Is3D");
    mIs3DStored = false;
    mHost.OnHardwareTestRan();
  }

  if (result != DDInterface::RESULT_OK) {
    if (wantGL && result == DDInterface::RESULT_DD_CREATE_FAIL) {
      // A GL window but no context: a plain window and the software present instead.
      mGLUnavailable = true;
      fprintf(stderr, "No OpenGL display (%s); frames are presented in software\n",
              mDisplay->GetErrorText().c_str());
      return Attempt::kRetry;
    }
    if (windowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
      if (mTriedWindowed) {
        mHost.ShowError(mHost.LookupString("PLEASE_SET_COLOR_DEPTH",
                                           "Please set your desktop color depth to 16 bit."));
        mHost.EndProcess(1);
        return Attempt::kDone;
      }
      // The desktop refuses a window: full screen for the rest of the run (a demo
      // playback keeps its window and the failed display).
      mForceFullscreen = true;
      if (!mIsWindowed) return Attempt::kDone;
      mIsWindowed = false;
      return Attempt::kRetryInOtherMode;
    }
    if (!windowed && (result == DDInterface::RESULT_EXCLUSIVE_FAIL ||
                      result == DDInterface::RESULT_DISPCHANGE_FAIL)) {
      // Full screen cannot be had: a window, unless full screen is forced on the run.
      mTriedWindowed = true;
      if (mForceFullscreen) return Attempt::kDone;
      mIsWindowed = true;
      return Attempt::kRetryInOtherMode;
    }
    if (mIs3D) {
      SetHardwareAcceleration(false, true);
      return Attempt::kDone;
    }
    mHost.ShowError(mHost.LookupString("FAILED_INIT_DIRECTDRAW",
                                       "Failed to initialize DirectDraw: ") +
                    DDInterface::ResultName(result) + " " +
                    (mDisplay ? mDisplay->GetErrorText() : std::string()));
    mHost.EndProcess(1);
    return Attempt::kDone;
  }

  mHost.ReInitImages();
  RebuildScreenImage();
  return Attempt::kDone;
}

int MainWindow::InitDisplay() {
  mHost.OnBeforeDisplayInit();
  mHost.FreeNativeImageCaches();
  int result = DDInterface::RESULT_OK;
  if (mDisplay && !mGLUnavailable) {
    // Init releases the old screen image: the tree lets go of it first.
    DropDisplayScreen();
    const MainWindowHost::Request request = mHost.GetWindowRequest();
    mDisplay->mWidth = request.mWidth;
    mDisplay->mHeight = request.mHeight;
    mDisplay->mIs3D = mIs3D;
    mDisplay->mAutoAccelerate = request.mAutoAccelerate;
    result = mDisplay->Init(mIsWindowedNow);
    mIs3D = mDisplay->mIs3D;  // the acceleration decision may have changed it
    if (result != DDInterface::RESULT_OK) return result;
  }
  mHost.SetPresentation(GetPresentationRect());
  mHost.OnAfterDisplayInit();
  return result;
}

void MainWindow::OnResized() { mHost.SetPresentation(GetPresentationRect()); }

// [SECTION] Screen modes and acceleration

void MainWindow::ChangeScreenMode(bool windowed, bool is3D, bool force) {
  if (mForceFullscreen) windowed = false;
  if (windowed == mIsWindowed && !force) {
    SetHardwareAcceleration(is3D, true);
    return;
  }
  mIsWindowed = windowed;
  // A played demo keeps its window whatever mode the run asks for (the preference above
  // still changes, as in the recorded run).
  const bool shown = windowed || mHost.GetWindowRequest().mForceWindowed;
  // Desktop full screen and back keep the window, so the GL context and the draw buffer
  // (the picture) stay; only a window that cannot switch is made again.
  bool keepsWindow = mPlatform.HasMainWindow() &&
                     (GetDisplay() == nullptr || IsDisplayActive()) &&
                     mPlatform.SetFullscreen(!shown);
  if (keepsWindow) {
    mIsWindowedNow = shown;
    if (IsDisplayActive()) mDisplay->SetWindowed(shown);
    SetHardwareAcceleration(is3D, true);
    if (mHost.IsShutDown()) return;
  } else {
    SetHardwareAcceleration(is3D, false);
    Create();
    if (mHost.IsShutDown()) return;
  }
  ShowAfterModeSwitch();
}

void MainWindow::SetHardwareAcceleration(bool enable, bool reinit) {
  if (GetDisplay() == nullptr) {
    // Software present only: remember the request.
    if (enable != mIs3D) mAccelerationChanged = true;
    mIs3D = enable;
    return;
  }
  if (enable == mDisplay->mIs3D) {
    mIs3D = enable;
    return;
  }
  mAccelerationChanged = true;
  mIs3D = enable;
  mDisplay->mIs3D = enable;
  if (!reinit) return;
  int result = InitDisplay();
  if (result != DDInterface::RESULT_OK) {
    if (enable) {
      mHost.ShowError("aResult != DDInterface::RESULT_OK");
      SetHardwareAcceleration(false, true);
      return;
    }
    mHost.ShowError(mHost.LookupString("FAILED_INIT_DIRECTDRAW",
                                       "Failed to initialize DirectDraw: ") +
                    DDInterface::ResultName(result) + " " + mDisplay->GetErrorText());
    mHost.EndProcess(1);
    return;
  }
  mHost.ReInitImages();
  RebuildScreenImage();
}

// [SECTION] Present and cursor

void MainWindow::Present(const Rect* rect) {
  if (mScreenImage == nullptr || !mPlatform.HasMainWindow()) return;

  if (IsDisplayActive() && mScreenImage == mDisplay->GetScreenImage()) {
    mHost.ProcessPendingTextureReleases();
    if (mSoftwareCursorShown) {
      mPresentedCursor = SoftwareCursorPosition();
      mDisplay->SetCursorPos(mPresentedCursor.mX, mPresentedCursor.mY);
    }
    bool wasAccelerated = Is3DAccelerated();
    if (mDisplay->Present(rect)) return;
    if (wasAccelerated && !mDisplay->mIs3D) {
      // The accelerated scene failed: the display went unaccelerated; redraw all.
      fprintf(stderr, "Accelerated drawing failed; continuing without acceleration\n");
      mIs3D = false;
      mAccelerationChanged = true;
      RebuildScreenImage();
    } else if (mPresentFailures++ == 0) {
      fprintf(stderr, "Presenting the frame failed\n");
    }
    return;
  }

  const uint32_t* bits = mScreenImage->GetBits();
  if (bits == nullptr) return;
  if (mSoftwareCursorShown && mCursorImage != nullptr && mCursorAt) {
    bits = ComposeCursor(bits, mScreenImage->GetWidth(), mScreenImage->GetHeight());
  }
  if (!mPlatform.PresentArgb(bits, mScreenImage->GetWidth(), mScreenImage->GetHeight(),
                             mScreenImage->GetWidth())) {
    // A lost presentation is retried at the next draw; nothing else to restore here.
    if (mPresentFailures++ == 0)
      fprintf(stderr, "Presenting the frame failed: %s\n", mPlatform.GetLastError().c_str());
  }
}

bool MainWindow::ShowSoftwareCursor(MemoryImage* image) {
  bool changed;
  if (IsDisplayActive())
    changed = mDisplay->SetCursorImage(image);
  else
    changed = !mSoftwareCursorShown || mCursorImage != image;
  mCursorImage = image;
  mSoftwareCursorShown = true;
  return changed;
}

bool MainWindow::HideSoftwareCursor() {
  if (!mSoftwareCursorShown) return false;
  mSoftwareCursorShown = false;
  mCursorImage = nullptr;
  return !IsDisplayActive() || mDisplay->SetCursorImage(nullptr);
}

Point MainWindow::SoftwareCursorPosition() const {
  if (mCursorAt) return *mCursorAt;
  return IsDisplayActive() ? mDisplay->MapToScreen(mPlatform.GetCursorPosition()) : Point(-1, -1);
}

bool MainWindow::SoftwareCursorMoved() const {
  if (!mSoftwareCursorShown || (!IsDisplayActive() && !mCursorAt)) return false;
  return SoftwareCursorPosition() != mPresentedCursor;
}

const uint32_t* MainWindow::ComposeCursor(const uint32_t* frame, int width, int height) {
  mComposed.assign(frame, frame + static_cast<size_t>(width) * height);
  mPresentedCursor = *mCursorAt;
  const uint32_t* cursor = mCursorImage->GetBits();
  if (cursor == nullptr) return mComposed.data();
  const int cursorWidth = mCursorImage->GetWidth();
  const int cursorHeight = mCursorImage->GetHeight();
  // Straight-alpha ARGB over the opaque frame, clipped to the screen.
  const int x0 = std::max(0, mPresentedCursor.mX);
  const int y0 = std::max(0, mPresentedCursor.mY);
  const int x1 = std::min(width, mPresentedCursor.mX + cursorWidth);
  const int y1 = std::min(height, mPresentedCursor.mY + cursorHeight);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* src = cursor + static_cast<size_t>(y - mPresentedCursor.mY) * cursorWidth -
                          mPresentedCursor.mX;
    uint32_t* dst = mComposed.data() + static_cast<size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
      const uint32_t s = src[x];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      const uint32_t d = dst[x];
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
      }
      dst[x] = out;
    }
  }
  return mComposed.data();
}

// [SECTION] Screenshots

bool MainWindow::CaptureScreen(std::vector<uint32_t>* argb, int* width, int* height) {
  if (mScreenImage == nullptr) return false;
  if (IsDisplayActive() && mScreenImage == mDisplay->GetScreenImage())
    return mDisplay->CaptureFrame(argb, width, height);
  const uint32_t* bits = mScreenImage->GetBits();
  int w = mScreenImage->GetWidth(), h = mScreenImage->GetHeight();
  if (bits == nullptr || w <= 0 || h <= 0) return false;
  argb->assign(bits, bits + static_cast<size_t>(w) * h);
  for (uint32_t& p : *argb) p |= 0xFF000000u;
  *width = w;
  *height = h;
  return true;
}

bool MainWindow::SaveScreenshot(const std::string& path) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!CaptureScreen(&pixels, &w, &h) || !ImageLib::CheckImageSize(w, h)) return false;
  std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Create(w, h);
  if (!image) return false;
  std::copy(pixels.begin(), pixels.end(), image->mBits.get());
  if (!ImageLib::WritePNGImage(path, *image)) {
    fprintf(stderr, "Screenshot %s not written: %s\n", path.c_str(),
            ImageLib::LastError().c_str());
    return false;
  }
  return true;
}

}  // namespace Kivo
