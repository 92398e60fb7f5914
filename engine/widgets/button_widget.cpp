/*
 * Drives a push button through mouse events, per-update fades and two drawing paths. Mouse events
 * go to the listener and mark the widget dirty, while Update sends held events and steps
 * mOverAlpha towards 0 or 1. Draw picks a font, works out the pressed look (flipped by mInverted),
 * and then uses DrawImages when a main or down image is set, else DrawPlain. Both paths place the
 * label with LabelPosition and shift it one pixel when pressed.
 */
#include "engine/widgets/button_widget.h"

#include <algorithm>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"
#include "engine/widgets/button_listener.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

ButtonWidget::ButtonWidget(int id, ButtonListener* listener)
    : mId(id), mButtonListener(listener) {
  mHasAlpha = true;
  // Colour table in ColorIndex order: black label, highlight label and dark outline, white light
  // outline, grey medium outline and a light grey face.
  mColors = {Color(0, 0, 0),       Color(0, 0, 0),       Color(0, 0, 0),
             Color(255, 255, 255), Color(132, 132, 132), Color(212, 212, 212)};
}

ButtonWidget::~ButtonWidget() { delete mFont; }

bool ButtonWidget::HaveButtonImage(Image* image, const Rect& rect) const {
  // A zero rect width means no source rectangle, so a look counts as present when it has its own
  // image or a slice of the main image.
  return image != nullptr || rect.mWidth != 0;
}

bool ButtonWidget::IsButtonDown() { return mIsDown && mIsOver && !mDisabled; }

void ButtonWidget::SetFont(Font* font) {
  delete mFont;
  mFont = font != nullptr ? font->Duplicate() : nullptr;
  MarkDirty();
}

Font* ButtonWidget::EnsureFont(const std::string& faceName, int pointSize, int charSet) {
  // The font is made once and returned on later calls until SetFont replaces it; an empty label or
  // a button outside a hosted manager gets no font.
  if (mFont == nullptr && !mLabel.empty() && mWidgetManager != nullptr &&
      mWidgetManager->mHost != nullptr) {
    mFont = mWidgetManager->mHost->CreateSystemFont(faceName, pointSize, charSet);
  }
  return mFont;
}

// [SECTION] Events

void ButtonWidget::MouseDown(int, int, int, int clickCount) {
  if (mButtonListener != nullptr) mButtonListener->OnButtonPressedCount(mId, clickCount);
  MarkDirty();
}

void ButtonWidget::MouseUp(int, int, int, int) {
  const bool appHasFocus = mWidgetManager == nullptr || mWidgetManager->mHost == nullptr ||
                           mWidgetManager->mHost->GetHasFocus();
  if (mIsOver && appHasFocus && mButtonListener != nullptr) mButtonListener->OnButtonReleased(mId);
  MarkDirty();
}

void ButtonWidget::MouseEnter() {
  // Without a fade-in the hover look shows at once, so an alpha left over from an earlier fade-out
  // is dropped.
  if (mOverAlphaFadeInSpeed == 0 && mOverAlpha > 0) mOverAlpha = 0;
  // A redraw is needed only when the look changes: a pressed button, an over image, or a highlight
  // label colour that differs from the normal one.
  if (mIsDown || HaveButtonImage(mOverImage, mOverRect) || GetColor(COLOR_LABEL_HILITE) != GetColor(COLOR_LABEL)) {
    MarkDirty();
  }
  if (mButtonListener != nullptr) mButtonListener->OnButtonHoverStart(mId);
}

void ButtonWidget::MouseLeave() {
  // With no fade-out speed, any leftover hover alpha is dropped at once.
  if (mOverAlphaSpeed == 0 && mOverAlpha > 0) {
    mOverAlpha = 0;
  } else if (mOverAlphaSpeed > 0 && mOverAlpha == 0) {
    mOverAlpha = 1;  // a fade-out starts from the full hover look
  }
  if (mIsDown || HaveButtonImage(mOverImage, mOverRect) || GetColor(COLOR_LABEL_HILITE) != GetColor(COLOR_LABEL)) {
    MarkDirty();
  }
  if (mButtonListener != nullptr) mButtonListener->OnButtonHoverEnd(mId);
}

