// Font sheets made from a real face: ImageFont loads them, draws the three layers in
// order (shadow under outline under fill), measures widths and kerning from the face, and
// equal inputs give equal bytes.
#include "tools/fontsheet/font_sheet.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "tools/tool_runner.h"

#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/manager/file_image_loader.h"
#include "engine/resources/manager/pak_font_host.h"
#include "game/scene/formats/file_io.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const std::string kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core
// Size of the canvas that Render draws on; the golden image is compared at exactly kWidth x
// kHeight, so changing either size also changes what the golden must hold.
constexpr int kWidth = 220, kHeight = 64;
// Pen y for every Render; all three sheets of the layer test use it, so their renders line up
// pixel for pixel.
constexpr int kBaseline = 44;  // px
// "Ab Ёж" in Windows-1251.
const std::string kText = "Ab \xA8\xE6";

// Each test gets a fresh temp dir and a font host that reads sheet images from files; every Make
// writes into mSummary, so read it right after the Make it belongs to.
class FontSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp skips the test body, so a host without the face reports the test as
    // skipped instead of failed.
    if (!fs::exists(kFace)) GTEST_SKIP() << kFace << " is missing (package fonts-dejavu-core)";
  }

  // The sheet goes to prefix.png and prefix.txt under the temp dir, and the .txt descriptor's path
  // is returned; prefixes such as "full/f" name a subdirectory, so it is created first.
  std::string Make(const std::string& prefix, const FontSheetOptions& options) {
    Diagnostics diags;
    const std::string out = mTmp.File(prefix);
    fs::create_directories(fs::path(out).parent_path());
    EXPECT_TRUE(MakeFontSheet(kFace, out, options, diags, &mSummary)) << Messages(diags);
    return out + ".txt";
  }

  // Joins every diagnostic, one per line, for failure messages.
  static std::string Messages(const Diagnostics& diags) {
    std::string all;
    for (const Diagnostic& d : diags.Items()) all += d.Format() + "\n";
    return all;
  }

  // The font is returned even when loading failed, so the test goes on and its later checks report
  // what is wrong.
  std::unique_ptr<ImageFont> Load(const std::string& descriptor) {
    auto font = std::make_unique<ImageFont>(&mHost, descriptor);
    EXPECT_TRUE(font->IsLoaded()) << font->GetFontData()->GetErrorText();
    return font;
  }

  // kText in white with its baseline at (4, kBaseline) on a transparent canvas.
  std::vector<uint32_t> Render(ImageFont& font) {
    MemoryImage canvas;
    canvas.Create(kWidth, kHeight);
    canvas.Clear();
    Graphics g(&canvas);
    font.DrawString(&g, 4, kBaseline, kText, Color::White, g.GetClipRect());
    const uint32_t* bits = canvas.GetBits();
    // Copies the pixels out, because the canvas is destroyed when Render returns.
    return std::vector<uint32_t>(bits, bits + kWidth * kHeight);
  }

  test::TempDir mTmp;
  FileImageLoader mImages;
  // Declared after mImages because it takes mImages' address, and members are built in declaration
  // order.
  PakFontHost mHost{&mImages, nullptr};
  FontSheetSummary mSummary;
};

