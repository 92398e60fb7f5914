// PreviewScreen: the perspective operations of Graphics drawn in software the way the
// accelerated screen draws them for scene objects (world px one to one).
#include "tools/preview/preview_screen.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "engine/graphics/draw_mode.h"
#include "engine/graphics/graphics.h"

namespace Kivo {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

// Two 10 x 10 cells side by side: red, green.
void MakeRedGreen(MemoryImage& image) {
  image.Create(20, 10);
  uint32_t* bits = image.GetBits();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) bits[y * 20 + x] = x < 10 ? kRed : kGreen;
  image.MarkPixelsChanged();
}

void MakeFlat(MemoryImage& image, int w, int h, uint32_t argb) {
  image.Create(w, h);
  std::fill_n(image.GetBits(), static_cast<size_t>(w) * h, argb);
  image.MarkPixelsChanged();
}

class PreviewScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFlat(mScreen, 300, 200, kBlack);
    MakeRedGreen(mRedGreen);
    mG = std::make_unique<Graphics>(&mScreen);
    mG->SetColorizeImages(true);
    mG->SetColor(Color::White);  // scene objects set their colour before drawing
  }

  uint32_t At(int x, int y) { return mScreen.GetBits()[static_cast<size_t>(y) * mScreen.mWidth + x]; }
  static int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
  static int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

  PreviewScreen mScreen;
  MemoryImage mRedGreen;
  std::unique_ptr<Graphics> mG;  // made in SetUp: its clip is the screen's size then
  // A 200 x 100 rectangle at (50, 50): TL, TR, BR, BL.
  const FPoint mQuad[4] = {{50, 50}, {250, 50}, {250, 150}, {50, 150}};
};

TEST_F(PreviewScreenTest, CellsAndProgressPartsLandOnTheQuad) {
  mRedGreen.mNumCols = 2;
  mG->DrawQuadCellPerspective(&mRedGreen, mQuad, 2, 1);
  EXPECT_EQ(At(60, 60), kGreen) << "cell 2 spans the whole quad";
  EXPECT_EQ(At(240, 140), kGreen);
  EXPECT_EQ(At(45, 60), kBlack) << "nothing outside the quad";
  EXPECT_EQ(At(60, 155), kBlack);

  MakeFlat(mScreen, 300, 200, kBlack);
  mRedGreen.mNumCols = 1;
  mG->DrawQuadPerspective(&mRedGreen, mQuad, 0.25f);  // u 0..0.25 over the left quarter
  EXPECT_EQ(At(60, 100), kRed);
  EXPECT_EQ(At(95, 100), kRed);
  EXPECT_EQ(At(110, 100), kBlack) << "right of the value nothing is drawn";
}

TEST_F(PreviewScreenTest, WrappingStripsRepeatTheTexture) {
  // Offset 0.5: u runs 0.5..1.5, so the left half shows the green cell and the right half
  // the red one again (repeated, not clamped to the edge).
  mG->DrawQuadOffsetPerspective(&mRedGreen, mQuad, 0.5f, 0);
  EXPECT_EQ(At(60, 100), kGreen);
  EXPECT_EQ(At(140, 100), kGreen);
  EXPECT_EQ(At(160, 100), kRed);
  EXPECT_EQ(At(240, 100), kRed);
  // A negative offset moves the same way: -1.5 is 0.5 again.
  MakeFlat(mScreen, 300, 200, kBlack);
  mG->DrawQuadOffsetPerspective(&mRedGreen, mQuad, -1.5f, 3.0f);
  EXPECT_EQ(At(60, 100), kGreen);
  EXPECT_EQ(At(240, 100), kRed);
}

