/*
 * Checks how Graphics turns its state, clip, translation and transforms into calls on an image,
 * and how it splits and positions text. Most tests draw into a RecordingImage, whose mCalls gets
 * one string per primitive it receives, so an expected list fixes both which image method was
 * chosen and the clipped rectangles it got. FakeFont records each text run with its text, position
 * and colour in mRuns. A MemoryImage is used where real pixels or change counts are checked.
 * Graphics state persists between calls, so tests that change it either build a fresh Graphics per
 * case or reset the state before the next check.
 */
#include "engine/graphics/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/memory_image.h"
#include "engine/graphics/fake_font.h"
#include "engine/graphics/recording_image.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::RecordingImage;
using Calls = std::vector<std::string>;

// A new Graphics clips to the whole destination and draws opaque black in normal mode.
TEST(GraphicsTest, DefaultsAndStateStack) {
  MemoryImage dest;
  dest.Create(40, 30);
  Graphics g(&dest);
  EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 40, 30));
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetDrawMode(), DRAW_MODE_NORMAL);
  EXPECT_FALSE(g.Is3D());

  g.PushState();
  g.Translate(5, 6);
  g.SetColorARGB(10, 20, 30, 40);
  g.SetClipRect(0, 0, 10, 10);
  g.SetDrawMode(DRAW_MODE_ADDITIVE);
  // The copy's clip is stored in destination coordinates, so the 5,6 translation shows in it,
  // while its state stack starts empty.
  Graphics copy(g);
  EXPECT_EQ(copy.GetClipRect(), Rect(5, 6, 10, 10));
  EXPECT_EQ(copy.GetStateDepth(), 0u) << "a copy takes the state, not the stack";
  // PopState restores the translation, colour, clip and draw mode saved by the PushState above.
  g.PopState();
  EXPECT_EQ(g.mTransX, 0);
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 40, 30));
  EXPECT_EQ(g.GetDrawMode(), DRAW_MODE_NORMAL);
  g.PopState();  // empty stack: nothing happens
  EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 40, 30));

  // With no destination the clip is empty and drawing calls still return without error.
  Graphics none(nullptr);
  none.SetColor(Color::White);
  none.FillRect(0, 0, 10, 10);  // draws into the do-nothing image
  EXPECT_EQ(none.GetClipRect(), Rect(0, 0, 0, 0));
}

TEST(GraphicsTest, ClipFollowsTranslationAndOnlyShrinks) {
  RecordingImage dest(100, 100);
  Graphics g(&dest);
  // Clip rects are given in translated coordinates and stored in destination coordinates: 0,0
  // becomes 5,5.
  g.Translate(5, 5);
  g.SetClipRect(0, 0, 10, 10);
  EXPECT_EQ(g.GetClipRect(), Rect(5, 5, 10, 10));
  g.SetClipRect(-10, -10, 100, 100);
  EXPECT_EQ(g.GetClipRect(), Rect(5, 5, 10, 10)) << "a larger clip never grows the current one";
  // The request maps to 13,13 and is intersected with the current 5..15 clip, leaving 2 x 2.
  g.SetClipRect(8, 8, 100, 100);
  EXPECT_EQ(g.GetClipRect(), Rect(13, 13, 2, 2));
  // Clearing restores the full image even though the 5,5 translation is still set.
  g.ClearClipRect();
  EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 100, 100));
  // Fractional translations truncate toward zero per coordinate.
  g.TranslateF(0.5f, -5.5f);
  g.SetColor(Color::White);
  g.FillRect(1, 1, 2, 2);
  EXPECT_EQ(dest.mCalls, (Calls{"FillRect (6,0,2,2)"}));
}

