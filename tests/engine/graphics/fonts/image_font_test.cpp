// ImageFont: widths, kerning, tags, point-size scaling, layer order and the simple
// widths-file form, measured and drawn through Graphics.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/graphics/font_test_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::FakeFontHost;

// Sheet of four 8 px cells, 10 px tall; glyph i is 10 - i px tall.
// Layer "Shadow" (order 0) is dark and shifted by (1, 1); "Fill" (order 1) is red.
// "Glow" needs the tag GLOW; "Big" is active from point size 20 and was drawn at 10.
const char* kDescriptor = R"(
SetDefaultPointSize 10;
Define Chars ('a' 'b' 'c' 'd');
CreateHorzSpanRectList Cells (0 0 0 10) (8 8 8 8);
CreateLayer Shadow;
LayerSetImage Shadow 'sheet.png';
LayerSetImageMap Shadow Chars Cells;
LayerSetCharWidths Shadow Chars (8 8 8 8);
LayerSetAscent Shadow 10;
LayerSetOffset Shadow (1 1);
LayerSetColorMult Shadow (0 0 0.5 1);
LayerPointRange Shadow 0 19;
CreateLayerFrom Fill Shadow;
LayerSetOffset Fill (0 0);
LayerSetColorMult Fill (1 0 0 1);
LayerSetBaseOrder Fill 1;
LayerSetKerningPairs Fill ('ab') (-3);
LayerSetSpacing Fill 1;
CreateLayerFrom Glow Fill;
LayerSetBaseOrder Glow 2;
LayerRequireTags Glow ('glow');
LayerSetCharWidths Glow Chars (12 12 12 12);
LayerSetColorMult Glow (0 1 0 0.5);
CreateLayerFrom Big Fill;
LayerPointRange Big 20 -1;
LayerSetPointSize Big 10;
)";

// The descriptor at "font.txt" has no directory part, so its 'sheet.png' resolves to the bare key.
// The ASSERT in SetUp ends the test before its body runs when parsing fails, and it prints the
// parser's error text.
class ImageFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mHost.mImages["sheet.png"] = FakeFontHost::MakeSheet(4, 8, 10);
    mHost.mFiles["font.txt"] = kDescriptor;
    mFont = std::make_unique<ImageFont>(&mHost, "font.txt");
    ASSERT_TRUE(mFont->IsLoaded()) << mFont->GetFontData()->GetErrorText();
  }
  FakeFontHost mHost;
  std::unique_ptr<ImageFont> mFont;
};

TEST_F(ImageFontTest, WidthsKerningAndSpacing) {
  ImageFont& f = *mFont;
  EXPECT_EQ(f.StringWidth(""), 0);
  EXPECT_EQ(f.StringWidth("c"), f.CharWidth('c'));
  EXPECT_EQ(f.CharWidth('c'), 8);
  // Fill adds spacing 1 between characters and kerns "ab" by -3; Shadow adds nothing.
  EXPECT_EQ(f.StringWidth("cd"), 8 + 9);
  EXPECT_EQ(f.StringWidth("ab"), 8 + 8) << "the widest layer wins: Shadow's 8 beats 8-3+1";
  EXPECT_EQ(f.StringWidth("ba"), 8 + 9) << "kerning applies only in the pair's order";
  // "ba" uses no kerning because only the pair "ab" was declared.
  EXPECT_EQ(f.GlyphAdvance('b', 'a'), 8);
  EXPECT_EQ(f.GetAscent(), 10);
  EXPECT_EQ(f.GetHeight(), 10);
  // 'z' is not in Chars, so no layer has data for it.
  EXPECT_EQ(f.CharWidth('z'), 0) << "characters without data advance 0";
}

