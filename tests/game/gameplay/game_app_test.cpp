// The game application on the built default content (<build>/game), in-process on the
// null platform with a fake clock: start-up, the loading screen while the loading thread
// runs, the click that fades to the main menu, the menu's objects and picture, and Quit.
// Skipped when the content has not been built (cmake --build <build> --target content).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/gameplay/game_app.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/data_tables.h"
#include "game/scene/s_obj_sprite.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"
#include "game/game_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

// Keeps only a count of presented frames (the base keeps every frame).
class CountingPlatform : public NullPlatform {
 public:
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) return false;
    mPresentCount++;
    return true;
  }
  int mPresentCount = 0;
};

using TestGameApp = GameTestApp;

// A game folder of its own (the save files are written there) whose "data" is the
// built content's.
class GameAppTest : public GameFixture<TestGameApp, CountingPlatform> {
 protected:
  // On the null platform (fake clock, software screen: scene sprites, drawn as
  // perspective quads, need the GL display and do not show) or on SDL's offscreen driver
  // (real clock, GL display).
  void Start(bool onGl) {
    Platform* platform = ChoosePlatform(onGl);
    if (platform == nullptr) GTEST_SKIP() << "no SDL video: " << mSdlPlatform->GetLastError();
    ASSERT_TRUE(StartGame(*platform));
  }

  bool MainMenuShown() {
    return mApp->GetScreen(SCREEN_MAIN_MENU) != nullptr && mApp->GetFade()->IsFinished();
  }

  void GoToMainMenu() {
    // Clicks go to the fade while it covers the window: wait for both.
    ASSERT_TRUE(RunUntil([&] {
      return mApp->GetLoadingState() == LOADING_SHOWN && mApp->GetFade()->IsFinished();
    }))
        << "loading never finished: " << Messages();
    CBaseMenu* loading = mApp->GetScreen(SCREEN_LOADING);
    ASSERT_NE(loading, nullptr);
    ClickObject(loading, "btnClickHere");
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }, std::chrono::seconds(60)))
        << "the click on btnClickHere did not lead to the main menu";
  }

};

