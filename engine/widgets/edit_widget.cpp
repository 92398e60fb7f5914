/*
 * Keeps a one-line text with a caret and an anchor whose span is the selection, and turns keys,
 * mouse and clipboard actions into edits. User edits go through InsertText or DeleteBackOrForward,
 * which end in Changed: scroll the caret into view, mark for redraw, tell the listener.
 * mFirstVisible is the scroll state shared by drawing, hit testing (PositionAt) and ScrollToCaret,
 * which all measure text widths from it with the current font. Caret, anchor and mFirstVisible are
 * byte indexes kept within 0..length.
 */
#include "engine/widgets/edit_widget.h"

#include <algorithm>
#include <cstdlib>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/edit_listener.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_keys.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

namespace {

// Bytes 32 and up except 127 count as printable, so bytes above 127 of the code page pass as typed
// characters.
bool IsPrintable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 32 && u != 127;
}

// Word characters for Ctrl+arrows and double click: any byte above space except the listed
// separators; space and control bytes also end a word.
bool IsWordChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > 32 && c != ':' && c != '.' && c != ',' && c != ';' && c != '/' && c != '-';
}

}  // namespace

EditWidget::EditWidget(int id, EditListener* listener)
    : BoxWidget("Tahoma", 10), mId(id), mListener(listener) {
  mWantsFocus = true;
  mColors = {Color(255, 255, 255), Color(0, 0, 0),       Color(0, 0, 0),
             Color(0, 0, 128),     Color(255, 255, 255), Color(0, 0, 0)};
}

EditWidget::~EditWidget() = default;

// [SECTION] Text and selection

void EditWidget::SetText(const std::string& text) {
  // SetText bypasses InsertText, so AllowChar is not asked, unprintable bytes stay and
  // OnEditChanged is not called.
  mText = text;
  if (mMaxChars >= 0 && mText.size() > static_cast<size_t>(mMaxChars)) mText.resize(mMaxChars);
  mCaret = mAnchor = static_cast<int>(mText.size());
  // Resetting to 0 lets ScrollToCaret scroll forward from the start until the caret at the end is
  // in view.
  mFirstVisible = 0;
  ScrollToCaret();
  MarkDirty();
}

void EditWidget::SetMaxChars(int maxChars) {
  mMaxChars = maxChars;
  if (mMaxChars >= 0 && mText.size() > static_cast<size_t>(mMaxChars)) {
    mText.resize(mMaxChars);
    // Caret and anchor are pulled into the shorter text, and mFirstVisible kept no later than the
    // caret, before scrolling.
    mCaret = std::min(mCaret, mMaxChars);
    mAnchor = std::min(mAnchor, mMaxChars);
    mFirstVisible = std::min(mFirstVisible, mCaret);
    ScrollToCaret();
    MarkDirty();
  }
}

void EditWidget::SetSelection(int anchor, int caret) {
  const int length = static_cast<int>(mText.size());
  mAnchor = std::clamp(anchor, 0, length);
  mCaret = std::clamp(caret, 0, length);
  ScrollToCaret();
  MarkDirty();
}

std::string EditWidget::GetSelectedText() const {
  const int from = std::min(mAnchor, mCaret);
  const int to = std::max(mAnchor, mCaret);
  return mText.substr(from, to - from);
}

void EditWidget::InsertText(const std::string& text) {
  std::string accepted;
  for (char c : text) {
    if (!IsPrintable(c)) continue;
    if (mListener != nullptr && !mListener->AllowChar(mId, c)) continue;
    accepted += c;
  }
  const int from = std::min(mAnchor, mCaret);
  const int to = std::max(mAnchor, mCaret);
  // kept is the length left once the selection is gone; e.g. max 10, text 8 with 3 selected: kept
  // 5, room 5.
  const size_t kept = mText.size() - (to - from);
  if (mMaxChars >= 0) {
    // Tested before subtracting because the sizes are unsigned and kept may already reach the
    // maximum.
    const size_t room = kept >= static_cast<size_t>(mMaxChars) ? 0 : mMaxChars - kept;
    if (accepted.size() > room) accepted.resize(room);
  }
  // Nothing typed fits and nothing is selected: the text stays as it is.
  if (accepted.empty() && from == to) return;
  // Also reached with an empty text by cut and delete: the selection is removed and the caret
  // lands after whatever was inserted, with no selection.
  mText.replace(from, to - from, accepted);
  mCaret = mAnchor = from + static_cast<int>(accepted.size());
  Changed();
}

void EditWidget::DeleteBackOrForward(bool before) {
  if (HasSelection()) {
    // With a selection both Backspace and Delete remove only the selection, by inserting nothing
    // over it.
    InsertText(std::string());
    return;
  }
  if (before && mCaret > 0) {
    mText.erase(mCaret - 1, 1);
    mCaret = mAnchor = mCaret - 1;
    Changed();
  } else if (!before && mCaret < static_cast<int>(mText.size())) {
    // Forward delete leaves the caret where it is; at the end of the text nothing happens and the
    // listener is not told.
    mText.erase(mCaret, 1);
    Changed();
  }
}

