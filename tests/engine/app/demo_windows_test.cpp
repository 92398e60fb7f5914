// The playback windows: "Jump To Time" and "Marker List" opened by their keys during a
// playback, driven by real window messages as a viewer types and clicks, answering with
// a jump target; the played run itself never sees that input and holds still meanwhile.
#include "engine/app/demo_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/demo_file.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/widgets/dialog.h"
#include "engine/widgets/dialog_button.h"
#include "engine/widgets/edit_widget.h"
#include "engine/widgets/list_widget.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// The played game: a screen of one colour that logs every input it gets.
class GameScreen : public Widget {
 public:
  // Fills the whole widget with one colour, Color(10, 120, 30), which is 0x0A781E as an RGB value;
  // the drawing test compares screen pixels against that number to tell the game's picture from
  // the window.
  void Draw(Graphics* g) override {
    g->SetColor(Color(10, 120, 30));
    g->FillRect(0, 0, mWidth, mHeight);
  }
  // Each input override adds one line to mInput, so the fixture's tests can require the log to
  // stay empty, and the replay test can compare two playbacks line by line.
  void MouseMove(int x, int y) override { Log("move", x, y); }
  void MouseDown(int x, int y, int clickCount) override { Log("down", x, y, clickCount); }
  void MouseUp(int x, int y, int clickCount) override { Log("up", x, y, clickCount); }
  void KeyDown(int key) override { Log("key", key); }
  // The cast to unsigned char keeps characters above 127 in the range 0..255 rather than logging
  // them as negative numbers.
  void KeyChar(char c) override { Log("char", static_cast<unsigned char>(c)); }
  void MouseWheel(int steps) override { Log("wheel", steps); }
  std::vector<std::string> mInput;

 private:
  // Builds "<update> <what> <a> <b> <c>", with unused arguments logged as 0; for example,
  // KeyDown(75) at update 33 logs "33 key 75 0 0".
  void Log(const char* what, int a, int b = 0, int c = 0) {
    // Without an app the stamp is -1, which is the case for the fixture's mGame. Only the replay
    // test sets mApp, so only there do equal logs also prove equal timing.
    const int update = mApp != nullptr ? mApp->GetUpdateCount() : -1;
    mInput.push_back(std::to_string(update) + " " + what + " " + std::to_string(a) + " " +
                     std::to_string(b) + " " + std::to_string(c));
  }

 public:
  KivoAppBase* mApp = nullptr;  // stamps the log with the update count; not owned
};

// The recorded run lasts only a few updates, but SetUp writes this value as the file's end, so
// every jump target below is computed against it.
constexpr int kEndUpdate = 50000;  // 500 s at 10 ms an update

