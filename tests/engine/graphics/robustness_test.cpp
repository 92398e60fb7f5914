// Drawing calls with hostile coordinates, sizes and rectangles must stay inside the
// pixel arrays of both images (checked here by the overrun marker, and by the
// sanitizer builds on every read).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/graphics/test_images.h"

namespace Kivo {
namespace {

// Runs 3000 randomly configured draws on a 31 by 23 destination. After each draw, the overrun
// markers of dest and sprite must both still hold. ASSERT stops the test at the first draw that
// breaks one, and reports that draw's iteration number.
TEST(RobustnessTest, HostileDrawCallsStayInBounds) {
  // The fixed seed 7 gives the same sequence of draws on every run, so a reported iteration can be
  // replayed.
  std::mt19937 rng(7);
  // Coordinates and sizes sit on either side of 0 and of 32 (next to the 31-pixel width) or are
  // huge. Both int extremes are included, where adding a width or an offset to a coordinate leaves
  // the int range.
  const int edge[] = {std::numeric_limits<int>::min(), -100000, -33, -1, 0, 1, 5, 17, 31, 32, 33,
                      1000, std::numeric_limits<int>::max()};
  // Floats include half-pixel offsets, magnitudes of 1e30, NaN and infinity. They are passed as
  // positions, angles and scales to the float-taking calls below.
  const float fedge[] = {-1e30f, -40.5f, -0.5f, 0.0f, 0.25f, 15.75f, 31.5f, 1e30f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
  auto pick = [&]() { return edge[rng() % std::size(edge)]; };
  auto pickF = [&]() { return fedge[rng() % std::size(fedge)]; };
  // The four picks are independent, so a rectangle can have negative or extreme values in any
  // field.
  auto rect = [&]() { return Rect(pick(), pick(), pick(), pick()); };

  MemoryImage dest, sprite, palettized;
  dest.Create(31, 23);
  test::MakeSprite(&sprite, 16);
  test::MakeSprite(&palettized, 8);
  palettized.Palettize();  // may or may not fit 256 colours; both are fine
  for (int i = 0; i < 3000; ++i) {
    // A new Graphics each iteration keeps translation, clip and modes from one draw out of the
    // next.
    Graphics g(&dest);
    // In C++, % keeps the sign of the left operand, so the offset stays within -49..49. For
    // example, INT_MIN % 50 is -48.
    g.Translate(pick() % 50, pick() % 50);
    if (rng() % 3 == 0) g.SetClipRect(rect());
    g.SetColor(Color(static_cast<int>(rng() & 0xFF), 200, 100, static_cast<int>(rng() & 0xFF)));
    g.SetDrawMode(static_cast<int>(rng() % 3));
    g.SetColorizeImages(rng() & 1);
    g.SetFastStretch(rng() & 1);
    g.SetLinearBlend(rng() & 1);
    if (rng() % 4 == 0) g.SetScale(pickF(), pickF(), pickF(), pickF());
    Image* src = (rng() & 1) ? static_cast<Image*>(&sprite) : &palettized;
    // Passing dest as its own source (cases 6 and 11) makes source and destination the same pixel
    // array.
    Image* self = &dest;
    switch (rng() % 14) {
      case 0: g.FillRect(rect()); break;
      case 1: g.DrawRect(rect()); break;
      case 2: g.ClearRect(rect()); break;
      case 3: g.DrawLine(pick(), pick(), pick(), pick()); break;
      case 4: g.DrawLineAA(pick(), pick(), pick(), pick()); break;
      case 5: g.DrawImage(src, pick(), pick(), rect()); break;
      case 6: g.DrawImage(rng() & 1 ? src : self, rect(), rect(), rng() & 1); break;
      case 7: g.DrawImageF(src, pickF(), pickF()); break;
      case 8: g.DrawImageRotatedF(src, pickF(), pickF(), pickF(), pickF(), pickF()); break;
      case 9: {
        Matrix3 m;
        m.Rotate(pickF());
        m.Scale(pickF(), pickF());
        g.DrawImageMatrix(src, m, pickF(), pickF());
        break;
      }
      case 10: g.DrawImageNineSlice(rect(), rect(), src); break;
      case 11: g.DrawImageMirror(rng() & 1 ? src : self, pick(), pick()); break;
      case 12: {
        TexVertex tri[1][3];
        // Each of the three vertices gets four random floats and a random 32-bit value.
        for (auto& v : tri[0]) v = {pickF(), pickF(), pickF(), pickF(), static_cast<uint32_t>(rng())};
        dest.BltTrianglesTex(src, tri, 1, rect(), Color::White, 0, pickF(), pickF(), rng() & 1);
        break;
      }
      case 13: {
        // The second span's values are taken % 30, so they fall in -29..29, close to the image,
        // while the first span keeps the extreme values.
        Image::Span spans[2] = {{pick(), pick(), pick()}, {pick() % 30, pick() % 30, pick() % 30}};
        // Only the first three coverage entries are set; aggregate initialization zeroes the other
        // 13.
        uint8_t coverage[16] = {255, 128, 7};
        dest.FillSpansWithCoverage(spans, 2, g.GetColor(), 0, coverage, pick(), pick(), 4, 4);
        break;
      }
    }
    ASSERT_TRUE(dest.CheckOverrunMarker()) << "iteration " << i;
    ASSERT_TRUE(sprite.CheckOverrunMarker()) << "iteration " << i;
  }
}

}  // namespace
}  // namespace Kivo
