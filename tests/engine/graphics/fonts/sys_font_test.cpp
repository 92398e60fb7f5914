// SysFont over the installed faces: pixel height from points, measured widths that
// match the ink drawn, styles, and a golden rendering.
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "support/golden.h"

namespace Kivo {
namespace {

// The sentinels are huge for left and top and -1 for right and bottom, so the first lit pixel sets
// all four; any() is false when nothing was lit.
struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  bool any() const { return right >= 0; }
};

Ink FindInk(MemoryImage& image) {
  Ink ink;
  const uint32_t* px = image.GetBits();
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if ((px[y * image.GetWidth() + x] & 0x00FFFFFFu) != 0) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

std::unique_ptr<MemoryImage> Canvas(int w, int h) {
  auto image = std::make_unique<MemoryImage>();
  image->Create(w, h);
  // Filling with opaque black through SetBits leaves every pixel zero in its colour bits, so
  // FindInk sees only what text draws.
  std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0xFF000000u);
  image->SetBits(black.data(), w, h);
  return image;
}

TEST(SysFontTest, PointSizeBecomesPixelHeightAtNinetySixDpi) {
  // Pixels are points x 96 / 72, rounded to nearest: 10 pt gives 13.33, so 13; 11 pt gives 14.67,
  // so 15; 0 stays 0.
  const int cases[][2] = {{1, 1}, {3, 4}, {9, 12}, {10, 13}, {11, 15}, {12, 16}, {13, 17}, {15, 20}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(SysFont::PointsToPixels(c[0]), c[1]) << c[0] << " pt";
  SysFont font(12, "Arial");
  ASSERT_TRUE(font.IsValid()) << font.GetErrorText();
  EXPECT_EQ(font.GetPixelHeight(), 16);
  // The line height may exceed the 16 px request by up to 4 px, which covers extra space the face
  // adds.
  EXPECT_GE(font.GetHeight(), 16);
  EXPECT_LE(font.GetHeight(), 20);
  EXPECT_GT(font.GetAscent(), font.GetDescent());
}

TEST(SysFontTest, MeasuredWidthMatchesTheInkDrawn) {
  SysFont font(14, "Arial");
  ASSERT_TRUE(font.IsValid()) << font.GetErrorText();
  EXPECT_EQ(font.StringWidth(""), 0);
  for (const char* text : {"Hello, World", "iiii", "WWW", "AVAVA 123"}) {
    auto canvas = Canvas(200, 40);
    Graphics g(canvas.get());
    g.SetColor(Color::White);
    g.SetFont(&font);
    g.DrawString(text, 10, 25);
    Ink ink = FindInk(*canvas);
    ASSERT_TRUE(ink.any()) << text;
    int width = font.StringWidth(text);
    // The ink may start 1 px left of the pen or up to 3 px right of it, allowing for side
    // bearings.
    EXPECT_GE(ink.left, 10 - 1) << text;
    EXPECT_LE(ink.left, 10 + 3) << text;
    // ink.right is the index of the last lit column. It must lie between pen + width - 4 and pen +
    // width + 1, so the measured advance matches the ink within a few pixels.
    EXPECT_LE(ink.right, 10 + width + 1) << text << " width " << width;
    EXPECT_GE(ink.right, 10 + width - 4) << text << " width " << width;
    // The ink must stay within the line box, from baseline minus ascent down to that point plus
    // the height.
    EXPECT_GE(ink.top, 25 - font.GetAscent()) << text;
    EXPECT_LE(ink.bottom, 25 - font.GetAscent() + font.GetHeight()) << text;
    EXPECT_EQ(width, font.StringWidth(std::string(text) + "")) << "stable";
  }
  EXPECT_GT(font.StringWidth("WWW"), font.StringWidth("iii"));
  EXPECT_EQ(font.StringWidth("ab") + font.StringWidth("cd") - font.StringWidth("abcd"), 0)
      << "no kerning between these letters, widths add up";
}

TEST(SysFontTest, StylesChangeWidthAndInk) {
  SysFont regular(14, "Arial");
  SysFont bold(14, "Arial", true);
  SysFont underline(14, "Arial", false, false, true);
  EXPECT_GT(bold.StringWidth("Bold text"), regular.StringWidth("Bold text"));
  // Underlining adds no advance; only bold widens the text.
  EXPECT_EQ(underline.StringWidth("Under"), regular.StringWidth("Under"));

  auto plain = Canvas(100, 30);
  auto lined = Canvas(100, 30);
  Graphics gp(plain.get()), gl(lined.get());
  regular.DrawString(&gp, 5, 20, "ace", Color::White, gp.GetClipRect());
  underline.DrawString(&gl, 5, 20, "ace", Color::White, gl.GetClipRect());
  EXPECT_GT(FindInk(*lined).bottom, FindInk(*plain).bottom) << "underline below the baseline";

  // Shadow: black copy one px right and down, drawn first, under the coloured text.
  auto shadowed = Canvas(100, 30);
  // A grey background (0x80 per channel) lets both the white stroke and the black shadow stand out
  // from it.
  std::vector<uint32_t> grey(100 * 30, 0xFF808080u);
  shadowed->SetBits(grey.data(), 100, 30);
  SysFont shadow(14, "Arial");
  shadow.mShadow = true;
  Graphics gs(shadowed.get());
  shadow.DrawString(&gs, 5, 20, "l", Color::White, gs.GetClipRect());
  const uint32_t* px = shadowed->GetBits();
  bool darkRight = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 1; x < 100; ++x)
      if ((px[y * 100 + x - 1] & 0xFF) > 0xE0 && (px[y * 100 + x] & 0xFF) < 0x40) darkRight = true;
  EXPECT_TRUE(darkRight) << "a dark shadow edge right of the white stroke";
}

TEST(SysFontTest, DuplicateAndUnknownFace) {
  SysFont font(11, "Courier New", false, true);
  font.mShadow = true;
  std::unique_ptr<Font> copy(font.Duplicate());
  // The duplicate keeps face, style, size and the shadow flag.
  EXPECT_EQ(copy->StringWidth("mono"), font.StringWidth("mono"));
  EXPECT_EQ(copy->GetHeight(), font.GetHeight());
  EXPECT_TRUE(static_cast<SysFont*>(copy.get())->mShadow);
  // Monospaced face: every character has the same advance.
  EXPECT_EQ(font.StringWidth("iiii"), font.StringWidth("WWWW"));
  // fontconfig always finds some face, so an unknown family still measures text.
  SysFont fallback(12, "No Such Family Anywhere");
  // Any positive width shows that a face was found.
  EXPECT_GT(fallback.StringWidth("text"), 0);
}

TEST(SysFontTest, RenderingMatchesGolden) {
  SysFont font(12, "Arial");
  SysFont boldItalic(12, "Times New Roman", true, true);
  auto canvas = Canvas(160, 44);
  Graphics g(canvas.get());
  font.DrawString(&g, 4, 17, "Kivo fonts 123", Color(255, 220, 0), g.GetClipRect());
  boldItalic.DrawString(&g, 4, 38, "Bold Italic", Color(120, 200, 255), g.GetClipRect());
  // Antialiasing may differ slightly between FreeType versions.
  EXPECT_TRUE(test::MatchesGolden("fonts/sys_font_text", canvas->GetBits(), 160, 44, 48));
}

}  // namespace
}  // namespace Kivo
