/*
 * Shared base of the text boxes: focus changes mark the box for redraw, GetFont asks the manager's
 * host for a system font the first time it runs while the box is attached, and DrawBox paints the
 * face and then four 1 px frame strips.
 */
#include "engine/widgets/box_widget.h"

#include <utility>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

BoxWidget::BoxWidget(std::string faceName, int pointSize)
    : mFaceName(std::move(faceName)), mPointSize(pointSize) {}

BoxWidget::~BoxWidget() { delete mFont; }

void BoxWidget::GotFocus() {
  Widget::GotFocus();
  MarkDirty();
}

void BoxWidget::LostFocus() {
  Widget::LostFocus();
  MarkDirty();
}

void BoxWidget::SetFont(Font* font) {
  delete mFont;
  // The box keeps a duplicate, so the passed font stays with its caller; OnFontChanged then lets
  // subclasses redo their text layout.
  mFont = font != nullptr ? font->Duplicate() : nullptr;
  OnFontChanged();
  MarkDirty();
}

Font* BoxWidget::GetFont() {
  if (mFont == nullptr && mWidgetManager != nullptr && mWidgetManager->mHost != nullptr)
    mFont = mWidgetManager->mHost->CreateSystemFont(mFaceName, mPointSize, 0);
  return mFont;
}

void BoxWidget::DrawBox(Graphics* g, const Color& face, const Color& frame) {
  g->SetColor(face);
  g->FillRect(0, 0, mWidth, mHeight);
  g->SetColor(frame);
  g->FillRect(0, 0, mWidth, 1);
  g->FillRect(0, mHeight - 1, mWidth, 1);
  g->FillRect(0, 0, 1, mHeight);
  g->FillRect(mWidth - 1, 0, 1, mHeight);
}

}  // namespace Kivo
