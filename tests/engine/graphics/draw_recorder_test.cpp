// DrawRecorder: what a recorded frame remembers of each drawing operation (a key that
// changes with anything deciding its pixels, the rectangle it may touch), and which
// rectangles ChangedRects reports between two recordings.
#include "engine/graphics/draw_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"

namespace Kivo {
namespace {

using Entries = std::vector<DrawRecorder::Entry>;

DrawRecorder::Entry E(uint64_t key, const Rect& bounds) { return DrawRecorder::Entry{key, bounds, nullptr}; }

// Records what `draw` draws through a Graphics on an 800 x 600 recorder.
Entries Record(const std::function<void(Graphics&)>& draw, bool screen3D = false) {
  DrawRecorder recorder(800, 600, screen3D);
  Graphics g(&recorder);
  draw(g);
  return recorder.TakeEntries();
}

TEST(DrawRecorderTest, ChangedRectsReportsWhatDiffers) {
  const Rect a(10, 10, 20, 20), b(300, 300, 30, 30), c(15, 15, 20, 20);
  struct Case {
    const char* what;
    Entries before, after;
    std::vector<Rect> expected;
  };
  const Case cases[] = {
      {"equal recordings", {E(1, a), E(2, b)}, {E(1, a), E(2, b)}, {}},
      {"an operation changed: old and new place", {E(1, a), E(2, b)}, {E(1, a), E(3, b)}, {b}},
      {"an operation added", {E(1, a)}, {E(1, a), E(2, b)}, {b}},
      {"an operation removed", {E(1, a), E(2, b)}, {E(2, b)}, {a}},
      {"two operations swapped: one of them holds their overlap", {E(1, a), E(2, c), E(4, b)},
       {E(2, c), E(1, a), E(4, b)}, {a}},
      {"the same operation twice, once gone", {E(1, a), E(1, a)}, {E(1, a)}, {a}},
      {"nearby rectangles join", {E(1, Rect(0, 0, 10, 10))}, {E(2, Rect(20, 0, 10, 10))},
       {Rect(0, 0, 30, 10)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawRecorder::ChangedRects(c.before, c.after, 4), c.expected) << c.what;
  }

  // More separate rectangles than allowed: their bounding rectangle.
  Entries before, after;
  for (int i = 0; i < 6; ++i) after.push_back(E(static_cast<uint64_t>(i + 1), Rect(i * 100, i * 90, 10, 10)));
  EXPECT_EQ(DrawRecorder::ChangedRects(before, after, 4), std::vector<Rect>{Rect(0, 0, 510, 460)});
  EXPECT_EQ(DrawRecorder::ChangedRects(before, after, 6).size(), 6u);
}

// A list handed back records the next frame in its own memory and holds only that frame.
TEST(DrawRecorderTest, ReusedStorageHoldsOnlyTheNextFrame) {
  DrawRecorder recorder(800, 600, false);
  Graphics g(&recorder);
  for (int i = 0; i < 50; ++i) g.FillRect(i, 0, 10, 10);
  Entries first = recorder.TakeEntries();
  ASSERT_EQ(first.size(), 50u);
  const DrawRecorder::Entry* memory = first.data();
  recorder.ReuseStorage(std::move(first));
  g.FillRect(5, 5, 20, 20);
  ASSERT_EQ(recorder.GetEntries().size(), 1u);
  EXPECT_EQ(recorder.GetEntries()[0].mBounds, Rect(5, 5, 20, 20));
  EXPECT_EQ(recorder.GetEntries().data(), memory);
}

TEST(DrawRecorderTest, KeysFollowEverythingThatDecidesThePixels) {
  MemoryImage picture;
  picture.Create(16, 16);
  picture.GetBits();
  MemoryImage other;
  other.Create(16, 16);
  other.GetBits();
  auto draw = [&](Image* image, int x, Color color, int mode) {
    return Record([&](Graphics& g) {
      g.SetColorizeImages(true);
      g.SetColor(color);
      g.SetDrawMode(mode);
      g.DrawImage(image, x, 20);
    });
  };
  const Entries base = draw(&picture, 10, Color::White, DRAW_MODE_NORMAL);
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].mBounds, Rect(10, 20, 16, 16)) << "a blit touches its destination";
  EXPECT_EQ(base[0].mSource, &picture);
  EXPECT_EQ(draw(&picture, 10, Color::White, DRAW_MODE_NORMAL)[0].mKey, base[0].mKey)
      << "the same draw gives the same key";