void ButtonWidget::MouseMove(int x, int y) {
  if (mButtonListener != nullptr) mButtonListener->OnButtonHoverMove(mId, x, y);
}

void ButtonWidget::Update() {
  Widget::Update();
  if (mIsDown && mIsOver && mButtonListener != nullptr) mButtonListener->OnButtonHeld(mId);
  // Steps such as 0.1 do not add up exactly in binary; a remainder below kSnap counts
  // as the end of the fade so that 1 / speed updates complete it.
  constexpr double kSnap = 1e-9;
  // Fading out needs neither hover nor press, and a zero fade-out speed ends it in one update.
  // Example: speed 0.25 from 1 reaches 0 after four updates.
  if (!mIsDown && !mIsOver && mOverAlpha > 0) {
    mOverAlpha = mOverAlphaSpeed > 0 ? mOverAlpha - mOverAlphaSpeed : 0.0;
    if (mOverAlpha < kSnap) mOverAlpha = 0;
    MarkDirty();
  } else if (mIsOver && mOverAlphaFadeInSpeed > 0 && mOverAlpha < 1) {
    mOverAlpha += mOverAlphaFadeInSpeed;
    if (mOverAlpha > 1 - kSnap) mOverAlpha = 1;
    MarkDirty();
  }
}

void ButtonWidget::SetDisabled(bool disabled) {
  Widget::SetDisabled(disabled);
  // The disabled look differs only when a disabled image or rect exists, so only then is a redraw
  // needed.
  if (HaveButtonImage(mDisabledImage, mDisabledRect)) MarkDirty();
}

// [SECTION] Drawing

void ButtonWidget::DrawButtonImage(Graphics* g, Image* image, const Rect& sourceRect, int x, int y) {
  // A source rect takes priority over the separate image; with a rect but no main image nothing is
  // drawn.
  if (sourceRect.mWidth != 0) {
    if (mButtonImage != nullptr) g->DrawImage(mButtonImage, x, y, sourceRect);
  } else if (image != nullptr) {
    g->DrawImage(image, x, y);
  }
}

Point ButtonWidget::LabelPosition(Font* font) const {
  const int labelWidth = font->StringWidth(mLabel);
  int x = 0;
  if (mLabelJustify == BUTTON_LABEL_CENTER) {
    x = (mWidth - labelWidth) / 2;
  } else if (mLabelJustify == BUTTON_LABEL_RIGHT) {
    x = mWidth - labelWidth;
  }
  const int ascent = font->GetAscent();
  // Centres on the ascent, trimmed by a sixth of it: ascent 12 and height 30 give (12 + 30 - 2 -
  // 1) / 2 = 19 as the baseline.
  const int y = (ascent + mHeight - ascent / 6 - 1) / 2;
  return Point(x + mLabelOffsetX, y + mLabelOffsetY);
}

void ButtonWidget::Draw(Graphics* g) {
  if (mBtnNoDraw) return;
  Font* font = EnsureFont("Arial Unicode MS", 10, 0);
  if (font != nullptr) g->SetFont(font);
  bool pressed = IsButtonDown();
  if (mInverted) pressed = !pressed;
  if (mButtonImage != nullptr || mDownImage != nullptr) {
    DrawImages(g, pressed, font);
  } else {
    DrawPlain(g, pressed, font);
  }
}

