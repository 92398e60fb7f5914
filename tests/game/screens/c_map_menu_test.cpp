// The map screen and the win screen inside the running game on the built default content
// (<build>/game): null platform, fake clock, loading thread. The profile and best times
// are written into the game folder before start-up. Skipped when the content has not
// been built (cmake --build <build> --target content).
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
#include "game/persistence/best_times.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_map_menu.h"
#include "game/screens/c_menu_win.h"
#include "game/game_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

using MapTestApp = GameTestApp;

struct Progress {
  int location, reachedLocation, level, reachedLevel;
};

class MapMenuTest : public GameFixture<MapTestApp> {
 protected:
  // One player "Ann" at `progress` in "profile.dat"; best times in "data.dat".
  void WriteSaves(Progress progress, const std::vector<BestTimeRecord>& times = {}) {
    PlayerProfiles profiles;
    profiles.ReadProfiles(mSaveDir.File("profile.dat"));
    ASSERT_TRUE(profiles.CreatePlayer("Ann", false, true));
    PlayerRecord* player = profiles.CurrentPlayer();
    player->location = progress.location;
    player->reachedLocation = progress.reachedLocation;
    player->level = progress.level;
    player->reachedLevel = progress.reachedLevel;
    ASSERT_TRUE(profiles.WriteProfiles());
    BestTimeList list;
    list.ReadBestTimes(mSaveDir.File("data.dat"));
    for (const BestTimeRecord& record : times) ASSERT_TRUE(list.AddBestTime(record));
    ASSERT_TRUE(list.WriteBestTimes());
  }

  // Starts the game and runs it until the loading screen has finished. onGl: SDL's
  // offscreen driver with the GL display (real clock), else the null platform.
  void Start(bool onGl = false) {
    Platform* platform = ChoosePlatform(onGl);
    if (platform == nullptr) GTEST_SKIP() << "no SDL video: " << mSdlPlatform->GetLastError();
    ASSERT_TRUE(StartGame(*platform));
    ASSERT_TRUE(RunUntil([&] {
      return mApp->GetLoadingState() == LOADING_SHOWN && mApp->GetFade()->IsFinished();
    })) << "loading never finished";
    ASSERT_EQ(mApp->GetLevelsPerLocation(), std::vector<int>(13, 4)) << "thirteen locations of four levels";
  }

  bool Shown(int slot) { return mApp->GetScreen(slot) != nullptr && mApp->GetFade()->IsFinished(); }

  // Fades from the loading screen to the map; won: entered after a won level.
  CMapMenu* EnterMap(bool won) {
    mApp->RequestTransition(SCREEN_MAP, SCREEN_LOADING, won ? 1 : 0);
    // Sanitizer builds draw slowly: the fade may take minutes of real time there.
    if (!RunUntil([&] { return Shown(SCREEN_MAP); }, std::chrono::seconds(300))) return nullptr;
    return dynamic_cast<CMapMenu*>(mApp->GetScreen(SCREEN_MAP));
  }

  const PlayerRecord& Player() { return *mApp->Saves().Profiles().CurrentPlayer(); }

  // The current player as "profile.dat" holds it now (the game still running).
  Progress ProgressOnDisk() {
    PlayerProfiles stored;
    stored.ReadProfiles(mSaveDir.File("profile.dat"));
    const PlayerRecord* p = stored.CurrentPlayer();
    if (p == nullptr) return {-1, -1, -1, -1};
    return {p->location, p->reachedLocation, p->level, p->reachedLevel};
  }
  static std::string Describe(Progress p) {
    return std::to_string(p.location) + "/" + std::to_string(p.reachedLocation) + " level " +
           std::to_string(p.level) + "/" + std::to_string(p.reachedLevel);
  }

  std::string Text(CMapMenu* map, const std::string& name) {
    auto* text = dynamic_cast<sObjText*>(map->Find(name));
    return text != nullptr ? text->mText : "<missing " + name + ">";
  }

