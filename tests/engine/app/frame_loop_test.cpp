// FrameLoop alone on a fake clock: the order of the step states, the step depth on every
// way out of a step, the update rate and its catch-up cap, the draw budget, the stopped
// clock, the draw pace and the deferred deletes by depth.
#include "engine/app/frame_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/null/fake_clock.h"
#include "engine/widgets/widget.h"

namespace Kivo::test {
namespace {

// Counts what the loop asks for; an update is always possible, a draw presents when the
// test says the tree changed.
class FakeHost : public FrameLoopHost {
 public:
  FakeClock mClock;
  FrameLoop mLoop{mClock, *this};

  int mQueued = 0;  // messages waiting
  int mPumps = 0;
  int mUpdates = 0;
  int mFractions = 0;
  int mDraws = 0;
  int mPresents = 0;
  bool mTreeChanged = false;
  bool mLoadingFinished = true;
  bool mYield = false;
  std::vector<int> mDepthSeen;       // step depth inside each host call
  std::function<void()> mOnUpdate;   // runs inside the next update, once

  bool PumpMessages() override {
    mPumps++;
    mDepthSeen.push_back(mLoop.GetStepDepth());
    if (mQueued > 0) mQueued--;
    return mQueued > 0;
  }
  bool StepTiming(bool allowSleep) override { return mLoop.StepTiming(allowSleep); }
  bool TryUpdateFrames() override {
    mUpdates++;
    mLoop.CountUpdate();
    mDepthSeen.push_back(mLoop.GetStepDepth());
    if (mOnUpdate) {
      std::function<void()> once = std::move(mOnUpdate);
      mOnUpdate = nullptr;
      once();
    }
    return true;
  }
  void UpdateFraction(double) override { mFractions++; }
  bool DrawFrame() override {
    mDraws++;
    uint32_t start = mClock.GetTickCount();
    if (!mLoop.BeginPresent(start, mTreeChanged, false)) return false;
    mLoop.MarkPresentStart();
    mPresents++;
    mLoop.EndPresent(start, !mLoadingFinished);
    return true;
  }
  bool IsLoadingFinished() const override { return mLoadingFinished; }
  bool ShouldYieldToLoader() const override { return mYield; }

