#include "engine/app/frame_loop.h"

#include <cmath>

#include "engine/widgets/widget.h"

namespace Kivo {

FrameLoop::FrameLoop(Clock& clock, FrameLoopHost& host) : mClock(clock), mHost(host) {
  mLastDrawTick = Now();
  mNextDrawTick = mLastDrawTick;
}

// [SECTION] Steps

bool FrameLoop::Step(bool* updated) {
  *updated = false;
  if (mExitStep) return false;
  if (mStepState == StepState::kDone) mStepState = StepState::kPumpMessages;
  StepDepthGuard depth(mStepDepth);

  if (mStepState == StepState::kPumpMessages) {
    if (!mHost.PumpMessages()) mStepState = StepState::kUpdate;
    return true;
  }

  if (mSingleStep == SingleStep::kWaiting) {
    mClock.Sleep(static_cast<uint32_t>(mFrameTime));
    mStepState = StepState::kDone;
    return true;
  }
  if (mSingleStep == SingleStep::kStepRequested) {
    mSingleStep = SingleStep::kWaiting;
    mHost.TryUpdateFrames();
    mHost.UpdateFraction(1.0);
    mHost.DrawFrame();
    mStepState = StepState::kDone;
    return true;
  }

  int before = mUpdateCount;
  mHost.StepTiming(true);
  *updated = mUpdateCount != before;
  return true;
}

void FrameLoop::AccumulateElapsed(uint32_t now) {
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

void FrameLoop::ResetElapsed() {
  mElapsedMs = 0;
  mLastTimeCheck = Now();
}

bool FrameLoop::StepTiming(bool allowSleep) {
  if (mPaused || mUpdateMultiplier <= 0) {
    // Stopped clock: no updates and no draws, but the step machine must go back to
    // pumping messages, and must not spin the processor.
    mStepState = StepState::kDone;
    if (!allowSleep) return false;
    mClock.Sleep(static_cast<uint32_t>(mFrameTime));
    mFirstTimeCheck = true;  // the stopped time is not caught up afterwards
    ProcessDeferredDeletes();
    return true;
  }

  double msPerUpdate = mFrameTime / mUpdateMultiplier;
  uint32_t now = Now();
  AccumulateElapsed(now);

  int sleepMs = 0;
  bool loadingFinished = mHost.IsLoadingFinished();
  bool fallThrough = true;

  if (mStepState == StepState::kUpdate) {
    mUpdatesSinceDraw++;
    int budget = static_cast<int>(std::ceil(10.0 * mUpdateMultiplier));
    if ((mUpdatesSinceDraw < budget || !loadingFinished) && msPerUpdate <= mElapsedMs) {
      if (mHost.TryUpdateFrames()) {
        mStepState = StepState::kUpdated;
        mDrawReady = true;
        fallThrough = false;
      }
    }
  } else if (mStepState == StepState::kUpdated) {
    mStepState = StepState::kDone;
    ProcessDeferredDeletes();
    mHost.UpdateFraction(1.0);
    ProcessDeferredDeletes();
    mElapsedMs -= msPerUpdate;
    if (mNoCatchUpCountdownMs > 0) mElapsedMs = 0;
    fallThrough = false;
  }

  if (fallThrough) {
    mStepState = StepState::kDone;
    mUpdatesSinceDraw = 0;
    if (mDrawReady) {
      mHost.DrawFrame();
    } else {
      sleepMs = static_cast<int>(msPerUpdate - mElapsedMs);
      if (sleepMs >= 1) {
        if (!allowSleep) return false;
        mSleepCount++;
        mClock.Sleep(static_cast<uint32_t>(sleepMs));
      } else {
        sleepMs = 0;
      }
    }
  }

  if (mHost.ShouldYieldToLoader()) {
    // Give the loading thread about twice the time this step worked.
    int worked = static_cast<int>(Now() - now) - sleepMs;
    int extra = worked * 2 - sleepMs;
    if (extra > 250) extra = 250;
    if (extra > 0) {
      if (!allowSleep) return false;
      mClock.Sleep(static_cast<uint32_t>(extra));
    }
  }

  ProcessDeferredDeletes();
  return true;
}

bool FrameLoop::StepFastForward(bool allowSleep, bool drawNow) {
  if (mStepState == StepState::kUpdate) {
    mElapsedMs = 0;
    if (mHost.TryUpdateFrames()) {
      mStepState = StepState::kUpdated;
      mDrawReady = true;
    } else {
      // Nothing may run yet (e.g. the recorded loading end is still ahead of ours).
      mStepState = StepState::kDone;
      if (!allowSleep) return false;
      mClock.Sleep(1);
    }
    ProcessDeferredDeletes();
    return true;
  }
  mStepState = StepState::kDone;
  ProcessDeferredDeletes();
  mHost.UpdateFraction(1.0);
  ProcessDeferredDeletes();
  mElapsedMs = 0;
  uint32_t now = Now();
  if (drawNow || now - mLastFastDraw >= 1000) {
    mLastFastDraw = now;
    mHost.DrawFrame();
  }
  mFirstTimeCheck = true;  // the jump's time is not caught up afterwards
  return true;
}

bool FrameLoop::StepIdle(bool allowSleep) {
  mStepState = StepState::kDone;
  if (mDrawReady) mHost.DrawFrame();
  if (!allowSleep) return false;
  mClock.Sleep(static_cast<uint32_t>(mFrameTime));
  mFirstTimeCheck = true;
  ProcessDeferredDeletes();
  return true;
}

// [SECTION] Drawing pace

bool FrameLoop::SkipDraw() {
  mDrawReady = false;
  return false;
}

bool FrameLoop::BeginPresent(uint32_t drawStart, bool changed, bool forced) {
  uint32_t now = Now();
  // Nothing new, nothing presented: the draw buffer keeps the last frame, and a window
  // whose picture was damaged asks for a present itself (WM_PAINT).
  bool due = changed || forced;
  bool reached = static_cast<int32_t>(now - mNextDrawTick) >= 0;
  if (!due || !reached) return SkipDraw();
  mDrawCount++;
  mDrawTimeMs += now - drawStart;
  return true;
}

void FrameLoop::WaitForPeriodSinceLastPresent(uint32_t periodMs) {
  uint32_t sinceLast = Now() - mLastDrawTick;
  if (sinceLast < periodMs) mClock.Sleep(periodMs - sinceLast);
}

void FrameLoop::MarkPresentStart() {
  mLastDrawTick = Now();
  mPresentStart = mLastDrawTick;
}

void FrameLoop::EndPresent(uint32_t drawStart, bool loadingRunning) {
  AccumulateElapsed(Now());
  mScreenBltMs = static_cast<int>(Now() - mPresentStart);

  uint32_t now = Now();
  if (loadingRunning) {
    // Cap the loading screen at about 20 frames per second so that loading gets the CPU.
    int spent = static_cast<int>(now - drawStart);
    mNextDrawTick += static_cast<uint32_t>((spent > 15 ? spent : 15) + 35);
    if (static_cast<int32_t>(mNextDrawTick - now) < 0) mNextDrawTick = now;
  } else {
    mNextDrawTick = now;
  }
  mDrawReady = false;
}

// [SECTION] Deferred deletes

void FrameLoop::DeferDelete(Widget* widget) {
  if (widget == nullptr) return;
  for (const DeferredDelete& entry : mDeferredDeletes)
    if (entry.mWidget == widget) return;  // already queued: deleted once
  mDeferredDeletes.push_back(DeferredDelete{widget, mStepDepth});
}

void FrameLoop::ProcessDeferredDeletes() {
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
        // A widget still in the tree is taken out first so that no role points at it.
        if (widget->mParent != nullptr) widget->mParent->RemoveWidget(widget);
        delete widget;
        found = true;
        break;
      }
    }
  }
  mProcessingDeferredDeletes = false;
}

void FrameLoop::DeleteAllDeferred() {
  mStepDepth = 0;
  ProcessDeferredDeletes();
}

}  // namespace Kivo
