// Exact blend results of the plain blit and fill paths, and the fast opaque-destination
// path against a per-pixel scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "engine/graphics/memory_image.h"

namespace Kivo {
namespace {

MemoryImage Solid(int w, int h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
  MemoryImage image;
  image.SetBits(px.data(), w, h, true);
  return image;
}

uint32_t BltOne(uint32_t dest, uint32_t src, Color color = Color::White,
                int mode = DRAW_MODE_NORMAL) {
  MemoryImage d = Solid(1, 1, dest);
  MemoryImage s = Solid(1, 1, src);
  d.Blt(&s, 0, 0, Rect(0, 0, 1, 1), color, mode);
  return d.GetBits()[0];
}

TEST(BlendTest, HalfAlphaOntoOpaqueMixesChannels) {
  // Opaque destination path: (d * (256 - a) >> 8) + (a * s >> 8) per channel.
  uint32_t out = BltOne(0xFF0000FF, 0x80FF0000);
  // Blue: 255 * 128 >> 8 = 127; red: 128 * 255 >> 8 = 127 -> 0xFF7F007F.
  EXPECT_EQ(out, 0xFF7F007Fu) << std::hex << out;
}

TEST(BlendTest, OntoTransparentKeepsSourceAlphaAndColour) {
  for (uint32_t src : {0x80FF8040u, 0x01FFFFFFu, 0xFE102030u, 0xFFABCDEFu}) {
    uint32_t out = BltOne(0x00000000, src);
    EXPECT_EQ(out >> 24, src >> 24) << std::hex << src;
    for (int shift : {0, 8, 16}) {
      int got = static_cast<int>((out >> shift) & 0xFF), want = static_cast<int>((src >> shift) & 0xFF);
      EXPECT_NEAR(got, want, 1) << std::hex << src << " channel at bit " << shift;
    }
  }
}

TEST(BlendTest, OpaqueSourceReplacesTranslucentDestinationExactly) {
  EXPECT_EQ(BltOne(0x80102030, 0xFFFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(BltOne(0x80FFFFFF, 0xFF000000), 0xFF000000u);
}

TEST(BlendTest, TranslucentOntoTranslucentRaisesAlpha) {
  // A' = Ad + (255 - Ad) * As / 255 = 128 + 127 * 128 / 255 = 191.
  uint32_t out = BltOne(0x80000000, 0x80FFFFFF);
  EXPECT_EQ(out >> 24, 191u);
  // w = 128 * 256 / 191 = 171: (255 * 171) >> 8 = 170.
  EXPECT_EQ(out & 0xFFFFFF, 0xAAAAAAu) << std::hex << out;
}

TEST(BlendTest, AdditiveSaturatesAndKeepsDestinationAlpha) {
  EXPECT_EQ(BltOne(0xFFFFFFFF, 0xFFFFFFFF, Color::White, DRAW_MODE_ADDITIVE), 0xFFFFFFFFu);
  EXPECT_EQ(BltOne(0x40C08040, 0xFF808080, Color::White, DRAW_MODE_ADDITIVE), 0x40FFFFC0u);
  // Partial source alpha weights the source: 0x80 * 0x80 >> 8 = 0x40.
  EXPECT_EQ(BltOne(0xFF101010, 0x80808080, Color::White, DRAW_MODE_ADDITIVE), 0xFF505050u);
  // Transparent source pixels add nothing.
  EXPECT_EQ(BltOne(0xFF101010, 0x00FFFFFF, Color::White, DRAW_MODE_ADDITIVE), 0xFF101010u);
}

TEST(BlendTest, ModulatedPaths) {
  // Normal, modulated: a = 128 * 255 / 255; source channels (c * Mc) >> 8.
  Color half(255, 0, 255, 128);
  uint32_t out = BltOne(0xFF000000, 0xFFFFFFFF, half);
  // scaled = 254, 0, 254; w = 128 * 256 / 255 = 128 onto opaque black: 254 * 128 >> 8 = 127.
  EXPECT_EQ(out, 0xFF7F007Fu) << std::hex << out;
  // Additive, modulated: scaled = ((Mc * Am / 255) * c) >> 8 = (128 * 255) >> 8 = 127.
  out = BltOne(0xFF000000, 0xFFFFFFFF, half, DRAW_MODE_ADDITIVE);
  EXPECT_EQ(out, 0xFF7F007Fu) << std::hex << out;
  // Modulation alpha 0 draws nothing.
  EXPECT_EQ(BltOne(0xFF123456, 0xFFFFFFFF, Color(255, 255, 255, 0)), 0xFF123456u);
}

TEST(BlendTest, FillRect) {
  MemoryImage image = Solid(4, 4, 0xFF000000);
  image.FillRect(Rect(1, 1, 2, 2), Color(0x12, 0x34, 0x56, 255), DRAW_MODE_ADDITIVE);
  EXPECT_EQ(image.GetBits()[5], 0xFF123456u) << "opaque fill writes the packed colour exactly";
  EXPECT_EQ(image.GetBits()[0], 0xFF000000u);
  EXPECT_EQ(image.GetBits()[15], 0xFF000000u);
  MemoryImage clear = Solid(1, 1, 0x00000000);
  clear.FillRect(Rect(0, 0, 1, 1), Color(255, 255, 255, 64), DRAW_MODE_NORMAL);
  EXPECT_EQ(clear.GetBits()[0], 0x40FFFFFFu);
  // Rectangles reaching outside are cut to the image.
  MemoryImage small = Solid(2, 2, 0xFF000000);
  small.FillRect(Rect(-5, -5, 100, 100), Color(1, 2, 3), DRAW_MODE_NORMAL);
  EXPECT_EQ(small.GetBits()[3], 0xFF010203u);
  EXPECT_TRUE(small.CheckOverrunMarker());
}

TEST(BlendTest, LinesAndCoverageSpans) {
  MemoryImage image = Solid(5, 5, 0xFF000000);
  image.DrawLine(0, 0, 4, 4, Color(255, 255, 255), DRAW_MODE_NORMAL);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(image.GetBits()[i * 5 + i], 0xFFFFFFFFu) << i;
  EXPECT_EQ(image.GetBits()[1], 0xFF000000u);
  // A line mostly outside the image stays inside the pixel array.
  image.DrawLine(-100, 2, 100, 3, Color(255, 0, 0), DRAW_MODE_NORMAL);
  EXPECT_TRUE(image.CheckOverrunMarker());

  MemoryImage spans = Solid(4, 1, 0xFF000000);
  const uint8_t coverage[4] = {0, 127, 255, 255};
  Image::Span span{0, 0, 4};
  spans.FillSpansWithCoverage(&span, 1, Color(255, 255, 255, 255), DRAW_MODE_NORMAL, coverage,
                              0, 0, 4, 1);
  // weight = 255 * (c + 1): c = 0 gives 255 (< 256, untouched), c = 127 gives alpha 127,
  // blended with w = 127 * 256 / 255 = 127: 255 * 127 >> 8 = 126.
  EXPECT_EQ(spans.GetBits()[0], 0xFF000000u);
  EXPECT_EQ(spans.GetBits()[1], 0xFF7E7E7Eu);
  EXPECT_EQ(spans.GetBits()[2], 0xFFFFFFFFu);
}

// The opaque-destination run-length path must equal the per-pixel formula.
TEST(BlendTest, FastOpaquePathMatchesScalarReference) {
  std::mt19937 rng(1234);
  const int w = 61, h = 23;
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<uint32_t> src(w * h), dst(w * h);
    for (auto& p : src) {
      uint32_t kind = rng() % 3;
      uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
      p = (a << 24) | (rng() & 0xFFFFFF);
    }
    for (auto& p : dst) p = 0xFF000000u | (rng() & 0xFFFFFF);
    MemoryImage s, d;
    s.SetBits(src.data(), w, h, true);
    d.SetBits(dst.data(), w, h, true);
    ASSERT_FALSE(d.GetHasAlpha());
    Rect part(3, 2, 50, 19);
    d.Blt(&s, 5, 1, part, Color::White, DRAW_MODE_NORMAL);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t want = dst[y * w + x];
        int sx = x - 5 + part.mX, sy = y - 1 + part.mY;
        if (x >= 5 && y >= 1 && x < 5 + part.mWidth && y < 1 + part.mHeight) {
          uint32_t sp = src[sy * w + sx], a = sp >> 24;
          if (a == 255) {
            want = sp;
          } else if (a != 0) {
            auto ch = [&](int shift) {
              uint32_t cd = (want >> shift) & 0xFF, cs = (sp >> shift) & 0xFF;
              return ((cd * (256 - a) >> 8) + (a * cs >> 8)) << shift;
            };
            want = 0xFF000000u | ch(16) | ch(8) | ch(0);
          }
        }
        ASSERT_EQ(d.GetBits()[y * w + x], want) << "pixel " << x << "," << y;
      }
    }
  }
}

// The run-skipping, vectorised additive path must equal the per-pixel formula, for
// sources with and without partial alpha.
TEST(BlendTest, AdditivePathMatchesScalarReference) {
  std::mt19937 rng(99);
  const int w = 67, h = 9;
  for (bool partial : {true, false}) {
    std::vector<uint32_t> src(w * h), dst(w * h);
    for (auto& p : src) {
      uint32_t kind = rng() % 3;
      uint32_t a = kind == 0 ? 0 : (kind == 1 || !partial) ? 255 : 1 + rng() % 254;
      p = (a << 24) | (rng() & 0xFFFFFF);
    }
    for (auto& p : dst) p = rng();
    MemoryImage s, d;
    s.SetBits(src.data(), w, h, true);
    d.SetBits(dst.data(), w, h, true);
    ASSERT_EQ(s.GetHasAlpha(), partial);
    d.Blt(&s, 0, 0, Rect(0, 0, w, h), Color::White, DRAW_MODE_ADDITIVE);
    for (int i = 0; i < w * h; ++i) {
      uint32_t sp = src[i], dp = dst[i], as = sp >> 24;
      uint32_t want = dp & 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        uint32_t cs = (sp >> shift) & 0xFF, cd = (dp >> shift) & 0xFF;
        uint32_t add = partial ? (cs * as >> 8) : (as ? cs : 0);
        want |= std::min(cd + add, 255u) << shift;
      }
      ASSERT_EQ(d.GetBits()[i], want) << "pixel " << i << (partial ? " (partial alpha)" : "");
    }
  }
}

