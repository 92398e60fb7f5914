// WidgetManager: root of the widget tree. Receives the application's queued mouse and
// keyboard input (logical coordinates, px), finds the widget under the mouse, tracks
// hover, pressed buttons (capture), keyboard focus and a stack of modal layers, runs
// one update of the tree per application update and redraws the dirty top-level
// widgets into the screen image.
//
// Main thread only. Owned by the application; reaches it only through WidgetHost.
// Every input operation returns true.
#pragma once

#include <climits>
#include <list>
#include <memory>
#include <vector>

#include "engine/base/rect.h"
#include "engine/graphics/draw_recorder.h"
#include "engine/widgets/widget_container.h"
#include "engine/widgets/widget_flags.h"

namespace Kivo {

class Graphics;
class Image;
class Widget;
class WidgetHost;

// Default flags: update | draw | clip | allow-mouse | allow-focus.
inline constexpr int kDefaultWidgetFlags = 61;

class WidgetManager : public WidgetContainer {
 public:
  // Mouse button bits of the down masks.
  static constexpr int kLeftBit = 1;
  static constexpr int kRightBit = 2;
  static constexpr int kMiddleBit = 4;
  static constexpr int kNumKeys = 255;  // key codes 0..254 are tracked

  struct DeferredOverlay {
    Widget* mWidget = nullptr;
    int mPriority = 0;
  };
  // One saved modal layer.
  struct PreModalInfo {
    Widget* mBaseModalWidget = nullptr;
    Widget* mPrevBaseModalWidget = nullptr;
    Widget* mPrevFocusWidget = nullptr;
    FlagsMod mPrevBelowModalFlagsMod;
  };

  // `host` is not owned and must outlive the manager.
  explicit WidgetManager(WidgetHost* host);
  ~WidgetManager() override;

  // --- Container overrides.
  void ForgetWidget(Widget* widget) override;
  void SetFocus(Widget* widget) override;
  // Marks every widget dirty, and the next DrawScreen redraws the whole image (also
  // when partial redraw finds nothing changed).
  void MarkTreeDirty() override;

  // --- Screen and mapping.
  // The image DrawScreen draws into (not owned); null while the display is rebuilt. A
  // new image is drawn whole at the next DrawScreen.
  void SetScreenImage(Image* image) {
    mImage = image;
    mDrawnFrameValid = false;
  }
  // Window rectangle `source` maps onto logical rectangle `destination`; the manager
  // becomes destination width + 2 x, destination height + 2 y large. An empty source
  // maps every point to the destination origin.
  void SetMouseMapping(const Rect& source, const Rect& destination);
  // Window coordinates to logical ones.
  Point RemapMouse(int x, int y) const;

  // --- Per-frame work. UpdateFrame returns the manager's own dirty flag (something
  // needs drawing); DrawScreen returns whether anything was drawn.
  bool UpdateFrame();
  bool UpdateFrameFraction(float fraction);
  bool DrawScreen();

  // --- Partial redraw. While on (the default) and the screen image can limit its
  // writes to a rectangle (Image::SetPixelScissor), a DrawScreen with anything dirty
  // records what drawing every visible top-level widget would draw (DrawRecorder),
  // compares that with the recording of the frame the image holds, and redraws only
  // the rectangles that differ, each by filling it opaque black and drawing every
  // visible widget (and the queued overlays) under that limit. The image then holds
  // exactly what a whole redraw from black gives (the first frame, and every frame
  // after MarkTreeDirty or a new image, is such a whole redraw); nothing differing
  // means nothing drawn (DrawScreen false). Off, or on an image without the limit: the
  // dirty top-level widgets are redrawn whole over what the image holds.
  void SetPartialRedraw(bool on) {
    mPartialRedraw = on;
    mDrawnFrameValid = false;
  }
  bool GetPartialRedraw() const { return mPartialRedraw; }
  // Whoever draws into the screen image outside DrawScreen calls this: the next
  // partial DrawScreen redraws the whole image.
  void ForgetDrawnFrame() { mDrawnFrameValid = false; }
  // Device px the last DrawScreen redrew (the sum over its rectangles; a whole-widget
  // draw counts the widget's rectangle), 0 when it drew nothing.
  long long GetLastRedrawPixels() const { return mLastRedrawPixels; }
  // True, with *area, when the last DrawScreen changed screen-image px only inside area
  // (device px; empty when it drew nothing): a partial redraw, or nothing drawn. False
  // when it may have drawn anywhere (a whole-widget draw).
  bool GetLastDrawnArea(Rect* area) const {
    if (!mLastDrawnAreaKnown) return false;
    *area = mLastDrawnArea;
    return true;
  }

  // --- Input in logical coordinates. clickCount: 1/2 left single/double, -1/-2 right,
  // 3 middle.
  bool MouseMove(int x, int y);
  bool MouseDrag(int x, int y);
  bool MouseDown(int x, int y, int clickCount);
  bool MouseUp(int x, int y, int clickCount);
  bool MouseExit(int x, int y);
  bool MouseWheel(int delta);
  bool KeyChar(char character);
  bool KeyDown(int key);
  bool KeyUp(int key);
  // The application window became active / inactive. Losing focus releases every
  // held key (each gets KeyUp).
  bool GotFocus();
  bool LostFocus();
  // Key-down table; false for codes outside 0..254.
  bool IsKeyDown(int key) const;

