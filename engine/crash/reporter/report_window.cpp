/*
 * Draws a small window in software from labels, text boxes and buttons, each a Control kept in
 * insertion order and looked up by id. HandleMessage takes mouse coordinates already in the
 * window's logical space. It tracks the pressed button from button-down to button-up, scrolls the
 * first text box, and edits that box when it is editable. It returns a button id only on a release
 * over the same enabled button that was pressed. Every visible change sets mDirty, and Draw
 * repaints the whole window into a MemoryImage and clears the flag. Editable text is wrapped with
 * WrapText, while the read-only report keeps its lines and is clipped.
 */
#include "engine/crash/reporter/report_window.h"

#include <algorithm>

#include "engine/base/color.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/window_messages.h"

namespace Kivo {
namespace {

constexpr int kScrollBarWidth = 16;  // px
constexpr int kTextMargin = 3;       // px inside a text box
const Color kFace(212, 208, 200);
const Color kWhite(255, 255, 255);
const Color kBlack(0, 0, 0);
const Color kShadow(128, 128, 128);
const Color kGreyText(128, 128, 128);

// Splits on "\n", "\r" or "\r\n", counting the pair once. The result always has at least one line:
// "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// Draws a one-pixel frame: for raised, the top and left are light and the bottom and right dark;
// for sunken, the colours swap.
void DrawBevel(Graphics& g, const Rect& r, bool sunken) {
  g.SetColor(sunken ? kShadow : kWhite);
  g.FillRect(r.mX, r.mY, r.mWidth, 1);
  g.FillRect(r.mX, r.mY, 1, r.mHeight);
  g.SetColor(sunken ? kWhite : kShadow);
  g.FillRect(r.mX, r.mY + r.mHeight - 1, r.mWidth, 1);
  g.FillRect(r.mX + r.mWidth - 1, r.mY, 1, r.mHeight);
}

}  // namespace

// Wraps each paragraph word by word to `width` pixels, starting a new line when a word would
// overflow. A line that is still too wide is cut at the last character that fits. Empty paragraphs
// become empty lines. Runs of spaces yield empty words, which are kept as extra spaces.
std::vector<std::string> WrapText(Font* font, const std::string& text, int width) {
  std::vector<std::string> out;
  for (const std::string& paragraph : SplitLines(text)) {
    std::string line;
    size_t i = 0;
    if (paragraph.empty()) out.emplace_back();
    while (i < paragraph.size()) {
      size_t end = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, end == std::string::npos ? std::string::npos : end - i);
      std::string candidate = line.empty() ? word : line + " " + word;
      // The first word on a line is always taken, even when it is too wide; the cut below then
      // splits it.
      if (line.empty() || font->StringWidth(candidate) <= width) {
        line = candidate;
      } else {
        out.push_back(line);
        line = word;
      }
      // A word wider than the line is cut where it no longer fits.
      while (line.size() > 1 && font->StringWidth(line) > width) {
        size_t fit = 0;
        int used = 0;
        while (fit < line.size() && used + font->CharWidth(line[fit]) <= width)
          used += font->CharWidth(line[fit++]);
        // A first character wider than the line is still cut off alone, so the loop always moves
        // forward.
        if (fit == 0) fit = 1;
        out.push_back(line.substr(0, fit));
        line = line.substr(fit);
      }
      if (end == std::string::npos) break;
      i = end + 1;
    }
    // The paragraph's last line is pushed here; an empty paragraph was already pushed above.
    if (!paragraph.empty()) out.push_back(line);
  }
  return out;
}

ReportWindow::ReportWindow(std::string title, int width, int height)
    : mTitle(std::move(title)), mWidth(width), mHeight(height) {}

void ReportWindow::AddLabel(int id, const Rect& rect, const std::string& text, Font* font) {
  mControls.push_back(Control{Kind::kLabel, id, rect, text, font});
}

