// KivoAppBase: the display side — main window creation with its fallbacks, display
// initialisation, screen modes, hardware acceleration, presenting and screenshots.
//
// Fallback order at window creation: a window for OpenGL with the display (accelerated
// when wanted and allowed, else the draw buffer uploaded from memory) → full screen that
// fails goes windowed once → a failing accelerated set-up goes unaccelerated → no GL at
// all (no GL window or no context) uses a plain window and the platform's software
// present for the rest of the run.
#include <algorithm>
#include <cstdio>

#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/manager/resource_manager.h"

namespace Kivo {

// [SECTION] Display state

DDInterface* KivoAppBase::GetDisplay() const {
  return mGLUnavailable ? nullptr : mDDInterface.get();
}

bool KivoAppBase::IsDisplayActive() const {
  return !mGLUnavailable && mDDInterface && mDDInterface->IsInitialized() &&
         mDDInterface->GetScreenImage() != nullptr;
}

Rect KivoAppBase::GetPresentationRect() const {
  if (IsDisplayActive()) return mDDInterface->GetPresentationRect();
  return mPlatform.GetPresentationRect();
}

void KivoAppBase::ReleaseDisplayDevice() {
  if (!mDDInterface || !mDDInterface->IsInitialized()) return;
  if (mScreenImage != nullptr && mScreenImage == mDDInterface->GetScreenImage()) {
    mScreenImage = nullptr;
    TreeSetScreenImage();
  }
  mSoftwareCursorShown = false;
  mDDInterface->ReleaseDevice();
}

void KivoAppBase::RebuildScreenImage() {
  if (IsDisplayActive()) {
    mScreenImage = mDDInterface->GetScreenImage();
    TreeSetScreenImage();
    mSoftwareScreen.reset();
  } else {
    if (!mSoftwareScreen || mSoftwareScreen->GetWidth() != mWidth ||
        mSoftwareScreen->GetHeight() != mHeight) {
      mScreenImage = nullptr;
      TreeSetScreenImage();
      mSoftwareScreen = std::make_unique<MemoryImage>(this);
      mSoftwareScreen->Create(mWidth, mHeight);
    }
    mScreenImage = mSoftwareScreen.get();
    TreeSetScreenImage();
  }
  TreeMarkAllDirty();
  if (mResourceManager) mResourceManager->mIs3DAccelerated = Is3DAccelerated();
}

// [SECTION] Main window

void KivoAppBase::CreateMainWindow() {
  bool windowed = mIsWindowed || mDemoPlayback;
  // The old window goes with its GL context; the tree must not draw into a dead screen.
  ReleaseDisplayDevice();

  WindowDesc desc;
  desc.mTitle = mTitle;
  desc.mWidth = mWidth;
  desc.mHeight = mHeight;
  desc.mFullscreen = !windowed;
  desc.mAllowMaximize = mAllowMaximize;
  desc.mVisible = false;
  bool wantGL = mPlatform.SupportsOpenGL() && !mGLUnavailable;
  desc.mOpenGL = wantGL;

  Rect work = mPlatform.GetDesktopWorkArea();
  if (mPreferredX != -1 || mPreferredY != -1) {
    // Pull a remembered position back 4 px inside the work area.
    int x = mPreferredX, y = mPreferredY;
    if (x < work.mX + 4) x = work.mX + 4;
    if (y < work.mY + 4) y = work.mY + 4;
    if (x + mWidth >= work.mX + work.mWidth - 4) x = work.mX + work.mWidth - 4 - mWidth;
    if (y + mHeight >= work.mY + work.mHeight - 4) y = work.mY + work.mHeight - 4 - mHeight;
    desc.mX = x;
    desc.mY = y;
  } else if (work.mWidth > 0 && work.mHeight > 0) {
    desc.mX = work.mX + (work.mWidth - mWidth) / 2;
    desc.mY = work.mY + static_cast<int>((work.mHeight - mHeight) * 0.382);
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
        CreateMainWindow();
        return;
      }
      ShowError(LookupString("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
                "RESULT_FAIL " + mPlatform.GetLastError());
      EndProcess(1);
      return;
    }
  }
  mIsWindowedNow = windowed;
  wantGL = wantGL && !mGLUnavailable;

