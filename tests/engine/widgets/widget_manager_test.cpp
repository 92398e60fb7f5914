/*
 * Tests how WidgetManager routes input and draws: hit testing, how click counts become buttons,
 * hover and mouse capture, focus and key delivery, tab moves, application focus, modal layers,
 * window-to-game mouse mapping, and drawing of the widget tree. The drawing tests cover dirty
 * tracking, clipping, overlays and partial redraw. Widgets are LogWidgets that append "name:Event
 * args" lines to mLog, and Take() returns them joined and clears the log, so each test compares
 * one event string. The drawing fixtures swap in recording screen images that store every fill.
 * ScissorImage also stores the scissor rectangles used, so a test can see which screen areas a
 * partial redraw chose.
 */
#include "engine/widgets/widget_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeHost;
using test::LogWidget;
using test::RecordingImage;

class WidgetInputTest : public ::testing::Test {
 public:
  WidgetInputTest() { mManager.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }

  // The fixture owns each widget; with no parent given, the widget is added at the top level of
  // the manager.
  LogWidget* Add(const std::string& name, const Rect& rect, WidgetContainer* parent = nullptr) {
    auto w = std::make_unique<LogWidget>(name, &mLog);
    w->Resize(rect);
    LogWidget* raw = w.get();
    mOwned.push_back(std::move(w));
    (parent != nullptr ? parent : &mManager)->AddWidget(raw);
    return raw;
  }
  // The log since the last call, joined with " | ".
  std::string Take() {
    std::string s;
    for (const std::string& line : mLog) s += (s.empty() ? "" : " | ") + line;
    mLog.clear();
    return s;
  }

  std::vector<std::string> mLog;
  FakeHost mHost;
  WidgetManager mManager{&mHost};
  std::vector<std::unique_ptr<LogWidget>> mOwned;
};

// [SECTION] Hit testing

TEST_F(WidgetInputTest, HitTestingHonoursInsetsOpacityNestingAndDisabling) {
  LogWidget* back = Add("back", Rect(0, 0, 400, 400));
  LogWidget* panel = Add("panel", Rect(100, 100, 100, 100));
  LogWidget* inner = Add("inner", Rect(10, 10, 20, 20), panel);
  // Five-pixel mouse insets shrink panel's hittable area, so x 100..104 falls through to back.
  panel->mMouseInsets = Insets{5, 5, 5, 5};
  // The opaque test gets inner-local coordinates; inner is 20 wide, so local x 10..19 is a hole.
  inner->mOpaque = [](int x, int) { return x < 10; };  // right half is a hole
  (void)back;

  struct Case {
    int x, y;
    const char* expected;
    int localX, localY;
  };
  // Worked point {115,115}: panel starts at 100, giving 15,15, and inner starts 10 further in,
  // giving 5,5. At {125,115} inner-local x is 15, which is a hole, so panel gets local 25,15.
  const Case cases[] = {
      {50, 50, "back", 50, 50},
      {102, 150, "back", 102, 150},  // inside panel's rectangle but in its left inset
      {106, 150, "panel", 6, 50},
      {115, 115, "inner", 5, 5},     // nested: local to the inner widget
      {125, 115, "panel", 25, 15},   // transparent point of inner falls through
      {500, 500, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at -1 so the test can tell they were written.
    int lx = -1, ly = -1;
    Widget* w = mManager.GetWidgetAt(c.x, c.y, &lx, &ly);
    SCOPED_TRACE(LogWidget::Xy(c.x, c.y));
    if (c.expected == nullptr) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<LogWidget*>(w)->mName, c.expected);
    EXPECT_EQ(lx, c.localX);
    EXPECT_EQ(ly, c.localY);
  }

  // With panel not mouse-visible, its children still hit. Its own area at 150,150 goes to the
  // widget behind it.
  panel->mMouseVisible = false;
  EXPECT_EQ(mManager.GetWidgetAt(115, 115), inner) << "children stay hittable";
  EXPECT_EQ(mManager.GetWidgetAt(150, 150), back);
  panel->mMouseVisible = true;

  inner->SetDisabled(true);
  // A disabled widget gives null here, not the widget behind it; GetAnyWidgetAt still reports it.
  EXPECT_EQ(mManager.GetWidgetAt(115, 115), nullptr) << "a disabled widget is not returned";
  EXPECT_EQ(mManager.GetAnyWidgetAt(115, 115), inner);
  inner->SetDisabled(false);

  panel->mWidgetFlagsMod = FlagsMod{0, WIDGETFLAGS_ALLOW_MOUSE};
  EXPECT_EQ(mManager.GetWidgetAt(115, 115), back) << "no allow-mouse: the subtree is skipped";
  panel->mWidgetFlagsMod = FlagsMod{};
  panel->SetVisible(false);
  EXPECT_EQ(mManager.GetWidgetAt(115, 115), back);
}