// AddTag and RemoveTag return true only when the set actually changes. While GLOW is held, Glow's
// width of 12 outweighs the 8 of Shadow and Fill.
TEST_F(ImageFontTest, TaggedLayerCountsOnlyWhileTagged) {
  ImageFont& f = *mFont;
  EXPECT_EQ(f.CharWidth('a'), 8);
  EXPECT_TRUE(f.AddTag("glow"));
  EXPECT_FALSE(f.AddTag("GLOW")) << "tags are stored upper-cased";
  EXPECT_TRUE(f.HasTag("GLOW"));
  EXPECT_EQ(f.CharWidth('a'), 12);
  EXPECT_TRUE(f.RemoveTag("Glow"));
  EXPECT_FALSE(f.RemoveTag("glow"));
  EXPECT_EQ(f.CharWidth('a'), 8);
}

TEST_F(ImageFontTest, PointSizeSelectsAndScalesLayers) {
  ImageFont& f = *mFont;
  EXPECT_EQ(f.GetDefaultPointSize(), 10);
  // At size 20 only Big is active (range 20 up), scaled by 20 / 10 = 2. So 'a' is 8 x 2 = 16, and
  // "cd" is 16 + 2 x 1 + 16 = 34: the spacing is doubled too.
  f.SetPointSize(20);  // Shadow and Fill drop out (max 19); Big scales by 20 / 10.
  EXPECT_EQ(f.CharWidth('a'), 16);
  EXPECT_EQ(f.StringWidth("cd"), 16 + 2 * 1 + 16);
  EXPECT_EQ(f.GetAscent(), 20);
  EXPECT_EQ(f.GetHeight(), 20);
  f.SetPointSize(15);  // Shadow and Fill again; Fill has no point size, so no scaling.
  EXPECT_EQ(f.CharWidth('a'), 8);
  // The scale multiplies on top of the point size: 8 x 1.5 = 12 and ascent 10 x 1.5 = 15.
  f.SetScale(1.5);
  EXPECT_EQ(f.CharWidth('a'), 12);
  EXPECT_EQ(f.GetAscent(), 15);

  // A scaled glyph is drawn from a rescaled sheet: its rectangle is the scaled size.
  f.SetScale(1.0);
  // At 30 Big scales by 3, so the 8 x 10 cell of 'b' becomes 24 x 30. Its top is at baseline 35
  // minus ascent 30 = 5.
  f.SetPointSize(30);
  MemoryImage dest;
  dest.Create(100, 40);
  Graphics g(&dest);
  std::vector<Rect> rects;
  int width = 0;
  f.DrawStringEx(&g, 0, 35, "b", Color::White, g.GetClipRect(), &rects, &width);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], Rect(0, 35 - 30, 24, 30));
  EXPECT_EQ(width, 24);
}

