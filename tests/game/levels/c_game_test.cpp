// The hidden-object level on the built default content, in-process on the null platform
// (logic: finding, misses and the penalty, winning, losing) and on SDL's offscreen GL
// driver (the picture). Skipped when the content has not been built.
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
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/levels/c_game.h"
#include "game/gameplay/game_app.h"
#include "game/scene/data_tables.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/screens/text_banner.h"
#include "game/game_fixture.h"
#include "game/levels/item_points.h"
#include "game/levels/level_steps.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

using LevelTestApp = GameTestApp;

class CGameTest : public GameFixture<LevelTestApp> {
 protected:
  // Starts the game, waits for the loading thread, makes a player at `location`/`level`
  // and switches to the level screen. Returns the level, or null (with a failure). The
  // default is Level12, the first plain level (Level11 is a list level).
  CGame* StartLevelScreen(bool onGl, int location = 0, int level = 1) {
    auto* game = dynamic_cast<CGame*>(StartAtLevel(ChoosePlatform(onGl), location, level));
    EXPECT_NE(game, nullptr) << "StartLevel builds a CGame for Level" << location + 1 << level + 1;
    return game;
  }

  static void Step(CGame* game, int count) { level_test::Step(game, count); }
  static void BeginPlay(CGame* game) { level_test::BeginPlay(game); }

  // A point on an opaque pixel of `item` that no other item still to be found takes.
  static bool PointOn(CGame* game, sObjGameSprite* item, int* x, int* y) {
    return level_test::PointOnItem(game, item, x, y);
  }

  // The list line i (0-based, "txtLine<i + 1>") of the panel, or null.
  static sObj* Line(CGame* game, int i) {
    return FindObject(game->HudObjects(), "txtLine" + std::to_string(i + 1));
  }

  // A point of the play area that hits no item.
  static bool EmptyPoint(CGame* game, int* x, int* y) {
    for (int py = 20; py < 470; py += 7)
      for (int px = 20; px < 780; px += 7) {
        bool hit = false;
        for (auto& object : game->Objects())
          if (auto* item = dynamic_cast<sObjGameSprite*>(object.get()))
            if (item->mVisible && item->HitTest(px, py)) hit = true;
        if (!hit) {
          *x = px;
          *y = py;
          return true;
        }
      }
    return false;
  }

};

TEST_F(CGameTest, ClickOnAnItemFindsItAndEveryItemFoundWinsAndRecordsTheTime) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "Level12");
  ASSERT_FALSE(game->mToFind.empty());
  EXPECT_EQ(game->mFindMode, CGame::kPlain);
  EXPECT_FLOAT_EQ(game->mLevelTimer.total, 7 * 60.0f) << "Level12 lasts seven minutes";
  size_t total = game->mToFind.size();
  sObj* counter = FindObject(game->HudObjects(), "txtNumLeft");
  ASSERT_NE(counter, nullptr);
  EXPECT_NE(dynamic_cast<sObjText*>(counter)->mText.find(std::to_string(total)), std::string::npos)
      << dynamic_cast<sObjText*>(counter)->mText;

  // Clicks during the start delay are ignored.
  sObjGameSprite* first = game->mToFind.front();
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(game, first, &x, &y)) << first->mName;
  game->MouseDown(x, y, 1);
  EXPECT_TRUE(first->mVisible) << "clicks are ignored while the start delay runs";

  BeginPlay(game);
  game->MouseDown(x, y, 1);
  EXPECT_FALSE(first->mVisible) << "the clicked item is found and hidden";
  EXPECT_EQ(game->mToFind.size(), total) << "it stays listed until its copy arrives";
  EXPECT_EQ(game->mCrossAlpha, 0) << "a find is not a miss";
  for (int i = 0; i < 600 && game->mToFind.size() == total; ++i) game->Update();
  ASSERT_EQ(game->mToFind.size(), total - 1) << "the flying copy reached the counter";
  EXPECT_NE(dynamic_cast<sObjText*>(counter)->mText.find(std::to_string(total - 1)), std::string::npos);

  // Every other item, clicked one after the other.
  while (!game->mToFind.empty()) {
    sObjGameSprite* item = nullptr;
    for (sObjGameSprite* candidate : game->mToFind)
      if (candidate->mVisible && PointOn(game, candidate, &x, &y)) {
        item = candidate;
        break;
      }
    if (item == nullptr) {
      Step(game, 1);  // only flying copies left
      ASSERT_LT(game->mLevelTimer.total - game->mLevelTimer.remaining, 300.0f) << "never emptied";
      continue;
    }
    game->MouseDown(x, y, 1);
    ASSERT_FALSE(item->mVisible) << item->mName;
    Step(game, 3);
  }
  Step(game, 2);
  EXPECT_TRUE(game->mWon);
  EXPECT_FALSE(game->mLost);
  int playMs = game->PlayTimeMs();
  EXPECT_GT(playMs, 2000);
  // Three seconds later the level asks for the map with the won flag and the time is kept.
  Step(game, 305);
  EXPECT_EQ(game->mLevelState, CGame::kDialogOpen);
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAP);
  EXPECT_EQ(mApp->GetFade()->mCloseSlot, SCREEN_LEVEL);
  EXPECT_EQ(mApp->GetFade()->mParam, 1);
  EXPECT_TRUE(mApp->Saves().BestTimes().Records().empty())
      << "the level leaves the best time to the map";
  ASSERT_NE(FollowToMapResult(), nullptr);
  const auto& records = mApp->Saves().BestTimes().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].location, 0);
  EXPECT_EQ(records[0].level, 1);
  EXPECT_EQ(records[0].Name(), "Tester");
  EXPECT_NEAR(static_cast<double>(records[0].timeMs), playMs, 3100.0);
}