TEST_F(PreviewScreenTest, TwoTexturesTileTheSecondThroughTheFirstsAlpha) {
  MemoryImage mask;
  MakeFlat(mask, 10, 10, 0x80FFFFFF);  // alpha 128, colour unused
  // Colour red is ignored, only its alpha counts: the second texture keeps its colours.
  mG->SetColor(Color(0, 0, 255, 255));
  // u2 0..2: the red-green texture twice across the quad.
  mG->DrawQuadTwoTexturesPerspective(&mask, &mRedGreen, mQuad, 0, 0, 2, 1);
  const int xs[4] = {75, 125, 175, 225};
  for (int i = 0; i < 4; ++i) {
    const uint32_t p = At(xs[i], 100);
    const bool red = i % 2 == 0;
    EXPECT_NEAR(red ? Red(p) : Green(p), 128, 3) << "x " << xs[i] << ": " << std::hex << p;
    EXPECT_EQ(red ? Green(p) : Red(p), 0) << "x " << xs[i] << ": " << std::hex << p;
    EXPECT_EQ(p & 0xFF, 0u) << "the colour's blue is not applied";
  }
  // The colour's alpha multiplies in as well.
  MakeFlat(mScreen, 300, 200, kBlack);
  mG->SetColor(Color(255, 255, 255, 128));
  mG->DrawQuadTwoTexturesPerspective(&mask, &mRedGreen, mQuad, 0, 0, 2, 1);
  EXPECT_NEAR(Red(At(75, 100)), 64, 3);
}

TEST_F(PreviewScreenTest, SecondCoordinatesThatAreNotAffineDrawNothing) {
  MemoryImage mask;
  MakeFlat(mask, 10, 10, 0xFFFFFFFF);
  // A strip whose u2 bends (0, 0, 1 at three corners, 5 at the fourth).
  Vertex3D strip[4];
  const float xy[4][2] = {{50, 150}, {50, 50}, {250, 150}, {250, 50}};
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  const float u2[4] = {0, 0, 1, 5};
  for (int i = 0; i < 4; ++i) {
    strip[i].mX = xy[i][0];
    strip[i].mY = -xy[i][1];
    strip[i].mU = uv[i][0];
    strip[i].mV = uv[i][1];
    strip[i].mU2 = u2[i];
  }
  const Rect all(0, 0, 300, 200);
  mScreen.DrawStripTwoTextures3D(&mask, &mRedGreen, strip, 4, all, Color::White, 0, 0, 0, true);
  EXPECT_EQ(At(150, 100), kBlack);
  strip[3].mU2 = 1;  // now affine: drawn
  mScreen.DrawStripTwoTextures3D(&mask, &mRedGreen, strip, 4, all, Color::White, 0, 0, 0, true);
  EXPECT_NE(At(150, 100), kBlack);
}

TEST_F(PreviewScreenTest, AdditiveStripsAddUpAndFarCornersStayInsideTheScreen) {
  MemoryImage grey;
  MakeFlat(grey, 8, 8, 0xFF606060);
  mG->SetDrawMode(DRAW_MODE_ADDITIVE);
  mG->DrawQuadCellPerspective(&grey, mQuad, 1, 1);
  mG->DrawQuadCellPerspective(&grey, mQuad, 1, 1);
  EXPECT_NEAR(Red(At(150, 100)), 0xC0, 2) << std::hex << At(150, 100);
  EXPECT_EQ(At(45, 100), kBlack);
  // A corner far outside (a runaway animation) draws what lies on the screen and no more.
  const FPoint far[4] = {{50, 50}, {1e20f, 50}, {1e20f, 150}, {50, 150}};
  mG->DrawQuadCellPerspective(&grey, far, 1, 1);
  EXPECT_NEAR(Red(At(150, 100)), 0xFF, 2) << std::hex << At(150, 100);
  EXPECT_EQ(At(45, 100), kBlack);
}

TEST_F(PreviewScreenTest, TranslationAndRectanglesFollowTheAcceleratedScreen) {
  // Translation moves x right and y up (it is applied in world space, y pointing up).
  mG->Translate(10, 20);
  mG->DrawQuadOffsetPerspective(&mRedGreen, mQuad, 0, 0);
  EXPECT_EQ(At(55, 100), kBlack) << "left edge moved from 50 to 60";
  EXPECT_EQ(At(65, 100), kRed);
  EXPECT_EQ(At(65, 35), kRed) << "top edge moved from 50 to 30";
  EXPECT_EQ(At(65, 135), kBlack) << "bottom edge moved from 150 to 130";

  MakeFlat(mScreen, 300, 200, kBlack);
  mG->Translate(-10, -20);
  mG->SetColor(Color(0, 255, 0, 255));
  mG->FillRectPerspective(20, 30, 5, 4);
  EXPECT_EQ(At(20, 30), kGreen);
  EXPECT_EQ(At(24, 33), kGreen);
  EXPECT_EQ(At(25, 33), kBlack);
  EXPECT_EQ(At(24, 34), kBlack);
}

}  // namespace
}  // namespace Kivo
