// Widget flag bits, flag modifications and the traversal state handed down the tree.
#pragma once

namespace Kivo {

// Bits of a widget flag word.
enum WidgetFlags : int {
  WIDGETFLAGS_UPDATE = 1,        // the widget's Update runs
  WIDGETFLAGS_MARK_DIRTY = 2,    // the widget is marked dirty on every update
  WIDGETFLAGS_DRAW = 4,          // the widget's Draw runs
  WIDGETFLAGS_CLIP = 8,          // drawing is clipped to the widget's rectangle
  WIDGETFLAGS_ALLOW_MOUSE = 16,  // the widget and its children can be found under the mouse
  WIDGETFLAGS_ALLOW_FOCUS = 32,  // the widget may keep the keyboard focus
};

// A change of a flag word: applied to f it gives (f | mAddFlags) & ~mRemoveFlags.
struct FlagsMod {
  int mAddFlags = 0;
  int mRemoveFlags = 0;

  constexpr int Apply(int flags) const { return (flags | mAddFlags) & ~mRemoveFlags; }
  constexpr bool operator==(const FlagsMod&) const = default;
};

// State carried through one update or draw traversal. mFlags apply to widgets at or
// above the modal floor, mBelowModalFlags to those below it; mAboveModal turns true
// when the traversal passes the modal floor widget and stays true for the rest of it.
struct FlagsState {
  int mFlags = 0;
  int mBelowModalFlags = 0;
  bool mAboveModal = true;

  constexpr int Effective() const { return mAboveModal ? mFlags : mBelowModalFlags; }
};

}  // namespace Kivo