// The additive path joins short runs of any class into one call and handles long
// transparent and opaque runs apart; run lengths around that threshold, clipped starts
// inside a run, and sources with and without partial alpha must all give the formula.
TEST(BlendTest, AdditiveRunsOfEveryLengthMatchTheFormula) {
  std::mt19937 rng(4242);
  const int runLengths[] = {1, 2, 31, 32, 33, 64, 70};
  for (bool partial : {true, false}) {
    for (int clipLeft : {0, 1, 17}) {
      // One row per run length, its runs cycling transparent, opaque and partial.
      const int w = 260, h = static_cast<int>(std::size(runLengths));
      std::vector<uint32_t> src(static_cast<size_t>(w) * h), dst(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        int kind = y % 3;
        for (int x = 0; x < w;) {
          for (int k = 0; k < runLengths[y] && x < w; ++k, ++x) {
            uint32_t a = kind == 0 ? 0 : (kind == 1 || !partial) ? 255 : 1 + rng() % 254;
            src[static_cast<size_t>(y) * w + x] = (a << 24) | (rng() & 0xFFFFFF);
          }
          kind = (kind + 1) % 3;
        }
      }
      for (auto& p : dst) p = rng();
      MemoryImage s, d;
      s.SetBits(src.data(), w, h, true);
      d.SetBits(dst.data(), w, h, true);
      ASSERT_EQ(s.GetHasAlpha(), partial);
      s.GetRLAlphaData();
      // Drawn at -clipLeft: the first clipLeft source columns fall outside the image.
      d.Blt(&s, -clipLeft, 0, Rect(0, 0, w, h), Color::White, DRAW_MODE_ADDITIVE);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          uint32_t want = dst[i];
          if (x < w - clipLeft) {
            uint32_t sp = src[i + clipLeft], as = sp >> 24;
            want = dst[i] & 0xFF000000u;
            for (int shift : {0, 8, 16}) {
              uint32_t cs = (sp >> shift) & 0xFF, cd = (dst[i] >> shift) & 0xFF;
              uint32_t add = partial ? (cs * as >> 8) : (as ? cs : 0);
              want |= std::min(cd + add, 255u) << shift;
            }
          }
          ASSERT_EQ(d.GetBits()[i], want) << "run length " << runLengths[y] << ", clip " << clipLeft
                                          << ", pixel " << x << (partial ? " (partial alpha)" : "");
        }
      }
    }
  }
}

