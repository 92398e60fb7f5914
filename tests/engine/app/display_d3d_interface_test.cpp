// The renderer's pure rules (texture sizes, layout, format choice) and its drawing
// through an off-screen GL device, read back and compared with the source or goldens.
#include "engine/app/display/d3d_interface.h"

#include <cmath>

#include "display_test_env.h"
#include "support/golden.h"

namespace Kivo {
namespace {

using test::MakeImage;
using test::RenderFixture;

// [SECTION] Texture sizes and layout (no device needed)

TEST(DisplayTextureLayout, WidthTableKeepsLastPieceSmall) {
  // Worked pairs: 640 takes 512 and leaves a 128 px last piece, 800 takes 256 with 32 px left, and
  // 480 takes 512 with 32 px unused.
  struct Case { int wanted, entry; } cases[] = {
      {640, 512}, {800, 256}, {600, 64}, {129, 128}, {480, 512}, {1000, 1024}, {0, 1}, {64, 64},
      {65, 128}, {200, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(TextureWidthTableEntry(c.wanted), c.entry) << "width " << c.wanted;
  }
  // Every entry leaves a last piece of at most 63 px or a power of two.
  for (int i = 1; i < 1024; ++i) {
    int e = TextureWidthTableEntry(i);
    int rest = i % e;
    // An entry at least as large as the width holds it in one piece with at most 64 px unused. A
    // smaller entry must leave a remainder under 64 or a power of two.
    EXPECT_TRUE(e - i >= 0 ? e - i <= 64 : (rest < 64 || (rest & (rest - 1)) == 0))
        << "width " << i << " entry " << e;
  }
}

TEST(DisplayTextureLayout, Image640x480OnA1024DeviceWithAspect8) {
  D3DDeviceLimits limits{1, 1, 1024, 1024, 8, kFormatA8R8G8B8};
  TextureData data;
  ComputeTextureLayout(limits, 640, 480, kFormatA8R8G8B8, &data);
  ASSERT_EQ(data.mPiecesAcross, 2);
  ASSERT_EQ(data.mPiecesDown, 1);
  EXPECT_EQ(data.Piece(0, 0).mWidth, 512);
  EXPECT_EQ(data.Piece(0, 0).mHeight, 512);
  // The second column takes the 128 px left over and keeps the full 512 px height.
  EXPECT_EQ(data.Piece(1, 0).mWidth, 128);
  EXPECT_EQ(data.Piece(1, 0).mHeight, 512);
  // The bounds are the image size over the 512 px piece: 640 / 512 = 1.25 and 480 / 512 = 0.9375.
  EXPECT_FLOAT_EQ(data.mMaxU, 1.25f);
  EXPECT_FLOAT_EQ(data.mMaxV, 0.9375f);
  EXPECT_EQ(data.mTextureBytes, (512 * 512 + 128 * 512) * 4);
}

TEST(DisplayTextureLayout, Image600WideUsesTen64Columns) {
  D3DDeviceLimits limits{1, 1, 1024, 1024, 65536, kFormatA8R8G8B8};
  TextureData data;
  ComputeTextureLayout(limits, 600, 64, kFormatA8R8G8B8, &data);
  // 600 maps to entry 64, so there are ceil(600 / 64) = 10 columns.
  ASSERT_EQ(data.mPiecesAcross, 10);
  EXPECT_EQ(data.mPieceWidth, 64);
  EXPECT_EQ(data.Piece(8, 0).mWidth, 64);
  EXPECT_EQ(data.Piece(9, 0).mWidth, 32);  // holds the last 24 px
}

TEST(DisplayTextureLayout, DeviceWithoutLimitsGets64Pieces) {
  D3DDeviceLimits unknown;  // the limits before (or without) a device report
  TextureData data;
  ComputeTextureLayout(unknown, 200, 100, kFormatA8R8G8B8, &data);
  // Default limits give 64 x 64 pieces, edge pieces included: ceil(200 / 64) = 4 across and
  // ceil(100 / 64) = 2 down.
  EXPECT_EQ(data.mPiecesAcross, 4);
  EXPECT_EQ(data.mPiecesDown, 2);
  for (const TexturePiece& p : data.mPieces) {
    EXPECT_EQ(p.mWidth, 64);
    EXPECT_EQ(p.mHeight, 64);
  }
}

TEST(DisplayTextureLayout, AspectLimitDoublesTheShortSide) {
  D3DDeviceLimits limits{1, 1, 1024, 1024, 2, kFormatA8R8G8B8};
  int w = 0, h = 0;
  // The short side rises until the ratio is 2: here 16 becomes 256 / 2 = 128, and below 8 becomes
  // 64 / 2 = 32.
  ChooseTextureSize(limits, 256, 16, true, &w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  ChooseTextureSize(limits, 8, 64, true, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 64);
}

// [SECTION] Drawing through GL

uint32_t Pattern(int x, int y) {
  // The low three bytes follow x, y and x ^ y, so a pixel read from the wrong place or the wrong
  // piece gives a different value.
  return 0xFF000000u | static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 53) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
}

TEST(DisplayD3DInterface, UnscaledBltIsPixelExactAcrossPieces) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 160, 120)) << f.mD3D->GetErrorText();
  D3DDeviceLimits small = f.mD3D->GetLimits();
  small.mMaxTextureWidth = small.mMaxTextureHeight = 64;  // force several pieces
  f.mD3D->SetLimits(small);
  auto image = MakeImage(100, 70, Pattern);
  f.mD3D->Blt(image.get(), 30, 20, Rect(0, 0, 100, 70), Color::White, DRAW_MODE_NORMAL);
  // With 64 px textures the 100 px wide image needs two pieces, so the exact compare below crosses
  // their seam.
  ASSERT_EQ(f.mD3D->GetTextureData(image.get())->mPiecesAcross, 2);
  std::vector<uint32_t> px = f.Read();
  ASSERT_FALSE(px.empty());
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      bool inside = x >= 30 && x < 130 && y >= 20 && y < 90;
      // Outside the unscaled image placed at (30, 20), every pixel must stay opaque black.
      uint32_t want = inside ? Pattern(x - 30, y - 20) : 0xFF000000u;
      ASSERT_EQ(px[static_cast<size_t>(y) * 160 + x], want) << "at " << x << "," << y;
    }
  }
  f.mD3D->ReleaseImage(image.get());
}

}  // namespace
}  // namespace Kivo
