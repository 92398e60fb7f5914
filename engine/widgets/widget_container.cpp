/*
 * Implements the tree layer under every widget: a child list kept sorted by z-order, adding and
 * removing with manager attach and detach, restacking, redraw marking and the update and draw
 * traversals. Children are not owned. List order is drawing order, so later children lie on top.
 * Redraw marking climbs to the root container (the one with no parent), which alone also marks
 * overlapping siblings. Each traversal applies the container's flag modifier to the shared
 * FlagsState and restores the flag fields on return. The update walks go through the member
 * mUpdateIterator, which TakeOut advances when it removes the current child, so a child may be
 * removed during its own update.
 */
#include "engine/widgets/widget_container.h"

#include <iterator>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

// Starting at the end means TakeOut, which is only given real elements, never mistakes them for
// the traversal position before a walk has run.
WidgetContainer::WidgetContainer() : mUpdateIterator(mWidgets.end()) {}

WidgetContainer::~WidgetContainer() {
  // Children are not owned; they only lose their link to this container so that a
  // later RemoveWidget on them cannot reach freed memory.
  for (Widget* child : mWidgets) {
    // Only children whose parent link still points here are reset.
    if (child->mParent == this) child->mParent = nullptr;
  }
}

Rect WidgetContainer::GetRect() const { return Rect(mX, mY, mWidth, mHeight); }

bool WidgetContainer::Intersects(const WidgetContainer* other) const {
  return GetRect().Intersects(other->GetRect());
}

WidgetContainer::WidgetList::iterator WidgetContainer::Find(const Widget* widget) {
  for (auto it = mWidgets.begin(); it != mWidgets.end(); ++it) {
    if (*it == widget) return it;
  }
  return mWidgets.end();
}

bool WidgetContainer::HasWidget(const Widget* widget) const {
  for (const Widget* child : mWidgets) {
    if (child == widget) return true;
  }
  return false;
}

// Inserts after every sibling with a lower z-order and before every sibling with a higher one;
// `start` decides where it falls among equal ones. From the end, with siblings at z [0, 0, 5], a
// new z 0 walks back past the 5 and gives [0, 0, new, 5]; from the beginning it lands before the
// first equal one.
void WidgetContainer::InsertByZOrder(Widget* widget, WidgetList::iterator start) {
  const int z = widget->mZOrder;
  auto it = start;
  while (it != mWidgets.end() && (*it)->mZOrder < z) ++it;
  // Taken when the forward scan stopped at a sibling of equal or higher z and the one before it is
  // not higher, so `start` was not past the right place.
  if (it != mWidgets.end() && (it == mWidgets.begin() || (*std::prev(it))->mZOrder <= z)) {
    mWidgets.insert(it, widget);
    return;
  }
  while (it != mWidgets.begin() && (*std::prev(it))->mZOrder > z) --it;
  mWidgets.insert(it, widget);
}

WidgetContainer::WidgetList::iterator WidgetContainer::TakeOut(WidgetList::iterator it) {
  // Removing the child the traversal is at: the iterator moves on before the erase, and the flag
  // tells the walk not to advance it again.
  if (it == mUpdateIterator) {
    ++mUpdateIterator;
    mUpdateIteratorModified = true;
  }
  return mWidgets.erase(it);
}

void WidgetContainer::AddWidget(Widget* widget) {
  // A null widget and one already here are ignored.
  if (widget == nullptr || HasWidget(widget)) return;
  // Reparenting: the widget leaves its old parent, with that detach, first.
  if (widget->mParent != nullptr) widget->mParent->RemoveWidget(widget);
  InsertByZOrder(widget, mWidgets.end());
  // The manager pointer is set before OnAttached, so the subtree sees it. The attach callback and
  // the hover refresh happen only when this container is in a tree.
  widget->mWidgetManager = mWidgetManager;
  widget->mParent = this;
  if (mWidgetManager != nullptr) {
    widget->OnAttached(mWidgetManager);
    widget->MarkDirtyWithOverlaps();
    mWidgetManager->RefreshMousePosition();
  }
  MarkDirty();
}

void WidgetContainer::RemoveWidget(Widget* widget) {
  auto it = Find(widget);
  if (it == mWidgets.end()) return;
  WidgetManager* manager = widget->mWidgetManager;
  // Detaching runs while the parent link is still set.
  if (manager != nullptr) manager->DetachSubtree(widget);
  widget->mParent = nullptr;
  // The detach callbacks may have reordered the list; look the widget up again.
  it = Find(widget);
  // TakeOut keeps a running update traversal consistent.
  if (it != mWidgets.end()) TakeOut(it);
  if (manager != nullptr) manager->RefreshMousePosition();
}

