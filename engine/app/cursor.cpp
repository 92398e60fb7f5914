// KivoAppBase: cursor selection and the cursor thread.
#include <chrono>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/memory_image.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

namespace {
constexpr int kCursorArrow = 0;  // OS cursor numbers (platform.h)
constexpr int kCursorNo = 4;
}  // namespace

void KivoAppBase::SetCursorNumber(int cursorNumber) {
  mCursorNumber = cursorNumber;
  ApplyCursor();
}

void KivoAppBase::SetCustomCursors(bool enabled) {
  mCustomCursors = enabled;
  ApplyCursor();
}

void KivoAppBase::SetCursorImage(int cursorNumber, MemoryImage* image) {
  if (cursorNumber < 0 || cursorNumber >= kCursorCount) return;
  mCursorImages[cursorNumber] = image;
  if (cursorNumber == mCursorNumber) ApplyCursor();
}

void KivoAppBase::ApplyCursor() {
  if (!mPlatform.HasMainWindow()) return;
  if (mClosing || !mMouseIn) {
    mPlatform.ShowCursorNumber(0);
    ClearSoftwareCursor();
    return;
  }
  MemoryImage* image = (mCursorNumber >= 0 && mCursorNumber < kCursorCount)
                           ? mCursorImages[mCursorNumber]
                           : nullptr;
  const bool useImage = image != nullptr && (mDemoPlayback || mCustomCursors || mCursorNumber == 12);
  const bool playing = mDemo.IsPlaying();
  if (useImage && (mMainWindow.CanDrawCursor() || playing)) {
    // The image is drawn at present time: at the OS pointer, whose own image is hidden
    // meanwhile, or, during playback, at the recorded pointer, while the viewer's own
    // pointer stays visible as the arrow over the picture and "no" beside it.
    if (mMainWindow.ShowSoftwareCursor(image)) mCursorImageChanged = true;
    mShownCursorImage = image;
    mPlatform.ShowCursorNumber(playing ? PlaybackPointerNumber() : 11);
    return;
  }
  ClearSoftwareCursor();
  if (useImage) {
    if (image != mShownCursorImage) {
      const uint32_t* bits = image->GetBits();
      if (bits != nullptr &&
          mPlatform.ShowCursorImage(bits, image->GetWidth(), image->GetHeight(), 0, 0)) {
        mShownCursorImage = image;
        mCursorImageChanged = true;
        return;
      }
      // The image could not be shown: fall back to the OS shape below.
    } else {
      return;
    }
  }
  mPlatform.ShowCursorNumber(mCursorNumber);
  if (mShownCursorImage != nullptr) {
    mShownCursorImage = nullptr;
    mCursorImageChanged = true;
  }
}

int KivoAppBase::PlaybackPointerNumber() const {
  const Rect& picture = mWidgetManager->mMouseSourceRect;  // window px
  if (picture.mWidth <= 0 || picture.mHeight <= 0) return kCursorArrow;
  return picture.Contains(mPlatform.GetCursorPosition()) ? kCursorArrow : kCursorNo;
}

void KivoAppBase::ClearSoftwareCursor() {
  if (!mMainWindow.IsSoftwareCursorShown()) return;
  mShownCursorImage = nullptr;
  if (mMainWindow.HideSoftwareCursor()) mCursorImageChanged = true;
}

void KivoAppBase::StartCursorThread() {
  if (!mCursorThreadEnabled || mCursorThreadRunning.load()) return;
  mCursorThreadStop.store(false);
  mCursorThreadRunning.store(true);
  mCursorThread = std::thread([this] { CursorThreadBody(); });
}

// Samples the cursor every 10 ms for the software cursor of the display (which draws it
// at present time). Real time, not the application clock: it must not move a fake one.
void KivoAppBase::CursorThreadBody() {
  while (!mCursorThreadStop.load()) {
    Point p = mPlatform.GetCursorPosition();
    mCursorX.store(p.mX);
    mCursorY.store(p.mY);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mCursorThreadRunning.store(false);
}

void KivoAppBase::StopCursorThread() {
  mCursorThreadStop.store(true);
  if (mCursorThread.joinable()) mCursorThread.join();
}

}  // namespace Kivo