TEST(GraphicsTest, RectangleOperations) {
  RecordingImage dest(100, 100);
  Graphics g(&dest);
  g.SetColorARGB(0, 255, 255, 255);
  g.FillRect(0, 0, 10, 10);
  g.DrawRect(0, 0, 10, 10);
  EXPECT_TRUE(dest.mCalls.empty()) << "alpha 0 draws nothing";
  // ClearRect is still clipped to the image: -5,-5,10,10 becomes 0,0,5,5.
  g.ClearRect(-5, -5, 10, 10);
  EXPECT_EQ(dest.mCalls, (Calls{"ClearRect (0,0,5,5)"})) << "ClearRect ignores the colour";

  dest.mCalls.clear();
  g.SetColor(Color::White);
  g.DrawRect(0, 0, 10, 10);
  EXPECT_EQ(dest.mCalls, (Calls{"DrawRect (0,0,10,10)"}));
  dest.mCalls.clear();
  // With the clip 5 wide the outline becomes strips: the top row, the bottom row at y 10 because
  // the outline is 11 tall, and the left column between them; the right edge at x 10 lies outside
  // the clip.
  g.SetClipRect(0, 0, 5, 100);
  g.DrawRect(0, 0, 10, 10);
  EXPECT_EQ(dest.mCalls,
            (Calls{"FillRect (0,0,5,1)", "FillRect (0,10,5,1)", "FillRect (0,1,1,9)"}));
}

// DrawRect(2,3,10,10) lights x 2..12 and y 3..13, an 11 x 11 outline of 4 * 11 - 4 = 40 pixels.
TEST(GraphicsTest, DrawRectCoversElevenByElevenPixels) {
  MemoryImage dest;
  dest.Create(16, 16);
  Graphics g(&dest);
  g.SetColor(Color::White);
  g.DrawRect(2, 3, 10, 10);
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool on = dest.GetBits()[y * 16 + x] != 0;
      bool edge = x >= 2 && x <= 12 && y >= 3 && y <= 13 && (x == 2 || x == 12 || y == 3 || y == 13);
      EXPECT_EQ(on, edge) << x << "," << y;
      lit += on;
    }
  EXPECT_EQ(lit, 40);
}

TEST(GraphicsTest, ImageFormsPositionAndClip) {
  RecordingImage dest(200, 200);
  MemoryImage image;
  image.Create(20, 10);
  struct Case {
    const char* name;
    void (*draw)(Graphics&, Image*);
    Calls expected;
  } cases[] = {
      {"half outside the clip takes the visible source columns",
       [](Graphics& g, Image* i) { g.DrawImage(i, -5, 3); }, {"Blt 0,3 (5,0,15,10)"}},
      {"source rect past the image draws nothing",
       [](Graphics& g, Image* i) { g.DrawImage(i, 0, 0, Rect(5, 0, 16, 10)); }, {}},
      {"negative source rect draws nothing",
       [](Graphics& g, Image* i) { g.DrawImage(i, 0, 0, Rect(-1, 0, 5, 5)); }, {}},
      {"scaled plain form stretches about the origin",
       [](Graphics& g, Image* i) {
         // Scaling by 2 about the origin turns position 10,10 into 20,20 and the size into 40 x
         // 20; the last rect in the record is the clip.
         g.SetScale(2, 2, 0, 0);
         g.DrawImage(i, 10, 10, Rect(0, 0, 20, 10));
       },
       {"StretchBlt (20,20,40,20) (0,0,20,10) (0,0,200,200)"}},
      {"mirror clipped on the left keeps the right part of the mirrored picture",
       [](Graphics& g, Image* i) { g.DrawImageMirror(i, -5, 0); }, {"BltMirror 0,0 (0,0,15,10)"}},
      {"mirror clipped on the right",
       [](Graphics& g, Image* i) { g.DrawImageMirror(i, 190, 0); }, {"BltMirror 190,0 (10,0,10,10)"}},
      {"cel 5 of 4 columns is column 1, row 1",
       [](Graphics& g, Image* i) {
         // The 20 x 10 image split into 4 x 2 cells gives 5 x 5 cells; cel 5 is column 5 % 4 = 1
         // and row 5 / 4 = 1, so the source is 5,5.
         i->mNumCols = 4;
         i->mNumRows = 2;
         g.DrawImageCell(i, 7, 8, 5);
       },
       {"Blt 7,8 (5,5,5,5)"}},
      {"cells out of range draw nothing",
       [](Graphics& g, Image* i) {
         i->mNumCols = 4;
         i->mNumRows = 2;
         // Index 8 is one past the last of the 4 * 2 cells and -1 is negative.
         g.DrawImageCell(i, 0, 0, 8);
         g.DrawImageCell(i, 0, 0, -1);
         g.DrawImageCell(i, 0, 0, 4, 0);
       },
       {}},
      {"float forms add the translation without rounding",
       [](Graphics& g, Image* i) {
         // The sum 0.25 + 1.5 = 1.75 reaches the float blit unrounded.
         g.TranslateF(0.25f, 0);
         g.DrawImageF(i, 1.5f, 2);
       },
       {"BltF 1.75,2 (0,0,20,10)"}},
      {"rotated form passes the angle and the centre",
       [](Graphics& g, Image* i) { g.DrawImageRotated(i, 3, 4, 0.5, 10, 5); },
       {"BltRotated 3,4 (0,0,20,10) 0.5 10,5"}},
      {"stretched form moves the destination by the truncated translation",
       [](Graphics& g, Image* i) {
         // 2.7 and -1.7 truncate to 2 and -1, and the final true selects the mirrored stretch.
         g.TranslateF(2.7f, -1.7f);
         g.DrawImage(i, Rect(0, 0, 40, 20), Rect(0, 0, 20, 10), true);
       },
       {"StretchBltMirror (2,-1,40,20) (0,0,20,10)"}},
  };
  for (const Case& c : cases) {
    dest.mCalls.clear();
    // Cases change the shared image's cell grid, so it is reset to one cell before each case.
    image.mNumCols = image.mNumRows = 1;
    Graphics g(&dest);
    c.draw(g, &image);
    EXPECT_EQ(dest.mCalls, c.expected) << c.name;
  }
}

