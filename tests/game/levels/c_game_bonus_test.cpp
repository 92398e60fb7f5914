// The bonus levels on the built default content (swap puzzle 1-4, rotation puzzle 2-3,
// memory cards 3-2), in-process on the null platform, solved by driving clicks; and the
// swap puzzle's picture on SDL's offscreen GL driver. Skipped when the content has not
// been built.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "game/levels/c_game_bonus.h"
#include "game/gameplay/game_app.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/game_fixture.h"
#include "game/levels/level_steps.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

using BonusTestApp = GameTestApp;

class CGameBonusTest : public GameFixture<BonusTestApp> {
 protected:
  // Starts the game with a player at `location`/`level` (0-based) and switches to the
  // level screen. Returns the bonus level, or null (with a failure).
  CGameBonus* StartBonus(int location, int level, bool onGl = false) {
    auto* game = dynamic_cast<CGameBonus*>(StartAtLevel(ChoosePlatform(onGl), location, level));
    EXPECT_NE(game, nullptr) << "StartLevel builds a CGameBonus for LevelBonus" << location + 1
                             << level + 1;
    return game;
  }

  static void Step(CGameBonus* game, int count) { level_test::Step(game, count); }
  static void BeginPlay(CGameBonus* game) { level_test::BeginPlay(game); }
  // Steps until no tile moves (at most 10 s).
  static void Settle(CGameBonus* game) {
    for (int i = 0; i < 1000; ++i) {
      bool moving = false;
      for (const BonusTile& t : game->mTiles)
        if (t.Moving() || t.delay.Running()) moving = true;
      if (!moving) return;
      game->Update();
    }
    ADD_FAILURE() << "tiles never came to rest";
  }
  static void Click(CGameBonus* game, const BonusTile& tile, int clickCount = 1) {
    const SceneQuad& q = tile.quad;
    game->MouseDown(static_cast<int>((q.x1 + q.x3) / 2), static_cast<int>((q.y1 + q.y3) / 2),
                    clickCount);
    game->MouseUp(static_cast<int>((q.x1 + q.x3) / 2), static_cast<int>((q.y1 + q.y3) / 2),
                  clickCount);
  }
  static bool Home(const BonusTile& t) { return t.col == t.homeCol && t.row == t.homeRow; }

  // After a win: three seconds later the map is asked for with the won flag; the map
  // keeps the player's time.
  void ExpectWonAndRecorded(CGameBonus* game, int location, int level) {
    Step(game, 2);
    EXPECT_TRUE(game->mWon);
    EXPECT_FALSE(game->mLost);
    Step(game, 305);
    EXPECT_EQ(game->mLevelState, CGameBonus::kDialogOpen);
    EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAP);
    EXPECT_EQ(mApp->GetFade()->mParam, 1);
    EXPECT_TRUE(mApp->Saves().BestTimes().Records().empty())
        << "the level leaves the best time to the map";
    ASSERT_NE(FollowToMapResult(), nullptr);
    const auto& records = mApp->Saves().BestTimes().Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].location, location);
    EXPECT_EQ(records[0].level, level);
    EXPECT_GT(records[0].timeMs, 2000u);
  }

};

