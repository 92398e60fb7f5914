// KivoAppBase: the main loop — steps, fixed-rate timing, drawing and presenting,
// deferred deletes and the loading thread.
#include <cassert>
#include <cmath>
#include <cstdio>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/single_instance.h"

namespace Kivo {

void KivoAppBase::RunMainLoop() {
  while (!mShutdown) {
    mExitStep = false;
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

bool KivoAppBase::StepApp(bool* updated) {
  *updated = false;
  if (mExitStep) return false;
  if (mStepState == 3) mStepState = 0;
  mStepDepth++;

  if (mStepState == 0) {
    PumpPlatformMessages();
    if (!ProcessQueuedMessage()) mStepState = 1;
    mStepDepth--;
    return true;
  }

  if (mSingleStepMode == 2) {
    mPlatform.GetClock().Sleep(static_cast<uint32_t>(mFrameTime));
    mStepState = 3;
    mStepDepth--;
    return true;
  }
  if (mSingleStepMode == 1) {
    mSingleStepMode = 2;
    TryUpdateFrames();
    UpdateFraction(1.0);
    DrawFrame();
    mStepState = 3;
    mStepDepth--;
    return true;
  }

  int before = mUpdateCount;
  StepTiming(true);
  *updated = mUpdateCount != before;
  mStepDepth--;
  return true;
}

// Pulls every waiting platform message through the window-procedure rules, and turns
// out-of-band requests (signals, a second instance's "Notify") into their messages.
void KivoAppBase::PumpPlatformMessages() {
  if (mSignalCloseRequested.exchange(false))
    HandleWindowMessage(PlatformMessage{kMainWindowId, WM_CLOSE, 0, 0});
  if (mSingleInstance != nullptr && mSingleInstance->PollNotify()) OnNotifyMessage(0, 0);

  PlatformMessage message;
  while (!mShutdown && mPlatform.PollMessage(&message)) HandleWindowMessage(message);
}

void KivoAppBase::AccumulateElapsed(uint32_t now) {
  if (mFirstTimeCheck) {
    mFirstTimeCheck = false;
  } else {
    uint32_t delta = now - mLastTimeCheck;  // unsigned: survives tick wrap
    mElapsedMs += delta;
    if (mElapsedMs > kMaxElapsedMs) mElapsedMs = kMaxElapsedMs;
    mNoCatchUpCountdownMs -= static_cast<int>(delta > 0x7FFFFFFFu ? 0x7FFFFFFFu : delta);
    if (mNoCatchUpCountdownMs < 0) mNoCatchUpCountdownMs = 0;
  }
  mLastTimeCheck = now;
}

bool KivoAppBase::StepTiming(bool allowSleep) {
  if (mShutdownRequested.exchange(false)) Shutdown();

  if (mPaused || mUpdateMultiplier <= 0) {
    // Stopped clock: no updates and no draws, but the step machine must go back to
    // pumping messages, and must not spin the processor.
    mStepState = 3;
    if (!allowSleep) return false;
    mPlatform.GetClock().Sleep(static_cast<uint32_t>(mFrameTime));
    mFirstTimeCheck = true;  // the stopped time is not caught up afterwards
    ProcessDeferredDeletes();
    return true;
  }

  double msPerUpdate = mFrameTime / mUpdateMultiplier;
  uint32_t now = GetTick();
  AccumulateElapsed(now);

  int sleepMs = 0;
  bool loadingFinished = !mLoadingThreadStarted || mLoadingThreadHandled;
  bool fallThrough = true;

  if (mStepState == 1) {
    mUpdatesSinceDraw++;
    int budget = static_cast<int>(std::ceil(10.0 * mUpdateMultiplier));
    if ((mUpdatesSinceDraw < budget || !loadingFinished) && msPerUpdate <= mElapsedMs) {
      if (TryUpdateFrames()) {
        mStepState = 2;
        mDrawReady = true;
        fallThrough = false;
      }
    }
  } else if (mStepState == 2) {
    mStepState = 3;
    ProcessDeferredDeletes();
    UpdateFraction(1.0);
    ProcessDeferredDeletes();
    mElapsedMs -= msPerUpdate;
    if (mNoCatchUpCountdownMs > 0) mElapsedMs = 0;
    fallThrough = false;
  }

  if (fallThrough) {
    mStepState = 3;
    mUpdatesSinceDraw = 0;
    if (mDrawReady) {
      DrawFrame();
    } else {
      sleepMs = static_cast<int>(msPerUpdate - mElapsedMs);
      if (sleepMs >= 1) {
        if (!allowSleep) return false;
        mSleepCount++;
        mPlatform.GetClock().Sleep(static_cast<uint32_t>(sleepMs));
      } else {
        sleepMs = 0;
      }
    }
  }

  if (mYieldToLoader.load()) {
    // Give the loading thread about twice the time this step worked.
    int worked = static_cast<int>(GetTick() - now) - sleepMs;
    int extra = worked * 2 - sleepMs;
    if (extra > 250) extra = 250;
    if (extra > 0) {
      if (!allowSleep) return false;
      mPlatform.GetClock().Sleep(static_cast<uint32_t>(extra));
    }
  }

  ProcessDeferredDeletes();
  return true;
}

bool KivoAppBase::TryUpdateFrames() {
  if (mIsScreenSaverBlanked) return false;
  if (mLoadingThreadDone.load() && !mLoadingThreadHandled) {
    mLoadingThreadHandled = true;
    mYieldToLoader.store(false);
    if (mLoadingThread.joinable()) mLoadingThread.join();
    OnLoadingFinished();
  }
  UpdateOneFrame();
  return true;
}

void KivoAppBase::UpdateOneFrame() {
  mUpdateCount++;
  if (!mMinimized) {
    if (TreeUpdateFrame()) mChangedUpdateCount++;
  }
  if (mMusicInterface) mMusicInterface->Update();
  CleanSharedImages();
}

void KivoAppBase::UpdateFraction(double fraction) { TreeUpdateFrameFraction(fraction); }

bool KivoAppBase::DrawFrame() {
  if (mIsScreenSaverBlanked) {
    mDrawReady = false;
    mLastDrawSkipped = true;
    return false;
  }

  ProcessPendingTextureReleases();
  uint32_t drawStart = GetTick();
  mDrawing = true;
  bool changed = TreeDrawScreen();
  mDrawing = false;

  uint32_t now = GetTick();
  bool due = changed || (now - mLastDrawTick) >= 1000 || mCursorImageChanged ||
             SoftwareCursorMoved();
  bool reached = static_cast<int32_t>(now - mNextDrawTick) >= 0;
  if (!due || !reached) {
    mDrawReady = false;
    mLastDrawSkipped = true;
    return false;
  }

  mDrawCount++;
  mDrawTimeMs += now - drawStart;
  if (mWaitForVSync && mIsWindowedNow && mSoftVSync) {
    int rate = mPlatform.GetRefreshRate();
    if (rate > 0) {
      uint32_t period = static_cast<uint32_t>(1000 / rate);
      uint32_t sinceLast = GetTick() - mLastDrawTick;
      if (sinceLast < period) mPlatform.GetClock().Sleep(period - sinceLast);
    }
  }
  mLastDrawTick = GetTick();
  uint32_t presentStart = mLastDrawTick;
  RedrawScreen(nullptr);
  AccumulateElapsed(GetTick());
  mScreenBltMs = static_cast<int>(GetTick() - presentStart);

  now = GetTick();
  bool loadingRunning = mLoadingThreadStarted && !mLoadingThreadDone.load();
  if (loadingRunning) {
    // Cap the loading screen at about 20 frames per second so that loading gets the CPU.
    int spent = static_cast<int>(now - drawStart);
    mNextDrawTick += static_cast<uint32_t>((spent > 15 ? spent : 15) + 35);
    if (static_cast<int32_t>(mNextDrawTick - now) < 0) mNextDrawTick = now;
  } else {
    mNextDrawTick = now;
  }
  mDrawReady = false;
  mLastDrawSkipped = false;
  mCursorImageChanged = false;
  return true;
}

// [SECTION] Deferred deletes

void KivoAppBase::DeferDelete(Widget* widget) {
  if (widget == nullptr) return;
  for (const DeferredDelete& entry : mDeferredDeletes)
    if (entry.mWidget == widget) return;  // already queued: deleted once
  mDeferredDeletes.push_back(DeferredDelete{widget, mStepDepth});
}

void KivoAppBase::ProcessDeferredDeletes() {
  if (mProcessingDeferredDeletes) return;
  mProcessingDeferredDeletes = true;
  // A deletion may queue further deletions (a widget deleting its children): loop
  // until no entry of this depth or deeper is left.
  bool found = true;
  while (found) {
    found = false;
    for (size_t i = 0; i < mDeferredDeletes.size(); ++i) {
      if (mDeferredDeletes[i].mDepth >= mStepDepth) {
        Widget* widget = mDeferredDeletes[i].mWidget;
        mDeferredDeletes.erase(mDeferredDeletes.begin() + static_cast<long>(i));
        TreeDeleteWidget(widget);
        found = true;
        break;
      }
    }
  }
  mProcessingDeferredDeletes = false;
}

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
