/*
 * Implements the base widget: a colour table, geometry and visibility changes, disabling, default
 * input handlers and text and number drawing helpers. Geometry and visibility changes mark areas
 * for redraw through the container's dirty-marking methods, then ask the manager to re-evaluate
 * the mouse position so hover follows the new layout. The three-argument mouse forms turn the
 * manager's signed click count into a button and a count, and forward to the four-argument
 * virtuals that subclasses override. The centred-line helpers read the font from the graphics
 * context and draw nothing without one.
 */
#include "engine/widgets/widget.h"

#include <algorithm>
#include <cstdlib>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

namespace {
// Kept in static storage so that GetColor(index) can return a reference that stays valid after the
// call.
const Color kDefaultColor;  // opaque black, handed out for missing colour entries
}

Widget::Widget() = default;

Widget::~Widget() {
  // A widget deleted while still in a tree would leave dangling pointers in the
  // manager; take it out first.
  if (mParent != nullptr) mParent->RemoveWidget(this);
}

void Widget::Update() { ++mUpdateCnt; }

void Widget::OnZOrderChanged() {}

void Widget::SetVisible(bool visible) {
  // An unchanged state returns early, so no redraw is marked and hover is not refreshed.
  if (mVisible == visible) return;
  mVisible = visible;
  // Showing needs only the widget's own area redrawn; hiding uses MarkDirtyWithOverlaps so that
  // the widgets beneath, which now show through, are redrawn as well.
  if (visible) {
    MarkDirty();
  } else {
    MarkDirtyWithOverlaps();
  }
  // What lies under the mouse may have changed, so hover is recomputed.
  if (mWidgetManager != nullptr) mWidgetManager->RefreshMousePosition();
}

void Widget::SetColors(const int colors[][4], int count) {
  // Clearing first drops entries beyond `count`; SetColor then regrows the table one index at a
  // time.
  mColors.clear();
  for (int i = 0; i < count; ++i) {
    SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
  }
  MarkDirty();
}

void Widget::SetColors(const int colors[][3], int count) {
  mColors.clear();
  for (int i = 0; i < count; ++i) SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2]));
  MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
  if (index < 0) return;
  // Grows with default-constructed colours: SetColor(5, c) on an empty table gives six entries, 0
  // to 4 default.
  if (static_cast<size_t>(index) >= mColors.size()) mColors.resize(index + 1);
  mColors[index] = color;
  MarkDirty();
}

const Color& Widget::GetColor(int index, const Color& fallback) {
  // The result may be the caller's `fallback`, so the reference is valid only as long as that
  // argument is.
  if (index < 0 || static_cast<size_t>(index) >= mColors.size()) return fallback;
  return mColors[index];
}

const Color& Widget::GetColor(int index) { return GetColor(index, kDefaultColor); }

void Widget::SetDisabled(bool disabled) {
  if (mDisabled == disabled) return;
  mDisabled = disabled;
  // Held in a local so the same manager is used for both the forget step and the hover step.
  WidgetManager* manager = mWidgetManager;
  if (disabled && manager != nullptr) manager->ForgetWidget(this);
  MarkDirty();
  if (!disabled && manager != nullptr) {
    const Point abs = GetAbsolutePosition();
    // The manager's last mouse position is compared with the widget's absolute rectangle (insets
    // not applied); only then is hover refreshed.
    if (Rect(abs.mX, abs.mY, mWidth, mHeight).Contains(manager->mLastMouseX, manager->mLastMouseY)) {
      manager->RefreshHover(manager->mLastMouseX, manager->mLastMouseY);
    }
  }
}

void Widget::ShowHandCursor(bool on) {
  if (mWidgetManager != nullptr && mWidgetManager->mHost != nullptr) {
    mWidgetManager->mHost->SetCursorNumber(on ? 1 : 0);
  }
}

