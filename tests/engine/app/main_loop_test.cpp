// The main loop on the null platform: fixed-rate timing, catch-up cap, stopped clock,
// deferred deletes by step depth, loading progress and the loading-time draw throttle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Marks itself dirty on every update so that every draw opportunity presents.
class BusyWidget : public Widget {
 public:
  void Update() override {
    Widget::Update();
    MarkDirty();
  }
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->Initialize();
  }
  FakeClock& Clock() { return mPlatform.GetFakeClock(); }

  TestPlatform mPlatform;
  TestRegistry mRegistry;
  std::unique_ptr<TestApp> mApp;
};

TEST_F(MainLoopTest, RunsOneUpdatePerFrameTime) {
  for (int i = 0; i < 10; ++i) mApp->UpdateApp();  // settle
  uint32_t start = Clock().GetTickCount();
  int updates = mApp->GetUpdateCount();
  for (int i = 0; i < 100; ++i) mApp->UpdateApp();
  EXPECT_EQ(mApp->GetUpdateCount() - updates, 100);
  EXPECT_NEAR(static_cast<int>(Clock().GetTickCount() - start), 1000, 10)
      << "100 updates should take one second of clock time at 10 ms per update";
}

TEST_F(MainLoopTest, StallIsCaughtUpWithAtMostTwentyUpdates) {
  for (int i = 0; i < 10; ++i) mApp->UpdateApp();
  mPlatform.AdvanceTime(5000);  // the machine stalls for five seconds

  // Catch-up updates run back to back without sleeping; count them.
  int sleeps = Clock().GetSleepCount();
  int caughtUp = 0;
  while (Clock().GetSleepCount() == sleeps && caughtUp < 1000) {
    int before = mApp->GetUpdateCount();
    mApp->UpdateApp();
    if (Clock().GetSleepCount() == sleeps) caughtUp += mApp->GetUpdateCount() - before;
  }
  EXPECT_LE(caughtUp, 20) << "the elapsed time is capped at 200 ms";
  EXPECT_GE(caughtUp, 19);

  // Then the normal rate again.
  uint32_t start = Clock().GetTickCount();
  int updates = mApp->GetUpdateCount();
  while (Clock().GetTickCount() - start < 1000) mApp->UpdateApp();
  EXPECT_NEAR(mApp->GetUpdateCount() - updates, 100, 2);
}

TEST_F(MainLoopTest, SpeedFactorZeroStopsUpdatesAndDrawsButNotMessages) {
  auto* widget = new BusyWidget;
  widget->Resize(0, 0, 100, 100);
  mApp->GetWidgetManager()->AddWidget(widget);
  for (int i = 0; i < 5; ++i) mApp->UpdateApp();

  mApp->SetUpdateMultiplier(0);
  int updates = mApp->GetUpdateCount();
  int draws = mApp->GetDrawCount();
  mPlatform.PushKey('A', true);
  for (int i = 0; i < 50; ++i) mApp->StepApp();

  EXPECT_EQ(mApp->GetUpdateCount(), updates);
  EXPECT_EQ(mApp->GetDrawCount(), draws);
  EXPECT_TRUE(mApp->GetWidgetManager()->IsKeyDown('A')) << "the key message was not processed";
  EXPECT_TRUE(mApp->GetMessageQueue().empty());
  EXPECT_GT(Clock().GetSleepCount(), 0) << "a stopped clock must not spin";

  mApp->SetUpdateMultiplier(1.0);
  mApp->UpdateApp();
  EXPECT_EQ(mApp->GetUpdateCount(), updates + 1);
  mApp->DeferDelete(widget);  // top-level widgets belong to whoever added them
  mApp->ProcessDeferredDeletes();
}

// Deletes itself from its own Update and records whether it was still alive when the
// request returned (the handler goes on using the object after asking).
struct SelfDeleteRecord {
  bool mDeleted = false;
  bool mAliveAfterRequest = false;
};

class SelfDeletingWidget : public Widget {
 public:
  explicit SelfDeletingWidget(SelfDeleteRecord* record) : mRecord(record) {}
  ~SelfDeletingWidget() override { mRecord->mDeleted = true; }
  void Update() override {
    Widget::Update();
    if (mRequested) return;
    mRequested = true;
    gAppInstance->DeferDelete(this);
    mRecord->mAliveAfterRequest = !mRecord->mDeleted;
    mUpdateCnt++;  // touches this object after the request
  }
  SelfDeleteRecord* mRecord;
  bool mRequested = false;
};

TEST_F(MainLoopTest, SelfDeleteFromUpdateHappensAfterTheUpdate) {
  SelfDeleteRecord record;
  auto* widget = new SelfDeletingWidget(&record);
  widget->Resize(0, 0, 10, 10);
  mApp->GetWidgetManager()->AddWidget(widget);
  for (int i = 0; i < 3 && !record.mDeleted; ++i) mApp->UpdateApp();
  EXPECT_TRUE(record.mAliveAfterRequest) << "deleted inside its own Update";
  EXPECT_TRUE(record.mDeleted) << "not deleted after the update returned";
  EXPECT_TRUE(mApp->GetWidgetManager()->mWidgets.empty());
}