TEST_F(CGameTest, GoalDialogOpensOnceTheLevelIsRevealedAndPlayWaitsForIt) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 200 && !mApp->GetFade()->IsFinished(); ++i) mApp->UpdateApp();
  ASSERT_TRUE(mApp->GetFade()->IsFinished());
  game->Update();
  EXPECT_NE(mApp->FindDialog(kDialogGameId), nullptr) << "the goal dialog opens";
  EXPECT_EQ(game->mLevelState, CGame::kDialogOpen);
  float remaining = game->mLevelTimer.remaining;
  Step(game, 100);
  EXPECT_FLOAT_EQ(game->mLevelTimer.remaining, remaining) << "the clock waits for the dialog";
}

TEST_F(CGameTest, RandomClicksCostTimeAndTheCountRestartsAfterNineSeconds) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  int x = 0, y = 0;
  ASSERT_TRUE(EmptyPoint(game, &x, &y));
  size_t left = game->mToFind.size();

  // Three misses: a cross marker, no penalty; the clock runs at its own pace.
  for (int i = 0; i < 3; ++i) {
    game->MouseDown(x, y, 1);
    Step(game, 50);
  }
  EXPECT_EQ(game->mToFind.size(), left);
  EXPECT_GT(game->mCrossAlpha, 0);
  EXPECT_EQ(game->mMissCount, 3);
  EXPECT_FALSE(game->mPenaltyTimer.Running());
  // The fourth within nine seconds: two seconds at ten times the pace cost 20 s of clock.
  float before = game->mLevelTimer.remaining;
  game->MouseDown(x, y, 1);
  EXPECT_TRUE(game->mPenaltyTimer.Running());
  EXPECT_EQ(game->mMissCount, 0);
  Step(game, 200);
  EXPECT_NEAR(before - game->mLevelTimer.remaining, 20.0f, 0.15f);
  EXPECT_FALSE(game->mPenaltyTimer.Running());
  // After the penalty the clock runs normally again.
  before = game->mLevelTimer.remaining;
  Step(game, 100);
  EXPECT_NEAR(before - game->mLevelTimer.remaining, 1.0f, 0.05f);

  // A miss more than nine seconds after the previous one starts a new series.
  game->MouseDown(x, y, 1);
  EXPECT_EQ(game->mMissCount, 1);
  Step(game, 950);
  game->MouseDown(x, y, 1);
  EXPECT_EQ(game->mMissCount, 1) << "the window of nine seconds had closed";
  // Right clicks and other non-positive click counts are never misses.
  game->MouseDown(x, y, -1);
  EXPECT_EQ(game->mMissCount, 1);
}