TEST_F(WidgetInputTest, ClickCountsTranslateToButtons) {
  LogWidget* w = Add("w", Rect(0, 0, 100, 100));
  struct Case {
    int clickCount;
    const char* expected;
  };
  // Calls the widget directly, without the manager. A positive count is button 0 with that count,
  // a negative one is button 1 with its magnitude, and 3 is button 2 with count 1.
  const Case cases[] = {
      {1, "w:Down 3,4 b0 c1"},  {2, "w:Down 3,4 b0 c2"},  {-1, "w:Down 3,4 b1 c1"},
      {-2, "w:Down 3,4 b1 c2"}, {3, "w:Down 3,4 b2 c1"},
  };
  for (const Case& c : cases) {
    w->MouseDown(3, 4, c.clickCount);
    EXPECT_EQ(Take(), c.expected) << "click count " << c.clickCount;
  }
}

// [SECTION] Hover, capture and removal

TEST_F(WidgetInputTest, HoverEntersLeavesAndMovesWithLocalCoordinates) {
  LogWidget* a = Add("a", Rect(0, 0, 100, 100));
  LogWidget* b = Add("b", Rect(200, 0, 100, 100));
  b->mShowsHandCursor = true;

  mManager.MouseMove(10, 20);
  // The first move into a widget gives Enter, then Move in its local coordinates; a repeated
  // position gives nothing.
  EXPECT_EQ(Take(), "a:Enter | a:Move 10,20");
  EXPECT_TRUE(a->mIsOver);
  mManager.MouseMove(10, 20);
  EXPECT_EQ(Take(), "") << "no change, no event";
  mManager.MouseMove(210, 30);
  EXPECT_EQ(Take(), "a:Leave | b:Enter | b:Move 10,30");
  EXPECT_FALSE(a->mIsOver);
  // The host cursor is 1 over a widget that shows the hand cursor, and 0 after the mouse leaves
  // the window.
  EXPECT_EQ(mHost.mCursor, 1) << "the hand cursor shows over b";
  mManager.MouseExit(900, 30);
  EXPECT_EQ(Take(), "b:Leave");
  EXPECT_EQ(mHost.mCursor, 0);
  EXPECT_EQ(mManager.mOverWidget, nullptr);
}

TEST_F(WidgetInputTest, PressedWidgetKeepsCaptureAcrossADragOutside) {
  LogWidget* a = Add("a", Rect(0, 0, 100, 100));
  Add("b", Rect(200, 0, 100, 100));

  mManager.MouseMove(10, 10);
  mManager.MouseDown(10, 10, 1);
  EXPECT_EQ(Take(), "a:Enter | a:Move 10,10 | a:Down 10,10 b0 c1");
  EXPECT_TRUE(a->mIsDown);

  mManager.MouseMove(250, 20);  // a button is held: this is a drag
  // While a button is held, moves go to the pressed widget as Drag. It still gets Leave when the
  // pointer is outside it.
  EXPECT_EQ(Take(), "a:Drag 250,20 | a:Leave");
  // The right press goes to `a`, not to `b` (b only sees the pointer pass over it).
  mManager.MouseDown(250, 20, -1);
  // The hover update for b happens first, but the right press goes to the captured a with local
  // coordinates equal to the screen ones, since a sits at the origin.
  EXPECT_EQ(Take(), "b:Enter | b:Move 50,20 | a:Down 250,20 b1 c1");
  mManager.MouseMove(20, 20);
  EXPECT_EQ(Take(), "b:Leave | a:Drag 20,20 | a:Enter");

  mManager.MouseUp(20, 20, 1);
  // The capture holds while any button is down, and ends only after the right button is released
  // too.
  EXPECT_EQ(Take(), "a:Up 20,20 b0 c1") << "still captured: the right button is held";
  EXPECT_EQ(mManager.mLastDownWidget, a);
  mManager.MouseMove(250, 20);
  mManager.MouseUp(250, 20, -1);
  EXPECT_EQ(Take(), "a:Drag 250,20 | a:Leave | a:Up 250,20 b1 c1 | b:Enter | b:Move 50,20");
  EXPECT_EQ(mManager.mLastDownWidget, nullptr) << "releasing both ends the capture";
  EXPECT_FALSE(a->mIsDown);
}

