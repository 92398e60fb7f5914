// The renderer's pure rules (texture sizes, layout, format choice) and its drawing
// through an off-screen GL device, read back and compared with the source or goldens.
#include "engine/app/display/d3d_interface.h"

#include <cmath>

#include "engine/app/display/display_test_env.h"
#include "support/golden.h"

namespace Kivo {
namespace {

using test::MakeImage;
using test::RenderFixture;

// [SECTION] Texture sizes and layout (no device needed)

TEST(DisplayTextureLayout, WidthTableKeepsLastPieceSmall) {
  // Each row pairs a wanted image width with the table entry used as the piece width. For example,
  // 600 gets 64, leaving ten columns with only a 24 px remainder, while 640 gets 512 with a 128 px
  // rest.
  struct Case { int wanted, entry; } cases[] = {
      {640, 512}, {800, 256}, {600, 64}, {129, 128}, {480, 512}, {1000, 1024}, {0, 1}, {64, 64},
      {65, 128}, {200, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(TextureWidthTableEntry(c.wanted), c.entry) << "width " << c.wanted;
  }
  // Every entry leaves a last piece of at most 63 px or a power of two.
  for (int i = 1; i < 1024; ++i) {
    // e is the piece width for width i, and rest is what the last piece must hold when i is larger
    // than e.
    int e = TextureWidthTableEntry(i);
    int rest = i % e;
    // When the entry covers the whole width, at most 64 texels are wasted. Otherwise the remainder
    // is under 64 or a power of two; a remainder of 0 passes, since 0 & -1 is 0.
    EXPECT_TRUE(e - i >= 0 ? e - i <= 64 : (rest < 64 || (rest & (rest - 1)) == 0))
        << "width " << i << " entry " << e;
  }
}

TEST(DisplayTextureLayout, Image640x480OnA1024DeviceWithAspect8) {
  // The fields are read positionally; the 8 is the aspect limit named in the test title.
  D3DDeviceLimits limits{1, 1, 1024, 1024, 8, kFormatA8R8G8B8};
  TextureData data;
  ComputeTextureLayout(limits, 640, 480, kFormatA8R8G8B8, &data);
  // Two columns, 512 and 128 wide, cover 640 px. One 512-high row covers the 480 rows.
  ASSERT_EQ(data.mPiecesAcross, 2);
  ASSERT_EQ(data.mPiecesDown, 1);
  EXPECT_EQ(data.Piece(0, 0).mWidth, 512);
  EXPECT_EQ(data.Piece(0, 0).mHeight, 512);
  EXPECT_EQ(data.Piece(1, 0).mWidth, 128);
  EXPECT_EQ(data.Piece(1, 0).mHeight, 512);
  // U and V run over the first piece's size: 640 / 512 = 1.25 and 480 / 512 = 0.9375.
  EXPECT_FLOAT_EQ(data.mMaxU, 1.25f);
  EXPECT_FLOAT_EQ(data.mMaxV, 0.9375f);
  // Four bytes per texel in A8R8G8B8, summed over both pieces.
  EXPECT_EQ(data.mTextureBytes, (512 * 512 + 128 * 512) * 4);
}

TEST(DisplayTextureLayout, Image600WideUsesTen64Columns) {
  // A large aspect limit, so only the width table shapes the columns.
  D3DDeviceLimits limits{1, 1, 1024, 1024, 65536, kFormatA8R8G8B8};
  TextureData data;
  ComputeTextureLayout(limits, 600, 64, kFormatA8R8G8B8, &data);
  ASSERT_EQ(data.mPiecesAcross, 10);
  EXPECT_EQ(data.mPieceWidth, 64);
  EXPECT_EQ(data.Piece(8, 0).mWidth, 64);
  // 600 - 9 * 64 = 24 px left for the last column, held in the next power of two, 32.
  EXPECT_EQ(data.Piece(9, 0).mWidth, 32);  // holds the last 24 px
}

TEST(DisplayTextureLayout, DeviceWithoutLimitsGets64Pieces) {
  // Default limits stand for an unknown device. Pieces fall back to 64 x 64: 200 px needs 4
  // columns (256) and 100 px needs 2 rows (128).
  D3DDeviceLimits unknown;  // the limits before (or without) a device report
  TextureData data;
  ComputeTextureLayout(unknown, 200, 100, kFormatA8R8G8B8, &data);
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
  // With aspect limit 2, the short side is raised until long / short is at most 2: 256 x 16
  // becomes 256 x 128, and 8 x 64 becomes 32 x 64.
  ChooseTextureSize(limits, 256, 16, true, &w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  ChooseTextureSize(limits, 8, 64, true, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 64);
}

// [SECTION] Drawing through GL

uint32_t Pattern(int x, int y) {
  // Opaque, with red, green and blue each varying differently with x, y and x ^ y, so any shifted
  // or swapped texel shows up as a wrong colour.
  return 0xFF000000u | static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 53) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
}

TEST(DisplayD3DInterface, UnscaledBltIsPixelExactAcrossPieces) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 160, 120)) << f.mD3D->GetErrorText();
  D3DDeviceLimits small = f.mD3D->GetLimits();
  // With 64 px pieces, the 100 x 70 image spans 2 x 2 pieces, so the exact match also covers the
  // seams.
  small.mMaxTextureWidth = small.mMaxTextureHeight = 64;  // force several pieces
  f.mD3D->SetLimits(small);
  auto image = MakeImage(100, 70, Pattern);
  f.mD3D->Blt(image.get(), 30, 20, Rect(0, 0, 100, 70), Color::White, DRAW_MODE_NORMAL);
  ASSERT_EQ(f.mD3D->GetTextureData(image.get())->mPiecesAcross, 2);
  std::vector<uint32_t> px = f.Read();
  ASSERT_FALSE(px.empty());
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      bool inside = x >= 30 && x < 130 && y >= 20 && y < 90;
      // Every pixel outside the image must stay the cleared opaque black.
      uint32_t want = inside ? Pattern(x - 30, y - 20) : 0xFF000000u;
      ASSERT_EQ(px[static_cast<size_t>(y) * 160 + x], want) << "at " << x << "," << y;
    }
  }
  f.mD3D->ReleaseImage(image.get());
}


