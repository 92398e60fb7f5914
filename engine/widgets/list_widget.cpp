/*
 * Shows a scrolling list of text lines with one selected line (or none, -1) and a scroll bar that
 * appears only when not all lines fit. mTopLine, the first line shown, is the shared scroll state:
 * SetTopLine clamps it to 0..GetMaxTopLine, and visible count, line hit testing and thumb position
 * are derived from it, the height and the line height on each call. User actions go through
 * SelectByUser and Choose, which tell the listener; SetLines and SetSelection do not.
 */
#include "engine/widgets/list_widget.h"

#include <algorithm>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/list_listener.h"
#include "engine/widgets/widget_keys.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

namespace {
constexpr int kMinThumbHeight = 8;  // px
constexpr int kDefaultLineHeight = 16;  // px, without a font
}  // namespace

ListWidget::ListWidget(int id, ListListener* listener)
    : BoxWidget("Tahoma", 10), mId(id), mListener(listener) {
  mWantsFocus = true;
  mColors = {Color(255, 255, 255), Color(0, 0, 0),       Color(0, 0, 0),       Color(0, 0, 128),
             Color(255, 255, 255), Color(212, 212, 212), Color(132, 132, 132)};
}

ListWidget::~ListWidget() = default;

// [SECTION] Lines and selection

void ListWidget::SetLines(const std::vector<std::string>& lines) {
  // Replacing the lines clears selection and scroll; AddLine keeps both.
  mLines = lines;
  mSelection = -1;
  mTopLine = 0;
  MarkDirty();
}

void ListWidget::AddLine(const std::string& line) {
  mLines.push_back(line);
  MarkDirty();
}

void ListWidget::SetSelection(int index) {
  // Clamped to -1..count-1, with -1 clearing; an empty list always gets -1. Scrolls the least
  // needed: e.g. 5 visible, top 0, selection 7 gives top 3.
  mSelection = mLines.empty() ? -1 : std::clamp(index, -1, GetLineCount() - 1);
  if (mSelection >= 0) {
    if (mSelection < mTopLine) SetTopLine(mSelection);
    else if (mSelection >= mTopLine + GetVisibleLineCount())
      SetTopLine(mSelection - GetVisibleLineCount() + 1);
  }
  MarkDirty();
}

void ListWidget::SelectByUser(int index) {
  if (mLines.empty()) return;
  const int before = mSelection;
  // Clamped to 0..count-1 so Up on the first line or Down on the last stays put; the listener is
  // told only when the selection changed.
  SetSelection(std::clamp(index, 0, GetLineCount() - 1));
  if (mSelection != before && mListener != nullptr) mListener->OnListSelect(mId, mSelection);
}

void ListWidget::Choose() {
  if (mSelection >= 0 && mListener != nullptr) mListener->OnListChoose(mId, mSelection);
}

// [SECTION] Geometry

int ListWidget::GetLineHeight() {
  Font* font = GetFont();
  // Font height plus 2 px, at least 1 so divisions by it are safe; 16 px without a font.
  return font != nullptr ? std::max(1, font->GetHeight() + 2) : kDefaultLineHeight;
}

int ListWidget::GetVisibleLineCount() {
  // At least 1 even when the box is shorter than a line, so paging and scroll maths never use 0.
  return std::max(1, (mHeight - 2 * kPadding) / GetLineHeight());
}

// E.g. 20 lines with 5 visible: the top line goes up to 15.
int ListWidget::GetMaxTopLine() { return std::max(0, GetLineCount() - GetVisibleLineCount()); }

void ListWidget::SetTopLine(int line) {
  const int top = std::clamp(line, 0, GetMaxTopLine());
  if (top == mTopLine) return;
  mTopLine = top;
  MarkDirty();
}

bool ListWidget::HasScrollBar() { return GetLineCount() > GetVisibleLineCount(); }

int ListWidget::LineAt(int x, int y) {
  // Only the line area counts, excluding padding and the scroll bar; points below the last line
  // give -1.
  const int right = mWidth - kPadding - (HasScrollBar() ? kScrollBarWidth : 0);
  if (x < kPadding || x >= right || y < kPadding || y >= mHeight - kPadding) return -1;
  const int line = mTopLine + (y - kPadding) / GetLineHeight();
  return line < GetLineCount() ? line : -1;
}

Rect ListWidget::GetScrollTrack() {
  if (!HasScrollBar()) return Rect();
  // The track sits inside the 1 px frame at the right edge, over the full inner height.
  return Rect(mWidth - 1 - kScrollBarWidth, 1, kScrollBarWidth, mHeight - 2);
}

Rect ListWidget::GetScrollThumb() {
  const Rect track = GetScrollTrack();
  if (track.mHeight <= 0) return Rect();
  const int count = GetLineCount();
  // Proportional to visible/count, at least 8 px and at most the track; e.g. track 98, 5 of 20
  // lines: height 24, and at top 15 of 15 y = 1 + 74 = 75. count is above 0 here because a track
  // exists only when lines exceed the visible count.
  const int height =
      std::min(track.mHeight, std::max(kMinThumbHeight, track.mHeight * GetVisibleLineCount() / count));
  const int maxTop = GetMaxTopLine();
  const int y = track.mY + (maxTop > 0 ? (track.mHeight - height) * mTopLine / maxTop : 0);
  return Rect(track.mX, y, track.mWidth, height);
}