TEST_F(CGameTest, TimeRunningOutLosesAndLeavesTheLevelWithoutTheWonFlag) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  EXPECT_FALSE(game->mHurryShown);
  game->mLevelTimer.remaining = 60.0f;
  Step(game, 1);
  EXPECT_TRUE(game->mHurryShown) << "the one-minute warning shows";
  EXPECT_TRUE(GetTextBanner().IsActive());
  game->mLevelTimer.remaining = 0.03f;
  Step(game, 6);
  EXPECT_TRUE(game->mLost);
  EXPECT_FALSE(game->mWon);
  // Clicks after the end neither find nor miss.
  sObjGameSprite* item = game->mToFind.front();
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(game, item, &x, &y));
  game->MouseDown(x, y, 1);
  EXPECT_TRUE(item->mVisible);
  Step(game, 305);
  EXPECT_EQ(game->mLevelState, CGame::kDialogOpen);
  EXPECT_NE(mApp->FindDialog(kDialogGameMenuId), nullptr) << "the defeat menu opens";
  EXPECT_TRUE(mApp->Saves().BestTimes().Records().empty()) << "a defeat records no time";
}

// A record without a positive clock plays untimed: no time-up, no last-minute banner, no
// defeat; the level is still won and left for the map. A usable clock stays a clock.
TEST_F(CGameTest, LevelWithoutAPositiveClockIsReportedAndLostWhenTheStartDelayEnds) {
  struct Case {
    const char* minutes;  // the root's "_iMinut"
    bool noClock;
    float total;  // s, the clock's length
  };
  const Case cases[] = {{"0", true, 0}, {"-3", true, 0}, {"soon", true, 0}, {"", true, 0},
                        {"2", false, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("_iMinut \"") + c.minutes + "\"");
    mApp.reset();
    CGame* game = StartLevelScreen(false);
    ASSERT_NE(game, nullptr);
    sObj* root = game->Objects().front().get();
    bool set = false;
    for (auto& property : root->mProperties)
      if (property.first == "_iMinut") {
        property.second = c.minutes;
        set = true;
      }
    if (!set) root->mProperties.emplace_back("_iMinut", c.minutes);
    testing::internal::CaptureStderr();
    game->Setup();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(game->mLevelTimer.total, c.total);
    EXPECT_EQ(err.find("_iMinut") != std::string::npos, c.noClock) << "reported: " << err;
    if (!c.noClock) continue;
    BeginPlay(game);
    Step(game, 400);
    EXPECT_TRUE(game->mLost) << "the clock of 0 runs out and the level ends, lost";
  }
}

