/*
 * Tests the dialog widget and the buttons it may own. The fixture's host makes fonts that record
 * every text draw into mText, and Make builds dialog 42 with a header, body and footer, a button
 * mode and the logging listener. Tests check which buttons each mode creates and how they join the
 * manager's widget list right behind the dialog, following it when it is reordered or removed.
 * They also check button layout and preferred-height arithmetic, font access before the dialog is
 * added, footer drawing, drag limits, how a release sets the result, RunUntilAnswered, and label
 * colours.
 */
#include "engine/widgets/dialog.h"

#include <gtest/gtest.h>

#include "engine/widgets/dialog_button.h"
#include "engine/widgets/dialog_listener.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::FakeHost;
using test::RecordingImage;

// Records each button callback as Pressed or Released with the dialog id and button id, in call
// order.
class LogDialogListener : public DialogListener {
 public:
  void OnDialogButtonPressed(int dialogId, int buttonId) override {
    mLog.push_back("Pressed " + std::to_string(dialogId) + " " + std::to_string(buttonId));
  }
  void OnDialogButtonReleased(int dialogId, int buttonId) override {
    mLog.push_back("Released " + std::to_string(dialogId) + " " + std::to_string(buttonId));
  }
  std::vector<std::string> mLog;
};

class DialogTest : public ::testing::Test {
 public:
  DialogTest() {
    // Captures this so every font the host creates writes into this fixture's mText, which is
    // declared before mHost and so is constructed first.
    mHost.mFontFactory = [this] { return new FakeFont(&mText); };
    mManager.SetMouseMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600));
  }
  std::unique_ptr<Dialog> Make(int mode, const std::string& footer = "Footer") {
    // The fixed id 42 is what the listener log and the host's kill list report below.
    return std::make_unique<Dialog>(nullptr, nullptr, 42, true, "Header", "Body text", footer, mode,
                                    &mListener);
  }
  // Clicks the centre of a widget.
  void Click(Widget* w) {
    // Moves first so the target is hovered when pressed, since a button reports a release only
    // under the pointer. Integer halves mean a 163 px wide button is clicked at its x + 81.
    const int x = w->mX + w->mWidth / 2;
    const int y = w->mY + w->mHeight / 2;
    mManager.MouseMove(x, y);
    mManager.MouseDown(x, y, 1);
    mManager.MouseUp(x, y, 1);
  }

  std::vector<FakeFont::Call> mText;
  FakeHost mHost;
  WidgetManager mManager{&mHost};
  LogDialogListener mListener;
};

