/*
 * Implements the push button, the two-state check box and the single-line edit box.
 * ParseProperties turns the record's keys into a borrowed image, a caption and a font. SetListener
 * then picks each state's frame from the image's column count, so it has to run after
 * ParseProperties or the frames stay at their defaults. The button moves normal → hover → pressed
 * → hover through MouseMove, MouseDown and MouseUp and sends OnClick only on a release while
 * pressed. The check box toggles on a press. The edit box keeps the caret's index and its px
 * offset in step through every edit.
 */
#include "game/scene/s_obj_controls.h"

#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "game/scene/data_tables.h"

namespace {

// Vertical offset from the centre line to the baseline of a caption: half of the
// ascent without its top sixth.
int CaptionBaselineOffset(Kivo::Font* font) {
  if (!font) return 0;
  const int ascent = font->GetAscent();
  // Example: an ascent of 24 gives 24 - 4 - 1 = 19, shifted right by one to 9 px below the centre
  // line.
  return (ascent - ascent / 6 - 1) >> 1;
}

void DrawFrame(Kivo::Graphics* g, Kivo::DDImage* image, const SceneQuad& quad, int frame) {
  // Frame numbers count from 1; a frame of 0 or a missing image draws nothing.
  if (!image || frame == 0) return;
  Kivo::FPoint corners[4];
  quad.GetCorners(corners);
  g->DrawQuadCellPerspective(image, corners, frame, 1);
}

}  // namespace

// [SECTION] sObjButton

void sObjButton::ParseProperties() {
  std::string imageKey;
  bool hasImageKey = false;
  for (const ScenePropertyPair& p : mProperties) {
    // Colour and alpha keys are taken by ParseColorProperty and skip the other checks.
    if (ParseColorProperty(p)) continue;
    if (p.first == "_keyImg") {
      imageKey = p.second;
      hasImageKey = true;
    } else if (p.first == "_keyText") {
      mText = GetDataTables().GetText(p.second);
    } else if (p.first == "_sFont") {
      mFontName = p.second;
    } else if (p.first == "_iDeltaX") {
      mDeltaX = ScenePropertyInt(p.second);
    } else if (p.first == "_iDeltaY") {
      mDeltaY = ScenePropertyInt(p.second);
    }
  }
  // The image is acquired once, after the loop, so when "_keyImg" appears more than once the last
  // value is the one used.
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  // A font name that does not resolve leaves any font already held in place.
  if (Kivo::Font* font = GetDataTables().ResolveFont(mFontName)) mFont = font;
  if (!mFont) return;
  UpdateCenter();
}

void sObjButton::ReleaseImages() {
  if (!mImage) return;
  mImageBorrow.Release();
  mImage = nullptr;
}

void sObjButton::SetListener(sListener* listener) {
  mListener = listener;
  if (!mImage) return;
  // Rows are indexed by columns - 1 for 2 to 4 columns and by 0 otherwise. Example: 3 columns
  // gives {1,1,2,3}: disabled and normal show frame 1, hover frame 2 and pressed frame 3.
  static const int kFrames[5][4] = {
      {1, 1, 1, 1}, {1, 1, 2, 2}, {1, 1, 2, 3}, {1, 2, 3, 4}, {1, 1, 1, 1}};
  const int cols = mImage->mNumCols;
  const int* frames = kFrames[cols >= 2 && cols <= 4 ? cols - 1 : 0];
  for (int i = 0; i < 4; ++i) mFrameOfState[i] = frames[i];
}

void sObjButton::Draw(Kivo::Graphics* g) {
  if (!mVisible) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  // mState is a plain int that screens set, so it is range-checked before it indexes
  // mFrameOfState.
  if (mState >= kDisabled && mState <= kPressed) DrawFrame(g, mImage, mQuad, mFrameOfState[mState]);
  if (mText.empty()) return;
  float x = 0, y = 0;
  if (mFont) {
    // Centres the caption on the quad. Example: a width of 81 px starts it 40 px left of mCenterX.
    x = mCenterX - static_cast<float>(mFont->StringWidth(mText) >> 1);
    y = mCenterY + static_cast<float>(CaptionBaselineOffset(mFont));
  }
  // A pressed button draws its caption one px right and one px down.
  const int pressed = mState == kPressed ? 1 : 0;
  g->SetFont(mFont);
  // Without a font x and y stay 0, so the caption lands at (mDeltaX, mDeltaY) plus the press
  // shift.
  g->DrawString(mText, SceneTrunc(x) + mDeltaX + pressed, SceneTrunc(y) + mDeltaY + pressed);
}

