// The font descriptor language: statements, defines, comments and every error text
// with its line number.
#include <gtest/gtest.h>

#include "engine/graphics/fonts/font_data.h"
#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/font_test_host.h"

namespace Kivo {
namespace {

using test::FakeFontHost;

// Each test gets a fresh host whose only image is a 32 x 10 sheet (four 8 px cells). Load always
// writes to the same path, fonts/f.txt, so a test may load several descriptors in turn, and the
// sheet is stored under that file's directory.
class FontDescriptorTest : public ::testing::Test {
 protected:
  // The key carries the "fonts/" prefix because a descriptor's 'sheet.png' is looked up relative
  // to the descriptor's own directory, as the missing-image test checks through mImageRequests.
  void SetUp() override { mHost.mImages["fonts/sheet.png"] = FakeFontHost::MakeSheet(4, 8, 10); }

  // The result of data->Load is ignored: callers judge success by mInitialized and GetErrorText,
  // so a failed parse still hands back the partly filled FontData.
  std::shared_ptr<FontData> Load(const std::string& text) {
    auto data = std::make_shared<FontData>(&mHost);
    mHost.mFiles["fonts/f.txt"] = text;
    data->Load("fonts/f.txt");
    return data;
  }

  FakeFontHost mHost;
};

TEST_F(FontDescriptorTest, ErrorsNameTheMessageLineAndStatement) {
  // The head creates Main and gives it an image, so each body statement gets past the layer and
  // image checks and fails only on the error it targets.
  const std::string kHead = "CreateLayer Main;\nLayerSetImage Main 'sheet.png';\n";
  struct Case {
    const char* body;  // appended after kHead (which takes lines 1-2)
    const char* message;
    // This is the line on which the failing statement starts. In the multi-line case the blank
    // lines are 3 and 4, "LayerSetAscent Main 1;" is on 5 and the second statement begins on 6, so
    // 6 is reported although the bad 'q' is on 8.
    int line;
  } cases[] = {
      {"Bogus 1;", "Unknown Command", 3},
      {"LayerSetAscent Main;", "Invalid Number of Parameters", 3},
      {"LayerSetAscent Main 'x';", "Invalid Paramater Type", 3},
      {"LayerSetAscent Other 3;", "Undefined Layer", 3},
      {"CreateLayer main;", "Layer Already Exists", 3},
      {"LayerSetCharWidths Main ('a' 'b') (1);", "List Size Mismatch", 3},
      {"LayerSetAscent Main Nowhere;", "Unable to Dereference \"Nowhere\"", 3},
      {"LayerSetImageMap Main ('a') ((30 0 11 10));", "Image rectangle out of bounds", 3},
      {"LayerSetImageMap Main ('a') ((0 -1 4 4));", "Image rectangle out of bounds", 3},
      {"LayerSetDrawMode Main 2;", "Invalid Paramater Type", 3},
      {"LayerSetOffset Main x(1 2);", "Unexpected List Start", 3},
      {"LayerSetOffset Main 1 2);", "Unexpected List End", 3},
      {"LayerSetOffset Main (1 2;", "Unterminated List", 3},
      {"(LayerSetOffset) Main (1 2);", "Missing Command", 3},
      {"\n\n  LayerSetAscent Main 1;\nLayerSetAscent\n Main\n 'q';", "Invalid Paramater Type", 6},
      {"LayerSetAscent Main 'oops;\n", "Unterminated Single Quotes", 3},
      {"LayerSetAscent Main \"oops;\n", "Unterminated Double Quotes", 3},
  };
  // Among the cases, "CreateLayer main;" failing with Layer Already Exists shows that layer names
  // are matched without regard to case. Rectangle (30 0 11 10) reaches x 41 on the 32 px sheet,
  // and (0 -1 4 4) starts above it.
  for (const Case& c : cases) {
    // The host outlives the cases, so its error list is emptied before each load; otherwise the
    // count check below would see errors from earlier cases.
    mHost.mErrors.clear();
    auto data = Load(kHead + c.body);
    EXPECT_FALSE(data->mInitialized) << c.body;
    const std::string& err = data->GetErrorText();
    // Only this prefix is compared: the header with the path, the message and the line, each ended
    // by CRLF. Whatever follows the blank line is left unchecked.
    std::string want = "Font Descriptor Error in fonts/f.txt\r\n" + std::string(c.message) +
                       " on Line " + std::to_string(c.line) + ":\r\n\r\n";
    EXPECT_EQ(err.substr(0, want.size()), want) << "body: " << c.body << "\ngot: " << err;
    // The host must get exactly one report, equal to the stored error text, even for bodies that
    // might trip more than one check.
    ASSERT_EQ(mHost.mErrors.size(), 1u) << "the first error pops up exactly once: " << c.body;
    EXPECT_EQ(mHost.mErrors[0], err);
  }
}

TEST_F(FontDescriptorTest, ImageMapBeforeImageAndMissingImageFail) {
  auto noImage = Load("CreateLayer Main;\nLayerSetImageMap Main ('a') ((0 0 1 1));");
  EXPECT_NE(noImage->GetErrorText().find("Layer image not set on Line 2"), std::string::npos)
      << noImage->GetErrorText();
  auto missing = Load("CreateLayer Main;\nLayerSetImage Main 'nothere.png';");
  EXPECT_NE(missing->GetErrorText().find("Failed to Load Image on Line 2"), std::string::npos);
  EXPECT_EQ(mHost.mImageRequests.back(), "fonts/nothere.png")
      << "image names resolve against the descriptor's directory";
}

// A line whose first non-blank character is # is dropped even inside a statement that spans
// several lines. A semicolon inside a comment ends nothing, and commented-out bad statements cause
// no error.
TEST_F(FontDescriptorTest, CommentLinesAreSkippedInsideStatements) {
  auto data = Load(
      "# a comment; with a semicolon\n"
      "CreateLayer\n"
      "   # CreateLayer Broken;\n"
      "  Main;\n"
      "\t# LayerSetAscent Main 'bad';\n"
      "LayerSetAscent Main 7;\n");
  ASSERT_TRUE(data->mInitialized) << data->GetErrorText();
  // The layer was created as Main and is found as MAIN and main, so lookups ignore case.
  ASSERT_NE(data->GetLayer("MAIN"), nullptr);
  EXPECT_EQ(data->GetLayer("main")->mAscent, 7);
}

TEST_F(FontDescriptorTest, DefinesResolveInsideListsAndNumbersParse) {
  auto data = Load(
      "define W 5; Define Size 0x10; DEFINE Pair (W -3);\n"
      "Define Alias W;\n"
      "CreateHorzSpanRectList Rects (2 1 0 6) (3 W 4);\n"
      "CreateLayer L; LayerSetImage L 'sheet.png';\n"
      "LayerSetCharWidths L ('a' 'b') (W Alias);\n"
      "LayerSetOffset L Pair;\n"
      "LayerSetImageMap L ('a' 'b' 'c') Rects;\n"
      "SetDefaultPointSize Size;\n"
      "LayerSetColorMult L (1 0.5 0 1);\n"
      "LayerSetColorAdd L 0x80102030;\n"
      "LayerSetKerningPairs L ('ab' \"b'\") (-2 300);\n"
      "SetCharMap ('A') ('a');\n"
      "Define Title 'Hello, World';\n");
  ASSERT_TRUE(data->mInitialized) << data->GetErrorText();
  FontLayer* l = data->GetLayer("l");
  EXPECT_EQ(l->mCharData['a'].mWidth, 5);
  EXPECT_EQ(l->mCharData['b'].mWidth, 5);
  EXPECT_EQ(l->mOffset.mX, 5);
  EXPECT_EQ(l->mOffset.mY, -3);
  // The list lays the widths 3, W = 5 and 4 side by side from x 2. That gives x 2, 2 + 3 = 5 and 5
  // + 5 = 10, all at y 1 with height 6.
  EXPECT_EQ(l->mCharData['a'].mImageRect, Rect(2, 1, 3, 6));
  EXPECT_EQ(l->mCharData['b'].mImageRect, Rect(5, 1, 5, 6));
  EXPECT_EQ(l->mCharData['c'].mImageRect, Rect(10, 1, 4, 6));
  EXPECT_EQ(l->mDefaultHeight, 6);
  // Size was defined as 0x10, so hex numbers are accepted: 16.
  EXPECT_EQ(data->mDefaultPointSize, 16);
  // Multipliers in order r g b a are scaled to 255, and 0.5 gives 127, so the fraction is rounded
  // down.
  EXPECT_EQ(l->mColorMult, Color(255, 127, 0, 255));
  // A packed colour is read as 0xAARRGGBB: alpha 0x80, red 0x10, green 0x20, blue 0x30.
  EXPECT_EQ(l->mColorAdd, Color(0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(l->mCharData['a'].mKerningOffsets['b'], -2);
  EXPECT_EQ(l->mCharData['b'].mKerningOffsets['\''], 127) << "kerning is clamped to a byte";
  EXPECT_EQ(data->mCharacterMap['A'], 'a');
  // GetDefine ignores case ("title" finds Title), and an undefined name gives an empty string.
  ImageFont font(data);
  EXPECT_EQ(font.GetDefine("title"), "Hello, World");
  EXPECT_EQ(font.GetDefine("nothing"), "");
}

TEST_F(FontDescriptorTest, CreateLayerFromCopiesTheLayer) {
  auto data = Load(
      "CreateLayer A; LayerSetAscent A 4; LayerRequireTags A ('glow');\n"
      "CreateLayerFrom B A; LayerSetAscent B 9;\n"
      "CreateLayerFrom C Missing;");
  EXPECT_NE(data->GetErrorText().find("Undefined Layer on Line 3"), std::string::npos);
  ASSERT_NE(data->GetLayer("B"), nullptr);
  EXPECT_EQ(data->GetLayer("A")->mAscent, 4);
  EXPECT_EQ(data->GetLayer("B")->mAscent, 9);
  // B's later ascent change does not reach A, so B holds its own copy. The copied tag list shows
  // that tags are stored upper-cased.
  EXPECT_EQ(data->GetLayer("B")->mRequiredTags, std::vector<std::string>{"GLOW"});
}

TEST_F(FontDescriptorTest, HostileInputFailsCleanly) {
  // Deep nesting and definitions that double at every level are refused, not expanded.
  std::string deep = "Define X " + std::string(200, '(') + std::string(200, ')') + ";";
  EXPECT_FALSE(Load(deep)->mInitialized);
  // Each A(i) lists A(i-1) twice, so A0 holds 2 numbers and A29 would expand to 2^30. The loader
  // must stop with Definition Too Large instead of building that list.
  std::string bomb = "Define A0 (1 1);";
  for (int i = 1; i < 30; ++i)
    bomb += "Define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " A" +
            std::to_string(i - 1) + ");";
  auto data = Load(bomb);
  EXPECT_FALSE(data->mInitialized);
  EXPECT_NE(data->GetErrorText().find("Definition Too Large"), std::string::npos);
}

}  // namespace
}  // namespace Kivo