void ReportWindow::AddTextBox(int id, const Rect& rect, const std::string& text, Font* font,
                              bool editable, size_t maxChars) {
  Control box{Kind::kTextBox, id, rect, text, font};
  box.mEditable = editable;
  box.mMaxChars = maxChars;
  // Only editable boxes are cut to maxChars; the read-only report is passed with maxChars 0 and
  // kept whole.
  if (editable && box.mText.size() > maxChars) box.mText.resize(maxChars);
  mControls.push_back(box);
}

void ReportWindow::AddButton(int id, const Rect& rect, const std::string& caption, Font* font,
                             bool enabled) {
  Control button{Kind::kButton, id, rect, caption, font};
  button.mEnabled = enabled;
  mControls.push_back(button);
}

// Returns the first control with this id if ids repeat.
ReportWindow::Control* ReportWindow::Find(int id) {
  for (Control& c : mControls)
    if (c.mId == id) return &c;
  return nullptr;
}

const ReportWindow::Control* ReportWindow::Find(int id) const {
  for (const Control& c : mControls)
    if (c.mId == id) return &c;
  return nullptr;
}

std::string ReportWindow::GetText(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->mText : std::string();
}

void ReportWindow::SetText(int id, const std::string& text) {
  if (Control* c = Find(id)) {
    c->mText = text;
    mDirty = true;
  }
}

int ReportWindow::GetScrollLine(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->mScrollLine : 0;
}

// Only enabled buttons with exactly this caption match, so a script cannot press a disabled one.
bool ReportWindow::FindEnabledButton(const std::string& caption, Rect* rect) const {
  for (const Control& c : mControls) {
    if (c.mKind == Kind::kButton && c.mEnabled && c.mText == caption) {
      *rect = c.mRect;
      return true;
    }
  }
  return false;
}

std::vector<std::string> ReportWindow::GetButtonCaptions() const {
  std::vector<std::string> captions;
  for (const Control& c : mControls)
    if (c.mKind == Kind::kButton) captions.push_back(c.mText);
  return captions;
}

bool ReportWindow::HasEditableBox() const {
  for (const Control& c : mControls)
    if (c.mKind == Kind::kTextBox && c.mEditable) return true;
  return false;
}

// The hit test skips disabled buttons, so clicks on them neither press nor release anything.
ReportWindow::Control* ReportWindow::ButtonAt(Point p) {
  for (Control& c : mControls)
    if (c.mKind == Kind::kButton && c.mEnabled && c.mRect.Contains(p.mX, p.mY)) return &c;
  return nullptr;
}

// The first text box gets every scroll and typing message, whatever the mouse is over.
ReportWindow::Control* ReportWindow::ScrollTarget() {
  for (Control& c : mControls)
    if (c.mKind == Kind::kTextBox) return &c;
  return nullptr;
}

// The wrap width leaves out the margins and the scroll bar: a 384 px box wraps at 384 - 6 - 16 =
// 362 px.
std::vector<std::string> ReportWindow::BoxLines(const Control& box) const {
  const int width = box.mRect.mWidth - 2 * kTextMargin - kScrollBarWidth;
  if (box.mEditable) return WrapText(box.mFont, box.mText, width);
  return SplitLines(box.mText);  // the report keeps its columns; long lines are clipped
}

// Always at least one line. For example, a 168 px box with a font 13 px high shows (168 - 6) / 13
// = 12 lines.
int ReportWindow::VisibleLines(const Control& box) const {
  int lineHeight = std::max(1, box.mFont->GetHeight());
  return std::max(1, (box.mRect.mHeight - 2 * kTextMargin) / lineHeight);
}

// Clamps the first shown line to the range 0 to total - visible; 30 lines with 12 visible allow 0
// to 18. Only a real change marks the window dirty.
void ReportWindow::Scroll(Control* box, int lines) {
  int total = static_cast<int>(BoxLines(*box).size());
  int maxFirst = std::max(0, total - VisibleLines(*box));
  int next = std::clamp(box->mScrollLine + lines, 0, maxFirst);
  if (next != box->mScrollLine) {
    box->mScrollLine = next;
    mDirty = true;
  }
}