void sObjButton::MouseMove(int x, int y) {
  if (!mVisible || mState == kDisabled) return;
  if (PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) {
    // Hover is set only when RequestActivation returns true, and a pressed button stays pressed
    // while the pointer is inside.
    if (RequestActivation() && mState != kPressed) mState = kHover;
  } else {
    // Leaving also cancels a press, so a release outside finds no kPressed state and MouseUp sends
    // no click.
    mState = kNormal;
  }
}

bool sObjButton::MouseDown(int x, int y, int clickCount) {
  (void)x, (void)y;
  // Only a hovered button accepts a press, and a negative click count is refused.
  if (mState != kHover || clickCount < 0) return false;
  mState = kPressed;
  return true;
}

bool sObjButton::MouseUp(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  if (mState != kPressed) return false;
  // The state returns to hover before Notify, so the listener already sees the button released.
  mState = kHover;
  Notify();
  return true;
}

void sObjButton::MouseLeave(int x, int y) {
  // Only a visible, enabled button that holds its parent's active role gives that role up.
  if (!mVisible || mState == kDisabled || !mParent || mParent->mActiveChild != this) return;
  if (PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) return;
  mParent->mActiveChild = nullptr;
  mState = kNormal;
}

sObjButton::~sObjButton() = default;

void sObjButton::Notify() {
  if (mListener) mListener->OnClick(mName);
}

// [SECTION] sObjCheck

void sObjCheck::ParseProperties() {
  std::string imageKey;
  bool hasImageKey = false;
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    if (p.first == "_keyImg") {
      imageKey = p.second;
      hasImageKey = true;
    }
  }
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  UpdateCenter();
}

void sObjCheck::ReleaseImages() {
  if (!mImage) return;
  mImageBorrow.Release();
  mImage = nullptr;
}

void sObjCheck::SetListener(sListener* listener) {
  mListener = listener;
  if (!mImage) return;
  static const int kFrames[3][3] = {{1, 1, 1}, {1, 1, 2}, {1, 2, 3}};
  const int cols = mImage->mNumCols;
  // 2 columns → {1,1,2}, 3 → {1,2,3}, anything else → all frame 1.
  const int* frames = kFrames[cols == 2 || cols == 3 ? cols - 1 : 0];
  for (int i = 0; i < 3; ++i) mFrameOfState[i] = frames[i];
}

void sObjButton::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mImage);
  stamp.Add(mText);
  stamp.Add(mFont);
  stamp.Add(mDeltaX);
  stamp.Add(mDeltaY);
  stamp.Add(mFrameOfState);
  stamp.Add(mState);
}

void sObjCheck::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mImage);
  stamp.Add(mFrameOfState);
  stamp.Add(mState);
  stamp.Add(mHighlight);
  stamp.Add(mHighlightRed);
  stamp.Add(mHighlightGreen);
  stamp.Add(mHighlightBlue);
  stamp.Add(mHighlightAlpha);
  stamp.Add(mHighlightMargin);
}

void sObjCheck::Draw(Kivo::Graphics* g) {
  if (!mVisible) return;
  if (mHighlight) {
    const int m = mHighlightMargin;
    g->SetColorARGB(mHighlightAlpha, mHighlightRed, mHighlightGreen, mHighlightBlue);
    // Example: x1 10.7, y1 20.6, width 50 and margin 2 gives left 8, top trunc(21.1) - 2 = 19,
    // width 54. The +0.5 rounds the top edge, while the left edge is truncated.
    g->FillRectPerspective(SceneTrunc(mQuad.x1) - m, SceneTrunc(mQuad.y1 + 0.5f) - m,
                           2 * m + SceneTrunc(mQuad.x2 - mQuad.x1),
                           2 * m + SceneTrunc(mQuad.y4 - mQuad.y1));
  }
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  if (mState >= kDisabled && mState <= kOn) DrawFrame(g, mImage, mQuad, mFrameOfState[mState]);
}