void EditWidget::Changed() {
  ScrollToCaret();
  MarkDirty();
  if (mListener != nullptr) mListener->OnEditChanged(mId, mText);
}

void EditWidget::MoveCaret(int position, bool extend) {
  mCaret = std::clamp(position, 0, static_cast<int>(mText.size()));
  // Without extend the anchor follows the caret, collapsing any selection.
  if (!extend) mAnchor = mCaret;
  ScrollToCaret();
  MarkDirty();
}

// Skips separators left of `from`, then the word before them; e.g. in "ab cd", from 5 gives 3 and
// from 3 gives 0.
int EditWidget::WordStart(int from) const {
  int i = from;
  while (i > 0 && !IsWordChar(mText[i - 1])) --i;
  while (i > 0 && IsWordChar(mText[i - 1])) --i;
  return i;
}

// Runs to the end of the current word, then past separators, so the caret lands at the next word's
// start; in "ab cd", from 0 gives 3.
int EditWidget::WordEnd(int from) const {
  const int length = static_cast<int>(mText.size());
  int i = from;
  while (i < length && IsWordChar(mText[i])) ++i;
  while (i < length && !IsWordChar(mText[i])) ++i;
  return i;
}

// [SECTION] Clipboard

void EditWidget::CopySelection() {
  // Copying needs an attached manager with a host; otherwise, or without a selection, the
  // clipboard is left alone.
  if (!HasSelection() || mWidgetManager == nullptr || mWidgetManager->mHost == nullptr) return;
  mWidgetManager->mHost->SetClipboardText(GetSelectedText());
}

void EditWidget::Paste() {
  if (mWidgetManager == nullptr || mWidgetManager->mHost == nullptr) return;
  std::string text = mWidgetManager->mHost->GetClipboardText();
  // One line: a pasted text ends at its first line break.
  const size_t lineEnd = text.find_first_of("\r\n");
  if (lineEnd != std::string::npos) text.resize(lineEnd);
  if (!text.empty()) InsertText(text);
}

// [SECTION] Keys

bool EditWidget::IsShiftDown() const {
  // Modifiers are read from the manager, so a detached widget sees none held.
  return mWidgetManager != nullptr && mWidgetManager->IsKeyDown(kKeyShift);
}

bool EditWidget::IsCtrlDown() const {
  return mWidgetManager != nullptr && mWidgetManager->IsKeyDown(kKeyControl);
}

void EditWidget::KeyChar(char c) {
  if (c == kCharBackspace) {
    DeleteBackOrForward(true);
  } else if (c == kCharEnter) {
    if (mListener != nullptr) mListener->OnEditEnter(mId, mText);
  } else if (c == kCharEscape) {
    if (mListener != nullptr) mListener->OnEditEscape(mId);
  } else if (c == CtrlChar('A')) {
    SelectAll();
  } else if (c == CtrlChar('C')) {
    CopySelection();
  } else if (c == CtrlChar('X')) {
    CopySelection();
    // Copy does nothing without a selection, and the delete is guarded the same way, so Ctrl+X
    // with no selection changes nothing.
    if (HasSelection()) InsertText(std::string());
  } else if (c == CtrlChar('V')) {
    Paste();
  } else if (IsPrintable(c)) {
    InsertText(std::string(1, c));
  }
}

void EditWidget::KeyDown(int key) {
  const bool shift = IsShiftDown();
  const bool ctrl = IsCtrlDown();
  // Captured before moving so that plain Left or Right with a selection collapses it to its near
  // or far end instead of stepping.
  const int from = std::min(mAnchor, mCaret);
  const int to = std::max(mAnchor, mCaret);
  switch (key) {
    case kKeyLeft:
      if (ctrl) MoveCaret(WordStart(mCaret), shift);
      else if (HasSelection() && !shift) MoveCaret(from, false);
      else MoveCaret(mCaret - 1, shift);
      break;
    case kKeyRight:
      if (ctrl) MoveCaret(WordEnd(mCaret), shift);
      else if (HasSelection() && !shift) MoveCaret(to, false);
      else MoveCaret(mCaret + 1, shift);
      break;
    case kKeyHome:
      MoveCaret(0, shift);
      break;
    case kKeyEnd:
      MoveCaret(static_cast<int>(mText.size()), shift);
      break;
    case kKeyDelete:
      // The copy takes the selection first; DeleteBackOrForward then removes it, or the next
      // character when there is none.
      if (shift) CopySelection();  // Shift+Delete cuts
      DeleteBackOrForward(false);
      break;
    case kKeyInsert:
      if (shift) Paste();
      else if (ctrl) CopySelection();
      break;
    default:
      Widget::KeyDown(key);  // Tab order
      break;
  }
}

// [SECTION] Mouse