  if (wantGL && !mDDInterface) {
    mDDInterface = std::make_unique<DDInterface>(mPlatform, GetRegistryStore(), this,
                                                 &GetDisplayLock());
    bool stored = false;
    mIs3DStored = RegistryReadBoolean("Is3D", &stored);
    if (mIs3DStored) mIs3D = stored;
    // The capability test runs on a first run and while acceleration is stored as on.
    mDDInterface->mWantAccelerationTest = !mIs3DStored || stored;
  }

  int result = InitDisplay();
  if (mDDInterface && mDDInterface->DidFreshTest() && !mHardwareTestSeen) {
    // A new verdict applies: the stored choice is forgotten.
    mHardwareTestSeen = true;
    RegistryEraseValue("Is3D");
    mIs3DStored = false;
    OnHardwareTestRan();
  }

  if (result != DDInterface::RESULT_OK) {
    if (wantGL && result == DDInterface::RESULT_DD_CREATE_FAIL) {
      // A GL window but no context: a plain window and the software present instead.
      mGLUnavailable = true;
      fprintf(stderr, "No OpenGL display (%s); frames are presented in software\n",
              mDDInterface->GetErrorText().c_str());
      CreateMainWindow();
      return;
    }
    if (windowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
      if (mTriedWindowed) {
        ShowError(LookupString("PLEASE_SET_COLOR_DEPTH",
                               "Please set your desktop color depth to 16 bit."));
        EndProcess(1);
        return;
      }
      mForceFullscreen = true;
      ChangeScreenMode(false);
      return;
    }
    if (!windowed && (result == DDInterface::RESULT_EXCLUSIVE_FAIL ||
                      result == DDInterface::RESULT_DISPCHANGE_FAIL)) {
      mTriedWindowed = true;
      ChangeScreenMode(true);
      return;
    }
    if (mIs3D) {
      SetHardwareAcceleration(false, true);
      return;
    }
    ShowError(LookupString("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
              DDInterface::ResultName(result) + " " +
              (mDDInterface ? mDDInterface->GetErrorText() : std::string()));
    EndProcess(1);
    return;
  }

  ReInitImages();
  RebuildScreenImage();
}

int KivoAppBase::InitDisplay() {
  OnBeforeDisplayInit();
  FreeNativeImageCaches();
  int result = DDInterface::RESULT_OK;
  if (mDDInterface && !mGLUnavailable) {
    // Init releases the old screen image: the tree lets go of it first.
    if (mScreenImage != nullptr && mScreenImage == mDDInterface->GetScreenImage()) {
      mScreenImage = nullptr;
      TreeSetScreenImage();
    }
    mSoftwareCursorShown = false;
    mDDInterface->mWidth = mWidth;
    mDDInterface->mHeight = mHeight;
    mDDInterface->mIs3D = mIs3D;
    mDDInterface->mAutoAccelerate = mAutoAccelerate;
    result = mDDInterface->Init(mIsWindowedNow);
    mIs3D = mDDInterface->mIs3D;  // the acceleration decision may have changed it
    if (result != DDInterface::RESULT_OK) return result;
  }
  mPresentationRect = GetPresentationRect();
  TreeSetMouseMapping(mPresentationRect, Rect(0, 0, mWidth, mHeight));
  OnAfterDisplayInit();
  return result;
}

// [SECTION] Screen modes and acceleration

void KivoAppBase::ChangeScreenMode(bool windowed, bool is3D, bool force) {
  if (mForceFullscreen) windowed = false;
  if (windowed == mIsWindowed && !force) {
    SetHardwareAcceleration(is3D, true);
    return;
  }
  mIsWindowed = windowed;
  // Desktop full screen and back keep the window, so the GL context and the draw buffer
  // (the picture) stay; only a window that cannot switch is made again.
  bool keepsWindow = mPlatform.HasMainWindow() &&
                     (GetDisplay() == nullptr || IsDisplayActive()) &&
                     mPlatform.SetFullscreen(!windowed);
  if (keepsWindow) {
    mIsWindowedNow = windowed;
    if (IsDisplayActive()) mDDInterface->SetWindowed(windowed);
    SetHardwareAcceleration(is3D, true);
    if (mShutdown) return;
  } else {
    SetHardwareAcceleration(is3D, false);
    CreateMainWindow();
    if (mShutdown) return;
  }
  mPlatform.ShowMainWindow(mUrlPending ? ShowCommand::kShowNoActivate : ShowCommand::kShow);
  mPresentationRect = GetPresentationRect();
  TreeSetMouseMapping(mPresentationRect, Rect(0, 0, mWidth, mHeight));
  TreeMarkAllDirty();
  mLastModeSwitchTick = GetTick();
}

void KivoAppBase::SetHardwareAcceleration(bool enable, bool reinit) {
  if (GetDisplay() == nullptr) {
    // Software present only: remember the request.
    if (enable != mIs3D) mAccelerationChanged = true;
    mIs3D = enable;
    return;
  }
  if (enable == mDDInterface->mIs3D) {
    mIs3D = enable;
    return;
  }
  mAccelerationChanged = true;
  mIs3D = enable;
  mDDInterface->mIs3D = enable;
  if (!reinit) return;
  int result = InitDisplay();
  if (result != DDInterface::RESULT_OK) {
    if (enable) {
      ShowError("aResult != DDInterface::RESULT_OK");
      SetHardwareAcceleration(false, true);
      return;
    }
    ShowError(LookupString("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
              DDInterface::ResultName(result) + " " + mDDInterface->GetErrorText());
    EndProcess(1);
    return;
  }
  ReInitImages();
  RebuildScreenImage();
}

// [SECTION] Present

void KivoAppBase::RedrawScreen(const Rect* rect) {
  if (mDrawing || mShutdown || mIsScreenSaverBlanked) return;
  mRedrawCount++;
  if (mScreenImage == nullptr || !mPlatform.HasMainWindow()) return;

  if (IsDisplayActive() && mScreenImage == mDDInterface->GetScreenImage()) {
    ProcessPendingTextureReleases();
    if (mSoftwareCursorShown) {
      mPresentedCursor = mDDInterface->MapToScreen(mPlatform.GetCursorPosition());
      mDDInterface->SetCursorPos(mPresentedCursor.mX, mPresentedCursor.mY);
    }
    bool wasAccelerated = Is3DAccelerated();
    if (mDDInterface->Present(rect)) return;
    if (wasAccelerated && !mDDInterface->mIs3D) {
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
  if (!mPlatform.PresentArgb(bits, mScreenImage->GetWidth(), mScreenImage->GetHeight(),
                             mScreenImage->GetWidth())) {
    // A lost presentation is retried at the next draw; nothing else to restore here.
    if (mPresentFailures++ == 0)
      fprintf(stderr, "Presenting the frame failed: %s\n", mPlatform.GetLastError().c_str());
  }
}

bool KivoAppBase::SoftwareCursorMoved() const {
  if (!mSoftwareCursorShown || !IsDisplayActive()) return false;
  return mDDInterface->MapToScreen(mPlatform.GetCursorPosition()) != mPresentedCursor;
}

// [SECTION] Screenshots

bool KivoAppBase::CaptureScreen(std::vector<uint32_t>* argb, int* width, int* height) {
  if (mScreenImage == nullptr) return false;
  if (IsDisplayActive() && mScreenImage == mDDInterface->GetScreenImage())
    return mDDInterface->CaptureFrame(argb, width, height);
  const uint32_t* bits = mScreenImage->GetBits();
  int w = mScreenImage->GetWidth(), h = mScreenImage->GetHeight();
  if (bits == nullptr || w <= 0 || h <= 0) return false;
  argb->assign(bits, bits + static_cast<size_t>(w) * h);
  for (uint32_t& p : *argb) p |= 0xFF000000u;
  *width = w;
  *height = h;
  return true;
}

bool KivoAppBase::SaveScreenshot(const std::string& path) {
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