// Soft shapes that show filtering, rotation and blending well.
uint32_t Disc(int x, int y) {
  // Centre (24, 16) of the 48 x 32 image.
  int dx = x - 24, dy = y - 16;
  // Alpha is full inside a radius of 15 and 0x40 outside, so blending and filtering at the disc's
  // edge show in the golden.
  uint32_t a = dx * dx + dy * dy < 15 * 15 ? 0xFF : 0x40;
  return a << 24 | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x80;
}

TEST(DisplayD3DInterface, TransformedBltsGolden) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 200, 150));
  auto image = MakeImage(48, 32, Disc);
  const Rect all(0, 0, 48, 32);
  const Rect clip(0, 0, 200, 150);
  // A background fill first, so the translucent parts of the disc blend over a known colour.
  f.mD3D->FillRect(Rect(0, 0, 200, 150), Color(30, 40, 60), DRAW_MODE_NORMAL);
  f.mD3D->StretchBlt(image.get(), Rect(4, 4, 96, 48), all, clip, Color::White, DRAW_MODE_NORMAL);
  f.mD3D->StretchBltMirror(image.get(), Rect(104, 4, 72, 40), all, clip, Color::White,
                           DRAW_MODE_NORMAL);
  f.mD3D->BltRotated(image.get(), 20, 70, all, clip, Color::White, DRAW_MODE_NORMAL, 0.6, 24, 16);
  Matrix3 m;
  m.Scale(1.5f, 0.75f);
  // Scale, then rotate, applied to the image drawn at (130, 90) with a pinkish tint.
  m.Rotate(-0.4f);
  f.mD3D->BltMatrix(image.get(), 130, 90, m, clip, Color(255, 200, 200), DRAW_MODE_NORMAL, all);
  f.mD3D->BltMirror(image.get(), 70, 110, all, Color::White, DRAW_MODE_NORMAL);
  // Clipped: half of it lies left of the clip rectangle.
  f.mD3D->BltF(image.get(), 150.5f, 110.25f, all, Rect(160, 100, 40, 50), Color::White,
               DRAW_MODE_NORMAL);
  std::vector<uint32_t> px = f.Read();
  EXPECT_TRUE(test::MatchesGolden("display/transformed_blts", px.data(), 200, 150, 3));
  f.mD3D->ReleaseImage(image.get());
}