int ReportWindow::HandleMessage(const PlatformMessage& message) {
  const Point p{LowWordSigned(message.mLParam), HighWordSigned(message.mLParam)};
  Control* box = ScrollTarget();
  switch (message.mMessage) {
    case WM_LBUTTONDOWN: {
      Control* button = ButtonAt(p);
      // A press outside any enabled button clears mPressedId, so the following release cannot fire
      // a button.
      mPressedId = button != nullptr ? button->mId : 0;
      if (button == nullptr && box != nullptr && !box->mEditable) {
        // A click on the scroll bar pages towards it.
        const Rect& r = box->mRect;
        // The right 16 px of a read-only box act as the scroll bar. A click in its upper half
        // pages up one screenful, and a click in its lower half pages down.
        if (p.mX >= r.mX + r.mWidth - kScrollBarWidth && r.Contains(p.mX, p.mY))
          Scroll(box, p.mY < r.mY + r.mHeight / 2 ? -VisibleLines(*box) : VisibleLines(*box));
      }
      mDirty = true;
      return 0;
    }
    case WM_LBUTTONUP: {
      Control* button = ButtonAt(p);
      // A button fires only when released over the one that was pressed; releasing elsewhere
      // cancels the press.
      int pressed = button != nullptr && button->mId == mPressedId ? mPressedId : 0;
      mPressedId = 0;
      mDirty = true;
      return pressed;
    }
    case WM_MOUSEWHEEL:
      // The wheel delta is the high word of wParam. Each WHEEL_DELTA notch scrolls three lines, up
      // for a positive delta, and a partial notch gives 0.
      if (box != nullptr) Scroll(box, -3 * (HighWordSigned(static_cast<int64_t>(message.mWParam)) / WHEEL_DELTA));
      return 0;
    case WM_KEYDOWN:
      if (box == nullptr) return 0;
      if (message.mWParam == VK_UP) Scroll(box, -1);
      if (message.mWParam == VK_DOWN) Scroll(box, 1);
      if (message.mWParam == VK_PRIOR) Scroll(box, -VisibleLines(*box));
      if (message.mWParam == VK_NEXT) Scroll(box, VisibleLines(*box));
      return 0;
    case WM_CHAR: {
      if (box == nullptr || !box->mEditable) return 0;
      // Only the low byte is used, so each character is one byte; bytes of 0x80 and above count as
      // printable.
      const char c = static_cast<char>(message.mWParam & 0xFF);
      if (c == '\b') {
        // Backspace removes a "\r\n" pair as one step, since Enter inserts both bytes.
        if (box->mText.size() >= 2 && box->mText.compare(box->mText.size() - 2, 2, "\r\n") == 0)
          box->mText.resize(box->mText.size() - 2);
        else if (!box->mText.empty())
          box->mText.pop_back();
      } else if (c == '\r' || c == '\n') {
        // Enter adds "\r\n" only when both bytes fit within mMaxChars.
        if (box->mText.size() + 2 <= box->mMaxChars) box->mText += "\r\n";
      } else if (static_cast<unsigned char>(c) >= 0x20 && box->mText.size() < box->mMaxChars) {
        box->mText += c;
      }
      // The end of the text (where typing happens) comes into view at the next draw.
      box->mScrollToEnd = true;
      mDirty = true;
      return 0;
    }
    default:
      return 0;
  }
}