// The 20 x 10 image is placed with its centre at 50,50 plus the transform, so a translation of 3,4
// gives a top-left of 43,49 and a 2,3 scale gives 40 x 30 at 30,35.
TEST(GraphicsTest, TransformPicksTheCheapestBlit) {
  RecordingImage dest(200, 200);
  MemoryImage image;
  image.Create(20, 10);
  struct Case {
    const char* name;
    void (*build)(Transform&);
    std::string expected;
  } cases[] = {
      {"translation only", [](Transform& t) { t.Translate(3, 4); }, "Blt 43,49 (0,0,20,10)"},
      {"rotation", [](Transform& t) { t.RotateRad(1.0f); }, "BltRotated 40,45 (0,0,20,10) 1 10,5"},
      {"scale", [](Transform& t) { t.Scale(2, 3); }, "StretchBlt (30,35,40,30) (0,0,20,10) (0,0,200,200)"},
      {"horizontal flip", [](Transform& t) { t.Scale(-1, 1); }, "BltMirror 40,45 (0,0,20,10)"},
      {"flip with vertical scale draws mirrored at the absolute size",
       [](Transform& t) { t.Scale(-1, 2); }, "StretchBltMirror (40,40,20,20) (0,0,20,10)"},
      {"rotation then scale is general",
       [](Transform& t) {
         t.RotateRad(0.5f);
         t.Scale(2, 2);
       },
       "BltMatrix 50,50 (0,0,20,10)"},
  };
  // A negative horizontal scale becomes a mirrored blit, and when it is combined with another
  // scale the stretch gets absolute sizes.
  for (const Case& c : cases) {
    dest.mCalls.clear();
    Graphics g(&dest);
    Transform t;
    c.build(t);
    g.DrawImageTransform(&image, t, 50, 50);
    EXPECT_EQ(dest.mCalls, Calls{c.expected}) << c.name;
  }
}