TEST(DisplayD3DInterface, FillsLinesPolygonsAndAdditiveGolden) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 120, 90));
  f.mD3D->FillRect(Rect(10, 10, 50, 30), Color(200, 30, 30), DRAW_MODE_NORMAL);
  // Alpha 128: the green rectangle blends with the red one where the two overlap.
  f.mD3D->FillRect(Rect(40, 25, 50, 30), Color(30, 200, 30, 128), DRAW_MODE_NORMAL);
  // Additive mode adds the scaled colour to what is already there.
  f.mD3D->FillRect(Rect(70, 40, 40, 40), Color(30, 30, 200, 160), DRAW_MODE_ADDITIVE);
  f.mD3D->DrawLine(5, 85, 115, 60, Color(255, 255, 0), DRAW_MODE_NORMAL);
  f.mD3D->DrawLine(5, 5, 5, 80, Color::White, DRAW_MODE_NORMAL);
  const FPoint star[5] = {{60, 45}, {90, 60}, {75, 88}, {45, 88}, {30, 60}};
  // The clip ends at row 79, above the star's lowest points at y 88.
  Rect clip(0, 0, 120, 80);  // cuts the bottom of the polygon
  EXPECT_TRUE(f.mD3D->FillPolygon3D(star, 5, &clip, Color(255, 128, 0, 200), DRAW_MODE_NORMAL, 0, 0));
  // Two points make no polygon, so FillPolygon3D reports false.
  EXPECT_FALSE(f.mD3D->FillPolygon3D(star, 2, nullptr, Color::White, DRAW_MODE_NORMAL, 0, 0));
  std::vector<uint32_t> clipped = f.Read();
  EXPECT_NE(clipped[79 * 120 + 60] & 0xFFFFFF, 0u) << "last row inside the clip is drawn";
  EXPECT_EQ(clipped[80 * 120 + 60] & 0xFFFFFF, 0u) << "first row below the clip stays empty";
  std::vector<uint32_t> px = f.Read();
  // The opaque fill covers exactly its rectangle.
  EXPECT_EQ(px[10 * 120 + 10], 0xFFC81E1Eu);
  // One row above and one column left of the fill stay black.
  EXPECT_EQ(px[9 * 120 + 10] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[10 * 120 + 9] & 0xFFFFFF, 0u);
  // Additive blue over black adds 30,30,200 scaled by alpha 160.
  EXPECT_NEAR(static_cast<int>(px[75 * 120 + 105] & 0xFF), 200 * 160 / 255, 2);
  EXPECT_TRUE(test::MatchesGolden("display/fills_lines_additive", px.data(), 120, 90, 3));
}

// The game's scene transforms: identity world, left-handed perspective for 800 x 600
// with near 1 and far 10, look-at from (0, 0, -1).
void SceneTransforms(Matrix4* world, Matrix4* projection, Matrix4* view) {
  *world = Matrix4{};
  *projection = Matrix4{};
  // n and fa are the near and far planes used below.
  const float n = 1, fa = 10;
  // The scene's depth 0 sits at view z 1 = n, where w is 1, so x in NDC is 2x / 800 and one world
  // unit equals one screen pixel.
  projection->m[0][0] = 2 * n / 800;
  projection->m[1][1] = 2 * n / 600;
  // Together with the next line, z = 1 maps to 10/9 - 10/9 = 0 and z = 10 maps to (100/9 - 10/9) /
  // 10 = 1.
  projection->m[2][2] = fa / (fa - n);
  projection->m[3][2] = n * fa / (n - fa);
  // Copies view z into w, so the division by w gives the perspective shrink.
  projection->m[2][3] = 1;
  projection->m[3][3] = 0;
  *view = Matrix4{};
  // Moves the eye to -1, so world z 0 lands at view z 1 on the near plane.
  view->m[3][2] = 1;
}