void ReportWindow::Draw(MemoryImage* target) {
  // The image is recreated only when its size differs from the window's.
  if (target->GetWidth() != mWidth || target->GetHeight() != mHeight) target->Create(mWidth, mHeight);
  Graphics g(target);
  g.SetColor(kFace);
  g.FillRect(0, 0, mWidth, mHeight);
  for (Control& c : mControls) {
    const Rect& r = c.mRect;
    switch (c.mKind) {
      case Kind::kLabel: {
        // Label text is wrapped to its rectangle, and the first baseline is one ascent below the
        // top.
        int y = r.mY + c.mFont->GetAscent();
        for (const std::string& line : WrapText(c.mFont, c.mText, r.mWidth)) {
          c.mFont->DrawString(&g, r.mX, y, line, kBlack, r);
          y += c.mFont->GetLineSpacing();
        }
        break;
      }
      case Kind::kTextBox: {
        if (c.mScrollToEnd) {
          c.mScrollToEnd = false;
          // Scrolling by the full line count clamps to the last page, bringing the end of the text
          // into view.
          Scroll(&c, static_cast<int>(BoxLines(c).size()));
        }
        g.SetColor(kWhite);
        g.FillRect(r);
        DrawBevel(g, r, true);
        const std::vector<std::string> lines = BoxLines(c);
        const int visible = VisibleLines(c);
        const Rect textClip(r.mX + kTextMargin, r.mY + kTextMargin,
                            r.mWidth - 2 * kTextMargin - kScrollBarWidth, r.mHeight - 2 * kTextMargin);
        int y = textClip.mY + c.mFont->GetAscent();
        g.SetClipRect(textClip);  // long report lines end at the scroll bar
        // Only the visible lines, starting at mScrollLine, are drawn.
        for (int i = c.mScrollLine; i < static_cast<int>(lines.size()) && i < c.mScrollLine + visible; ++i) {
          c.mFont->DrawString(&g, textClip.mX, y, lines[i], kBlack, textClip);
          y += c.mFont->GetHeight();
        }
        g.ClearClipRect();
        if (c.mEditable) {
          // The caret after the last character.
          int last = static_cast<int>(lines.size()) - 1;
          // The caret is drawn only when the last line is on screen, and it is held inside the
          // text area when that line fills the width.
          if (last >= c.mScrollLine && last < c.mScrollLine + visible) {
            int cx = textClip.mX + c.mFont->StringWidth(lines.back());
            int cy = textClip.mY + (last - c.mScrollLine) * c.mFont->GetHeight();
            g.SetColor(kBlack);
            g.FillRect(std::min(cx, textClip.mX + textClip.mWidth - 1), cy, 1, c.mFont->GetHeight());
          }
        }
        // Vertical scroll bar: track and a thumb sized by the visible share.
        const Rect track(r.mX + r.mWidth - kScrollBarWidth - 1, r.mY + 1, kScrollBarWidth, r.mHeight - 2);
        g.SetColor(Color(236, 234, 230));
        g.FillRect(track);
        const int total = std::max(1, static_cast<int>(lines.size()));
        // The thumb takes the visible share of the track, with a minimum of 8 px. For example, 12
        // of 48 lines on a 166 px track gives 166 * 12 / 48 = 41 px.
        const int thumbHeight = std::max(8, track.mHeight * std::min(visible, total) / total);
        // maxFirst is at least 1 so the division never takes zero; when all lines fit, the thumb
        // stays at the top.
        const int maxFirst = std::max(1, total - visible);
        const int thumbY = track.mY + (track.mHeight - thumbHeight) *
                                          std::min(c.mScrollLine, maxFirst) / maxFirst;
        g.SetColor(kFace);
        g.FillRect(track.mX, thumbY, track.mWidth, thumbHeight);
        DrawBevel(g, Rect(track.mX, thumbY, track.mWidth, thumbHeight), false);
        break;
      }
      case Kind::kButton: {
        g.SetColor(kFace);
        g.FillRect(r);
        // The pressed button is drawn sunken until it is released.
        DrawBevel(g, r, c.mId == mPressedId);
        g.SetColor(kBlack);
        // A black outline is drawn one pixel outside the button.
        g.DrawRect(r.mX - 1, r.mY - 1, r.mWidth + 1, r.mHeight + 1);
        int tx = r.mX + (r.mWidth - c.mFont->StringWidth(c.mText)) / 2;
        int ty = r.mY + (r.mHeight - c.mFont->GetHeight()) / 2 + c.mFont->GetAscent();
        // Captions of disabled buttons are drawn in grey.
        c.mFont->DrawString(&g, tx, ty, c.mText, c.mEnabled ? kBlack : kGreyText, r);
        break;
      }
    }
  }
  mDirty = false;
}

}  // namespace Kivo
