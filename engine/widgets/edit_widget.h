// EditWidget: a one-line text box — caret, typing, Backspace/Delete, arrows, Home/End,
// a selection made with Shift or the mouse, select-all, the clipboard (through the
// WidgetHost), a maximum length and the keyboard focus (a press gives it the focus).
//
// Keys: KeyDown moves the caret (Left, Right, Home, End, Ctrl+Left/Right by word; with
// Shift the selection grows) and deletes forward (Delete); KeyChar types printable
// characters and takes the control characters of the classic key translation:
// Backspace, Enter (listener OnEditEnter), Escape (OnEditEscape), Ctrl+A select all,
// Ctrl+C copy, Ctrl+X cut, Ctrl+V paste. Shift+Insert pastes, Ctrl+Insert copies.
//
// Text is single-byte (the game's code page). Positions are byte indexes 0..length.
// Main thread only. Reports to its EditListener (not owned).
#pragma once

#include <string>

#include "engine/widgets/box_widget.h"

namespace Kivo {

class EditListener;
class Graphics;

class EditWidget : public BoxWidget {
 public:
  enum ColorIndex : int {
    COLOR_BKG = 0,             // box face (255, 255, 255)
    COLOR_OUTLINE = 1,         // 1 px frame (0, 0, 0)
    COLOR_TEXT = 2,            // (0, 0, 0)
    COLOR_HILITE = 3,          // selection background (0, 0, 128)
    COLOR_HILITE_TEXT = 4,     // selected text (255, 255, 255)
    COLOR_CARET = 5,           // (0, 0, 0)
  };
  static constexpr int kPadding = 3;  // px between the frame and the text

  EditWidget(int id, EditListener* listener);
  ~EditWidget() override;

  void Draw(Graphics* g) override;
  void KeyChar(char character) override;
  void KeyDown(int key) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void LostFocus() override;
  using Widget::Resize;
  void Resize(int x, int y, int width, int height) override;

  // Replaces the text (cut to the maximum length), caret at its end, no selection. The
  // listener is not told.
  void SetText(const std::string& text);
  const std::string& GetText() const { return mText; }
  // At most `maxChars` characters (< 0: unlimited); a longer text is cut now.
  void SetMaxChars(int maxChars);
  int GetMaxChars() const { return mMaxChars; }
  // Selects from `anchor` to `caret` (clamped to the text); the caret is where typing goes.
  void SetSelection(int anchor, int caret);
  void SelectAll() { SetSelection(0, static_cast<int>(mText.size())); }
  bool HasSelection() const { return mAnchor != mCaret; }
  std::string GetSelectedText() const;
  int GetCaret() const { return mCaret; }
  int GetAnchor() const { return mAnchor; }
  // First character shown at the left edge (the box scrolls to keep the caret visible).
  int GetFirstVisible() const { return mFirstVisible; }
  // Fonts (BoxWidget): without one set, the host's "Tahoma" 10 pt.
  // The text position nearest to x (px, widget coordinates), as a click there places it.
  int PositionAt(int x);

  int mId = 0;
  EditListener* mListener = nullptr;  // not owned

 private:
  // Replaces the selection by `text` (unprintable and refused characters dropped, cut to
  // what the maximum length leaves room for) and tells the listener when that changed
  // the text.
  void InsertText(const std::string& text);
  // Deletes the selection, or `before` (true) the character before the caret / after it.
  void DeleteBackOrForward(bool before);
  void MoveCaret(int position, bool extend);
  void CopySelection();
  void Paste();
  void ScrollToCaret();
  int WordStart(int from) const;
  int WordEnd(int from) const;
  void OnFontChanged() override { ScrollToCaret(); }
  bool IsShiftDown() const;
  bool IsCtrlDown() const;
  void Changed();
  int TextWidth(int from, int to);

  std::string mText;
  int mCaret = 0;         // 0..length
  int mAnchor = 0;        // the selection's other end; == mCaret: no selection
  int mMaxChars = -1;     // < 0: unlimited
  int mFirstVisible = 0;  // index of the character at the left edge
  bool mSelecting = false;  // the left button is held after a press in the box
};

}  // namespace Kivo