// A strip for a quad given as top-left, top-right, bottom-right, bottom-left (screen px,
// y down) with depths; the y values are negated as the drawing context hands them on.
std::vector<Vertex3D> QuadStrip(const float (&x)[4], const float (&y)[4], const float (&z)[4],
                                float u0, float v0, float u1, float v1) {
  auto v = [&](int i, float u, float vv) {
    Vertex3D out;
    out.mX = x[i];
    out.mY = -y[i];
    out.mZ = z[i];
    out.mU = u;
    out.mV = vv;
    out.mU2 = u;
    out.mV2 = vv;
    return out;
  };
  // Strip order bottom-left, top-left, bottom-right, top-right, which gives the triangles (BL, TL,
  // BR) and (TL, BR, TR) covering the quad.
  return {v(3, u0, v1), v(0, u0, v0), v(2, u1, v1), v(1, u1, v0)};
}

TEST(DisplayD3DInterface, PerspectiveQuadsGolden) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 800, 600));
  Matrix4 world, projection, view;
  SceneTransforms(&world, &projection, &view);
  auto checker = MakeImage(64, 64, [](int x, int y) {
    return ((x / 8 + y / 8) % 2) ? 0xFFE0E0E0u : 0xFF2050A0u;
  });
  auto cells = MakeImage(64, 32, [](int x, int y) {
    return 0xFF000000u | (x < 32 ? 0xC02020u : 0x20C020u) | static_cast<uint32_t>(y * 4);
  });
  // Two columns of cells, so u 0.5 to 1 selects the second.
  cells->mNumCols = 2;
  auto mask = MakeImage(32, 32, [](int x, int y) {
    int dx = x - 16, dy = y - 16;
    // Opaque inside a radius of 14, fully transparent outside, white throughout, so only the alpha
    // acts as the mask.
    return (dx * dx + dy * dy < 14 * 14 ? 0xFF000000u : 0u) | 0xFFFFFFu;
  });
  f.mD3D->FillRect(Rect(0, 0, 800, 600), Color(20, 20, 30), DRAW_MODE_NORMAL);
  f.mD3D->SetPerspective(world, projection, view);
  f.mD3D->FillRectPerspective(Rect(600, 20, 180, 100), Color(90, 60, 140), DRAW_MODE_NORMAL);
  // A floor tilted away from the viewer: the top edge lies deeper.
  auto floor = QuadStrip({100, 500, 500, 100}, {100, 100, 400, 400}, {3, 3, 0, 0}, 0, 0, 1, 1);
  f.mD3D->DrawTrianglesPerspective(checker.get(), floor.data(), 2, Color::White,
                                   DRAW_MODE_NORMAL, 0, 0);
  // Cell 2 of a two-cell strip.
  auto cell = QuadStrip({560, 760, 760, 560}, {160, 160, 260, 260}, {0, 0, 0, 0}, 0.5f, 0, 1, 1);
  f.mD3D->DrawTrianglesPerspective(cells.get(), cell.data(), 2, Color::White, DRAW_MODE_NORMAL, 0, 0);
  // Offset (wrapping) quad: coordinates 0.25..1.25 repeat the checker.
  auto offset = QuadStrip({560, 760, 760, 560}, {300, 300, 420, 420}, {0, 0, 0, 0}, 0.25f, 0.5f,
                          2.25f, 1.5f);
  f.mD3D->DrawTrianglesOffsetPerspective(checker.get(), offset.data(), 2, Color::White,
                                         DRAW_MODE_NORMAL, 0, 0);
  // Two textures: the round mask cuts the checker's colours.
  auto two = QuadStrip({100, 300, 300, 100}, {440, 440, 580, 580}, {0, 0, 0, 0}, 0, 0, 1, 1);
  f.mD3D->DrawTrianglesTwoTexturesPerspective(mask.get(), checker.get(), two.data(), 2,
                                              Color::White, DRAW_MODE_NORMAL, 0, 0);
  f.mD3D->ResetPerspective();
  std::vector<uint32_t> px = f.Read();
  // The untilted cell quad at depth 0 maps 1:1 to screen px and shows cell 2 only (its
  // first column blends with cell 1 through bilinear filtering, as on any device).
  EXPECT_EQ(px[161 * 800 + 660] & 0x00FFFF00u, 0x0020C000u) << std::hex << px[161 * 800 + 660];
  // Background 20, 20, 30, untouched one row above the quad's top.
  EXPECT_EQ(px[159 * 800 + 660], 0xFF14141Eu);  // one row above the quad
  // Outside the round mask nothing of the two-texture quad shows.
  EXPECT_EQ(px[442 * 800 + 102], 0xFF14141Eu);
  EXPECT_TRUE(test::MatchesGolden("display/perspective_quads", px.data(), 800, 600, 3));
  for (MemoryImage* image : {checker.get(), cells.get(), mask.get()}) f.mD3D->ReleaseImage(image);
}