// [SECTION] Input

void ListWidget::KeyChar(char c) {
  if (c == kCharEnter) Choose();
  else if (c == kCharEscape && mListener != nullptr) mListener->OnListEscape(mId);
}

void ListWidget::KeyDown(int key) {
  const int page = GetVisibleLineCount();
  switch (key) {
    // With no selection Up and Page Up select the first line and Page Down the last line of the
    // first page; SelectByUser clamps out-of-range indexes.
    case kKeyUp: SelectByUser(mSelection < 0 ? 0 : mSelection - 1); break;
    case kKeyDown: SelectByUser(mSelection + 1); break;
    case kKeyPageUp: SelectByUser(mSelection < 0 ? 0 : mSelection - page); break;
    case kKeyPageDown: SelectByUser(mSelection < 0 ? page - 1 : mSelection + page); break;
    case kKeyHome: SelectByUser(0); break;
    case kKeyEnd: SelectByUser(GetLineCount() - 1); break;
    default: Widget::KeyDown(key); break;  // Tab order
  }
}

void ListWidget::MouseDown(int x, int y, int button, int clickCount) {
  if (button != MOUSE_BUTTON_LEFT) return;
  const Rect track = GetScrollTrack();
  // A press on the track above or below the thumb pages by one screen; on the thumb it starts a
  // drag, remembering where the thumb was grabbed.
  if (track.mWidth > 0 && track.Contains(x, y)) {
    const Rect thumb = GetScrollThumb();
    if (y < thumb.mY) {
      SetTopLine(mTopLine - GetVisibleLineCount());
    } else if (y >= thumb.mY + thumb.mHeight) {
      SetTopLine(mTopLine + GetVisibleLineCount());
    } else {
      mDraggingThumb = true;
      mThumbGrabY = y - thumb.mY;
    }
    return;
  }
  const int line = LineAt(x, y);
  if (line < 0) return;
  SelectByUser(line);
  // A double click selects and chooses the line; a single press arms drag-selection.
  if (clickCount >= 2) Choose();
  else mSelectingByDrag = true;
}

void ListWidget::MouseUp(int, int, int button, int) {
  if (button != MOUSE_BUTTON_LEFT) return;
  mDraggingThumb = false;
  mSelectingByDrag = false;
}

void ListWidget::MouseDrag(int x, int y) {
  if (mDraggingThumb) {
    const Rect track = GetScrollTrack();
    const Rect thumb = GetScrollThumb();
    const int travel = track.mHeight - thumb.mHeight;
    if (travel <= 0) return;
    const int thumbTop = std::clamp(y - mThumbGrabY - track.mY, 0, travel);
    // Rounded to the nearest line so that the thumb lands where it was let go.
    SetTopLine((thumbTop * GetMaxTopLine() + travel / 2) / travel);
    return;
  }
  if (!mSelectingByDrag) return;
  (void)x;
  // Dragging past the top or bottom edge selects (and scrolls to) the next line there.
  const int rows = (y - kPadding) >= 0 ? (y - kPadding) / GetLineHeight() : -1;
  SelectByUser(mTopLine + std::min(rows, GetVisibleLineCount()));
}

// Positive delta scrolls toward the top; the selection is not changed.
void ListWidget::MouseWheel(int delta) { SetTopLine(mTopLine - delta * kWheelLines); }

void ListWidget::LostFocus() {
  BoxWidget::LostFocus();
  // Losing the focus ends any thumb drag or drag-selection.
  mDraggingThumb = false;
  mSelectingByDrag = false;
}

// [SECTION] Drawing

void ListWidget::Draw(Graphics* g) {
  DrawBox(g, GetColor(COLOR_BKG), GetColor(COLOR_OUTLINE));
  const bool scrollBar = HasScrollBar();
  const int linesRight = mWidth - kPadding - (scrollBar ? kScrollBarWidth : 0);
  const int lineHeight = GetLineHeight();
  Font* font = GetFont();
  g->PushState();
  // Clipped to the line area so a partly shown last line is cut at the padding.
  g->SetClipRect(kPadding, kPadding, linesRight - kPadding, mHeight - 2 * kPadding);
  g->SetFont(font);
  // One extra line is drawn for the partly visible row at the bottom.
  const int last = std::min(GetLineCount(), mTopLine + GetVisibleLineCount() + 1);
  for (int line = mTopLine; line < last; ++line) {
    const int y = kPadding + (line - mTopLine) * lineHeight;
    const bool selected = line == mSelection;
    if (selected) {
      g->SetColor(GetColor(COLOR_HILITE));
      g->FillRect(kPadding, y, linesRight - kPadding, lineHeight);
    }
    if (font != nullptr) {
      g->SetColor(GetColor(selected ? COLOR_HILITE_TEXT : COLOR_TEXT));
      // Text starts 2 px in from the padding, its top 1 px below the row's top.
      g->DrawString(mLines[line], kPadding + 2, y + 1 + font->GetAscent());
    }
  }
  g->PopState();

  // Drawn after PopState, outside the line clip, over the right edge of the box.
  if (scrollBar) {
    g->SetColor(GetColor(COLOR_SCROLL_TRACK));
    g->FillRect(GetScrollTrack());
    g->SetColor(GetColor(COLOR_SCROLL_THUMB));
    g->FillRect(GetScrollThumb());
  }
}

}  // namespace Kivo
