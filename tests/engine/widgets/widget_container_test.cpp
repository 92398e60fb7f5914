/*
 * Tests how the widget tree keeps and changes its children: ordering by z-order, the reorder
 * calls, the update walk when the tree changes during it, flag changes and modal floors, the
 * depth-first "below" relation, and how marking one widget dirty spreads to ancestors, to
 * overlapping widgets above it and, for translucent widgets, to widgets below it. The fixture
 * creates LogWidgets that it owns in mOwned and indexes by name in mByName. Each widget writes
 * "name:Event" lines into the shared mLog. Helper methods read back the child order, the dirty
 * names and the Update calls, so each test can compare one string.
 */
#include "engine/widgets/widget_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeHost;
using test::LogWidget;

class WidgetTreeTest : public ::testing::Test {
 public:
  // Source and target rectangles are the same 800x600, so window coordinates reach widgets
  // unscaled.
  WidgetTreeTest() { mManager.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }

  // Creates a widget without adding it to any tree; the fixture keeps ownership, and a repeated
  // name replaces the earlier entry in mByName.
  LogWidget* Make(const std::string& name, const Rect& rect = Rect(0, 0, 10, 10), int z = 0) {
    auto w = std::make_unique<LogWidget>(name, &mLog);
    w->Resize(rect);
    w->mZOrder = z;
    LogWidget* raw = w.get();
    mOwned.push_back(std::move(w));
    mByName[name] = raw;
    return raw;
  }
  LogWidget* Add(const std::string& name, const Rect& rect = Rect(0, 0, 10, 10), int z = 0,
                 WidgetContainer* parent = nullptr) {
    LogWidget* w = Make(name, rect, z);
    (parent != nullptr ? parent : &mManager)->AddWidget(w);
    return w;
  }
  // Lists children in stored order, which is drawing order from back to front; every child must be
  // a LogWidget for the cast to hold.
  static std::string Order(const WidgetContainer& c) {
    std::string s;
    for (const Widget* w : c.mWidgets) {
      if (!s.empty()) s += " ";
      s += static_cast<const LogWidget*>(w)->mName;
    }
    return s;
  }
  // Clears the manager's flag and then every widget depth first; each Widget is passed on as a
  // WidgetContainer so its own children are cleared too.
  void ClearDirty() {
    mManager.mDirty = false;
    std::function<void(WidgetContainer*)> clear = [&](WidgetContainer* c) {
      for (Widget* w : c->mWidgets) {
        w->mDirty = false;
        clear(w);
      }
    };
    clear(&mManager);
  }
  // Names come out in std::map key order, which is alphabetical and not tree order; for example
  // screen > panel > label reads back as "label panel screen".
  std::string Dirty() {
    std::string s;
    for (const auto& [name, w] : mByName) {
      if (w->mDirty) s += (s.empty() ? "" : " ") + name;
    }
    return s;
  }
  // The names whose Update ran, in order, then the log is cleared.
  std::string TakeUpdates() {
    std::string s;
    for (const std::string& line : mLog) {
      auto colon = line.find(':');
      if (line.substr(colon + 1) == "Update") s += (s.empty() ? "" : " ") + line.substr(0, colon);
    }
    mLog.clear();
    return s;
  }

  std::vector<std::string> mLog;
  FakeHost mHost;
  WidgetManager mManager{&mHost};
  std::vector<std::unique_ptr<LogWidget>> mOwned;  // destroyed before the manager
  std::map<std::string, LogWidget*> mByName;
};

TEST_F(WidgetTreeTest, AddWidgetKeepsChildrenSortedByZOrder) {
  struct Case {
    std::vector<int> zOrders;  // added in this order as w0, w1, ...
    std::string expected;
  };
  // A higher z-order always sits later in the list. Equal z-orders keep insertion order; for
  // example {5,0,0} gives w1 w2 w0.
  const Case cases[] = {
      {{0, 0, 0}, "w0 w1 w2"},
      {{5, 0, 0}, "w1 w2 w0"},            // a higher z-order stays above later lower ones
      {{1, -1, 0, 1}, "w1 w2 w0 w3"},
      {{0, -3, 2, -3}, "w1 w3 w0 w2"},
  };
  for (const Case& c : cases) {
    // Each case uses a fresh manager, and every widget is removed from it before the local vector
    // destroys the widgets.
    WidgetManager manager(&mHost);
    std::vector<std::unique_ptr<LogWidget>> widgets;
    for (size_t i = 0; i < c.zOrders.size(); ++i) {
      widgets.push_back(std::make_unique<LogWidget>("w" + std::to_string(i), nullptr));
      widgets.back()->mZOrder = c.zOrders[i];
      manager.AddWidget(widgets.back().get());
    }
    EXPECT_EQ(Order(manager), c.expected) << "z-orders added: " << ::testing::PrintToString(c.zOrders);
    manager.AddWidget(widgets.front().get());  // a second add changes nothing
    EXPECT_EQ(Order(manager), c.expected);
    for (auto& w : widgets) manager.RemoveWidget(w.get());
  }
}

