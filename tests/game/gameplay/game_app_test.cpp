// The game application on the built default content (<build>/game), in-process on the
// null platform with a fake clock: start-up, the loading screen while the loading thread
// runs, the click that fades to the main menu, the menu's objects and picture, and Quit;
// screen changes that keep the next screen's effects, a level missing from the content,
// and the game's generator as the scene layer's random source.
// Skipped when the content has not been built (cmake --build <build> --target content).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/dd_image.h"
#include "engine/platform/null/null_platform.h"
#include "engine/audio/music_interface.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/gameplay/game_app.h"
#include "game/gameplay/game_random.h"
#include "game/levels/c_game.h"
#include "game/levels/c_game_bonus.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/scene/scene_math.h"
#include "game/scene/s_obj_sprite.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_map_menu.h"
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
  // Loading ends while the opening fade, which takes every click, is held dark: "Continue"
  // stays hidden until the fade has finished.
  CFade* fade = mApp->GetFade();
  int heldChecks = 0;
  ASSERT_TRUE(RunUntil([&] {
    fade->mState = CFade::kRevealing;
    fade->mFadeAlpha = 255;
    EXPECT_FALSE(clickHere->mVisible) << "shown under the fade";
    return bar->IsFull() && mApp->GetLoadingState() != LOADING_RUNNING && ++heldChecks > 20;
  })) << bar->GetValue();
  ASSERT_TRUE(RunUntil([&] { return clickHere->mVisible; }));
  EXPECT_TRUE(fade->IsFinished());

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
  EXPECT_EQ(mApp->GetLevelsPerLocation(), std::vector<int>(13, 4)) << "thirteen locations of four levels";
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

// Saves an older build left in the game folder are copied into the player's folder on
// the first start and used; the originals stay, the game folder gets nothing new, and a
// later start never copies again.
TEST_F(GameAppTest, OldSavesInTheGameFolderAreCopiedToThePlayersFolderOnce) {
  auto writeOldProfile = [&](const std::string& name) {
    fs::remove(mDir.File("profile.dat"));
    PlayerProfiles profiles;
    profiles.ReadProfiles(mDir.File("profile.dat"));
    ASSERT_TRUE(profiles.CreatePlayer(name, false, true));
    ASSERT_TRUE(profiles.WriteProfiles());
  };
  writeOldProfile("Old");
  const auto oldBytes = fs::file_size(mDir.File("profile.dat"));
  Start(false);
  ASSERT_NE(mApp->Saves().Profiles().CurrentPlayer(), nullptr);
  EXPECT_EQ(mApp->Saves().Profiles().CurrentPlayer()->Name(), "Old");
  // The loading thread ends before the application does.
  ASSERT_TRUE(RunUntil([&] { return mApp->GetLoadingState() != LOADING_RUNNING; }));
  mApp.reset();
  EXPECT_EQ(fs::file_size(mDir.File("profile.dat")), oldBytes) << "the original stays";
  std::vector<std::string> gameFolder;
  for (const auto& entry : fs::directory_iterator(mDir.path()))
    gameFolder.push_back(entry.path().filename().string());
  std::sort(gameFolder.begin(), gameFolder.end());
  EXPECT_EQ(gameFolder, (std::vector<std::string>{"data", "profile.dat"}))
      << "the game wrote into its game folder";
  EXPECT_TRUE(fs::exists(mSaveDir.File("game.log")));

  writeOldProfile("Newer");
  Start(false);
  ASSERT_NE(mApp->Saves().Profiles().CurrentPlayer(), nullptr);
  EXPECT_EQ(mApp->Saves().Profiles().CurrentPlayer()->Name(), "Old")
      << "the old save was copied a second time";
  ASSERT_TRUE(RunUntil([&] { return mApp->GetLoadingState() != LOADING_RUNNING; }));
}

// With a player in "profile.dat" the welcome text greets the current player, and the
// player's volumes are taken.
TEST_F(GameAppTest, MainMenuGreetsTheCurrentPlayer) {
  {
    PlayerProfiles profiles;
    profiles.ReadProfiles(mSaveDir.File("profile.dat"));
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


// [SECTION] Screen changes, the level catalogue and the random source

// Exposes the level counts the loading thread filled, so a test can offer a level that
// the content lacks.
class CatalogueTestApp : public GameTestApp {
 public:
  using GameTestApp::GameTestApp;
  void SetLevelsPerLocation(std::vector<int> levels) { mLevelsPerLocation = std::move(levels); }
};

class ScreenChangeTest : public GameFixture<CatalogueTestApp> {
 protected:
  // Emitters of the effect `name` that still emit or wait (time left not 0).
  int RunningEmitters(const char* name) {
    EffectTemplate* effect = mApp->GetEffect(name);
    if (effect == nullptr || effect->mRecords.empty()) return -1;
    const Kivo::EmitterRecord* first = effect->mRecords.data();
    const Kivo::EmitterRecord* end = first + effect->mRecords.size();
    int count = 0;
    for (const CEmmiter& emitter : GetParticleSystem().GetEmitters())
      if (emitter.mInUse && emitter.mTimeLeft > 0 && emitter.mRecord >= first && emitter.mRecord < end)
        ++count;
    return count;
  }
  // Requests the transition and runs the loop until the screens were swapped and the
  // closed screen's deferred deletion has run (a few updates into the reveal).
  void SwitchThroughFade(int newSlot, int closeSlot, int param) {
    mApp->RequestTransition(newSlot, closeSlot, param);
    ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->mState == CFade::kRevealing; }));
    for (int i = 0; i < 3; ++i) mApp->UpdateApp();
  }
};