// Every channel within 2 of the expected value (the modulated blend rounds by one).
bool Near(uint32_t got, uint32_t want) {
  // All four channels are checked, alpha included: for want 0xFF00FF00, got 0xFF01FE00 passes,
  // while 0xFF03FF00 fails because red is off by 3.
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

// Each layer gets its own pure colour (0xRRGGBB: fill green, outline red, shadow blue), so the
// colour of a pixel tells which layer is on top.
FontSheetOptions Layered() {
  FontSheetOptions o;
  o.mSize = 32;
  o.mOutline = 2;
  o.mShadow = true;
  o.mShadowDx = 3;
  o.mShadowDy = 3;
  o.mFillColor = 0x00FF00;
  o.mOutlineColor = 0xFF0000;
  o.mShadowColor = 0x0000FF;
  return o;
}

// Three sheets are made: every layer, fill only, and fill with outline but no shadow.
TEST_F(FontSheetTest, LayersDrawShadowUnderOutlineUnderFill) {
  auto full = Load(Make("full/f", Layered()));
  EXPECT_EQ(mSummary.mMissing, 0) << "DejaVu Sans covers ASCII and every Windows-1251 letter";
  EXPECT_EQ(mSummary.mGlyphs, 95 + 94);
  FontSheetOptions fillOnly = Layered();
  fillOnly.mOutline = 0;
  fillOnly.mShadow = false;
  auto fill = Load(Make("fill/f", fillOnly));
  FontSheetOptions noShadow = Layered();
  noShadow.mShadow = false;
  auto outlined = Load(Make("outline/f", noShadow));

  // All three start their pen and baseline at the same place, so the single-layer
  // renders mark where each layer's own pixels are.
  const std::vector<uint32_t> all = Render(*full), fillMask = Render(*fill), lineMask = Render(*outlined);
  int fillChecked = 0, outlineChecked = 0, shadowSeen = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const bool fillOpaque = (fillMask[i] >> 24) == 0xFF;
    // Pixels where the fill mask has any alpha are left out, so antialiased fill edges are never
    // checked as outline; pixels partly covered in either mask fall through to the shadow count.
    const bool lineOpaque = (lineMask[i] >> 24) == 0xFF && (fillMask[i] >> 24) == 0;
    if (fillOpaque) {
      ASSERT_TRUE(Near(all[i], 0xFF00FF00u)) << std::hex << all[i] << ": the fill is on top at pixel " << std::dec << i % kWidth << "," << i / kWidth;
      ++fillChecked;
    } else if (lineOpaque) {
      ASSERT_TRUE(Near(all[i], 0xFFFF0000u)) << std::hex << all[i] << ": the outline covers the shadow at pixel "
                                             << std::dec << i % kWidth << "," << i / kWidth;
      ++outlineChecked;
    } else if (Near(all[i], 0xFF0000FFu)) {
      ++shadowSeen;
    }
  }
  // The lower bounds make sure the loop checked real pixels instead of passing on an empty render.
  EXPECT_GT(fillChecked, 100);
  EXPECT_GT(outlineChecked, 100);
  EXPECT_GT(shadowSeen, 50) << "the shadow shows where neither other layer reaches";
  EXPECT_TRUE(test::MatchesGolden("tools/font_make_layers", all.data(), kWidth, kHeight, 2));
}

// The list covers quote, backslash, '#', ';' and parentheses, characters that the text descriptor
// might need to quote, plus letters from the upper half of the code page.
TEST_F(FontSheetTest, WidthsKerningAndQuotedCharactersSurviveTheDescriptor) {
  FontSheetOptions o;
  o.mSize = 20;
  auto font = Load(Make("plain/f", o));
  EXPECT_GT(mSummary.mKerningPairs, 0) << "DejaVu Sans has kerning pairs";
  for (int c : std::initializer_list<int>{'\'', '\\', '"', '#', ';', '(', ')', 'A', 0xC6 /* Ж */, 0xA8 /* Ё */, 0xFF /* я */}) {
    EXPECT_GT(font->CharWidth(static_cast<char>(c)), 0) << "character 0x" << std::hex << c;
  }
  EXPECT_EQ(font->CharWidth(static_cast<char>(0x98)), 0) << "0x98 has no character in Windows-1251";
  // A kerned pair is narrower than its two widths added together, so the kerning here is negative.
  EXPECT_LT(font->StringWidth("AV"), font->CharWidth('A') + font->CharWidth('V')) << "the pair A,V is kerned";
  EXPECT_EQ(font->StringWidth("VA") - font->CharWidth('V') - font->CharWidth('A'),
            font->StringWidth("AV") - font->CharWidth('A') - font->CharWidth('V'))
      << "DejaVu kerns V,A like A,V";
  EXPECT_EQ(font->GetDefaultPointSize(), 20);
  // The sheet was made at 20, so at 40 the 'M' should be about twice the width of the 'M' in a
  // font freshly loaded at 20, within 1 px; the second Make rewrites the same files with the same
  // options.
  font->SetPointSize(40);
  EXPECT_NEAR(font->CharWidth('M'), 2 * Load(Make("plain/f", o))->CharWidth('M'), 1)
      << "another point size scales the sheet";
}

