/*
 * Unit tests for Widget's standalone helpers: digit counting, the growable colour table, the hit
 * rectangle against containment, centred and shadowed text boxes, colour-coded string drawing,
 * digit-strip number drawing and forwarding between MouseUp overloads. The text tests draw with
 * FakeFont, which records each DrawString at device coordinates. The number test draws onto
 * RecordingImage, which records each Blt. This lets the assertions check positions and colours
 * without rasterising anything.
 */
#include "engine/widgets/widget.h"

#include <gtest/gtest.h>

#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::RecordingImage;
using test::SizedImage;

TEST(WidgetTest, GetNumDigits) {
  Widget w;
  // A negative number expects the digit count of its magnitude with no place for the sign, so -5
  // gives 1; the largest int, 2147483647, gives 10.
  const std::pair<int, int> cases[] = {{0, 1},     {9, 1},      {10, 2},         {99, 2},
                                       {100, 3},   {12345, 5},  {-5, 1},         {2147483647, 10}};
  for (auto [n, digits] : cases) EXPECT_EQ(w.GetNumDigits(n), digits) << n;
}

TEST(WidgetTest, ColorTableGrowsAndFallsBack) {
  Widget w;
  const Color fallback(1, 2, 3);
  // The table starts empty, so even index 0 returns the supplied fallback.
  EXPECT_EQ(w.GetColor(0, fallback), fallback);
  EXPECT_EQ(w.GetColor(7), Color()) << "missing entries read as opaque black";
  // Setting index 3 grows the table to four entries, and indexes 0 to 2 are filled with default
  // colours.
  w.SetColor(3, Color(9, 9, 9, 9));
  ASSERT_EQ(w.mColors.size(), 4u);
  EXPECT_EQ(w.GetColor(1), Color()) << "grown entries are default colours";
  EXPECT_EQ(w.GetColor(3, fallback), Color(9, 9, 9, 9));
  w.SetColor(-1, Color(5, 5, 5));
  EXPECT_EQ(w.mColors.size(), 4u) << "a negative index is ignored";
  // Rows of four ints are read as red, green, blue and alpha; rows of three, as below, get alpha
  // 255.
  const int rgba[][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  w.SetColors(rgba, 2);
  ASSERT_EQ(w.mColors.size(), 2u) << "SetColors replaces the table";
  EXPECT_EQ(w.GetColor(1), Color(5, 6, 7, 8));
  const int rgb[][3] = {{10, 20, 30}};
  w.SetColors(rgb, 1);
  EXPECT_EQ(w.GetColor(0), Color(10, 20, 30, 255));
}

TEST(WidgetTest, HitRectangleAndContains) {
  Widget w;
  w.Resize(10, 20, 100, 50);
  w.mMouseInsets = Insets{1, 2, 3, 4};
  // The insets shrink the bounds as left, top, right, bottom: x 10+1=11, y 20+2=22, width
  // 100-1-3=96, height 50-2-4=44.
  EXPECT_EQ(w.GetHitRectangle(), Rect(11, 22, 96, 44));
  // Contains ignores the insets and tests the full bounds with right and bottom edges exclusive,
  // so x runs 10..109 and y 20..69; (10,20) is inside although it lies outside the hit rectangle.
  EXPECT_TRUE(w.Contains(10, 20));
  EXPECT_TRUE(w.Contains(109, 69));
  EXPECT_FALSE(w.Contains(110, 69));
  EXPECT_FALSE(w.Contains(10, 70));
}

TEST(WidgetTest, CenteredLinesReportTheBoxTheyCover) {
  std::vector<FakeFont::Call> calls;
  FakeFont font(&calls);
  RecordingImage screen(200, 100);
  Graphics g(&screen);
  g.SetFont(&font);
  Widget w;
  w.Resize(0, 0, 100, 40);

  // "abcd" is 24 px wide: centred at x = 38; ascent 10, height 14.
  EXPECT_EQ(w.DrawCenteredLine(&g, 30, "abcd"), Rect(38, 20, 24, 14));
  struct Case {
    Point offset;
    Rect box;
  };
  // The shadowed box is the union of the text and its shadow: offset (2,3) keeps origin (38,20)
  // and grows 24x14 to 26x17, while offset (-2,-3) moves the origin to (36,17) with the same size.
  const Case cases[] = {{Point(2, 3), Rect(38, 20, 26, 17)}, {Point(-2, -3), Rect(36, 17, 26, 17)}};
  for (const Case& c : cases) {
    calls.clear();
    const Rect box = w.DrawCenteredLineShadowed(&g, 30, "abcd", Color(255, 0, 0), Color(0, 0, 0), c.offset);
    EXPECT_EQ(box, c.box);
    ASSERT_EQ(calls.size(), 2u);
    // FakeFont records device coordinates, so the shadow sits at the text's baseline point plus
    // the offset, and the text itself stays at (38,30).
    EXPECT_EQ(Point(calls[0].mX, calls[0].mY), Point(38 + c.offset.mX, 30 + c.offset.mY));
    EXPECT_EQ(calls[0].mColor, Color(0, 0, 0)) << "the shadow is drawn first";
    EXPECT_EQ(Point(calls[1].mX, calls[1].mY), Point(38, 30));
    EXPECT_EQ(calls[1].mColor, Color(255, 0, 0));
  }
  g.SetFont(nullptr);
  EXPECT_EQ(w.DrawCenteredLine(&g, 30, "abcd"), Rect()) << "no font: nothing drawn";
}

TEST(WidgetTest, ColourCodesAreOnForTheHelpersOnly) {
  std::vector<FakeFont::Call> calls;
  FakeFont font(&calls);
  RecordingImage screen(200, 100);
  Graphics g(&screen);
  g.SetFont(&font);
  // Colour codes are switched off first, to show that DrawColoredString turns them on only for its
  // own call.
  g.SetWriteColoredString(false);
  Widget w;
  // The code splits the string into two runs, "ab" and "cd", and the second is red; the returned
  // 24 is the width of the four visible characters at 6 px each.
  EXPECT_EQ(w.DrawColoredString(&g, "ab^FF0000^cd", 0, 10, 100, -1), 24);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].mColor, Color(255, 0, 0));
  EXPECT_FALSE(g.GetWriteColoredString()) << "the caller's setting is restored";
}

