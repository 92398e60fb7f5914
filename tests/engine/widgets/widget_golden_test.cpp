// Pixel output of the plain (imageless) looks: a dialog frame with its shadow and two
// bevelled buttons, one pressed, drawn by the manager into a memory screen.
#include <gtest/gtest.h>

#include "engine/graphics/memory_image.h"
#include "engine/widgets/button_widget.h"
#include "engine/widgets/dialog.h"
#include "engine/widgets/dialog_button.h"
#include "support/golden.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

TEST(WidgetGoldenTest, PlainDialogAndButtons) {
  test::FakeHost host;
  WidgetManager manager(&host);
  manager.SetMouseMapping(Rect(0, 0, 160, 120), Rect(0, 0, 160, 120));
  MemoryImage screen;
  screen.Create(160, 120);
  manager.SetScreenImage(&screen);

  // An opaque backdrop that the dialog's shadow darkens.
  struct Backdrop : Widget {
    void Draw(Graphics* g) override {
      g->SetColor(Color(40, 90, 160));
      g->FillRect(0, 0, mWidth, mHeight);
    }
  } floor;
  floor.Resize(0, 0, 160, 120);
  manager.AddWidget(&floor);

  Dialog dialog(nullptr, nullptr, 1, true, "", "", "", Dialog::BUTTONS_YES_NO);
  dialog.mContentInsets = Insets{16, 16, 16, 16};
  dialog.Resize(4, 4, 150, 110);
  manager.AddWidget(&dialog);
  manager.MouseMove(dialog.mNoButton->mX + 5, dialog.mNoButton->mY + 5);
  manager.MouseDown(dialog.mNoButton->mX + 5, dialog.mNoButton->mY + 5, 1);  // pressed look
  manager.DrawScreen();

  EXPECT_TRUE(test::MatchesGolden("widgets_plain_dialog", screen.GetBits(), 160, 120, 0));
  manager.MouseUp(dialog.mNoButton->mX + 5, dialog.mNoButton->mY + 5, 1);
  manager.RemoveWidget(&dialog);
  manager.RemoveWidget(&floor);
}

}  // namespace
}  // namespace Kivo
