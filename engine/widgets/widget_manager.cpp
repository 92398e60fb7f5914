/*
 * Top-level container that turns host input into widget calls, runs the update and draw traversals
 * and keeps a stack of modal floors. The hovered widget (mOverWidget), the widget holding the
 * mouse buttons (mLastDownWidget), the focus widget and the modal floor are shared by all input
 * paths; DetachSubtree and ForgetWidget clear them when a widget leaves the tree, and each is
 * nulled before its callback runs, so re-entrant calls see it already gone. DrawScreen either
 * redraws only rectangles that differ from the previously recorded frame or draws the dirty
 * top-level widgets whole. Overlays queued during drawing are flushed afterwards in rising
 * priority.
 */
#include "engine/widgets/widget_manager.h"

#include <cassert>

#include "engine/graphics/graphics.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_host.h"

namespace Kivo {

// [SECTION] Construction and mapping

WidgetManager::WidgetManager(WidgetHost* host) : mHost(host) {
  assert(host != nullptr && "WidgetManager needs a WidgetHost; pass the application object");
  // The manager is its own mWidgetManager, so `w->mWidgetManager == this` checks hold for it as
  // for any attached widget.
  mWidgetManager = this;
}

WidgetManager::~WidgetManager() {
  // Widgets still in the tree are not owned; detach them so that none keeps a pointer
  // to this manager.
  RemoveAllWidgets(false, false);
}

void WidgetManager::SetMouseMapping(const Rect& source, const Rect& destination) {
  mMouseSourceRect = source;
  mMouseDestRect = destination;
  // The destination offset counts as a margin on both sides: destination (40, 30, 800, 600) gives
  // a manager of 880 x 660 px.
  mWidth = destination.mWidth + 2 * destination.mX;
  mHeight = destination.mHeight + 2 * destination.mY;
}

Point WidgetManager::RemapMouse(int x, int y) const {
  const Rect& s = mMouseSourceRect;
  const Rect& d = mMouseDestRect;
  // An empty source cannot be divided by; every point then maps to the origin.
  const int mx = s.mWidth != 0 ? (x - s.mX) * d.mWidth / s.mWidth + d.mX : d.mX;
  const int my = s.mHeight != 0 ? (y - s.mY) * d.mHeight / s.mHeight + d.mY : d.mY;
  return Point(mx, my);
}

void WidgetManager::RecordInput() { mLastInputUpdateCnt = mHost->GetUpdateCount(); }

// [SECTION] Tree bookkeeping

void WidgetManager::DetachSubtree(Widget* widget) {
  // A copy, because the callbacks below may change the child list while it is walked. Children are
  // detached before their parent; a child already detached from this manager is skipped.
  std::vector<Widget*> children(widget->mWidgets.begin(), widget->mWidgets.end());
  for (Widget* child : children) {
    if (child->mWidgetManager == this) DetachSubtree(child);
  }
  ForgetWidget(widget);
  // Saved modal entries must not restore a detached widget as floor or focus; RemoveModalFloor
  // treats a null previous floor as a reason to keep popping.
  for (PreModalInfo& info : mPreModalInfoList) {
    if (info.mPrevBaseModalWidget == widget) info.mPrevBaseModalWidget = nullptr;
    if (info.mPrevFocusWidget == widget) info.mPrevFocusWidget = nullptr;
  }
  widget->OnDetached(this);
  // Runs before mWidgetManager is cleared.
  widget->MarkDirtyWithOverlaps();
  widget->mWidgetManager = nullptr;
  if (mPopupWidget == widget) mPopupWidget = nullptr;
  if (mDefaultTab == widget) mDefaultTab = nullptr;
  // Entries are nulled, not erased, so an index loop in FlushDeferredOverlayWidgets stays valid
  // and skips them.
  for (DeferredOverlay& entry : mDeferredOverlayWidgets) {
    if (entry.mWidget == widget) entry.mWidget = nullptr;
  }
}

void WidgetManager::ForgetWidget(Widget* widget) {
  if (widget == nullptr) return;
  if (mOverWidget == widget) {
    mOverWidget = nullptr;
    LeaveWidget(widget);
  }
  if (mLastDownWidget == widget) {
    mLastDownWidget = nullptr;
    // The mask is read before mDownButtons is cleared, and SendButtonReleases then gives the
    // widget one MouseUp per button it still held.
    const int mask = mDownButtons;
    mDownButtons = 0;
    SendButtonReleases(widget, mask);
  }
  if (mFocusWidget == widget) {
    mFocusWidget = nullptr;
    widget->LostFocus();
  }
  if (mBaseModalWidget == widget) mBaseModalWidget = nullptr;
}

void WidgetManager::RefreshMousePosition() {
  // With no button held, hover is recomputed at the last pointer position. While a button is held
  // only the capturing widget may stay hovered, so the hover is dropped once the pointer no longer
  // lies over it.
  if (mLastDownWidget == nullptr) {
    if (mMouseIn) RefreshHover(mLastMouseX, mLastMouseY);
  } else if (mOverWidget != nullptr) {
    if (GetWidgetAt(mLastMouseX, mLastMouseY) != mLastDownWidget) {
      Widget* over = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(over);
    }
  }
}

// [SECTION] Frame

void WidgetManager::InitFlagsState(FlagsState& state) const {
  // Widgets before the floor in the list are drawn and updated with the below-modal flags until
  // the traversal reaches the floor. Example: mFlags 7 (UPDATE | MARK_DIRTY | DRAW) with a below
  // mod removing UPDATE gives mBelowModalFlags 6.
  state.mAboveModal = mBaseModalWidget == nullptr;
  state.mFlags = mHasFocus ? mWidgetFlags : mLostFocusFlagsMod.Apply(mWidgetFlags);
  state.mBelowModalFlags = mBelowModalFlagsMod.Apply(state.mFlags);
}

bool WidgetManager::UpdateFrame() {
  FlagsState state;
  InitFlagsState(state);
  // The count is raised before the traversal, so Update calls during it see the new value in
  // mLastWMUpdateCount.
  ++mUpdateCnt;
  mLastWMUpdateCount = mUpdateCnt;
  UpdateAll(state);
  // Dirty marking during the updates leaves mDirty true, telling the caller a draw is due.
  return mDirty;
}

bool WidgetManager::UpdateFrameFraction(float fraction) {
  FlagsState state;
  InitFlagsState(state);
  UpdateFractionAll(state, fraction);
  return mDirty;
}

void WidgetManager::SetStretchMode(Graphics& g) const {
  const bool accelerated = mHost->Is3DAccelerated();
  g.SetFastStretch(!accelerated);
  g.SetLinearBlend(accelerated);
}

void WidgetManager::MarkTreeDirty() {
  // Without a valid recorded frame the next partial draw repaints the whole image instead of
  // diffing.
  mDrawnFrameValid = false;
  WidgetContainer::MarkTreeDirty();
}

bool WidgetManager::DrawPass(const FlagsState& initial, Graphics& g, bool dirtyOnly) {
  FlagsState state = initial;
  // Overlays are queued anew on every pass; mCurG lets DrawOverlayEntry draw into the same target.
  mDeferredOverlayWidgets.clear();
  mMinDeferredOverlayPriority = INT_MAX;
  mCurG = &g;
  bool drew = false;
  Graphics screenG(g);
  // Manager coordinates include the mapping margin; with a destination offset of (40, 30) a widget
  // at (40, 30) draws at the image's (0, 0).
  screenG.Translate(-mMouseDestRect.mX, -mMouseDestRect.mY);
  // Copied so that drawing callbacks may change the child list without breaking the loop.
  std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
  for (Widget* w : children) {
    if (w == mBaseModalWidget) state.mAboveModal = true;
    if ((w->mDirty || !dirtyOnly) && w->mVisible) {
      Graphics widgetG(screenG);
      widgetG.Translate(w->mX, w->mY);
      SetStretchMode(widgetG);
      w->DrawAll(state, &widgetG);
      drew = true;
      if (dirtyOnly) mLastRedrawPixels += static_cast<long long>(w->mWidth) * w->mHeight;
    }
  }
  // Every queued overlay, whatever its priority, is drawn after all widgets of this pass.
  FlushDeferredOverlayWidgets(INT_MAX);
  return drew;
}

bool WidgetManager::DrawChangedRects(const FlagsState& initial, bool* drewSomething) {
  *drewSomething = false;
  // False tells DrawScreen to fall back to drawing dirty widgets whole, e.g. when the image cannot
  // scissor.
  if (!mPartialRedraw || !mImage->SetPixelScissor(nullptr)) return false;
  // A recorder whose size or 3D mode no longer matches the image is replaced, and the old frame
  // cannot be compared, so the whole image is redrawn.
  if (!mRecorder || mRecorder->mWidth != mImage->mWidth || mRecorder->mHeight != mImage->mHeight ||
      mRecorder->IsScreen3D() != mImage->IsScreen3D()) {
    mRecorder = std::make_unique<DrawRecorder>(mImage->mWidth, mImage->mHeight, mImage->IsScreen3D());
    mDrawnFrameValid = false;
  }
  // What a full redraw would draw now.
  mRecorder->ClearEntries();
  {
    Graphics recordG(mRecorder.get());
    DrawPass(initial, recordG, false);
  }
  std::vector<DrawRecorder::Entry> frame = mRecorder->TakeEntries();
  constexpr int kMaxRects = 4;
  std::vector<Rect> rects;
  if (mDrawnFrameValid) {
    // At most 4 rectangles are asked for; the first draw after an invalidation repaints the full
    // image.
    rects = DrawRecorder::ChangedRects(mDrawnFrame, frame, kMaxRects);
  } else {
    rects.push_back(Rect(0, 0, mImage->mWidth, mImage->mHeight));
  }
  mRecorder->ReuseStorage(std::move(mDrawnFrame));  // the next recording fills its memory
  mDrawnFrame = std::move(frame);
  mDrawnFrameValid = true;
  // Returns true with drewSomething false: the screen already matches, so DrawScreen skips its
  // fallback.
  if (rects.empty()) {
    // Nothing differs: the overlays queued by the recording pass are not drawn.
    mDeferredOverlayWidgets.clear();
    mMinDeferredOverlayPriority = INT_MAX;
    return true;
  }

  Graphics g(mImage);
  mHost->BeginScreenDraw(mImage);
  for (const Rect& rect : rects) {
    mImage->SetPixelScissor(&rect);
    // From opaque black, as a whole redraw starts: a pixel that no widget covers fully
    // then never keeps a trace of older frames, so a redrawn rectangle matches the rest.
    g.SetColor(Color(0, 0, 0, 255));
    g.FillRect(rect);
    // A full pass, limited by the scissor to this rectangle, so widgets that are not dirty but
    // overlap the change are repainted too.
    DrawPass(initial, g, false);
    mLastRedrawPixels += static_cast<long long>(rect.mWidth) * rect.mHeight;
    mLastDrawnArea = mLastDrawnArea.Union(rect);
  }
  mImage->SetPixelScissor(nullptr);
  mHost->EndScreenDraw(mImage);
  *drewSomething = true;
  return true;
}

bool WidgetManager::DrawScreen() {
  FlagsState state;
  InitFlagsState(state);
  mDeferredOverlayWidgets.clear();
  mMinDeferredOverlayPriority = INT_MAX;
  mLastRedrawPixels = 0;
  mLastDrawnAreaKnown = true;
  mLastDrawnArea = Rect();
  // The statistics are reset even when there is no image; nothing is drawn and false is returned.
  if (mImage == nullptr) return false;

  bool anyDirty = false;
  // Only top-level flags are checked; a dirty descendant is expected to have marked its top-level
  // ancestor through MarkDirty.
  for (Widget* w : mWidgets) anyDirty = anyDirty || w->mDirty;
  bool drewSomething = false;
  if (!anyDirty || !DrawChangedRects(state, &drewSomething)) {
    // Whole dirty widgets over what the image holds (a partial draw after this one
    // starts from a whole redraw).
    if (anyDirty) mDrawnFrameValid = false;
    Graphics g(mImage);
    mCurG = &g;
    mHost->BeginScreenDraw(mImage);
    if (anyDirty) {
      drewSomething = DrawPass(state, g, true);
    } else {
      FlushDeferredOverlayWidgets(INT_MAX);
    }
    // Whole widgets may draw anywhere.
    if (anyDirty) mLastDrawnAreaKnown = false;
    mHost->EndScreenDraw(mImage);
  }
  // Cleared after drawing, so marks made while drawing are dropped.
  for (Widget* w : mWidgets) w->mDirty = false;
  mCurG = nullptr;
  mDirty = false;
  return drewSomething;
}

// [SECTION] Overlays

void WidgetManager::QueueOverlay(Widget* widget, int priority) {
  if (widget == nullptr) return;
  mDeferredOverlayWidgets.push_back({widget, priority});
  // The minimum lets FlushDeferredOverlayWidgets start with the lowest queued priority.
  if (priority < mMinDeferredOverlayPriority) mMinDeferredOverlayPriority = priority;
}

void WidgetManager::DrawOverlayEntry(const DeferredOverlay& entry) {
  // Outside a draw pass there is no target, and the overlay is silently skipped.
  if (mCurG == nullptr) return;
  Graphics g(*mCurG);
  g.Translate(-mMouseDestRect.mX, -mMouseDestRect.mY);
  // The absolute position: the same as (x, y) for top-level widgets, and correct for
  // nested ones as well.
  const Point abs = entry.mWidget->GetAbsolutePosition();
  g.Translate(abs.mX, abs.mY);
  SetStretchMode(g);
  entry.mWidget->DrawOverlay(&g, entry.mPriority);
}

void WidgetManager::FlushDeferredOverlayWidgets(int maxPriority) {
  // Each round draws every entry at the current lowest priority and nulls it. Entries added during
  // a round at a lower priority are taken in the next round. Queued priorities 5, 2, 5 draw as 2,
  // then both 5s. Entries at or above maxPriority stay queued.
  while (mMinDeferredOverlayPriority < maxPriority) {
    const int current = mMinDeferredOverlayPriority;
    // Index loop: a DrawOverlay may queue further overlays (the vector may grow).
    for (size_t i = 0; i < mDeferredOverlayWidgets.size(); ++i) {
      if (mDeferredOverlayWidgets[i].mWidget == nullptr ||
          mDeferredOverlayWidgets[i].mPriority != current) {
        continue;
      }
      const DeferredOverlay entry = mDeferredOverlayWidgets[i];
      mDeferredOverlayWidgets[i].mWidget = nullptr;
      DrawOverlayEntry(entry);
    }
    mMinDeferredOverlayPriority = INT_MAX;
    for (const DeferredOverlay& entry : mDeferredOverlayWidgets) {
      if (entry.mWidget != nullptr && entry.mPriority < mMinDeferredOverlayPriority) {
        mMinDeferredOverlayPriority = entry.mPriority;
      }
    }
    if (mMinDeferredOverlayPriority == INT_MAX) {
      // All drawn: the emptied vector is reset for the next pass.
      mDeferredOverlayWidgets.clear();
      break;
    }
  }
}

// [SECTION] Hit testing

Widget* WidgetManager::FindWidgetAt(WidgetContainer* container, int x, int y, int flags,
                                    bool& belowModal, int* localX, int* localY) {
  // Children are scanned from the top of the list down, and a child's own children first, so the
  // front-most deepest widget wins.
  const int containerFlags = container->mWidgetFlagsMod.Apply(flags);
  for (auto it = container->mWidgets.rbegin(); it != container->mWidgets.rend(); ++it) {
    Widget* child = *it;
    int childFlags = child->mWidgetFlagsMod.Apply(containerFlags);
    // belowModal is shared by reference across the recursion: once the floor has been passed,
    // every widget examined afterwards lies below it and gets the below-modal flags.
    if (belowModal) childFlags = mBelowModalFlagsMod.Apply(childFlags);
    if ((childFlags & WIDGETFLAGS_ALLOW_MOUSE) && child->mVisible) {
      Widget* found = FindWidgetAt(child, x - child->mX, y - child->mY, containerFlags,
                                   belowModal, localX, localY);
      if (found != nullptr) return found;
      // The hit rectangle is tested in the container's coordinates, the opacity in the child's
      // own.
      if (child->mMouseVisible && child->GetHitRectangle().Contains(x, y) &&
          child->IsPointOpaque(x - child->mX, y - child->mY)) {
        if (localX != nullptr) *localX = x - child->mX;
        if (localY != nullptr) *localY = y - child->mY;
        return child;
      }
    }
    if (child == mBaseModalWidget) belowModal = true;
  }
  return nullptr;
}

Widget* WidgetManager::GetAnyWidgetAt(int x, int y, int* localX, int* localY) {
  FlagsState state;
  InitFlagsState(state);
  bool belowModal = false;
  int lx = 0, ly = 0;
  // The walk starts with the above-modal flags; the floor switch happens inside FindWidgetAt.
  Widget* w = FindWidgetAt(this, x, y, state.mFlags, belowModal, &lx, &ly);
  if (localX != nullptr) *localX = w != nullptr ? lx : 0;
  if (localY != nullptr) *localY = w != nullptr ? ly : 0;
  return w;
}

Widget* WidgetManager::GetWidgetAt(int x, int y, int* localX, int* localY) {
  Widget* w = GetAnyWidgetAt(x, y, localX, localY);
  // A disabled widget still blocks the point: nothing beneath it is returned.
  if (w != nullptr && w->mDisabled) return nullptr;
  return w;
}

// [SECTION] Hover and mouse

void WidgetManager::EnterWidget(Widget* widget) {
  widget->mIsOver = true;
  widget->MouseEnter();
  if (widget->mShowsHandCursor) widget->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget) {
  widget->mIsOver = false;
  widget->MouseLeave();
  if (widget->mShowsHandCursor) widget->ShowHandCursor(false);
}

void WidgetManager::RefreshHover(int x, int y) {
  const int lastX = mLastMouseX;
  const int lastY = mLastMouseY;
  mLastMouseX = x;
  mLastMouseY = y;
  int lx = 0, ly = 0;
  Widget* widget = GetWidgetAt(x, y, &lx, &ly);
  if (widget == mOverWidget) {
    // The same widget only receives MouseMove, and only if the pointer actually moved.
    if ((lastX == x && lastY == y) || widget == nullptr) return;
    widget->MouseMove(lx, ly);
    return;
  }
  Widget* old = mOverWidget;
  // Cleared before LeaveWidget, so a re-entrant call does not leave the same widget twice.
  mOverWidget = nullptr;
  if (old != nullptr) LeaveWidget(old);
  // The leave callback may have changed the tree; only a widget still in it enters.
  if (widget != nullptr && widget->mWidgetManager == this) {
    mOverWidget = widget;
    EnterWidget(widget);
    // EnterWidget's callback may have changed the hover; MouseMove is sent only if this widget is
    // still hovered.
    if (mOverWidget == widget) widget->MouseMove(lx, ly);
  }
}

bool WidgetManager::MouseMove(int x, int y) {
  RecordInput();
  // While any button is held a move is a drag, sent to the capturing widget.
  if (mDownButtons != 0) return MouseDrag(x, y);
  mMouseIn = true;
  RefreshHover(x, y);
  return true;
}

bool WidgetManager::MouseDrag(int x, int y) {
  RecordInput();
  mMouseIn = true;
  mLastMouseX = x;
  mLastMouseY = y;
  if (mOverWidget != nullptr && mOverWidget != mLastDownWidget) {
    Widget* over = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(over);
  }
  if (mLastDownWidget != nullptr) {
    Widget* held = mLastDownWidget;
    const Point abs = held->GetAbsolutePosition();
    // Coordinates are relative to the held widget wherever the pointer is, even outside it.
    held->MouseDrag(x - abs.mX, y - abs.mY);
    if (mLastDownWidget != held) return true;  // released or removed meanwhile
    // Only the capturing widget may be hovered while dragging; it re-enters when the pointer
    // returns over it.
    if (GetWidgetAt(x, y) == held) {
      if (mOverWidget == nullptr) {
        mOverWidget = held;
        EnterWidget(held);
      }
    } else if (mOverWidget != nullptr) {
      Widget* over = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(over);
    }
  }
  return true;
}

namespace {
// Negative click counts are the right button, 3 the middle, anything else (1 or 2) the left.
int ButtonBit(int clickCount) {
  if (clickCount < 0) return WidgetManager::kRightBit;
  if (clickCount == 3) return WidgetManager::kMiddleBit;
  return WidgetManager::kLeftBit;
}
}  // namespace

bool WidgetManager::MouseDown(int x, int y, int clickCount) {
  RecordInput();
  const int bit = ButtonBit(clickCount);
  // mActualDownButtons follows the physical buttons; mDownButtons only presses delivered to the
  // manager's capture.
  mActualDownButtons |= bit;
  RefreshHover(x, y);
  if (mPopupWidget != nullptr) {
    const Point abs = mPopupWidget->GetAbsolutePosition();
    // A press outside the popup's absolute rectangle removes the popup before the hit test, so the
    // press goes to what lies under it.
    if (!Rect(abs.mX, abs.mY, mPopupWidget->mWidth, mPopupWidget->mHeight).Contains(x, y)) {
      RemovePopup();
    }
  }

  int lx = 0, ly = 0;
  Widget* widget = GetWidgetAt(x, y, &lx, &ly);
  if (mDownButtons != 0) {
    // Capture: while a button is held every further press goes to the same widget
    // (none when the first press hit no widget).
    widget = mLastDownWidget;
    if (widget != nullptr) {
      const Point abs = widget->GetAbsolutePosition();
      lx = x - abs.mX;
      ly = y - abs.mY;
    }
  }
  mDownButtons |= bit;
  mLastDownButtonId = clickCount < 0 ? -1 : (clickCount == 3 ? 2 : 1);
  mLastDownWidget = widget;
  if (widget != nullptr) {
    if (widget->AcceptsFocus()) SetFocus(widget);
    widget->mIsDown = true;
    widget->MouseDown(lx, ly, clickCount);
  }
  return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCount) {
  RecordInput();
  const int bit = ButtonBit(clickCount);
  mActualDownButtons &= ~bit;
  if (mLastDownWidget != nullptr && (mDownButtons & bit) != 0) {
    Widget* widget = mLastDownWidget;
    mDownButtons &= ~bit;
    // Capture ends only when the last held button is released.
    if (mDownButtons == 0) mLastDownWidget = nullptr;
    widget->mIsDown = false;
    // Relative to the widget itself, also when it is nested inside another widget.
    const Point abs = widget->GetAbsolutePosition();
    widget->MouseUp(x - abs.mX, y - abs.mY, clickCount);
  } else {
    // A release with no capturing widget just clears the bit.
    mDownButtons &= ~bit;
  }
  // Hover is recomputed after the release, since capture may have kept it on the held widget.
  RefreshHover(x, y);
  return true;
}

void WidgetManager::SendButtonReleases(Widget* widget, int buttonMask) {
  const Point abs = widget->GetAbsolutePosition();
  // The last known pointer position stands in for the release point.
  const int lx = mLastMouseX - abs.mX;
  const int ly = mLastMouseY - abs.mY;
  if (buttonMask & kLeftBit) {
    widget->mIsDown = false;
    widget->MouseUp(lx, ly, 1);
  }
  if (buttonMask & kRightBit) {
    widget->mIsDown = false;
    widget->MouseUp(lx, ly, -1);
  }
  if (buttonMask & kMiddleBit) {
    widget->mIsDown = false;
    widget->MouseUp(lx, ly, 3);
  }
}

void WidgetManager::ReleaseHeldButtons() {
  if (mLastDownWidget == nullptr) return;
  Widget* widget = mLastDownWidget;
  const int mask = mDownButtons;
  mDownButtons = 0;
  mLastDownWidget = nullptr;
  SendButtonReleases(widget, mask);
}

bool WidgetManager::MouseExit(int, int) {
  RecordInput();
  mMouseIn = false;
  if (mOverWidget != nullptr) {
    Widget* over = mOverWidget;
    mOverWidget = nullptr;
    LeaveWidget(over);
  }
  return true;
}

bool WidgetManager::MouseWheel(int delta) {
  RecordInput();
  // The wheel goes to the focus widget, not the widget under the pointer.
  if (mFocusWidget != nullptr) mFocusWidget->MouseWheel(delta);
  return true;
}

void WidgetManager::RemovePopup() {
  Widget* popup = mPopupWidget;
  mPopupWidget = nullptr;
  // Cleared first, so detaching the popup through RemoveWidget does not come back to it.
  if (popup != nullptr && popup->mParent != nullptr) popup->mParent->RemoveWidget(popup);
}

// [SECTION] Keyboard and focus

bool WidgetManager::IsKeyDown(int key) const { return key >= 0 && key < kNumKeys && mKeyDown[key]; }

bool WidgetManager::KeyChar(char character) {
  RecordInput();
  // Tab while Control (key 17) is held goes to the default tab widget, not to the focus.
  if (character == '\t' && IsKeyDown(17)) {
    if (mDefaultTab != nullptr) mDefaultTab->KeyChar('\t');
  } else if (mFocusWidget != nullptr) {
    mFocusWidget->KeyChar(character);
  }
  return true;
}

bool WidgetManager::KeyDown(int key) {
  RecordInput();
  if (key >= 0 && key < kNumKeys) mKeyDown[key] = true;
  if (mFocusWidget != nullptr) mFocusWidget->KeyDown(key);
  return true;
}

bool WidgetManager::KeyUp(int key) {
  RecordInput();
  if (key >= 0 && key < kNumKeys) mKeyDown[key] = false;
  // The matching Tab release (key 9) with Control held is not passed to the focus widget.
  if (key == 9 && IsKeyDown(17)) return true;
  if (mFocusWidget != nullptr) mFocusWidget->KeyUp(key);
  return true;
}

void WidgetManager::SetFocus(Widget* widget) {
  if (widget == mFocusWidget) return;
  Widget* old = mFocusWidget;
  mFocusWidget = nullptr;
  if (old != nullptr) old->LostFocus();
  // A widget not in this tree cannot take focus; GotFocus waits for the application's focus, which
  // GotFocus() later delivers.
  if (widget != nullptr && widget->mWidgetManager == this) {
    mFocusWidget = widget;
    if (mHasFocus) widget->GotFocus();
  }
}

bool WidgetManager::GotFocus() {
  if (!mHasFocus) {
    mHasFocus = true;
    if (mFocusWidget != nullptr) mFocusWidget->GotFocus();
  }
  return true;
}

bool WidgetManager::LostFocus() {
  if (mHasFocus) {
    mActualDownButtons = 0;
    // Each held key gets a KeyUp while mHasFocus is still true, so widgets do not keep keys they
    // never see released.
    for (int key = 0; key < kNumKeys; ++key) {
      if (mKeyDown[key]) KeyUp(key);
    }
    mHasFocus = false;
    if (mFocusWidget != nullptr) mFocusWidget->LostFocus();
  }
  return true;
}

// [SECTION] Modal layers

void WidgetManager::SetModalFloor(Widget* widget, const FlagsMod& belowModFlagsMod) {
  mBaseModalWidget = widget;
  mBelowModalFlagsMod = belowModFlagsMod;
  if (widget == nullptr) return;
  // When the floor takes the mouse away from what lies below, the hovered widget is left and the
  // capturing widget gets its releases if IsBelow puts them before the floor.
  if (belowModFlagsMod.mRemoveFlags & WIDGETFLAGS_ALLOW_MOUSE) {
    if (mOverWidget != nullptr && IsBelow(mOverWidget, widget)) {
      Widget* over = mOverWidget;
      mOverWidget = nullptr;
      LeaveWidget(over);
    }
    if (mLastDownWidget != nullptr && IsBelow(mLastDownWidget, widget)) {
      Widget* held = mLastDownWidget;
      const int mask = mDownButtons;
      mLastDownWidget = nullptr;
      mDownButtons = 0;
      SendButtonReleases(held, mask);
    }
  }
  // Focus below a floor that removes ALLOW_FOCUS is dropped without a new focus; RemoveModalFloor
  // can restore it.
  if ((belowModFlagsMod.mRemoveFlags & WIDGETFLAGS_ALLOW_FOCUS) && mFocusWidget != nullptr &&
      IsBelow(mFocusWidget, widget)) {
    Widget* focus = mFocusWidget;
    mFocusWidget = nullptr;
    focus->LostFocus();
  }
}

void WidgetManager::AddModalFloor(Widget* widget) { AddModalFloor(widget, mDefaultBelowModalFlagsMod); }

void WidgetManager::AddModalFloor(Widget* widget, const FlagsMod& belowModFlagsMod) {
  PreModalInfo info;
  info.mBaseModalWidget = widget;
  info.mPrevBaseModalWidget = mBaseModalWidget;
  info.mPrevFocusWidget = mFocusWidget;
  info.mPrevBelowModalFlagsMod = mBelowModalFlagsMod;
  // The previous floor, its flag mod and the focus are saved so RemoveModalFloor can restore them.
  mPreModalInfoList.push_back(info);
  SetModalFloor(widget, belowModFlagsMod);
}

void WidgetManager::RemoveModalFloor(Widget* widget) {
  // Only the topmost floor can be removed; any other widget is ignored.
  if (mPreModalInfoList.empty() || mPreModalInfoList.back().mBaseModalWidget != widget) return;
  while (!mPreModalInfoList.empty()) {
    const PreModalInfo info = mPreModalInfoList.back();
    mPreModalInfoList.pop_back();
    SetModalFloor(info.mPrevBaseModalWidget, info.mPrevBelowModalFlagsMod);
    if (mFocusWidget == nullptr && info.mPrevFocusWidget != nullptr &&
        info.mPrevFocusWidget->mWidgetManager == this) {
      mFocusWidget = info.mPrevFocusWidget;
      if (mHasFocus) mFocusWidget->GotFocus();
    }
    // A null previous floor (none, or one detached since) lets the loop pop the next entry as
    // well, until a live floor or an empty stack is reached.
    if (info.mPrevBaseModalWidget != nullptr) break;
  }
  // Widgets below may accept the mouse again, so hover is recomputed at the last pointer position.
  RefreshMousePosition();
}

}  // namespace Kivo
