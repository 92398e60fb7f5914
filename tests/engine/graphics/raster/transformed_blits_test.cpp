/*
 * Tests MemoryImage's transformed drawing: filtered and nearest stretching, fractional and matrix
 * placement, rotation, textured triangles, the choice of span routine, and a blit of an image onto
 * itself. Each test builds small images from explicit pixel lists, draws once or twice, and
 * compares single pixels or the whole pixel list with values worked out by hand. Whole-pixel
 * placement through BltF and BltMatrix is checked against plain Blt rather than against fixed
 * numbers. Clipping is checked by requiring that every pixel outside the clip keeps its background
 * value.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/graphics/memory_image.h"
#include "engine/graphics/raster/transformed_blits.h"
#include "engine/graphics/test_images.h"

namespace Kivo {
namespace {

// Builds a w by h image from a row-major pixel list.
MemoryImage FromPixels(int w, int h, const std::vector<uint32_t>& px) {
  MemoryImage image;
  image.SetBits(px.data(), w, h, true);
  return image;
}

// The default fill of 0 gives a fully transparent black image.
MemoryImage Blank(int w, int h, uint32_t fill = 0) {
  return FromPixels(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, fill));
}

// Copies width times height pixels from the start of GetBits, so the whole image can be compared
// with a single EXPECT_EQ.
std::vector<uint32_t> Pixels(MemoryImage& image) {
  return std::vector<uint32_t>(image.GetBits(),
                               image.GetBits() + image.GetWidth() * image.GetHeight());
}

TEST(TransformedBlitsTest, StretchTwoByTwoToFourByFour) {
  // Both source rows are black then 0xC8 grey, so every destination row must equal the same
  // four-pixel pattern.
  MemoryImage src = FromPixels(2, 2, {0xFF000000, 0xFFC8C8C8, 0xFF000000, 0xFFC8C8C8});
  MemoryImage filtered = Blank(4, 4), fast = Blank(4, 4);
  const Rect all(0, 0, 4, 4);
  filtered.StretchBlt(&src, all, Rect(0, 0, 2, 2), all, Color::White, DRAW_MODE_NORMAL, false);
  fast.StretchBlt(&src, all, Rect(0, 0, 2, 2), all, Color::White, DRAW_MODE_NORMAL, true);
  // Filtered: edges held, 3/4 + 1/4 between the two centres (200 * 1/4 = 50).
  const uint32_t want[4] = {0xFF000000, 0xFF323232, 0xFF969696, 0xFFC8C8C8};
  // Nearest sampling simply doubles each source column.
  const uint32_t wantFast[4] = {0xFF000000, 0xFF000000, 0xFFC8C8C8, 0xFFC8C8C8};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(filtered.GetBits()[y * 4 + x], want[x]) << x << "," << y;
      EXPECT_EQ(fast.GetBits()[y * 4 + x], wantFast[x]) << x << "," << y;
    }
}

TEST(TransformedBlitsTest, StretchDownAveragesAndClips) {
  MemoryImage src = FromPixels(4, 1, {0xFF000000, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF});
  MemoryImage dest = Blank(2, 1);
  dest.StretchBlt(&src, Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Color::White,
                  DRAW_MODE_NORMAL, false);
  // A 2:1 reduction averages pairs: (0 + 0x64) / 2 = 0x32, and (0xC8 + 0xFF) / 2 = 227.5, which
  // comes out as 0xE4 (228).
  EXPECT_EQ(dest.GetBits()[0], 0xFF323232u);
  EXPECT_EQ(dest.GetBits()[1], 0xFFE4E4E4u);
  // Only the clipped part changes, and it samples the matching part of the source.
  MemoryImage clipped = Blank(4, 1);
  // The 8-wide destination rectangle starts at -4, so the 4-wide clip shows only its second half,
  // which samples source pixels 2 and 3, each doubled.
  clipped.StretchBlt(&src, Rect(-4, 0, 8, 1), Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), Color::White,
                     DRAW_MODE_NORMAL, true);
  EXPECT_EQ(Pixels(clipped),
            (std::vector<uint32_t>{0xFFC8C8C8, 0xFFC8C8C8, 0xFFFFFFFF, 0xFFFFFFFF}));
  // Transparent taps do not darken the result.
  MemoryImage edge = FromPixels(2, 1, {0x00000000, 0xFFFFFFFF});
  MemoryImage out = Blank(4, 1);
  out.StretchBlt(&edge, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White,
                 DRAW_MODE_NORMAL, false);
  EXPECT_EQ(out.GetBits()[1] & 0xFFFFFF, 0xFFFFFFu);
  // Pixel 1 lies a quarter of the way from the transparent tap to the white one, so its alpha is
  // 255 / 4, about 64, while its colour stays pure white.
  EXPECT_EQ(out.GetBits()[1] >> 24, 64u);
}

TEST(TransformedBlitsTest, FractionalPositionSpreadsOverFourPixels) {
  MemoryImage src = FromPixels(1, 1, {0xFFFFFFFF});
  MemoryImage dest = Blank(4, 4);
  // A white pixel placed at (1.5, 0.5) straddles four pixels, each covered by half in x and half
  // in y, a quarter in all, so each gets white at alpha 0x3F and the rest stay 0.
  dest.BltF(&src, 1.5f, 0.5f, Rect(0, 0, 1, 1), Rect(0, 0, 4, 4), Color::White,
            DRAW_MODE_NORMAL);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      bool covered = (x == 1 || x == 2) && (y == 0 || y == 1);
      EXPECT_EQ(dest.GetBits()[y * 4 + x], covered ? 0x3FFFFFFFu : 0u) << x << "," << y;
    }
}

TEST(TransformedBlitsTest, WholePixelPositionCopiesLikeBlt) {
  MemoryImage sprite;
  test::MakeSprite(&sprite, 16);
  MemoryImage a = Blank(24, 24), b = Blank(24, 24);
  a.Blt(&sprite, 3, 5, Rect(0, 0, 16, 16), Color::White, DRAW_MODE_NORMAL);
  // BltF at whole-pixel coordinates must give exactly the bytes Blt gives.
  b.BltF(&sprite, 3, 5, Rect(0, 0, 16, 16), Rect(0, 0, 24, 24), Color::White, DRAW_MODE_NORMAL);
  EXPECT_EQ(Pixels(a), Pixels(b));
  // A matrix blit with the identity at the sprite's centre, nearest sampling, too.
  MemoryImage c = Blank(24, 24);
  // BltMatrix places the sprite by its centre, so (3 + 8, 5 + 8) puts the 16x16 sprite at (3, 5)
  // as above.
  c.BltMatrix(&sprite, 3 + 8, 5 + 8, Matrix3(), Rect(0, 0, 24, 24), Color::White,
              DRAW_MODE_NORMAL, Rect(0, 0, 16, 16), false);
  EXPECT_EQ(Pixels(a), Pixels(c));
}

TEST(TransformedBlitsTest, RotationStaysInsideClipAndImage) {
  MemoryImage sprite;
  test::MakeSprite(&sprite, 16);
  // An opaque black background makes any untouched pixel read 0xFF000000.
  MemoryImage dest = Blank(20, 20, 0xFF000000);
  const Rect clip(5, 5, 10, 10);
  dest.BltRotated(&sprite, -3.3f, 7.7f, Rect(0, 0, 16, 16), clip, Color::White,
                  DRAW_MODE_ADDITIVE, 0.7, 8, 8);
  bool anyInside = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      uint32_t p = dest.GetBits()[y * 20 + x];
      // Pixels outside the clip must be unchanged, and at least one pixel inside must change.
      if (!clip.Contains(x, y))
        EXPECT_EQ(p, 0xFF000000u) << x << "," << y;
      else
        anyInside |= p != 0xFF000000u;
    }
  EXPECT_TRUE(anyInside);
  EXPECT_TRUE(dest.CheckOverrunMarker());
  // Absurd positions and angles draw nothing and never crash.
  dest.BltRotated(&sprite, 1e30f, -1e30f, Rect(0, 0, 16, 16), clip, Color::White,
                  DRAW_MODE_NORMAL, 1e300, 0, 0);
  EXPECT_TRUE(dest.CheckOverrunMarker());
}

TEST(TransformedBlitsTest, TrianglesAreCutAtTheClip) {
  MemoryImage white = FromPixels(1, 1, {0xFFFFFFFF});
  // The inside triangle's legs are 20 long, so every pixel of the 5x5 clip (where x + y is at most
  // 8) lies within it and exactly the clip turns white.
  const TexVertex inside[1][3] = {{{0, 0, 0, 0, 0}, {20, 0, 1, 0, 0}, {0, 20, 0, 1, 0}}};
  const TexVertex outside[1][3] = {{{30, 30, 0, 0, 0}, {40, 30, 1, 0, 0}, {30, 40, 0, 1, 0}}};
  MemoryImage dest = Blank(10, 10);
  const Rect clip(0, 0, 5, 5);
  dest.BltTrianglesTex(&white, outside, 1, clip, Color::White, DRAW_MODE_NORMAL, 0, 0, false);
  EXPECT_EQ(Pixels(dest), std::vector<uint32_t>(100, 0u)) << "outside the clip: nothing";
  dest.BltTrianglesTex(&white, inside, 1, clip, Color::White, DRAW_MODE_NORMAL, 0, 0, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(dest.GetBits()[y * 10 + x], clip.Contains(x, y) ? 0xFFFFFFFFu : 0u) << x << "," << y;
  // Moved by (tx, ty) and with vertex colours, which modulate the texel.
  const TexVertex red[1][3] = {{{0, 0, 0, 0, 0xFFFF0000}, {20, 0, 1, 0, 0xFFFF0000},
                                {0, 20, 0, 1, 0xFFFF0000}}};
  MemoryImage moved = Blank(10, 10);
  // With tx = ty = 6 the triangle's corner moves to (6, 6), leaving (5, 5) empty, and the red
  // vertex colour turns the white texel red.
  moved.BltTrianglesTex(&white, red, 1, Rect(0, 0, 10, 10), Color::White, DRAW_MODE_NORMAL, 6, 6,
                        false);
  EXPECT_EQ(moved.GetBits()[5 * 10 + 5], 0u);
  EXPECT_EQ(moved.GetBits()[6 * 10 + 6], 0xFFFF0000u);
}

TEST(TransformedBlitsTest, TextureWithAlphaBlendsEvenUnmodulated) {
  raster::RasterParams p;
  uint32_t texel = 0;
  p.mTexture = &texel;
  p.mBlended = true;
  p.mLinear = true;
  p.mDestFormat = raster::kDest32Opaque;
  // A blended, linear, textured draw onto an opaque 32-bit destination gives index 32 | 16 | 8 | 1
  // = 57; untextured with modulation 0x80FFFFFF gives 32 | 8 | 2 = 42.
  EXPECT_EQ(raster::SpanRoutineIndex(p), (1 << 5) | 16 | 8 | 1);
  p.mTexture = nullptr;  // untextured ignores the sampling bit
  p.mModulation = 0x80FFFFFF;
  EXPECT_EQ(raster::SpanRoutineIndex(p), (1 << 5) | 8 | 2);

  // Half-alpha blue drawn over opaque red must stay opaque, with both red and blue above 0x70,
  // close to an even mix.
  MemoryImage half = FromPixels(2, 2, std::vector<uint32_t>(4, 0x800000FF));
  MemoryImage dest = Blank(4, 4, 0xFFFF0000);
  // The identity matrix at (2, 2) centres the 2x2 source on pixels 1..2 in each axis.
  dest.BltMatrix(&half, 2, 2, Matrix3(), Rect(0, 0, 4, 4), Color::White, DRAW_MODE_NORMAL,
                 Rect(0, 0, 2, 2), false);
  uint32_t p11 = dest.GetBits()[1 * 4 + 1];
  EXPECT_EQ(p11 >> 24, 0xFFu);
  EXPECT_GT((p11 >> 16) & 0xFF, 0x70u) << "the red destination shows through";
  EXPECT_GT(p11 & 0xFF, 0x70u);
}

TEST(TransformedBlitsTest, SelfBlitReadsTheOriginalPixels) {
  MemoryImage image = FromPixels(4, 1, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  // Copying pixels 0..2 onto 1..3 of the same row must read the original values; if the blit read
  // pixels it had already written, 0xFF000001 would repeat across the whole row.
  image.StretchBlt(&image, Rect(1, 0, 3, 1), Rect(0, 0, 3, 1), Rect(0, 0, 4, 1), Color::White,
                   DRAW_MODE_NORMAL, true);
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000003}));
}

}  // namespace
}  // namespace Kivo