TEST_F(ImageFontTest, LayersDrawInBaseOrderAcrossTheWholeString) {
  MemoryImage dest;
  dest.Create(24, 14);
  dest.Clear();
  Graphics g(&dest);
  std::vector<Rect> rects;
  int width = 0;
  mFont->DrawStringEx(&g, 1, 11, "ab", Color::White, g.GetClipRect(), &rects, &width);
  // Per character: Shadow then Fill (creation order), positions relative to baseline 11.
  ASSERT_EQ(rects.size(), 4u);
  // 'a' sits at pen x 1 with top 11 - 10 = 1; Shadow's offset (1, 1) puts it at (2, 2).
  EXPECT_EQ(rects[0], Rect(2, 2, 8, 10));
  EXPECT_EQ(rects[1], Rect(1, 1, 8, 10));
  // Both layers place 'b' after the shared advance of 8, the larger of Shadow's 8 and Fill's 6. So
  // Fill's 'b' is at 1 + 8 = 9 and Shadow's at 10.
  EXPECT_EQ(rects[2], Rect(10, 2, 8, 10));
  EXPECT_EQ(rects[3], Rect(9, 1, 8, 10)) << "Fill's 'a' advances 8 - 3 + 1 = 6, Shadow's 8";
  EXPECT_EQ(width, 16);
  uint32_t* px = dest.GetBits();
  // Pixel (10, 5) is column 1, row 4 of Fill's 'b' and column 0, row 3 of Shadow's 'b', so both
  // cover it. Red must dominate with no green or blue, so Fill was drawn last.
  uint32_t fill = px[5 * 24 + 10];
  EXPECT_GT((fill >> 16) & 0xFF, 0xF0u) << std::hex << fill;
  EXPECT_EQ(fill & 0xFFFF, 0u) << "fill of 'b' over the shadow of 'b': " << std::hex << fill;
  // Pixel (5, 11) lies below Fill's 'a' (rows 1 to 10) but inside Shadow's 'a' (rows 2 to 11). It
  // shows the shadow alone: opaque, no red or green, and blue 255 x 0.5 ≈ 127.
  uint32_t shadow = px[11 * 24 + 5];
  EXPECT_EQ(shadow & 0xFFFFFF00u, 0xFF000000u) << "the shadow shows below the fill: " << std::hex << shadow;
  EXPECT_NEAR(static_cast<int>(shadow & 0xFF), 127, 2) << "half blue";

  // Shift the shadow left so that the shadow of 'b' overlaps the fill of 'a': the fill
  // still wins there, because every shadow glyph is drawn before any fill glyph.
  auto data = std::make_shared<FontData>(&mHost);
  // The appended statement comes last and overrides Shadow's (1 1). Shadow's 'b' then spans x 3 to
  // 10 and overlaps Fill's 'a' at x 1 to 8.
  ASSERT_TRUE(data->LoadFromText("font.txt", std::string(kDescriptor) + "LayerSetOffset Shadow (-6 1);"));
  ImageFont shifted(data);
  MemoryImage over;
  over.Create(24, 14);
  over.Clear();
  Graphics g2(&over);
  shifted.DrawString(&g2, 1, 11, "ab", Color::White, g2.GetClipRect());
  uint32_t mixed = over.GetBits()[5 * 24 + 5];
  EXPECT_GT((mixed >> 16) & 0xFF, 0xF0u) << std::hex << mixed;
  EXPECT_EQ(mixed & 0xFF, 0u) << "shadow of 'b' drawn over fill of 'a': " << std::hex << mixed;
  // The golden is compared against the first, unshifted rendering (px), with zero tolerance.
  EXPECT_TRUE(test::MatchesGolden("fonts/image_font_layers", px, 24, 14, 0));
}

TEST_F(ImageFontTest, TaggedLayerDrawsOnTopWithItsColour) {
  MemoryImage dest;
  dest.Create(30, 14);
  Graphics g(&dest);
  // A colour is set beforehand so the test can check that drawing puts it back afterwards.
  g.SetColor(Color(0, 0, 255));
  ASSERT_TRUE(mFont->AddTag("glow"));
  // Glow (order 2, green at half alpha) is active only because of the tag, and it is drawn over
  // Shadow and Fill. Null rects and width pointers are accepted.
  mFont->DrawStringEx(&g, 1, 11, "cab", Color::White, g.GetClipRect(), nullptr, nullptr);
  EXPECT_EQ(g.GetColor(), Color(0, 0, 255)) << "drawing restores the graphics' colour";
  EXPECT_FALSE(g.GetColorizeImages());
  EXPECT_TRUE(test::MatchesGolden("fonts/image_font_glow", dest.GetBits(), 30, 14, 0));
}

TEST_F(ImageFontTest, DuplicateSharesDataAndKeepsSettings) {
  mFont->SetPointSize(20);
  mFont->AddTag("glow");
  std::unique_ptr<Font> copy(mFont->Duplicate());
  auto* dup = static_cast<ImageFont*>(copy.get());
  EXPECT_EQ(dup->GetFontData(), mFont->GetFontData());
  EXPECT_EQ(dup->GetPointSize(), 20);
  EXPECT_TRUE(dup->HasTag("GLOW"));
  EXPECT_EQ(dup->CharWidth('a'), mFont->CharWidth('a'));
  mFont.reset();
  // At size 20 only Big counts, since Glow inherits the range 0 to 19, and Big scales 8 by 20 / 10
  // = 16. The shared FontData keeps this working after the original is destroyed.
  EXPECT_EQ(dup->CharWidth('a'), 16) << "the duplicate outlives the original";
}