  // Steps until an update ran (as the application's UpdateApp does).
  void UpdateOnce() {
    bool updated = false;
    while (mLoop.Step(&updated) && !updated) {
    }
  }
};

TEST(FrameLoopTest, StatesRunPumpThenUpdateThenFinishThenPumpAgain) {
  FakeHost host;
  host.mQueued = 2;
  bool updated = false;
  struct Expect {
    StepState mAfter;
    int mPumps;
    int mDraws;
    int mSleeps;
    int mUpdates;
  };
  // Nothing is owed at first: the first timing step draws (a frame is ready from the
  // start), the next one sleeps the frame time, and then the update is due.
  const Expect steps[] = {
      {StepState::kPumpMessages, 1, 0, 0, 0},  // one message left
      {StepState::kUpdate, 2, 0, 0, 0},        // queue empty
      {StepState::kDone, 2, 1, 0, 0},          // nothing owed: draw
      {StepState::kUpdate, 3, 1, 0, 0},
      {StepState::kDone, 3, 1, 1, 0},          // nothing owed, nothing to draw: sleep
      {StepState::kUpdate, 4, 1, 1, 0},
      {StepState::kUpdated, 4, 1, 1, 1},       // 10 ms owed: update
      {StepState::kDone, 4, 1, 1, 1},          // the update is finished
      {StepState::kUpdate, 5, 1, 1, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_TRUE(host.mLoop.Step(&updated));
    EXPECT_EQ(host.mLoop.GetStepState(), steps[i].mAfter);
    EXPECT_EQ(host.mPumps, steps[i].mPumps);
    EXPECT_EQ(host.mDraws, steps[i].mDraws);
    EXPECT_EQ(host.mClock.GetSleepCount(), steps[i].mSleeps);
    EXPECT_EQ(host.mUpdates, steps[i].mUpdates);
    EXPECT_EQ(updated, steps[i].mAfter == StepState::kUpdated);
  }
  EXPECT_EQ(host.mFractions, 1) << "the update is finished with one whole fraction";
}

TEST(FrameLoopTest, StepDepthIsRestoredOnEveryWayOut) {
  const struct {
    const char* mName;
    SingleStep mSingleStep;
    bool mQueued;
  } cases[] = {
      {"pumping messages", SingleStep::kOff, true},
      {"timing step", SingleStep::kOff, false},
      {"single step requested", SingleStep::kStepRequested, false},
      {"single step waiting", SingleStep::kWaiting, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    FakeHost host;
    host.mQueued = c.mQueued ? 5 : 0;
    if (!c.mQueued) {
      bool updated = false;
      host.mLoop.Step(&updated);  // empty queue: on to the timing states
    }
    host.mLoop.mSingleStep = c.mSingleStep;
    host.mDepthSeen.clear();
    bool updated = false;
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(host.mLoop.Step(&updated));
      EXPECT_EQ(host.mLoop.GetStepDepth(), 0);
    }
    for (int depth : host.mDepthSeen) EXPECT_EQ(depth, 1) << "host calls run inside the step";
  }
}

TEST(FrameLoopTest, NestedStepsCountTheirDepthAndAnExitRequestStopsSteps) {
  FakeHost host;
  std::vector<int> innerDepths;
  host.mOnUpdate = [&] {
    bool updated = false;
    for (int i = 0; i < 3; ++i) {
      host.mLoop.Step(&updated);
      innerDepths.push_back(host.mLoop.GetStepDepth());
    }
  };
  for (int i = 0; i < 5; ++i) host.UpdateOnce();
  EXPECT_EQ(innerDepths, (std::vector<int>{1, 1, 1})) << "a nested step returns to depth 1";
  EXPECT_EQ(host.mLoop.GetStepDepth(), 0);

  host.mLoop.RequestStepExit();
  int pumps = host.mPumps, updates = host.mUpdates;
  bool updated = true;
  EXPECT_FALSE(host.mLoop.Step(&updated));
  EXPECT_FALSE(updated);
  EXPECT_EQ(host.mPumps, pumps);
  EXPECT_EQ(host.mUpdates, updates);
  host.mLoop.ClearStepExit();
  EXPECT_TRUE(host.mLoop.Step(&updated));
}

TEST(FrameLoopTest, UpdateRateFollowsFrameTimeAndSpeedFactor) {
  const struct {
    int mFrameTime;
    double mSpeed;
    int mUpdatesPerSecond;
  } cases[] = {{10, 1.0, 100}, {10, 0.5, 50}, {10, 2.0, 200}, {20, 1.0, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mFrameTime) + " ms x " + std::to_string(c.mSpeed));
    FakeHost host;
    host.mLoop.mFrameTime = c.mFrameTime;
    host.mLoop.mUpdateMultiplier = c.mSpeed;
    for (int i = 0; i < 10; ++i) host.UpdateOnce();  // settle
    uint32_t start = host.mClock.GetTickCount();
    int updates = host.mUpdates;
    while (host.mClock.GetTickCount() - start < 1000) host.UpdateOnce();
    EXPECT_NEAR(host.mUpdates - updates, c.mUpdatesPerSecond, 2);
  }
}

TEST(FrameLoopTest, CatchUpIsCappedAndTheDrawBudgetHoldsOnlyAfterLoading) {
  // After a long stall 200 ms are owed (20 updates). Once loading finished, a draw comes
  // after at most ceil(10 x speed) updates; while loading, the owed updates run back to back.
  for (bool loadingFinished : {true, false}) {
    SCOPED_TRACE(loadingFinished ? "loading finished" : "loading");
    FakeHost host;
    host.mLoadingFinished = loadingFinished;
    for (int i = 0; i < 10; ++i) host.UpdateOnce();
    host.mClock.AdvanceTime(5000);

    int sleeps = host.mClock.GetSleepCount();
    int longestRun = 0, run = 0, caughtUp = 0;
    int draws = host.mDraws;
    bool updated = false;
    while (host.mClock.GetSleepCount() == sleeps && caughtUp < 1000) {
      int before = host.mUpdates;
      host.mLoop.Step(&updated);
      if (host.mUpdates != before) {
        caughtUp++;
        run++;
        longestRun = std::max(longestRun, run);
      }
      if (host.mDraws != draws) {
        draws = host.mDraws;
        run = 0;
      }
    }
    EXPECT_GE(caughtUp, 19);
    EXPECT_LE(caughtUp, 21) << "owed time is capped at 200 ms";
    if (loadingFinished)
      EXPECT_LE(longestRun, 10) << "at most ten updates between two draws";
    else
      EXPECT_GE(longestRun, 19) << "while loading, owed updates are not broken up by draws";
  }
}

TEST(FrameLoopTest, StoppedClockSleepsAFrameAndDoesNotCatchUpAfterwards) {
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "speed 0");
    FakeHost host;
    for (int i = 0; i < 5; ++i) host.UpdateOnce();
    if (paused)
      host.mLoop.mPaused = true;
    else
      host.mLoop.mUpdateMultiplier = 0;
    int updates = host.mUpdates, draws = host.mDraws;
    uint32_t start = host.mClock.GetTickCount();
    bool updated = false;
    for (int i = 0; i < 40; ++i) host.mLoop.Step(&updated);
    EXPECT_EQ(host.mUpdates, updates);
    EXPECT_EQ(host.mDraws, draws);
    EXPECT_GE(host.mClock.GetTickCount() - start, 200u) << "a stopped clock sleeps, never spins";
    EXPECT_EQ(host.mLoop.StepTiming(false), false) << "no sleep allowed: reports no progress";

