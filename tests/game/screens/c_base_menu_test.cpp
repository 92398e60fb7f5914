// Redrawing only what changed, on the whole game (null platform, fake clock): once a
// screen has settled, the loop's updates mark nothing and the tree draws nothing; every
// real change (hover, a text, a dialog opening, fading and closing) marks and draws again.
// Skipped when the content has not been built.
#include <gtest/gtest.h>

#include <string>

#include "engine/widgets/widget_manager.h"
#include "game/game_fixture.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"

namespace Kivo::test {
namespace {

// Counts the frames in which the widget tree had something to draw (the manager was
// dirty when the loop came to draw).
class DrawCountingApp : public GameTestApp {
 public:
  using GameTestApp::GameTestApp;
  bool DrawFrame() override {
    if (GetWidgetManager()->mDirty) mTreeDraws++;
    return GameTestApp::DrawFrame();
  }
  int mTreeDraws = 0;
};

class RedrawTest : public GameFixture<DrawCountingApp> {
 protected:
  // Runs the loop for `updates` updates (on the fake clock) and returns the frames the
  // tree drew meanwhile.
  int DrawsDuring(int updates) {
    const int draws = mApp->mTreeDraws;
    const int target = mApp->GetUpdateCount() + updates;
    while (mApp->GetUpdateCount() < target && !mApp->IsShutDown()) mApp->UpdateApp();
    return mApp->mTreeDraws - draws;
  }
  // Runs until the current fade has finished and the screen had a second to settle.
  void Settle() {
    ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); })) << "the fade never ended";
    DrawsDuring(100);
  }
  // Game started, "Continue" offered on the loading screen, settled.
  CBaseMenu* LoadingScreen() {
    if (!StartGame(mNullPlatform)) return nullptr;
    EXPECT_TRUE(RunUntil([&] { return mApp->GetLoadingState() == LOADING_SHOWN; },
                         std::chrono::seconds(120)));
    Settle();
    return mApp->GetScreen(SCREEN_LOADING);
  }
};

TEST_F(RedrawTest, StillLoadingScreenDrawsNothingUntilSomethingChanges) {
  CBaseMenu* screen = LoadingScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(DrawsDuring(300), 0) << "three seconds of a still loading screen draw nothing";

  // Hover: the pointer on "Continue" changes the button's frame.
  sObj* button = screen->Find("btnClickHere");
  ASSERT_NE(button, nullptr);
  button->UpdateCenter();
  mApp->TreeMouseMove(static_cast<int>(button->mCenterX), static_cast<int>(button->mCenterY));
  EXPECT_GE(DrawsDuring(4), 1) << "the pointer entering the button redraws";
  EXPECT_EQ(DrawsDuring(200), 0) << "the pointer resting on the button draws nothing more";

  // A text changed by the game outside any input event is seen by the next check.
  sObjText* text = nullptr;
  for (auto& object : screen->Objects())
    if (auto* t = dynamic_cast<sObjText*>(object.get()); t != nullptr && t->mVisible && t->mFont != nullptr)
      text = t;
  ASSERT_NE(text, nullptr) << "the loading screen shows a text";
  text->mText += " (changed)";
  EXPECT_EQ(DrawsDuring(2), 1) << "a changed text draws once within two updates";
  EXPECT_EQ(DrawsDuring(200), 0);

  // A hidden object, likewise.
  button->SetVisible(false);
  EXPECT_EQ(DrawsDuring(2), 1) << "hiding an object draws once";
  EXPECT_EQ(DrawsDuring(200), 0);
}

TEST_F(RedrawTest, DialogDrawsWhileItFadesAndNothingOnceOpen) {
  CBaseMenu* screen = LoadingScreen();
  ASSERT_NE(screen, nullptr);
  auto* dialog = new CDialogExit(*mApp, "dlgExit", kDialogExitId);
  dialog->Show();
  // The opening fade (backdrop and opacity step on every update) draws on every update.
  EXPECT_EQ(DrawsDuring(20), 20) << "the opening fade draws every update";
  ASSERT_TRUE(RunUntil([&] { return dialog->GetAnimation().mDirection == 0; })) << "never opened";
  DrawsDuring(4);
  EXPECT_EQ(DrawsDuring(300), 0) << "an open dialog over a still screen draws nothing";

  // Closing: fades (draws), then the screen below is shown again (draws), then rests.
  dialog->OnClick("btnNo");
  EXPECT_EQ(DrawsDuring(10), 10) << "the closing fade draws every update";
  ASSERT_TRUE(RunUntil([&] { return mApp->GetWidgetManager()->mBaseModalWidget == nullptr; }))
      << "the dialog never closed";
  DrawsDuring(4);
  EXPECT_EQ(DrawsDuring(300), 0) << "the screen below rests again";
}

TEST_F(RedrawTest, ScreenTransitionDrawsOnEveryUpdate) {
  CBaseMenu* screen = LoadingScreen();
  ASSERT_NE(screen, nullptr);
  mApp->RequestTransition(SCREEN_MAIN_MENU, SCREEN_LOADING, 0);
  // The fade starts on the update after the request; from then on every update draws.
  EXPECT_GE(DrawsDuring(30), 29) << "a running fade draws on every update";
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); }));
  EXPECT_NE(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr);
}

}  // namespace
}  // namespace Kivo::test