TEST(GraphicsTest, TransformMatrixForms) {
  Transform t;
  t.Translate(3, 4);
  t.RotateRad(0.0f);
  t.Translate(10, 20);
  float x, y;
  // The two translations and a zero rotation add up: point 1,1 maps to 1 + 3 + 10 = 14 and 1 + 4 +
  // 20 = 25.
  t.GetMatrix().TransformPoint(1, 1, &x, &y);
  EXPECT_FLOAT_EQ(x, 14);
  EXPECT_FLOAT_EQ(y, 25);
  Transform s;
  // Successive scales multiply (2 * 2 = 4) and keep the simple form.
  s.Scale(2, 3);
  s.Scale(2, 1);
  EXPECT_FALSE(s.mComplex);
  EXPECT_FLOAT_EQ(s.mScaleX, 4);
  s.RotateRad(1.0f);
  EXPECT_TRUE(s.mComplex) << "rotating a scaled transform needs the matrix";
  // Reset returns to the identity matrix and the simple form.
  s.Reset();
  EXPECT_FALSE(s.mComplex);
  EXPECT_EQ(s.GetMatrix(), Matrix3());
}

TEST(GraphicsTest, NineSliceSmallerThanCornersDrawsOverlappingCorners) {
  RecordingImage dest(100, 100);
  MemoryImage image;
  image.Create(30, 30);
  Graphics g(&dest);
  // The 30 x 30 image has 10 x 10 corners; a 15 x 15 target is smaller than two corners, so only
  // the four corners are drawn, the far ones at 15 - 10 = 5 so they overlap.
  g.DrawImageNineSlice(Rect(0, 0, 15, 15), &image);
  EXPECT_EQ(dest.mCalls, (Calls{"Blt 0,0 (0,0,10,10)", "Blt 5,0 (20,0,10,10)",
                                "Blt 0,5 (0,20,10,10)", "Blt 5,5 (20,20,10,10)"}));
  dest.mCalls.clear();
  // A zero-width source rect draws nothing.
  g.DrawImageNineSlice(Rect(0, 0, 35, 20), Rect(0, 0, 0, 30), &image);
  EXPECT_TRUE(dest.mCalls.empty()) << "an empty source rect draws nothing";
}

