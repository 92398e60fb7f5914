// Every item of every hidden-object level of the built default content can be clicked
// where the player sees it. The level builder hides items (turned, graded, some partly
// under foreground pieces "fg_*" cut from the picture); this test loads each level as the
// game does, works out each item's visible pixels from the images the game loaded (its
// pixels with alpha >= 128 that no foreground piece covers with alpha >= 128), and clicks
// the visible pixel nearest their centre of mass through the item's own hit test. The
// point must find that item and no other one. Skipped when the content has not been built.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/graphics/dd_image.h"
#include "game/game_fixture.h"
#include "game/levels/c_game.h"
#include "game/scene/s_obj_sprite.h"

namespace Kivo::test {
namespace {

class HiddenItemsTest : public GameFixture<GameTestApp> {};

// Alpha (0..255) of `image` at (x, y), 0 outside it.
int AlphaAt(DDImage* image, int x, int y) {
  if (image == nullptr || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight()) return 0;
  const size_t index = static_cast<size_t>(y) * static_cast<size_t>(image->GetWidth()) + static_cast<size_t>(x);
  if (image->IsPalettized()) return static_cast<int>(image->GetColorTable()[image->GetColorIndices()[index]] >> 24);
  const uint32_t* bits = image->GetBits();
  return bits != nullptr ? static_cast<int>(bits[index] >> 24) : 0;
}

constexpr int kOpaque = 128;

TEST_F(HiddenItemsTest, EveryItemIsFoundAtTheCentreOfItsVisiblePixels) {
  CBaseMenu* first = StartAtLevel(ChoosePlatform(false), 0, 0);
  ASSERT_NE(first, nullptr);
  const std::vector<int> levels = mApp->GetLevelsPerLocation();
  ASSERT_FALSE(levels.empty());
  int checked = 0;
  for (int location = 0; location < static_cast<int>(levels.size()); ++location) {
    for (int level = 0; level < levels[static_cast<size_t>(location)]; ++level) {
      PlayerRecord* player = mApp->Saves().Profiles().CurrentPlayer();
      ASSERT_NE(player, nullptr);
      player->location = location;
      player->level = level;
      mApp->SwitchScreen(SCREEN_LEVEL, SCREEN_LEVEL, 0);
      auto* game = dynamic_cast<CGame*>(mApp->GetScreen(SCREEN_LEVEL));
      if (game == nullptr) continue;  // a bonus level
      SCOPED_TRACE(game->GetSceneName());
      std::vector<sObjGameSprite*> items;
      std::vector<sObjSprite*> covers;
      for (auto& object : game->Objects()) {
        if (auto* item = dynamic_cast<sObjGameSprite*>(object.get())) {
          items.push_back(item);
        } else if (auto* sprite = dynamic_cast<sObjSprite*>(object.get())) {
          if (sprite->mName.rfind("fg_", 0) == 0) covers.push_back(sprite);
        }
      }
      ASSERT_GE(items.size(), 20u);
      for (sObjGameSprite* item : items) {
        SCOPED_TRACE(item->mName);
        ASSERT_NE(item->mImage, nullptr) << "the item's image did not load";
        const int x0 = static_cast<int>(item->mQuad.x1), y0 = static_cast<int>(item->mQuad.y1);
        auto covered = [&](int sx, int sy) {
          for (sObjSprite* c : covers) {
            if (AlphaAt(c->mImage, sx - static_cast<int>(c->mQuad.x1), sy - static_cast<int>(c->mQuad.y1)) >= kOpaque)
              return true;
          }
          return false;
        };
        std::vector<std::pair<int, int>> visible;
        int opaque = 0;
        double sumX = 0, sumY = 0;
        for (int y = 0; y < item->mImage->GetHeight(); ++y)
          for (int x = 0; x < item->mImage->GetWidth(); ++x) {
            if (AlphaAt(item->mImage, x, y) < kOpaque) continue;
            ++opaque;
            if (covered(x0 + x, y0 + y)) continue;
            visible.emplace_back(x0 + x, y0 + y);
            sumX += x0 + x;
            sumY += y0 + y;
          }
        ASSERT_GT(opaque, 0);
        // No item is hidden under more than about a third of its pixels.
        EXPECT_GE(static_cast<double>(visible.size()) / opaque, 0.62)
            << visible.size() << " of " << opaque << " pixels visible";
        ASSERT_FALSE(visible.empty());
        const double cx = sumX / visible.size(), cy = sumY / visible.size();
        std::pair<int, int> click = visible.front();
        double best = std::numeric_limits<double>::max();
        for (const auto& p : visible) {
          const double d = (p.first - cx) * (p.first - cx) + (p.second - cy) * (p.second - cy);
          if (d < best) {
            best = d;
            click = p;
          }
        }
        EXPECT_TRUE(item->HitTest(click.first, click.second))
            << "a click at (" << click.first << ", " << click.second << ") misses the item";
        for (sObjGameSprite* other : items) {
          if (other != item) {
            EXPECT_FALSE(other->HitTest(click.first, click.second))
                << "a click at (" << click.first << ", " << click.second << ") also hits " << other->mName;
          }
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 20 * 13) << "every hidden-object level of the thirteen locations was checked";
}

}  // namespace
}  // namespace Kivo::test
