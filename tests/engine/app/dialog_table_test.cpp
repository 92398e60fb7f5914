// DialogTable alone, over a plain widget manager: opening order, modal floors and the
// host's hooks, replacing by id, and what each way of closing does with the widget.
#include "engine/app/dialog_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/widgets/dialog.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo::test {
namespace {

// A widget host with fixed answers (no updates, always focused, cursor ignored), enough for the
// widget manager to run without a window.
class TreeHost : public WidgetHost {
 public:
  int GetUpdateCount() const override { return 0; }
  bool GetHasFocus() const override { return true; }
  void SetCursorNumber(int) override {}
};

// Records the table's calls; deferred deletes are kept until the test runs them.
class RecordingHost : public DialogTableHost {
 public:
  void OnModalOpened() override { mLog.push_back("opened"); }
  void OnModalClosed() override { mLog.push_back("closed"); }
  // Only records the pointer. DeleteDeferred frees the widgets later, so a test can compare the
  // order in which they were handed over while they still exist.
  void DeferDelete(Widget* widget) override { mDeferred.push_back(widget); }
  void DeleteDeferred() {
    for (Widget* widget : mDeferred) delete widget;
    mDeferred.clear();
  }
  // One entry per modal hook call, "opened" or "closed", in call order; modeless dialogs add
  // nothing.
  std::vector<std::string> mLog;
  std::vector<Widget*> mDeferred;
};

class PlainDialog : public Dialog {
 public:
  // No fonts, texts or buttons. The id and the modal flag are all the table uses here.
  PlainDialog(int id, bool modal) : Dialog(nullptr, nullptr, id, modal, "", "", "", BUTTONS_NONE) {}
  // The table sizes an unsized dialog from this: for an area 1000 wide the dialog is 500 wide and
  // 250 high.
  int GetPreferredHeight(int width) override { return width / 2; }
};

// Members are built in declaration order, so the table is built after the manager and host it
// refers to, and destroyed before them.
struct TableFixture {
  TreeHost mTreeHost;
  WidgetManager mWidgets{&mTreeHost};
  RecordingHost mHost;
  DialogTable mTable{mWidgets, mHost};
  // CloseAll hands any dialog still open to DeferDelete, and DeleteDeferred then frees it, so a
  // test that leaves dialogs open leaks nothing.
  ~TableFixture() {
    mTable.CloseAll();
    mHost.DeleteDeferred();
  }
};

TEST(DialogTableAloneTest, ModalFloorsFollowTheOpenModalsAndCloseAllGoesOldestFirst) {
  TableFixture f;
  auto* a = new PlainDialog(1, true);
  auto* b = new PlainDialog(2, false);
  auto* c = new PlainDialog(3, true);
  f.mTable.Add(1, a, 1000, 500);
  f.mTable.Add(2, b, 1000, 500);
  f.mTable.Add(3, c, 1000, 500);
  EXPECT_EQ(f.mTable.GetCount(), 3);
  // Worked: in a 1000 x 500 area the width is 500, x is (1000 - 500) / 2 = 250, the height is 500
  // / 2 = 250, and y is 500 / 5 = 100.
  EXPECT_EQ(a->GetRect(), Rect(250, 100, 500, 250)) << "half the width, centred, a fifth down";
  // b is modeless and never becomes the floor. c, opened after a, replaces a as the floor.
  EXPECT_EQ(f.mWidgets.mBaseModalWidget, c) << "the newest modal is the floor";
  EXPECT_EQ(f.mHost.mLog, (std::vector<std::string>{"opened", "opened"}))
      << "modeless dialogs open without the modal hook";

  f.mTable.CloseAll();
  EXPECT_EQ(f.mTable.GetCount(), 0);
  EXPECT_EQ(f.mHost.mDeferred, (std::vector<Widget*>{a, b, c})) << "oldest first";
  EXPECT_EQ(f.mWidgets.mBaseModalWidget, nullptr);
  EXPECT_TRUE(f.mWidgets.mWidgets.empty());
  // Two "opened" and two "closed" entries, for the modal a and c only.
  EXPECT_EQ(f.mHost.mLog.size(), 4u);
}

TEST(DialogTableAloneTest, EachWayOfClosingTreatsTheWidgetAsAsked) {
  // Each row holds the two flags passed to Close and the expected fate of the widget: still in the
  // tree, and handed to DeferDelete or not.
  const struct {
    bool mRemove;
    bool mDelete;
    bool mStaysInTree;
    bool mDeferred;
  } cases[] = {
      {false, false, true, false},
      {true, false, false, false},
      {false, true, false, true},  // deleting always takes it out of the tree
      {true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mRemove) + std::to_string(c.mDelete));
    TableFixture f;
    auto* dialog = new PlainDialog(4, false);
    f.mTable.Add(4, dialog, 800, 600);
    EXPECT_TRUE(f.mTable.Close(4, c.mRemove, c.mDelete));
    EXPECT_EQ(f.mTable.Find(4), nullptr);
    EXPECT_FALSE(f.mTable.Close(4, c.mRemove, c.mDelete)) << "closed ids are unknown";
    EXPECT_EQ(f.mWidgets.HasWidget(dialog), c.mStaysInTree);
    EXPECT_EQ(f.mHost.mDeferred.size(), c.mDeferred ? 1u : 0u);
    // Cleanup by hand: a widget still in the tree is taken out before it is freed, and one never
    // deferred still belongs to the test.
    if (c.mStaysInTree) f.mWidgets.RemoveWidget(dialog);
    if (!c.mDeferred) delete dialog;
  }
}

TEST(DialogTableAloneTest, AddingUnderAnOpenIdClosesTheOldDialogFirst) {
  TableFixture f;
  auto* first = new PlainDialog(5, true);
  auto* second = new PlainDialog(5, true);
  f.mTable.Add(5, first, 800, 600);
  // Marks the first dialog as unanswered, so the replacement shows how closing resets that value.
  first->mResult = -1;  // never answered
  f.mTable.Add(5, second, 800, 600);
  EXPECT_EQ(f.mTable.Find(5), second);
  EXPECT_EQ(f.mTable.GetCount(), 1);
  EXPECT_EQ(first->mResult, 0) << "a dialog killed without an answer reports 0";
  EXPECT_EQ(f.mHost.mDeferred, (std::vector<Widget*>{first}));
  // The old modal closes, with its hook, before the new one opens, so the floor ends on the second
  // dialog.
  EXPECT_EQ(f.mHost.mLog, (std::vector<std::string>{"opened", "closed", "opened"}));
  EXPECT_EQ(f.mWidgets.mBaseModalWidget, second);
}

}  // namespace
}  // namespace Kivo::test