// Records a short demo, rewrites its end and markers, and then starts a playback with GameScreen
// filling and focusing the screen, so any input that leaks past the windows would show up in its
// log.
class DemoWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short recorded run (its stream and version are this build's), given a long end
    // and markers out of order.
    {
      TestPlatform platform;
      TestApp recorder(platform, &mRegistry.mStore);
      recorder.ParseCommandLineText("-record -demofile=" + mDemoPath);
      recorder.Initialize();
      recorder.SetRunning(true);
      // The 200-step cap stops the loop if the recorder never reaches update 3.
      for (int i = 0; i < 200 && recorder.GetUpdateCount() < 3; ++i) recorder.StepApp();
    }
    // The recorder's scope has already ended here, so the file is read back after the recorder is
    // gone; it is then edited and saved before playback opens it.
    DemoFile file;
    std::string error;
    ASSERT_TRUE(LoadDemoFile(mDemoPath, "", &file, &error)) << error;
    file.mEndUpdate = kEndUpdate;
    // The markers are stored unsorted (36610, 40, 6100), so the marker list test shows that the
    // window sorts them by update.
    file.mMarkers = {DemoMarker{"boss", 36610}, DemoMarker{"intro", 40}, DemoMarker{"map", 6100}};
    ASSERT_TRUE(SaveDemoFile(mDemoPath, file, &error)) << error;
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->ParseCommandLineText("-play -demofile=" + mDemoPath);
    mApp->Initialize();
    ASSERT_FALSE(mApp->IsShutDown());
    // The game covers the 800x600 logical screen and holds the focus, so keys and clicks would
    // reach it if the windows did not take them.
    mGame.Resize(0, 0, 800, 600);
    mApp->GetWidgetManager()->AddWidget(&mGame);
    mApp->GetWidgetManager()->SetFocus(&mGame);
    mApp->SetRunning(true);
  }
  // mGame is declared after mApp and would be destroyed first, so it is removed from the widget
  // tree and the app is reset while the widget still exists.
  void TearDown() override {
    if (mApp) mApp->GetWidgetManager()->RemoveWidget(&mGame);
    mApp.reset();
  }

  // Steps a fixed number of times and stops early once the app has shut down.
  void Steps(int count) {
    for (int i = 0; i < count && !mApp->IsShutDown(); ++i) mApp->StepApp();
  }
  // Steps until the update count has advanced by `updates`. The large cap only bounds a stalled
  // run, for example while a window holds the playback still.
  void RunUpdates(int updates) {
    const int target = mApp->GetUpdateCount() + updates;
    for (int i = 0; i < 1000000 && mApp->GetUpdateCount() < target; ++i) mApp->StepApp();
  }
  // Steps until the open window closed (its answer is taken when the message is
  // processed, before the next timing step acts on a jump target).
  void StepUntilClosed() {
    for (int i = 0; i < 50 && Windows().IsOpen(); ++i) mApp->StepApp();
  }
  // Queues one WM_CHAR per character and then steps the text length plus four, which gives the
  // queued characters room to be handled.
  void Type(const std::string& text) {
    for (char c : text) mPlatform.PushMessage(WM_CHAR, static_cast<uint8_t>(c));
    Steps(text.size() + 4);
  }
  // Only queues the characters; the caller steps afterwards, usually through StepUntilClosed.
  void PushType(const std::string& text) {
    for (char c : text) mPlatform.PushMessage(WM_CHAR, static_cast<uint8_t>(c));
  }
  // A click at the middle of `widget` (logical px of the screen), queued as the window's
  // mouse messages.
  void PushClickOn(Widget* widget) {
    // Absolute position in logical screen pixels; the middle of the widget is then mapped to
    // window coordinates.
    const Point at = widget->GetAbsolutePosition();
    const Point window = LogicalToWindow(at.mX + widget->mWidth / 2, at.mY + widget->mHeight / 2);
    mPlatform.PushMouse(WM_MOUSEMOVE, window.mX, window.mY);
    // The button-down carries MK_LBUTTON in its wParam; the move comes first so the pointer is
    // over the widget when it is pressed.
    mPlatform.PushMouse(WM_LBUTTONDOWN, window.mX, window.mY, MK_LBUTTON);
    mPlatform.PushMouse(WM_LBUTTONUP, window.mX, window.mY);
  }
  // Inverts the widget manager's window-to-logical scaling from mMouseSourceRect to
  // mMouseDestRect. With source 0,0,1600x1200 and dest 0,0,800x600, logical x 401 gives
  // (401*1600+799)/800 = 802, and 802 maps back to 401.
  Point LogicalToWindow(int x, int y) {
    const WidgetManager& tree = *mApp->GetWidgetManager();
    const Rect& s = tree.mMouseSourceRect;
    const Rect& d = tree.mMouseDestRect;
    // An empty destination rect means no scaling is known yet, so logical coordinates are used
    // unchanged.
    if (d.mWidth <= 0 || d.mHeight <= 0) return Point(x, y);
    // Rounded up so that mapping back lands on the same logical px.
    return Point(s.mX + ((x - d.mX) * s.mWidth + d.mWidth - 1) / d.mWidth,
                 s.mY + ((y - d.mY) * s.mHeight + d.mHeight - 1) / d.mHeight);
  }
  // Returns the app's playback windows and records a failure if the app has none.
  DemoWindows& Windows() {
    EXPECT_NE(mApp->GetDemoWindows(), nullptr);
    return *mApp->GetDemoWindows();
  }
  std::string StoredJumpTime() {
    std::string text = "<none>";
    mRegistry.mStore.ReadString("DemoJumpTime", &text);
    return text;
  }
  uint32_t ScreenPixel(int x, int y) {
    MemoryImage* screen = mApp->GetScreenImage();
    // Row-major lookup with the image width as the stride; the alpha byte is masked off.
    return screen->GetBits()[y * screen->GetWidth() + x] & 0xFFFFFF;
  }

  TempDir mData;
  // Members are built in declaration order, so XDG_DATA_HOME points into mData before the
  // registry, the platform and the app exist, and mDemoPath can use mData.
  ScopedEnv mDataHome{"XDG_DATA_HOME", mData.path()};
  TestRegistry mRegistry;
  std::string mDemoPath = mData.File("windows.dmo");
  TestPlatform mPlatform;
  std::unique_ptr<TestApp> mApp;
  GameScreen mGame;
};