  struct Case {
    const char* what;
    std::function<Entries()> record;
  };
  const Case changes[] = {
      {"another position", [&] { return draw(&picture, 11, Color::White, DRAW_MODE_NORMAL); }},
      {"another colour", [&] { return draw(&picture, 10, Color(255, 0, 0), DRAW_MODE_NORMAL); }},
      {"another blend mode", [&] { return draw(&picture, 10, Color::White, DRAW_MODE_ADDITIVE); }},
      {"another image of the same size", [&] { return draw(&other, 10, Color::White, DRAW_MODE_NORMAL); }},
      {"the image's pixels changed", [&] {
         picture.MarkPixelsChanged();
         return draw(&picture, 10, Color::White, DRAW_MODE_NORMAL);
       }},
  };
  for (const Case& c : changes) {
    const Entries changed = c.record();
    ASSERT_EQ(changed.size(), 1u) << c.what;
    EXPECT_NE(changed[0].mKey, base[0].mKey) << c.what;
  }
}

TEST(DrawRecorderTest, BoundsStayInsideTheClipAndTheDeviceAndCoverPerspectiveQuads) {
  Entries clipped = Record([](Graphics& g) {
    g.SetColor(Color::White);
    g.SetClipRect(0, 0, 100, 100);
    g.FillRect(50, 50, 200, 200);
    g.ClearClipRect();
    g.FillRect(780, 590, 100, 100);
    g.FillRect(900, 700, 10, 10);  // wholly outside: nothing recorded
  });
  ASSERT_EQ(clipped.size(), 2u);
  EXPECT_EQ(clipped[0].mBounds, Rect(50, 50, 50, 50));
  EXPECT_EQ(clipped[1].mBounds, Rect(780, 590, 20, 10));

  // A perspective quad under identity transforms lands on its own px (the renderer
  // maps world units centred on the screen with y up); the bounds hold it, widened a
  // little for filtering, and no more.
  MemoryImage picture;
  picture.Create(8, 8);
  picture.GetBits();
  Matrix4 identity;
  Matrix4 screen;  // world units -> clip space, as the game's 2D scene transforms do
  screen.m[0][0] = 2.0f / 800;
  screen.m[1][1] = 2.0f / 600;
  Entries quad = Record([&](Graphics& g) {
    g.SetPerspective(identity, screen, identity);
    const FPoint corners[4] = {{200, 100}, {260, 100}, {260, 140}, {200, 140}};
    g.DrawQuadCellPerspective(&picture, corners, 1, 1);
    g.ResetPerspective();
  }, true);
  ASSERT_EQ(quad.size(), 1u);
  const Rect r = quad[0].mBounds;
  EXPECT_TRUE(r.Intersection(Rect(200, 100, 60, 40)) == Rect(200, 100, 60, 40))
      << "bounds (" << r.mX << ", " << r.mY << ", " << r.mWidth << " x " << r.mHeight << ") hold the quad";
  EXPECT_LE(r.mWidth, 60 + 8);
  EXPECT_LE(r.mHeight, 40 + 8);

  // The transforms in force are part of the key: the same quad under another world
  // matrix differs, and back under the first one it is the same again.
  auto keyUnder = [&](const Matrix4& world) {
    return Record([&](Graphics& g) {
      g.SetPerspective(world, screen, identity);
      const FPoint corners[4] = {{200, 100}, {260, 100}, {260, 140}, {200, 140}};
      g.DrawQuadCellPerspective(&picture, corners, 1, 1);
      g.ResetPerspective();
    }, true)[0].mKey;
  };
  Matrix4 shifted;
  shifted.m[3][0] = 4.0f;
  EXPECT_EQ(keyUnder(identity), quad[0].mKey);
  EXPECT_NE(keyUnder(shifted), quad[0].mKey);
}

}  // namespace
}  // namespace Kivo