  // Per item: 'L' locked (disabled), 'o' open; '*' marks the highlighted one.
  std::string ItemStates(CMapMenu* map) {
    std::string states;
    for (auto& item : map->mSlide->mItems) {
      auto* check = dynamic_cast<sObjCheck*>(item.get());
      if (check == nullptr) return "<not a check box>";
      states += check->mState == sObjCheck::kDisabled ? 'L' : (check->mHighlight ? '*' : 'o');
    }
    return states;
  }

  // Per level button: 'x' disabled, '#' selected (its picture shown), '.' open.
  std::string ButtonStates(CMapMenu* map) {
    std::string states;
    for (sObjButton* button : map->mLevelButtons) {
      if (button == nullptr) return "<missing button>";
      if (button->mState == sObjButton::kDisabled)
        states += button->mAlpha == 100 ? 'x' : '?';
      else
        states += button->mFrameOfState[sObjButton::kNormal] == 1 ? '#' : '.';
    }
    return states;
  }

  static BestTimeRecord Record(int location, int level, const char* name, uint32_t ms) {
    BestTimeRecord record{};
    record.location = location;
    record.level = level;
    record.SetName(name);
    record.timeMs = ms;
    return record;
  }

};

// The carousel, the level buttons and the selection follow the player's progress; the
// arrows, the slider and the level buttons change the selection within what is unlocked.
TEST_F(MapMenuTest, ShowsUnlockedStateAndMovesTheSelection) {
  WriteSaves({2, 2, 1, 1}, {Record(2, 1, "Bob", 61500)});
  Start();
  CMapMenu* map = EnterMap(false);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->mSlide, nullptr);
  ASSERT_EQ(map->mSlide->mItems.size(), 13u) << "every location item moves into the carousel";
  EXPECT_EQ(map->Find("1stage"), nullptr) << "items leave the screen's own list";
  EXPECT_EQ(ItemStates(map), "oo*LLLLLLLLLL");
  EXPECT_EQ(map->mSlide->mSelected, 2);
  EXPECT_EQ(ButtonStates(map), ".#xx");
  EXPECT_EQ(Text(map, "txtGlava"), GetText("article") + " 3");
  EXPECT_EQ(Text(map, "txtEpisode"), GetText("episode") + " 2");
  EXPECT_EQ(Text(map, "txtTime2"), "01 : 01");
  EXPECT_EQ(Text(map, "txtName2"), "Bob");
  EXPECT_FALSE(map->Find("txtTime1")->mVisible) << "no result without a won level";
  EXPECT_EQ(map->mText, GetText("txtLev31")) << "description keys use the 0-based level";

  // A disabled level button ignores the click; an open one selects its level.
  map->OnClick("btnLev1");
  EXPECT_EQ(Player().level, 0);
  EXPECT_EQ(ButtonStates(map), "#.xx");
  EXPECT_EQ(Text(map, "txtTime2"), GetText("no_record"));
  EXPECT_EQ(Text(map, "txtName2"), GetText("no_record"));

  // Another location starts at its first level with all four levels open.
  map->OnClick("btnLeft");
  EXPECT_EQ(Player().location, 1);
  EXPECT_EQ(Player().level, 0);
  EXPECT_EQ(ItemStates(map), "o*oLLLLLLLLLL");
  EXPECT_EQ(ButtonStates(map), "#...");
  // Back to the location left: the level chosen there returns.
  map->OnClick("btnRight");
  EXPECT_EQ(Player().location, 2);
  EXPECT_EQ(Player().level, 0);
  // Nothing lies beyond the furthest location: the arrow and the slider stop there.
  map->OnClick("btnRight");
  EXPECT_EQ(Player().location, 2);
  map->OnValue("progressBar", 0.9f);
  EXPECT_EQ(Player().location, 2);
  EXPECT_EQ(map->mSlide->mSelected, 2);
  EXPECT_FLOAT_EQ(map->mProgress->mTarget, map->mSlide->GetFraction()) << "the slider snaps back";
  map->OnValue("progressBar", 0.0f);
  EXPECT_EQ(Player().location, 0);
  // A click on a location item selects it.
  map->OnSlide("2stage", 1);
  EXPECT_EQ(Player().location, 1);
  EXPECT_TRUE(mApp->mMessages.empty());
}