void ButtonWidget::DrawImages(Graphics* g, bool pressed, Font* font) {
  if (mUseImageColor) {
    g->SetColor(mImageColor);
    g->SetColorizeImages(true);
  }
  const bool haveNormal = HaveButtonImage(mButtonImage, mNormalRect);
  const bool haveOver = HaveButtonImage(mOverImage, mOverRect);
  const bool haveDown = HaveButtonImage(mDownImage, mDownRect);
  const bool haveDisabled = HaveButtonImage(mDisabledImage, mDisabledRect);
  int labelShift = 0;
  int labelColor = COLOR_LABEL;
  if (pressed) {
    if (haveDown) {
      DrawButtonImage(g, mDownImage, mDownRect, 0, 0);
    } else if (haveOver) {
      // Without a down image the over or normal look stands in, drawn one pixel down and right so
      // that it looks pressed.
      DrawButtonImage(g, mOverImage, mOverRect, 1, 1);
    } else if (haveNormal) {
      DrawButtonImage(g, mButtonImage, mNormalRect, 1, 1);
    }
    labelShift = 1;
    labelColor = COLOR_LABEL_HILITE;
  } else {
    if (mDisabled && haveDisabled) {
      DrawButtonImage(g, mDisabledImage, mDisabledRect, 0, 0);
    } else if (mOverAlpha > 0 && haveOver) {
      // During a partial fade the normal look goes underneath, and the over look is drawn on top
      // with alpha mOverAlpha * 255 (0.5 gives 127). The colourise state and colour are restored
      // afterwards.
      if (mOverAlpha < 1 && haveNormal) DrawButtonImage(g, mButtonImage, mNormalRect, 0, 0);
      const bool savedColorize = g->GetColorizeImages();
      const Color savedColor = g->GetColor();
      g->SetColorizeImages(true);
      g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
      DrawButtonImage(g, mOverImage, mOverRect, 0, 0);
      g->SetColorizeImages(savedColorize);
      g->SetColor(savedColor);
    } else if ((mIsOver || mIsDown) && haveOver) {
      DrawButtonImage(g, mOverImage, mOverRect, 0, 0);
    } else if (haveNormal) {
      DrawButtonImage(g, mButtonImage, mNormalRect, 0, 0);
    }
    labelColor = mIsOver ? COLOR_LABEL_HILITE : COLOR_LABEL;
  }
  g->SetColorizeImages(false);
  if (font != nullptr && !mLabel.empty()) {
    const Point p = LabelPosition(font);
    g->SetColor(GetColor(labelColor));
    g->DrawString(mLabel, p.mX + labelShift, p.mY + labelShift);
  }
}

void ButtonWidget::DrawPlain(Graphics* g, bool pressed, Font* font) {
  if (!mFrameNoDraw) {
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(0, 0, mWidth, mHeight);
    // Pressing swaps the light and dark outline colours, so the bevel looks sunk.
    const int light = pressed ? COLOR_DARK_OUTLINE : COLOR_LIGHT_OUTLINE;
    const int dark = pressed ? COLOR_LIGHT_OUTLINE : COLOR_DARK_OUTLINE;
    g->SetColor(GetColor(light));
    g->FillRect(0, 0, mWidth - 1, 1);
    g->FillRect(0, 0, 1, mHeight - 1);
    g->SetColor(GetColor(dark));
    g->FillRect(0, mHeight - 1, mWidth, 1);
    g->FillRect(mWidth - 1, 0, 1, mHeight);
    g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
    if (pressed) {
      g->FillRect(1, 1, mWidth - 3, 1);
      g->FillRect(1, 1, 1, mHeight - 3);
    } else {
      g->FillRect(1, mHeight - 2, mWidth - 2, 1);
      g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
    }
  }
  if (font != nullptr && !mLabel.empty()) {
    const Point p = LabelPosition(font);
    const int shift = pressed ? 1 : 0;
    g->SetColor(GetColor(mIsOver ? COLOR_LABEL_HILITE : COLOR_LABEL));
    g->DrawString(mLabel, p.mX + shift, p.mY + shift);
  }
}

}  // namespace Kivo