TEST_F(CGameTest, ListModeOffersFiveItemsAndTheListMovesUpWhenOneArrives) {
  CGame* game = StartLevelScreen(false, 0, 0);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "Level11");
  ASSERT_EQ(game->mFindMode, CGame::kByList);
  EXPECT_EQ(game->mToFind.size(), 14u) << "\"_iNumRnd\" 14 keeps fourteen items";
  sObjGameSprite* first = nullptr;  // the scene's first item always stays
  for (auto& object : game->Objects())
    if ((first = dynamic_cast<sObjGameSprite*>(object.get())) != nullptr) break;
  ASSERT_NE(first, nullptr);
  EXPECT_NE(std::find(game->mToFind.begin(), game->mToFind.end(), first), game->mToFind.end())
      << first->mName << " was removed";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(game->ListLine(i), game->mToFind[static_cast<size_t>(i)]->mText) << i;
  std::vector<float> homes;  // y of each line's place
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(Line(game, i), nullptr);
    homes.push_back(Line(game, i)->mQuad.y1);
  }
  BeginPlay(game);

  // The sixth item is not listed yet: a click on it is a miss.
  sObjGameSprite* sixth = game->mToFind[5];
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(game, sixth, &x, &y));
  game->MouseDown(x, y, 1);
  EXPECT_TRUE(sixth->mVisible);
  EXPECT_EQ(game->mMissCount, 1);

  // The second listed item: found, then its line is taken by the next names.
  sObjGameSprite* second = game->mToFind[1];
  std::string thirdName = game->mToFind[2]->mText;
  ASSERT_TRUE(PointOn(game, second, &x, &y));
  game->MouseDown(x, y, 1);
  EXPECT_FALSE(second->mVisible);
  for (int i = 0; i < 800 && game->mToFind.size() == 14; ++i) game->Update();
  ASSERT_EQ(game->mToFind.size(), 13u);
  EXPECT_EQ(game->ListLine(1), thirdName);
  EXPECT_EQ(game->ListLine(4), sixth->mText) << "the sixth item moved into the list";
  EXPECT_EQ(game->mRainbowState, 1) << "an arrival lights the rainbow";
  // The lines that jumped down slide back to their own places: no gap after the first
  // name, and the fifth stays on the screen (the panel's lines are 21 px apart).
  Step(game, 300);
  for (int i = 0; i < 5; ++i) {
    const sObj* line = Line(game, i);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->mQuad.y1, homes[static_cast<size_t>(i)])
        << "line " << i + 1 << " settles at its place";
    EXPECT_LE(line->mQuad.y4, 600.0f) << "line " << i + 1 << " is on the screen";
  }
  // The sixth item can be found now.
  ASSERT_TRUE(PointOn(game, sixth, &x, &y));
  game->MouseDown(x, y, 1);
  EXPECT_FALSE(sixth->mVisible);
}

// The typed words of the level: "lampkite" shows and hides every item's name; "frostbin"
// (list mode only) turns on the full list, whose pages a space fills with the names of the
// next six items of the scene, wrapping to the first.
TEST_F(CGameTest, TypedWordsToggleNamesAndTheFullListWhoseSpaceFillsTheLines) {
  CGame* game = StartLevelScreen(false, 0, 0);
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mFindMode, CGame::kByList);
  BeginPlay(game);
  auto type = [&](const std::string& text) {
    for (char c : text) game->KeyChar(c);
  };
  type("xlampkite");
  EXPECT_TRUE(game->mShowNames);
  type("lampkite");
  EXPECT_FALSE(game->mShowNames) << "typed again, the names hide";

  std::vector<std::string> names;  // every item of the scene, in scene order
  for (auto& object : game->Objects())
    if (auto* item = dynamic_cast<sObjGameSprite*>(object.get())) names.push_back(item->mText);
  ASSERT_GT(names.size(), 6u);
  type(" ");
  EXPECT_EQ(game->ListLine(0), game->mToFind[0]->mText) << "a space does nothing before frostbin";
  type("frostbin");
  ASSERT_TRUE(game->mShowList);
  // Pages until the list wraps: each space shows the next six names.
  size_t shown = 0;
  for (int page = 0; page * 6 < static_cast<int>(names.size()) + 6; ++page) {
    type(" ");
    for (int line = 0; line < 6; ++line, ++shown)
      ASSERT_EQ(game->ListLine(line), names[shown % names.size()])
          << "page " << page << ", line " << line;
  }
  type("frostbin");
  EXPECT_FALSE(game->mShowList);
}

TEST_F(CGameTest, FrostbinDoesNothingOutsideListMode) {
  CGame* game = StartLevelScreen(false, 0, 1);
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->mFindMode, CGame::kByList);
  BeginPlay(game);
  for (char c : std::string("frostbin ")) game->KeyChar(c);
  EXPECT_FALSE(game->mShowList);
}

// With every one of the 25 flying slots busy, a found item leaves the list at once (it is
// hidden and could never be found again otherwise).
TEST_F(CGameTest, FoundItemWithEveryFlyingSlotBusyLeavesTheListAtOnce) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  ASSERT_EQ(game->mFlying.size(), 25u);
  for (FlyingItem& slot : game->mFlying) {
    slot.state = FlyingItem::kFlying;
    slot.name = "busy";
  }
  sObjGameSprite* item = game->mToFind[0];
  const size_t before = game->mToFind.size();
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(game, item, &x, &y));
  game->MouseDown(x, y, 1);
  EXPECT_FALSE(item->mVisible);
  EXPECT_EQ(game->mToFind.size(), before - 1) << "no slot: removed without flying";
  for (const sObjGameSprite* left : game->mToFind) EXPECT_NE(left, item);
}

