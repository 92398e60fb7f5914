// The window side of the application: queue rules, Alt+Enter, focus and minimise with
// automatic muting, mouse mapping, URL opening outcomes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Fixture around an initialised TestApp: Send calls the window procedure directly, and ProcessAll
// drains the queue it fills.
class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->Initialize();
  }
  // Runs queued messages one at a time until ProcessQueuedMessage reports that none is left.
  void ProcessAll() {
    while (mApp->ProcessQueuedMessage()) {
    }
  }
  // Every message is addressed to the main window; wparam and lparam default to 0.
  void Send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    mApp->HandleWindowMessage(PlatformMessage{kMainWindowId, message, wparam, lparam});
  }

  TestPlatform mPlatform;
  TestRegistry mRegistry;
  std::unique_ptr<TestApp> mApp;
};

// One case: the messages sent to the window procedure, in order, and the queue contents expected
// afterwards.
struct QueueCase {
  const char* mName;
  std::vector<uint32_t> mSent;
  std::vector<uint32_t> mQueued;
};

TEST(WindowInputQueueTest, QueueRules) {
  const QueueCase cases[] = {
      {"two timers in a row queue once", {WM_TIMER, WM_TIMER}, {WM_TIMER}},
      {"a timer after other input queues again",
       {WM_TIMER, WM_KEYDOWN, WM_TIMER},
       {WM_TIMER, WM_KEYDOWN, WM_TIMER}},
      {"nothing after a close", {WM_CLOSE, WM_KEYDOWN, WM_TIMER, WM_CLOSE}, {WM_CLOSE}},
      {"display change waits once", {WM_DISPLAYCHANGE, WM_KEYDOWN, WM_DISPLAYCHANGE},
       {WM_DISPLAYCHANGE, WM_KEYDOWN}},
      {"colour change and display change share one slot",
       {WM_SYSCOLORCHANGE, WM_DISPLAYCHANGE},
       {WM_SYSCOLORCHANGE}},
      {"window-procedure-only messages are not queued",
       {WM_PAINT, WM_SETCURSOR, WM_ERASEBKGND, WM_MOUSEMOVE},
       {WM_MOUSEMOVE}},
  };
  // Each case builds its own app without calling Initialize and inspects the queue without
  // processing it.
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TestPlatform platform;
    TestRegistry registry;
    TestApp app(platform, &registry.mStore);
    for (uint32_t message : c.mSent)
      app.HandleWindowMessage(PlatformMessage{kMainWindowId, message, 0, 0});
    std::vector<uint32_t> queued;
    // Only the message codes are compared, in queue order.
    for (const QueuedMessage& m : app.GetMessageQueue()) queued.push_back(m.mMessage);
    EXPECT_EQ(queued, c.mQueued);
  }
}

// While a popup is open in full screen a key down is dropped rather than queued; after EndPopup
// the same key queues normally.
TEST_F(WindowInputTest, NothingIsQueuedWhileAPopupIsUp) {
  mApp->GetMainWindow().SetWindowedNow(false);  // popups block input only in full screen
  mApp->BeginPopup();
  Send(WM_KEYDOWN, 'A');
  EXPECT_TRUE(mApp->GetMessageQueue().empty());
  mApp->EndPopup();
  Send(WM_KEYDOWN, 'A');
  EXPECT_EQ(mApp->GetMessageQueue().size(), 1u);
}

TEST_F(WindowInputTest, QueuedCloseShutsDown) {
  Send(WM_CLOSE);
  // The close takes effect only when the queue is processed.
  EXPECT_FALSE(mApp->IsShutDown()) << "the window procedure only queues the close";
  ProcessAll();
  EXPECT_TRUE(mApp->IsShutDown());
}

struct AltEnterCase {
  const char* mName;
  bool mDesktopTooSmall;  // start-up forces full screen
  bool mTriedWindowed;    // full screen failed earlier, the window is the fallback
  bool mToggles;
};

