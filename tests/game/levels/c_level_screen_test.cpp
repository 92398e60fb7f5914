// What both level screens share, on the built default content (<build>/game) with the
// null platform: the pause when the application loses and regains the focus (the shade
// fading in and out, the clock frozen meanwhile, the "PAUSE" overlay) and a win and a
// time-up in the same update. Skipped when the content has not been built.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/graphics.h"
#include "game/game_fixture.h"
#include "game/levels/c_game.h"
#include "game/levels/c_game_bonus.h"
#include "game/levels/c_level_screen.h"
#include "game/levels/level_steps.h"
#include "game/scene/data_tables.h"
#include "game/screens/c_fade.h"

namespace Kivo::test {
namespace {

class LevelScreenTest : public GameFixture<GameTestApp> {};

struct LevelCase {
  int location, level;
  const char* scene;
  int darkest;  // the pause shade's limit, alpha
};
// A hidden-object level and a bonus level.
constexpr LevelCase kLevels[] = {{0, 0, "Level11", 160}, {0, 3, "LevelBonus14", 128}};

// Draws the level's overlay over a white window; returns the pixels (ARGB).
std::vector<uint32_t> OverlayOnWhite(GameTestApp& app, CLevelScreen* level) {
  DDImage image(&app, nullptr);
  image.Create(800, 600);
  Graphics g(&image);
  g.SetColor(Color(255, 255, 255, 255));
  g.FillRect(0, 0, 800, 600);
  level->DrawOverlay(&g, 2);
  const uint32_t* bits = image.GetBits();
  return bits != nullptr ? std::vector<uint32_t>(bits, bits + 800 * 600) : std::vector<uint32_t>();
}

int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }

// Focus lost: the level freezes (clock and play time) while the shade darkens 4 per update
// up to its limit and "PAUSE" shows; focus back: the shade lightens 4 per update and the
// clock runs again only once it is gone.
TEST_F(LevelScreenTest, FocusLossPausesWithShadeAndOverlayInBothLevels) {
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.scene);
    mApp.reset();
    auto* level = dynamic_cast<CLevelScreen*>(StartAtLevel(&mNullPlatform, c.location, c.level));
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetSceneName(), c.scene);
    level_test::BeginPlay(level);
    const float clock = level->mLevelTimer.remaining;
    const int played = mApp->GetPlayTimeMs();

    mApp->OnDeactivated();
    EXPECT_TRUE(level->IsPaused());
    level_test::Step(level, 10);
    EXPECT_EQ(level->mPauseShade, 40);
    level_test::Step(level, 100);
    EXPECT_EQ(level->mPauseShade, c.darkest) << "the shade stops at its limit";
    EXPECT_EQ(level->mLevelTimer.remaining, clock) << "the clock is frozen";
    EXPECT_EQ(mApp->GetPlayTimeMs(), played);

    // The overlay: the window darkened by the shade, "PAUSE" in white in the middle.
    std::vector<uint32_t> pixels = OverlayOnWhite(*mApp, level);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    const int shaded = 255 - c.darkest;
    EXPECT_NEAR(Red(pixels[10 * 800 + 10]), shaded, 3) << "a corner under the shade";
    int bright = 0;
    for (int y = 280; y < 340; ++y)
      for (int x = 340; x < 460; ++x)
        if (Red(pixels[static_cast<size_t>(y * 800 + x)]) > shaded + 60) ++bright;
    EXPECT_GT(bright, 20) << "the word PAUSE is drawn in the middle";

    mApp->OnActivated();
    EXPECT_FALSE(level->IsPaused());
    level_test::Step(level, 10);
    EXPECT_EQ(level->mPauseShade, c.darkest - 40);
    EXPECT_EQ(level->mLevelTimer.remaining, clock) << "still frozen while the shade lightens";
    level_test::Step(level, c.darkest / 4 - 10);
    EXPECT_EQ(level->mPauseShade, 0);
    level_test::Step(level, 1);
    EXPECT_LT(level->mLevelTimer.remaining, clock) << "the clock runs again";
    EXPECT_EQ(mApp->GetPlayTimeMs(), played + 10);
  }
}

// The last item found in the update in which the time runs out: a win.
TEST_F(LevelScreenTest, WinAndTimeUpInTheSameUpdateIsAWin) {
  auto* game = dynamic_cast<CGame*>(StartAtLevel(&mNullPlatform, 0, 0));
  ASSERT_NE(game, nullptr);
  level_test::BeginPlay(game);
  while (game->mToFind.size() > 1) game->ItemArrived(game->mToFind.back()->mName);
  game->mLevelTimer.remaining = 0.005f;  // less than one step: it expires in the next update
  game->ItemArrived(game->mToFind.front()->mName);
  ASSERT_TRUE(game->mToFind.empty());
  level_test::Step(game, 1);
  EXPECT_TRUE(game->mWon);
  EXPECT_FALSE(game->mLost);
}

// A level gives its pictures back when it goes away: after leaving a hidden-object level
// and a bonus level for the map, none of the images only that level uses (its items
// "it_<scene>_...", the swap puzzle's picture "pic_<scene>") stays loaded; a whole game
// would otherwise keep every level's pictures.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.scene; }

class LevelImagesTest : public GameFixture<GameTestApp>, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelImagesTest, LeavingALevelUnloadsItsOwnImages) {
  const LevelCase& c = GetParam();
  ASSERT_NE(StartAtLevel(&mNullPlatform, c.location, c.level), nullptr);
  for (int i = 0; i < 20; ++i) mApp->UpdateApp();
  DataTables& tables = GetDataTables();
  std::vector<std::string> own;
  for (size_t r = 0; r < tables.GetImageRowCount(); ++r) {
    const std::string& key = tables.GetImageRow(r)->mKey;
    if (key.rfind("it_" + std::string(c.scene) + "_", 0) == 0 || key == "pic_" + std::string(c.scene)) {
      EXPECT_TRUE(tables.IsImageLoaded(key)) << key << " is shown by the level";
      own.push_back(key);
    }
  }
  ASSERT_FALSE(own.empty()) << "the level has pictures of its own";
  mApp->RequestTransition(SCREEN_MAP, SCREEN_LEVEL, 0);
  ASSERT_TRUE(RunUntil([&] { return mApp->GetScreen(SCREEN_MAP) != nullptr && mApp->GetFade()->IsFinished(); }));
  for (const std::string& key : own) EXPECT_FALSE(tables.IsImageLoaded(key)) << key;
}
INSTANTIATE_TEST_SUITE_P(Levels, LevelImagesTest, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace Kivo::test
