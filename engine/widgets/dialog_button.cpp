/*
 * Draws a dialog's button as a nine-part box cut from its component image, choosing the disabled,
 * pressed, hover or normal piece, then centres the label over it in a font the button makes on
 * demand. Without a component image the plain ButtonWidget drawing is used instead.
 */
#include "engine/widgets/dialog_button.h"

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"

namespace Kivo {

DialogButton::DialogButton(Image* componentImage, int id, ButtonListener* listener)
    : ButtonWidget(id, listener), mComponentImage(componentImage) {
  mShowsHandCursor = true;
  mColors = {Color(255, 255, 255), Color(255, 255, 255), Color(0, 0, 0),
             Color(255, 255, 255), Color(132, 132, 132), Color(212, 212, 212)};
}

void DialogButton::Draw(Graphics* g) {
  if (mBtnNoDraw) return;
  if (mComponentImage == nullptr) {
    ButtonWidget::Draw(g);
    return;
  }
  // The font is asked for on every draw; when none can be made the box is still drawn and only the
  // label is skipped.
  Font* font = EnsureFont("Arial Unicode MS", 12, 1);
  if (font != nullptr) g->SetFont(font);
  const bool down = IsButtonDown();
  const Rect box(0, 0, mWidth, mHeight);

  if (mNormalRect.mWidth != 0) {
    if (mDisabled && mDisabledRect.mWidth > 0 && mDisabledRect.mHeight > 0) {
      g->DrawImageNineSlice(box, mDisabledRect, mComponentImage);
    } else if (down) {
      g->DrawImageNineSlice(box, mDownRect, mComponentImage);
    } else if (mOverAlpha > 0) {
      g->DrawImageNineSlice(box, mNormalRect, mComponentImage);
      const bool savedColorize = g->GetColorizeImages();
      const Color savedColor = g->GetColor();
      g->SetColorizeImages(true);
      g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
      g->DrawImageNineSlice(box, mOverRect, mComponentImage);
      g->SetColorizeImages(savedColorize);
      g->SetColor(savedColor);
    } else if (mIsOver) {
      g->DrawImageNineSlice(box, mOverRect, mComponentImage);
    } else {
      g->DrawImageNineSlice(box, mNormalRect, mComponentImage);
    }
  } else {
    // With no normal piece set (width 0), the whole image is sliced into the box.
    g->DrawImageNineSlice(box, mComponentImage);
  }

  if (font == nullptr || mLabel.empty()) return;
  const int ascent = font->GetAscent();
  int x = (mWidth - font->StringWidth(mLabel)) / 2 + mTextOffsetX;
  // Baseline roughly centred from the ascent: e.g. ascent 12, height 24, padding 0 gives y = (12 +
  // 24 - 2 - 0 - 1) / 2 = 16.
  int y = mTextOffsetY + (ascent + mHeight - ascent / 6 - font->GetAscentPadding() - 1) / 2;
  if (down) {
    x += mTranslateX;
    y += mTranslateY;
  }
  g->SetColor(GetColor(mIsOver ? COLOR_LABEL_HILITE : COLOR_LABEL));
  g->DrawString(mLabel, x, y);
}

}  // namespace Kivo