// Replaying from the in-game menu rebuilds the level (slot 6 to slot 6) from its start:
// a new screen, its goal dialog, the play time back at 0.
TEST_F(CGameTest, ReplayFromTheInGameMenuStartsTheLevelAgain) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  Step(game, 300);
  ASSERT_GT(mApp->GetPlayTimeMs(), 0);
  game->OnClick("btnMenu");
  CDialogGameMenu* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    menu = dynamic_cast<CDialogGameMenu*>(mApp->FindDialog(kDialogGameMenuId));
    return menu != nullptr && menu->GetAnimation().mDirection == 0;
  }));
  EXPECT_EQ(game->mLevelState, CLevelScreen::kDialogOpen);
  menu->OnClick(kBtnReplay);
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_LEVEL);
  EXPECT_EQ(mApp->GetFade()->mCloseSlot, SCREEN_LEVEL);
  ASSERT_TRUE(RunUntil([&] {
    return mApp->GetScreen(SCREEN_LEVEL) != game && mApp->GetFade()->IsFinished();
  }));
  auto* again = dynamic_cast<CGame*>(mApp->GetScreen(SCREEN_LEVEL));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetSceneName(), "Level12");
  EXPECT_EQ(mApp->GetPlayTimeMs(), 0) << "the time starts again";
  ASSERT_TRUE(RunUntil([&] { return mApp->FindDialog(kDialogGameId) != nullptr; }));
  EXPECT_EQ(again->mLevelState, CLevelScreen::kDialogOpen) << "the goal dialog opens again";
}

TEST_F(CGameTest, ByTypeModeAsksOnlyForItsGroupAndHidesTheList) {
  CGame* game = StartLevelScreen(false, 0, 2);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "Level13");
  ASSERT_EQ(game->mFindMode, CGame::kByType);
  size_t items = 0, inGroup = 0;
  for (auto& object : game->Objects())
    if (auto* item = dynamic_cast<sObjGameSprite*>(object.get())) {
      ++items;
      if (item->mGroup == 1) ++inGroup;
    }
  EXPECT_EQ(game->mToFind.size(), inGroup);
  EXPECT_LT(inGroup, items) << "the level holds items of other groups too";
  for (sObjGameSprite* item : game->mToFind) EXPECT_EQ(item->mGroup, 1) << item->mName;
  for (const char* name : {"txtLine1", "txtLine5", "sprListBack", "raduga"})
    EXPECT_FALSE(FindObject(game->HudObjects(), name)->mVisible) << name;
}

TEST_F(CGameTest, MirrorModeFindsAnItemThroughItsMirrorPosition) {
  CGame* game = StartLevelScreen(false, 1, 0);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "Level21");
  ASSERT_EQ(game->mFindMode, CGame::kByMirror);
  EXPECT_FLOAT_EQ(game->mMirrorDX, 400.0f) << "\"_sDirection\" left";
  BeginPlay(game);
  // A click on the other half, at the mirror point of an item, finds the item.
  bool found = false;
  for (sObjGameSprite* item : game->mToFind) {
    int x = 0, y = 0;
    if (!PointOn(game, item, &x, &y)) continue;
    int mx = x > 400 ? x - 400 : x + 400;
    bool free = true;
    for (sObjGameSprite* other : game->mToFind)
      if (other->HitTest(mx, y)) free = false;
    if (!free) continue;
    game->MouseDown(mx, y, 1);
    EXPECT_FALSE(item->mVisible) << item->mName;
    EXPECT_EQ(game->mMissCount, 0);
    found = true;
    break;
  }
  EXPECT_TRUE(found) << "no item with a free mirror point";
  // A missed click makes two attempts: two misses count as four, no penalty yet; four
  // missed clicks (eight counts) start it.
  int x = 0, y = 0;
  ASSERT_TRUE(EmptyPoint(game, &x, &y));
  int mx = x > 400 ? x - 400 : x + 400;
  for (sObjGameSprite* other : game->mToFind) ASSERT_FALSE(other->HitTest(mx, y));
  for (int i = 0; i < 3; ++i) game->MouseDown(x, y, 1);
  EXPECT_EQ(game->mMissCount, 6);
  EXPECT_FALSE(game->mPenaltyTimer.Running());
  game->MouseDown(x, y, 1);
  EXPECT_TRUE(game->mPenaltyTimer.Running());
}