TEST_F(WidgetInputTest, ReleaseCoordinatesAreLocalForNestedWidgets) {
  LogWidget* screen = Add("screen", Rect(100, 50, 400, 400));
  Add("button", Rect(20, 30, 50, 50), screen);
  // No move came first, so the press itself does the hover: button sits at 120,80 on screen, so
  // 125,85 is local 5,5.
  mManager.MouseDown(125, 85, 1);
  mManager.MouseMove(130, 90);
  mManager.MouseUp(130, 90, 1);
  EXPECT_EQ(Take(),
            "button:Enter | button:Move 5,5 | button:Down 5,5 b0 c1 | button:Drag 10,10 | "
            "button:Up 10,10 b0 c1");
}

TEST_F(WidgetInputTest, WidgetRemovingItselfOnPressGetsNoLaterReleaseAndHoverMoves) {
  Add("below", Rect(0, 0, 100, 100));
  LogWidget* top = Add("top", Rect(0, 0, 100, 100));
  top->mOnMouseDown = [&] { mManager.RemoveWidget(top); };
  mManager.MouseMove(10, 10);
  Take();
  mManager.MouseDown(10, 10, 1);
  const std::string atPress = Take();
  // Once top removes itself during the press, hover passes at once to "below", the first widget
  // owned by the fixture.
  EXPECT_NE(atPress.find("below:Enter"), std::string::npos) << atPress;
  EXPECT_EQ(mManager.mOverWidget, mOwned[0].get());
  mManager.MouseUp(10, 10, 1);
  EXPECT_EQ(Take().find("top:"), std::string::npos) << "the release must not reach the removed widget";
  // The removed widget no longer holds the capture, so the release has nowhere to go.
  EXPECT_EQ(mManager.mLastDownWidget, nullptr);
}

TEST_F(WidgetInputTest, PopupIsRemovedByAPressOutsideIt) {
  Add("screen", Rect(0, 0, 800, 600));
  LogWidget* popup = Add("popup", Rect(100, 100, 50, 50));
  mManager.mPopupWidget = popup;
  mManager.MouseDown(120, 120, 1);
  mManager.MouseUp(120, 120, 1);
  // A press inside the popup keeps it. A press outside removes it from the tree, clears
  // mPopupWidget and the widget's manager pointer.
  EXPECT_TRUE(mManager.HasWidget(popup)) << "a press inside keeps the popup";
  mManager.MouseDown(10, 10, 1);
  EXPECT_FALSE(mManager.HasWidget(popup));
  EXPECT_EQ(mManager.mPopupWidget, nullptr);
  EXPECT_EQ(popup->mWidgetManager, nullptr);
}

TEST_F(WidgetInputTest, DisablingDropsHoverPressAndFocus) {
  LogWidget* w = Add("w", Rect(0, 0, 100, 100));
  w->mWantsFocus = true;
  mManager.MouseMove(10, 10);
  mManager.MouseDown(10, 10, 1);
  Take();
  w->SetDisabled(true);
  // Disabling sends, in order: Leave, a synthetic Up for the held button, then LostFocus. The real
  // release later reaches no one.
  EXPECT_EQ(Take(), "w:Leave | w:Up 10,10 b0 c1 | w:LostFocus");
  EXPECT_EQ(mManager.mFocusWidget, nullptr);
  mManager.MouseUp(10, 10, 1);
  EXPECT_EQ(Take(), "");
  w->SetDisabled(false);
  // Enabling again checks the resting mouse position and hovers the widget at once.
  EXPECT_EQ(Take(), "w:Enter | w:Move 10,10") << "enabling under the resting mouse hovers";
}

TEST_F(WidgetInputTest, ReleaseHeldButtonsSendsEveryHeldButtonOnce) {
  LogWidget* w = Add("w", Rect(0, 0, 100, 100));
  mManager.MouseDown(10, 10, 1);
  mManager.MouseDown(10, 10, 3);
  Take();
  mManager.ReleaseHeldButtons();
  // Each held button gets one Up, in button order; click 3 maps to button 2.
  EXPECT_EQ(Take(), "w:Up 10,10 b0 c1 | w:Up 10,10 b2 c1");
  EXPECT_FALSE(w->mIsDown);
  EXPECT_EQ(mManager.mDownButtons, 0);
  mManager.MouseUp(10, 10, 1);
  mManager.MouseUp(10, 10, 3);
  // After the capture ends, the physical releases and a second ReleaseHeldButtons reach no widget.
  EXPECT_EQ(Take(), "") << "the physical releases arrive after the capture ended";
  mManager.ReleaseHeldButtons();
  EXPECT_EQ(Take(), "");
}

