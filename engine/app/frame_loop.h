// FrameLoop: the fixed-rate step machine of the main loop. One step either pumps one
// window message or advances the clock: an update is due every frame time (10 ms at
// speed factor 1), owed time is capped at 200 ms, at most ceil(10 × speed factor)
// updates run between two draws once loading has finished, and between updates the
// loop draws (when something is dirty) or sleeps. It also keeps the deferred-delete
// list, whose entries belong to the step depth at which they were asked for, and the
// counters of the statistics report.
//
// The loop decides when; its FrameLoopHost does the work (message handling, the update,
// drawing). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/clock.h"

namespace Kivo {

class Widget;

// Where the step machine stands. A step in kPumpMessages handles one queued message
// and moves on to kUpdate once the queue is empty; kUpdate runs an update when one is
// due (→ kUpdated) or draws or sleeps (→ kDone); kUpdated finishes the update (→ kDone);
// the next step starts again at kPumpMessages.
enum class StepState { kPumpMessages, kUpdate, kUpdated, kDone };

// The developer's single-step switch: off, one step requested, waiting for the next one.
enum class SingleStep { kOff, kStepRequested, kWaiting };

// What the loop asks of the application. Main thread.
class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;
  // Pulls waiting platform messages into the queue and acts on the oldest; true while
  // more are queued.
  virtual bool PumpMessages() = 0;
  // The timing step (normally FrameLoop::StepTiming; a game may override it).
  virtual bool StepTiming(bool allowSleep) = 0;
  // The gate before an update and the update itself; false when no update ran.
  virtual bool TryUpdateFrames() = 0;
  virtual void UpdateFraction(double fraction) = 0;
  // Draws and presents when due; true when a frame was presented.
  virtual bool DrawFrame() = 0;
  // True when no loading thread runs or its end was handled: catch-up is bounded then.
  virtual bool IsLoadingFinished() const = 0;
  // True while the loading thread wants the main thread to leave it the processor.
  virtual bool ShouldYieldToLoader() const = 0;
};

class FrameLoop {
 public:
  // Neither is owned; both must outlive the loop.
  FrameLoop(Clock& clock, FrameLoopHost& host);
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // [SECTION] Steps
  // One step of the state machine. *updated tells whether an update ran. False when the
  // step was asked to stop (RequestStepExit) and nothing was done.
  bool Step(bool* updated);
  // The timing part of a step (state kUpdate or kUpdated), see the top of the file.
  // With allowSleep false it returns false instead of sleeping.
  bool StepTiming(bool allowSleep);
  // Timing of a demo jump: an update whenever one may run, with no waiting for the
  // clock, and a frame drawn only when `drawNow` or a second passed since the last
  // one. Same state machine as StepTiming, so the updates are the same ones.
  bool StepFastForward(bool allowSleep, bool drawNow);
  // Timing with no updates (a played demo is over): draws what is dirty, then sleeps
  // one frame time.
  bool StepIdle(bool allowSleep);
  // Makes every further Step return false at once, until ClearStepExit.
  void RequestStepExit() { mExitStep = true; }
  void ClearStepExit() { mExitStep = false; }
  StepState GetStepState() const { return mStepState; }
  // How many steps are running inside each other (modal dialogs step the loop).
  int GetStepDepth() const { return mStepDepth; }

  // [SECTION] Drawing pace (called by the host's DrawFrame)
  // Marks the tree as drawn without a present (nothing due, or the screen is blanked).
  // Returns false, the result of such a draw.
  bool SkipDraw();
  // After the tree drew: whether this frame is presented. It is when the tree changed
  // or `forced` is set, and the earliest time of the next present is reached; an
  // unchanged frame is never presented (a damaged window asks with WM_PAINT). True
  // counts the draw; `drawStart` is the tick at which the tree began drawing.
  bool BeginPresent(uint32_t drawStart, bool changed, bool forced);
  // Sleeps until `periodMs` passed since the last present (software vertical sync).
  void WaitForPeriodSinceLastPresent(uint32_t periodMs);
  // Brackets the present itself. `loadingRunning` spaces presents by at least
  // max(draw time, 15) + 35 ms so that the loading thread gets the processor.
  void MarkPresentStart();
  void EndPresent(uint32_t drawStart, bool loadingRunning);
  // True while the tree draws (a repaint request then must not present a half frame).
  bool IsDrawing() const { return mDrawing; }
  void SetDrawing(bool drawing) { mDrawing = drawing; }

