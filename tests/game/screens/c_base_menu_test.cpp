// Redrawing only what changed, on the whole game (null platform, fake clock): once a
// screen has settled, the loop's updates mark nothing and the tree draws nothing; every
// real change (hover, a text, a dialog opening, fading and closing) marks and draws again.
// Skipped when the content has not been built.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/widgets/widget_manager.h"
#include "game/game_fixture.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/levels/c_level_screen.h"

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

// A paused level (the window lost focus) shades itself over, then draws nothing until
// it is resumed; resuming lifts the shade again.
TEST_F(RedrawTest, PausedLevelDrawsNothingOnceShaded) {
  auto* level = dynamic_cast<CLevelScreen*>(StartAtLevel(&mNullPlatform, 0, 0));
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); }));
  level->mLevelState = CLevelScreen::kPlaying;  // no goal dialog
  DrawsDuring(50);
  level->SetPaused(true);
  EXPECT_GE(DrawsDuring(20), 10) << "the shade darkens step by step";
  DrawsDuring(100);
  const int shade = level->mPauseShade;
  EXPECT_GT(shade, 100);
  EXPECT_EQ(DrawsDuring(300), 0) << "a shaded, paused level draws nothing";
  EXPECT_EQ(level->mPauseShade, shade);
  level->SetPaused(false);
  EXPECT_GE(DrawsDuring(20), 10) << "resuming lifts the shade";
}

// Partial redraw on the real renderer (SDL's offscreen GL): every frame drawn by
// redrawing only the rectangles that changed must equal, byte for byte, the same frame
// redrawn whole. Each step runs one update and, when the tree asks for a frame, draws
// it partially and captures the draw buffer, then redraws everything and captures again. A scripted pointer walks over the
// screen (hover fades, the level's pointer-following parts) while the level's clock runs.
class PartialRedrawTest : public GameFixture<GameTestApp> {
 protected:
  struct Totals {
    int steps = 0;
    int partialSteps = 0;  // steps that redrew less than the whole screen, but something
    long long partialPixels = 0;
    long long wholePixels = 0;
  };

  // Runs `updates` updates with the pointer at points[(i / 25) % count]; fails on the
  // first frame whose partial and whole forms differ.
  Totals Compare(int updates, const std::vector<Point>& points) {
    Totals totals;
    WidgetManager* manager = mApp->GetWidgetManager();
    std::vector<uint32_t> partial, whole;
    int w = 0, h = 0;
    for (int i = 0; i < updates; ++i) {
      if (i % 25 == 0) {
        const Point& p = points[static_cast<size_t>(i / 25) % points.size()];
        manager->MouseMove(p.mX, p.mY);
      }
      manager->UpdateFrame();
      const bool dirty = manager->UpdateFrameFraction(1.0f);
      manager->DrawScreen();
      const long long redrawn = manager->GetLastRedrawPixels();
      if (!dirty) {
        // The loop would not redraw this update either (idle screens mark every second).
        EXPECT_EQ(redrawn, 0) << "update " << i << ": a clean tree draws nothing";
        continue;
      }
      EXPECT_TRUE(mApp->CaptureScreen(&partial, &w, &h));
      manager->MarkTreeDirty();
      manager->DrawScreen();
      EXPECT_TRUE(mApp->CaptureScreen(&whole, &w, &h));
      EXPECT_EQ(manager->GetLastRedrawPixels(), static_cast<long long>(w) * h)
          << "a tree marked dirty redraws the whole screen";
      totals.steps++;
      totals.wholePixels += static_cast<long long>(w) * h;
      totals.partialPixels += redrawn;
      if (redrawn > 0 && redrawn < static_cast<long long>(w) * h) totals.partialSteps++;
      if (partial != whole) {
        EXPECT_EQ(partial.size(), whole.size());
        if (partial.size() != whole.size()) break;
        size_t first = partial.size(), count = 0;
        int left = w, top = h, right = -1, bottom = -1;
        for (size_t k = 0; k < partial.size(); ++k) {
          if (partial[k] == whole[k]) continue;
          if (count++ == 0) first = k;
          const int x = static_cast<int>(k % w), y = static_cast<int>(k / w);
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
        ADD_FAILURE() << "update " << i << ": " << count << " px of the partial frame differ from the whole one, within x "
                      << left << ".." << right << ", y " << top << ".." << bottom << "; first at (" << first % w << ", " << first / w << "): got 0x" << std::hex
                      << partial[first] << ", expected 0x" << whole[first] << std::dec;
        break;
      }
    }
    return totals;
  }
};

TEST_F(PartialRedrawTest, LevelAndMainMenuFramesEqualWholeRedrawsOnGl) {
  Platform* platform = ChoosePlatform(true);
  if (platform == nullptr) GTEST_SKIP() << "no SDL video: " << mSdlPlatform->GetLastError();
  auto* level = dynamic_cast<CLevelScreen*>(StartAtLevel(platform, 0, 0));
  ASSERT_NE(level, nullptr);
  if (!mApp->Is3DAccelerated()) GTEST_SKIP() << "the display is not accelerated";
  level->mLevelState = CLevelScreen::kPlaying;  // no goal dialog
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); })) << "the fade never ended";
  for (int i = 0; i < 201; ++i) level->Update();  // past the start delay: the clock runs

  // The level's opening effect (a shower of particles over the whole picture, about six
  // seconds) while the pointer walks around, then the pointer rests and only the clock,
  // its bar and the ambient objects change.
  const std::vector<Point> walk = {{400, 350}, {120, 80}, {700, 560}, {60, 560}, {420, 300}};
  Compare(600, walk);
  if (HasFailure()) return;
  Totals resting = Compare(300, {{400, 350}});
  EXPECT_GT(resting.partialSteps, 0) << "a level with a resting pointer redraws only parts";
  EXPECT_LT(resting.partialPixels * 4, resting.wholePixels)
      << "a level with a resting pointer redraws less than a quarter of its pixels";
  if (HasFailure()) return;

  // The main menu, hovering its buttons (their glow fades in and out).
  mApp->SwitchScreen(SCREEN_MAIN_MENU, SCREEN_LEVEL, 0);
  ASSERT_TRUE(RunUntil([&] { return mApp->GetScreen(SCREEN_MAIN_MENU) != nullptr &&
                                    mApp->GetFade()->IsFinished(); }))
      << "the main menu never showed";
  CBaseMenu* menu = mApp->GetScreen(SCREEN_MAIN_MENU);
  std::vector<Point> buttons;
  for (auto& object : menu->Objects()) {
    if (object->mName.rfind("btn", 0) != 0 || !object->mVisible) continue;
    object->UpdateCenter();
    buttons.push_back({static_cast<int>(object->mCenterX), static_cast<int>(object->mCenterY)});
    buttons.push_back({10, 10});
  }
  ASSERT_FALSE(buttons.empty()) << "the main menu shows buttons";
  Totals menuTotals = Compare(300, buttons);
  EXPECT_GT(menuTotals.partialSteps, 0) << "hovering a button redraws only a part";
}

}  // namespace
}  // namespace Kivo::test