// [SECTION] Keyboard and focus

TEST_F(WidgetInputTest, PressGivesFocusAndKeysGoToTheFocusWidget) {
  LogWidget* edit = Add("edit", Rect(0, 0, 100, 100));
  LogWidget* label = Add("label", Rect(200, 0, 100, 100));
  edit->mWantsFocus = true;
  mManager.MouseDown(210, 10, 1);
  mManager.MouseUp(210, 10, 1);
  // A press gives focus only to a widget with mWantsFocus; pressing the label leaves focus empty.
  EXPECT_EQ(mManager.mFocusWidget, nullptr) << "label does not accept focus";
  mManager.MouseDown(10, 10, 1);
  mManager.MouseUp(10, 10, 1);
  EXPECT_EQ(mManager.mFocusWidget, edit);
  EXPECT_TRUE(edit->mHasFocus);
  Take();
  mManager.KeyDown(65);
  mManager.KeyChar('a');
  mManager.KeyUp(65);
  mManager.MouseWheel(-3);
  EXPECT_EQ(Take(), "edit:KeyDown 65 | edit:Char a | edit:KeyUp 65 | edit:Wheel -3");
  EXPECT_FALSE(mManager.IsKeyDown(65));
  // Code 400 still reaches the focus widget, but IsKeyDown does not report it.
  mManager.KeyDown(400);  // untracked code: delivered, not recorded
  EXPECT_EQ(Take(), "edit:KeyDown 400");
  EXPECT_FALSE(mManager.IsKeyDown(400));
  (void)label;
}

TEST_F(WidgetInputTest, TabOrderAndCtrlTab) {
  LogWidget* a = Add("a", Rect(0, 0, 10, 10));
  LogWidget* b = Add("b", Rect(20, 0, 10, 10));
  LogWidget* c = Add("c", Rect(40, 0, 10, 10));
  LogWidget* fallback = Add("fallback", Rect(60, 0, 10, 10));
  // The test uses 9 as Tab, 16 as Shift and 17 as Ctrl. Tab follows mTabNext and Shift+Tab follows
  // mTabPrev, both on key-down.
  a->mTabNext = b;
  b->mTabNext = c;
  c->mTabPrev = b;
  mManager.mDefaultTab = fallback;
  mManager.SetFocus(a);

  mManager.KeyDown(9);
  mManager.KeyUp(9);
  EXPECT_EQ(mManager.mFocusWidget, b);
  mManager.KeyDown(9);
  mManager.KeyUp(9);
  EXPECT_EQ(mManager.mFocusWidget, c);
  mManager.KeyDown(9);
  EXPECT_EQ(mManager.mFocusWidget, c) << "no tab-next: the focus stays";
  mManager.KeyUp(9);

  mManager.KeyDown(16);
  mManager.KeyDown(9);
  EXPECT_EQ(mManager.mFocusWidget, b) << "Shift+Tab goes back";
  mManager.KeyUp(9);
  mManager.KeyUp(16);

  Take();
  mManager.KeyDown(17);
  mManager.KeyChar('\t');
  mManager.KeyUp(9);
  mManager.KeyUp(17);
  // With Ctrl held, a Tab char goes to mDefaultTab instead of the focus widget, and the matching
  // key-up of 9 reaches no widget.
  EXPECT_EQ(Take(), "b:KeyDown 17 | fallback:Char TAB | b:KeyUp 17")
      << "Ctrl+Tab goes to the default-tab widget and its key-up is swallowed";
}

TEST_F(WidgetInputTest, LosingApplicationFocusReleasesHeldKeys) {
  LogWidget* w = Add("w", Rect(0, 0, 10, 10));
  mManager.SetFocus(w);
  mManager.KeyDown(16);
  mManager.KeyDown(65);
  Take();
  mManager.LostFocus();
  // Losing application focus sends a KeyUp for each held key in code order, then LostFocus to the
  // focus widget.
  EXPECT_EQ(Take(), "w:KeyUp 16 | w:KeyUp 65 | w:LostFocus");
  EXPECT_FALSE(mManager.IsKeyDown(16));
  EXPECT_FALSE(mManager.IsKeyDown(65));
  mManager.LostFocus();
  EXPECT_EQ(Take(), "") << "a second loss changes nothing";
  mManager.GotFocus();
  EXPECT_EQ(Take(), "w:GotFocus");

  mManager.LostFocus();
  LogWidget* other = Add("other", Rect(20, 0, 10, 10));
  Take();
  mManager.SetFocus(other);
  // Without application focus, SetFocus takes focus from the old widget at once, but the new one
  // gets GotFocus only when the application regains focus.
  EXPECT_EQ(Take(), "w:LostFocus") << "without application focus the new widget waits";
  mManager.GotFocus();
  EXPECT_EQ(Take(), "other:GotFocus");
}