TEST_F(CGameTest, HintRechargesAfterSixtySeconds) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  game->OnClick("btnHint");
  EXPECT_TRUE(game->mHintTimer.Running());
  Step(game, 3000);
  EXPECT_TRUE(game->mHintTimer.Running()) << "half way";
  Step(game, 3002);
  EXPECT_FALSE(game->mHintTimer.Running());
  EXPECT_TRUE(game->mHintTimer.fired) << "OnHintRecharged ran";
}

TEST_F(CGameTest, TypingTheWinWordWinsAfterTheDelay) {
  CGame* game = StartLevelScreen(false);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  for (char c : std::string("xxgorpy")) game->KeyChar(c);
  EXPECT_TRUE(game->mWon);
  Step(game, 305);
  EXPECT_EQ(mApp->GetFade()->mParam, 1);
}

// The picture of a plain, a mirror and a dark level (screenshots for a look by eye when
// KIVO_TEST_OUTPUT_DIR is set).
TEST_F(CGameTest, LevelPicturesOnGl) {
  struct Case {
    int location, level;
    const char* file;
  };
  for (const Case& c : {Case{0, 0, "game_level11.png"}, Case{1, 0, "game_level21_mirror.png"},
                        Case{1, 1, "game_level22_dark.png"}}) {
    SCOPED_TRACE(c.file);
    mApp.reset();
    mSdlPlatform.reset();
    CGame* game = StartLevelScreen(true, c.location, c.level);
    if (mSdlPlatform && !mApp) GTEST_SKIP() << "no SDL video";
    ASSERT_NE(game, nullptr);
    game->mLevelState = CGame::kPlaying;  // no goal dialog over the picture
    for (int i = 0; i < 400 && !mApp->GetFade()->IsFinished(); ++i) mApp->UpdateApp();
    game->MouseMove(500, 200);  // the torch of the dark level follows the pointer
    Step(game, 80);             // the title banner is opaque by now
    // The loop draws on the real clock: give it frames of real time until the picture is
    // there (a few frames on an idle machine; up to 3 s on a busy one).
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    size_t differing = 0;
    for (int i = 0; i < 200; ++i) {
      game->MarkDirty();
      mApp->UpdateApp();
      usleep(15000);
      if (i < 8 || i % 8 != 0) continue;
      ASSERT_TRUE(mApp->CaptureScreen(&argb, &width, &height));
      ASSERT_EQ(width, 800);
      differing = 0;
      for (uint32_t p : argb) {
        if (p != argb[argb.size() / 2]) differing++;
      }
      if (differing > argb.size() / 4) break;
    }
    EXPECT_GT(differing, argb.size() / 4) << "the level picture shows";
    if (c.location == 1 && c.level == 1) {
      // Dark level: far from the pointer (top-left corner) it is darker than at it.
      auto luma = [&](int x, int y) {
        uint32_t p = argb[static_cast<size_t>(y * width + x)];
        return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
      };
      uint32_t nearSum = 0, farSum = 0;
      for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
          nearSum += luma(500 + dx, 200 + dy);
          farSum += luma(30 + dx, 30 + dy);
        }
      EXPECT_GT(nearSum, farSum) << "the torch lights the pointer's surroundings";
    }
    if (const char* out = getenv("KIVO_TEST_OUTPUT_DIR")) {
      fs::create_directories(out);
      EXPECT_TRUE(mApp->SaveScreenshot((fs::path(out) / c.file).string()));
    }
  }
}

}  // namespace
}  // namespace Kivo::test