void EditWidget::MouseDown(int x, int, int button, int clickCount) {
  if (button != MOUSE_BUTTON_LEFT) return;
  const int position = PositionAt(x);
  if (clickCount >= 2) {
    // A double click selects the word under the pointer.
    int start = position;
    while (start > 0 && IsWordChar(mText[start - 1])) --start;
    int end = position;
    while (end < static_cast<int>(mText.size()) && IsWordChar(mText[end])) ++end;
    SetSelection(start, end);
    mSelecting = false;
    return;
  }
  // A single press places the caret (Shift extends from the anchor) and arms MouseDrag to extend
  // the selection.
  MoveCaret(position, IsShiftDown());
  mSelecting = true;
}

void EditWidget::MouseUp(int, int, int button, int) {
  if (button == MOUSE_BUTTON_LEFT) mSelecting = false;
}

void EditWidget::MouseDrag(int x, int) {
  if (mSelecting) MoveCaret(PositionAt(x), true);
}

void EditWidget::LostFocus() {
  BoxWidget::LostFocus();
  // Cleared so that drags after the focus is lost no longer move the caret.
  mSelecting = false;
}

void EditWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // A new width changes the room for text, so the scroll is recomputed.
  ScrollToCaret();
}

// [SECTION] Layout and drawing

int EditWidget::TextWidth(int from, int to) {
  Font* font = GetFont();
  // Without a font every width is 0, so all positions map to the left edge.
  if (font == nullptr || to <= from) return 0;
  return font->StringWidth(mText.substr(from, to - from));
}

int EditWidget::PositionAt(int x) {
  const int length = static_cast<int>(mText.size());
  const int left = kPadding;
  // Left of the text: one character further left, so that dragging there scrolls.
  if (x < left) return std::max(0, mFirstVisible - 1);
  int best = mFirstVisible;
  // Walks character boundaries rightward while they get closer to x; e.g. 6 px characters, left 3,
  // x 14: distances 11, 5, 1, then 7, so the result is mFirstVisible + 2.
  int bestDistance = x - left;
  for (int i = mFirstVisible + 1; i <= length; ++i) {
    const int distance = std::abs(left + TextWidth(mFirstVisible, i) - x);
    if (distance > bestDistance) break;  // boundaries only get farther from here on
    best = i;
    bestDistance = distance;
  }
  return best;
}

void EditWidget::ScrollToCaret() {
  const int room = mWidth - 2 * kPadding;
  if (mCaret < mFirstVisible) mFirstVisible = mCaret;
  // With no inner width only the left-side fix applies; otherwise leading characters are dropped
  // until the text up to the caret fits, then restored while the rest of the text still fits.
  if (room <= 0) return;
  while (mFirstVisible < mCaret && TextWidth(mFirstVisible, mCaret) > room) ++mFirstVisible;
  // After deleting, show as much of the text as fits again.
  const int length = static_cast<int>(mText.size());
  while (mFirstVisible > 0 && TextWidth(mFirstVisible - 1, length) <= room) --mFirstVisible;
}

void EditWidget::Draw(Graphics* g) {
  DrawBox(g, GetColor(COLOR_BKG), GetColor(COLOR_OUTLINE));
  Font* font = GetFont();
  // Without a font the caret fills the inner height.
  const int textHeight = font != nullptr ? font->GetHeight() : mHeight - 2 * kPadding;
  const int top = (mHeight - textHeight) / 2;
  g->PushState();
  // Clipped inside the 1 px frame; text past the right edge is cut by the clip.
  g->SetClipRect(1, 1, mWidth - 2, mHeight - 2);
  if (font != nullptr) {
    g->SetFont(font);
    const int baseline = top + font->GetAscent();
    const std::string shown = mText.substr(mFirstVisible);
    g->SetColor(GetColor(COLOR_TEXT));
    g->DrawString(shown, kPadding, baseline);
    // The selection start is raised to mFirstVisible so the part scrolled off the left is not
    // drawn at a negative x.
    const int from = std::max(std::min(mAnchor, mCaret), mFirstVisible);
    const int to = std::max(mAnchor, mCaret);
    if (to > from) {
      // The selection: its background, and its characters again in the selected colour.
      const int x = kPadding + TextWidth(mFirstVisible, from);
      g->SetColor(GetColor(COLOR_HILITE));
      g->FillRect(x, top, TextWidth(from, to), textHeight);
      g->SetColor(GetColor(COLOR_HILITE_TEXT));
      // Selected characters are drawn a second time over the normal text, in the highlight text
      // colour.
      g->DrawString(mText.substr(from, to - from), x, baseline);
    }
  }
  if (mHasFocus) {
    g->SetColor(GetColor(COLOR_CARET));
    // The caret is a 1 px bar at the width of the text from mFirstVisible to the caret, drawn only
    // while focused.
    g->FillRect(kPadding + TextWidth(mFirstVisible, mCaret), top, 1, textHeight);
  }
  g->PopState();
}

}  // namespace Kivo