// [SECTION] Modal layers

TEST_F(WidgetInputTest, ModalLayerBlocksInputBelowAndRestoresFocus) {
  LogWidget* screen = Add("screen", Rect(0, 0, 800, 600));
  screen->mWantsFocus = true;
  mManager.MouseMove(500, 500);
  mManager.MouseDown(500, 500, 1);
  mManager.MouseUp(500, 500, 1);
  ASSERT_EQ(mManager.mFocusWidget, screen);
  Take();

  LogWidget* dialog = Add("dialog", Rect(100, 100, 200, 200));
  mManager.AddModalFloor(dialog);
  // Adding a floor drops hover and focus from widgets below it. Hit tests below it return null,
  // while Update still reaches them.
  EXPECT_EQ(Take(), "screen:Leave | screen:LostFocus");
  EXPECT_EQ(mManager.GetWidgetAt(500, 500), nullptr) << "the screen is below the modal floor";
  mManager.MouseMove(510, 510);
  mManager.MouseDown(510, 510, 1);
  mManager.MouseUp(510, 510, 1);
  EXPECT_EQ(Take(), "") << "below the floor: no hover, no press";
  mManager.SetFocus(dialog);
  mManager.MouseMove(150, 150);
  EXPECT_EQ(Take(), "dialog:GotFocus | dialog:Enter | dialog:Move 50,50");

  mManager.UpdateFrame();
  EXPECT_EQ(Take(), "screen:Update | dialog:Update") << "below the floor still updates";

  LogWidget* inner = Add("inner", Rect(120, 120, 20, 20));
  mManager.AddModalFloor(inner);
  // Each floor starts with no focus. RemoveModalFloor affects only the top floor.
  EXPECT_EQ(mManager.mFocusWidget, nullptr);
  mManager.RemoveModalFloor(dialog);
  EXPECT_EQ(mManager.mBaseModalWidget, inner) << "only the top layer can be removed";
  mManager.RemoveModalFloor(inner);
  EXPECT_EQ(mManager.mBaseModalWidget, dialog);
  // Removing the top floor brings back the focus of the layer below.
  EXPECT_EQ(mManager.mFocusWidget, dialog) << "the focus of the layer below comes back";

  mManager.SetFocus(nullptr);
  mManager.RemoveWidget(dialog);
  // The floor can be removed after its widget left the tree; focus then returns to what held it
  // before the first floor.
  mManager.RemoveModalFloor(dialog);
  EXPECT_EQ(mManager.mBaseModalWidget, nullptr);
  EXPECT_EQ(mManager.mFocusWidget, screen) << "the focus before the dialog comes back";
  EXPECT_NE(Take().find("screen:GotFocus"), std::string::npos);
  EXPECT_EQ(mManager.GetWidgetAt(500, 500), screen);
}

TEST_F(WidgetInputTest, ModalFloorReleasesAPressBelowIt) {
  Add("screen", Rect(0, 0, 800, 600));
  mManager.MouseDown(10, 10, 1);
  Take();
  LogWidget* dialog = Add("dialog", Rect(100, 100, 200, 200));
  mManager.AddModalFloor(dialog);
  // A new floor also releases a press held below it: Leave then Up, and the capture is cleared.
  EXPECT_EQ(Take(), "screen:Leave | screen:Up 10,10 b0 c1");
  EXPECT_EQ(mManager.mLastDownWidget, nullptr);
}

// [SECTION] Mapping

TEST_F(WidgetInputTest, MouseMappingScalesWindowCoordinatesIntoTheLetterbox) {
  // A 1000x600 window showing an 800x600 game letterboxed 100 px on each side.
  mManager.SetMouseMapping(Rect(0, 0, 1000, 600), Rect(100, 0, 800, 600));
  EXPECT_EQ(mManager.mWidth, 1000);
  EXPECT_EQ(mManager.mHeight, 600);
  struct Case {
    int x, y, mx, my;
  };
  // x maps to 100 + x * 800 / 1000. For example, 999 becomes 100 + 799 = 899 and -10 becomes 100 -
  // 8 = 92.
  const Case cases[] = {{0, 0, 100, 0}, {500, 300, 500, 300}, {999, 599, 899, 599}, {-10, 0, 92, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mManager.RemapMouse(c.x, c.y), Point(c.mx, c.my)) << LogWidget::Xy(c.x, c.y);
  }
  mManager.SetMouseMapping(Rect(0, 0, 0, 0), Rect(10, 20, 800, 600));
  // With an empty source, every point maps to the target's origin.
  EXPECT_EQ(mManager.RemapMouse(5, 5), Point(10, 20)) << "an empty source does not divide by zero";
}