TEST_F(DialogTest, ButtonModesCreateTheirButtons) {
  struct Case {
    int mode;
    const char* yes;
    const char* no;
  };
  // BUTTONS_NONE creates neither button, the two-button modes label them with their own words, and
  // BUTTONS_FOOTER puts the footer text on a lone yes button.
  const Case cases[] = {{Dialog::BUTTONS_NONE, nullptr, nullptr},
                        {Dialog::BUTTONS_YES_NO, "YES", "NO"},
                        {Dialog::BUTTONS_OK_CANCEL, "OK", "CANCEL"},
                        {Dialog::BUTTONS_FOOTER, "Footer", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto dialog = Make(c.mode);
    ASSERT_EQ(dialog->mYesButton != nullptr, c.yes != nullptr);
    ASSERT_EQ(dialog->mNoButton != nullptr, c.no != nullptr);
    if (c.yes != nullptr) {
      EXPECT_EQ(dialog->mYesButton->mLabel, c.yes);
      EXPECT_EQ(dialog->mYesButton->mId, kDialogButtonYes);
    }
    if (c.no != nullptr) {
      EXPECT_EQ(dialog->mNoButton->mLabel, c.no);
      EXPECT_EQ(dialog->mNoButton->mId, kDialogButtonNo);
    }
  }
}

TEST_F(DialogTest, ButtonsEnterAndLeaveTheTreeInFrontOfTheDialog) {
  auto dialog = Make(Dialog::BUTTONS_YES_NO);
  Widget other;
  mManager.AddWidget(dialog.get());
  mManager.AddWidget(&other);
  // Four entries: the dialog, its two buttons inserted right behind it, and then the widget added
  // afterwards.
  ASSERT_EQ(mManager.mWidgets.size(), 4u);
  auto it = mManager.mWidgets.begin();
  EXPECT_EQ(*it++, dialog.get());
  EXPECT_EQ(*it++, dialog->mYesButton);
  EXPECT_EQ(*it++, dialog->mNoButton);

  // After BringToFront the dialog is third from the end and its buttons are the last two, so they
  // stay in front of it.
  mManager.BringToFront(dialog.get());
  EXPECT_EQ(mManager.mWidgets.back(), dialog->mNoButton) << "reordering keeps the buttons in front";
  EXPECT_EQ(*std::prev(mManager.mWidgets.end(), 3), dialog.get());

  // Removing the dialog also removes both buttons and clears their manager pointer, leaving only
  // the other widget.
  mManager.RemoveWidget(dialog.get());
  EXPECT_EQ(mManager.mWidgets.size(), 1u);
  EXPECT_EQ(dialog->mYesButton->mWidgetManager, nullptr);
  mManager.RemoveWidget(&other);
}

TEST_F(DialogTest, ButtonsAreLaidOutAlongTheBottomEdge) {
  auto two = Make(Dialog::BUTTONS_OK_CANCEL);
  two->mBackgroundInsets = Insets{2, 3, 4, 5};
  two->mButtonSidePadding = 6;
  two->Resize(100, 50, 400, 200);
  // y = 50 + 200 - 24 - 5 - 24; width = (400 - 12 - 24 - 4 - 2 - 24 - 8) / 2.
  EXPECT_EQ(two->mYesButton->GetRect(), Rect(132, 197, 163, 24));
  // The two buttons sit 8 px apart: 132 + 163 + 8 = 303.
  EXPECT_EQ(two->mNoButton->GetRect(), Rect(303, 197, 163, 24));

  auto one = Make(Dialog::BUTTONS_FOOTER);
  // With default insets and padding a lone button keeps 24 px margins: x = 100 + 24 = 124, width =
  // 400 - 48 = 352, y = 50 + 200 - 24 - 24 = 202.
  one->Resize(100, 50, 400, 200);
  EXPECT_EQ(one->mYesButton->GetRect(), Rect(124, 202, 352, 24));
}

TEST_F(DialogTest, PreferredHeightCountsEachPart) {
  // Fonts: height 14, ascent padding 0, line spacing 16. Insets: 24 on every side.
  struct Case {
    // Worked sums: 48 is the two 24 px insets. A header adds the font height 14, footer text adds
    // an 8 px gap plus one 16 px line, and a button row adds its 24 px height plus an 8 px gap.
    const char* what;
    std::string header, lines, footer;
    int mode;
    int expected;
  };
  const Case cases[] = {
      {"nothing", "", "", "", Dialog::BUTTONS_NONE, 48},
      {"header", "H", "", "", Dialog::BUTTONS_NONE, 48 + 14},
      {"header and footer", "H", "", "F", Dialog::BUTTONS_NONE, 48 + 14 + 8 + 16},
      {"header and buttons", "H", "", "", Dialog::BUTTONS_YES_NO, 48 + 14 + 8 + 24 + 8},
      {"buttons only", "", "", "", Dialog::BUTTONS_YES_NO, 48 + 24 + 8},
      {"footer on a button is not text", "", "", "F", Dialog::BUTTONS_FOOTER, 48 + 24 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog dialog(nullptr, nullptr, 1, true, c.header, c.lines, c.footer, c.mode);
    // Adding the dialog gives it the fixture host's fonts; with no host only the insets count, as
    // the last case of the next test shows.
    mManager.AddWidget(&dialog);
    EXPECT_EQ(dialog.GetPreferredHeight(300), c.expected);
    mManager.RemoveWidget(&dialog);
  }

  // Body text: each wrapped line adds the line spacing.
  Dialog body(nullptr, nullptr, 1, true, "", "aaaa bbbb cccc dddd", "", Dialog::BUTTONS_NONE);
  mManager.AddWidget(&body);
  // At width 1000 the body fits on one line, which serves as the baseline for the wrapped cases.
  const int oneLine = body.GetPreferredHeight(1000);
  // Text width = width - 48 - 4; "aaaa bbbb" is 54 px, so 110 leaves two words a line.
  EXPECT_EQ(body.GetPreferredHeight(52 + 60), oneLine + 16);
  // At 30 px each 24 px word needs its own line: four lines, three more than the baseline.
  EXPECT_EQ(body.GetPreferredHeight(52 + 30), oneLine + 3 * 16);
  // With the offset each extra line costs 16 + 4 = 20, while the baseline line is counted as
  // before.
  body.mLineSpacingOffset = 4;
  EXPECT_EQ(body.GetPreferredHeight(52 + 30), oneLine + 3 * 20) << "extra spacing per line";
  mManager.RemoveWidget(&body);
}

TEST_F(DialogTest, FontsAreAvailableBeforeTheDialogEntersATree) {
  // The application sizes a dialog by its preferred height before adding it.
  Dialog withHost(nullptr, nullptr, 1, true, "H", "", "", Dialog::BUTTONS_NONE, &mListener, &mHost);
  // The last constructor argument supplies the host directly, so the header is measured even
  // though the dialog is in no manager.
  EXPECT_EQ(withHost.GetPreferredHeight(300), 48 + 14);

  struct AppLike : FakeHost, DialogListener {};
  AppLike app;
  app.mFontFactory = [] { return new FakeFont(); };
  // Only the listener is passed; because that object is also a host, the dialog measures with its
  // fonts.
  Dialog viaListener(nullptr, nullptr, 1, true, "H", "", "", Dialog::BUTTONS_NONE, &app);
  EXPECT_EQ(viaListener.GetPreferredHeight(300), 48 + 14)
      << "an application that is both listener and host serves as the host";

  Dialog alone(nullptr, nullptr, 1, true, "H", "", "", Dialog::BUTTONS_NONE);
  EXPECT_EQ(alone.GetPreferredHeight(300), 48) << "without any host there is no font to measure";
}

TEST_F(DialogTest, FooterModeDrawsNoFooterText) {
  // mText is cleared right before Draw, so only this draw's text calls are inspected. In
  // BUTTONS_FOOTER mode the footer is the button's label, not dialog text.
  for (int mode : {Dialog::BUTTONS_NONE, Dialog::BUTTONS_FOOTER}) {
    SCOPED_TRACE(mode);
    auto dialog = Make(mode, "Continue");
    mManager.AddWidget(dialog.get());
    dialog->Resize(0, 0, 300, 200);
    RecordingImage screen(800, 600);
    Graphics g(&screen);
    mText.clear();
    dialog->Draw(&g);
    bool footerDrawn = false;
    for (const auto& call : mText) footerDrawn = footerDrawn || call.mText == "Continue";
    EXPECT_EQ(footerDrawn, mode != Dialog::BUTTONS_FOOTER);
    mManager.RemoveWidget(dialog.get());
  }
}

TEST_F(DialogTest, DraggingStaysWithinEightPixelsOfTheEdges) {
  auto dialog = Make(Dialog::BUTTONS_NONE);
  dialog->Resize(300, 300, 200, 100);
  mManager.AddWidget(dialog.get());
  // The press at (350, 350) is inside the dialog at (300, 300), 200 x 100, and starts a drag.
  mManager.MouseMove(350, 350);
  mManager.MouseDown(350, 350, 1);
  EXPECT_EQ(mHost.mCursor, 2) << "grabbing hand while dragging";
  // The dialog moves by the pointer's delta: (+10, -10) takes it from (300, 300) to (310, 290).
  mManager.MouseMove(360, 340);
  EXPECT_EQ(Point(dialog->mX, dialog->mY), Point(310, 290));
  // Far moves clamp the position so at most 8 px of the dialog leaves the 800 x 600 area: x runs
  // from -8 to 800 - 200 + 8 = 608, and y from -8 to 508.
  mManager.MouseMove(5000, 5000);
  EXPECT_EQ(Point(dialog->mX, dialog->mY), Point(800 - 200 + 8, 600 - 100 + 8));
  mManager.MouseMove(-5000, -5000);
  EXPECT_EQ(Point(dialog->mX, dialog->mY), Point(-8, -8));
  EXPECT_GE(dialog->mDragMouseX, 8);
  EXPECT_GE(dialog->mDragMouseY, 8);
  mManager.MouseUp(-5000, -5000, 1);
  EXPECT_EQ(mHost.mCursor, 0);
  EXPECT_FALSE(dialog->mDragging);

  mManager.MouseMove(dialog->mX + 50, dialog->mY + 50);
  mManager.MouseDown(dialog->mX + 50, dialog->mY + 50, -1);
  EXPECT_FALSE(dialog->mDragging) << "only a left single click drags";
  mManager.MouseUp(dialog->mX + 50, dialog->mY + 50, -1);
  mManager.RemoveWidget(dialog.get());
}

TEST_F(DialogTest, ButtonReleaseAnswersTheDialog) {
  auto dialog = Make(Dialog::BUTTONS_YES_NO);
  mManager.AddWidget(dialog.get());
  dialog->Resize(100, 100, 300, 150);
  mManager.AddModalFloor(dialog.get());
  Click(dialog->mNoButton);
  // The no button reports id 1001, and its release stores that id in mResult.
  EXPECT_EQ(mListener.mLog, (std::vector<std::string>{"Pressed 42 1001", "Released 42 1001"}));
  EXPECT_EQ(dialog->mResult, kDialogButtonNo);
  // Calling the handler directly with an id that belongs to neither button leaves the result
  // unchanged.
  dialog->OnButtonReleased(5);
  EXPECT_EQ(dialog->mResult, kDialogButtonNo) << "foreign ids are ignored";
  mManager.RemoveModalFloor(dialog.get());
  mManager.RemoveWidget(dialog.get());
}

TEST_F(DialogTest, RunUntilAnsweredStepsTheApplication) {
  auto dialog = Make(Dialog::BUTTONS_OK_CANCEL);
  mManager.AddWidget(dialog.get());
  dialog->Resize(100, 100, 300, 150);
  // The hook runs on each application step, and mSteps counts them. The click on the third step
  // answers the dialog, so the loop returns yes after exactly three steps. This run also leaves id
  // 42 in the host's mKilled list.
  mHost.mStep = [&] {
    if (mHost.mSteps == 3) Click(dialog->mYesButton);
    return true;
  };
  EXPECT_EQ(dialog->RunUntilAnswered(true), kDialogButtonYes);
  EXPECT_EQ(mHost.mSteps, 3);
  EXPECT_EQ(mHost.mKilled, std::vector<int>{42});

  auto removed = Make(Dialog::BUTTONS_OK_CANCEL);
  mManager.AddWidget(removed.get());
  // The step counter carries over between runs, so it is reset here.
  mHost.mSteps = 0;
  mHost.mStep = [&] {
    // Removing the dialog from the manager during a step ends the loop after that step with
    // kDialogNoResult.
    if (mHost.mSteps == 2) mManager.RemoveWidget(removed.get());
    return true;
  };
  EXPECT_EQ(removed->RunUntilAnswered(false), kDialogNoResult);
  EXPECT_EQ(mHost.mSteps, 2);

  auto stopped = Make(Dialog::BUTTONS_OK_CANCEL);
  mManager.AddWidget(stopped.get());
  // A step that returns false stops the loop with no answer.
  mHost.mStep = [] { return false; };  // the application is shutting down
  EXPECT_EQ(stopped->RunUntilAnswered(false), kDialogNoResult);
  mManager.RemoveWidget(stopped.get());
  mManager.RemoveWidget(dialog.get());
}

TEST_F(DialogTest, ButtonTextColoursFollowTheDialog) {
  auto dialog = Make(Dialog::BUTTONS_YES_NO);
  // Without a button image the labels default to black; with an image they default to white, and
  // the button height follows the image's 20 px height.
  EXPECT_EQ(dialog->mYesButton->GetColor(ButtonWidget::COLOR_LABEL), Color(0, 0, 0))
      << "without a button image the text is dark";
  // Colours set on the dialog reach both buttons' normal and highlight label colours.
  dialog->SetColor(Dialog::COLOR_BUTTON_TEXT, Color(1, 2, 3));
  dialog->SetColor(Dialog::COLOR_BUTTON_TEXT_HILITE, Color(4, 5, 6));
  for (DialogButton* b : {dialog->mYesButton, dialog->mNoButton}) {
    EXPECT_EQ(b->GetColor(ButtonWidget::COLOR_LABEL), Color(1, 2, 3));
    EXPECT_EQ(b->GetColor(ButtonWidget::COLOR_LABEL_HILITE), Color(4, 5, 6));
  }
  test::SizedImage buttonImage(30, 20);
  Dialog withImage(nullptr, &buttonImage, 1, false, "", "", "", Dialog::BUTTONS_YES_NO);
  EXPECT_EQ(withImage.mYesButton->GetColor(ButtonWidget::COLOR_LABEL), Color(255, 255, 255))
      << "an earlier dialog without an image does not change later ones";
  EXPECT_EQ(withImage.mButtonHeight, 20);
}

}  // namespace
}  // namespace Kivo