TEST_F(GameAppTest, LoadingScreenLeadsToMainMenuAndQuitEndsTheApp) {
  Start(true);
  if (IsSkipped()) return;
  // Identity from the record "Main"; the loading screen fades in from black.
  EXPECT_EQ(mApp->GetWidth(), 800);
  EXPECT_EQ(mApp->GetHeight(), 600);
  ASSERT_NE(mApp->GetMainRecord(), nullptr);
  EXPECT_EQ(mApp->GetRegistryKey(), mApp->GetMainRecord()->mNameGame);
  CBaseMenu* loading = mApp->GetScreen(SCREEN_LOADING);
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(mApp->GetFade()->mState, CFade::kRevealing);
  EXPECT_EQ(mApp->GetFade()->mFadeAlpha, 255);
  for (int id = FONT_GENERAL; id <= FONT_TEXT; ++id)
    EXPECT_NE(mApp->GetGameFont(id), nullptr) << GameResourceName(id);
  // The continue button stays hidden until loading has finished.
  sObj* clickHere = loading->Find("btnClickHere");
  ASSERT_NE(clickHere, nullptr);
  EXPECT_FALSE(clickHere->mVisible);

  // The bar follows the loading thread's progress to the end.
  auto* bar = dynamic_cast<sObjProgress*>(loading->Find("loadingBar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(RunUntil([&] { return bar->IsFull(); })) << bar->GetValue();

  GoToMainMenu();
  EXPECT_EQ(mApp->GetScreen(SCREEN_LOADING), nullptr) << "the loading screen is closed";
  for (int i = 0; i < kEffectCount; ++i) {
    EffectTemplate* effect = mApp->GetEffect(kEffectNames[i]);
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->mRecords.empty()) << kEffectNames[i];
  }
  EXPECT_EQ(mApp->GetEffect("nosuch"), nullptr);
  for (int id = SOUND_BTN_CLK; id <= SOUND_CARD_FLIP; ++id)
    EXPECT_GE(mApp->GetGameSound(id), 0) << GameResourceName(id);
  EXPECT_EQ(mApp->GetLevelsPerLocation(), (std::vector<int>{4, 4, 4, 4}));
  CBaseMenu* menu = mApp->GetScreen(SCREEN_MAIN_MENU);
  ASSERT_NE(menu, nullptr);
  for (const char* name : {"btnStart", "btnOptions", "btnCredits", "btnExit", "welcome"})
    EXPECT_NE(menu->Find(name), nullptr) << name;
  // Nobody plays yet: the welcome text is the scene's own.
  auto* welcome = dynamic_cast<sObjText*>(menu->Find("welcome"));
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->mText, GetText(GetProperty(welcome, "_keyText")));
  // ... so the name dialog asks for one; a typed name and Enter create the player.
  ASSERT_TRUE(RunUntil([&] { return mApp->FindDialog(104) != nullptr; }));
  auto* nameDialog = dynamic_cast<CBaseDialog*>(mApp->FindDialog(104));
  ASSERT_NE(nameDialog, nullptr);
  for (char c : std::string("Eve\r")) nameDialog->KeyChar(c);
  ASSERT_TRUE(RunUntil([&] { return mApp->FindDialog(104) == nullptr; }));
  EXPECT_EQ(welcome->mText, GetText(GetProperty(welcome, "_keyText")) + " Eve");

  // The picture: the menu is drawn (not black, not one colour).
  for (int i = 0; i < 4; ++i) mApp->UpdateApp();
  std::vector<uint32_t> argb;
  int width = 0, height = 0;
  ASSERT_TRUE(mApp->CaptureScreen(&argb, &width, &height));
  ASSERT_EQ(width * height, static_cast<int>(argb.size()));
  size_t dark = 0, differing = 0;
  for (uint32_t p : argb) {
    if ((p & 0xFFFFFF) < 0x101010) dark++;
    if (p != argb[argb.size() / 2]) differing++;
  }
  EXPECT_LT(dark, argb.size() / 2) << "the menu is mostly black";
  EXPECT_GT(differing, argb.size() / 10) << "the menu is one flat colour";
  if (const char* out = getenv("KIVO_TEST_OUTPUT_DIR")) {
    fs::create_directories(out);
    EXPECT_TRUE(mApp->SaveScreenshot((fs::path(out) / "game_main_menu.png").string()));
  }

  // Credits: a modal dialog over the menu; two quick clicks on its button close it once,
  // with the first name, after its closing fade.
  ClickObject(menu, "btnCredits");
  auto* credits = dynamic_cast<CBaseDialog*>(mApp->FindDialog(109));
  ASSERT_NE(credits, nullptr) << "btnCredits opens dialog 109";
  ASSERT_TRUE(RunUntil([&] { return credits->GetAnimation().mDirection == 0; }, std::chrono::seconds(60)));
  ClickAt(credits->Find("btnOk"), "btnOk");
  EXPECT_EQ(credits->GetResultName(), "btnOk");
  EXPECT_EQ(credits->GetAnimation().mDirection, 1) << "closing";
  credits->OnClick("second");
  EXPECT_EQ(credits->GetResultName(), "btnOk") << "a click during the closing fade is ignored";
  ASSERT_TRUE(RunUntil([&] { return mApp->FindDialog(109) == nullptr; }, std::chrono::seconds(60)));

  // "btnStart" fades to the map, which replaces the menu; its "btnMenu" leads back.
  ClickObject(menu, "btnStart");
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); }, std::chrono::seconds(60)));
  ASSERT_NE(mApp->GetScreen(SCREEN_MAP), nullptr);
  EXPECT_EQ(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr);
  ClickObject(mApp->GetScreen(SCREEN_MAP), "btnMenu");
  ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }, std::chrono::seconds(60)));
  EXPECT_EQ(mApp->GetScreen(SCREEN_MAP), nullptr);

  // Quit: the exit dialog asks; "btnYes" lets the fade cover, then the application shuts down.
  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnExit");
  auto* exitDialog = dynamic_cast<CBaseDialog*>(mApp->FindDialog(100));
  ASSERT_NE(exitDialog, nullptr) << "btnExit opens dialog 100";
  ASSERT_TRUE(RunUntil([&] { return exitDialog->GetAnimation().mDirection == 0; }));
  ClickAt(exitDialog->Find("btnYes"), "btnYes");
  EXPECT_FALSE(mApp->IsShutDown()) << "the fade covers the window first";
  ASSERT_TRUE(RunUntil([&] { return mApp->IsShutDown(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(mApp->mMessages.empty()) << Messages();
}

// With a player in "profile.dat" the welcome text greets the current player, and the
// player's volumes are taken.
TEST_F(GameAppTest, MainMenuGreetsTheCurrentPlayer) {
  {
    PlayerProfiles profiles;
    profiles.ReadProfiles(mDir.File("profile.dat"));
    ASSERT_TRUE(profiles.CreatePlayer("Ann", false, true));
    profiles.CurrentPlayer()->musicVolume = 0.25f;
    ASSERT_TRUE(profiles.WriteProfiles());
  }
  Start(false);
  EXPECT_NEAR(mApp->GetMusicVolume(), 0.25, 1e-6);
  GoToMainMenu();
  auto* welcome = dynamic_cast<sObjText*>(mApp->GetScreen(SCREEN_MAIN_MENU)->Find("welcome"));
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->mText, GetText(GetProperty(welcome, "_keyText")) + " Ann");
}

}  // namespace
}  // namespace Kivo::test
