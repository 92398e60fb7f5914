// ReportWindow: the few controls the crash reporter's windows need — static text,
// a multi-line text box (read-only with a vertical scroll bar, or editable with the
// keyboard focus) and push buttons — laid out in window px, drawn in software into a
// 32-bit ARGB MemoryImage and fed the platform's window messages.
//
// Input: WM_LBUTTONDOWN then WM_LBUTTONUP over the same enabled button presses it; the
// mouse wheel, Up/Down and Page Up/Page Down scroll the text box; WM_CHAR types into an
// editable box (Enter starts a new line, Backspace deletes the last character), up to
// its character limit. Scripted input (the reporter's headless mode) arrives as the same
// messages, so it takes the same path.
//
// Main thread only. Fonts are not owned and must outlive the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/rect.h"
#include "engine/platform/platform.h"

namespace Kivo {

class Font;
class MemoryImage;

class ReportWindow {
 public:
  ReportWindow(std::string title, int width, int height);

  // [SECTION] Building (ids are the caller's, > 0, unique per window)
  void AddLabel(int id, const Rect& rect, const std::string& text, Font* font);
  // Lines end with "\r\n" or "\n". An editable box takes the keyboard focus.
  void AddTextBox(int id, const Rect& rect, const std::string& text, Font* font,
                  bool editable, size_t maxChars);
  void AddButton(int id, const Rect& rect, const std::string& caption, Font* font,
                 bool enabled);

  // [SECTION] Use
  // Acts on one message; returns the id of a button pressed by it, or 0.
  int HandleMessage(const PlatformMessage& message);
  // The whole window into `target` (made or resized to the window's size).
  void Draw(MemoryImage* target);
  bool IsDirty() const { return mDirty; }
  void MarkDirty() { mDirty = true; }

  const std::string& GetTitle() const { return mTitle; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  // A control's text (the typed text of an editable box); empty for an unknown id.
  std::string GetText(int id) const;
  void SetText(int id, const std::string& text);
  // The rectangle of the button with this caption; false when there is no such button
  // or it is disabled.
  bool FindEnabledButton(const std::string& caption, Rect* rect) const;
  std::vector<std::string> GetButtonCaptions() const;
  bool HasEditableBox() const;
  // First visible line of the text box `id`.
  int GetScrollLine(int id) const;

 private:
  enum class Kind { kLabel, kTextBox, kButton };
  struct Control {
    Kind mKind;
    int mId;
    Rect mRect;
    std::string mText;
    Font* mFont;
    bool mEnabled = true;
    bool mEditable = false;
    size_t mMaxChars = 0;
    int mScrollLine = 0;
    bool mScrollToEnd = false;  // typed into: show the end at the next draw
  };
  Control* Find(int id);
  const Control* Find(int id) const;
  Control* ButtonAt(Point p);
  Control* ScrollTarget();
  // Text box lines: the text split at line ends, each cut to fit the box (wrapped for
  // editable boxes, which have no horizontal room to scroll).
  std::vector<std::string> BoxLines(const Control& box) const;
  int VisibleLines(const Control& box) const;
  void Scroll(Control* box, int lines);

  std::string mTitle;
  int mWidth;
  int mHeight;
  std::vector<Control> mControls;
  int mPressedId = 0;  // button under a held left button
  bool mDirty = true;
};

// Splits label text into lines that fit `width` px (words kept whole where they fit).
std::vector<std::string> WrapText(Font* font, const std::string& text, int width);

}  // namespace Kivo