// Alt+Enter switches between windowed and full screen, except when start-up forced full screen
// because the desktop was too small, or when windowed mode is the fallback after full screen
// failed.
TEST(WindowInputAltEnterTest, TogglesUnlessTheModeWasForced) {
  const AltEnterCase cases[] = {
      {"plain", false, false, true},
      {"forced into full screen", true, false, false},
      {"fell back to windowed", false, true, false},
  };
  for (const AltEnterCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TestPlatform platform;
    // A 640 x 480 work area is smaller than the app's 800 x 600 size, which is the case where
    // start-up is expected to choose full screen.
    if (c.mDesktopTooSmall) platform.SetDesktopWorkArea(Rect(0, 0, 640, 480));
    TestRegistry registry;
    TestApp app(platform, &registry.mStore);
    app.Initialize();
    app.GetMainWindow().SetTriedWindowed(c.mTriedWindowed);
    const bool windowedBefore = app.IsWindowed();
    EXPECT_EQ(windowedBefore, !c.mDesktopTooSmall);

    // Alt and then Return go in as system key downs, and the queue is drained so that any mode
    // switch has happened before the checks run.
    auto altEnter = [&] {
      app.HandleWindowMessage(PlatformMessage{kMainWindowId, WM_SYSKEYDOWN, VK_MENU, 0});
      app.HandleWindowMessage(PlatformMessage{kMainWindowId, WM_SYSKEYDOWN, VK_RETURN, 0});
      while (app.ProcessQueuedMessage()) {
      }
    };
    altEnter();
    EXPECT_EQ(app.IsWindowed(), c.mToggles ? !windowedBefore : windowedBefore);
    // The platform's full-screen state has to match the app's in every case.
    EXPECT_EQ(platform.IsFullscreen(), !app.IsWindowed());
    if (c.mToggles) {
      EXPECT_FALSE(app.GetWidgetManager()->IsKeyDown(VK_MENU))
          << "the mode switch clears the held keys";
      altEnter();
      EXPECT_EQ(app.IsWindowed(), windowedBefore) << "a second Alt+Enter goes back";
      EXPECT_EQ(platform.IsFullscreen(), !windowedBefore);
    }
  }
}

// A maximise message makes the app go full screen rather than just making the window larger.
TEST_F(WindowInputTest, MaximisingGoesFullscreen) {
  Send(WM_SIZE, SIZE_MAXIMIZED);
  ProcessAll();
  EXPECT_FALSE(mApp->IsWindowed());
  EXPECT_TRUE(mPlatform.IsFullscreen());
}

// Minimising adds an automatic mute that is saved as 0; restoring removes it and sends the chosen
// 0.85 back to the music.
TEST_F(WindowInputTest, MinimiseMutesAutomaticallyAndIsNotSaved) {
  ASSERT_FALSE(mApp->IsMuted());
  Send(WM_SIZE, SIZE_MINIMIZED);
  ProcessAll();
  EXPECT_TRUE(mApp->IsMinimized());
  EXPECT_FALSE(mApp->IsActive());
  EXPECT_TRUE(mApp->IsMuted());
  EXPECT_EQ(mApp->Music()->GetVolume(), 0.0) << "muted music plays at 0";
  EXPECT_EQ(mApp->GetMusicVolume(), 0.85) << "the chosen volume is kept";

  mApp->SaveSettings();
  EXPECT_EQ(mRegistry.Dword("Muted"), 0u) << "a mute caused by minimising is never saved";

  Send(WM_SIZE, SIZE_RESTORED);
  ProcessAll();
  EXPECT_TRUE(mApp->IsActive());
  EXPECT_FALSE(mApp->IsMuted());
  EXPECT_EQ(mApp->Music()->GetVolume(), 0.85);
}

// A user mute stays through a minimise and restore, is saved as 1, and a new app reading the same
// store starts muted.
TEST_F(WindowInputTest, UserMuteSurvivesMinimiseAndIsSaved) {
  mApp->Mute(false);
  Send(WM_SIZE, SIZE_MINIMIZED);
  ProcessAll();
  Send(WM_SIZE, SIZE_RESTORED);
  ProcessAll();
  EXPECT_TRUE(mApp->IsMuted()) << "restoring undoes only the automatic mutes";
  EXPECT_EQ(mApp->GetMuteCount(), 1);
  EXPECT_EQ(mApp->GetAutoMuteCount(), 0);
  mApp->SaveSettings();
  EXPECT_EQ(mRegistry.Dword("Muted"), 1u);

  // The first app is destroyed before the second one is built on the same platform and store.
  mApp.reset();
  TestApp next(mPlatform, &mRegistry.mStore);
  next.LoadSettings();
  EXPECT_EQ(next.GetMuteCount(), 1) << "the next run starts muted";
}