// "btnContinue" asks for the level slot (the selected level); "btnMenu" for the menu.
TEST_F(MapMenuTest, ContinueRequestsTheLevelSlot) {
  WriteSaves({0, 1, 2, 0});
  Start();
  CMapMenu* map = EnterMap(false);
  ASSERT_NE(map, nullptr);
  map->OnClick("btnContinue");
  EXPECT_EQ(mApp->GetFade()->mState, CFade::kCovering);
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_LEVEL);
  EXPECT_EQ(mApp->GetFade()->mCloseSlot, SCREEN_MAP);
  EXPECT_EQ(Player().location, 0);
  EXPECT_EQ(Player().level, 2) << "the level chosen on the map is the one started";
  map->OnClick("btnMenu");
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAIN_MENU);
  ASSERT_TRUE(RunUntil([&] { return Shown(SCREEN_MAIN_MENU); }));
  EXPECT_EQ(mApp->GetScreen(SCREEN_MAP), nullptr);
}

// Progress stored past the end of the catalogue (an older profile, a changed catalogue)
// is shown at the nearest place that exists, and "btnContinue" starts that level.
TEST_F(MapMenuTest, ProgressPastTheCatalogueShowsTheLastValidLevelAndPlaysIt) {
  struct Case {
    const char* what;
    Progress stored, shown;
  };
  const Case cases[] = {
      {"level past its location", {0, 0, 7, 7}, {0, 0, 3, 3}},
      {"location past the map", {14, 14, 1, 2}, {12, 12, 1, 2}},
      {"both past the end", {16, 20, 5, 9}, {12, 12, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mApp.reset();
    fs::remove(mSaveDir.File("profile.dat"));
    WriteSaves(c.stored);
    Start();
    CMapMenu* map = EnterMap(false);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Player().location, c.shown.location);
    EXPECT_EQ(Player().reachedLocation, c.shown.reachedLocation);
    EXPECT_EQ(Player().level, c.shown.level);
    EXPECT_EQ(Player().reachedLevel, c.shown.reachedLevel);
    EXPECT_EQ(map->mSlide->mSelected, c.shown.location);
    map->OnClick("btnContinue");
    ASSERT_TRUE(RunUntil([&] { return Shown(SCREEN_LEVEL) || Shown(SCREEN_MAIN_MENU); }));
    EXPECT_NE(mApp->GetScreen(SCREEN_LEVEL), nullptr) << "the selected level starts";
    EXPECT_EQ(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr) << "not dropped to the main menu";
  }
}

// After a won level: 2 s with input ignored, then the result, the best time and the
// progress; the next level of the same location is selected.
TEST_F(MapMenuTest, WonLevelRecordsTimeAndAdvancesAfterTheDelay) {
  WriteSaves({0, 0, 1, 1}, {Record(0, 1, "Bob", 80000)});
  Start();
  mApp->SetPlayTimeMs(75999);
  CMapMenu* map = EnterMap(true);
  ASSERT_NE(map, nullptr);
  // The fade took 102 updates of the 200: the result is still pending.
  EXPECT_FALSE(map->mResultApplied);
  EXPECT_FALSE(map->mInfoReady);
  map->OnClick("btnContinue");
  EXPECT_TRUE(mApp->GetFade()->IsFinished()) << "input is ignored until the result is applied";
  EXPECT_EQ(Player().level, 1);

  ASSERT_TRUE(RunUntil([&] { return map->mResultApplied; }));
  EXPECT_TRUE(map->mInfoReady);
  EXPECT_EQ(Player().level, 2);
  EXPECT_EQ(Player().reachedLevel, 2);
  EXPECT_EQ(Player().location, 0);
  EXPECT_EQ(ButtonStates(map), "..#x");
  EXPECT_EQ(Text(map, "txtTime1"), "01 : 15");
  EXPECT_EQ(Text(map, "txtName1"), "Ann");
  EXPECT_EQ(Text(map, "txtGlava1"), GetText("article") + " 1");
  EXPECT_EQ(Text(map, "txtEpisode1"), GetText("episode") + " 2");
  EXPECT_EQ(Describe(ProgressOnDisk()), Describe({0, 0, 2, 2}))
      << "the advanced progress is written at once, not only at exit";
  // The faster time replaced Bob's record, and the file holds it.
  BestTimeList stored;
  ASSERT_TRUE(stored.ReadBestTimes(mSaveDir.File("data.dat")));
  ASSERT_EQ(stored.Records().size(), 1u);
  EXPECT_EQ(stored.Records()[0].timeMs, 75999u);
  EXPECT_EQ(stored.Records()[0].Name(), "Ann");
  EXPECT_TRUE(mApp->mMessages.empty());

  // The result stays under its heading until the player picks another scene; it does not
  // belong to that scene's time.
  const char* result[] = {"txtResult", "txtGlava1", "txtEpisode1", "txtTime1", "txtName1"};
  for (const char* name : result) {
    ASSERT_NE(map->Find(name), nullptr) << name;
    EXPECT_TRUE(map->Find(name)->mVisible) << name;
  }
  map->OnClick("btnLev1");
  EXPECT_EQ(Player().level, 0);
  for (const char* name : result) EXPECT_FALSE(map->Find(name)->mVisible) << name;
}

// Replaying an earlier level of the furthest location and winning it sets reachedLevel
// to the next level (the later buttons close again); an equal time keeps the record.
TEST_F(MapMenuTest, ReplayedLevelResetsReachedLevelAndEqualTimeKeepsRecord) {
  WriteSaves({1, 1, 0, 3}, {Record(1, 0, "Bob", 30000)});
  Start();
  mApp->SetPlayTimeMs(30000);
  CMapMenu* map = EnterMap(true);
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(RunUntil([&] { return map->mResultApplied; }));
  EXPECT_EQ(Player().level, 1);
  EXPECT_EQ(Player().reachedLevel, 1);
  EXPECT_EQ(ButtonStates(map), ".#xx");
  const BestTimeRecord* record = mApp->Saves().BestTimes().FindBestTime(1, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Name(), "Bob");
}

// The last level of a location unlocks the next one: its picture pulses until the
// result is applied, then the carousel moves there and the item opens.
TEST_F(MapMenuTest, LastLevelOfALocationUnlocksTheNext) {
  WriteSaves({0, 0, 3, 3});
  Start();
  mApp->SetPlayTimeMs(5000);
  CMapMenu* map = EnterMap(true);
  ASSERT_NE(map, nullptr);
  EXPECT_NE(map->mBlinkState, 0);
  EXPECT_EQ(map->mUnlockItem, 1);
  EXPECT_NE(map->mUnlockImage, nullptr);
  EXPECT_EQ(ItemStates(map).substr(0, 3), "*LL");
  ASSERT_TRUE(RunUntil([&] { return map->mResultApplied && map->mBlinkState == 0; }));
  EXPECT_EQ(Player().location, 1);
  EXPECT_EQ(Player().reachedLocation, 1);
  EXPECT_EQ(Player().level, 0);
  EXPECT_EQ(Player().reachedLevel, 0);
  EXPECT_EQ(Describe(ProgressOnDisk()), Describe({1, 1, 0, 0}))
      << "the unlocked location is on disk with the best time it earned";
  EXPECT_NE(mApp->Saves().BestTimes().FindBestTime(0, 3), nullptr);
  EXPECT_EQ(map->mSlide->mSelected, 1);
  EXPECT_EQ(ItemStates(map).substr(0, 3), "o*L");
  EXPECT_EQ(ButtonStates(map), "#xxx");
  auto* item = dynamic_cast<sObjCheck*>(map->mSlide->mItems[1].get());
  EXPECT_EQ(item->mImage, map->mUnlockImage) << "the unlocked item shows its picture";
}

// The last level of the last location: no delay, level 3, and "btnContinue" leads to the
// win screen, whose "btnMenu" returns to the main menu.
TEST_F(MapMenuTest, FinalLevelLeadsToTheWinScreenAndBackToTheMenu) {
  WriteSaves({12, 12, 3, 3});
  Start();
  mApp->SetPlayTimeMs(1000);
  CMapMenu* map = EnterMap(true);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->mGameCompleted);
  EXPECT_TRUE(map->mResultApplied);
  EXPECT_EQ(Player().location, 12);
  EXPECT_EQ(Player().level, 3);
  ASSERT_NE(mApp->Saves().BestTimes().FindBestTime(12, 3), nullptr);
  map->OnClick("btnContinue");
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_WIN);
  ASSERT_TRUE(RunUntil([&] { return Shown(SCREEN_WIN); }));
  auto* win = dynamic_cast<CMenuWin*>(mApp->GetScreen(SCREEN_WIN));
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(mApp->GetScreen(SCREEN_MAP), nullptr);
  EXPECT_NE(win->Find("btnMenu"), nullptr);
  // A candle flame starts on every update whose count is a multiple of 100, not between.
  auto inUse = [] {
    int count = 0;
    for (const CEmmiter& emitter : GetParticleSystem().GetEmitters()) count += emitter.mInUse;
    return count;
  };
  for (int second = 0; second < 2; ++second) {
    while ((win->mUpdateCnt + 1) % 100 != 0) win->Update();
    const int before = inUse();
    win->Update();
    EXPECT_GT(inUse(), before) << "update " << win->mUpdateCnt;
    const int after = inUse();
    for (int i = 0; i < 5; ++i) win->Update();
    EXPECT_LE(inUse(), after) << "no flame between the seconds";
  }
  win->OnClick("sprBack");
  EXPECT_TRUE(mApp->GetFade()->IsFinished()) << "only btnMenu leaves";
  win->OnClick("btnMenu");
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAIN_MENU);
  ASSERT_TRUE(RunUntil([&] { return Shown(SCREEN_MAIN_MENU); }));
  EXPECT_EQ(mApp->GetScreen(SCREEN_WIN), nullptr);
  EXPECT_EQ(Player().level, 3) << "the win screen leaves the progress alone";
  EXPECT_TRUE(mApp->mMessages.empty());
}