TEST_F(CGameBonusTest, SwapPuzzleIsSolvedByExchangingTilesAndWins) {
  CGameBonus* game = StartBonus(0, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "LevelBonus14");
  ASSERT_EQ(game->mKind, CGameBonus::kSwap);
  ASSERT_EQ(game->mNumQuad, 3);
  ASSERT_EQ(game->mTiles.size(), 9u);
  // Every place is taken by exactly one tile.
  std::set<int> places;
  for (const BonusTile& t : game->mTiles) places.insert(t.row * 3 + t.col);
  EXPECT_EQ(places.size(), 9u);
  BeginPlay(game);

  int exchanges = 0;
  for (;;) {
    BonusTile* a = nullptr;
    for (BonusTile& t : game->mTiles)
      if (!Home(t)) {
        a = &t;
        break;
      }
    if (a == nullptr) break;
    BonusTile* b = nullptr;
    for (BonusTile& t : game->mTiles)
      if (t.homeCol == a->col && t.homeRow == a->row) b = &t;
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(Home(*b));
    Click(game, *a);
    EXPECT_EQ(game->mSelected, a);
    Click(game, *b);
    EXPECT_EQ(game->mSelected, nullptr);
    EXPECT_EQ(a->state, BonusTile::kMoving);
    EXPECT_TRUE(Home(*b)) << "b takes a's place, its home";
    // Corner 4 travels 8 px per update.
    SceneQuad before = b->quad;
    Step(game, 1);
    Step(game, 1);
    EXPECT_NEAR(std::hypot(b->quad.x4 - before.x4, b->quad.y4 - before.y4), 8.0f, 0.5f);
    Settle(game);
    // A tile at home can no longer be selected.
    Click(game, *b);
    EXPECT_EQ(game->mSelected, nullptr);
    ASSERT_LT(++exchanges, 9);
    if (game->mWon) break;
  }
  ExpectWonAndRecorded(game, 0, 3);
}

// Only the swap puzzle has a hint: its button and refill bar show there and nowhere
// else (a bar without its button would promise a hint that never comes).
TEST_F(CGameBonusTest, HintButtonAndBarShowInTheSwapPuzzleOnly) {
  struct Case { int location, level; CGameBonus::Kind kind; bool hint; };
  const Case cases[] = {{0, 3, CGameBonus::kSwap, true},
                        {1, 3, CGameBonus::kRotate, false},
                        {2, 3, CGameBonus::kCards, false}};
  for (const Case& c : cases) {
    mApp.reset();  // one game per case, in the same folder
    CGameBonus* game = StartBonus(c.location, c.level);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->mKind, c.kind);
    for (const char* name : {"btnHint", "progrHint"}) {
      sObj* object = FindObject(game->HudObjects(), name);
      ASSERT_NE(object, nullptr) << name;
      EXPECT_EQ(object->mVisible, c.hint) << name << ", kind " << c.kind;
    }
  }
}

// The swap puzzle's hint marks the first misplaced resting tile and the tile lying in its
// home with the recolor effect; exchanging those two puts one home. The button is then
// disabled for 60 s while its bar refills, and a press meanwhile does nothing.
TEST_F(CGameBonusTest, SwapPuzzleHintMarksAnExchangeAndRecharges) {
  CGameBonus* game = StartBonus(0, 3);
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->mKind, CGameBonus::kSwap);
  auto* button = dynamic_cast<sObjButton*>(FindObject(game->HudObjects(), "btnHint"));
  auto* bar = dynamic_cast<sObjProgress*>(FindObject(game->HudObjects(), "progrHint"));
  ASSERT_TRUE(button != nullptr && bar != nullptr);
  BeginPlay(game);
  BonusTile* a = nullptr;
  for (BonusTile& t : game->mTiles)
    if (!Home(t)) {
      a = &t;
      break;
    }
  ASSERT_NE(a, nullptr) << "the shuffle left a tile away from home";
  BonusTile* b = nullptr;
  for (BonusTile& t : game->mTiles)
    if (t.homeCol == a->col && t.homeRow == a->row) b = &t;
  ASSERT_NE(b, nullptr);
  auto marked = [](const BonusTile& t) {
    const float x = t.quad.x1 + (t.quad.x2 - t.quad.x1) * 0.5f;
    const float y = t.quad.y1 + (t.quad.y4 - t.quad.y1) * 0.5f;
    int count = 0;
    for (const CEmmiter& e : GetParticleSystem().GetEmitters())
      if (e.mInUse && std::fabs(e.mPointX - x) < 0.5f && std::fabs(e.mPointY - y) < 0.5f) ++count;
    return count;
  };
  ASSERT_EQ(marked(*a), 0);
  ASSERT_EQ(marked(*b), 0);

  game->OnClick("btnHint");
  EXPECT_GT(marked(*a), 0) << "the first misplaced tile is marked";
  EXPECT_GT(marked(*b), 0) << "the tile in its home is marked";
  EXPECT_EQ(button->mState, sObjButton::kDisabled);
  EXPECT_EQ(button->mAlpha, 100);
  ASSERT_TRUE(game->mHintTimer.Running());
  const float left = game->mHintTimer.remaining;
  game->OnClick("btnHint");
  EXPECT_EQ(game->mHintTimer.remaining, left) << "a press while recharging starts nothing";

  Step(game, 3000);
  EXPECT_NEAR(bar->mTarget, 0.5f, 0.02f) << "the bar refills over 60 s";
  EXPECT_EQ(button->mState, sObjButton::kDisabled);
  Step(game, 3001);
  EXPECT_FALSE(game->mHintTimer.Running());
  EXPECT_EQ(button->mState, sObjButton::kNormal);
  EXPECT_EQ(button->mAlpha, 255);
  EXPECT_FLOAT_EQ(bar->mTarget, 1.0f);

  Click(game, *a);
  Click(game, *b);
  EXPECT_TRUE(Home(*b)) << "the marked exchange puts b home";
}