// [SECTION] Drawing

class WidgetDrawTest : public WidgetInputTest {
 public:
  WidgetDrawTest() : mScreen(800, 600) { mManager.SetScreenImage(&mScreen); }
  RecordingImage mScreen;
};

TEST_F(WidgetDrawTest, DrawsOnlyDirtyTopLevelWidgetsTranslatedAndClipped) {
  LogWidget* left = Add("left", Rect(10, 20, 100, 50));
  LogWidget* right = Add("right", Rect(300, 20, 100, 50));
  LogWidget* child = Add("child", Rect(90, 40, 30, 30), left);  // reaches past left's edge
  child->mFill = Color(255, 0, 0);
  // On the first frame every widget draws. Children draw right after their parent, translated to
  // screen coordinates.
  EXPECT_TRUE(mManager.DrawScreen());
  EXPECT_EQ(Take(), "left:Draw | child:Draw | right:Draw");
  ASSERT_EQ(mScreen.mFills.size(), 3u);
  EXPECT_EQ(mScreen.mFills[0].mRect, Rect(10, 20, 100, 50));
  // Child at left-local 90,40 is screen 100,60. Clipped to left's right edge 110 and bottom edge
  // 70, it leaves 10x10.
  EXPECT_EQ(mScreen.mFills[1].mRect, Rect(100, 60, 10, 10)) << "the child is clipped to its parent";
  EXPECT_EQ(mScreen.mFills[1].mColor, Color(255, 0, 0));
  EXPECT_EQ(mScreen.mFills[2].mRect, Rect(300, 20, 100, 50));
  EXPECT_EQ(mHost.mLocks, 0) << "the screen is unlocked after the draw";

  mScreen.mFills.clear();
  // DrawScreen returns false when nothing is dirty.
  EXPECT_FALSE(mManager.DrawScreen()) << "nothing dirty, nothing drawn";
  EXPECT_TRUE(mScreen.mFills.empty());

  child->MarkDirty();
  EXPECT_TRUE(mManager.DrawScreen());
  // A dirty child redraws its top-level widget and that subtree, not the other top-level widgets.
  EXPECT_EQ(Take(), "left:Draw | child:Draw") << "a dirty child redraws its top-level widget only";
  (void)right;

  left->mClip = false;
  left->MarkDirty();
  mScreen.mFills.clear();
  mManager.DrawScreen();
  ASSERT_EQ(mScreen.mFills.size(), 2u);
  // With mClip off, the child's full 30x30 fill reaches the screen.
  EXPECT_EQ(mScreen.mFills[1].mRect, Rect(100, 60, 30, 30)) << "no clip flag: the child spills over";
}

TEST_F(WidgetDrawTest, DrawingIsShiftedByTheLetterboxOffset) {
  mManager.SetMouseMapping(Rect(0, 0, 1000, 600), Rect(100, 0, 800, 600));
  Add("w", Rect(150, 10, 20, 20));
  mManager.DrawScreen();
  ASSERT_EQ(mScreen.mFills.size(), 1u);
  // Drawing is shifted by the letterbox offset: 150 - 100 = 50.
  EXPECT_EQ(mScreen.mFills[0].mRect, Rect(50, 10, 20, 20));
}

TEST_F(WidgetDrawTest, OverlaysDrawAfterTheirWidgetsByPriority) {
  LogWidget* a = Add("a", Rect(0, 0, 10, 10));
  LogWidget* b = Add("b", Rect(20, 0, 10, 10));
  LogWidget* late = Add("late", Rect(40, 0, 10, 10));
  late->mPriority = 5;
  a->mOnUpdate = nullptr;
  // Queue from Draw, as widgets do.
  struct Queuer : LogWidget {
    using LogWidget::LogWidget;
    void Draw(Graphics* g) override {
      LogWidget::Draw(g);
      for (int p : mQueue) QueueOverlay(p);
    }
    std::vector<int> mQueue;
  };
  auto queuer = std::make_unique<Queuer>("q", &mLog);
  queuer->Resize(60, 0, 10, 10);
  queuer->mQueue = {7, 1};
  // Removing late and adding it again puts it after q in drawing order.
  mManager.RemoveWidget(late);
  mManager.AddWidget(queuer.get());
  mManager.AddWidget(late);
  mManager.DrawScreen();
  // Overlays queued during Draw wait until a widget with a higher priority is about to draw, or
  // until the end of the frame. So overlay 1 comes before late (priority 5), and overlay 7 comes
  // after all widgets.
  EXPECT_EQ(Take(), "a:Draw | b:Draw | q:Draw | q:Overlay 1 | late:Draw | q:Overlay 7")
      << "priority 1 flushes before the widget of priority 5; 7 waits for the end";
  ASSERT_GE(mScreen.mFills.size(), 5u);
  // Fills are a, b, q and then overlay 1, which is drawn at q's position.
  EXPECT_EQ(mScreen.mFills[3].mRect, Rect(60, 0, 1, 1)) << "overlays draw at the widget's position";
  mManager.RemoveWidget(queuer.get());
  (void)b;
}

