// The scene objects that take user input: sObjButton (push button drawn from an image
// strip, optional centred caption), sObjCheck (two-state toggle) and sObjEditBox
// (single-line text entry with a caret). They follow the activation protocol of sObj
// and report through their sListener. Images are borrowed from the image table, fonts
// come from the game's font source; neither is owned. Main thread only.
#pragma once

#include <climits>
#include <string>

#include "game/scene/s_obj.h"
#include "game/scene/s_obj_sprite.h"

namespace Kivo {
class DDImage;
class Font;
}  // namespace Kivo

class sObjButton : public sObj {
 public:
  enum State { kDisabled = 0, kNormal = 1, kHover = 2, kPressed = 3 };

  // "_keyImg", "_colObj", "_iAlph", "_keyText" (caption from the text table), "_sFont",
  // "_iDeltaX", "_iDeltaY"; then the font, and UpdateCenter when a font was found.
  void ParseProperties() override;
  void ReleaseImages() override;
  // Stores the listener and picks the frame of each state from the strip's columns:
  // 2 -> (1,1,2,2), 3 -> (1,1,2,3), 4 -> (1,2,3,4), other -> (1,1,1,1).
  void SetListener(sListener* listener) override;
  void Draw(Kivo::Graphics* g) override;
  // Adds the frame, caption, font and caption offset.
  void AddDrawState(DrawStamp& stamp) const override;
  // Inside: hover once the activation request succeeds (pressed stays pressed);
  // outside: normal. Nothing when hidden or disabled.
  void MouseMove(int x, int y) override;
  // Hovered and a left or middle press: pressed, handled.
  bool MouseDown(int x, int y, int clickCount) override;
  // Pressed: hover, OnClick, handled.
  bool MouseUp(int x, int y, int clickCount) override;
  // Holding the active role with the pointer outside: gives the role up, normal.
  void MouseLeave(int x, int y) override;
  ~sObjButton() override;
  // Sends OnClick with the name.
  virtual void Notify();

  Kivo::DDImage* mImage = nullptr;  // strip of 1 to 4 frames; not owned
  std::string mText;                // caption
  Kivo::Font* mFont = nullptr;      // not owned
  std::string mFontName;
  int mDeltaX = 0, mDeltaY = 0;     // caption offset from the centred position, px
  int mFrameOfState[4] = {1, 1, 1, 1};  // frame (from 1) per state; 0 draws no image
  int mState = kNormal;             // screens set kDisabled / kNormal

 private:
  TableImageBorrow mImageBorrow;
};

class sObjCheck : public sObj {
 public:
  enum State { kDisabled = 0, kOff = 1, kOn = 2 };

  // "_keyImg", "_colObj", "_iAlph"; then UpdateCenter.
  void ParseProperties() override;
  void ReleaseImages() override;
  // Stores the listener; frames by columns: 2 -> (1,1,2), 3 -> (1,2,3), other -> (1,1,1).
  void SetListener(sListener* listener) override;
  void Draw(Kivo::Graphics* g) override;
  // Adds the frame and the highlight.
  void AddDrawState(DrawStamp& stamp) const override;
  void MouseMove(int x, int y) override;
  // Hovered and a left or middle press: toggles off/on, OnCheck, handled.
  bool MouseDown(int x, int y, int clickCount) override;
  ~sObjCheck() override;
  // Sends OnCheck with the name and 1 when on, 0 when off.
  virtual void Notify();

  // state = kOn for true, kOff for false (no event).
  void SetChecked(bool checked) { mState = checked ? kOn : kOff; }

  Kivo::DDImage* mImage = nullptr;  // strip of 1 to 3 frames; not owned
  int mFrameOfState[3] = {1, 1, 1};
  int mState = kOff;
  bool mHover = false;  // pointer over the box while it holds the active role
  // Highlight frame drawn behind the box; set by screens, not by properties.
  int mHighlightRed = 255, mHighlightGreen = 255, mHighlightBlue = 255, mHighlightAlpha = 255;
  bool mHighlight = false;
  int mHighlightMargin = 0;  // px beyond the quad on every side

 private:
  TableImageBorrow mImageBorrow;
};

class sObjEditBox : public sObj {
 public:
  // "_colObj", "_iAlph", "_intNumChar" (longest text), "_sFont"; with a font found:
  // caretHeight = trunc (y4 - y1) and UpdateCenter.
  void ParseProperties() override;
  void Draw(Kivo::Graphics* g) override;
  // Adds the text, font and caret box.
  void AddDrawState(DrawStamp& stamp) const override;
  void MouseMove(int x, int y) override;
  // Inside: starts a caret drag. Never handled, so the screen sees the press too.
  bool MouseDown(int x, int y, int clickCount) override;
  bool MouseUp(int x, int y, int clickCount) override;
  // Backspace, End, Home, Left, Right, Delete; whether active or not.
  void KeyDown(int key) override;
  // Digits, ASCII letters and the code-page letters 0xC0..0xFF, while shorter than
  // maxChars; inserted right of the caret.
  void KeyChar(char c) override;
  // Refused while a caret drag is under way.
  bool PassActivation(sObj* other) override;
  ~sObjEditBox() override;
  // Caret to the character boundary nearest to screen x (px).
  virtual void SetCaretFromX(int x);
  virtual void MoveCaret(bool left);
  // text = s, caret to the end.
  virtual void SetText(std::string s);
  virtual std::string GetText();
  virtual void CaretToEnd();

  std::string mText;
  int mCaretX = 0;       // px from x1
  int mCaretWidth = 3;   // px
  int mCaretHeight = 0;  // px
  Kivo::Font* mFont = nullptr;  // not owned
  std::string mFontName;
  int mMaxChars = INT_MAX;  // longest text typing may produce
  int mCaretIndex = -1;     // character left of the caret; -1 = before the first
  bool mDragging = false;

 private:
  int CharWidth(char c) const;
  // Brings caretIndex back into [-1, length - 1] after a screen changed mText directly.
  void ClampCaret();
};