  // [SECTION] Time
  // Owed time is dropped, e.g. after a modal OS box or a window drag.
  void ResetElapsed();
  // Counts one update (and one that changed the tree); the update count is the engine's
  // time stamp.
  void CountUpdate() { mUpdateCount++; }
  void CountChangedUpdate() { mChangedUpdateCount++; }

  // [SECTION] Deferred deletes
  // Deletes the widget once the step that asked has returned: a nested step never runs
  // a deletion asked for at an outer depth. Asking twice deletes once. Ownership passes
  // to the loop.
  void DeferDelete(Widget* widget);
  // Deletes the entries of the current depth and deeper (a widget in a tree is taken
  // out of its parent first). Deletions queued meanwhile are handled too.
  void ProcessDeferredDeletes();
  // Deletes every entry whatever its depth (tear-down).
  void DeleteAllDeferred();

  // [SECTION] Settings and statistics
  int mFrameTime = 10;             // ms per update at speed factor 1
  double mUpdateMultiplier = 1.0;  // speed factor; 0 (or paused) stops updates and draws
  bool mPaused = false;
  SingleStep mSingleStep = SingleStep::kOff;

  int GetUpdateCount() const { return mUpdateCount; }
  int GetChangedUpdateCount() const { return mChangedUpdateCount; }
  int GetDrawCount() const { return mDrawCount; }
  int64_t GetDrawTimeMs() const { return mDrawTimeMs; }
  int GetScreenBltMs() const { return mScreenBltMs; }
  int GetSleepCount() const { return mSleepCount; }
  // While positive (ms), time that passes is not caught up with extra updates.
  void SetNoCatchUp(int ms) { mNoCatchUpCountdownMs = ms; }

  static constexpr double kMaxElapsedMs = 200.0;

 private:
  // Keeps the step depth raised for the lifetime of one step, whatever path it leaves by.
  class StepDepthGuard {
   public:
    explicit StepDepthGuard(int& depth) : mDepth(depth) { ++mDepth; }
    ~StepDepthGuard() { --mDepth; }
    StepDepthGuard(const StepDepthGuard&) = delete;
    StepDepthGuard& operator=(const StepDepthGuard&) = delete;

   private:
    int& mDepth;
  };

  // Adds the time since the last call to the owed time (capped at kMaxElapsedMs).
  void AccumulateElapsed(uint32_t now);
  uint32_t Now() { return mClock.GetTickCount(); }

  Clock& mClock;
  FrameLoopHost& mHost;

  StepState mStepState = StepState::kPumpMessages;
  int mStepDepth = 0;
  bool mExitStep = false;

  double mElapsedMs = 0;  // owed time, capped at kMaxElapsedMs
  uint32_t mLastTimeCheck = 0;
  bool mFirstTimeCheck = true;
  int mNoCatchUpCountdownMs = 0;
  int mUpdatesSinceDraw = 0;
  bool mDrawReady = true;
  bool mDrawing = false;
  uint32_t mLastDrawTick = 0;  // tick of the last present
  uint32_t mNextDrawTick = 0;  // earliest tick of the next present
  uint32_t mPresentStart = 0;
  uint32_t mLastFastDraw = 0;  // tick of the last frame drawn while fast-forwarding

  int mUpdateCount = 0;
  int mChangedUpdateCount = 0;
  int mDrawCount = 0;
  int64_t mDrawTimeMs = 0;
  int mScreenBltMs = 0;
  int mSleepCount = 0;

  struct DeferredDelete {
    Widget* mWidget;
    int mDepth;
  };
  std::vector<DeferredDelete> mDeferredDeletes;
  bool mProcessingDeferredDeletes = false;
};

}  // namespace Kivo