void sObjCheck::MouseMove(int x, int y) {
  if (!mVisible || mState == kDisabled) return;
  if (PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) {
    // mHover is set only while the activation request succeeds and is cleared once the pointer
    // leaves.
    if (RequestActivation()) mHover = true;
  } else {
    mHover = false;
  }
}

bool sObjCheck::MouseDown(int x, int y, int clickCount) {
  (void)x, (void)y;
  // A box hidden or disabled after the pointer came over it keeps its state.
  if (!mHover || clickCount < 0 || !mVisible || mState == kDisabled) return false;
  // Only kOff and kOn get here, because kDisabled returns above.
  mState = mState == kOn ? kOff : kOn;
  Notify();
  return true;
}

sObjCheck::~sObjCheck() = default;

void sObjCheck::Notify() {
  if (mListener) mListener->OnCheck(mName, mState == kOn ? 1 : 0);
}

// [SECTION] sObjEditBox

void sObjEditBox::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    if (p.first == "_intNumChar") mMaxChars = ScenePropertyInt(p.second);
    else if (p.first == "_sFont") mFontName = p.second;
  }
  if (Kivo::Font* font = GetDataTables().ResolveFont(mFontName)) mFont = font;
  if (!mFont) return;
  // The caret is as tall as the quad, truncated to whole px.
  mCaretHeight = SceneTrunc(mQuad.y4 - mQuad.y1);
  UpdateCenter();
}

int sObjEditBox::CharWidth(char c) const { return mFont ? mFont->CharWidth(c) : 0; }

void sObjEditBox::ClampCaret() {
  // For empty text last is -1, so the caret index is pinned to -1.
  const int last = static_cast<int>(mText.size()) - 1;
  if (mCaretIndex > last) mCaretIndex = last;
  if (mCaretIndex < -1) mCaretIndex = -1;
}

void sObjEditBox::Draw(Kivo::Graphics* g) {
  if (!mVisible) return;
  if (!mText.empty()) {
    g->SetFont(mFont);
    g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
    g->DrawString(mText, SceneTrunc(mQuad.x1),
                  SceneTrunc(mCenterY + static_cast<float>(CaptionBaselineOffset(mFont))));
  }
  // The caret is drawn even when the text is empty, mCaretX px right of the quad's left edge.
  g->FillRect(SceneTrunc(mQuad.x1 + static_cast<float>(mCaretX)), SceneTrunc(mQuad.y1), mCaretWidth,
              mCaretHeight);
}

void sObjEditBox::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mText);
  stamp.Add(mFont);
  stamp.Add(mCaretX);
  stamp.Add(mCaretWidth);
  stamp.Add(mCaretHeight);
}

void sObjEditBox::MouseMove(int x, int y) {
  if (mVisible && PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) {
    // A drag moves the caret only while the pointer stays inside the box.
    if (mDragging) SetCaretFromX(x);
    RequestActivation();
  } else {
    // Leaving the box ends any drag, so a later MouseMove inside does not resume it.
    mDragging = false;
  }
}

bool sObjEditBox::MouseDown(int x, int y, int clickCount) {
  (void)clickCount;
  if (mVisible && PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) {
    mDragging = true;
    SetCaretFromX(x);
  }
  return false;
}

bool sObjEditBox::MouseUp(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  mDragging = false;
  return false;
}