TEST_F(WidgetTreeTest, ReorderingRespectsZOrder) {
  LogWidget* bottom = Add("bottom", Rect(), -9);
  LogWidget* a = Add("a");
  LogWidget* b = Add("b");
  LogWidget* c = Add("c");
  LogWidget* top = Add("top", Rect(), 9);
  ASSERT_EQ(Order(mManager), "bottom a b c top");

  // The reorder calls move a widget only inside the run of children with its own z-order, so "top"
  // (9) and "bottom" (-9) never move.
  mManager.BringToFront(a);
  EXPECT_EQ(Order(mManager), "bottom b c a top") << "front of its own z-order, still below top";
  mManager.SendToBack(c);
  EXPECT_EQ(Order(mManager), "bottom c b a top") << "back of its own z-order, still above bottom";
  // PlaceBelow(a, b) puts a directly before b; PlaceAbove(c, b) puts c directly after b.
  mManager.PlaceBelow(a, b);
  EXPECT_EQ(Order(mManager), "bottom c a b top");
  mManager.PlaceAbove(c, b);
  EXPECT_EQ(Order(mManager), "bottom a b c top");
  mManager.PlaceBelow(b, bottom);
  EXPECT_EQ(Order(mManager), "bottom b a c top") << "cannot go below a lower z-order";
  mManager.PlaceAbove(top, bottom);
  EXPECT_EQ(Order(mManager), "bottom b a c top") << "cannot go below equal-or-lower widgets";

  // The stranger was never added, so each call that names it must leave the list as it was.
  LogWidget stranger("stranger", nullptr);
  mManager.BringToFront(&stranger);
  mManager.PlaceBelow(a, &stranger);
  mManager.RemoveWidget(&stranger);
  EXPECT_EQ(Order(mManager), "bottom b a c top") << "operations on non-children do nothing";
}