TEST_F(WidgetDrawTest, WidgetsBelowAModalFloorKeepDrawing) {
  LogWidget* screen = Add("screen", Rect(0, 0, 800, 600));
  LogWidget* dialog = Add("dialog", Rect(100, 100, 200, 100));
  mManager.AddModalFloor(dialog);
  mManager.DrawScreen();
  EXPECT_EQ(Take(), "screen:Draw | dialog:Draw");
  screen->MarkDirty();
  mManager.DrawScreen();
  // Marking the screen widget dirty redraws the dialog above it as well.
  EXPECT_EQ(Take(), "screen:Draw | dialog:Draw") << "redrawing the screen redraws the dialog on it";
  mManager.RemoveModalFloor(dialog);
}

TEST_F(WidgetDrawTest, NoScreenImageDrawsNothing) {
  Add("w", Rect(0, 0, 10, 10));
  mManager.SetScreenImage(nullptr);
  EXPECT_FALSE(mManager.DrawScreen());
  EXPECT_EQ(Take(), "");
}

// A recording screen that can limit its writes: it keeps the scissor each fill was made
// under, so a test sees which rectangles a partial redraw chose.
class ScissorImage : public RecordingImage {
 public:
  using RecordingImage::RecordingImage;
  // The overrides store each scissor and return true, so the manager treats this image as able to
  // limit its writes.
  bool SetPixelScissor(const Rect* rect) override {
    mScissorOn = rect != nullptr;
    if (rect != nullptr) mScissors.push_back(*rect);
    return true;
  }
  void FillRect(const Rect& rect, const Color& color, int drawMode) override {
    // Fills are cut to the last scissor while a scissor is set, as a real limited image would be.
    RecordingImage::FillRect(mScissorOn ? rect.Intersection(mScissors.back()) : rect, color, drawMode);
  }
  bool mScissorOn = false;
  std::vector<Rect> mScissors;
};

class PartialRedrawTest : public WidgetInputTest {
 public:
  PartialRedrawTest() : mScreen(800, 600) { mManager.SetScreenImage(&mScreen); }
  // Runs one DrawScreen and returns the scissors it used.
  std::vector<Rect> Draw(bool* drew) {
    mScreen.mScissors.clear();
    mScreen.mFills.clear();
    *drew = mManager.DrawScreen();
    EXPECT_FALSE(mScreen.mScissorOn) << "the limit is lifted after drawing";
    return mScreen.mScissors;
  }
  ScissorImage mScreen;
};

