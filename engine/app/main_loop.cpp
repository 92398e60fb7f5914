// KivoAppBase: the main loop as the application runs it — the loop itself, the update
// and the draw (the timing rules are FrameLoop's), and the loading thread.
#include <cstdio>

#include "engine/app/demo_windows.h"
#include "engine/app/kivo_app_base.h"
#include "engine/platform/single_instance.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

void KivoAppBase::RunMainLoop() {
  while (!mShutdown) {
    mFrameLoop.ClearStepExit();
    UpdateApp();
  }
}

bool KivoAppBase::UpdateApp() {
  bool updated = false;
  bool progressed;
  do {
    progressed = StepApp(&updated);
  } while (progressed && !updated);
  return progressed;
}

bool KivoAppBase::StepApp() {
  bool updated = false;
  return StepApp(&updated);
}

bool KivoAppBase::StepApp(bool* updated) { return mFrameLoop.Step(updated); }

void KivoAppBase::PumpPlatformMessages() {
  if (mSignalCloseRequested.exchange(false))
    HandleWindowMessage(PlatformMessage{kMainWindowId, WM_CLOSE, 0, 0});
  if (mSingleInstance != nullptr && mSingleInstance->PollNotify()) OnNotifyMessage(0, 0);

  PlatformMessage message;
  while (!mShutdown && mPlatform.PollMessage(&message)) HandleWindowMessage(message);
}

bool KivoAppBase::StepTiming(bool allowSleep) {
  if (mShutdownRequested.exchange(false)) Shutdown();
  UpdateOsScreenSaver();
  bool result = false;
  if (mDemo.IsPlaying() && !mShutdown && StepDemoTiming(allowSleep, &result)) return result;
  RunScreenSaverEmulation();
  return mFrameLoop.StepTiming(allowSleep);
}

bool KivoAppBase::TryUpdateFrames() {
  if (mIsScreenSaverBlanked) return false;
  if (mDemo.IsPlaying()) {
    if (mDemo.IsOver(GetUpdateCount())) return false;
    // The loading end is handled at the update where the recorded run handled it; when
    // our loading thread is slower, the run waits for it there.
    if (mDemo.mLoadingFinished && mLoadingThreadStarted && !mLoadingThreadHandled) {
      if (!mLoadingThreadDone.load()) {
        mPlatform.GetClock().Sleep(1);  // leave the processor to the loading thread
        return false;
      }
      HandleLoadingFinished();
    }
  } else if (mLoadingThreadDone.load() && !mLoadingThreadHandled) {
    mDemo.RecordCommand(GetUpdateCount(), kDemoLoadingFinished);
    HandleLoadingFinished();
  }
  UpdateOneFrame();
  return true;
}

void KivoAppBase::UpdateOneFrame() {
  const bool profiling = mProfiler.IsRunning();
  if (profiling) mProfiler.Begin("UpdateFrame");
  mFrameLoop.CountUpdate();
  if (!mMinimized) {
    if (mWidgetManager->UpdateFrame()) mFrameLoop.CountChangedUpdate();
  }
  if (mMusicInterface) mMusicInterface->Update();
  CleanSharedImages();
  if (profiling) mProfiler.End("UpdateFrame");
}

void KivoAppBase::UpdateFraction(double fraction) {
  mWidgetManager->UpdateFrameFraction(static_cast<float>(fraction));
}

bool KivoAppBase::DrawFrame() {
  // Minimised, nothing is seen: nothing is drawn (the tree stays dirty, and restoring
  // the window redraws it whole).
  if (mIsScreenSaverBlanked || mMinimized) return mFrameLoop.SkipDraw();

  ProcessPendingTextureReleases();
  uint32_t drawStart = GetTick();
  mFrameLoop.SetDrawing(true);
  mProfiler.Begin("DrawFrame");
  if (mDemoWindows) mDemoWindows->PrepareGameFrame();
  bool changed = mWidgetManager->DrawScreen();
  // The screen px this frame changed; unknown (everything) when anything but a partial
  // redraw of the tree drew.
  Rect changedArea;
  bool areaKnown = mWidgetManager->GetLastDrawnArea(&changedArea);
  if (mDemoWindows && mDemoWindows->Draw(changed)) changed = true, areaKnown = false;
  if (mOverlay.mOn && DrawDeveloperOverlay(changed)) changed = true, areaKnown = false;
  mProfiler.End("DrawFrame");
  mFrameLoop.SetDrawing(false);

  bool forced = mCursorImageChanged || mMainWindow.SoftwareCursorMoved();
  if (!mFrameLoop.BeginPresent(drawStart, changed, forced)) return false;
  if (mWaitForVSync && IsWindowedNow() && mSoftVSync) {
    int rate = mPlatform.GetRefreshRate();
    if (rate > 0) mFrameLoop.WaitForPeriodSinceLastPresent(static_cast<uint32_t>(1000 / rate));
  }
  mFrameLoop.MarkPresentStart();
  RedrawScreen(areaKnown ? &changedArea : nullptr);
  mFrameLoop.EndPresent(drawStart, mLoadingThreadStarted && !mLoadingThreadDone.load());
  mCursorImageChanged = false;
  return true;
}

void KivoAppBase::DeferDelete(Widget* widget) { mFrameLoop.DeferDelete(widget); }

void KivoAppBase::ProcessDeferredDeletes() { mFrameLoop.ProcessDeferredDeletes(); }

// [SECTION] Loading thread

void KivoAppBase::StartLoadingThread() {
  if (mLoadingThreadStarted) return;
  mYieldToLoader.store(true);
  mLoadingThreadStarted = true;
  mLoadingThread = std::thread([this] {
    LoadingThreadBody();
    fprintf(stderr, "Resource Loading Time: %d\n", static_cast<int>(GetTick() - mConstructionTick));
    mLoadingThreadDone.store(true);
  });
}

}  // namespace Kivo