TEST_F(WidgetTreeTest, UpdateTraversalSurvivesTreeChangesFromInsideUpdate) {
  struct Case {
    const char* what;
    std::function<void(WidgetTreeTest&)> duringB;  // runs inside b's first Update
    std::string expected;
  };
  // Each expected string is the Update order of the frame in which b's hook runs. b is already
  // running when it removes itself, so it still appears. A later sibling removed before its turn
  // is skipped. A sibling added during the walk is reached in the same frame. Moving d to the back
  // puts it ahead of positions already visited, so d is missed this frame. Removing or re-adding
  // an earlier widget never makes it update twice.
  const Case cases[] = {
      {"b removes itself", [](WidgetTreeTest& t) { t.mManager.RemoveWidget(t.mByName["b"]); },
       "a b c d"},
      {"b removes the next sibling", [](WidgetTreeTest& t) { t.mManager.RemoveWidget(t.mByName["c"]); },
       "a b d"},
      {"b removes an earlier sibling", [](WidgetTreeTest& t) { t.mManager.RemoveWidget(t.mByName["a"]); },
       "a b c d"},
      {"b adds a sibling", [](WidgetTreeTest& t) { t.mManager.AddWidget(t.Make("e")); }, "a b c d e"},
      {"b moves itself to the front", [](WidgetTreeTest& t) { t.mManager.BringToFront(t.mByName["b"]); },
       "a b c d"},
      {"b moves the current position's widget back",
       [](WidgetTreeTest& t) { t.mManager.SendToBack(t.mByName["d"]); }, "a b c"},
      {"b removes and re-adds an updated sibling",
       [](WidgetTreeTest& t) {
         t.mManager.RemoveWidget(t.mByName["a"]);
         t.mManager.AddWidget(t.mByName["a"]);
       },
       "a b c d"},
      {"b removes itself and the next two",
       [](WidgetTreeTest& t) {
         t.mManager.RemoveWidget(t.mByName["b"]);
         t.mManager.RemoveWidget(t.mByName["c"]);
         t.mManager.RemoveWidget(t.mByName["d"]);
       },
       "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree is emptied before mOwned frees the widgets, so the manager holds no dangling
    // pointers.
    mManager.RemoveAllWidgets();
    mOwned.clear();
    mByName.clear();
    mLog.clear();
    Add("a");
    LogWidget* b = Add("b");
    Add("c");
    Add("d");
    // The hook captures `once`, `c` and `this` by reference and changes the tree only during b's
    // first Update.
    bool once = true;
    b->mOnUpdate = [&] {
      if (once) {
        once = false;
        c.duringB(*this);
      }
    };
    mManager.UpdateFrame();
    EXPECT_EQ(TakeUpdates(), c.expected);
    // The next frame sees the changed tree normally.
    mManager.UpdateFrame();
    // On the following frame, every child updates exactly once in list order.
    EXPECT_EQ(TakeUpdates(), Order(mManager));
  }
}

TEST_F(WidgetTreeTest, UpdateVisitsNestedChildrenAndHonoursFlagModifications) {
  LogWidget* parent = Add("parent", Rect(0, 0, 100, 100));
  Add("child", Rect(0, 0, 10, 10), 0, parent);
  Add("other", Rect(200, 200, 10, 10));
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "parent child other");
  EXPECT_EQ(parent->mUpdateCnt, 1);

  // The first FlagsMod field adds flags and the second removes them. Removing the update flag here
  // also stops the child's Update, while "other" keeps updating.
  parent->mWidgetFlagsMod = FlagsMod{0, WIDGETFLAGS_UPDATE};
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "other") << "removing the update flag stops the whole subtree";

  parent->mWidgetFlagsMod = FlagsMod{WIDGETFLAGS_MARK_DIRTY, 0};
  // Dirty flags are cleared after the mod is set, so the check sees only what the update frame
  // marked. The mark applies to parent and child but not to "other".
  ClearDirty();
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "parent child other");
  EXPECT_TRUE(parent->mDirty) << "the mark-dirty flag marks the widget every update";
  EXPECT_TRUE(mByName["child"]->mDirty);
  EXPECT_FALSE(mByName["other"]->mDirty);
}

TEST_F(WidgetTreeTest, ModalFloorChangesFlagsOnlyBelowIt) {
  Add("below");
  LogWidget* dialog = Add("dialog");
  Add("above");
  // Only widgets earlier in the list than the floor widget get the mod. The floor widget and
  // anything later keep updating.
  mManager.AddModalFloor(dialog, FlagsMod{0, WIDGETFLAGS_UPDATE});
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "dialog above");
  mManager.RemoveModalFloor(dialog);
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "below dialog above");

  mManager.AddModalFloor(dialog);  // the default removes only mouse and focus
  mManager.UpdateFrame();
  EXPECT_EQ(TakeUpdates(), "below dialog above");
}

// "Below" follows depth-first order: a parent comes before its children, and they come before the
// parent's later siblings. A widget is never below itself, and a widget outside the tree is
// neither above nor below anything.
TEST_F(WidgetTreeTest, IsBelowFollowsDepthFirstOrder) {
  LogWidget* a = Add("a");
  LogWidget* a1 = Add("a1", Rect(), 0, a);
  LogWidget* a2 = Add("a2", Rect(), 0, a);
  LogWidget* b = Add("b");
  LogWidget* loose = Make("loose");
  EXPECT_TRUE(mManager.IsBelow(a, a1));
  EXPECT_TRUE(mManager.IsBelow(a1, a2));
  EXPECT_TRUE(mManager.IsBelow(a2, b));
  EXPECT_FALSE(mManager.IsBelow(b, a1));
  EXPECT_FALSE(mManager.IsBelow(a, a));
  EXPECT_FALSE(mManager.IsBelow(a, loose)) << "a widget outside the tree is never above";
  EXPECT_FALSE(mManager.IsBelow(loose, a));
}