  // --- Modal layers. Widgets below the floor keep updating and drawing but lose the
  // flags the modification removes (by default allow-mouse and allow-focus).
  void AddModalFloor(Widget* widget);
  void AddModalFloor(Widget* widget, const FlagsMod& belowModFlagsMod);
  // Pops layers when `widget` is the top layer's floor; restores the saved focus.
  void RemoveModalFloor(Widget* widget);

  // Topmost enabled widget under (x, y); its local coordinates go to *localX, *localY
  // (either may be null). Null when there is none or it is disabled.
  Widget* GetWidgetAt(int x, int y, int* localX = nullptr, int* localY = nullptr);
  // The same without the disabled check.
  Widget* GetAnyWidgetAt(int x, int y, int* localX = nullptr, int* localY = nullptr);

  // Draws widget->DrawOverlay(g, priority) after the regular pass of this DrawScreen;
  // lower priorities first.
  void QueueOverlay(Widget* widget, int priority);
  // A widget that holds pressed buttons gets the matching MouseUp events.
  void ReleaseHeldButtons();
  // Takes the popup widget out of the tree (not deleted).
  void RemovePopup();

  // Re-evaluates the widget under the resting mouse after the tree changed.
  void RefreshMousePosition();
  // Fills a traversal state from the focus state and the modal floor.
  void InitFlagsState(FlagsState& state) const;
  // Draws the queued overlays with a priority below `maxPriority`.
  void FlushDeferredOverlayWidgets(int maxPriority);

  // --- State.
  Widget* mDefaultTab = nullptr;      // receives Ctrl+Tab
  Graphics* mCurG = nullptr;          // only during DrawScreen
  WidgetHost* mHost = nullptr;        // not owned
  Image* mImage = nullptr;            // screen image, not owned
  Widget* mPopupWidget = nullptr;     // removed on a press outside it
  std::vector<DeferredOverlay> mDeferredOverlayWidgets;
  int mMinDeferredOverlayPriority = INT_MAX;
  bool mHasFocus = true;              // the application window is active
  Widget* mFocusWidget = nullptr;
  Widget* mLastDownWidget = nullptr;
  Widget* mOverWidget = nullptr;
  Widget* mBaseModalWidget = nullptr;
  FlagsMod mLostFocusFlagsMod;
  FlagsMod mBelowModalFlagsMod;
  FlagsMod mDefaultBelowModalFlagsMod{0, WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS};
  std::list<PreModalInfo> mPreModalInfoList;
  Rect mMouseDestRect;
  Rect mMouseSourceRect;
  bool mMouseIn = false;
  int mLastMouseX = 0;
  int mLastMouseY = 0;
  int mDownButtons = 0;               // buttons whose press went to mLastDownWidget
  int mActualDownButtons = 0;         // buttons physically held
  int mLastInputUpdateCnt = 0;        // host update count at the last input
  bool mKeyDown[kNumKeys] = {};
  int mLastDownButtonId = 0;          // 1 left, -1 right, 2 middle
  int mWidgetFlags = kDefaultWidgetFlags;

 private:
  friend class WidgetContainer;
  friend class Widget;

  // Detaches `widget` and its subtree (children first) when it leaves the tree.
  void DetachSubtree(Widget* widget);
  void SetModalFloor(Widget* widget, const FlagsMod& belowModFlagsMod);
  void RefreshHover(int x, int y);
  void EnterWidget(Widget* widget);
  void LeaveWidget(Widget* widget);
  void SendButtonReleases(Widget* widget, int buttonMask);
  Widget* FindWidgetAt(WidgetContainer* container, int x, int y, int flags, bool& belowModal,
                       int* localX, int* localY);
  void RecordInput();
  void DrawOverlayEntry(const DeferredOverlay& entry);
  void SetStretchMode(Graphics& g) const;
  // One pass over the top-level widgets into g (every visible one, or only the dirty
  // visible ones), then the overlays they queued. True when a widget drew.
  bool DrawPass(const FlagsState& initial, Graphics& g, bool dirtyOnly);
  // The partial form of DrawScreen (see SetPartialRedraw); false when the image cannot
  // limit its writes (nothing was drawn then).
  bool DrawChangedRects(const FlagsState& initial, bool* drewSomething);

  bool mPartialRedraw = true;
  bool mDrawnFrameValid = false;  // mDrawnFrame describes what mImage holds
  std::vector<DrawRecorder::Entry> mDrawnFrame;
  std::unique_ptr<DrawRecorder> mRecorder;  // owned; made at the first partial draw
  long long mLastRedrawPixels = 0;
  bool mLastDrawnAreaKnown = false;
  Rect mLastDrawnArea;
};

}  // namespace Kivo