TEST(DisplayD3DInterface, StretchAcrossPieceSeamShowsNoLine) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 256, 16));
  D3DDeviceLimits small = f.mD3D->GetLimits();
  // Splits the 128 px ramp into two 64 px pieces, with the seam in the middle of the stretched
  // picture.
  small.mMaxTextureWidth = small.mMaxTextureHeight = 64;
  f.mD3D->SetLimits(small);
  auto ramp = MakeImage(128, 8, [](int x, int) {
    // 2 levels per source column, 0 to 254 across the image.
    uint32_t v = static_cast<uint32_t>(x * 2);
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
  f.mD3D->StretchBlt(ramp.get(), Rect(0, 0, 250, 16), Rect(0, 0, 128, 8), Rect(0, 0, 256, 16),
                     Color::White, DRAW_MODE_NORMAL);
  ASSERT_EQ(f.mD3D->GetTextureData(ramp.get())->mPiecesAcross, 2);
  std::vector<uint32_t> px = f.Read();
  // A smooth ramp: neighbouring columns differ by about 1 px of the source (2 levels per
  // source px, stretched ~2x); a seam would show as a jump or a dip.
  for (int x = 2; x < 247; ++x) {
    int a = static_cast<int>(px[8 * 256 + x] & 0xFF), b = static_cast<int>(px[8 * 256 + x + 1] & 0xFF);
    EXPECT_GE(b - a, 0) << "column " << x;
    EXPECT_LE(b - a, 2) << "column " << x;
  }
  f.mD3D->ReleaseImage(ramp.get());
}

TEST(DisplayD3DInterface, UnchangedImageUploadsOnceAndChangedImageAgain) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 64, 64));
  auto image = MakeImage(32, 32, Pattern);
  // Counts relative to here, so uploads made during Start don't matter.
  int before = device->GetUploadCount();
  f.mD3D->Blt(image.get(), 0, 0, Rect(0, 0, 32, 32), Color::White, DRAW_MODE_NORMAL);
  f.mD3D->Blt(image.get(), 16, 16, Rect(0, 0, 32, 32), Color::White, DRAW_MODE_NORMAL);
  // Two blits of an unchanged image share one upload.
  EXPECT_EQ(device->GetUploadCount() - before, 1);
  image->GetBits()[0] = 0xFFFFFFFFu;
  // Changing the bits alone isn't enough; MarkPixelsChanged makes the next draw upload again.
  image->MarkPixelsChanged();
  f.mD3D->Blt(image.get(), 0, 0, Rect(0, 0, 32, 32), Color::White, DRAW_MODE_NORMAL);
  EXPECT_EQ(device->GetUploadCount() - before, 2);
  f.mD3D->ReleaseImage(image.get());
}

TEST(DisplayD3DInterface, SpritesOfOneImageGoOutInOneDrawCall) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 128, 128));
  auto a = MakeImage(16, 16, Pattern);
  auto b = MakeImage(16, 16, Disc);
  // An empty scene first, so anything Start left pending is out before counting.
  f.mD3D->BeginScene();
  f.mD3D->EndScene();
  int before = device->GetDrawCallCount();
  for (int i = 0; i < 40; ++i) {
    f.mD3D->Blt(a.get(), static_cast<float>(i * 3), static_cast<float>(i), Rect(0, 0, 16, 16),
                Color::White, DRAW_MODE_NORMAL);
  }
  f.mD3D->EndScene();
  // Forty blits with the same texture and blend mode are batched into one call.
  EXPECT_EQ(device->GetDrawCallCount() - before, 1);
  // A texture or blend change starts a new call.
  f.mD3D->Blt(a.get(), 0, 0, Rect(0, 0, 16, 16), Color::White, DRAW_MODE_NORMAL);
  f.mD3D->Blt(b.get(), 0, 0, Rect(0, 0, 16, 16), Color::White, DRAW_MODE_NORMAL);
  f.mD3D->Blt(b.get(), 0, 0, Rect(0, 0, 16, 16), Color::White, DRAW_MODE_ADDITIVE);
  f.mD3D->EndScene();
  // The second a blit, then b, then b additive: three more calls on top of the first one.
  EXPECT_EQ(device->GetDrawCallCount() - before, 4);
  f.mD3D->ReleaseImage(a.get());
  f.mD3D->ReleaseImage(b.get());
}

