/*
 * Exercises a button widget through a widget manager and directly through its Draw method. The
 * fixture builds button 7 at (10, 10), 100 x 30, under an identity 800 x 600 mouse mapping, and
 * gives it a listener that appends each callback to one log string. Take empties that log, so
 * every expectation sees only the events since the previous check. Event tests drive MouseMove,
 * MouseDown, MouseUp and UpdateFrame, while drawing tests set state fields directly and compare
 * the recorded fills, text calls and blits.
 */
#include "engine/widgets/button_widget.h"

#include <gtest/gtest.h>

#include "engine/widgets/button_listener.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::FakeHost;
using test::RecordingImage;
using test::SizedImage;

class LogListener : public ButtonListener {
 public:
  // Logs first and still runs the base-class handler; the expected logs put this entry ahead of
  // the plain Pressed entry.
  void OnButtonPressedCount(int id, int clickCount) override {
    Add("PressedCount " + std::to_string(id) + " c" + std::to_string(clickCount));
    ButtonListener::OnButtonPressedCount(id, clickCount);
  }
  void OnButtonPressed(int id) override { Add("Pressed " + std::to_string(id)); }
  void OnButtonReleased(int id) override { Add("Released " + std::to_string(id)); }
  void OnButtonHeld(int id) override { Add("Held " + std::to_string(id)); }
  void OnButtonHoverStart(int id) override { Add("HoverStart " + std::to_string(id)); }
  void OnButtonHoverEnd(int id) override { Add("HoverEnd " + std::to_string(id)); }
  void OnButtonHoverMove(int id, int x, int y) override {
    Add("HoverMove " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  // The separator goes only between entries, so a single event logs without it and no events leave
  // the log empty, which the checks compare against "".
  void Add(const std::string& s) { mLog += (mLog.empty() ? "" : " | ") + s; }
  // Returns the log and resets it in one step, so consecutive checks never see the same event
  // twice.
  std::string Take() { return std::exchange(mLog, std::string()); }
  std::string mLog;
};

// Members are built in declaration order: the host before the manager that takes its address, and
// the listener before the button that reports to it.
class ButtonTest : public ::testing::Test {
 public:
  ButtonTest() {
    // Source and target rectangles match, so mouse coordinates reach the widgets unchanged.
    mManager.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600));
    // With this placement (20, 20) lies inside the button at local (10, 10), as the HoverMove
    // entries show, and (300, 300) lies outside it.
    mButton.Resize(10, 10, 100, 30);
    mManager.AddWidget(&mButton);
  }
  // Unregisters the button in the destructor body, which runs before any member is destroyed.
  ~ButtonTest() override { mManager.RemoveWidget(&mButton); }

  FakeHost mHost;
  WidgetManager mManager{&mHost};
  LogListener mListener;
  ButtonWidget mButton{7, &mListener};
};

TEST_F(ButtonTest, PressReportsAtOnceAndReleaseOnlyOverTheButton) {
  mManager.MouseMove(20, 20);
  EXPECT_EQ(mListener.Take(), "HoverStart 7 | HoverMove 7 10,10");
  // The third argument is the click count, which the listener sees as c2.
  mManager.MouseDown(20, 20, 2);
  EXPECT_EQ(mListener.Take(), "PressedCount 7 c2 | Pressed 7");
  EXPECT_TRUE(mButton.IsButtonDown());
  // While the button is down under the pointer, each UpdateFrame reports one Held.
  mManager.UpdateFrame();
  mManager.UpdateFrame();
  EXPECT_EQ(mListener.Take(), "Held 7 | Held 7");

  // Moving off ends the hover and clears IsButtonDown, so the next UpdateFrame reports no Held and
  // the release off the button reports nothing.
  mManager.MouseMove(300, 300);  // dragged off
  EXPECT_EQ(mListener.Take(), "HoverEnd 7");
  EXPECT_FALSE(mButton.IsButtonDown());
  mManager.UpdateFrame();
  mManager.MouseUp(300, 300, 1);
  EXPECT_EQ(mListener.Take(), "") << "released off the button: no release event";

  mManager.MouseMove(20, 20);
  mManager.MouseDown(20, 20, 1);
  mManager.MouseUp(20, 20, 1);
  EXPECT_EQ(mListener.Take(),
            "HoverStart 7 | HoverMove 7 10,10 | PressedCount 7 c1 | Pressed 7 | Released 7");

  // With the host reporting no focus, the press is still reported but the release is not.
  mHost.mHasFocus = false;
  mManager.MouseDown(20, 20, 1);
  mManager.MouseUp(20, 20, 1);
  EXPECT_EQ(mListener.Take(), "PressedCount 7 c1 | Pressed 7")
      << "no release while the application is inactive";
}