// The next screen starts its effects while it is built; the closed screen is deleted after
// that update and must not end them (the level's "magicrain2" on every start and replay,
// the map's sparkles after a won level). A restarted puzzle keeps its picture's grid.
TEST_F(ScreenChangeTest, EffectsOfTheNextScreenOutliveTheClosedOne) {
  struct Case {
    const char* what;
    int location, level;  // where the level is started (0-based)
    int newSlot, param;   // the transition requested from the level
    std::vector<const char*> effects;  // must still run in the next screen
  };
  const Case cases[] = {
      {"replaying a hidden-object level", 0, 0, SCREEN_LEVEL, 0, {"magicrain2"}},
      {"the map after a won level", 0, 0, SCREEN_MAP, 1, {"magicrain", "trismall"}},
      {"replaying a swap puzzle (Start over)", 0, 3, SCREEN_LEVEL, 0, {"magicrain2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mApp.reset();
    CBaseMenu* level = StartAtLevel(&mNullPlatform, c.location, c.level);
    ASSERT_NE(level, nullptr);
    SwitchThroughFade(c.newSlot, SCREEN_LEVEL, c.param);
    CBaseMenu* next = mApp->GetScreen(c.newSlot);
    ASSERT_NE(next, nullptr);
    for (const char* effect : c.effects)
      EXPECT_GT(RunningEmitters(effect), 0) << effect << " ended with the closed screen";
    if (auto* bonus = dynamic_cast<CGameBonus*>(next)) {
      auto* sprite = dynamic_cast<sObjSprite*>(bonus->Find("sprGame"));
      ASSERT_NE(sprite, nullptr);
      ASSERT_NE(sprite->mImage, nullptr);
      EXPECT_EQ(sprite->mImage->mNumCols, bonus->mNumQuad)
          << "the closed puzzle gave its picture's grid back over the restarted one";
      EXPECT_EQ(sprite->mImage->mNumRows, bonus->mNumQuad);
    }
  }
}

// A position with no level record in the content is reported and shows the map.
TEST_F(ScreenChangeTest, MissingLevelRecordIsReportedAndShowsTheMap) {
  ASSERT_TRUE(StartGame(mNullPlatform));
  ASSERT_TRUE(RunUntil([&] { return mApp->GetLoadingState() != LOADING_RUNNING; },
                       std::chrono::seconds(120)));
  PlayerProfiles& profiles = mApp->Saves().Profiles();
  ASSERT_TRUE(profiles.CreatePlayer("Tester", false, false));
  // The catalogue promises a fifth level in the first location; the content has none.
  mApp->SetLevelsPerLocation({5, 4, 4, 4});
  profiles.CurrentPlayer()->level = 4;
  testing::internal::CaptureStderr();
  mApp->RequestTransition(SCREEN_LEVEL, SCREEN_LOADING, 0);
  const bool switched = RunUntil([&] { return mApp->GetFade()->mState == CFade::kRevealing; });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(switched);
  EXPECT_EQ(mApp->GetScreen(SCREEN_LEVEL), nullptr);
  EXPECT_EQ(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr) << "not dropped to the main menu";
  EXPECT_NE(dynamic_cast<CMapMenu*>(mApp->GetScreen(SCREEN_MAP)), nullptr) << "the map instead";
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAP) << "the map gets the focus after the fade";
  EXPECT_NE(err.find("Level15"), std::string::npos) << "stderr: " << err;
  EXPECT_NE(err.find("LevelBonus15"), std::string::npos) << "stderr: " << err;
}

// Alt+R (developer keys on) reloads the tables while a level or a menu shows: the screen
// is built again from the new tables, nothing borrowed from the old ones is kept (the
// sanitizer build catches a stale image or effect record), and the game runs on.
TEST_F(ScreenChangeTest, ReloadRebuildsTheShowingScreenFromFreshTables) {
  CBaseMenu* level = StartAtLevel(&mNullPlatform, 0, 0);
  ASSERT_NE(level, nullptr);
  const uint32_t generation = GetDataTables().GetGeneration();
  mApp->ReloadContent();
  EXPECT_NE(GetDataTables().GetGeneration(), generation) << "the tables were read again";
  CBaseMenu* again = mApp->GetScreen(SCREEN_LEVEL);
  ASSERT_NE(again, nullptr) << "the level shows again";
  EXPECT_NE(dynamic_cast<CGame*>(again), nullptr);
  EXPECT_GT(RunningEmitters("magicrain2"), 0) << "the rebuilt level started its effect from the reloaded template";
  EffectTemplate* fw1 = mApp->GetEffect("fw1");
  ASSERT_NE(fw1, nullptr);
  for (Kivo::DDImage* image : fw1->mImages) EXPECT_NE(image, nullptr) << "effect images from the new tables";
  for (int i = 0; i < 200; ++i) {
    mApp->UpdateApp();
    mApp->DrawFrame();
  }
  // From the map as well: the map is built again.
  SwitchThroughFade(SCREEN_MAP, SCREEN_LEVEL, 0);
  mApp->ReloadContent();
  EXPECT_NE(dynamic_cast<CMapMenu*>(mApp->GetScreen(SCREEN_MAP)), nullptr);
  EXPECT_EQ(mApp->GetScreen(SCREEN_LEVEL), nullptr);
  for (int i = 0; i < 50; ++i) mApp->UpdateApp();
}

// Leaves and particles draw from the game's generator: every draw advances its state as
// RandomRange does, and the game's destruction gives the scene layer its stand-in back.
TEST_F(ScreenChangeTest, SceneDrawsAdvanceTheGamesGenerator) {
  CBaseMenu* level = StartAtLevel(&mNullPlatform, 0, 0);
  ASSERT_NE(level, nullptr);
  GameRandom expected;
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    mApp->Random().Seed(seed);
    expected.Seed(seed);
    const float got = SceneRandomRange(0, 1);
    EXPECT_EQ(got, expected.RandomRange(0, 1)) << "seed " << seed;
    EXPECT_EQ(mApp->Random().GetState(), expected.GetState()) << "seed " << seed;
    EXPECT_EQ(SceneRandomRange(3, 3), 3.0f) << "an empty span draws nothing";
    EXPECT_EQ(mApp->Random().GetState(), expected.GetState()) << "seed " << seed;
  }
  // Particles born in an update sample their shapes from the game's sequence.
  ResetParticles();
  ASSERT_NE(SpawnEffect(*mApp->GetEffect("fw1"), 400, 300), nullptr);
  mApp->Random().Seed(42);
  for (int i = 0; i < 200 && GetParticleSystem().GetLiveCount() == 0; ++i) UpdateParticles();
  ASSERT_GT(GetParticleSystem().GetLiveCount(), 0);
  EXPECT_NE(mApp->Random().GetState(), 42u) << "particle births draw from the game's generator";
  ResetParticles();
  mApp.reset();
  const float standIn = SceneRandomRange(0, 1);
  EXPECT_GE(standIn, 0.0f);
  EXPECT_LT(standIn, 1.0f);
}

