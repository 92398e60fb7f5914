/*
 * Tests the single-line edit widget through a widget manager. The fixture focuses edit 4 at (10,
 * 10), 100 x 20, with a 6 px fixed-pitch font. Run turns a compact step string into KeyDown,
 * KeyChar and KeyUp calls, so one table can check the text, caret, selection anchor and clipboard
 * after each sequence. Further tests cover listener notifications and character filtering, the
 * maximum length, mouse selection, horizontal scrolling, and the pixels DrawScreen puts into a
 * memory image.
 */
#include "engine/widgets/edit_widget.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/graphics/memory_image.h"
#include "engine/widgets/edit_listener.h"
#include "engine/widgets/widget_keys.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::FakeHost;

// Logs enter, escape and change notifications with the edit id and text. AllowChar accepts every
// character unless mDigitsOnly is set, and then only '0' to '9'.
class LogEditListener : public EditListener {
 public:
  void OnEditEnter(int id, const std::string& text) override {
    mLog.push_back("Enter " + std::to_string(id) + " " + text);
  }
  void OnEditEscape(int id) override { mLog.push_back("Escape " + std::to_string(id)); }
  void OnEditChanged(int id, const std::string& text) override {
    mLog.push_back("Changed " + std::to_string(id) + " " + text);
  }
  bool AllowChar(int, char c) override { return !mDigitsOnly || (c >= '0' && c <= '9'); }
  bool mDigitsOnly = false;
  std::vector<std::string> mLog;
};

// An edit box of 100 x 20 px at (10, 10) with the fixed-pitch test font (6 px a
// character), focused; text starts at x = 3 inside it.
class EditTest : public ::testing::Test {
 public:
  EditTest() {
    mManager.SetMouseMapping(Rect(0, 0, 200, 100), Rect(0, 0, 200, 100));
    FakeFont font;
    mEdit.SetFont(&font);
    mEdit.Resize(10, 10, 100, 20);
    mManager.AddWidget(&mEdit);
    mManager.SetFocus(&mEdit);
  }
  ~EditTest() override { mManager.RemoveWidget(&mEdit); }

  // Runs space-separated steps: "t:xyz" types, "BS" Backspace, "DEL" Delete, "L" "R"
  // "HOME" "END" arrows and keys, with "S+" (Shift) or "C+" (Ctrl) held, "^A" "^C" "^X"
  // "^V" control characters, "ENTER", "ESC", "TAB", "CH:n" the character code n.
  void Run(const std::string& steps) {
    // Steps are split on whitespace, so a step can never hold a space; a space can only be typed
    // as CH:32.
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
      // rfind(prefix, 0) == 0 is a starts-with test. The modifier is held only around this one
      // step: pressed before it and released after it.
      int modifier = 0;
      if (step.rfind("S+", 0) == 0) modifier = kKeyShift;
      if (step.rfind("C+", 0) == 0) modifier = kKeyControl;
      if (modifier != 0) {
        step = step.substr(2);
        mManager.KeyDown(modifier);
      }
      if (step.rfind("t:", 0) == 0) {
        // Each character goes through KeyChar separately, as typing would deliver it.
        for (char c : step.substr(2)) mManager.KeyChar(c);
      } else if (step.rfind("CH:", 0) == 0) {
        // The cast keeps the low byte, so CH:233 sends the byte 0xE9 used by the last table case.
        mManager.KeyChar(static_cast<char>(std::stoi(step.substr(3))));
      } else if (step == "BS") {
        mManager.KeyChar(kCharBackspace);
      } else if (step == "ENTER") {
        mManager.KeyChar(kCharEnter);
      } else if (step == "ESC") {
        mManager.KeyChar(kCharEscape);
      } else if (step.size() == 2 && step[0] == '^') {
        mManager.KeyChar(CtrlChar(step[1]));
      } else {
        static const std::pair<const char*, int> kKeys[] = {
            {"L", kKeyLeft}, {"R", kKeyRight}, {"HOME", kKeyHome}, {"END", kKeyEnd},
            {"DEL", kKeyDelete}, {"INS", kKeyInsert}, {"TAB", kKeyTab}};
        bool found = false;
        // Named keys are sent as a press and release pair. An unknown name fails the test instead
        // of being skipped.
        for (const auto& [name, key] : kKeys) {
          if (step != name) continue;
          mManager.KeyDown(key);
          mManager.KeyUp(key);
          found = true;
        }
        if (!found) ADD_FAILURE() << "unknown test step " << step;
      }
      if (modifier != 0) mManager.KeyUp(modifier);
    }
  }
  // Widget-local x of the boundary before character `index` (with nothing scrolled).
  static int XOf(int index) { return EditWidget::kPadding + 6 * index; }

  FakeHost mHost;
  WidgetManager mManager{&mHost};
  LogEditListener mListener;
  EditWidget mEdit{4, &mListener};
};