TEST_F(PartialRedrawTest, RedrawsOnlyWhatChangedFromBlackUnderAScissor) {
  LogWidget* back = Add("back", Rect(0, 0, 800, 600));
  LogWidget* box = Add("box", Rect(100, 100, 50, 40));
  bool drew = false;
  EXPECT_EQ(Draw(&drew), std::vector<Rect>{Rect(0, 0, 800, 600)}) << "the first frame is whole";
  EXPECT_TRUE(drew);
  ASSERT_FALSE(mScreen.mFills.empty());
  EXPECT_EQ(mScreen.mFills[0].mColor, Color(0, 0, 0, 255)) << "a redrawn rectangle starts black";
  // Each frame first draws every widget once to record its output, then draws again under the
  // scissor after filling the area black.
  EXPECT_EQ(Take(), "back:Draw | box:Draw | back:Draw | box:Draw") << "recorded, then drawn";

  box->MarkDirty();
  EXPECT_TRUE(Draw(&drew).empty()) << "a dirty widget drawing the same draws nothing";
  EXPECT_FALSE(drew) << "nothing drawn: nothing to present";
  EXPECT_EQ(mManager.GetLastRedrawPixels(), 0);
  Rect area(1, 1, 1, 1);
  EXPECT_TRUE(mManager.GetLastDrawnArea(&area));
  // An unchanged output draws nothing. The area call still returns true, but with an empty
  // rectangle.
  EXPECT_EQ(area, Rect()) << "nothing drawn: no area changed";

  struct Case {
    const char* what;
    std::function<void()> change;
    Rect expected;
  };
  // A colour change redraws box's rectangle. A move from x 100 to 110 joins old and new into
  // 100..160, so it is 60 wide. A change in back redraws all of back. Redrawn pixels are width
  // times height, for example 50*40 = 2000.
  const Case cases[] = {
      {"a colour", [&] { box->mFill = Color(255, 0, 0); }, Rect(100, 100, 50, 40)},
      {"a move: old and new place joined", [&] { box->Resize(Rect(110, 100, 50, 40)); },
       Rect(100, 100, 60, 40)},
      {"the widget below, under the box", [&] { back->mFill = Color(0, 0, 255); }, Rect(0, 0, 800, 600)},
  };
  for (const Case& c : cases) {
    c.change();
    box->MarkDirty();
    EXPECT_EQ(Draw(&drew), std::vector<Rect>{c.expected}) << c.what;
    EXPECT_TRUE(drew) << c.what;
    EXPECT_EQ(mManager.GetLastRedrawPixels(), static_cast<long long>(c.expected.mWidth) * c.expected.mHeight)
        << c.what;
  }

  // Two changes far apart: two rectangles, each redrawing every widget under it.
  LogWidget* far = Add("far", Rect(700, 500, 20, 20));
  EXPECT_EQ(Draw(&drew), std::vector<Rect>{Rect(700, 500, 20, 20)}) << "a widget added";
  far->mFill = Color(0, 255, 0);
  box->mFill = Color(255, 255, 0);
  far->MarkDirty();
  Take();
  EXPECT_EQ(Draw(&drew), (std::vector<Rect>{Rect(110, 100, 50, 40), Rect(700, 500, 20, 20)}));
  EXPECT_TRUE(mManager.GetLastDrawnArea(&area));
  // The area is the bounding box of both rectangles: x 110..720 and y 100..520, so 610x420.
  EXPECT_EQ(area, Rect(110, 100, 610, 420)) << "the area holds every redrawn rectangle";
  EXPECT_EQ(Take(), "back:Draw | box:Draw | far:Draw | back:Draw | box:Draw | far:Draw | back:Draw | box:Draw | far:Draw")
      << "one recording pass, then one pass per rectangle";

  // After MarkTreeDirty, or after setting the screen image again, the next frame redraws the whole
  // screen.
  mManager.MarkTreeDirty();
  EXPECT_EQ(Draw(&drew), std::vector<Rect>{Rect(0, 0, 800, 600)}) << "a tree marked dirty redraws whole";
  mManager.SetScreenImage(&mScreen);
  back->MarkDirty();
  EXPECT_EQ(Draw(&drew), std::vector<Rect>{Rect(0, 0, 800, 600)}) << "a screen image set anew redraws whole";
}

TEST_F(PartialRedrawTest, OffOrOnAnImageWithoutTheLimitDirtyWidgetsRedrawWhole) {
  LogWidget* box = Add("box", Rect(100, 100, 50, 40));
  Add("other", Rect(300, 300, 50, 40));
  // With partial redraw off, no scissor is set. A dirty widget is drawn whole even when its output
  // did not change, and GetLastDrawnArea returns false.
  mManager.SetPartialRedraw(false);
  bool drew = false;
  EXPECT_TRUE(Draw(&drew).empty()) << "no scissor when off";
  EXPECT_TRUE(drew);
  Take();
  box->MarkDirty();
  Draw(&drew);
  EXPECT_TRUE(drew) << "off: a dirty widget draws even when it draws the same";
  EXPECT_EQ(Take(), "box:Draw");
  EXPECT_EQ(mManager.GetLastRedrawPixels(), 50 * 40);
  Rect area;
  EXPECT_FALSE(mManager.GetLastDrawnArea(&area)) << "a whole widget may draw anywhere";

  RecordingImage plain(800, 600);
  // A base RecordingImage doesn't override SetPixelScissor, and with partial redraw on it still
  // gets whole dirty widgets.
  mManager.SetScreenImage(&plain);
  mManager.SetPartialRedraw(true);
  box->MarkDirty();
  EXPECT_TRUE(mManager.DrawScreen());
  EXPECT_EQ(Take(), "box:Draw") << "an image that cannot limit its writes gets whole dirty widgets";
}

}  // namespace
}  // namespace Kivo