TEST_F(WidgetTreeTest, DirtyChildMarksItsTopLevelAncestor) {
  LogWidget* screen = Add("screen", Rect(0, 0, 800, 600));
  LogWidget* panel = Add("panel", Rect(10, 10, 100, 100), 0, screen);
  LogWidget* label = Add("label", Rect(5, 5, 10, 10), 0, panel);
  ClearDirty();
  label->MarkDirty();
  // Marking label also marks panel and screen and sets the manager's own flag.
  EXPECT_EQ(Dirty(), "label panel screen");
  EXPECT_TRUE(mManager.mDirty);
}

TEST_F(WidgetTreeTest, DirtyWidgetMarksOverlappingWidgetsAbove) {
  LogWidget* base = Add("base", Rect(0, 0, 100, 100));
  Add("under", Rect(0, 0, 100, 100));  // below `a`: not redrawn for an opaque `a`
  LogWidget* a = Add("a", Rect(10, 10, 20, 20));
  Add("overA", Rect(25, 25, 20, 20));      // intersects a
  Add("overOverA", Rect(40, 40, 20, 20));  // intersects only overA: redrawn too
  Add("apart", Rect(200, 200, 10, 10));
  LogWidget* hidden = Add("hidden", Rect(10, 10, 20, 20));
  hidden->SetVisible(false);
  (void)base;

  ClearDirty();
  a->MarkDirty();
  // Widgets later in the list that intersect a are marked, and so are widgets that intersect those
  // (overOverA through overA). Widgets earlier in the list, widgets that don't overlap, and the
  // hidden widget stay clean.
  EXPECT_EQ(Dirty(), "a overA overOverA");
}

TEST_F(WidgetTreeTest, TranslucentWidgetMarksWidgetsBelowDownToAnOpaqueCover) {
  Add("floor", Rect(0, 0, 800, 600));
  Add("cover", Rect(0, 0, 200, 200));
  Add("partial", Rect(15, 15, 5, 5));  // intersects but does not cover
  LogWidget* glass = Add("glass", Rect(10, 10, 50, 50));
  glass->mHasAlpha = true;
  Add("lid", Rect(50, 50, 50, 50));

  ClearDirty();
  glass->MarkDirty();
  // From the translucent glass, the walk goes down the list and marks each widget that intersects
  // it. It stops at cover, which fully contains glass and is opaque, so floor stays clean. Partial
  // only intersects glass and is marked. Lid, which sits above glass, is marked as well.
  EXPECT_EQ(Dirty(), "cover glass lid partial") << "the walk down stops at the opaque cover";

  mByName["cover"]->mHasTransparencies = true;
  ClearDirty();
  glass->MarkDirty();
  EXPECT_EQ(Dirty(), "cover floor glass lid partial") << "a cover with holes does not stop it";
}

TEST_F(WidgetTreeTest, HidingAndMovingRedrawWhatWasUnderneath) {
  Add("floor", Rect(0, 0, 800, 600));
  LogWidget* box = Add("box", Rect(10, 10, 20, 20));
  Add("elsewhere", Rect(300, 300, 20, 20));

  // The floor is redrawn, and with it everything above that it would paint over.
  ClearDirty();
  // Hiding box exposes floor, and floor spans the whole screen, so every widget above floor is
  // marked too, including the distant "elsewhere".
  box->SetVisible(false);
  EXPECT_EQ(Dirty(), "box elsewhere floor");

  box->SetVisible(true);
  ClearDirty();
  box->Move(400, 400);
  EXPECT_EQ(Dirty(), "box elsewhere floor");
  ClearDirty();
  box->Move(400, 400);
  EXPECT_EQ(Dirty(), "") << "an unchanged position marks nothing";
}

TEST_F(WidgetTreeTest, RemoveAllWidgetsDeletesRecursivelyOnRequest) {
  auto* parent = new LogWidget("parent", &mLog);
  auto* child = new LogWidget("child", &mLog);
  parent->AddWidget(child);
  mManager.AddWidget(parent);
  EXPECT_EQ(child->mWidgetManager, &mManager) << "a subtree joins the tree with its root";
  // Both arguments true deletes the parent and also the child that joined the manager through it.
  mManager.RemoveAllWidgets(true, true);  // deletes both; leak checkers see any miss
  EXPECT_TRUE(mManager.mWidgets.empty());
}

}  // namespace
}  // namespace Kivo
