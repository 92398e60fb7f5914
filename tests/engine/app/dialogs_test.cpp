// The application's dialog table: sizing, modal floor, replacing by id, closing rules.
#include <gtest/gtest.h>

#include "engine/widgets/dialog.h"
#include "engine/widgets/widget_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// A dialog without fonts: a fixed preferred height, and a flag set on deletion.
class TestDialog : public Dialog {
 public:
  // The deleted pointer is optional. When it is given, the destructor sets it, so a test sees
  // exactly when deletion happened.
  TestDialog(int id, bool modal, bool* deleted = nullptr)
      : Dialog(nullptr, nullptr, id, modal, "", "", "", BUTTONS_NONE), mDeleted(deleted) {}
  ~TestDialog() override {
    if (mDeleted) *mDeleted = true;
  }
  // A quarter of the width: a 400 wide dialog is 100 high.
  int GetPreferredHeight(int width) override { return width / 4; }
  bool* mDeleted;
};

class DialogTableTest : public ::testing::Test {
 protected:
  // Each test gets a fresh application over the fake platform and registry store. Initialize runs
  // before any dialog is added.
  void SetUp() override {
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->Initialize();
  }
  TestPlatform mPlatform;
  TestRegistry mRegistry;
  std::unique_ptr<TestApp> mApp;
};

TEST_F(DialogTableTest, UnsizedDialogIsPlacedAtHalfWidthAFifthDown) {
  auto* dialog = new TestDialog(5, false);
  mApp->AddDialog(dialog);
  // 400 is half of an 800 wide area, x 200 centres it, the height is 400 / 4 = 100, and y 120 is a
  // fifth of 600.
  EXPECT_EQ(dialog->GetRect(), Rect(200, 120, 400, 100));
  EXPECT_EQ(mApp->FindDialog(5), dialog);
  EXPECT_TRUE(mApp->GetWidgetManager()->HasWidget(dialog));
  EXPECT_EQ(mApp->GetWidgetManager()->mBaseModalWidget, nullptr) << "modeless: no floor";

  auto* sized = new TestDialog(6, false);
  // A dialog that already has a size when added is not placed by the table.
  sized->Resize(10, 20, 30, 40);
  mApp->AddDialog(sized);
  EXPECT_EQ(sized->GetRect(), Rect(10, 20, 30, 40)) << "a dialog with a size keeps it";
  EXPECT_EQ(mApp->GetDialogCount(), 2);
}

TEST_F(DialogTableTest, ModalDialogBecomesTheFloorUntilClosed) {
  bool deleted = false;
  auto* dialog = new TestDialog(7, true, &deleted);
  mApp->AddDialog(dialog);
  EXPECT_EQ(mApp->GetWidgetManager()->mBaseModalWidget, dialog);
  EXPECT_EQ(mApp->mModalOpened, 1);

  EXPECT_TRUE(mApp->CloseDialog(7));
  EXPECT_EQ(mApp->mModalClosed, 1);
  EXPECT_EQ(mApp->GetWidgetManager()->mBaseModalWidget, nullptr);
  EXPECT_FALSE(mApp->GetWidgetManager()->HasWidget(dialog));
  EXPECT_EQ(mApp->FindDialog(7), nullptr);
  // CloseDialog only hands the dialog on for deferred deletion; ProcessDeferredDeletes is what
  // destroys it.
  EXPECT_FALSE(deleted) << "deletion waits for the end of the step";
  mApp->ProcessDeferredDeletes();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(mApp->CloseDialog(7)) << "closing an absent id reports false";
}

TEST_F(DialogTableTest, ClosingWithoutAnAnswerLeavesZero) {
  const struct {
    int mResult;
    int mAfterClose;
  } cases[] = {{-1, 0}, {1000, 1000}, {kDialogNoResult, kDialogNoResult}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mResult);
    // The dialog lives on the stack, so it is closed with remove but without delete. Removing it
    // keeps the widget manager from holding a pointer past the end of the loop body.
    TestDialog dialog(9, false);
    dialog.mResult = c.mResult;
    mApp->AddDialog(&dialog);
    EXPECT_TRUE(mApp->CloseDialog(9, true, false));
    EXPECT_EQ(dialog.mResult, c.mAfterClose);
    EXPECT_FALSE(mApp->GetWidgetManager()->HasWidget(&dialog));
  }
}

TEST_F(DialogTableTest, AddingUnderAnOpenIdReplacesTheOldDialog) {
  bool firstDeleted = false;
  auto* first = new TestDialog(3, true, &firstDeleted);
  mApp->AddDialog(first);
  auto* second = new TestDialog(3, true);
  mApp->AddDialog(second);
  EXPECT_EQ(mApp->FindDialog(3), second);
  EXPECT_EQ(mApp->GetDialogCount(), 1);
  EXPECT_EQ(mApp->GetWidgetManager()->mBaseModalWidget, second);
  // The replaced dialog went to deferred deletion, so it is only gone after this call.
  mApp->ProcessDeferredDeletes();
  EXPECT_TRUE(firstDeleted);
}

TEST_F(DialogTableTest, DialogButtonsBecomeApplicationButtonIds) {
  struct Recorder : TestApp {
    using TestApp::TestApp;
    void OnButtonPressed(int id) override { mPressed.push_back(id); }
    void OnButtonReleased(int id) override { mReleased.push_back(id); }
    std::vector<int> mPressed, mReleased;
  };
  // The fixture's app is destroyed before a second application is built on the same platform and
  // store.
  mApp.reset();
  Recorder app(mPlatform, &mRegistry.mStore);
  // As the expectations show, Yes maps to 2000 + dialog id and No to 3000 + id. Button 17 produces
  // no call at all.
  app.OnDialogButtonPressed(4, kDialogButtonYes);
  app.OnDialogButtonPressed(4, kDialogButtonNo);
  app.OnDialogButtonPressed(4, 17);
  app.OnDialogButtonReleased(4, kDialogButtonNo);
  EXPECT_EQ(app.mPressed, (std::vector<int>{2004, 3004}));
  EXPECT_EQ(app.mReleased, (std::vector<int>{3004}));
}

TEST_F(DialogTableTest, DestructionDeletesOpenDialogs) {
  bool deleted = false;
  mApp->AddDialog(new TestDialog(1, true, &deleted));
  // Destroying the application deletes its open dialogs at once, without ProcessDeferredDeletes.
  mApp.reset();
  EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace Kivo::test