TEST(WidgetTest, NumbersFromADigitStrip) {
  SizedImage strip(100, 12);  // ten 10 px cells
  RecordingImage screen(200, 100);
  Graphics g(&screen);
  Widget w;
  // The cell width is the strip width divided by ten, here 10 px, at full strip height; the last
  // argument 2 adds spacing, so each digit of 407 advances 10 + 2 = 12 px from x = 5.
  w.WriteNumberFromStrip(&g, 407, 5, 6, &strip, 2);
  ASSERT_EQ(screen.mBlts.size(), 3u);
  const int digits[] = {4, 0, 7};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(screen.mBlts[i].mSrc, Rect(digits[i] * 10, 0, 10, 12)) << "digit " << i;
    EXPECT_EQ(Point(screen.mBlts[i].mX, screen.mBlts[i].mY), Point(5 + i * 12, 6));
  }
  screen.mBlts.clear();
  // A strip narrower than ten pixels and a null strip both leave no digit cell to copy.
  SizedImage tooNarrow(9, 12);
  w.WriteNumberFromStrip(&g, 5, 0, 0, &tooNarrow, 0);
  w.WriteNumberFromStrip(&g, 5, 0, 0, nullptr, 0);
  EXPECT_TRUE(screen.mBlts.empty()) << "no cells, nothing drawn";
}

// Here a click count of -2 arrives at the four-argument form as button 1 with count 2, after the
// two-argument form has run.
TEST(WidgetTest, ThreeArgumentMouseUpCallsTheTwoArgumentFormFirst) {
  struct Probe : Widget {
    using Widget::MouseUp;
    void MouseUp(int, int) override { mLog += "up2 "; }
    void MouseUp(int, int, int button, int count) override {
      mLog += "up4 b" + std::to_string(button) + " c" + std::to_string(count);
    }
    std::string mLog;
  } probe;
  probe.MouseUp(1, 2, -2);
  EXPECT_EQ(probe.mLog, "up2 up4 b1 c2");
}

}  // namespace
}  // namespace Kivo
