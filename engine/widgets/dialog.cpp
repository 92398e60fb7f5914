/*
 * Builds a modal or modeless message box with a header, wrapped body lines, an optional footer,
 * and up to two DialogButtons built with a pointer to the dialog. The buttons are separate
 * widgets: attaching the dialog adds them to the manager, OnZOrderChanged keeps them above it, and
 * detaching or destruction takes them out. Resize lays the buttons along the bottom inside both
 * inset sets, and GetPreferredHeight measures with the same fonts Draw uses. A left-button drag
 * moves the dialog, and a released button stores mResult for RunUntilAnswered.
 */
#include "engine/widgets/dialog.h"

#include <algorithm>

#include "engine/base/alloc_tracker.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"
#include "engine/widgets/dialog_button.h"
#include "engine/widgets/dialog_listener.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

Dialog::Dialog(Image* componentImage, Image* buttonComponentImage, int id, bool isModal,
               const std::string& header, const std::string& lines, const std::string& footer,
               int buttonMode, DialogListener* listener, WidgetHost* host)
    : mDialogListener(listener),
      mComponentImage(componentImage),
      mDialogHeader(header),
      mDialogLines(lines),
      mDialogFooter(footer),
      mButtonMode(buttonMode),
      mId(id),
      mIsModal(isModal),
      mHost(host != nullptr ? host : dynamic_cast<WidgetHost*>(listener)) {
  mHasAlpha = true;
  mHasTransparencies = true;
  mPriority = 1;
  mColors = {Color(255, 255, 255), Color(255, 255, 0),   Color(255, 255, 255), Color(255, 255, 255),
             Color(255, 255, 255), Color(80, 80, 80),    Color(255, 255, 255)};
  // Without a button image the buttons draw on a light face: dark text reads there.
  // This applies to this dialog only.
  if (buttonComponentImage == nullptr) {
    mColors[COLOR_BUTTON_TEXT] = Color(0, 0, 0);
    mColors[COLOR_BUTTON_TEXT_HILITE] = Color(0, 0, 0);
  }
  // With no button image the button strip is 24 px tall; otherwise it takes the image's height.
  mButtonHeight = buttonComponentImage != nullptr ? buttonComponentImage->GetHeight() : 24;

  // Yes/no and OK/cancel modes make two buttons, footer mode turns the footer text into the single
  // button's label, and any other mode makes no buttons.
  if (buttonMode == BUTTONS_YES_NO || buttonMode == BUTTONS_OK_CANCEL) {
    mYesButton = KIVO_NEW DialogButton(buttonComponentImage, kDialogButtonYes, this);
    mNoButton = KIVO_NEW DialogButton(buttonComponentImage, kDialogButtonNo, this);
    mYesButton->mLabel = buttonMode == BUTTONS_YES_NO ? "YES" : "OK";
    mNoButton->mLabel = buttonMode == BUTTONS_YES_NO ? "NO" : "CANCEL";
  } else if (buttonMode == BUTTONS_FOOTER) {
    mYesButton = KIVO_NEW DialogButton(buttonComponentImage, kDialogButtonYes, this);
    mYesButton->mLabel = footer;
  }
  for (DialogButton* b : {mYesButton, mNoButton}) {
    if (b == nullptr) continue;
    b->SetColor(ButtonWidget::COLOR_LABEL, mColors[COLOR_BUTTON_TEXT]);
    b->SetColor(ButtonWidget::COLOR_LABEL_HILITE, mColors[COLOR_BUTTON_TEXT_HILITE]);
  }
}

Dialog::~Dialog() {
  // The buttons live beside the dialog in the manager; take them out before deleting.
  for (DialogButton* b : {mYesButton, mNoButton}) {
    if (b != nullptr && b->mParent != nullptr) b->mParent->RemoveWidget(b);
    delete b;
  }
  delete mHeaderFont;
  delete mLinesFont;
}

// [SECTION] Tree membership

void Dialog::OnAttached(WidgetManager* manager) {
  Widget::OnAttached(manager);
  if (mHost == nullptr) mHost = manager->mHost;
  for (DialogButton* b : {mYesButton, mNoButton}) {
    // The buttons join the manager as siblings of the dialog, not as its children, so
    // OnZOrderChanged must then lift them above it.
    if (b != nullptr) manager->AddWidget(b);
  }
  OnZOrderChanged();
}

void Dialog::OnDetached(WidgetManager* manager) {
  Widget::OnDetached(manager);
  for (DialogButton* b : {mYesButton, mNoButton}) {
    if (b != nullptr && b->mParent != nullptr) b->mParent->RemoveWidget(b);
  }
  if (mDragging && mHost != nullptr) mHost->SetCursorNumber(0);
  mDragging = false;
}

void Dialog::OnZOrderChanged() {
  if (mParent == nullptr) return;
  // Keep the buttons in front of the dialog; the no button in front of the yes button.
  for (DialogButton* b : {mNoButton, mYesButton}) {
    if (b != nullptr && mParent->HasWidget(b)) {
      b->mZOrder = mZOrder;
      mParent->PlaceAbove(b, this);
    }
  }
}