TEST_F(DemoWindowsTest, OkJumpsToTheEnteredTimeBeforeTheEnd) {
  // Stored before the window opens, so the box is filled from it.
  mRegistry.mStore.WriteString("DemoJumpTime", "1:30");
  RunUpdates(3);
  // 'J' arrives as a character message and opens "Jump To Time"; the four steps give it time to
  // open.
  mPlatform.PushMessage(WM_CHAR, 'J');
  Steps(4);
  ASSERT_EQ(Windows().GetOpenKind(), DemoWindows::Kind::kJumpToTime);
  EditWidget* edit = Windows().GetTimeEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Windows().GetDialog()->mDialogHeader, "Jump To Time");
  EXPECT_EQ(Windows().GetDialog()->mYesButton->mLabel, "Ok");
  EXPECT_EQ(Windows().GetDialog()->mNoButton->mLabel, "Cancel");
  EXPECT_EQ(edit->GetText(), "1:30") << "filled from the stored value";
  EXPECT_EQ(edit->GetSelectedText(), "1:30") << "and selected";
  EXPECT_TRUE(edit->mHasFocus);

  // The run holds still while the window is open.
  const int update = mApp->GetUpdateCount();
  // 200 steps with the window open must not advance a single update.
  Steps(200);
  EXPECT_EQ(mApp->GetUpdateCount(), update);

  PushClickOn(Windows().GetDialog()->mYesButton);
  StepUntilClosed();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, kEndUpdate - 9100)
      << "1:30 with 10 ms updates: 91 s before the end";
  EXPECT_EQ(StoredJumpTime(), "1:30");
  EXPECT_TRUE(mGame.mInput.empty()) << "the played run never sees the viewer's input";

  // The jump runs now.
  for (int i = 0; i < 1000000 && mApp->GetDemo().mJumpTarget >= 0; ++i) mApp->StepApp();
  EXPECT_EQ(mApp->GetUpdateCount(), kEndUpdate - 9100);
}