TEST(BlendTest, PalettizedSourceBlitsLikeItsPixels) {
  std::vector<uint32_t> px = {0xFF0000FF, 0x80FF0000, 0x00000000, 0xFF00FF00};
  MemoryImage plain, pal;
  plain.SetBits(px.data(), 2, 2, true);
  pal.SetBits(px.data(), 2, 2, true);
  ASSERT_TRUE(pal.Palettize());
  MemoryImage a = Solid(3, 3, 0xFF404040), b = Solid(3, 3, 0xFF404040);
  a.Blt(&plain, 1, 1, Rect(0, 0, 2, 2), Color::White, DRAW_MODE_NORMAL);
  b.Blt(&pal, 1, 1, Rect(0, 0, 2, 2), Color::White, DRAW_MODE_NORMAL);
  EXPECT_EQ(std::vector<uint32_t>(a.GetBits(), a.GetBits() + 9),
            std::vector<uint32_t>(b.GetBits(), b.GetBits() + 9));
  EXPECT_TRUE(pal.IsPalettized()) << "drawing from a palettized image keeps it palettized";
  EXPECT_TRUE(pal.mDrawn);
}

TEST(BlendTest, BltClampsRectanglesToBothImages) {
  MemoryImage dest = Solid(4, 4, 0xFF000000);
  MemoryImage src = Solid(3, 3, 0xFFFFFFFF);
  dest.Blt(&src, 2, 2, Rect(-1, -1, 10, 10), Color::White, DRAW_MODE_NORMAL);
  EXPECT_TRUE(dest.CheckOverrunMarker());
  // Source (0,0) lands at (3,3): the rect was shifted by the part cut away.
  EXPECT_EQ(dest.GetBits()[15], 0xFFFFFFFFu);
  EXPECT_EQ(dest.GetBits()[10], 0xFF000000u);
}

}  // namespace
}  // namespace Kivo