TEST_F(EditTest, EditingTable) {
  struct Case {
    const char* name;
    const char* start;  // text set first (caret at its end)
    int maxChars;
    const char* clipboard;
    const char* steps;
    const char* text;
    int caret;
    int anchor;
    const char* clipboardAfter;
  };
  // A caret equal to its anchor means no selection. Worked cases: in "hello" with the caret at 5,
  // L moves it to 4 and S+HOME moves only the caret to 0, leaving the anchor at 4. In "one two
  // three", two C+L jumps go from 13 to 8 and then to 4, the start of each word.
  const Case kCases[] = {
      {"typing appends at the caret", "", -1, "", "t:abc", "abc", 3, 3, ""},
      {"typing in the middle", "ac", -1, "", "L t:b", "abc", 2, 2, ""},
      {"backspace deletes before the caret", "abc", -1, "", "BS", "ab", 2, 2, ""},
      {"backspace at the start does nothing", "abc", -1, "", "HOME BS", "abc", 0, 0, ""},
      {"delete removes after the caret", "abc", -1, "", "HOME R DEL", "ac", 1, 1, ""},
      {"delete at the end does nothing", "abc", -1, "", "DEL", "abc", 3, 3, ""},
      {"arrows stop at both ends", "ab", -1, "", "R R HOME L L", "ab", 0, 0, ""},
      {"shift+arrows select, typing replaces", "hello", -1, "", "HOME S+R S+R t:J", "Jllo", 1, 1, ""},
      {"shift+home selects back to the start", "hello", -1, "", "L S+HOME", "hello", 0, 4, ""},
      {"left collapses a selection to its start", "abcdef", -1, "", "HOME S+END L", "abcdef", 0, 0, ""},
      {"right collapses a selection to its end", "abcdef", -1, "", "HOME R S+R S+R R", "abcdef", 3, 3, ""},
      {"backspace deletes the selection only", "abcdef", -1, "", "L S+L S+L BS", "abcf", 3, 3, ""},
      {"delete deletes the selection only", "abcdef", -1, "", "HOME S+R DEL", "bcdef", 0, 0, ""},
      {"select all then backspace empties", "abc", -1, "", "^A BS", "", 0, 0, ""},
      {"ctrl+left and ctrl+right jump words", "one two three", -1, "", "C+L C+L", "one two three", 4, 4, ""},
      {"ctrl+right from the start", "one two three", -1, "", "HOME C+R", "one two three", 4, 4, ""},
      {"shift+end selects to the end", "ab cd", -1, "", "HOME S+END", "ab cd", 5, 0, ""},
      {"typing stops at the maximum length", "abc", 5, "", "t:defgh", "abcde", 5, 5, ""},
      {"typing over a selection may use its room", "abcde", 5, "", "^A t:xy", "xy", 2, 2, ""},
      {"a full box refuses typing", "abcde", 5, "", "HOME t:z", "abcde", 0, 0, ""},
      {"copy keeps the text and fills the clipboard", "hello", -1, "", "HOME S+R S+R ^C", "hello", 2, 0, "he"},
      {"cut removes the selection into the clipboard", "hello", -1, "", "HOME S+R S+R ^X", "llo", 0, 0, "he"},
      {"cut without a selection changes nothing", "hello", -1, "old", "^X", "hello", 5, 5, "old"},
      {"paste inserts at the caret", "ad", -1, "bc", "L ^V", "abcd", 3, 3, "bc"},
      {"paste replaces the selection", "abc", -1, "X", "^A ^V", "X", 1, 1, "X"},
      {"paste stops at a line break", "", -1, "12\n34", "^V", "12", 2, 2, "12\n34"},
      {"paste is cut to the maximum length", "ab", 4, "cdefg", "^V", "abcd", 4, 4, "cdefg"},
      {"paste drops control characters", "", -1, "a\tb", "^V", "ab", 2, 2, "a\tb"},
      {"shift+insert pastes, ctrl+insert copies", "xy", -1, "z", "S+INS ^A C+INS", "xyz", 3, 0, "xyz"},
      {"shift+delete cuts", "abc", -1, "", "S+HOME S+DEL", "", 0, 0, "abc"},
      {"unused control characters type nothing", "", -1, "", "CH:2 CH:127 CH:31 TAB", "", 0, 0, ""},
      {"high code-page characters type", "", -1, "", "CH:233", "\xE9", 1, 1, ""},
  };
  // Each case restarts from SetText with the limit set to -1, as in the unlimited cases, so an
  // earlier limit cannot cut this start text; the case's own limit is applied afterwards. SetText
  // leaves the caret at the end of the text.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mEdit.SetMaxChars(-1);
    mEdit.SetText(c.start);
    mEdit.SetMaxChars(c.maxChars);
    // Each case supplies its own clipboard, and the final check reads the host's clipboard back.
    mHost.mClipboard = c.clipboard;
    Run(c.steps);
    EXPECT_EQ(mEdit.GetText(), c.text);
    EXPECT_EQ(mEdit.GetCaret(), c.caret) << "caret";
    EXPECT_EQ(mEdit.GetAnchor(), c.anchor) << "selection anchor";
    EXPECT_EQ(mHost.mClipboard, c.clipboardAfter);
  }
}