TEST_F(CGameBonusTest, RotationPuzzleTurnsByLeftAndRightClicksAndWins) {
  CGameBonus* game = StartBonus(1, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "LevelBonus24");
  ASSERT_EQ(game->mKind, CGameBonus::kRotate);
  ASSERT_EQ(game->mTiles.size(), 9u);
  for (const BonusTile& t : game->mTiles) EXPECT_LT(t.turn, 3) << "every tile starts turned";
  BeginPlay(game);

  // First tile by right clicks (turn + 1 of them), the others by left clicks (3 - turn).
  for (size_t i = 0; i < game->mTiles.size(); ++i) {
    BonusTile& tile = game->mTiles[i];
    int clicks = i == 0 ? tile.turn + 1 : 3 - tile.turn;
    for (int k = 0; k < clicks; ++k) {
      Click(game, tile, i == 0 ? -1 : 1);
      Settle(game);
    }
    EXPECT_EQ(tile.turn, 3) << "tile " << i;
    // Upright: corner 1 is the top-left one again.
    EXPECT_LE(tile.quad.x1, tile.quad.x2);
    EXPECT_LE(tile.quad.y1, tile.quad.y4);
  }
  ExpectWonAndRecorded(game, 1, 3);
}

TEST_F(CGameBonusTest, MemoryCardsMismatchTurnsBackAndMatchedPairsVanishUntilWon) {
  CGameBonus* game = StartBonus(2, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "LevelBonus34");
  ASSERT_EQ(game->mKind, CGameBonus::kCards);
  ASSERT_EQ(game->mTiles.size(), 16u);
  EXPECT_EQ(game->mNumQuad, 16);
  BeginPlay(game);

  // A mismatched pair: both turn up, wait half a second and turn back down.
  BonusTile* a = &game->mTiles[0];
  BonusTile* b = nullptr;
  BonusTile* c = nullptr;
  for (BonusTile& t : game->mTiles) {
    if (t.turn == a->turn) continue;
    if (b == nullptr) b = &t;
    else if (c == nullptr) c = &t;
  }
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  Click(game, *a);
  EXPECT_EQ(game->mPairA, a);
  Click(game, *a);
  EXPECT_EQ(game->mPairB, nullptr) << "the first card clicked again does nothing";
  Click(game, *b);
  EXPECT_EQ(game->mPairB, b);
  Click(game, *c);
  EXPECT_EQ(c->state, BonusTile::kResting) << "a third card waits while two are up";
  // Once both are up and at rest the pair is checked: different faces.
  for (int i = 0; i < 500 && game->mPairB != nullptr; ++i) game->Update();
  EXPECT_EQ(game->mPairA, nullptr);
  EXPECT_TRUE(a->faceUp);
  EXPECT_TRUE(b->faceUp);
  EXPECT_TRUE(a->delay.Running());
  Step(game, 40);
  EXPECT_TRUE(a->faceUp) << "still waiting";
  Settle(game);
  EXPECT_FALSE(a->faceUp);
  EXPECT_FALSE(b->faceUp);
  EXPECT_EQ(game->mNumQuad, 16);

  // Every pair by face.
  for (size_t i = 0; i < game->mTiles.size(); ++i) {
    BonusTile& first = game->mTiles[i];
    if (first.state == BonusTile::kGone) continue;
    BonusTile* partner = nullptr;
    for (size_t j = i + 1; j < game->mTiles.size(); ++j)
      if (game->mTiles[j].state != BonusTile::kGone && game->mTiles[j].turn == first.turn) {
        partner = &game->mTiles[j];
        break;
      }
    ASSERT_NE(partner, nullptr) << "card " << i << " has a partner";
    int left = game->mNumQuad;
    Click(game, first);
    Click(game, *partner);
    Settle(game);
    Step(game, 1);
    Settle(game);
    EXPECT_EQ(first.state, BonusTile::kGone);
    EXPECT_EQ(partner->state, BonusTile::kGone);
    EXPECT_EQ(game->mNumQuad, left - 2);
    if (game->mWon) break;
  }
  EXPECT_EQ(game->mNumQuad, 0);
  ExpectWonAndRecorded(game, 2, 3);
}