void WidgetContainer::ForgetWidget(Widget*) {}

void WidgetContainer::RemoveAllWidgets(bool deleteThem, bool recursive) {
  while (!mWidgets.empty()) {
    Widget* child = mWidgets.front();
    // After this the child's parent link is null, so a later delete does not try to remove it
    // again.
    RemoveWidget(child);
    auto again = Find(child);
    if (again != mWidgets.end()) {
      // A detach callback put it back; drop it without further callbacks so that the
      // loop ends.
      TakeOut(again);
      child->mParent = nullptr;
    }
    // Descendants are emptied (and deleted with deleteThem) before the child itself is deleted.
    if (recursive) child->RemoveAllWidgets(deleteThem, recursive);
    if (deleteThem) delete child;
  }
}

void WidgetContainer::SetFocus(Widget*) {}

namespace {
// Depth-first walk; returns 1 when `a` is met first, -1 when `b` is, 0 when neither.
int WalkFor(const WidgetContainer* c, const Widget* a, const Widget* b) {
  for (const Widget* child : c->mWidgets) {
    if (child == a) return 1;
    if (child == b) return -1;
    int r = WalkFor(child, a, b);
    if (r != 0) return r;
  }
  return 0;
}
// Whether `w` is met anywhere in the subtree.
bool Contains(const WidgetContainer* c, const Widget* w) {
  for (const Widget* child : c->mWidgets) {
    if (child == w || Contains(child, w)) return true;
  }
  return false;
}
}  // namespace

bool WidgetContainer::IsBelow(const Widget* a, const Widget* b) const {
  if (a == b) return false;
  // WalkFor is pre-order depth-first, the order things are drawn, so the one met first is below.
  // It also returns 1 when `b` is not in the subtree at all.
  if (WalkFor(this, a, b) != 1) return false;
  // `a` came first; it is below only when `b` is in the subtree at all.
  return b != nullptr && Contains(this, b);
}

void WidgetContainer::MarkTreeDirty() {
  MarkDirty();
  for (Widget* child : mWidgets) {
    // Set before recursing, so the child's own MarkDirty returns early in MarkDirty(child) and no
    // overlap marking is done per descendant.
    child->mDirty = true;
    child->MarkTreeDirty();
  }
}

void WidgetContainer::BringToFront(Widget* widget) {
  auto it = Find(widget);
  if (it == mWidgets.end()) return;
  TakeOut(it);
  // Only on top of its own z group: the z-order still wins over restacking.
  InsertByZOrder(widget, mWidgets.end());
  widget->OnZOrderChanged();
}

void WidgetContainer::SendToBack(Widget* widget) {
  auto it = Find(widget);
  if (it == mWidgets.end()) return;
  TakeOut(it);
  // Only to the bottom of its own z group.
  InsertByZOrder(widget, mWidgets.begin());
  widget->OnZOrderChanged();
}

void WidgetContainer::PlaceBelow(Widget* widget, Widget* reference) {
  if (widget == reference) return;
  auto it = Find(widget);
  if (it == mWidgets.end() || !HasWidget(reference)) return;
  TakeOut(it);
  // The reference's position is looked up after the removal, so it is still valid. A reference
  // with a different z-order cannot override it.
  InsertByZOrder(widget, Find(reference));
  widget->OnZOrderChanged();
}

void WidgetContainer::PlaceAbove(Widget* widget, Widget* reference) {
  if (widget == reference) return;
  auto it = Find(widget);
  if (it == mWidgets.end() || !HasWidget(reference)) return;
  TakeOut(it);
  // Starting just past the reference puts the widget after it when their z-orders are equal.
  InsertByZOrder(widget, std::next(Find(reference)));
  widget->OnZOrderChanged();
}

Point WidgetContainer::GetAbsolutePosition() const {
  Point p(mX, mY);
  // Parent offsets are summed up to, but not including, the manager, whose own position is not
  // added.
  for (const WidgetContainer* c = mParent; c != nullptr && c != mWidgetManager; c = c->mParent) {
    p.mX += c->mX;
    p.mY += c->mY;
  }
  return p;
}

// [SECTION] Dirty marking

void WidgetContainer::MarkDirty() {
  // Only the root stores its own flag; others report to their parent so it can mark overlapping
  // siblings.
  if (mParent != nullptr) {
    mParent->MarkDirty(this);
  } else {
    mDirty = true;
  }
}

