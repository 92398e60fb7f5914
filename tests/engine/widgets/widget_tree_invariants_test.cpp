// Random sequences of tree changes and input, including changes made from inside the
// widgets' own callbacks, must keep the manager's bookkeeping consistent: every role
// (over, pressed, focus, modal floor, popup) points at a widget in the tree, parents
// and managers agree, and children stay sorted by z-order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeHost;

// Routes Update, MouseDown and MouseLeave into one hook, so the manager's own traversals and input
// handling can trigger tree changes in the middle of a call.
class ChaosWidget : public Widget {
 public:
  void Update() override {
    Widget::Update();
    if (mOnCallback) mOnCallback();
  }
  using Widget::MouseDown;
  void MouseDown(int, int, int, int) override {
    if (mOnCallback) mOnCallback();
  }
  void MouseLeave() override {
    if (mOnCallback) mOnCallback();
  }
  std::function<void()> mOnCallback;
};

class TreeChaos {
 public:
  // The seed fixes every random choice, so a failing seed and step replay the same sequence.
  explicit TreeChaos(unsigned seed) : mRandom(seed) {
    mManager.SetMouseMapping(Rect(0, 0, 200, 200), Rect(0, 0, 200, 200));
    for (int i = 0; i < 12; ++i) {
      auto w = std::make_unique<ChaosWidget>();
      // Positions 0..149 and sizes 10..69 keep the widgets overlapping inside the 200x200 area.
      w->Resize(Pick(150), Pick(150), 10 + Pick(60), 10 + Pick(60));
      // The z-order is -1, 0 or 1, so equal values are common and ties in the sorted child lists
      // get exercised.
      w->mZOrder = Pick(3) - 1;
      w->mWantsFocus = Pick(2) == 0;
      w->mHasAlpha = Pick(3) == 0;
      mWidgets.push_back(std::move(w));
    }
    // Now and then a callback changes the tree while the manager is inside a traversal
    // or an input operation.
    for (auto& w : mWidgets) {
      ChaosWidget* self = w.get();
      self->mOnCallback = [this, self] {
        // mInCallback stops a change made from one callback from nesting through further
        // callbacks, and Pick(4) lets only about one callback in four act.
        if (mInCallback || Pick(4) != 0) return;
        mInCallback = true;
        TreeStep(self);
        mInCallback = false;
      };
    }
  }
  // The destructor body runs before any member is destroyed, so the widgets are detached while
  // still alive; mWidgets, declared last, is then destroyed before the manager.
  ~TreeChaos() { mManager.RemoveAllWidgets(false, true); }

  // Returns 0..n-1, and n must be positive.
  int Pick(int n) { return static_cast<int>(mRandom() % static_cast<unsigned>(n)); }
  ChaosWidget* Any() { return mWidgets[Pick(static_cast<int>(mWidgets.size()))].get(); }
  // One pick in three makes the manager itself the container.
  WidgetContainer* AnyContainer() {
    return Pick(3) == 0 ? static_cast<WidgetContainer*>(&mManager) : Any();
  }

  // One structural change. Never makes a widget its own ancestor.
  void TreeStep(ChaosWidget* self) {
    // One pick in three has the calling widget act on itself.
    ChaosWidget* w = Pick(3) == 0 ? self : Any();
    switch (Pick(9)) {
      case 0: {
        WidgetContainer* parent = AnyContainer();
        // Walks up from the chosen parent; if w is that parent or one of its ancestors, adding it
        // would form a cycle, so the step is skipped.
        for (WidgetContainer* c = parent; c != nullptr; c = c->mParent) {
          if (c == w) return;
        }
        parent->AddWidget(w);
        break;
      }
      case 1:
        if (w->mParent != nullptr) w->mParent->RemoveWidget(w);
        break;
      case 2:
        if (w->mParent != nullptr) w->mParent->BringToFront(w);
        break;
      case 3:
        // Any() may return w itself or a widget under another parent.
        if (w->mParent != nullptr) w->mParent->PlaceBelow(w, Any());
        break;
      case 4:
        w->SetVisible(!w->mVisible);
        break;
      case 5:
        w->SetDisabled(!w->mDisabled);
        break;
      case 6:
        // Only a widget attached to this manager becomes a modal floor.
        if (w->mWidgetManager == &mManager) mManager.AddModalFloor(w);
        break;
      case 7:
        // Removes the floor added most recently.
        if (!mManager.mPreModalInfoList.empty()) {
          mManager.RemoveModalFloor(mManager.mPreModalInfoList.back().mBaseModalWidget);
        }
        break;
      case 8:
        // Only a direct child of the manager is made the popup.
        if (w->mParent == &mManager) mManager.mPopupWidget = w;
        break;
    }
  }