TEST_F(DemoWindowsTest, TypedTimesAndEnterOrOk) {
  struct Case {
    const char* name;
    const char* typed;     // replaces the selected stored text
    bool enter;            // Enter in the box, else the Ok button
    int target;            // -1: no jump
  };
  // Each target follows end - (seconds + 1) * 100, clamped at 0. "90" and "0:1:30" give 50000 -
  // 9100 = 40900; "0" gives 49900; "2:00:00" is 7200 s, which goes below zero and becomes 0.
  const Case kCases[] = {
      {"seconds", "90", true, kEndUpdate - 9100},
      {"hours, minutes and seconds", "0:1:30", false, kEndUpdate - 9100},
      {"zero is the last second", "0", true, kEndUpdate - 100},
      {"longer than the demo is its start", "2:00:00", true, 0},
      {"letters are no time", "abc", true, -1},
      {"an empty text is no time", "", false, -1},
      {"a half time is no time", "1:", true, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case, because the previous case's target is still pending: no updates
    // run between cases.
    mApp->GetDemo().mJumpTarget = -1;
    // "old" is stored so that the box opens with it selected, typing replaces it, and the stored
    // check proves the new text overwrote it.
    mRegistry.mStore.WriteString("DemoJumpTime", "old");
    mPlatform.PushMessage(WM_CHAR, 'j');
    Steps(4);
    ASSERT_TRUE(Windows().IsOpen());
    // Typing nothing would leave "old" selected in the box, so the empty case deletes it first.
    if (*c.typed == '\0') {
      mPlatform.PushMessage(WM_CHAR, 8);  // Backspace deletes the selected text
      Steps(3);
    }
    Type(c.typed);
    EXPECT_EQ(Windows().GetTimeEdit()->GetText(), c.typed);
    // A "\r" character message acts as Enter in the box.
    if (c.enter) PushType("\r");
    else PushClickOn(Windows().GetDialog()->mYesButton);
    StepUntilClosed();
    EXPECT_FALSE(Windows().IsOpen()) << "the window closes on every answer";
    EXPECT_EQ(mApp->GetDemo().mJumpTarget, c.target);
    EXPECT_EQ(StoredJumpTime(), c.typed) << "the text is stored whatever it says";
    EXPECT_FALSE(mApp->IsShutDown());
  }
  EXPECT_TRUE(mGame.mInput.empty());
}

TEST_F(DemoWindowsTest, CancelAndEscapeChangeNothing) {
  struct Case {
    const char* name;
    bool escape;  // else the Cancel button
  };
  for (const Case& c : {Case{"Cancel", false}, Case{"Escape", true}}) {
    SCOPED_TRACE(c.name);
    // "12" is typed over the selection, and afterwards the stored text must still read "0:45".
    mRegistry.mStore.WriteString("DemoJumpTime", "0:45");
    mPlatform.PushMessage(WM_CHAR, 'J');
    Steps(4);
    Type("12");
    // "\x1b" is the Escape character.
    if (c.escape) PushType("\x1b");
    else PushClickOn(Windows().GetDialog()->mNoButton);
    StepUntilClosed();
    EXPECT_FALSE(Windows().IsOpen());
    EXPECT_EQ(mApp->GetDemo().mJumpTarget, -1);
    EXPECT_EQ(StoredJumpTime(), "0:45");
  }
  // The playback goes on afterwards.
  const int update = mApp->GetUpdateCount();
  // After both windows are dismissed, updates run again one for one.
  RunUpdates(5);
  EXPECT_EQ(mApp->GetUpdateCount(), update + 5);
  EXPECT_TRUE(mGame.mInput.empty());
}

TEST_F(DemoWindowsTest, StoredTextIsAtMost500Characters) {
  mPlatform.PushMessage(WM_CHAR, 'J');
  Steps(4);
  // 600 characters are typed, and the box keeps only the first 500.
  Type(std::string(600, '7'));
  EXPECT_EQ(Windows().GetTimeEdit()->GetText().size(), 500u);
  PushType("\r");
  StepUntilClosed();
  EXPECT_EQ(StoredJumpTime(), std::string(500, '7'));
  // 500 digits read as seconds lie far before the start, so the target clamps to update 0.
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, 0) << "a time far beyond the demo means its start";
}

