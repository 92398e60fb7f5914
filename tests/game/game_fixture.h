// GameFixture: the set-up every in-process game test shares. Each test gets a game folder
// of its own whose "data" links to the built content, the "-changedir=<folder>" switch
// that starts the game in it, a per-user data folder of its own (mSaveDir: the save files
// are written there), a registry store in a third temporary folder, a null platform (of type NullPlatformT, for tests that count
// frames), room for an SDL platform, and the application slot mApp. Tests are skipped
// when the content has not been built (kBuildContentHint says how).
//
// Teardown ends the application first (it writes "profile.dat" into mSaveDir),
// then returns to the working directory the test started in (the game changes into its
// folder). Members are declared so that the platforms outlive the application.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/game_test_app.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/s_obj.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_map_menu.h"
#include "support/temp_dir.h"

namespace Kivo::test {

// How much longer real-time waits may take in this build: the sanitizer build runs the
// game 10 to 40 times slower than the release build (every memory access is checked), and
// RunUntil's limits only guard against a game that never gets there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowBuildFactor = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSlowBuildFactor = 10;
#else
inline constexpr int kSlowBuildFactor = 1;
#endif
#else
inline constexpr int kSlowBuildFactor = 1;
#endif

template <class AppT = GameTestApp, class NullPlatformT = NullPlatform>
class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kGameContent / "data" / "data.dtm"))
      GTEST_SKIP() << "no game data in " << kGameContent << ": " << kBuildContentHint;
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    mOldDir = buffer;
    std::filesystem::create_directory_symlink(kGameContent / "data", mDir.File("data"));
    mChangeDir = "-changedir=" + mDir.File("");
  }
  void TearDown() override {
    mApp.reset();
    if (!mOldDir.empty()) {
      EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
  }

  // Constructs the application on `platform` as the game process would be started in the
  // test's folder (not yet initialised).
  void MakeApp(Platform& platform) {
    const char* argv[] = {"kivo", mChangeDir.c_str()};
    mApp = std::make_unique<AppT>(platform, 2, argv, &mStore);
    mApp->mUserDataDir = mSaveDir.path();
  }

  // The null platform (fake clock, software screen), or SDL's offscreen driver (real
  // clock, GL display) when onGl; null when SDL has no video (mSdlPlatform says why).
  Platform* ChoosePlatform(bool onGl) {
    if (!onGl) return &mNullPlatform;
    mSdlPlatform = std::make_unique<SdlPlatform>();
    if (!mSdlPlatform->Initialize()) return nullptr;
    return mSdlPlatform.get();
  }

  // MakeApp, Initialize and the loading thread started; false (with a failure) when the
  // data could not be read or the start-up shut the application down.
  bool StartGame(Platform& platform) {
    MakeApp(platform);
    EXPECT_TRUE(mApp->IsDataLoaded()) << mApp->GetStartError();
    if (!mApp->IsDataLoaded()) return false;
    mApp->Initialize();
    EXPECT_FALSE(mApp->IsShutDown()) << Messages();
    if (mApp->IsShutDown()) return false;
    mApp->StartLoadingThread();
    return true;
  }

  // Starts the game on `platform`, waits for the loading thread, makes (or, on a second
  // start in the same folder, selects) the player "Tester" at `location`/`level` (0-based)
  // and switches to the level slot. Returns the screen there, or null (with a failure).
  CBaseMenu* StartAtLevel(Platform* platform, int location, int level) {
    if (platform == nullptr || !StartGame(*platform)) return nullptr;
    RunUntil([&] { return mApp->GetLoadingState() != LOADING_RUNNING; }, std::chrono::seconds(120));
    EXPECT_NE(mApp->GetLoadingState(), LOADING_RUNNING) << "loading never finished";
    PlayerProfiles& profiles = mApp->Saves().Profiles();
    if (!profiles.CreatePlayer("Tester", false, false)) profiles.SelectPlayer("Tester");
    EXPECT_NE(profiles.CurrentPlayer(), nullptr);
    if (profiles.CurrentPlayer() == nullptr) return nullptr;
    profiles.CurrentPlayer()->location = location;
    profiles.CurrentPlayer()->level = level;
    mApp->SwitchScreen(SCREEN_LEVEL, SCREEN_LOADING, 0);
    return mApp->GetScreen(SCREEN_LEVEL);
  }

  // After a won level asked for the map: runs the loop until the map has applied the
  // result (best time recorded, progress advanced). Null, with a failure, when it never
  // does.
  CMapMenu* FollowToMapResult() {
    CMapMenu* map = nullptr;
    bool applied = RunUntil([&] {
      map = dynamic_cast<CMapMenu*>(mApp->GetScreen(SCREEN_MAP));
      return map != nullptr && map->mResultApplied;
    }, std::chrono::seconds(300));
    EXPECT_TRUE(applied) << "the map never applied the won level";
    return applied ? map : nullptr;
  }

  // A full click (move, press, release) at the centre of the scene object `name` of
  // `screen`, through the widget tree, with an update after the move and the release.
  void ClickObject(CBaseMenu* screen, const std::string& name) {
    ASSERT_NE(screen, nullptr);
    ClickAt(screen->Find(name), name);
  }
  void ClickAt(sObj* object, const std::string& name) {
    ASSERT_NE(object, nullptr) << name;
    object->UpdateCenter();
    PressAt(static_cast<int>(object->mCenterX), static_cast<int>(object->mCenterY));
  }
  void PressAt(int x, int y) {
    mApp->TreeMouseMove(x, y);
    mApp->UpdateApp();
    mApp->TreeMouseDown(x, y, 1);
    mApp->TreeMouseUp(x, y, 1);
    mApp->UpdateApp();
  }

  // The message box and error texts the application showed, one per line.
  std::string Messages() const {
    std::string all;
    if (mApp)
      for (const std::string& m : mApp->mMessages) all += m + "\n";
    return all;
  }

  // Steps the application's loop until `done` holds; false after `limit` of real time
  // (times kSlowBuildFactor; the loading thread runs in real time while the loop may run
  // on a fake clock) or when the application shut down first.
  template <class Pred>
  bool RunUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit * kSlowBuildFactor;
    while (!done()) {
      if (mApp->IsShutDown() || std::chrono::steady_clock::now() > end) return done();
      mApp->UpdateApp();
    }
    return true;
  }

  TempDir mDir;          // the game folder
  TempDir mSaveDir;      // the per-user data folder: save files, log
  std::string mOldDir;   // working directory before the test; empty when skipped
  std::string mChangeDir;
  NullPlatformT mNullPlatform;
  std::unique_ptr<SdlPlatform> mSdlPlatform;  // outlives mApp (declared before it)
  TempDir mRegistryDir;
  RegistryStore mStore{mRegistryDir.File("user.reg"), "SOFTWARE\\Test"};
  std::unique_ptr<AppT> mApp;
};

}  // namespace Kivo::test