TEST(GraphicsTest, ColouredStringRuns) {
  RecordingImage dest(200, 200);
  Graphics g(&dest);
  FakeFont font;
  g.SetFont(&font);
  const Color start(0, 255, 0, 200);
  g.SetColor(start);
  // FakeFont advances 6 per character and codes have no width: six letters give 36, "cd" starts at
  // 10 + 12 = 22 and "ef" at 34.
  int w = g.DrawColoredString("ab^FF0000^cd^oldclr^ef", 10, 20, 0, -1);
  EXPECT_EQ(w, 36);
  ASSERT_EQ(font.mRuns.size(), 3u);
  EXPECT_EQ(font.mRuns[0].mText, "ab");
  EXPECT_EQ(font.mRuns[0].mColor, start);
  EXPECT_EQ(font.mRuns[1].mText, "cd");
  EXPECT_EQ(font.mRuns[1].mX, 22);
  EXPECT_EQ(font.mRuns[1].mColor, Color(255, 0, 0, 200)) << "codes keep the current alpha";
  EXPECT_EQ(font.mRuns[2].mText, "ef");
  EXPECT_EQ(font.mRuns[2].mX, 34);
  EXPECT_EQ(font.mRuns[2].mColor, start);

  struct Case {
    std::string text;
    std::vector<std::string> runs;
    int width;
  } cases[] = {
      {"a^^b", {"a^b"}, 18},
      {"ab^FF00", {"ab"}, 12},            // a caret among the last seven characters ends it
      {"^zz0000^x", {"x"}, 6},            // non-hex digits count as 0
      {"", {}, 0},
  };
  // The colour is reset before each case because codes change the current colour.
  for (const Case& c : cases) {
    font.mRuns.clear();
    g.SetColor(start);
    EXPECT_EQ(g.DrawColoredString(c.text, 0, 0, 0, -1), c.width) << c.text;
    std::vector<std::string> runs;
    for (const auto& r : font.mRuns) runs.push_back(r.mText);
    EXPECT_EQ(runs, c.runs) << c.text;
  }
  font.mRuns.clear();
  g.SetColor(start);
  // A code keeps the current alpha of 200, so 00FF00 gives back the starting colour.
  g.DrawColoredString("^00FF00^x", 0, 0, 0, -1);
  EXPECT_EQ(font.mRuns.at(0).mColor, Color(0, 255, 0, 200));

  // Measuring draws nothing; justification measures first.
  font.mRuns.clear();
  // With drawing off, the call only returns the width of 24.
  EXPECT_EQ(g.DrawColoredString("abcd", 0, 0, 100, 0, false), 24);
  EXPECT_TRUE(font.mRuns.empty());
  // Centred in width 100 from x 10 gives 10 + (100 - 24) / 2 = 48; right-justified gives 10 + 100
  // - 24 = 86.
  g.DrawColoredString("abcd", 10, 0, 100, 0);
  g.DrawColoredString("abcd", 10, 0, 100, 1);
  ASSERT_EQ(font.mRuns.size(), 2u);
  EXPECT_EQ(font.mRuns[0].mX, 48);
  EXPECT_EQ(font.mRuns[1].mX, 86);
  // Offset and length select part of the text.
  font.mRuns.clear();
  // Offset 2 and length 3 select "cde" (18 wide); a length past the end stops at the end, so "c"
  // is 6 wide.
  EXPECT_EQ(g.DrawColoredString("abcdef", 0, 0, 0, -1, true, 2, 3), 18);
  EXPECT_EQ(font.mRuns.at(0).mText, "cde");
  EXPECT_EQ(g.DrawColoredString("abc", 0, 0, 0, -1, true, 2, 50), 6);

  // Without a font nothing is drawn and the width is 0.
  g.SetFont(nullptr);
  EXPECT_EQ(g.DrawColoredString("abc", 0, 0, 0, -1), 0);
}

