// The filtered stretch has several implementations (per-pixel reference, portable row
// kernels, AVX2 row kernels); they must write identical bytes for every geometry,
// content and blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/draw_mode.h"
#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo {
namespace {

using raster::StretchPath;

struct Case {
  int srcW, srcH;
  Rect srcRect, destRect, clip;
  int destW, destH;
  int drawMode;
  uint32_t modulation;  // ARGB
};

std::string Describe(const Case& c) {
  auto r = [](const Rect& x) {
    std::ostringstream s;
    s << "(" << x.mX << "," << x.mY << "," << x.mWidth << "," << x.mHeight << ")";
    return s.str();
  };
  std::ostringstream s;
  s << "source " << c.srcW << "x" << c.srcH << " srcRect " << r(c.srcRect) << " destRect "
    << r(c.destRect) << " clip " << r(c.clip) << " dest " << c.destW << "x" << c.destH << " mode "
    << c.drawMode << " colour " << std::hex << c.modulation;
  return s.str();
}

// Pixels in runs of one alpha class (transparent with stray colour bits, opaque,
// partial), so whole vector blocks of each class occur as well as mixed ones.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, int n) {
  std::vector<uint32_t> px(n);
  for (int i = 0; i < n;) {
    int run = 1 + static_cast<int>(rng() % 24);
    uint32_t kind = rng() % 4;
    for (; run > 0 && i < n; --run, ++i) {
      uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
      if (kind == 3 && rng() % 3 == 0) alpha = rng() % 256;  // any mix
      px[i] = alpha << 24 | (rng() & 0xFFFFFF);
    }
  }
  return px;
}

std::vector<uint32_t> Stretch(StretchPath path, const Case& c, const std::vector<uint32_t>& src,
                              const std::vector<uint32_t>& destIn, const uint8_t* saturation) {
  std::vector<uint32_t> dest = destIn;
  raster::Modulation mod =
      raster::MakeModulation((c.modulation >> 16) & 0xFF, (c.modulation >> 8) & 0xFF,
                             c.modulation & 0xFF, c.modulation >> 24);
  raster::StretchBlit({dest.data(), c.destW, c.destH}, {src.data(), c.srcW, c.srcH}, c.destRect,
                      c.srcRect, c.clip, false,
                      raster::PixelWriter::Make(c.drawMode, mod, saturation), path);
  return dest;
}

TEST(StretchBlitTest, RowKernelsMatchTheReferenceBitForBit) {
  uint8_t saturation[512];
  for (int i = 0; i < 512; ++i) saturation[i] = static_cast<uint8_t>(std::min(i, 255));
  std::vector<StretchPath> paths = {StretchPath::kPortable, StretchPath::kAuto};
  for (StretchPath p : {StretchPath::kAvx2, StretchPath::kAvx512})
    if (raster::StretchPathAvailable(p)) paths.push_back(p);

  std::mt19937 rng(20261213);
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  int drawn = 0;
  for (int iter = 0; iter < 400; ++iter) {
    Case c;
    c.srcW = between(1, 48);
    c.srcH = between(1, 48);
    // Mostly the whole source, sometimes an inner part of it.
    c.srcRect = Rect(0, 0, c.srcW, c.srcH);
    if (rng() % 3 == 0) {
      int x = between(0, c.srcW - 1), y = between(0, c.srcH - 1);
      c.srcRect = Rect(x, y, between(1, c.srcW - x), between(1, c.srcH - y));
    }
    c.destW = between(1, 90);
    c.destH = between(1, 90);
    // Exact 2x and 1/2 as well as arbitrary factors, independently per axis.
    auto size = [&](int src) {
      switch (rng() % 4) {
        case 0:
          return src * 2;
        case 1:
          return std::max(1, src / 2);
        default:
          return between(1, 100);
      }
    };
    c.destRect = Rect(between(-20, c.destW - 1), between(-20, c.destH - 1), size(c.srcRect.mWidth),
                      size(c.srcRect.mHeight));
    // Clipped on any side, which makes the first visible source position fractional.
    c.clip = rng() % 2 ? Rect(0, 0, c.destW, c.destH)
                       : Rect(between(-5, c.destW / 2), between(-5, c.destH / 2),
                              between(0, c.destW), between(0, c.destH));
    c.drawMode = rng() % 4 == 0 ? DRAW_MODE_ADDITIVE : DRAW_MODE_NORMAL;
    c.modulation = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : 0xFFFFFFFFu;

    std::vector<uint32_t> src = RandomPixels(rng, c.srcW * c.srcH);
    std::vector<uint32_t> dest = RandomPixels(rng, c.destW * c.destH);
    if (rng() % 2) {  // an opaque destination, as the screen is
      for (uint32_t& p : dest) p |= 0xFF000000u;
    }
    const std::vector<uint32_t> want = Stretch(StretchPath::kReference, c, src, dest, saturation);
    drawn += want != dest;
    for (StretchPath path : paths)
      ASSERT_EQ(Stretch(path, c, src, dest, saturation), want)
          << "path " << static_cast<int>(path) << ": " << Describe(c);
  }
  EXPECT_GT(drawn, 150) << "many cases must draw something to prove anything";
}