    host.mLoop.mPaused = false;
    host.mLoop.mUpdateMultiplier = 1.0;
    host.mClock.AdvanceTime(1000);
    int before = host.mUpdates;
    for (int i = 0; i < 6; ++i) host.mLoop.Step(&updated);
    EXPECT_LE(host.mUpdates - before, 1) << "the stopped time is not caught up";
  }
}

TEST(FrameLoopTest, PresentsOnlyWhenChangedOrForcedAndSpacesThemWhileLoading) {
  FakeHost host;
  uint32_t t = host.mClock.GetTickCount();
  EXPECT_FALSE(host.mLoop.BeginPresent(t, false, false)) << "nothing changed, nothing forced";
  EXPECT_TRUE(host.mLoop.BeginPresent(t, false, true)) << "forced (cursor image changed)";
  host.mLoop.MarkPresentStart();
  host.mLoop.EndPresent(t, false);
  EXPECT_TRUE(host.mLoop.BeginPresent(t, true, false));
  host.mLoop.MarkPresentStart();
  host.mLoop.EndPresent(t, false);
  host.mClock.AdvanceTime(999);
  EXPECT_FALSE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), false, false));
  host.mClock.AdvanceTime(1);
  EXPECT_FALSE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), false, false))
      << "a second without a change presents nothing (a damaged window asks with WM_PAINT)";
  host.mClock.AdvanceTime(60000);
  EXPECT_FALSE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), false, false))
      << "nor does a minute";
  EXPECT_TRUE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), true, false));
  EXPECT_EQ(host.mLoop.GetDrawCount(), 3);

  // While loading, each present moves the earliest next one by max(draw time, 15) + 35
  // ms: a 5 ms draw waits 50 ms.
  host.mLoop.MarkPresentStart();
  uint32_t t0 = host.mClock.GetTickCount();
  host.mLoop.EndPresent(t0, true);  // the earliest time was long past: now
  EXPECT_TRUE(host.mLoop.BeginPresent(t0, true, false));
  host.mLoop.MarkPresentStart();
  host.mClock.AdvanceTime(5);
  host.mLoop.EndPresent(t0, true);
  host.mClock.AdvanceTime(44);
  EXPECT_FALSE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), true, false));
  host.mClock.AdvanceTime(1);
  EXPECT_TRUE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), true, false));
  // Without loading the next present may follow at once.
  host.mLoop.MarkPresentStart();
  host.mLoop.EndPresent(host.mClock.GetTickCount(), false);
  EXPECT_TRUE(host.mLoop.BeginPresent(host.mClock.GetTickCount(), true, false));
}

TEST(FrameLoopTest, WaitForPeriodSleepsOnlyTheRestOfThePeriod) {
  FakeHost host;
  host.mLoop.MarkPresentStart();
  host.mClock.AdvanceTime(6);
  uint32_t before = host.mClock.GetTickCount();
  host.mLoop.WaitForPeriodSinceLastPresent(16);
  EXPECT_EQ(host.mClock.GetTickCount() - before, 10u);
  before = host.mClock.GetTickCount();
  host.mLoop.WaitForPeriodSinceLastPresent(16);
  EXPECT_EQ(host.mClock.GetTickCount(), before) << "the period has passed: no sleep";
}

// Deletion bookkeeping for the deferred-delete tests.
class Tracked : public Widget {
 public:
  Tracked(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
  ~Tracked() override {
    mLog->push_back(mName);
    if (mOnDelete) mOnDelete();
  }
  std::vector<std::string>* mLog;
  std::string mName;
  std::function<void()> mOnDelete;
};

TEST(FrameLoopTest, DeferredDeletesRunAtTheirDepthOnceEvenWhenQueuedTwice) {
  FakeHost host;
  std::vector<std::string> log;
  auto* outer = new Tracked(&log, "outer");
  auto* inner = new Tracked(&log, "inner");
  outer->AddWidget(inner);  // deleted while in a parent: it must leave the parent first
  // "outer" is asked for at depth 1, "inner" at depth 2 inside a nested step.
  host.mOnUpdate = [&] {
    host.mLoop.DeferDelete(outer);
    host.mLoop.DeferDelete(outer);
    host.mOnUpdate = [&] { host.mLoop.DeferDelete(inner); };
    for (int i = 0; i < 8 && log.empty(); ++i) {
      bool updated = false;
      host.mLoop.Step(&updated);
    }
    log.push_back(outer->mWidgets.empty() ? "inner steps done, outer empty"
                                          : "inner steps done, outer still lists inner");
  };
  for (int i = 0; i < 5; ++i) host.UpdateOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "inner steps done, outer empty", "outer"}))
      << "the nested step deletes its own request only; the outer one waits";

  // A deletion that queues another (a parent deleting its child later) runs both.
  log.clear();
  auto* parent = new Tracked(&log, "parent");
  parent->mOnDelete = [&] { host.mLoop.DeferDelete(new Tracked(&log, "queued")); };
  host.mLoop.DeferDelete(parent);
  host.mLoop.ProcessDeferredDeletes();
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "queued"}));
}

}  // namespace
}  // namespace Kivo::test