// On its first update, asks for `victim` to be deleted, then runs inner loop steps (as
// a modal dialog would) and records whether the victim died during them.
class InnerLoopWidget : public Widget {
 public:
  InnerLoopWidget(Widget* victim, bool* victimDeleted)
      : mVictim(victim), mVictimDeleted(victimDeleted) {}
  void Update() override {
    Widget::Update();
    if (mDone) return;
    mDone = true;
    gAppInstance->DeferDelete(mVictim);
    for (int i = 0; i < 30; ++i) gAppInstance->StepApp();
    mDeletedDuringInnerSteps = *mVictimDeleted;
  }
  Widget* mVictim;
  bool* mVictimDeleted;
  bool mDone = false;
  bool mDeletedDuringInnerSteps = true;
};

class Victim : public Widget {
 public:
  explicit Victim(bool* deleted) : mDeleted(deleted) {}
  ~Victim() override { *mDeleted = true; }
  bool* mDeleted;
};

TEST_F(MainLoopTest, InnerStepDoesNotRunAnOuterDepthDelete) {
  bool victimDeleted = false;
  auto* victim = new Victim(&victimDeleted);
  victim->Resize(0, 0, 10, 10);
  auto* looper = new InnerLoopWidget(victim, &victimDeleted);
  looper->Resize(20, 0, 10, 10);
  mApp->GetWidgetManager()->AddWidget(victim);
  mApp->GetWidgetManager()->AddWidget(looper);

  for (int i = 0; i < 3 && !looper->mDone; ++i) mApp->UpdateApp();
  ASSERT_TRUE(looper->mDone);
  EXPECT_FALSE(looper->mDeletedDuringInnerSteps)
      << "a deletion requested at the outer depth ran inside a nested step";
  EXPECT_TRUE(victimDeleted) << "the outer step should delete it once the update returned";
  EXPECT_EQ(mApp->StepDepth(), 0);
  mApp->DeferDelete(looper);
  mApp->ProcessDeferredDeletes();
}

TEST_F(MainLoopTest, DeferDeleteTwiceDeletesOnce) {
  bool deleted = false;
  auto* victim = new Victim(&deleted);
  mApp->GetWidgetManager()->AddWidget(victim);
  mApp->DeferDelete(victim);
  mApp->DeferDelete(victim);
  mApp->ProcessDeferredDeletes();  // a double delete would abort under the sanitizers
  EXPECT_TRUE(deleted);
}

// The loading thread blocks on a gate the test opens.
class LoadingApp : public TestApp {
 public:
  using TestApp::TestApp;
  void LoadingThreadBody() override {
    AddLoadingProgressTotal(4);
    AddLoadingProgressDone(2);
    mHalfway.store(true);
    while (!mGate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AddLoadingProgressDone(2);
  }
  std::atomic<bool> mHalfway{false};
  std::atomic<bool> mGate{false};
};

TEST(MainLoopLoadingTest, ProgressThrottleAndCompletion) {
  TestPlatform platform;
  TestRegistry registry;
  LoadingApp app(platform, &registry.mStore);
  app.Initialize();
  auto* widget = new BusyWidget;
  widget->Resize(0, 0, 50, 50);
  app.GetWidgetManager()->AddWidget(widget);

  EXPECT_EQ(app.GetLoadingProgress(), 0.0) << "nothing started yet";
  app.StartLoadingThread();
  while (!app.mHalfway.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 0.5);

  // While loading, draws are spaced by at least 50 ms although every update is dirty.
  FakeClock& clock = platform.GetFakeClock();
  uint32_t start = clock.GetTickCount();
  int draws = app.GetDrawCount();
  while (clock.GetTickCount() - start < 1000) app.UpdateApp();
  int loadingDraws = app.GetDrawCount() - draws;
  EXPECT_LE(loadingDraws, 21);
  EXPECT_GE(loadingDraws, 15);
  EXPECT_EQ(app.mLoadingFinished, 0);

  app.mGate.store(true);
  for (int i = 0; i < 10000 && !app.IsLoadingHandled(); ++i) {
    app.UpdateApp();
    if (!app.IsLoadingHandled()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(app.IsLoadingHandled());
  EXPECT_EQ(app.mLoadingFinished, 1);
  EXPECT_DOUBLE_EQ(app.GetLoadingProgress(), 1.0);

  // Afterwards the draw rate follows the updates again.
  start = clock.GetTickCount();
  draws = app.GetDrawCount();
  while (clock.GetTickCount() - start < 1000) app.UpdateApp();
  EXPECT_GT(app.GetDrawCount() - draws, 50);
  app.DeferDelete(widget);
  app.ProcessDeferredDeletes();
}

}  // namespace
}  // namespace Kivo::test
