// WidgetContainer: a rectangle with an ordered list of child widgets. Common base of
// Widget and WidgetManager: z-ordering, dirty marking and the update/draw traversals.
//
// Main thread only. Coordinates are px relative to the parent container. Children are
// not owned: removing a child never deletes it (RemoveAllWidgets can, on request).
#pragma once

#include <list>

#include "engine/base/rect.h"
#include "engine/widgets/widget_flags.h"

namespace Kivo {

class Graphics;
class Widget;
class WidgetManager;

class WidgetContainer {
 public:
  using WidgetList = std::list<Widget*>;

  WidgetContainer();
  WidgetContainer(const WidgetContainer&) = delete;
  WidgetContainer& operator=(const WidgetContainer&) = delete;
  virtual ~WidgetContainer();

  // (x, y, width, height) in the parent's coordinates.
  virtual Rect GetRect() const;
  // The two rectangles overlap with a positive area.
  virtual bool Intersects(const WidgetContainer* other) const;

  // Inserts on top of every child with the same or a lower z-order. Nothing when
  // `widget` is already a child. In a tree the widget is attached and marked dirty.
  virtual void AddWidget(Widget* widget);
  // Detaches `widget` and its subtree from the tree and takes it out of the list. The
  // widget is not deleted. Nothing when it is not a direct child.
  virtual void RemoveWidget(Widget* widget);
  // Whether `widget` is a direct child.
  virtual bool HasWidget(const Widget* widget) const;
  // Drops every reference held to `widget` (hover, press, focus, modal floor). Empty
  // here; the manager implements it.
  virtual void ForgetWidget(Widget* widget);
  // Removes the children one by one from the front; with `recursive` each removed
  // child empties itself the same way; with `deleteThem` each is then deleted.
  virtual void RemoveAllWidgets(bool deleteThem = false, bool recursive = false);
  // Empty here; the manager implements keyboard focus.
  virtual void SetFocus(Widget* widget);
  // In a depth-first walk of this subtree (children in list order, each child before
  // its own children), `a` is met before `b`. False when `b` comes first or is absent.
  virtual bool IsBelow(const Widget* a, const Widget* b) const;
  // Marks this container and its whole subtree dirty.
  virtual void MarkTreeDirty();

  // Reordering among the children; nothing when `widget` (or `reference`) is not a
  // child. Z-order is always respected: a widget never goes below a child with a lower
  // z-order nor above one with a higher z-order.
  virtual void BringToFront(Widget* widget);
  virtual void SendToBack(Widget* widget);
  virtual void PlaceBelow(Widget* widget, Widget* reference);
  virtual void PlaceAbove(Widget* widget, Widget* reference);

  // Own position plus the positions of all ancestors below the manager, px.
  virtual Point GetAbsolutePosition() const;

  // Dirty marking. MarkDirty() asks the parent to mark this child; the top-level
  // container (the manager) also marks what overlaps a dirty child so that redrawing
  // it does not paint over widgets above it.
  virtual void MarkDirty(WidgetContainer* child);
  virtual void MarkDirty();
  // As MarkDirty, and the manager also marks what lies below the child down to the
  // first opaque widget covering it (needed when the child moves, hides or has alpha).
  virtual void MarkDirtyWithOverlaps(WidgetContainer* child);
  virtual void MarkDirtyWithOverlaps();

  // Bracket the container's life in a tree: the children follow, the container is
  // marked dirty. Overrides must call the base.
  virtual void OnAttached(WidgetManager* manager);
  virtual void OnDetached(WidgetManager* manager);

  // Once per application update (10 ms). Empty here; Widget counts updates.
  virtual void Update();
  // Update traversal; safe against children added, removed or reordered meanwhile.
  virtual void UpdateAll(FlagsState& state);
  virtual void UpdateFraction(float fraction);
  virtual void UpdateFractionAll(FlagsState& state, float fraction);
  // Draws this container in its own coordinates (origin = its top-left). Empty here.
  virtual void Draw(Graphics* g);
  // Draw traversal: Draw, then every visible child through a translated copy of `g`.
  virtual void DrawAll(FlagsState& state, Graphics* g);
  virtual void OnSystemColorsChangedAll();
  virtual void OnSystemColorsChanged();

  // --- State (read by derived widgets and the game; change through the operations).
  WidgetList mWidgets;                       // first = bottom, last = top; not owned
  WidgetManager* mWidgetManager = nullptr;   // null while detached; the manager itself for it
  WidgetContainer* mParent = nullptr;        // null for the manager and detached widgets
  bool mUpdateIteratorModified = false;      // the update traversal's position moved
  WidgetList::iterator mUpdateIterator;      // the update traversal's position
  int mLastWMUpdateCount = 0;                // manager update count when Update last ran
  int mUpdateCnt = 0;                        // Update calls so far
  bool mDirty = false;
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool mHasAlpha = false;                    // not opaque: what lies below shows through
  bool mClip = true;                         // clip drawing to the own rectangle
  FlagsMod mWidgetFlagsMod;                  // applied to the flags of this subtree
  int mPriority = 0;                         // overlays below this priority draw before it
  int mZOrder = 0;                           // children stay sorted by this key

 protected:
  // Inserts `widget` by z-order, searching from `start`.
  void InsertByZOrder(Widget* widget, WidgetList::iterator start);
  // Takes the child at `it` out of the list, keeping the update traversal valid.
  // Returns the position after it.
  WidgetList::iterator TakeOut(WidgetList::iterator it);
  WidgetList::iterator Find(const Widget* widget);
  // The overlap part of MarkDirty(child) for the top-level container.
  void MarkOverlapsAbove(WidgetContainer* child);
};

}  // namespace Kivo