  void InputStep() {
    // Coordinates -10..209 include points just outside the 200x200 area.
    const int x = Pick(220) - 10;
    const int y = Pick(220) - 10;
    // The click counts include a negative value and a triple click.
    const int clicks[] = {1, 2, -1, 3};
    switch (Pick(8)) {
      case 0: mManager.MouseMove(x, y); break;
      case 1: mManager.MouseDown(x, y, clicks[Pick(4)]); break;
      case 2: mManager.MouseUp(x, y, clicks[Pick(4)]); break;
      // Half of the presses use key code 9, VK_TAB, and the rest use any code below 300.
      case 3: mManager.KeyDown(Pick(2) == 0 ? 9 : Pick(300)); break;
      case 4: mManager.KeyUp(Pick(300)); break;
      case 5: Pick(2) == 0 ? mManager.LostFocus() : mManager.GotFocus(); break;
      case 6: mManager.UpdateFrame(); break;
      case 7: mManager.MouseExit(x, y); break;
    }
  }

  // Describes the first broken invariant, or returns "".
  std::string Check() {
    // A null role passes, and a widget passes when its manager pointer is this manager.
    auto inTree = [this](const Widget* w) { return w == nullptr || w->mWidgetManager == &mManager; };
    if (!inTree(mManager.mOverWidget)) return "over widget left the tree";
    if (!inTree(mManager.mLastDownWidget)) return "pressed widget left the tree";
    if (!inTree(mManager.mFocusWidget)) return "focus widget left the tree";
    if (!inTree(mManager.mBaseModalWidget)) return "modal floor left the tree";
    if (!inTree(mManager.mPopupWidget)) return "popup left the tree";
    // This check applies only while the manager itself has focus.
    if (mManager.mFocusWidget != nullptr && !mManager.mFocusWidget->mHasFocus && mManager.mHasFocus) {
      return "focus widget was not told";
    }
    std::function<std::string(WidgetContainer*, WidgetManager*)> walk =
        [&](WidgetContainer* c, WidgetManager* manager) -> std::string {
      // Children must be in non-decreasing z-order, so widgets with equal z may appear in any
      // order.
      int lastZ = INT_MIN;
      for (Widget* child : c->mWidgets) {
        if (child->mParent != c) return "child with a wrong parent";
        if (child->mWidgetManager != manager) return "child with a wrong manager";
        if (child->mZOrder < lastZ) return "children out of z-order";
        lastZ = child->mZOrder;
        std::string r = walk(child, manager);
        if (!r.empty()) return r;
      }
      return "";
    };
    std::string r = walk(&mManager, &mManager);
    if (!r.empty()) return r;
    // Each widget outside the tree must hold no manager and no hover state, and each attached
    // widget must be listed by its parent.
    for (auto& w : mWidgets) {
      if (w->mParent == nullptr && w->mWidgetManager != nullptr) return "detached widget keeps a manager";
      if (w->mParent != nullptr && !w->mParent->HasWidget(w.get())) return "parent does not list its child";
      if (w->mParent == nullptr && w->mIsOver) return "detached widget still hovered";
    }
    return "";
  }

  std::mt19937 mRandom;
  bool mInCallback = false;
  FakeHost mHost;
  WidgetManager mManager{&mHost};
  std::vector<std::unique_ptr<ChaosWidget>> mWidgets;
};

TEST(WidgetTreeInvariantsTest, RandomChangesAndInputKeepBookkeepingConsistent) {
  // Four seeds of 2000 steps each; about one step in three changes the tree, and the rest send
  // input.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    TreeChaos chaos(seed);
    for (int step = 0; step < 2000; ++step) {
      if (chaos.Pick(3) == 0) {
        chaos.TreeStep(chaos.Any());
      } else {
        chaos.InputStep();
      }
      const std::string broken = chaos.Check();
      // The seed and step in the message pinpoint the failing sequence for replay.
      ASSERT_EQ(broken, "") << "seed " << seed << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace Kivo