void WidgetContainer::MarkOverlapsAbove(WidgetContainer* child) {
  auto it = mWidgets.begin();
  while (it != mWidgets.end() && *it != child) ++it;
  if (it == mWidgets.end()) return;
  // Copy first: marking never changes the list, but a copy keeps this independent of it.
  std::vector<Widget*> above(std::next(it), mWidgets.end());
  for (Widget* w : above) {
    if (w->mVisible && w->Intersects(child)) MarkDirty(w);
  }
}

void WidgetContainer::MarkDirty(WidgetContainer* child) {
  // An already dirty child returns at once; this also ends the chain of overlap marking, since
  // each marked sibling marks its own overlaps.
  if (child->mDirty) return;
  MarkDirty();
  child->mDirty = true;
  // Nested containers only pass the mark upward; overlaps are handled at the root.
  if (mParent != nullptr) return;
  // A child with alpha needs the widgets beneath it redrawn as well; an opaque one only needs
  // those above.
  if (child->mHasAlpha) {
    MarkDirtyWithOverlaps(child);
  } else {
    MarkOverlapsAbove(child);
  }
}

void WidgetContainer::MarkDirtyWithOverlaps() {
  if (mParent != nullptr) {
    mParent->MarkDirtyWithOverlaps(this);
  } else {
    mDirty = true;
  }
}

void WidgetContainer::MarkDirtyWithOverlaps(WidgetContainer* child) {
  // Unlike MarkDirty(child), this runs even when the child is already dirty.
  MarkDirty();
  child->mDirty = true;
  if (mParent != nullptr) return;

  std::vector<Widget*> list(mWidgets.begin(), mWidgets.end());
  size_t index = 0;
  while (index < list.size() && list[index] != child) ++index;
  if (index == list.size()) return;

  // Downward: everything the child may show through to, until an opaque widget covers
  // the child's (on-screen) rectangle completely.
  Rect childRect = child->GetRect().Intersection(Rect(0, 0, mWidth, mHeight));
  if (mWidth <= 0 || mHeight <= 0) childRect = child->GetRect();
  // Inclusive corners: a child at (10, 10) sized 20 by 20 gives (29, 29).
  const int x2 = childRect.mX + childRect.mWidth - 1;
  const int y2 = childRect.mY + childRect.mHeight - 1;
  // Walks from the child's index minus one down to 0.
  for (size_t i = index; i-- > 0;) {
    Widget* w = list[i];
    if (!w->mVisible || !w->Intersects(child)) continue;
    MarkDirty(w);
    // An opaque widget without transparencies that contains both corners hides everything further
    // down, so the walk stops there.
    if (!w->mHasAlpha && !w->mHasTransparencies && w->Contains(childRect.mX, childRect.mY) &&
        w->Contains(x2, y2)) {
      break;
    }
  }
  // Upward: everything that redrawing the child would paint over.
  for (size_t i = index + 1; i < list.size(); ++i) {
    Widget* w = list[i];
    if (w->mVisible && w->Intersects(child)) MarkDirty(w);
  }
}

// [SECTION] Attach and detach

void WidgetContainer::OnAttached(WidgetManager* manager) {
  // The children are copied because the attach callbacks may change the list.
  std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
  for (Widget* child : children) {
    // Children already attached to this manager are skipped, so the walk is not repeated for them.
    if (child->mWidgetManager == manager) continue;
    child->mWidgetManager = manager;
    child->OnAttached(manager);
  }
  MarkDirty();
}

void WidgetContainer::OnDetached(WidgetManager* manager) {
  std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
  for (Widget* child : children) {
    // Children already detached by the manager's subtree walk are skipped.
    if (child->mWidgetManager == nullptr) continue;
    // Each child is forgotten before its subtree is detached, and its manager pointer is cleared
    // only afterwards.
    manager->ForgetWidget(child);
    child->OnDetached(manager);
    child->mWidgetManager = nullptr;
  }
  // A popup that is being detached stops being the manager's popup.
  if (manager != nullptr && manager->mPopupWidget == this) manager->mPopupWidget = nullptr;
}

// [SECTION] Traversals

void WidgetContainer::Update() {}