TEST_F(ButtonTest, HoverLookFadesOutAndInAtTheGivenSpeed) {
  // Each frame subtracts the speed from mOverAlpha. For 0.3 the values go 1.0, 0.7, 0.4, 0.1 and
  // then past zero, so a final partial step still counts as one update; 0.25 takes exactly four.
  struct Case {
    double fadeOut;
    int updatesToZero;
  };
  for (const Case& c : {Case{0.1, 10}, Case{0.25, 4}, Case{0.3, 4}}) {
    SCOPED_TRACE(c.fadeOut);
    mButton.mOverAlphaSpeed = c.fadeOut;
    mManager.MouseMove(20, 20);
    mManager.MouseMove(300, 300);
    ASSERT_EQ(mButton.mOverAlpha, 1.0) << "a fade-out starts from the full hover look";
    int updates = 0;
    // The 100-update cap keeps a fade that never ends from hanging the test. mDirty is cleared
    // before each frame so the check sees only that frame's redraw request.
    while (mButton.mOverAlpha > 0 && updates < 100) {
      mButton.mDirty = false;
      mManager.UpdateFrame();
      EXPECT_TRUE(mButton.mDirty) << "each fade step redraws";
      ++updates;
    }
    EXPECT_EQ(updates, c.updatesToZero);
    mButton.mDirty = false;
    mManager.UpdateFrame();
    EXPECT_FALSE(mButton.mDirty) << "a finished fade stops redrawing";
  }

  mButton.mOverAlphaSpeed = 0;
  mButton.mOverAlpha = 0.5;
  mManager.MouseMove(20, 20);
  mManager.MouseMove(300, 300);
  EXPECT_EQ(mButton.mOverAlpha, 0.0) << "speed 0 drops the hover look at once";

  // Fading in from 0 at 0.1 per frame reaches 1 after 10 frames.
  mButton.mOverAlphaFadeInSpeed = 0.1;
  mManager.MouseMove(20, 20);
  int updates = 0;
  while (mButton.mOverAlpha < 1 && updates < 100) {
    mManager.UpdateFrame();
    ++updates;
  }
  EXPECT_EQ(updates, 10);
}

// Plain look: the face and bevel rectangles, and the label, for each state.
TEST(ButtonDrawTest, PlainLookDrawsBevelAndLabelForEachState) {
  struct Case {
    const char* what;
    bool over, down, frameNoDraw;
    std::vector<std::pair<Rect, int>> fills;  // rectangle, colour index
    Point label;
    int labelColor;
  };
  // Each colour slot holds a distinct grey, so a fill's colour identifies its slot. When idle,
  // slot 5 paints the face, slot 3 the top and left edges, slot 2 the bottom and right edges, and
  // slot 4 an inner line along the bottom and right. Pressing swaps slots 2 and 3, moves the inner
  // line to the top and left, and shifts the label from (4, 9) to (5, 10). The label uses slot 0
  // when idle and slot 1 when hovered. A frameless button draws no fills but still draws its
  // label.
  const Case cases[] = {
      {"idle", false, false, false,
       {{Rect(0, 0, 20, 10), 5}, {Rect(0, 0, 19, 1), 3}, {Rect(0, 0, 1, 9), 3},
        {Rect(0, 9, 20, 1), 2}, {Rect(19, 0, 1, 10), 2}, {Rect(1, 8, 18, 1), 4},
        {Rect(18, 1, 1, 8), 4}},
       Point(4, 9), 0},
      {"pressed", true, true, false,
       {{Rect(0, 0, 20, 10), 5}, {Rect(0, 0, 19, 1), 2}, {Rect(0, 0, 1, 9), 2},
        {Rect(0, 9, 20, 1), 3}, {Rect(19, 0, 1, 10), 3}, {Rect(1, 1, 17, 1), 4},
        {Rect(1, 1, 1, 7), 4}},
       Point(5, 10), 1},
      {"hovered without frame", true, false, true, {}, Point(4, 9), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FakeFont::Call> calls;
    FakeFont font(&calls);
    ButtonWidget button(1, nullptr);
    const int colors[][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}};
    button.SetColors(colors, 6);
    button.Resize(0, 0, 20, 10);
    button.SetFont(&font);
    button.mLabel = "OK";
    button.mIsOver = c.over;
    button.mIsDown = c.down;
    button.mFrameNoDraw = c.frameNoDraw;
    RecordingImage screen(100, 100);
    Graphics g(&screen);
    button.Draw(&g);
    ASSERT_EQ(screen.mFills.size(), c.fills.size());
    for (size_t i = 0; i < c.fills.size(); ++i) {
      EXPECT_EQ(screen.mFills[i].mRect, c.fills[i].first) << "fill " << i;
      EXPECT_EQ(screen.mFills[i].mColor, button.GetColor(c.fills[i].second)) << "fill " << i;
    }
    // Exactly one text call is expected: the label.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Point(calls[0].mX, calls[0].mY), c.label);
    EXPECT_EQ(calls[0].mColor, button.GetColor(c.labelColor));
  }
}