TEST(StretchBlitTest, ExtremeFactorsMatchTheReference) {
  uint8_t saturation[512];
  for (int i = 0; i < 512; ++i) saturation[i] = static_cast<uint8_t>(std::min(i, 255));
  std::mt19937 rng(5);
  // Many taps per output (a wide source onto a few pixels) and long interpolations.
  const Case cases[] = {
      {300, 3, Rect(0, 0, 300, 3), Rect(0, 0, 7, 5), Rect(0, 0, 9, 9), 9, 9, DRAW_MODE_NORMAL,
       0xFFFFFFFFu},
      {3, 250, Rect(0, 0, 3, 250), Rect(-1, -2, 11, 6), Rect(0, 0, 9, 9), 9, 9, DRAW_MODE_NORMAL,
       0xFFFFFFFFu},
      {2, 3, Rect(0, 0, 2, 3), Rect(-50, 3, 260, 40), Rect(0, 0, 200, 30), 200, 30,
       DRAW_MODE_NORMAL, 0xFFFFFFFFu},
      {37, 29, Rect(3, 2, 31, 25), Rect(5, 5, 40, 9), Rect(0, 0, 64, 16), 64, 16,
       DRAW_MODE_ADDITIVE, 0x80FF8040u},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> src = RandomPixels(rng, c.srcW * c.srcH);
    std::vector<uint32_t> dest(static_cast<size_t>(c.destW) * c.destH, 0xFF203040u);
    const std::vector<uint32_t> want = Stretch(StretchPath::kReference, c, src, dest, saturation);
    EXPECT_NE(want, dest) << Describe(c);
    EXPECT_EQ(Stretch(StretchPath::kPortable, c, src, dest, saturation), want) << Describe(c);
    EXPECT_EQ(Stretch(StretchPath::kAuto, c, src, dest, saturation), want) << Describe(c);
    if (raster::StretchPathAvailable(StretchPath::kAvx2)) {
      EXPECT_EQ(Stretch(StretchPath::kAvx2, c, src, dest, saturation), want) << Describe(c);
    }
  }
}

// Exact halvings of wide rows take a dedicated horizontal step in the AVX2 kernels:
// full and partial vector blocks, odd source widths, a source rectangle starting at an
// odd column, and clipping that starts the visible part mid-pair or mid-block.
TEST(StretchBlitTest, HalvingsMatchTheReference) {
  uint8_t saturation[512];
  for (int i = 0; i < 512; ++i) saturation[i] = static_cast<uint8_t>(std::min(i, 255));
  std::mt19937 rng(11);
  const Case cases[] = {
      {256, 8, Rect(0, 0, 256, 8), Rect(0, 0, 128, 4), Rect(0, 0, 140, 6), 140, 6,
       DRAW_MODE_NORMAL, 0xFFFFFFFFu},
      {37, 6, Rect(0, 0, 37, 6), Rect(3, 1, 18, 3), Rect(0, 0, 30, 6), 30, 6, DRAW_MODE_NORMAL,
       0xFFFFFFFFu},
      {80, 4, Rect(5, 0, 70, 4), Rect(2, 0, 35, 2), Rect(0, 0, 64, 4), 64, 4, DRAW_MODE_NORMAL,
       0xFFFFFFFFu},
      {64, 4, Rect(0, 0, 64, 4), Rect(-3, 0, 32, 2), Rect(0, 0, 40, 2), 40, 2, DRAW_MODE_NORMAL,
       0xFFFFFFFFu},
      {96, 4, Rect(0, 0, 96, 4), Rect(0, 0, 48, 2), Rect(9, 0, 30, 2), 48, 2, DRAW_MODE_ADDITIVE,
       0xFFFFFFFFu},
      {48, 4, Rect(0, 0, 48, 4), Rect(0, 0, 24, 2), Rect(0, 0, 24, 2), 24, 2, DRAW_MODE_NORMAL,
       0xC080FF40u},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> src = RandomPixels(rng, c.srcW * c.srcH);
    std::vector<uint32_t> dest(static_cast<size_t>(c.destW) * c.destH, 0xFF203040u);
    const std::vector<uint32_t> want = Stretch(StretchPath::kReference, c, src, dest, saturation);
    EXPECT_NE(want, dest) << Describe(c);
    for (StretchPath path : {StretchPath::kPortable, StretchPath::kAuto, StretchPath::kAvx2,
                             StretchPath::kAvx512}) {
      if (!raster::StretchPathAvailable(path)) continue;
      EXPECT_EQ(Stretch(path, c, src, dest, saturation), want)
          << "path " << static_cast<int>(path) << ": " << Describe(c);
    }
  }
}

}  // namespace
}  // namespace Kivo