void sObjEditBox::KeyDown(int key) {
  // Screens may have changed mText directly, so the index is clamped before anything reads it.
  ClampCaret();
  const int length = static_cast<int>(mText.size());
  switch (key) {
    case 8:  // backspace: the character left of the caret
      if (mCaretIndex >= 0) {
        // MoveCaret steps the index and px back over the character; erasing at the new index + 1
        // then removes that same character. Example: "abc" with index 1 moves to index 0 and
        // erases 'b'.
        MoveCaret(true);
        mText.erase(static_cast<size_t>(mCaretIndex + 1), 1);
      }
      break;
    case 0x23:  // End
      CaretToEnd();
      break;
    case 0x24:  // Home
      mCaretX = 0;
      mCaretIndex = -1;
      break;
    case 0x25:  // Left
      MoveCaret(true);
      break;
    case 0x27:  // Right
      MoveCaret(false);
      break;
    case 0x2E:  // Delete: the character right of the caret
      // The caret stays put; the character after it is removed when one exists.
      if (mCaretIndex < length - 1) mText.erase(static_cast<size_t>(mCaretIndex + 1), 1);
      break;
    default:
      break;
  }
}

void sObjEditBox::KeyChar(char c) {
  // Widened to long long so the size and mMaxChars compare without a signed/unsigned mix; a limit
  // of 0 or less refuses every character.
  if (static_cast<long long>(mText.size()) >= mMaxChars) return;
  const unsigned char u = static_cast<unsigned char>(c);
  const bool accepted = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        u >= 0xC0;
  if (!accepted) return;
  ClampCaret();
  // The character goes in right of the caret, and MoveCaret then steps the index onto it and adds
  // its width to mCaretX.
  mText.insert(static_cast<size_t>(mCaretIndex + 1), 1, c);
  MoveCaret(false);
}

bool sObjEditBox::PassActivation(sObj* other) {
  // Holding on to the active role keeps drag moves coming to this box.
  if (mDragging) return false;
  return sObj::PassActivation(other);
}

sObjEditBox::~sObjEditBox() = default;

void sObjEditBox::SetCaretFromX(int x) {
  // a is the pointer's px offset from the box's left edge.
  int a = x - SceneTrunc(mQuad.x1);
  if (a <= 0) {
    mCaretX = 0;
    mCaretIndex = -1;
    return;
  }
  // A point past the whole string, or no font to measure with, puts the caret at the end.
  if (!mFont || mFont->StringWidth(mText) < a) {
    CaretToEnd();
    return;
  }
  int w = 0;
  for (int i = 0; i < static_cast<int>(mText.size()); ++i) {
    const int c = CharWidth(mText[static_cast<size_t>(i)]);
    if (a - c <= 0) {
      // Character i contains the point, and its nearer edge wins. Example: width 10 at a = 3 gives
      // 5 < 7, so the caret goes before it; at a = 6, 5 < 4 is false, so it goes after.
      if ((c >> 1) < c - a) {
        mCaretIndex = i - 1;
        mCaretX = w;
      } else {
        mCaretIndex = i;
        mCaretX = w + c;
      }
      return;
    }
    a -= c;
    w += c;
  }
  // The characters measure less than the whole string (kerning): the end is nearest.
  CaretToEnd();
}

void sObjEditBox::MoveCaret(bool left) {
  ClampCaret();
  if (left) {
    if (mCaretIndex < 0) return;
    // The caret is left of character mCaretIndex + 1, so stepping back subtracts the width of the
    // character at mCaretIndex.
    mCaretX -= CharWidth(mText[static_cast<size_t>(mCaretIndex)]);
    --mCaretIndex;
  } else {
    // Already after the last character: nothing to move over.
    if (mCaretIndex >= static_cast<int>(mText.size()) - 1) return;
    ++mCaretIndex;
    mCaretX += CharWidth(mText[static_cast<size_t>(mCaretIndex)]);
  }
}

void sObjEditBox::SetText(std::string s) {
  mText = std::move(s);
  CaretToEnd();
}

std::string sObjEditBox::GetText() { return mText; }

void sObjEditBox::CaretToEnd() {
  // Without a font the caret x is 0, even though the index still points at the last character.
  mCaretX = mFont ? mFont->StringWidth(mText) : 0;
  mCaretIndex = static_cast<int>(mText.size()) - 1;
}