TEST(ButtonDrawTest, ImageLookFollowsStateAndCrossFade) {
  // The strip holds four 10 px frames side by side at source x 0, 10, 20 and 30, used as the
  // normal, over, down and disabled rectangles.
  SizedImage strip(40, 10);
  struct Blit {
    int srcX, x, y, alpha;
  };
  struct Case {
    const char* what;
    bool over, down, disabled, downRect;
    double overAlpha;
    std::vector<Blit> blits;
  };
  // Disabled wins over pressed. Pressed with an empty down rectangle reuses the over frame, drawn
  // one pixel right and down. Held but not under the pointer shows the over frame. At overAlpha
  // 0.5 the normal frame is drawn opaque and the over frame on top at alpha 127, that is 0.5 × 255
  // with the fraction dropped; at 1.0 only the over frame is drawn.
  const Case cases[] = {
      {"idle", false, false, false, true, 0, {{0, 0, 0, 255}}},
      {"hovered", true, false, false, true, 0, {{10, 0, 0, 255}}},
      {"pressed", true, true, false, true, 0, {{20, 0, 0, 255}}},
      {"pressed without a down look", true, true, false, false, 0, {{10, 1, 1, 255}}},
      {"held but dragged off", false, true, false, true, 0, {{10, 0, 0, 255}}},
      {"disabled", true, true, true, true, 0, {{30, 0, 0, 255}}},
      {"fading", false, false, false, true, 0.5, {{0, 0, 0, 255}, {10, 0, 0, 127}}},
      {"fade complete", false, false, false, true, 1.0, {{10, 0, 0, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ButtonWidget button(1, nullptr);
    button.Resize(0, 0, 10, 10);
    button.mButtonImage = &strip;
    button.mNormalRect = Rect(0, 0, 10, 10);
    button.mOverRect = Rect(10, 0, 10, 10);
    button.mDownRect = c.downRect ? Rect(20, 0, 10, 10) : Rect();
    button.mDisabledRect = Rect(30, 0, 10, 10);
    button.mIsOver = c.over;
    button.mIsDown = c.down;
    button.mDisabled = c.disabled;
    button.mOverAlpha = c.overAlpha;
    RecordingImage screen(100, 100);
    Graphics g(&screen);
    button.Draw(&g);
    ASSERT_EQ(screen.mBlts.size(), c.blits.size());
    for (size_t i = 0; i < c.blits.size(); ++i) {
      EXPECT_EQ(screen.mBlts[i].mSource, &strip);
      EXPECT_EQ(screen.mBlts[i].mSrc.mX, c.blits[i].srcX) << "blit " << i;
      EXPECT_EQ(Point(screen.mBlts[i].mX, screen.mBlts[i].mY), Point(c.blits[i].x, c.blits[i].y));
      EXPECT_EQ(screen.mBlts[i].mColor.mAlpha, c.blits[i].alpha);
    }
  }
}

TEST(ButtonDrawTest, DefaultFontComesFromTheHostOnFirstDraw) {
  FakeHost host;
  host.mFontFactory = [] { return new FakeFont(); };
  WidgetManager manager(&host);
  ButtonWidget button(1, nullptr);
  button.Resize(0, 0, 50, 20);
  manager.AddWidget(&button);
  RecordingImage screen(100, 100);
  Graphics g(&screen);
  button.Draw(&g);
  // The button asks the host for a font only once it has a label to draw, and asks just once: two
  // labelled draws yield a single request.
  EXPECT_TRUE(host.mFontRequests.empty()) << "no label, no font";
  button.mLabel = "Go";
  button.Draw(&g);
  button.Draw(&g);
  EXPECT_EQ(host.mFontRequests, std::vector<std::string>{"Arial Unicode MS/10/0"});
  manager.RemoveWidget(&button);
}

}  // namespace
}  // namespace Kivo
