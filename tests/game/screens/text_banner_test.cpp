// The level banner's timing on a plain image (no display needed for the logic): how long
// each mode keeps the image opaque, and where a rolling banner leaves.
#include "game/screens/text_banner.h"

#include <gtest/gtest.h>

#include "engine/graphics/dd_image.h"

namespace Kivo::test {
namespace {

class TextBannerTest : public ::testing::Test {
 protected:
  void SetUp() override { mImage.Create(800, 130); }
  void TearDown() override { GetTextBanner().Stop(); }
  DDImage mImage;
};

TEST_F(TextBannerTest, FadeOutModeIsOpaqueAfter67UpdatesAndGoneAfter167) {
  TextBanner banner;
  banner.Start(TextBanner::kFadeOut, 40, 6.05f, 40, &mImage, 0, 235, 1, 30);
  ASSERT_TRUE(banner.IsActive());
  ASSERT_EQ(banner.Edges().size(), 41u);
  int update = 0;
  for (; update < 66; ++update) banner.Update(update);
  EXPECT_LT(banner.GetAlpha(), 255);
  banner.Update(update++);
  EXPECT_EQ(banner.GetAlpha(), 255);
  for (const BannerEdge& e : banner.Edges()) EXPECT_FLOAT_EQ(e.topY, 235) << "wave settled";
  while (banner.IsActive() && update < 1000) banner.Update(update++);
  EXPECT_EQ(update, 167);
}

TEST_F(TextBannerTest, RollModeLeavesPastTheRightEdgeAndRestartReplaces) {
  TextBanner banner;
  banner.Start(TextBanner::kRoll, 40, 6.05f, 40, &mImage, 0, 235, 1, 30);
  int update = 0;
  for (; update < 100; ++update) banner.Update(update);
  EXPECT_TRUE(banner.IsActive());
  int rolled = 0;
  while (banner.IsActive() && rolled < 1000) {
    banner.Update(update++);
    ++rolled;
  }
  EXPECT_NEAR(rolled, 139, 1);
  EXPECT_GT(banner.GetX(), 840);
  // Vanish mode ends right after the fade; a new start replaces a running banner.
  DDImage other;
  other.Create(200, 50);
  banner.Start(TextBanner::kRoll, 20, 6.05f, 40, &mImage, 0, 235, 1, 5);
  for (int i = 0; i < 120; ++i) banner.Update(i);
  banner.Start(TextBanner::kVanish, 20, 6.05f, 40, &other, 10, 20, 1, 5);
  EXPECT_EQ(banner.GetImage(), &other);
  EXPECT_FLOAT_EQ(banner.GetX(), 10);
  EXPECT_FLOAT_EQ(banner.Edges().back().topX, 210);
  int updates = 0;
  while (banner.IsActive() && updates < 1000) banner.Update(updates++);
  EXPECT_EQ(updates, 100);
  // Without an image nothing starts.
  TextBanner idle;
  idle.Start(TextBanner::kFadeOut, 40, 6.05f, 40, nullptr, 0, 0, 1, 30);
  EXPECT_FALSE(idle.IsActive());
}

}  // namespace
}  // namespace Kivo::test