TEST_F(DemoWindowsTest, MarkerListShowsLaterMarkersAndChoosingOneJumpsThere) {
  // Reaching update 50 puts "intro" at 40 behind the current update, so it is left out of the
  // list.
  RunUpdates(50);  // past "intro" at update 40
  mPlatform.PushMessage(WM_CHAR, 'l');
  Steps(4);
  ASSERT_EQ(Windows().GetOpenKind(), DemoWindows::Kind::kMarkerList);
  ListWidget* list = Windows().GetMarkerList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Windows().GetDialog()->mDialogHeader, "Marker List");
  // At 10 ms an update, "map" at 6100 is 61 s (00:01:01), and "boss" at 36610 is 366.1 s, shown as
  // 00:06:06.
  EXPECT_EQ(list->GetLines(), (std::vector<std::string>{"map (00:01:01)", "boss (00:06:06)"}))
      << "markers after the current update, in update order, with their time from the start";
  EXPECT_EQ(list->GetSelection(), 0);

  // Arrow down and Enter choose the second.
  mPlatform.PushKey(VK_DOWN, true);
  mPlatform.PushKey(VK_DOWN, false);
  Steps(4);
  PushType("\r");
  StepUntilClosed();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, 36610);

  // A double click chooses too.
  mApp->GetDemo().mJumpTarget = -1;
  mPlatform.PushMessage(WM_CHAR, 'L');
  Steps(4);
  list = Windows().GetMarkerList();
  const Point at = list->GetAbsolutePosition();
  // 20 px in from the left, and just below the list's top padding, falls on the first line, "map".
  const Point window = LogicalToWindow(at.mX + 20, at.mY + ListWidget::kPadding + 2);
  mPlatform.PushMouse(WM_MOUSEMOVE, window.mX, window.mY);
  mPlatform.PushMouse(WM_LBUTTONDOWN, window.mX, window.mY, MK_LBUTTON);
  mPlatform.PushMouse(WM_LBUTTONUP, window.mX, window.mY);
  // The sequence follows the window's own order for a double click: down, up, double-click down,
  // up.
  mPlatform.PushMouse(WM_LBUTTONDBLCLK, window.mX, window.mY, MK_LBUTTON);
  mPlatform.PushMouse(WM_LBUTTONUP, window.mX, window.mY);
  StepUntilClosed();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, 6100);

  // Cancel leaves the target alone.
  mApp->GetDemo().mJumpTarget = -1;
  mPlatform.PushMessage(WM_CHAR, 'L');
  Steps(4);
  // Choosing Cancel must leave the target at -1.
  PushClickOn(Windows().GetDialog()->mNoButton);
  StepUntilClosed();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, -1);
  EXPECT_TRUE(mGame.mInput.empty());
}

TEST_F(DemoWindowsTest, WithNoLaterMarkersOkDoesNothing) {
  // The jump loop consumes the target and ends at 36610.
  mApp->GetDemo().mJumpTarget = 36610;  // the last marker is behind once this is reached
  for (int i = 0; i < 1000000 && mApp->GetDemo().mJumpTarget >= 0; ++i) mApp->StepApp();
  ASSERT_EQ(mApp->GetUpdateCount(), 36610);
  mPlatform.PushMessage(WM_CHAR, 'L');
  Steps(4);
  ASSERT_TRUE(Windows().IsOpen());
  // With an empty list, Ok has nothing to choose, so the target stays -1.
  EXPECT_EQ(Windows().GetMarkerList()->GetLineCount(), 0);
  PushClickOn(Windows().GetDialog()->mYesButton);
  StepUntilClosed();
  EXPECT_FALSE(Windows().IsOpen());
  EXPECT_EQ(mApp->GetDemo().mJumpTarget, -1);
}

TEST_F(DemoWindowsTest, WindowIsDrawnOverThePictureAndGoesAwayWhenClosed) {
  RunUpdates(3);
  // The extra steps let at least one frame of the game be drawn before the pixel is read.
  Steps(5);
  const int cx = 400;
  const int cy = 300;
  ASSERT_EQ(ScreenPixel(cx, cy), 0x0A781Eu) << "the game's picture";
  mPlatform.PushMessage(WM_CHAR, 'J');
  Steps(6);
  Dialog* dialog = Windows().GetDialog();
  ASSERT_TRUE(dialog->Contains(cx, cy));
  EXPECT_NE(ScreenPixel(cx, cy), 0x0A781Eu) << "the window covers the middle";
  // Escape closes the window, and the steps after it redraw the frame without the window.
  Type("\x1b");
  Steps(6);
  EXPECT_EQ(ScreenPixel(cx, cy), 0x0A781Eu) << "the game is drawn again where the window was";
}