void Dialog::Update() { Widget::Update(); }

bool Dialog::IsModal() { return mIsModal; }

void Dialog::SetColor(int index, const Color& color) {
  Widget::SetColor(index, color);
  // Only the two button-text entries are mirrored to the buttons, mapped to their label and
  // highlight-label slots.
  if (index == COLOR_BUTTON_TEXT || index == COLOR_BUTTON_TEXT_HILITE) {
    const int buttonIndex = index == COLOR_BUTTON_TEXT ? ButtonWidget::COLOR_LABEL : ButtonWidget::COLOR_LABEL_HILITE;
    for (DialogButton* b : {mYesButton, mNoButton}) {
      if (b != nullptr) b->SetColor(buttonIndex, color);
    }
  }
}

// [SECTION] Fonts and layout

void Dialog::SetButtonFont(Font* font) {
  if (font == nullptr) return;
  for (DialogButton* b : {mYesButton, mNoButton}) {
    if (b != nullptr) b->SetFont(font);
  }
}

void Dialog::SetTitleFont(Font* font) {
  if (font == nullptr) return;
  delete mHeaderFont;
  mHeaderFont = font->Duplicate();
  MarkDirty();
}

void Dialog::SetBodyFont(Font* font) {
  if (font == nullptr) return;
  delete mLinesFont;
  mLinesFont = font->Duplicate();
  MarkDirty();
}

// Fonts are created lazily from the dialog's host, or from the manager's host when none was given.
// With neither host both fonts stay null, and Draw and GetPreferredHeight then skip the text.
void Dialog::EnsureFonts() {
  WidgetHost* host = mHost;
  if (host == nullptr && mWidgetManager != nullptr) host = mWidgetManager->mHost;
  if (host == nullptr) return;
  if (mHeaderFont == nullptr) mHeaderFont = host->CreateSystemFont("Arial Unicode MS", 14, 0);
  if (mLinesFont == nullptr) mLinesFont = host->CreateSystemFont("Arial Unicode MS", 12, 0);
}

void Dialog::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  const Insets& bg = mBackgroundInsets;
  const Insets& ct = mContentInsets;
  // The buttons' top edge is the dialog's bottom minus both bottom insets and the button height,
  // in manager coordinates because mY is added.
  const int buttonY = mY + mHeight - ct.mBottom - bg.mBottom - mButtonHeight;
  if (mYesButton != nullptr && mNoButton != nullptr) {
    // Example: width 300, every inset 10, side padding 20 and spacing 10 give (300 - 40 - 40 - 10)
    // / 2 = 105 px per button.
    const int buttonWidth = (mWidth - 2 * mButtonSidePadding - ct.mRight - bg.mRight - bg.mLeft -
                             ct.mLeft - mButtonHorzSpacing) / 2;
    const int yesX = bg.mLeft + mX + ct.mLeft + mButtonSidePadding;
    mYesButton->Resize(yesX, buttonY, buttonWidth, mButtonHeight);
    mNoButton->Resize(yesX + buttonWidth + mButtonHorzSpacing, buttonY, buttonWidth, mButtonHeight);
  } else if (mYesButton != nullptr) {
    mYesButton->Resize(bg.mLeft + mX + ct.mLeft, buttonY,
                       mWidth - ct.mRight - bg.mRight - bg.mLeft - ct.mLeft, mButtonHeight);
  }
}

int Dialog::GetPreferredHeight(int width) {
  EnsureFonts();
  const Insets& bg = mBackgroundInsets;
  const Insets& ct = mContentInsets;
  // The height sums the insets and each part that is present, with a gap before every part after
  // the first: mSpaceAfterHeader after the header, 8 px before the footer and before the buttons,
  // plus 8 px under the buttons.
  int height = ct.mTop + ct.mBottom + bg.mTop + bg.mBottom;
  bool counted = false;
  if (!mDialogHeader.empty() && mHeaderFont != nullptr) {
    height += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
    counted = true;
  }
  if (!mDialogLines.empty() && mLinesFont != nullptr) {
    if (counted) height += mSpaceAfterHeader;
    Graphics g;
    g.SetFont(mLinesFont);
    // The 4 px trim matches the 2 px margin on each side that Draw uses for the body.
    const int textWidth = width - ct.mLeft - ct.mRight - bg.mLeft - bg.mRight - 4;
    height += g.MeasureWrappedHeight(textWidth, mDialogLines,
                                     mLinesFont->GetLineSpacing() + mLineSpacingOffset);
    counted = true;
  }
  // In footer mode the footer is the button label, so it is not measured as text.
  if (!mDialogFooter.empty() && mButtonMode != BUTTONS_FOOTER && mHeaderFont != nullptr) {
    if (counted) height += 8;
    height += mHeaderFont->GetLineSpacing();
    counted = true;
  }
  if (mYesButton != nullptr) {
    if (counted) height += 8;
    height += mButtonHeight + 8;
  }
  return height;
}