TEST(GraphicsTest, WrappedText) {
  RecordingImage dest(200, 200);
  Graphics g(&dest);
  FakeFont font;  // advance 6, ascent 8, descent 2, line spacing 12
  g.SetFont(&font);
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    int height, maxWidth, lastWidth;
  } cases[] = {
      {"aaa bbb ccc", {"aaa", "bbb", "ccc"}, 34, 18, 18},
      {"aaa  bbb", {"aaa ", "bbb"}, 22, 24, 18},  // breaks at the last space
      {"ab\ncd", {"ab", "cd"}, 22, 12, 12},
      {"ab\n", {"ab"}, 22, 12, 0},
      {"abcdefghij", {"abcdef", "ghij"}, 22, 36, 24},  // no space: break before the overflow
      {"ab ^FF0000^cd", {"ab cd"}, 10, 30, 30},  // codes have no width
  };
  for (const Case& c : cases) {
    font.mRuns.clear();
    int maxWidth = -1, lastWidth = 0;
    // The 40-wide rect holds six 6-pixel characters; maxWidth and lastWidth receive the widest and
    // the final line's widths.
    int h = g.DrawTextWrapped(Rect(5, 7, 40, 100), c.text, -1, -1, &maxWidth, -1, &lastWidth);
    std::vector<std::string> lines;
    for (size_t i = 0; i < font.mRuns.size(); ++i) {
      // Runs of one line share a y; join them back into lines.
      if (i > 0 && font.mRuns[i].mY == font.mRuns[i - 1].mY)
        lines.back() += font.mRuns[i].mText;
      else
        lines.push_back(font.mRuns[i].mText);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    // Height is one line's ascent plus descent (10) plus 12 per further line: two lines give 22
    // and three give 34, and a trailing newline still adds a line.
    EXPECT_EQ(h, c.height) << c.text;
    EXPECT_EQ(maxWidth, c.maxWidth) << c.text;
    EXPECT_EQ(lastWidth, c.lastWidth) << c.text;
    // Measuring without drawing must give the same height as drawing.
    EXPECT_EQ(g.MeasureWrappedHeight(40, c.text), c.height) << c.text;
  }
  // Lines sit at rect.y + ascent, one line spacing apart.
  font.mRuns.clear();
  g.DrawTextWrapped(Rect(5, 7, 40, 100), "aaa bbb");
  ASSERT_EQ(font.mRuns.size(), 2u);
  // The first baseline is 7 + 8 = 15 and the next is 15 + 12 = 27.
  EXPECT_EQ(font.mRuns[0].mY, 15);
  EXPECT_EQ(font.mRuns[1].mY, 27);
  EXPECT_EQ(font.mRuns[0].mX, 5);
  // maxChars cuts the text; a continuing pen offset shortens the first line.
  font.mRuns.clear();
  // maxChars 5 stops after "aaa b", so the second line is just "b".
  g.DrawTextWrapped(Rect(0, 0, 40, 100), "aaa bbb ccc", -1, -1, nullptr, 5);
  ASSERT_EQ(font.mRuns.size(), 2u);
  EXPECT_EQ(font.mRuns[1].mText, "b");
  font.mRuns.clear();
  // The pen starts at 24, leaving 16 pixels (two characters) on the first line; on return pen
  // holds the last line's width, "a bbb" = 30.
  int pen = 24;
  g.DrawTextWrapped(Rect(0, 0, 40, 100), "aaa bbb", -1, -1, nullptr, -1, &pen);
  ASSERT_EQ(font.mRuns.size(), 2u);
  EXPECT_EQ(font.mRuns[0].mX, 24);
  EXPECT_EQ(font.mRuns[0].mText, "aa");
  EXPECT_EQ(pen, 30);
  // The colour is restored afterwards.
  g.SetColor(Color(1, 2, 3));
  // The red code changes the colour only while this text is drawn.
  g.DrawTextWrapped(Rect(0, 0, 40, 100), "^FF0000^red");
  EXPECT_EQ(g.GetColor(), Color(1, 2, 3));
}

TEST(GraphicsTest, PerspectiveOperations) {
  RecordingImage dest(100, 100);
  MemoryImage image;
  image.Create(8, 8);
  Graphics g(&dest);
  const FPoint quad[4] = {{0, 2}, {10, 2}, {10, 12}, {0, 12}};
  // The 0.5 argument shortens the strip to x 5 and u 0.5; the offset form below keeps the full
  // width, shifts u by 0.25 and marks the strip as wrapping.
  g.DrawQuadPerspective(&image, quad, 0.5f);
  g.DrawQuadOffsetPerspective(&image, quad, 0.25f, 0);
  EXPECT_EQ(dest.mCalls,
            (Calls{"Strip3D 4 [0,-12 0,1] [0,-2 0,0] [5,-12 0.5,1] [5,-2 0.5,0]",
                   "Strip3D 4 wrap [0,-12 0.25,1] [0,-2 0.25,0] [10,-12 1.25,1] [10,-2 1.25,0]"}));

  // A memory image ignores every perspective operation.
  MemoryImage screen;
  screen.Create(16, 16);
  // GetBits allocates the pixels first, so the change count read next already includes the
  // allocation.
  screen.GetBits();
  int changes = screen.GetPixelChangeCount();
  Graphics sg(&screen);
  sg.SetColor(Color::White);
  sg.SetPerspective(Matrix4(), Matrix4(), Matrix4());
  sg.FillRectPerspective(0, 0, 16, 16);
  sg.DrawQuadPerspective(&image, quad, 1.0f);
  sg.ResetPerspective();
  // None of the perspective calls changed a pixel.
  EXPECT_EQ(screen.GetPixelChangeCount(), changes);
  EXPECT_EQ(screen.GetBits()[0], 0u);
}

}  // namespace
}  // namespace Kivo