// Losing focus mutes and also releases mouse capture, held keys and held buttons; regaining focus
// unmutes.
TEST_F(WindowInputTest, FocusLossMutesAndReleasesHeldInput) {
  auto* widget = new Widget;
  widget->Resize(0, 0, 800, 600);
  mApp->GetWidgetManager()->AddWidget(widget);
  // A button press over the full-size widget and a key press are pushed to the platform; StepApp
  // takes them in and ProcessAll handles them.
  mPlatform.PushMouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  mPlatform.PushKey('A', true);
  mApp->StepApp();
  ProcessAll();
  ASSERT_TRUE(mPlatform.HasCapture());
  ASSERT_TRUE(mApp->GetWidgetManager()->IsKeyDown('A'));

  // wparam 0 deactivates the app and 1 activates it; the focus flag changes straight away, while
  // the mute and release wait for the queue.
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_FALSE(mApp->HasFocus()) << "focus flag changes in the window procedure at once";
  ProcessAll();
  EXPECT_TRUE(mApp->IsMuted());
  EXPECT_FALSE(mPlatform.HasCapture());
  EXPECT_FALSE(mApp->GetWidgetManager()->IsKeyDown('A'));
  EXPECT_EQ(mApp->GetWidgetManager()->mDownButtons, 0);

  Send(WM_ACTIVATEAPP, 1);
  ProcessAll();
  EXPECT_FALSE(mApp->IsMuted());
  // The widget is deleted through the app's deferred delete rather than directly, and the pending
  // deletes are then run at once.
  mApp->DeferDelete(widget);  // top-level widgets belong to whoever added them
  mApp->ProcessDeferredDeletes();
}

// Widget that keeps the last position passed to MouseMove, with -1 meaning none yet.
class MoveRecorder : public Widget {
 public:
  void MouseMove(int x, int y) override {
    mX = x;
    mY = y;
  }
  int mX = -1;
  int mY = -1;
};

TEST_F(WindowInputTest, MouseIsMappedThroughTheLetterbox) {
  auto* widget = new MoveRecorder;
  widget->Resize(0, 0, 800, 600);
  mApp->GetWidgetManager()->AddWidget(widget);
  // An 800 x 600 picture in a 1000 x 600 client area sits at x = 100.
  mPlatform.SetClientSize(1000, 600);
  mPlatform.PushMouse(WM_MOUSEMOVE, 500, 300);
  mPlatform.PushMouse(WM_MOUSEMOVE, 150, 30);
  for (int i = 0; i < 4; ++i) mApp->StepApp();
  ProcessAll();
  // The last move, at (150, 30) in client coordinates, maps to (50, 30): x loses the 100-pixel bar
  // on the left, and y is unchanged because both heights are 600.
  EXPECT_EQ(widget->mX, 50);
  EXPECT_EQ(widget->mY, 30);
  mApp->DeferDelete(widget);
  mApp->ProcessDeferredDeletes();
}

// Opening the same pending URL again returns true without a second open; losing focus while
// pending counts as success and clears it; with the platform failing, the open returns false,
// leaves nothing pending and does not shut down.
TEST_F(WindowInputTest, OpenUrlOutcomes) {
  EXPECT_TRUE(mApp->OpenUrl("https://example.org/a", false));
  EXPECT_TRUE(mApp->OpenUrl("https://example.org/a", false));
  EXPECT_EQ(mPlatform.GetOpenedUrls().size(), 1u) << "the same pending URL is not opened again";
  EXPECT_TRUE(mApp->IsUrlPending());

  // Focus lost while pending: the browser came up.
  Send(WM_ACTIVATEAPP, 0);
  ProcessAll();
  EXPECT_FALSE(mApp->IsUrlPending());

  mPlatform.FailUrls(true);
  EXPECT_FALSE(mApp->OpenUrl("https://example.org/b", true));
  EXPECT_FALSE(mApp->IsUrlPending());
  EXPECT_FALSE(mApp->IsShutDown()) << "a failed open never shuts down";
}

// When shutdown was requested, the focus loss that completes the pending open also shuts the app
// down.
TEST_F(WindowInputTest, OpenUrlWithShutdownAfterEndsOnSuccess) {
  ASSERT_TRUE(mApp->OpenUrl("https://example.org/c", true));
  Send(WM_ACTIVATEAPP, 0);
  ProcessAll();
  EXPECT_TRUE(mApp->IsShutDown());
}

// If the window keeps focus, a pending open is given up only once the fake clock reaches 12
// seconds.
TEST_F(WindowInputTest, OpenUrlFailsAfterTwelveSecondsWithFocus) {
  ASSERT_TRUE(mApp->OpenUrl("https://example.org/d", false));
  // Timer ticks every 10 ms with the window keeping focus.
  mApp->SetRunning(true);
  // The loop stops as soon as the URL is no longer pending and gives up after 13 s; the clock must
  // then read at least 12000 ms.
  for (int t = 0; t < 13000 && mApp->IsUrlPending(); t += 10) {
    mPlatform.AdvanceTime(10);
    Send(WM_TIMER, 1);
    ProcessAll();
  }
  EXPECT_FALSE(mApp->IsUrlPending());
  EXPECT_GE(mPlatform.GetFakeClock().GetTickCount(), 12000u);
}

}  // namespace
}  // namespace Kivo::test