void Widget::Resize(const Rect& rect) { Resize(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }

void Widget::Resize(int x, int y, int width, int height) {
  // Unchanged geometry returns early, skipping both redraws and the hover refresh.
  if (mX == x && mY == y && mWidth == width && mHeight == height) return;
  // Marked before the coordinates change so that the old area, and what it overlapped, is redrawn;
  // the MarkDirty after the change covers the new area.
  MarkDirtyWithOverlaps();
  mX = x;
  mY = y;
  mWidth = width;
  mHeight = height;
  MarkDirty();
  if (mWidgetManager != nullptr) mWidgetManager->RefreshMousePosition();
}

void Widget::Move(int x, int y) { Resize(x, y, mWidth, mHeight); }

bool Widget::AcceptsFocus() { return mWantsFocus; }

void Widget::DrawOverlay(Graphics* g, int) { DrawOverlay(g); }
void Widget::DrawOverlay(Graphics*) {}

void Widget::GotFocus() { mHasFocus = true; }
void Widget::LostFocus() { mHasFocus = false; }

void Widget::KeyChar(char) {}

void Widget::KeyDown(int key) {
  // Key 9 is the Tab this handles; with key 16 held (the Shift+Tab case) the focus goes to
  // mTabPrev. Nothing happens outside a tree or when the target is unset.
  if (key != 9 || mWidgetManager == nullptr) return;
  Widget* target = mWidgetManager->IsKeyDown(16) ? mTabPrev : mTabNext;
  if (target != nullptr) mWidgetManager->SetFocus(target);
}

void Widget::KeyUp(int) {}
void Widget::MouseEnter() {}
void Widget::MouseLeave() {}
void Widget::MouseMove(int, int) {}
void Widget::MouseDown(int, int, int, int) {}

void Widget::MouseDown(int x, int y, int clickCount) {
  // Mapping examples: 3 gives middle with count 1, -2 gives right with count 2 (a right double
  // click), 2 gives left with count 2.
  if (clickCount == 3) {
    MouseDown(x, y, MOUSE_BUTTON_MIDDLE, 1);
  } else if (clickCount < 0) {
    MouseDown(x, y, MOUSE_BUTTON_RIGHT, -clickCount);
  } else {
    MouseDown(x, y, MOUSE_BUTTON_LEFT, clickCount);
  }
}

void Widget::MouseUp(int, int, int, int) {}

void Widget::MouseUp(int x, int y, int clickCount) {
  // The two-argument form runs first, for every button, before the button-specific four-argument
  // form.
  MouseUp(x, y);
  if (clickCount == 3) {
    MouseUp(x, y, MOUSE_BUTTON_MIDDLE, 1);
  } else if (clickCount < 0) {
    MouseUp(x, y, MOUSE_BUTTON_RIGHT, -clickCount);
  } else {
    MouseUp(x, y, MOUSE_BUTTON_LEFT, clickCount);
  }
}

void Widget::MouseUp(int, int) {}
void Widget::MouseDrag(int, int) {}
void Widget::MouseWheel(int) {}
bool Widget::IsPointOpaque(int, int) { return true; }

// [SECTION] Text and number helpers

Rect Widget::DrawCenteredLineShadowed(Graphics* g, int y, const std::string& text,
                                      const Color& color, const Color& shadowColor,
                                      const Point& shadowOffset) {
  Font* font = g->GetFont();
  if (font == nullptr) return Rect();
  const int width = font->StringWidth(text);
  const int x = (mWidth - width) / 2;
  // The shadow is drawn first so that the main text lies over it; the context is left set to
  // `color`.
  g->SetColor(shadowColor);
  g->DrawString(text, x + shadowOffset.mX, y + shadowOffset.mY);
  g->SetColor(color);
  g->DrawString(text, x, y);
  // y is the baseline, so subtracting the ascent gives the top. The box spans both copies: with
  // offset (2, -1) it starts 1 px higher and is 2 px wider and 1 px taller than the text alone.
  return Rect(x + std::min(shadowOffset.mX, 0), y + std::min(shadowOffset.mY, 0) - font->GetAscent(),
              width + std::abs(shadowOffset.mX), font->GetHeight() + std::abs(shadowOffset.mY));
}

Rect Widget::DrawCenteredLine(Graphics* g, int y, const std::string& text) {
  Font* font = g->GetFont();
  if (font == nullptr) return Rect();
  const int width = font->StringWidth(text);
  // Centred in the widget's width; text wider than the widget gives a negative x.
  const int x = (mWidth - width) / 2;
  g->DrawString(text, x, y);
  return Rect(x, y - font->GetAscent(), width, font->GetHeight());
}

int Widget::DrawColoredString(Graphics* g, const std::string& text, int x, int y, int width,
                              int justification, bool drawString, int offset, int length) {
  // The context's flag is saved and restored so that the caller's setting survives the call.
  const bool saved = g->GetWriteColoredString();
  g->SetWriteColoredString(true);
  const int result = g->DrawColoredString(text, x, y, width, justification, drawString, offset, length);
  g->SetWriteColoredString(saved);
  return result;
}

int Widget::DrawTextWrapped(Graphics* g, const Rect& rect, const std::string& text,
                            int lineSpacing, int justification) {
  const bool saved = g->GetWriteColoredString();
  g->SetWriteColoredString(true);
  const int result = g->DrawTextWrapped(rect, text, lineSpacing, justification);
  g->SetWriteColoredString(saved);
  return result;
}

int Widget::MeasureWrappedHeight(Graphics* g, int width, const std::string& text,
                                 int lineSpacing) {
  return g->MeasureWrappedHeight(width, text, lineSpacing);
}

int Widget::GetNumDigits(int number) {
  int digits = 1;
  // 10, 100, ... computed in 64 bits so that large numbers cannot overflow the power.
  for (long long power = 10; power <= number; power *= 10) ++digits;
  return digits;
}

void Widget::WriteNumberFromStrip(Graphics* g, int number, int x, int y, Image* stripImage,
                                  int spacing) {
  if (stripImage == nullptr || number < 0) return;
  // Integer division: a strip 105 px wide gives 10 px cells and the extra 5 px are never drawn.
  const int cellWidth = stripImage->GetWidth() / 10;
  if (cellWidth <= 0) return;
  const std::string digits = std::to_string(number);
  int penX = x;
  for (char c : digits) {
    const int digit = c - '0';
    // For 42 with 10 px cells, cell 4 is drawn at x and cell 2 at x + 10 + spacing.
    g->DrawImage(stripImage, penX, y, Rect(digit * cellWidth, 0, cellWidth, stripImage->GetHeight()));
    penX += cellWidth + spacing;
  }
}

bool Widget::Contains(int x, int y) {
  // Half-open on the right and bottom: x == mX + mWidth is outside.
  return x >= mX && x < mX + mWidth && y >= mY && y < mY + mHeight;
}

Rect Widget::GetHitRectangle() {
  return Rect(mX + mMouseInsets.mLeft, mY + mMouseInsets.mTop,
              mWidth - mMouseInsets.mLeft - mMouseInsets.mRight,
              mHeight - mMouseInsets.mTop - mMouseInsets.mBottom);
}

void Widget::QueueOverlay(int priority) {
  // Does nothing when the widget is not in a tree.
  if (mWidgetManager != nullptr) mWidgetManager->QueueOverlay(this, priority);
}

}  // namespace Kivo
