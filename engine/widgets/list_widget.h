// ListWidget: a box of text lines with one selectable line, scrolled by the mouse
// wheel, by a scroll bar at its right edge (shown when the lines do not all fit: click
// above or below the thumb to page, drag the thumb) and by the keys that move the
// selection (Up, Down, Page Up, Page Down, Home, End). A click selects a line; Enter
// (KeyChar) or a double click chooses it; Escape is passed on to the listener. A press
// gives it the keyboard focus (the wheel goes to the focused widget).
//
// Main thread only. Reports to its ListListener (not owned).
#pragma once

#include <string>
#include <vector>

#include "engine/base/rect.h"
#include "engine/widgets/box_widget.h"

namespace Kivo {

class Graphics;
class ListListener;

class ListWidget : public BoxWidget {
 public:
  enum ColorIndex : int {
    COLOR_BKG = 0,           // (255, 255, 255)
    COLOR_OUTLINE = 1,       // 1 px frame (0, 0, 0)
    COLOR_TEXT = 2,          // (0, 0, 0)
    COLOR_HILITE = 3,        // selected line background (0, 0, 128)
    COLOR_HILITE_TEXT = 4,   // selected line text (255, 255, 255)
    COLOR_SCROLL_TRACK = 5,  // (212, 212, 212)
    COLOR_SCROLL_THUMB = 6,  // (132, 132, 132)
  };
  static constexpr int kPadding = 2;          // px between the frame and the lines
  static constexpr int kScrollBarWidth = 14;  // px
  static constexpr int kWheelLines = 3;       // lines per wheel step

  ListWidget(int id, ListListener* listener);
  ~ListWidget() override;

  void Draw(Graphics* g) override;
  void KeyChar(char character) override;
  void KeyDown(int key) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;
  void MouseWheel(int delta) override;
  void LostFocus() override;

  // Replaces the lines; no selection, scrolled to the top.
  void SetLines(const std::vector<std::string>& lines);
  void AddLine(const std::string& line);
  const std::vector<std::string>& GetLines() const { return mLines; }
  int GetLineCount() const { return static_cast<int>(mLines.size()); }
  // Selects line `index` (-1: none; clamped to the lines) and scrolls it into view. The
  // listener is not told.
  void SetSelection(int index);
  int GetSelection() const { return mSelection; }
  // First line shown; clamped to 0..GetMaxTopLine().
  void SetTopLine(int line);
  int GetTopLine() const { return mTopLine; }
  int GetMaxTopLine();
  // Whole lines that fit (at least 1) and the height of one, px.
  int GetVisibleLineCount();
  int GetLineHeight();
  bool HasScrollBar();
  // The line at (x, y) in widget coordinates; -1 outside the lines.
  int LineAt(int x, int y);
  // The scroll bar's track and thumb in widget coordinates (empty without a bar).
  Rect GetScrollTrack();
  Rect GetScrollThumb();
  // Fonts (BoxWidget): without one set, the host's "Tahoma" 10 pt.

  int mId = 0;
  ListListener* mListener = nullptr;  // not owned

 private:
  void OnFontChanged() override { SetTopLine(mTopLine); }  // the line height changed
  // Moves the selection as the user does and tells the listener when it changed.
  void SelectByUser(int index);
  void Choose();

  std::vector<std::string> mLines;
  int mSelection = -1;
  int mTopLine = 0;
  bool mDraggingThumb = false;
  int mThumbGrabY = 0;       // px from the thumb's top where it was grabbed
  bool mSelectingByDrag = false;
};

}  // namespace Kivo