// Records the music calls: "in <track> <loop|once>" and "out <track> <stop|keep>".
class RecordingMusic : public MusicInterface {
 public:
  void FadeIn(int track, int offset, double speed, bool noLoop) override {
    (void)offset;
    (void)speed;
    mCalls.push_back("in " + std::to_string(track) + (noLoop ? " once" : " loop"));
  }
  void FadeOut(int track, bool stopWhenSilent, double speed) override {
    (void)speed;
    mCalls.push_back("out " + std::to_string(track) + (stopWhenSilent ? " stop" : " keep"));
  }
  std::vector<std::string> mCalls;
};

class MusicTestApp : public GameTestApp {
 public:
  using GameTestApp::GameTestApp;
  MusicInterface* CreateMusicInterface() override {
    mMusic = new RecordingMusic();
    return mMusic;
  }
  RecordingMusic* mMusic = nullptr;  // owned by the engine application
};

class MusicTest : public GameFixture<MusicTestApp> {};

// Each level plays the track of its location (1, 2, 3, then again from 1), looping, and the
// menu track stops; leaving for the menu fades that track out and the menu track (0) in.
TEST_F(MusicTest, LevelsPlayTheTrackOfTheirLocationAndTheMenuTrackReturns) {
  ASSERT_NE(StartAtLevel(&mNullPlatform, 0, 0), nullptr);
  ASSERT_NE(mApp->mMusic, nullptr);
  struct Case { int location; const char* track; };
  for (const Case& c : {Case{0, "1"}, Case{1, "2"}, Case{2, "3"}, Case{3, "1"}}) {
    mApp->Saves().Profiles().CurrentPlayer()->location = c.location;
    mApp->Saves().Profiles().CurrentPlayer()->level = 0;
    mApp->mMusic->mCalls.clear();
    mApp->SwitchScreen(SCREEN_LEVEL, SCREEN_LEVEL, 0);
    ASSERT_NE(mApp->GetScreen(SCREEN_LEVEL), nullptr);
    // The level fades its track in as it is built; StartLevel then stops the menu track.
    EXPECT_EQ(mApp->mMusic->mCalls,
              (std::vector<std::string>{std::string("in ") + c.track + " loop", "out 0 stop"}))
        << "location " << c.location;
    mApp->mMusic->mCalls.clear();
    mApp->PlayMenuMusic();
    EXPECT_EQ(mApp->mMusic->mCalls,
              (std::vector<std::string>{std::string("out ") + c.track + " stop", "in 0 loop"}))
        << "location " << c.location;
    mApp->UpdateApp();  // the replaced level is deleted after the update
  }
}

}  // namespace
}  // namespace Kivo::test