TEST_F(CGameBonusTest, TypingTheWinWordWinsWithoutSolving) {
  CGameBonus* game = StartBonus(3, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetSceneName(), "LevelBonus44");
  EXPECT_EQ(game->mTiles.size(), 16u);
  BeginPlay(game);
  for (char ch : std::string("xgorpy")) game->KeyChar(ch);
  EXPECT_TRUE(game->mWon);
  Step(game, 305);
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAP);
  EXPECT_EQ(mApp->GetFade()->mParam, 1);
}

TEST_F(CGameBonusTest, TimeUpLosesAndOpensTheDefeatMenuWithoutRecordingATime) {
  CGameBonus* game = StartBonus(1, 3);
  ASSERT_NE(game, nullptr);
  BeginPlay(game);
  game->mLevelTimer.remaining = 0.02f;
  Step(game, 5);
  EXPECT_TRUE(game->mLost);
  EXPECT_FALSE(game->mWon);
  // Clicks no longer turn tiles.
  int turn = game->mTiles[0].turn;
  Click(game, game->mTiles[0]);
  EXPECT_EQ(game->mTiles[0].turn, turn);
  Step(game, 305);
  EXPECT_NE(mApp->FindDialog(kDialogGameMenuId), nullptr) << "the defeat menu opens";
  EXPECT_TRUE(mApp->Saves().BestTimes().Records().empty());
}

// The swap puzzle with one tile selected and the cards with one card turned up (saved
// when KIVO_TEST_OUTPUT_DIR is set).
TEST_F(CGameBonusTest, PicturesOnGl) {
  struct Case {
    int location, level;
    const char* file;
  };
  for (const Case& c : {Case{0, 3, "game_bonus14_swap.png"}, Case{2, 3, "game_bonus34_cards.png"}}) {
    SCOPED_TRACE(c.file);
    mApp.reset();
    mSdlPlatform.reset();
    CGameBonus* game = StartBonus(c.location, c.level, true);
    if (mSdlPlatform && !mApp) GTEST_SKIP() << "no SDL video";
    ASSERT_NE(game, nullptr);
    BeginPlay(game);
    for (int i = 0; i < 400 && !mApp->GetFade()->IsFinished(); ++i) mApp->UpdateApp();
    for (BonusTile& t : game->mTiles)
      if (!Home(t) || game->mKind == CGameBonus::kCards) {
        Click(game, t);
        break;
      }
    Settle(game);
    for (int i = 0; i < 8; ++i) {
      game->MarkDirty();
      mApp->UpdateApp();
      usleep(15000);
    }
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    ASSERT_TRUE(mApp->CaptureScreen(&argb, &width, &height));
    size_t differing = 0;
    for (uint32_t p : argb)
      if (p != argb[argb.size() / 2]) differing++;
    EXPECT_GT(differing, argb.size() / 4) << "the game shows";
    if (const char* out = getenv("KIVO_TEST_OUTPUT_DIR")) {
      fs::create_directories(out);
      EXPECT_TRUE(mApp->SaveScreenshot((fs::path(out) / c.file).string()));
    }
  }
}

}  // namespace
}  // namespace Kivo::test