TEST(DisplayD3DInterface, FormatChoiceFollowsAlphaAndDeviceFormats) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 16, 16));
  // The device doesn't offer 8-bit palettes, so no case below involves them.
  EXPECT_EQ(f.mD3D->GetLimits().mSupportedFormats & kFormatPalette8, 0);
  auto opaque = MakeImage(8, 8, Pattern);
  // One transparent texel at (3, 3) means the image needs an alpha channel.
  auto holed = MakeImage(8, 8, [](int x, int y) { return x == 3 && y == 3 ? 0u : Pattern(x, y); });
  struct Case { int formats; int opaque, holed; } cases[] = {
      {kFormatA8R8G8B8 | kFormatA4R4G4B4 | kFormatR5G6B5, kFormatR5G6B5, kFormatA8R8G8B8},
      {kFormatA4R4G4B4 | kFormatR5G6B5, kFormatR5G6B5, kFormatA4R4G4B4},
      {kFormatA8R8G8B8, kFormatA8R8G8B8, kFormatA8R8G8B8},
      {0, kFormatNone, kFormatNone},
  };
  for (const Case& c : cases) {
    D3DDeviceLimits limits = f.mD3D->GetLimits();
    limits.mSupportedFormats = c.formats;
    f.mD3D->SetLimits(limits);
    EXPECT_EQ(f.mD3D->ChooseFormat(opaque.get()), c.opaque) << "formats " << c.formats;
    EXPECT_EQ(f.mD3D->ChooseFormat(holed.get()), c.holed) << "formats " << c.formats;
  }
}

TEST(DisplayD3DInterface, ReadBackRestoresPixelsInEachFormat) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 16, 16));
  // Each mask keeps only the bits the format stores: R5G6B5 keeps 5, 6 and 5 bits of red, green
  // and blue and no alpha, and A4R4G4B4 keeps 4 bits per colour.
  struct Case { int formats; uint32_t mask; } cases[] = {
      {kFormatA8R8G8B8, 0xFFFFFFFFu},
      {kFormatR5G6B5, 0x00F8FCF8u},
      {kFormatA4R4G4B4, 0x00F0F0F0u},
  };
  for (const Case& c : cases) {
    D3DDeviceLimits limits = f.mD3D->GetLimits();
    limits.mSupportedFormats = c.formats;
    f.mD3D->SetLimits(limits);
    auto image = MakeImage(70, 10, [&](int x, int y) {
      uint32_t p = Pattern(x, y);
      return c.formats == kFormatA4R4G4B4 ? (p & 0x00FFFFFFu) | 0xC0000000u : p;
    });
    // 700 = 70 x 10 texels, copied before PrepareImage uploads them.
    std::vector<uint32_t> original(image->GetBits(), image->GetBits() + 700);
    ASSERT_TRUE(f.mD3D->PrepareImage(image.get()));
    // Wipes the bits, so only what ReadBackImage brings back from the texture can match.
    std::fill(image->GetBits(), image->GetBits() + 700, 0u);
    ASSERT_TRUE(f.mD3D->ReadBackImage(image.get()));
    for (size_t i = 0; i < original.size(); ++i) {
      ASSERT_EQ(image->GetBits()[i] & c.mask, original[i] & c.mask) << "formats " << c.formats << " at " << i;
    }
    f.mD3D->ReleaseImage(image.get());
  }
}

TEST(DisplayD3DInterface, MinimisedWindowDrawsNothing) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 16, 16));
  // With the host minimised, BeginScene refuses the frame.
  f.mHost.mMinimized = true;
  EXPECT_FALSE(f.mD3D->BeginScene());
  f.mD3D->FillRect(Rect(0, 0, 16, 16), Color::White, DRAW_MODE_NORMAL);
  f.mHost.mMinimized = false;
  std::vector<uint32_t> px = f.Read();
  // The fill wasn't drawn; the pixel is still the cleared black.
  EXPECT_EQ(px[0], 0xFF000000u);
}

}  // namespace
}  // namespace Kivo
