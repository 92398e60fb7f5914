// Rendered scenes compared with the expected pictures in tests/golden/graphics/.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/graphics/fake_font.h"
#include "support/golden.h"
#include "engine/graphics/test_images.h"

namespace Kivo {
namespace {

// Passed to MatchesGolden for every scene, so all scenes allow the same slack of 1 against their
// expected pictures.
constexpr int kTolerance = 1;

class GoldenTest : public ::testing::Test {
 protected:
  // Every test starts from the same size-32 sprite and a 160 x 96 checker destination, so each
  // golden picture depends only on that test's drawing calls.
  void SetUp() override {
    test::MakeSprite(&mSprite, 32);
    test::MakeChecker(&mDest, 160, 96);
  }
  ::testing::AssertionResult Matches(const std::string& name) {
    // Checked with EXPECT rather than returned, so the picture is still compared and a write past
    // the last pixel fails the test even when the picture matches.
    EXPECT_TRUE(mDest.CheckOverrunMarker());
    return test::MatchesGolden("graphics/" + name, mDest.GetBits(), mDest.GetWidth(),
                               mDest.GetHeight(), kTolerance);
  }
  MemoryImage mSprite;
  MemoryImage mDest;
};

TEST_F(GoldenTest, PlainBlitsBlendsFillsAndLines) {
  Graphics g(&mDest);
  g.DrawImage(&mSprite, 4, 4);
  // Colourise, colour and draw mode stay set on the Graphics until changed, so each one is
  // switched back before the next sprite is drawn.
  g.SetColorizeImages(true);
  g.SetColor(Color(255, 128, 64, 160));
  g.DrawImage(&mSprite, 42, 4);
  g.SetColorizeImages(false);
  g.SetDrawMode(DRAW_MODE_ADDITIVE);
  g.DrawImage(&mSprite, 80, 4);
  g.SetColorizeImages(true);
  g.DrawImage(&mSprite, 118, 4);
  g.SetColorizeImages(false);
  g.SetDrawMode(DRAW_MODE_NORMAL);
  // The fractional position exercises the float blit rather than the integer one.
  g.DrawImageF(&mSprite, 4.5f, 44.25f);
  g.DrawImageMirror(&mSprite, 42, 44);
  g.SetColor(Color(40, 80, 255, 128));
  g.FillRect(80, 44, 30, 30);
  g.SetColor(Color(255, 255, 0));
  g.DrawLine(118, 44, 156, 90);
  g.DrawLineAA(118, 90, 156, 50);
  g.DrawLine(118, 92, 156, 92);
  EXPECT_TRUE(Matches("blt_plain"));
}

TEST_F(GoldenTest, StretchedBlits) {
  Graphics g(&mDest);
  // The 32 x 32 source is drawn at twice its size with and without fast stretch, and then at half
  // size the same two ways.
  g.DrawImage(&mSprite, Rect(2, 2, 64, 64), Rect(0, 0, 32, 32));
  g.SetFastStretch(true);
  g.DrawImage(&mSprite, Rect(70, 2, 64, 64), Rect(0, 0, 32, 32));
  g.SetFastStretch(false);
  g.DrawImage(&mSprite, Rect(138, 2, 16, 16), Rect(0, 0, 32, 32));
  g.SetFastStretch(true);
  g.DrawImage(&mSprite, Rect(138, 22, 16, 16), Rect(0, 0, 32, 32));
  g.SetFastStretch(false);
  // A stretched draw half outside the clip.
  g.SetClipRect(0, 70, 160, 26);
  // The destination rect starts at x -20 and y 60 while the clip starts at y 70, so the stretched
  // draw is cut on the left and at the top.
  g.DrawImage(&mSprite, Rect(-20, 60, 80, 40), Rect(0, 0, 32, 32));
  EXPECT_TRUE(Matches("blt_stretch"));
}

TEST_F(GoldenTest, RotatedBlits) {
  Graphics g(&mDest);
  // Converts degrees to radians, for example 30 * deg is about 0.524.
  const double deg = std::numbers::pi / 180.0;
  g.DrawImageRotatedF(&mSprite, 8, 8, 30 * deg, 16, 16);
  g.DrawImageRotated(&mSprite, 56, 8, 90 * deg, 16, 16);
  g.SetDrawMode(DRAW_MODE_ADDITIVE);
  g.DrawImageRotatedF(&mSprite, 104.5f, 8.5f, -45 * deg, 16, 16);
  g.SetDrawMode(DRAW_MODE_NORMAL);
  // Rotated about a corner and cut by the clip.
  g.SetClipRect(0, 50, 80, 46);
  // A centre of 0,0 rotates the sprite about its top-left corner.
  g.DrawImageRotatedF(&mSprite, 30, 60, 200 * deg, 0, 0);
  EXPECT_TRUE(Matches("blt_rotated"));
}

TEST_F(GoldenTest, MatrixAndTriangleBlits) {
  Graphics g(&mDest);
  Matrix3 m;
  // Scale and rotation together cannot be expressed as a single stretch or a single rotation, so
  // the matrix blit is used.
  m.Scale(1.5f, 0.75f);
  m.Rotate(0.4f);
  g.DrawImageMatrix(&mSprite, m, 28, 28);
  g.SetLinearBlend(true);
  g.DrawImageMatrix(&mSprite, m, 80, 28);
  g.SetLinearBlend(false);
  // A transform in general form goes through the matrix path as well.
  Transform t;
  t.RotateRad(-0.3f);
  t.Scale(1.2f, 1.2f);
  t.Translate(130, 30);
  g.DrawImageTransform(&mSprite, t, 0, 0);
  // Two textured triangles with vertex colours, moved by the translation.
  const TexVertex tris[2][3] = {
      {{0, 0, 0, 0, 0xFFFF0000}, {60, 0, 1, 0, 0xFF00FF00}, {0, 30, 0, 1, 0xFF0000FF}},
      {{60, 0, 1, 0, 0xFF00FF00}, {60, 30, 1, 1, 0x80FFFFFF}, {0, 30, 0, 1, 0xFF0000FF}}};
  // Called on the image directly rather than through Graphics, with the full destination as the
  // clip and the white modulation colour.
  mDest.BltTrianglesTex(&mSprite, tris, 2, Rect(0, 0, 160, 96), Color::White, DRAW_MODE_NORMAL,
                        10, 60, true);
  EXPECT_TRUE(Matches("blt_matrix"));
}

TEST_F(GoldenTest, ClippedImageAndRect) {
  Graphics g(&mDest);
  g.SetClipRect(20, 10, 100, 70);
  g.SetColor(Color(255, 255, 255, 60));
  g.FillRect(0, 0, 160, 96);  // shows the clip
  g.DrawImage(&mSprite, 4, 30);    // half outside on the left
  g.DrawImage(&mSprite, 100, 60);  // outside on the right and bottom
  g.SetColor(Color(255, 0, 0));
  g.DrawRect(60, 20, 10, 10);  // fully visible: 11 x 11
  g.DrawRect(15, 5, 10, 10);   // partly clipped: strips
  EXPECT_TRUE(Matches("clipping"));
}

TEST_F(GoldenTest, NineSlice) {
  std::vector<uint32_t> frame(30 * 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // cx is true in the ten left and ten right columns and cy in the ten top and bottom rows, so
      // corners are red, edges green and the centre blue.
      bool cx = x < 10 || x >= 20, cy = y < 10 || y >= 20;
      uint32_t c = (cx && cy) ? 0xFFE04040 : (cx || cy) ? 0xFF40C040 : 0xFF4040E0;
      if ((x + y) % 5 == 0) c ^= 0x00303030;  // texture shows the tiling
      frame[y * 30 + x] = c;
    }
  MemoryImage image;
  image.SetBits(frame.data(), 30, 30, true);
  Graphics g(&mDest);
  g.DrawImageNineSlice(Rect(4, 4, 95, 55), &image);
  g.DrawImageNineSlice(Rect(110, 4, 15, 15), &image);  // smaller than two corners
  // The translation moves the third nine-slice, drawn with an explicit source rect, to 110,65.
  g.Translate(100, 40);
  g.DrawImageNineSlice(Rect(10, 25, 45, 25), Rect(0, 0, 30, 30), &image);
  EXPECT_TRUE(Matches("nine_slice"));
}

TEST_F(GoldenTest, ColouredAndWrappedText) {
  test::FakeFont font;
  Graphics g(&mDest);
  g.SetFont(&font);
  g.SetColor(Color(255, 255, 255));
  // Covers a colour code, a return to the starting colour with oldclr and a doubled caret that
  // prints one caret.
  g.DrawColoredString("ab^FF0000^cd^oldclr^ef^^g", 4, 12, 0, -1);
  g.SetColor(Color(255, 255, 0));
  g.DrawColoredString("centre", 4, 24, 150, 0);
  g.DrawColoredString("right", 4, 36, 150, 1);
  g.SetColor(Color(200, 230, 255));
  // The clip covers only rows 40 to 95, so the wrapped text is cut at the bottom of the image.
  g.SetClipRect(0, 40, 160, 56);
  g.DrawTextWrapped(Rect(4, 42, 100, 60),
                    "one two three ^00FF00^four five^oldclr^ six seven\neight nine", -1, -1);
  g.DrawTextWrapped(Rect(110, 42, 46, 60), "centred words here", -1, 0);
  EXPECT_TRUE(Matches("text"));
}

}  // namespace
}  // namespace Kivo