TEST_F(ImageFontTest, LongStringsDropGlyphsBeyondTheListButMeasureFully) {
  MemoryImage dest;
  dest.Create(8, 8);
  Graphics g(&dest);
  std::vector<Rect> rects;
  int width = 0;
  // At the default size only Shadow and Fill are active (Glow is untagged and Big starts at 20),
  // so 3000 characters give 2 entries each. The 8 x 8 target clips almost all of them, yet each
  // one is still listed.
  std::string text(3000, 'a');  // 6000 entries with two layers
  mFont->DrawStringEx(&g, 0, 10, text, Color::White, g.GetClipRect(), &rects, &width);
  EXPECT_EQ(rects.size(), 6000u);
  EXPECT_EQ(width, mFont->StringWidth(text));
}

TEST(ImageFontFailureTest, UnloadedDescriptorMeasuresAndDrawsNothing) {
  FakeFontHost host;
  // The host has no files, so reading the descriptor fails.
  ImageFont font(&host, "missing.txt");
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(font.StringWidth("abc"), 0);
  MemoryImage dest;
  dest.Create(4, 4);
  dest.Clear();
  Graphics g(&dest);
  // The width starts at -1 so the test sees DrawStringEx overwrite it with 0, while pixel 0 stays
  // cleared.
  int width = -1;
  font.DrawStringEx(&g, 0, 3, "abc", Color::White, g.GetClipRect(), nullptr, &width);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(dest.GetBits()[0], 0u);
}

TEST(ImageFontWidthsFileTest, GlyphsLieSideBySideAndLettersFallBackToTheOtherCase) {
  test::TempDir dir;
  // The first line gives the space width (5) and the ascent (7). Each later line gives a character
  // and its width, and the cells are laid left to right from x 0 at the full sheet height 9.
  std::ofstream(dir.File("w.txt")) << "5 7\nA 3\nb 4 \nc 40\n";
  MemoryImage sheet;
  sheet.Create(10, 9);
  ImageFont font(&sheet, dir.File("w.txt"));
  ASSERT_TRUE(font.IsLoaded());
  FontData& data = *font.GetFontData();
  FontLayer& layer = *data.mLayers.at(0);
  EXPECT_EQ(layer.mCharData[' '].mWidth, 5);
  EXPECT_EQ(layer.mAscent, 7);
  EXPECT_EQ(layer.mCharData['A'].mImageRect, Rect(0, 0, 3, 9));
  EXPECT_EQ(layer.mCharData['b'].mImageRect, Rect(3, 0, 4, 9));
  // 'c' would start at 3 + 4 = 7 and run 40 wide, so it is cut to 10 - 7 = 3 px while its advance
  // stays 40.
  EXPECT_EQ(layer.mCharData['c'].mImageRect, Rect(7, 0, 3, 9))
      << "a glyph past the image's edge is cut to the image";
  EXPECT_EQ(layer.mCharData['c'].mWidth, 40);
  EXPECT_EQ(font.GetHeight(), 9);
  // 'a' maps to 'A' (3), 'B' to 'b' (4) and the space gives 5.
  EXPECT_EQ(font.StringWidth("aB "), 3 + 4 + 5);
  EXPECT_EQ(data.mCharacterMap['a'], 'A');
  EXPECT_EQ(data.mCharacterMap['C'], 'c');
  // 'd' has no glyph in either case, so it maps to itself.
  EXPECT_EQ(data.mCharacterMap['d'], 'd');

  // Nothing was written to none.txt, so loading fails.
  ImageFont missing(&sheet, dir.File("none.txt"));
  EXPECT_FALSE(missing.IsLoaded());
}

}  // namespace
}  // namespace Kivo