// A viewer who opens, uses and cancels the windows in the middle of a playback leaves
// the played run exactly as it was: the same input at the same updates.
TEST(DemoWindowsReplayTest, UsingTheWindowsLeavesThePlayedRunUnchanged) {
  TempDir data;
  ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
  TestRegistry registry;
  const std::string path = data.File("session.dmo");
  {
    TestPlatform platform;
    TestApp recorder(platform, &registry.mStore);
    recorder.ParseCommandLineText("-record -demofile=" + path);
    recorder.Initialize();
    recorder.SetRunning(true);
    // Runs the recorder until its update count has grown by `updates`.
    auto run = [&](int updates) {
      const int target = recorder.GetUpdateCount() + updates;
      for (int i = 0; i < 10000 && recorder.GetUpdateCount() < target; ++i) recorder.StepApp();
    };
    // Records a move, a click, a key with its character, and then a move with a wheel turn, each
    // at a different update, so the replay log has distinct stamped lines.
    run(3);
    platform.PushMouse(WM_MOUSEMOVE, 200, 150);
    run(10);
    platform.PushMouse(WM_LBUTTONDOWN, 210, 150, MK_LBUTTON);
    platform.PushMouse(WM_LBUTTONUP, 210, 150);
    run(20);
    platform.PushKey('K', true);
    platform.PushMessage(WM_CHAR, 'k');
    platform.PushKey('K', false);
    run(30);
    platform.PushMouse(WM_MOUSEMOVE, 500, 400);
    // The wheel delta sits in the high word of wParam: -120 as uint16 is 0xFF88, so wParam is
    // 0xFF880000.
    platform.PushMessage(WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16);
    run(10);
    // The recorded close is what ends both playbacks below.
    platform.PushMessage(WM_CLOSE);
    for (int i = 0; i < 1000 && !recorder.IsShutDown(); ++i) recorder.StepApp();
  }
  // Plays the demo to its end; `viewer` acts at update 20 (the windows), when given.
  auto play = [&](bool viewer) {
    TestPlatform platform;
    TestApp app(platform, &registry.mStore);
    app.ParseCommandLineText("-play -demofile=" + path);
    app.Initialize();
    GameScreen game;
    game.mApp = &app;
    game.Resize(0, 0, 800, 600);
    app.GetWidgetManager()->AddWidget(&game);
    app.GetWidgetManager()->SetFocus(&game);
    app.SetRunning(true);
    bool acted = false;
    // Runs until the recorded close shuts the app down; the cap bounds a playback that never ends.
    for (int i = 0; i < 100000 && !app.IsShutDown(); ++i) {
      // The viewer's input is queued once, at update 20.
      if (viewer && !acted && app.GetUpdateCount() == 20) {
        acted = true;
        platform.PushMessage(WM_CHAR, 'j');
        // 'j' opens the jump window and "12" is typed there. Escape cancels it, 'l' opens the
        // marker list, and then a click, a down arrow and a final Escape close the list.
        for (char c : std::string("12\x1bl")) platform.PushMessage(WM_CHAR, static_cast<uint8_t>(c));
        platform.PushMouse(WM_MOUSEMOVE, 400, 300);
        platform.PushMouse(WM_LBUTTONDOWN, 400, 300, MK_LBUTTON);
        platform.PushMouse(WM_LBUTTONUP, 400, 300);
        platform.PushKey(VK_DOWN, true);
        platform.PushKey(VK_DOWN, false);
        platform.PushMessage(WM_CHAR, 0x1b);
      }
      app.StepApp();
    }
    EXPECT_TRUE(app.IsShutDown()) << "the recorded close ends the playback";
    EXPECT_EQ(acted, viewer);
    if (viewer) {
      EXPECT_NE(app.GetDemoWindows(), nullptr) << "the viewer's keys opened the windows";
      if (app.GetDemoWindows() != nullptr) {
        EXPECT_FALSE(app.GetDemoWindows()->IsOpen());
      }
    }
    // The local game is removed before the app, which was declared earlier, is destroyed.
    app.GetWidgetManager()->RemoveWidget(&game);
    return game.mInput;
  };
  const std::vector<std::string> plain = play(false);
  // A baseline of at least five inputs makes the equality below meaningful.
  ASSERT_GE(plain.size(), 5u);
  // Both logs carry update stamps, so equality means the same inputs arrived at the same updates.
  EXPECT_EQ(play(true), plain);
}

TEST_F(DemoWindowsTest, ARealCloseStillEndsThePlaybackWithAWindowOpen) {
  mPlatform.PushMessage(WM_CHAR, 'J');
  Steps(4);
  ASSERT_TRUE(Windows().IsOpen());
  // A close from the window itself ends the playback even while the jump window is open.
  mPlatform.PushMessage(WM_CLOSE);
  Steps(10);
  EXPECT_TRUE(mApp->IsShutDown());
}

}  // namespace
}  // namespace Kivo::test
