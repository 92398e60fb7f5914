// Widget: a node of the widget tree that can draw, be hit by the mouse, hold the
// keyboard focus and receive input. Screens, dialogs and buttons derive from it and
// override the input operations (all empty by default).
//
// Main thread only. Mouse coordinates handed to the input operations are px relative
// to the widget's own top-left corner.
#pragma once

#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/rect.h"
#include "engine/widgets/widget_container.h"

namespace Kivo {

class Graphics;
class Image;

// Mouse buttons as the four-argument MouseDown/MouseUp receive them.
enum WidgetMouseButton : int { MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_RIGHT = 1, MOUSE_BUTTON_MIDDLE = 2 };

// Insets shrink the area in which a widget can be hit, px.
struct Insets {
  int mLeft = 0;
  int mTop = 0;
  int mRight = 0;
  int mBottom = 0;
};

class Widget : public WidgetContainer {
 public:
  Widget();
  ~Widget() override;

  void Update() override;  // counts updates (mUpdateCnt)

  // Called after the widget was reordered among its siblings. Empty.
  virtual void OnZOrderChanged();
  // Shows or hides the widget and marks what it covered; re-evaluates hover.
  virtual void SetVisible(bool visible);
  // Replaces the colour table by `count` {r, g, b, a} (or {r, g, b}, alpha 255) entries.
  virtual void SetColors(const int colors[][4], int count);
  virtual void SetColors(const int colors[][3], int count);
  // Stores colour `index`, growing the table with default colours when needed.
  // A negative index is ignored.
  virtual void SetColor(int index, const Color& color);
  // Entry `index`, or `fallback` when the table has no such entry.
  virtual const Color& GetColor(int index, const Color& fallback);
  // Entry `index`, or the default colour (opaque black) when there is none.
  virtual const Color& GetColor(int index);
  // Disabling drops hover, press and focus; enabling under a resting mouse hovers.
  virtual void SetDisabled(bool disabled);
  // Sets the application's cursor to the pointing hand (true) or the arrow (false)
  // while the widget is in a tree.
  virtual void ShowHandCursor(bool on);
  virtual void Resize(const Rect& rect);
  virtual void Resize(int x, int y, int width, int height);
  virtual void Move(int x, int y);
  // A press on the widget gives it the keyboard focus.
  virtual bool AcceptsFocus();
  // Drawn after the regular draw pass when queued with QueueOverlay.
  virtual void DrawOverlay(Graphics* g, int priority);
  virtual void DrawOverlay(Graphics* g);
  virtual void GotFocus();
  virtual void LostFocus();
  virtual void KeyChar(char character);
  // Tab moves the focus to mTabNext, Shift+Tab to mTabPrev (when set).
  virtual void KeyDown(int key);
  virtual void KeyUp(int key);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseMove(int x, int y);
  // `button` is a WidgetMouseButton; clickCount 1 single, 2 double.
  virtual void MouseDown(int x, int y, int button, int clickCount);
  // Translates a manager click count (1/2 left, -1/-2 right, 3 middle) to the form above.
  virtual void MouseDown(int x, int y, int clickCount);
  virtual void MouseUp(int x, int y, int button, int clickCount);
  // Calls MouseUp(x, y), then the four-argument form like MouseDown(x, y, clickCount).
  virtual void MouseUp(int x, int y, int clickCount);
  virtual void MouseUp(int x, int y);
  // Mouse moved while this widget holds a pressed button (it gets the capture).
  virtual void MouseDrag(int x, int y);
  virtual void MouseWheel(int delta);
  // False at points the mouse should fall through to the widgets below. True here.
  virtual bool IsPointOpaque(int x, int y);

  // Text helpers over the font selected in `g`. y is the baseline, px. Each returns
  // the box it covered (nothing is drawn without a font: the box is then empty).
  virtual Rect DrawCenteredLineShadowed(Graphics* g, int y, const std::string& text,
                                        const Color& color, const Color& shadowColor,
                                        const Point& shadowOffset);
  virtual Rect DrawCenteredLine(Graphics* g, int y, const std::string& text);
  // The context's colour-coded string writer with colour codes enabled for the call.
  virtual int DrawColoredString(Graphics* g, const std::string& text, int x, int y, int width,
                                int justification, bool drawString = true, int offset = 0,
                                int length = -1);
  // The context's word-wrapped writer with colour codes enabled; returns the height used.
  virtual int DrawTextWrapped(Graphics* g, const Rect& rect, const std::string& text,
                              int lineSpacing = -1, int justification = -1);
  virtual int MeasureWrappedHeight(Graphics* g, int width, const std::string& text,
                                   int lineSpacing = -1);
  // Decimal digits of n (1 for n < 10; negative numbers count as 1).
  virtual int GetNumDigits(int number);
  // Draws the digits of `number` (>= 0) from `stripImage` (ten digit cells side by side),
  // left to right from (x, y), advancing by cell width + spacing px.
  virtual void WriteNumberFromStrip(Graphics* g, int number, int x, int y, Image* stripImage,
                                    int spacing);
  // (x, y) in the parent's coordinates lies inside the widget rectangle.
  virtual bool Contains(int x, int y);
  // The rectangle reduced by the insets, parent coordinates.
  virtual Rect GetHitRectangle();

  // Asks the manager to draw DrawOverlay(g, priority) after the regular pass.
  void QueueOverlay(int priority);

  // --- State.
  bool mVisible = true;
  bool mMouseVisible = true;   // the widget itself can be hit (children regardless)
  bool mDisabled = false;
  bool mHasFocus = false;
  bool mIsDown = false;
  bool mIsOver = false;
  bool mHasTransparencies = false;
  std::vector<Color> mColors;
  Insets mMouseInsets;
  bool mShowsHandCursor = false;  // hand cursor while the mouse is over the widget
  bool mWantsFocus = false;       // a press gives the widget the keyboard focus
  Widget* mTabNext = nullptr;     // not owned
  Widget* mTabPrev = nullptr;     // not owned
};

}  // namespace Kivo