TEST_F(EditTest, ListenerHearsChangesEnterAndEscapeButNotSetText) {
  mEdit.SetText("ab");
  // From "ab", typing c, two backspaces and Delete at the start each report the new text. R on the
  // empty box changes nothing, and Enter reports the current, now empty, text. The SetText before
  // the run reports nothing.
  Run("t:c BS BS HOME DEL R ENTER ESC");
  EXPECT_EQ(mListener.mLog, (std::vector<std::string>{"Changed 4 abc", "Changed 4 ab",
                                                      "Changed 4 a", "Changed 4 ", "Enter 4 ",
                                                      "Escape 4"}));
  mListener.mLog.clear();
  Run("HOME BS DEL");  // nothing to delete: no change reported
  EXPECT_TRUE(mListener.mLog.empty());
}

TEST_F(EditTest, ListenerCanRefuseCharacters) {
  mListener.mDigitsOnly = true;
  mHost.mClipboard = "4x5";
  // The typed 'a' is refused and the pasted "4x5" loses its 'x', giving "1245".
  Run("t:1a2 ^V");
  EXPECT_EQ(mEdit.GetText(), "1245");
}

TEST_F(EditTest, MaximumLengthCutsATextAlreadyThere) {
  mEdit.SetText("abcdef");
  // Lowering the limit cuts the current text and pulls the caret back to the new end; later
  // SetText calls are cut too.
  mEdit.SetMaxChars(3);
  EXPECT_EQ(mEdit.GetText(), "abc");
  EXPECT_EQ(mEdit.GetCaret(), 3);
  mEdit.SetText("123456");
  EXPECT_EQ(mEdit.GetText(), "123");
}

TEST_F(EditTest, MouseClickDragShiftClickAndDoubleClickSelect) {
  mManager.SetFocus(nullptr);
  mEdit.SetText("hello world");
  const int y = 10 + 10;
  // A press gives the focus and puts the caret at the nearest boundary.
  mManager.MouseMove(10 + XOf(2) + 2, y);
  // Local x is XOf(2) + 2 = 17, nearer the boundary at 15 (index 2) than the one at 21, so the
  // caret lands at 2.
  mManager.MouseDown(10 + XOf(2) + 2, y, 1);
  EXPECT_EQ(mManager.mFocusWidget, &mEdit);
  EXPECT_TRUE(mEdit.mHasFocus);
  EXPECT_EQ(mEdit.GetCaret(), 2);
  EXPECT_FALSE(mEdit.HasSelection());
  // Dragging selects from the press; past the right end it stops at the end.
  mManager.MouseMove(10 + XOf(5) - 2, y);
  // XOf(5) - 2 = 31 is nearest boundary 5 at 33. Screen x 190 is local 180, past the text's end at
  // 3 + 66 = 69, so the caret stops at 11.
  EXPECT_EQ(mEdit.GetAnchor(), 2);
  EXPECT_EQ(mEdit.GetCaret(), 5);
  mManager.MouseMove(190, y);
  EXPECT_EQ(mEdit.GetCaret(), 11);
  mManager.MouseUp(190, y, 1);
  EXPECT_EQ(mEdit.GetSelectedText(), "llo world");
  // Moving after the release selects nothing more.
  mManager.MouseMove(10 + XOf(1), y);
  // With the button released, movement no longer extends the selection.
  EXPECT_EQ(mEdit.GetCaret(), 11);
  // Shift+click extends from the anchor.
  mManager.KeyDown(kKeyShift);
  // Holding Shift keeps the anchor at 2 from the earlier press and moves only the caret.
  mManager.MouseDown(10 + XOf(4), y, 1);
  mManager.MouseUp(10 + XOf(4), y, 1);
  mManager.KeyUp(kKeyShift);
  EXPECT_EQ(mEdit.GetAnchor(), 2);
  EXPECT_EQ(mEdit.GetCaret(), 4);
  // A double click selects the word under the pointer.
  mManager.MouseDown(10 + XOf(8), y, 1);
  // The second press, with click count 2 at index 8, selects the whole word around it, indices 6
  // to 11.
  mManager.MouseUp(10 + XOf(8), y, 1);
  mManager.MouseDown(10 + XOf(8), y, 2);
  mManager.MouseUp(10 + XOf(8), y, 2);
  EXPECT_EQ(mEdit.GetSelectedText(), "world");
  // The right button does not move the caret.
  mManager.MouseDown(10 + XOf(1), y, -1);
  mManager.MouseUp(10 + XOf(1), y, -1);
  EXPECT_EQ(mEdit.GetSelectedText(), "world");
}

