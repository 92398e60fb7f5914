// Buttons, check boxes and edit boxes driven like a screen drives them: wiring, pointer
// moves (MouseMove + MouseLeave per object), presses to the root's active child, keys to
// every object. Events go to a recording listener.
#include "engine/graphics/dd_image.h"
#include "game/scene/scene_fixture.h"
#include "game/scene/s_obj_controls.h"

namespace scene_test {
namespace {

// Every test calls Build first. The returned list holds the root at index 0 and the children after
// it in the order given, so the first child is looked up at index 1.
class ControlsTest : public SceneTest {
 protected:
  // Builds one scene named "s" whose 400x300 root holds the given records, loads it with the text
  // table, and wires every object to mListener.
  SceneObjectList Build(std::vector<Kivo::SceneRecord> children) {
    Kivo::SceneTable t;
    t.mScenes.push_back({"s", Record("root", 2, 0, 0, 400, 300, {}, std::move(children))});
    // Image fK is registered with K as its fourth value. The first test shows that this is the
    // number of frames a control sees in the strip.
    t.mImages = {ImageRowOf("f1", "f1.png", "0", 1, 1), ImageRowOf("f2", "f2.png", "0", 2, 1),
                 ImageRowOf("f3", "f3.png", "0", 3, 1), ImageRowOf("f4", "f4.png", "0", 4, 1)};
    // Each strip is 10*K px wide and 10 px high, so every frame is a 10 px square and frame n of K
    // starts at u = (n - 1) / K.
    for (int i = 1; i <= 4; ++i) mLoader.Add("f" + std::to_string(i), 10 * i, 10, 0xFFFFFFFF);
    Kivo::TextTable texts;
    // The key "start" is used by the caption test, which reads its text "Start".
    texts.mEntries = {{"start", "Start"}};
    // EXPECT is used here rather than ASSERT because ASSERT cannot appear in a function that
    // returns a value. A failed load still returns, and the null check in At then reports the
    // missing object.
    EXPECT_TRUE(LoadTables(t, texts));
    SceneObjectList list;
    EXPECT_TRUE(LoadScene("s", list));
    // After wiring, each object's listener is mListener and the root's active child is its last
    // child, as the second test checks.
    Wire(list, &mListener);
    return list;
  }
  template <class T>
  T* At(SceneObjectList& list, size_t i) {
    // dynamic_cast yields null when the object at i has another type. The index is streamed so a
    // failure names the slot.
    auto* object = dynamic_cast<T*>(list[i].get());
    EXPECT_NE(object, nullptr) << i;
    return object;
  }
  // Events accumulate over a whole test, so tests clear mEvents themselves before checking a later
  // step.
  RecordingListener mListener;
};

TEST_F(ControlsTest, ButtonFramesFollowTheStripLength) {
  SceneObjectList list = Build({Record("b1", 4, 0, 0, 10, 10, {{"_keyImg", "f1"}}),
                                Record("b2", 4, 0, 0, 10, 10, {{"_keyImg", "f2"}}),
                                Record("b3", 4, 0, 0, 10, 10, {{"_keyImg", "f3"}}),
                                Record("b4", 4, 0, 0, 10, 10, {{"_keyImg", "f4"}}),
                                Record("c2", 11, 0, 0, 10, 10, {{"_keyImg", "f2"}}),
                                Record("c3", 11, 0, 0, 10, 10, {{"_keyImg", "f3"}})});
  // The frame used for each of the four states depends on the strip length. One frame gives all
  // 1s, two give {1, 1, 2, 2}, and four give a frame per state.
  const std::vector<int> buttonFrames[] = {{1, 1, 1, 1}, {1, 1, 2, 2}, {1, 1, 2, 3}, {1, 2, 3, 4}};
  for (size_t i = 0; i < 4; ++i) {
    // The offset i + 1 skips the root. b1 to b4 sit at slots 1 to 4, and c2 and c3 at 5 and 6.
    auto* b = At<sObjButton>(list, i + 1);
    EXPECT_EQ(std::vector<int>(b->mFrameOfState, b->mFrameOfState + 4), buttonFrames[i]) << b->mName;
  }
  auto* c2 = At<sObjCheck>(list, 5);
  auto* c3 = At<sObjCheck>(list, 6);
  // A check box has three states, so a two-frame strip maps them to {1, 1, 2}.
  EXPECT_EQ(std::vector<int>(c2->mFrameOfState, c2->mFrameOfState + 3), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(std::vector<int>(c3->mFrameOfState, c3->mFrameOfState + 3), (std::vector<int>{1, 2, 3}));

  // A four-frame button draws frame 1 while disabled and frame 3 while hovered.
  auto* b4 = At<sObjButton>(list, 4);
  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  b4->mState = sObjButton::kDisabled;
  b4->Draw(&g);
  b4->mState = sObjButton::kHover;
  b4->Draw(&g);
  ASSERT_EQ(screen.mQuads.size(), 2u);
  // Frame 1 starts at u 0. Frame 3 of 4 spans u 0.5 (vertex 1) to 0.75 (vertex 3), that is (3 - 1)
  // / 4 to 3 / 4.
  EXPECT_FLOAT_EQ(screen.mQuads[0].mVertices[1].mU, 0.0f);
  EXPECT_FLOAT_EQ(screen.mQuads[1].mVertices[1].mU, 0.5f);
  EXPECT_FLOAT_EQ(screen.mQuads[1].mVertices[3].mU, 0.75f);
}

TEST_F(ControlsTest, WiringLeavesTheLastChildActiveAndMovingHandsTheRoleOn) {
  SceneObjectList list = Build({Record("btnA", 4, 0, 0, 50, 20), Record("btnB", 4, 100, 0, 50, 20)});
  auto* a = At<sObjButton>(list, 1);
  auto* b = At<sObjButton>(list, 2);
  EXPECT_EQ(list[0]->mActiveChild, b) << "after wiring the last child is active";
  for (auto& o : list) EXPECT_EQ(o->mListener, &mListener);
  // GetIndex matches the button's slot in the loaded list.
  EXPECT_EQ(b->GetIndex(), 2);

  // The point (10, 10) lies inside btnA's 50x20 rectangle only, so btnA takes the active role.
  MoveAll(list, 10, 10);
  EXPECT_EQ(list[0]->mActiveChild, a);
  EXPECT_EQ(a->mState, sObjButton::kHover);
  EXPECT_EQ(b->mState, sObjButton::kNormal);

  MoveAll(list, 300, 200);  // over nothing: the hovered button gives the role up
  EXPECT_EQ(list[0]->mActiveChild, nullptr);
  EXPECT_EQ(a->mState, sObjButton::kNormal);
  EXPECT_FALSE(PressRoot(list, 300, 200, 1)) << "a press with no active child reaches nothing";
  EXPECT_EQ(a->mState, sObjButton::kNormal);
  // Hovering and leaving report nothing to the listener.
  EXPECT_TRUE(mListener.mEvents.empty());
}

TEST_F(ControlsTest, ButtonClickIsAPressAndAReleaseInside) {
  SceneObjectList list = Build({Record("btnStart", 4, 0, 0, 50, 20), Record("btnOther", 4, 100, 0, 50, 20)});
  auto* start = At<sObjButton>(list, 1);

  MoveAll(list, 10, 10);
  // Button -1 is refused, and the state stays kHover rather than turning pressed.
  EXPECT_FALSE(PressRoot(list, 10, 10, -1)) << "right button";
  EXPECT_EQ(start->mState, sObjButton::kHover);
  EXPECT_TRUE(PressRoot(list, 10, 10, 1));
  EXPECT_EQ(start->mState, sObjButton::kPressed);
  // The point (12, 10) is still inside the 50x20 button.
  MoveAll(list, 12, 10);
  EXPECT_EQ(start->mState, sObjButton::kPressed) << "moving inside keeps it pressed";
  EXPECT_TRUE(ReleaseRoot(list, 12, 10, 1));
  EXPECT_EQ(start->mState, sObjButton::kHover);
  // A click reports an empty third field.
  EXPECT_EQ(mListener.mEvents, (std::vector<Event>{{"click", "btnStart", ""}}));

  // Press, move away, release: no click.
  mListener.mEvents.clear();
  EXPECT_TRUE(PressRoot(list, 10, 10, 3)) << "middle button presses too";
  MoveAll(list, 300, 200);
  // Released outside, the press is not handled. Because the pointer has left, the button ends
  // kNormal with no event.
  EXPECT_FALSE(ReleaseRoot(list, 300, 200, 1));
  EXPECT_EQ(start->mState, sObjButton::kNormal);
  EXPECT_TRUE(mListener.mEvents.empty());

  // Disabled buttons do not react; screens re-enable them.
  start->mState = sObjButton::kDisabled;
  // A disabled button ignores moves as well as presses.
  MoveAll(list, 10, 10);
  EXPECT_EQ(start->mState, sObjButton::kDisabled);
  EXPECT_FALSE(PressRoot(list, 10, 10, 1));
}

TEST_F(ControlsTest, ButtonCaptionIsCentredAndShiftsWhilePressed) {
  // The rectangle from (100, 50), 80x30, gives the centre (140, 65). _iDeltaX and _iDeltaY add 2
  // and -1 to the caption position.
  SceneObjectList list = Build({Record("btn", 4, 100, 50, 80, 30,
                                       {{"_keyText", "start"}, {"_sFont", "FONT_GENERAL"}, {"_iDeltaX", "2"}, {"_iDeltaY", "-1"}})});
  auto* b = At<sObjButton>(list, 1);
  // The _sFont name selects the fixture font by its FONT_GENERAL slot.
  ASSERT_EQ(b->mFont, &mFonts.mFonts[FONT_GENERAL]);
  ScreenImage screen(300, 200);
  Kivo::Graphics g(&screen);
  b->Draw(&g);
  b->mState = sObjButton::kPressed;
  b->Draw(&g);
  const auto& runs = mFonts.mFonts[FONT_GENERAL].mRuns;
  ASSERT_EQ(runs.size(), 2u);
  // centre (140, 65); "Start" is 30 px wide; ascent 12 -> (12 - 2 - 1) >> 1 = 4.
  EXPECT_EQ(runs[0].mX, 140 - 15 + 2);
  EXPECT_EQ(runs[0].mY, 65 + 4 - 1);
  // While pressed, the caption moves one pixel right and one pixel down.
  EXPECT_EQ(runs[1].mX, runs[0].mX + 1);
  EXPECT_EQ(runs[1].mY, runs[0].mY + 1);
}

TEST_F(ControlsTest, CheckBoxTogglesOnThePressAndReports) {
  SceneObjectList list = Build({Record("chkMusic", 11, 0, 0, 20, 20, {{"_keyImg", "f2"}})});
  auto* c = At<sObjCheck>(list, 1);
  EXPECT_FLOAT_EQ(c->mCenterX, 10.0f);
  // A press reaches the box only once a move has set its hover flag.
  EXPECT_FALSE(PressRoot(list, 5, 5, 1)) << "not hovered yet";
  MoveAll(list, 5, 5);
  EXPECT_TRUE(c->mHover);
  EXPECT_FALSE(PressRoot(list, 5, 5, -1)) << "right button";
  EXPECT_TRUE(PressRoot(list, 5, 5, 1));
  EXPECT_EQ(c->mState, sObjCheck::kOn);
  // Button 2 toggles as well. Each toggle reports the new state as "1" or "0".
  EXPECT_TRUE(PressRoot(list, 5, 5, 2));
  EXPECT_EQ(c->mState, sObjCheck::kOff);
  // A check box acts on the press, so the release is not handled.
  EXPECT_FALSE(ReleaseRoot(list, 5, 5, 1));
  EXPECT_EQ(mListener.mEvents,
            (std::vector<Event>{{"check", "chkMusic", "1"}, {"check", "chkMusic", "0"}}));
  c->SetChecked(true);
  EXPECT_EQ(c->mState, sObjCheck::kOn);
  c->mState = sObjCheck::kDisabled;
  EXPECT_FALSE(PressRoot(list, 5, 5, 1)) << "a disabled box keeps its state";
  EXPECT_EQ(c->mState, sObjCheck::kDisabled);
  // A move is repeated after re-enabling the box, and only then is the hover flag checked.
  MoveAll(list, 50, 50);
  c->mState = sObjCheck::kOff;
  MoveAll(list, 50, 50);
  EXPECT_FALSE(c->mHover);
}

TEST_F(ControlsTest, CheckBoxHighlightFrameIsFilledBehindTheBox) {
  SceneObjectList list = Build({Record("chk", 11, 20, 30, 40, 20, {{"_keyImg", "f3"}})});
  auto* c = At<sObjCheck>(list, 1);
  c->mHighlight = true;
  c->mHighlightMargin = 4;
  c->mHighlightRed = 255, c->mHighlightGreen = 255, c->mHighlightBlue = 0;
  c->SetChecked(true);
  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  c->Draw(&g);
  ASSERT_EQ(screen.mFills3D.size(), 1u);
  // The rectangle (20, 30), 40x20, grown by the 4 px margin on each side gives x 16, y 26, width
  // 48, height 28.
  EXPECT_EQ(screen.mFills3D[0].first, Kivo::Rect(16, 26, 48, 28));
  EXPECT_EQ(screen.mFills3D[0].second, Kivo::Color(255, 255, 0, 255));
  ASSERT_EQ(screen.mQuads.size(), 1u);
  // Frame 3 of a three-frame strip starts at u 2/3.
  EXPECT_FLOAT_EQ(screen.mQuads[0].mVertices[1].mU, 2.0f / 3.0f) << "frame 3 when on";
}

class EditBoxTest : public ControlsTest {
 protected:
  sObjEditBox* MakeBox(SceneObjectList& list, const std::string& maxChars) {
    // The maximum character count is passed as the record's string value for _intNumChar.
    list = Build({Record("editBox", 8, 10, 10, 200, 20, {{"_sFont", "FONT_GENERAL"}, {"_intNumChar", maxChars}})});
    return At<sObjEditBox>(list, 1);
  }
  void Type(sObjEditBox* box, const std::string& text) {
    // Each character goes through KeyChar, as a typed key would.
    for (char c : text) box->KeyChar(c);
  }
};

TEST_F(EditBoxTest, TypingAcceptsLettersAndDigitsUpToTheLimit) {
  SceneObjectList list;
  sObjEditBox* box = MakeBox(list, "10");
  // The caret is as tall as the 20 px box.
  EXPECT_EQ(box->mCaretHeight, 20);
  Type(box, "ab c-9!");
  box->KeyChar(static_cast<char>(0xC0));
  box->KeyChar(static_cast<char>(0xBF));  // below the code page's letters
  EXPECT_EQ(box->GetText(), "abc9\xC0") << "space and punctuation are never inserted";
  // mCaretIndex is the index of the character just left of the caret, so five characters put it at
  // 4.
  EXPECT_EQ(box->mCaretIndex, 4);
  EXPECT_EQ(box->mCaretX, 5 * BoxFont::kAdvance);
  Type(box, "ZZZZZZZZ");
  // With five characters present and a limit of 10, only five of the eight Zs fit.
  EXPECT_EQ(box->GetText(), "abc9\xC0ZZZZZ") << "ten characters at most";
  EXPECT_EQ(box->mCaretIndex, 9);
}

TEST_F(EditBoxTest, CaretKeysEditAroundTheCaret) {
  SceneObjectList list;
  sObjEditBox* box = MakeBox(list, "");
  EXPECT_EQ(box->mMaxChars, 0) << "an empty value reads as 0";
  box->mMaxChars = 100;
  // SetText puts the caret after the last character: index 3, x 4 * 6 = 24.
  box->SetText("abcd");
  EXPECT_EQ(box->mCaretX, 24);
  box->KeyDown(0x2E);  // Delete at the end
  EXPECT_EQ(box->GetText(), "abcd");
  box->KeyDown(0x25);  // Left
  box->KeyDown(0x25);
  EXPECT_EQ(box->mCaretIndex, 1);
  // Two Lefts move from index 3 to 1. The caret x is (index + 1) * 6 = 12.
  EXPECT_EQ(box->mCaretX, 12);
  // Backspace erases the character at the caret index and moves the index down one.
  box->KeyDown(8);  // Backspace removes 'b'
  EXPECT_EQ(box->GetText(), "acd");
  EXPECT_EQ(box->mCaretIndex, 0);
  EXPECT_EQ(box->mCaretX, 6);
  // Delete erases the character after the caret, at index + 1.
  box->KeyDown(0x2E);  // Delete removes 'c'
  EXPECT_EQ(box->GetText(), "ad");
  box->KeyChar('X');
  EXPECT_EQ(box->GetText(), "aXd");
  box->KeyDown(0x24);  // Home
  // Home puts the caret before the first character, at index -1 and x 0.
  EXPECT_EQ(box->mCaretIndex, -1);
  box->KeyDown(8);
  EXPECT_EQ(box->GetText(), "aXd") << "backspace before the first character does nothing";
  box->KeyDown(0x27);  // Right
  EXPECT_EQ(box->mCaretX, 6);
  box->KeyDown(0x23);  // End
  // End moves the caret to the last index, length - 1 = 2, so x is 3 * 6 = 18.
  EXPECT_EQ(box->mCaretIndex, 2);
  EXPECT_EQ(box->mCaretX, 18);

  box->mText = "";  // a screen clearing the text directly
  // The caret index is still 2 while the text is empty. These keys and the insert must clamp it,
  // or 'q' would go past the end.
  box->KeyDown(8);
  box->KeyDown(0x25);
  box->KeyChar('q');
  EXPECT_EQ(box->GetText(), "q") << "a stale caret is brought back into the text";
}

TEST_F(EditBoxTest, ClickingPlacesTheCaretByCharacterHalves) {
  SceneObjectList list;
  sObjEditBox* box = MakeBox(list, "20");
  // The box starts at x 10, and each character is 6 px wide.
  box->SetText("abcd");  // characters at x 10..16, 16..22, 22..28, 28..34
  struct Case {
    int x, index, caretX;
  };
  // The caret goes after a character once x passes its half. For example, x 14 is 4 px into 'a'
  // (10 to 16), past 13, so the index is 0 and x is 6. x 17 is only 1 px into 'b', so the caret
  // stays after 'a'.
  const Case cases[] = {
      {5, -1, 0},    // left of the box
      {10, -1, 0},   // on its left edge
      {11, -1, 0},   // left half of 'a'
      {14, 0, 6},    // right half of 'a'
      {17, 0, 6},    // left half of 'b'
      {34, 3, 24},   // last pixel of 'd'
      {100, 3, 24},  // beyond the text
  };
  for (const Case& c : cases) {
    box->SetCaretFromX(c.x);
    EXPECT_EQ(box->mCaretIndex, c.index) << "x " << c.x;
    EXPECT_EQ(box->mCaretX, c.caretX) << "x " << c.x;
  }
  // A press inside places the caret too, and is never handled.
  EXPECT_FALSE(box->MouseDown(17, 15, 1));
  EXPECT_EQ(box->mCaretIndex, 0);
  EXPECT_TRUE(box->mDragging);
  // MouseUp ends the drag before the next case.
  box->MouseUp(17, 15, 1);
  // A press outside leaves the caret alone.
  EXPECT_FALSE(box->MouseDown(300, 15, 1));
  EXPECT_EQ(box->mCaretIndex, 0);
  EXPECT_FALSE(box->mDragging);
}

TEST_F(EditBoxTest, ADraggingBoxKeepsTheActiveRole) {
  // The box covers 10 to 110 by 10 to 30, and OK covers 10 to 60 by 40 to 60, so the two do not
  // overlap.
  SceneObjectList list = Build({Record("editBox", 8, 10, 10, 100, 20, {{"_sFont", "FONT_GENERAL"}}),
                                Record("btnOk", 4, 10, 40, 50, 20)});
  auto* box = At<sObjEditBox>(list, 1);
  auto* ok = At<sObjButton>(list, 2);
  box->SetText("abc");
  MoveAll(list, 20, 15);
  EXPECT_EQ(list[0]->mActiveChild, box);
  PressRoot(list, 20, 15, 1);
  EXPECT_TRUE(box->mDragging);
  // Dragging to x 12 lands in the left half of 'a', so the caret moves to -1.
  MoveAll(list, 12, 15);
  EXPECT_EQ(box->mCaretIndex, -1) << "dragging moves the caret";
  EXPECT_FALSE(box->PassActivation(ok));
  // OK's own move cannot take the role, because the box refuses to pass it while dragging.
  ok->MouseMove(20, 45);
  EXPECT_EQ(list[0]->mActiveChild, box) << "refused while dragging";
  EXPECT_EQ(ok->mState, sObjButton::kNormal);
  ReleaseRoot(list, 12, 15, 1);
  EXPECT_FALSE(box->mDragging);
  // After the release, the same move hands the role to OK.
  MoveAll(list, 20, 45);
  EXPECT_EQ(list[0]->mActiveChild, ok);
  EXPECT_EQ(ok->mState, sObjButton::kHover);
}

TEST_F(EditBoxTest, DrawsTextAndCaret) {
  SceneObjectList list;
  sObjEditBox* box = MakeBox(list, "20");
  // The caret is drawn in this blue.
  box->mRed = 0, box->mGreen = 0, box->mBlue = 255;
  box->SetText("ab");
  ScreenImage screen(300, 100);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  const auto& runs = mFonts.mFonts[FONT_GENERAL].mRuns;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].mX, 10);
  // The text starts at the box's left edge. Its y is the box's vertical centre, 20, plus the same
  // 4 px offset as in the caption test.
  EXPECT_EQ(runs[0].mY, 20 + 4);
  // Caret: 3 x 20 px at x1 + 12 in the box colour.
  EXPECT_EQ(screen.Pixel(22, 10), 0xFF0000FFu);
  EXPECT_EQ(screen.Pixel(24, 29), 0xFF0000FFu);
  // x 25 and y 30 lie just outside the caret and stay unpainted.
  EXPECT_EQ(screen.Pixel(25, 10), 0u);
  EXPECT_EQ(screen.Pixel(22, 30), 0u);
}

}  // namespace
}  // namespace scene_test