void WidgetContainer::UpdateAll(FlagsState& state) {
  const int savedFlags = state.mFlags;
  const int savedBelow = state.mBelowModalFlags;
  state.mFlags = mWidgetFlagsMod.Apply(state.mFlags);
  state.mBelowModalFlags = mWidgetFlagsMod.Apply(state.mBelowModalFlags);
  const int flags = state.Effective();

  if (flags & WIDGETFLAGS_MARK_DIRTY) MarkDirty();

  WidgetManager* manager = mWidgetManager;
  if (manager != nullptr) {
    // Update runs at most once per manager update count, even if the walk reaches this container
    // again.
    if ((flags & WIDGETFLAGS_UPDATE) && mLastWMUpdateCount != manager->mUpdateCnt) {
      mLastWMUpdateCount = manager->mUpdateCnt;
      Update();
    }
    mUpdateIterator = mWidgets.begin();
    while (mUpdateIterator != mWidgets.end()) {
      mUpdateIteratorModified = false;
      Widget* child = *mUpdateIterator;
      // Every child from the base modal widget onward is above the modal. The flag stays set for
      // the rest of the walk, since only the flag fields are restored.
      if (child == manager->mBaseModalWidget) state.mAboveModal = true;
      child->UpdateAll(state);
      // When TakeOut removed this child, it already moved the iterator, so it is not advanced
      // twice.
      if (!mUpdateIteratorModified) ++mUpdateIterator;
    }
    mUpdateIteratorModified = true;
  }

  state.mFlags = savedFlags;
  state.mBelowModalFlags = savedBelow;
}

void WidgetContainer::UpdateFraction(float) {}

void WidgetContainer::UpdateFractionAll(FlagsState& state, float fraction) {
  const int savedFlags = state.mFlags;
  const int savedBelow = state.mBelowModalFlags;
  state.mFlags = mWidgetFlagsMod.Apply(state.mFlags);
  state.mBelowModalFlags = mWidgetFlagsMod.Apply(state.mBelowModalFlags);
  const int flags = state.Effective();

  if (flags & WIDGETFLAGS_MARK_DIRTY) MarkDirty();

  WidgetManager* manager = mWidgetManager;
  if (manager != nullptr) {
    // Unlike UpdateAll, the fractional update is not limited by the manager's update count.
    if (flags & WIDGETFLAGS_UPDATE) UpdateFraction(fraction);
    mUpdateIterator = mWidgets.begin();
    while (mUpdateIterator != mWidgets.end()) {
      mUpdateIteratorModified = false;
      Widget* child = *mUpdateIterator;
      if (child == manager->mBaseModalWidget) state.mAboveModal = true;
      child->UpdateFractionAll(state, fraction);
      if (!mUpdateIteratorModified) ++mUpdateIterator;
    }
    mUpdateIteratorModified = true;
  }

  state.mFlags = savedFlags;
  state.mBelowModalFlags = savedBelow;
}

void WidgetContainer::Draw(Graphics*) {}

void WidgetContainer::DrawAll(FlagsState& state, Graphics* g) {
  WidgetManager* manager = mWidgetManager;
  // Deferred overlays queued below this container's priority are drawn first.
  if (manager != nullptr && manager->mMinDeferredOverlayPriority < mPriority) {
    manager->FlushDeferredOverlayWidgets(mPriority);
  }

  const int savedFlags = state.mFlags;
  const int savedBelow = state.mBelowModalFlags;
  state.mFlags = mWidgetFlagsMod.Apply(state.mFlags);
  state.mBelowModalFlags = mWidgetFlagsMod.Apply(state.mBelowModalFlags);
  const int flags = state.Effective();

  // Clips to the container's own bounds in the already translated context.
  if (mClip && (flags & WIDGETFLAGS_CLIP)) g->SetClipRect(0, 0, mWidth, mHeight);

  if (mWidgets.empty()) {
    // A leaf draws straight into the context; a container saves and restores the state so that
    // changes made by Draw do not reach its children.
    if (flags & WIDGETFLAGS_DRAW) Draw(g);
  } else {
    if (flags & WIDGETFLAGS_DRAW) {
      g->PushState();
      Draw(g);
      g->PopState();
    }
    // Drawing must not change the tree; a copy keeps the walk valid if it does anyway.
    std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
    for (Widget* child : children) {
      if (!child->mVisible) continue;
      if (manager != nullptr && child == manager->mBaseModalWidget) state.mAboveModal = true;
      // Each child gets its own copy of the context, moved to its offset, so translations never
      // build up between siblings.
      Graphics childG(*g);
      childG.Translate(child->mX, child->mY);
      child->DrawAll(state, &childG);
      // A child stops being dirty once it has been drawn; hidden children keep their flag.
      child->mDirty = false;
    }
  }

  state.mFlags = savedFlags;
  state.mBelowModalFlags = savedBelow;
}

void WidgetContainer::OnSystemColorsChangedAll() {
  OnSystemColorsChanged();
  // The children are copied so that callbacks cannot change the walk.
  std::vector<Widget*> children(mWidgets.begin(), mWidgets.end());
  for (Widget* child : children) child->OnSystemColorsChangedAll();
}

void WidgetContainer::OnSystemColorsChanged() {}

}  // namespace Kivo