TEST_F(EditTest, LongTextScrollsToKeepTheCaretVisible) {
  const int room = 100 - 2 * EditWidget::kPadding;  // 94 px: 15 whole characters
  mEdit.SetText(std::string(40, 'x'));
  // Showing the caret at 40 puts the first visible index at 40 - 15 = 25, so the 15 characters
  // take 90 of the 94 px.
  EXPECT_GT(mEdit.GetFirstVisible(), 0);
  EXPECT_LE(6 * (mEdit.GetCaret() - mEdit.GetFirstVisible()), room);
  EXPECT_EQ(mEdit.GetFirstVisible(), 40 - room / 6);
  Run("HOME");
  EXPECT_EQ(mEdit.GetFirstVisible(), 0);
  Run("END");
  EXPECT_EQ(mEdit.GetFirstVisible(), 40 - room / 6);
  // Deleting brings the hidden start back into view once it fits.
  for (int i = 0; i < 30; ++i) Run("BS");
  // After 30 backspaces the 10 remaining characters (60 px) fit, so scrolling returns to 0.
  EXPECT_EQ(mEdit.GetText().size(), 10u);
  EXPECT_EQ(mEdit.GetFirstVisible(), 0);
  // A click after scrolling maps to the scrolled text.
  mEdit.SetText(std::string(20, 'a') + std::string(20, 'b'));
  // PositionAt takes a widget-local x and counts from the first visible character. Local XOf(1)
  // gives first + 1, and x 0, left of the padding, gives first - 1.
  const int first = mEdit.GetFirstVisible();
  EXPECT_EQ(mEdit.PositionAt(XOf(1)), first + 1);
  // Left of the text is one character further left, so that a drag there scrolls.
  EXPECT_EQ(mEdit.PositionAt(0), first - 1);
}

// The box, the selection and the caret really reach the screen.
TEST_F(EditTest, DrawsBoxSelectionAndCaret) {
  // The image is 200 x 100, like the mouse mapping, and pixel keeps only the low 24 bits of each
  // 32-bit pixel so that just the colour is compared. textTop = 10 + 3 = 13 centres the 14 px text
  // in the 20 px box.
  MemoryImage screen;
  screen.Create(200, 100);
  mManager.SetScreenImage(&screen);
  auto pixel = [&](int x, int y) { return screen.GetBits()[y * 200 + x] & 0xFFFFFF; };
  const int textTop = 10 + (20 - 14) / 2;

  mEdit.SetText("abcd");
  mManager.DrawScreen();
  // The frame is black at the box corner and the face white inside. The caret is a one-pixel black
  // column at 10 + XOf(4) = 37, with white just right of it.
  EXPECT_EQ(pixel(10, 10), 0x000000u) << "frame";
  EXPECT_EQ(pixel(12, 20), 0xFFFFFFu) << "face";
  EXPECT_EQ(pixel(10 + XOf(4), textTop + 2), 0x000000u) << "caret after the 4th character";
  EXPECT_EQ(pixel(10 + XOf(4) + 1, textTop + 2), 0xFFFFFFu);

  // Two Shift+Left presses leave the caret at 2 and the anchor at 4, so 'c' and 'd' are
  // highlighted and the caret is drawn at the selection's left edge.
  Run("S+L S+L");
  mManager.DrawScreen();
  EXPECT_EQ(pixel(10 + XOf(2) + 3, textTop + 2), 0x000080u) << "selection over 'cd'";
  EXPECT_EQ(pixel(10 + XOf(1) + 3, textTop + 2), 0xFFFFFFu) << "'b' is not selected";
  EXPECT_EQ(pixel(10 + XOf(2), textTop + 2), 0x000000u) << "caret at the selection start";

  // Without the focus there is no caret.
  Run("R");
  // R collapses the selection to 4, and clearing the focus then removes the caret where it was
  // just drawn.
  mManager.SetFocus(nullptr);
  mManager.DrawScreen();
  EXPECT_EQ(pixel(10 + XOf(4), textTop + 2), 0xFFFFFFu);
  // Detaches the local image, which is destroyed at the end of the test while the fixture's
  // manager still exists.
  mManager.SetScreenImage(nullptr);
}

}  // namespace
}  // namespace Kivo