// On the GL display the description rolls in as a banner and then stays as a picture in
// its box; the map is drawn (not black). Screenshot "map_menu.png" in KIVO_TEST_OUTPUT_DIR.
TEST_F(MapMenuTest, DrawsTheMapWithItsDescription) {
  WriteSaves({1, 2, 1, 2}, {Record(1, 1, "Bob", 61500)});
  Start(true);
  if (IsSkipped()) return;
  CMapMenu* map = EnterMap(false);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->mDescImage, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !map->mDescActive; }));
  EXPECT_EQ(map->mHeroPic->mAlpha, 255);
  EXPECT_EQ(map->mHeroPicOld->mImage, nullptr) << "the cross-fade has ended";
  for (int i = 0; i < 4; ++i) mApp->UpdateApp();
  std::vector<uint32_t> argb;
  int width = 0, height = 0;
  ASSERT_TRUE(mApp->CaptureScreen(&argb, &width, &height));
  ASSERT_EQ(width * height, static_cast<int>(argb.size()));
  size_t dark = 0;
  for (uint32_t p : argb)
    if ((p & 0xFFFFFF) < 0x101010) dark++;
  EXPECT_LT(dark, argb.size() / 2) << "the map is mostly black";
  // The description box holds text: its pixels are not all alike.
  const SceneQuad& box = map->mDescBox->mQuad;
  std::vector<uint32_t> inBox;
  for (int y = static_cast<int>(box.y1) + 1; y < static_cast<int>(box.y4) && y < height; ++y)
    for (int x = static_cast<int>(box.x1); x < static_cast<int>(box.x2) && x < width; ++x)
      inBox.push_back(argb[static_cast<size_t>(y * width + x)]);
  ASSERT_FALSE(inBox.empty());
  size_t differing = 0;
  for (uint32_t p : inBox)
    if (p != inBox.front()) differing++;
  EXPECT_GT(differing, inBox.size() / 50) << "no description text drawn";
  if (const char* out = getenv("KIVO_TEST_OUTPUT_DIR")) {
    fs::create_directories(out);
    EXPECT_TRUE(mApp->SaveScreenshot((fs::path(out) / "map_menu.png").string()));
  }
  EXPECT_TRUE(mApp->mMessages.empty());
}

}  // namespace
}  // namespace Kivo::test