// [SECTION] Drawing

void Dialog::Draw(Graphics* g) {
  EnsureFonts();
  const Insets& bg = mBackgroundInsets;
  const Insets& ct = mContentInsets;
  if (mComponentImage != nullptr) {
    g->DrawImageNineSlice(Rect(bg.mLeft, bg.mTop, mWidth - bg.mLeft - bg.mRight,
                               mHeight - bg.mTop - bg.mBottom),
                          mComponentImage);
  } else {
    g->SetColor(GetColor(COLOR_OUTLINE));
    // Without an image the box is inset 12 px, which leaves room for a half-transparent shadow
    // along the right and bottom edges.
    g->FillRect(12, 12, mWidth - 25, mHeight - 25);
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(13, 13, mWidth - 26, mHeight - 26);
    g->SetColor(Color(0, 0, 0, 128));
    g->FillRect(mWidth - 12, 24, 12, mHeight - 36);
    g->FillRect(24, mHeight - 12, mWidth - 24, 12);
  }

  int y = bg.mTop + ct.mTop;
  if (!mDialogHeader.empty() && mHeaderFont != nullptr) {
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(COLOR_HEADER));
    const int baseline = y + mHeaderFont->GetAscent() - mHeaderFont->GetAscentPadding();
    DrawCenteredLine(g, baseline, mDialogHeader);
    y += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding() + mSpaceAfterHeader;
  }
  int linesHeight = 0;
  if (!mDialogLines.empty() && mLinesFont != nullptr) {
    g->SetFont(mLinesFont);
    g->SetColor(GetColor(COLOR_LINES));
    const int left = bg.mLeft + ct.mLeft + 2;
    const int width = mWidth - ct.mLeft - ct.mRight - bg.mLeft - bg.mRight - 4;
    linesHeight = DrawTextWrapped(g, Rect(left, y, width, mHeight), mDialogLines,
                                  mLinesFont->GetLineSpacing() + mLineSpacingOffset, mTextAlign);
  }
  if (mButtonMode != BUTTONS_FOOTER && !mDialogFooter.empty() && mHeaderFont != nullptr) {
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(COLOR_FOOTER));
    DrawCenteredLine(g, y + linesHeight + mHeaderFont->GetLineSpacing() + 8, mDialogFooter);
  }
}

// [SECTION] Dragging and answers

void Dialog::MouseDown(int x, int y, int button, int clickCount) {
  // Only a single left click starts a drag; double clicks and other buttons are ignored. The grab
  // point is kept in dialog coordinates.
  if (button != MOUSE_BUTTON_LEFT || clickCount != 1) return;
  mDragging = true;
  mDragMouseX = x;
  mDragMouseY = y;
  if (mHost != nullptr) mHost->SetCursorNumber(2);
}

void Dialog::MouseDrag(int x, int y) {
  if (!mDragging || mWidgetManager == nullptr) return;
  const int managerWidth = mWidgetManager->mWidth;
  const int managerHeight = mWidgetManager->mHeight;
  const int wantX = x + mX - mDragMouseX;
  const int wantY = y + mY - mDragMouseY;
  // The dialog may move up to 8 px past each manager edge. Example: manager width 800 and dialog
  // width 300 clamp x to -8..508.
  const int newX = std::max(-8, std::min(wantX, managerWidth - mWidth + 8));
  const int newY = std::max(-8, std::min(wantY, managerHeight - mHeight + 8));
  // Keep the grab point under the mouse as far as the clamp allows.
  mDragMouseX = std::clamp(mDragMouseX + (wantX - newX), 8, std::max(8, mWidth - 9));
  mDragMouseY = std::clamp(mDragMouseY + (wantY - newY), 8, std::max(8, mHeight - 9));
  Resize(newX, newY, mWidth, mHeight);
}

void Dialog::MouseUp(int, int, int, int) {
  if (mDragging && mHost != nullptr) mHost->SetCursorNumber(0);
  mDragging = false;
}

void Dialog::OnButtonPressed(int id) {
  if (id != kDialogButtonYes && id != kDialogButtonNo) return;
  if (mDialogListener != nullptr) mDialogListener->OnDialogButtonPressed(mId, id);
}

void Dialog::OnButtonReleased(int id) {
  if (id != kDialogButtonYes && id != kDialogButtonNo) return;
  // Storing the id lets RunUntilAnswered leave its loop; presses alone never set a result.
  mResult = id;
  if (mDialogListener != nullptr) mDialogListener->OnDialogButtonReleased(mId, id);
}

int Dialog::RunUntilAnswered(bool autoKill) {
  WidgetHost* host = mHost;
  // Steps the application until a button is released, the dialog leaves its manager, or StepApp
  // returns false. In the last two cases the result stays kDialogNoResult.
  while (host != nullptr && mWidgetManager != nullptr && mResult == kDialogNoResult &&
         host->StepApp()) {
  }
  const int result = mResult;
  if (autoKill && host != nullptr) host->KillDialog(mId);
  return result;
}

}  // namespace Kivo