// Two sheets are made from the same options in different directories, and both the descriptor and
// the image must match byte for byte.
TEST_F(FontSheetTest, EqualInputsGiveEqualBytes) {
  Make("a/font", Layered());
  Make("b/font", Layered());
  std::vector<uint8_t> x, y;
  std::string error;
  for (const char* ext : {".txt", ".png"}) {
    ASSERT_TRUE(ReadFileBytes(mTmp.File(std::string("a/font") + ext), x, error)) << error;
    ASSERT_TRUE(ReadFileBytes(mTmp.File(std::string("b/font") + ext), y, error)) << error;
    EXPECT_EQ(x, y) << ext;
  }
}

// kivo-tool with `args`; the exit status, stdout and stderr merged into *output.
int Tool(const std::string& args, std::string* output) {
  // Output is appended to *output, so a failure message shows the text of every earlier command as
  // well.
  test::ToolRun r = test::RunKivoTool(args);
  *output += r.out;
  return r.status;
}

// The same layers as Layered, this time made and drawn through the command line; the ink extent
// must stay clear of the right and bottom edges, or the shadow would be cut off.
TEST_F(FontSheetTest, FontRenderDrawsAMadeFontWithEveryLayerUncut) {
  const std::string prefix = mTmp.File("cli/font"), png = mTmp.File("cli/text.png");
  std::string out;
  ASSERT_EQ(Tool("font make '" + kFace + "' '" + prefix +
                     "' --size 32 --outline 2 --shadow 3,3 --fill 00FF00 --outline-color FF0000 --shadow-color 0000FF",
                 &out),
            0)
      << out;
  ASSERT_EQ(Tool("font render '" + prefix + ".txt' 'Ab \xd0\x81\xd0\xb6' '" + png + "'", &out), 0) << out;
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(test::ReadPngArgb(png, &pixels, &w, &h, &error)) << error;
  int green = 0, red = 0, blue = 0, inkRight = -1, inkBottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      // Only fully transparent pixels are skipped; partly transparent ones still count toward the
      // ink extent.
      if ((p >> 24) == 0) continue;
      inkRight = std::max(inkRight, x);
      inkBottom = std::max(inkBottom, y);
      green += Near(p, 0xFF00FF00u);
      red += Near(p, 0xFFFF0000u);
      blue += Near(p, 0xFF0000FFu);
    }
  EXPECT_GT(green, 100) << out;
  EXPECT_GT(red, 100) << out;
  EXPECT_GT(blue, 50) << out;
  EXPECT_LT(inkRight, w - 1) << "the shadow right of the last glyph is inside the picture";
  EXPECT_LT(inkBottom, h - 1) << "the shadow below the line is inside the picture";
}

TEST_F(FontSheetTest, FailuresWriteNothing) {
  struct Case {
    const char* what;
    std::string face;
    int size;
    int outline;
    const char* message;
  };
  const Case cases[] = {
      {"missing face", mTmp.File("none.ttf"), 20, 0, "Unable to open font file"},
      {"not a font", kFace + "-not", 20, 0, "Unable to open font file"},
      {"size 0", kFace, 0, 0, "out of range"},
      {"outline too wide", kFace, 20, 33, "out of range"},
  };
  // Every case must return false, put the expected text in its first diagnostic and leave neither
  // file behind; all cases share out/f, so a file left by an earlier case also fails the later
  // ones.
  for (const Case& c : cases) {
    Diagnostics diags;
    EXPECT_FALSE(MakeFontSheet(c.face, mTmp.File("out/f"), {c.size, c.outline}, diags)) << c.what;
    ASSERT_TRUE(diags.HasErrors()) << c.what;
    EXPECT_NE(diags.Items()[0].Format().find(c.message), std::string::npos) << c.what << ": " << Messages(diags);
    EXPECT_FALSE(fs::exists(mTmp.File("out/f.png")) || fs::exists(mTmp.File("out/f.txt"))) << c.what;
  }
}

}  // namespace
}  // namespace Kivo
