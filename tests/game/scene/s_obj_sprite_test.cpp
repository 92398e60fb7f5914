// Sprites, findable items and texts: properties, drawing onto the quad, the item hit
// test and word-wrapped text.
#include "engine/graphics/dd_image.h"
#include "engine/graphics/draw_mode.h"
#include "game/scene/scene_fixture.h"
#include "game/scene/s_obj_sprite.h"

namespace scene_test {
namespace {

// Checks the three scene object kinds built from records: plain sprites (type 3), findable item
// sprites (type 7) and texts (type 5). Each test calls Build, which writes and loads the tables
// and returns the loaded list with the root at index 0 and the record's children after it in
// order. The test then casts a child to its class and checks the parsed fields, the quads and runs
// recorded by the fake screen and font, or HitTest. The fake loader serves pixels generated here,
// so every expected vertex, colour and hit follows from the sizes set in Build.
class SpriteTest : public SceneTest {
 protected:
  // One scene "s" whose root holds `children`; images "strip" (4 columns, 40x10 red),
  // "dot" (4x4, one opaque pixel at (1, 2)); texts "name" and "long".
  SceneObjectList Build(std::vector<Kivo::SceneRecord> children) {
    Kivo::SceneTable t;
    // The root is type 2, 100x100 at the origin, and its nested children become list[1], list[2]
    // and so on.
    t.mScenes.push_back({"s", Record("root", 2, 0, 0, 100, 100, {}, std::move(children))});
    // "lost" has a table row but no loader entry, which gives the missing-file case; a key with no
    // row at all gives the missing-key case.
    t.mImages = {ImageRowOf("strip", "strip.png", "0", 4, 1), ImageRowOf("dot", "dot.png", "0", 1, 1),
                 ImageRowOf("lost", "lost.png", "0", 1, 1)};
    // Row-major 4x4: index 2 * 4 + 1 = 9 is the pixel at x 1, y 2, and every other pixel stays 0.
    std::vector<uint32_t> dot(16, 0);
    dot[2 * 4 + 1] = 0x80FFFFFF;
    // 40x10 over the 4 columns of its row makes one cell 10x10.
    mLoader.Add("strip", 40, 10, 0xFFFF0000);
    mLoader.AddPixels("dot", 4, 4, dot);
    Kivo::TextTable texts;
    texts.mEntries = {{"name", "Teapot"}, {"long", "aaaa bbbb cccc dddd eeee ffff gggg hhhh"}};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(LoadTables(t, texts));
    SceneObjectList list;
    EXPECT_TRUE(LoadScene("s", list));
    return list;
  }
};

TEST_F(SpriteTest, SpriteDrawsTheFirstCellOntoItsQuadWithItsColour) {
  // 0x302010 goes in as a decimal string; its low byte becomes red, so red 0x10, green 0x20, blue
  // 0x30.
  SceneObjectList list = Build({Record(
      "spr", 3, 10, 20, 30, 40,
      {{"_keyImg", "strip"}, {"_colObj", std::to_string(0x302010)}, {"_iAlph", "128"}, {"_sModeDraw", "NORMAL"}})});
  auto* sprite = dynamic_cast<sObjSprite*>(list[1].get());
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->mRed, 0x10);
  EXPECT_EQ(sprite->mGreen, 0x20);
  EXPECT_EQ(sprite->mBlue, 0x30);
  EXPECT_FALSE(sprite->mAdditive);
  // Mean of the corner xs 10, 40, 40, 10 is 25.
  EXPECT_FLOAT_EQ(sprite->mCenterX, 25.0f) << "centre computed after reading";

  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  ASSERT_EQ(screen.mQuads.size(), 1u);
  const QuadDraw& d = screen.mQuads[0];
  EXPECT_EQ(d.mTexture, sprite->mImage);
  EXPECT_EQ(d.mColor, Kivo::Color(0x10, 0x20, 0x30, 128));
  EXPECT_EQ(d.mDrawMode, Kivo::DRAW_MODE_NORMAL);
  // Strip order BL, TL, BR, TR; a 4-column image shows its first column only.
  const float xs[] = {10, 10, 40, 40}, ys[] = {-60, -20, -60, -20}, us[] = {0, 0, 0.25f, 0.25f},
              vs[] = {1, 0, 1, 0};
  // The ys are the record's ys negated: top 20 gives -20 and bottom 60 gives -60. u stops at 1 / 4
  // = 0.25.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(d.mVertices[i].mX, xs[i]) << i;
    EXPECT_FLOAT_EQ(d.mVertices[i].mY, ys[i]) << i;
    EXPECT_FLOAT_EQ(d.mVertices[i].mU, us[i]) << i;
    EXPECT_FLOAT_EQ(d.mVertices[i].mV, vs[i]) << i;
  }

  // The screen keeps every quad, so one more quad after the second DrawAll means the child drew
  // again.
  list[0]->SetVisible(false);
  DrawAll(list, g);
  EXPECT_EQ(screen.mQuads.size(), 2u) << "hiding the parent leaves its children visible";
  sprite->SetVisible(false);
  DrawAll(list, g);
  EXPECT_EQ(screen.mQuads.size(), 2u) << "a hidden sprite draws nothing";
}

TEST_F(SpriteTest, DrawModeIsNormalOnlyForExactlyNORMALAndIsResetAfterDrawing) {
  SceneObjectList list = Build({Record("a", 3, 0, 0, 10, 10, {{"_keyImg", "dot"}, {"_sModeDraw", "normal"}}),
                                Record("b", 3, 0, 0, 10, 10, {{"_keyImg", "dot"}, {"_sModeDraw", "ADD"}}),
                                Record("c", 3, 0, 0, 10, 10, {{"_keyImg", "dot"}})});
  // list[1] is "a". Only the exact "NORMAL" clears mAdditive: "normal" and "ADD" both set it.
  EXPECT_TRUE(dynamic_cast<sObjSprite*>(list[1].get())->mAdditive) << "lower case is not NORMAL";
  EXPECT_TRUE(dynamic_cast<sObjSprite*>(list[2].get())->mAdditive);
  EXPECT_FALSE(dynamic_cast<sObjSprite*>(list[3].get())->mAdditive) << "no key keeps the default";
  ScreenImage screen(10, 10);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  ASSERT_EQ(screen.mQuads.size(), 3u);
  // Quads come in child order a, b, c.
  EXPECT_EQ(screen.mQuads[0].mDrawMode, Kivo::DRAW_MODE_ADDITIVE);
  EXPECT_EQ(screen.mQuads[2].mDrawMode, Kivo::DRAW_MODE_NORMAL);
  // The graphics object is left in normal mode after an additive sprite drew.
  EXPECT_EQ(g.GetDrawMode(), Kivo::DRAW_MODE_NORMAL);
}

TEST_F(SpriteTest, MissingImageKeyOrFileLeavesASpriteThatDrawsNothing) {
  SceneObjectList list = Build({Record("nokey", 3, 0, 0, 10, 10, {{"_keyImg", "absent"}}),
                                Record("nofile", 3, 0, 0, 10, 10, {{"_keyImg", "lost"}}),
                                Record("alpha", 3, 0, 0, 10, 10, {{"_iAlph", "999"}})});
  // "absent" has no table row and raises nothing. "lost" has a row, so the loader is asked and its
  // null result raises the one message.
  ASSERT_EQ(mMessages.size(), 1u) << "only the missing file is reported";
  EXPECT_EQ(mMessages[0].first, "Not Found Item!");
  // 999 ends as 255, not the 231 a byte wrap would give.
  EXPECT_EQ(list[3]->mAlpha, 255) << "alpha is kept a byte";
  ScreenImage screen(10, 10);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  EXPECT_TRUE(screen.mQuads.empty());
  // Without an image the quad keeps its record size, 0..10.
  list[1]->FitToImage();
  EXPECT_FLOAT_EQ(list[1]->mQuad.x2, 10.0f) << "no image, no fitting";
  DestroySceneObjects(list);
}

TEST_F(SpriteTest, FitToImageTakesOneCellAndKeepsTheTopLeftCorner) {
  SceneObjectList list = Build({Record("spr", 3, 5, 6, 1, 1, {{"_keyImg", "strip"}})});
  // A stale corner that the fit must overwrite.
  list[1]->mQuad.x3 = 99;
  list[1]->FitToImage();
  const SceneQuad& q = list[1]->mQuad;
  EXPECT_FLOAT_EQ(q.x1, 5);
  EXPECT_FLOAT_EQ(q.y1, 6);
  // One cell is 40 / 4 = 10 wide and 10 / 1 = 10 high, placed from the kept corner (5, 6).
  EXPECT_FLOAT_EQ(q.x2, 15);
  EXPECT_FLOAT_EQ(q.y2, 6);
  EXPECT_FLOAT_EQ(q.x3, 15);
  EXPECT_FLOAT_EQ(q.y3, 16);
  EXPECT_FLOAT_EQ(q.x4, 5);
  EXPECT_FLOAT_EQ(q.y4, 16);
}

TEST_F(SpriteTest, ItemHitTestUsesOpaquePixelsUnlessQuadHitIsSet) {
  // "_iVertex" "0" selects the pixel test and "yes" the quad test. "noimage" has no image and is
  // never hit.
  SceneObjectList list = Build(
      {Record("pixel", 7, 10, 10, 40, 40,
              {{"_keyImg", "dot"}, {"_keyText", "name"}, {"_iGroup", "3"}, {"_iVertex", "0"}}),
       Record("quad", 7, 10, 10, 40, 40, {{"_keyImg", "dot"}, {"_iVertex", "yes"}}),
       Record("noimage", 7, 10, 10, 40, 40, {})});
  auto* pixel = dynamic_cast<sObjGameSprite*>(list[1].get());
  auto* quad = dynamic_cast<sObjGameSprite*>(list[2].get());
  auto* noimage = dynamic_cast<sObjGameSprite*>(list[3].get());
  ASSERT_TRUE(pixel && quad && noimage);
  EXPECT_EQ(pixel->mText, "Teapot");
  EXPECT_EQ(pixel->mGroup, 3);
  EXPECT_FALSE(pixel->mQuadHit);
  EXPECT_TRUE(quad->mQuadHit) << "any value but \"0\" selects the quad test";

  struct Case {
    int x, y;
    bool pixelHit, quadHit;
  };
  // The pixel test forgives kItemHitSlop (3) px around the opaque pixel, measured as a
  // distance, also outside the image's own rectangle.
  const Case cases[] = {
      {11, 12, true, true},    // the one opaque pixel (1, 2)
      {10, 10, true, true},    // transparent, (1, 2) px from it
      {13, 14, true, true},    // transparent, (2, 2) px away: 2.8 px
      {14, 14, false, true},   // (3, 2) px away: 3.6 px, too far
      {14, 12, true, true},    // right of the unscaled image, 3 px from the pixel
      {11, 16, false, true},   // 4 px below, inside the quad
      {14, 10, false, true},   // right of the unscaled image, (3, 2) px away
      {8, 12, true, false},    // left of the quad, 3 px from the pixel
      {7, 12, false, false},   // left of both, 4 px away
      {50, 50, false, true},   // quad corner
  };
  // Each point is tried on all three items. The 4x4 image sits unscaled at the 40x40 quad's
  // top-left, so (x, y) maps to image pixel (x - 10, y - 10).
  for (const Case& c : cases) {
    EXPECT_EQ(pixel->HitTest(c.x, c.y), c.pixelHit) << c.x << "," << c.y;
    EXPECT_EQ(quad->HitTest(c.x, c.y), c.quadHit) << c.x << "," << c.y;
    EXPECT_FALSE(noimage->HitTest(c.x, c.y));
  }
  // Visibility is checked before any pixel or quad test.
  pixel->SetVisible(false);
  EXPECT_FALSE(pixel->HitTest(11, 12)) << "hidden items are not hit";
  // A palettized image is tested on its palette.
  ASSERT_TRUE(pixel->mImage->IsPalettized());
}

TEST_F(SpriteTest, GameSpriteClearsItsLevelStateWhenParsingAgain) {
  SceneObjectList list = Build({Record("item", 7, 0, 0, 4, 4, {{"_keyImg", "dot"}})});
  auto* item = dynamic_cast<sObjGameSprite*>(list[1].get());
  // Non-default values, so the reset below is visible.
  item->mMirrored = true;
  item->mGroup = 9;
  item->mQuadHit = true;
  // A second parse returns these fields to their defaults.
  item->ParseProperties();
  EXPECT_FALSE(item->mMirrored);
  EXPECT_EQ(item->mGroup, 0);
  EXPECT_FALSE(item->mQuadHit);
  // Had the second parse taken the image again, destroying the object would leave it loaded.
  DestroySceneObjects(list);
  EXPECT_FALSE(GetDataTables().IsImageLoaded("dot")) << "parsing twice borrows once";
}

TEST_F(SpriteTest, TextWrapsInsideTheTopEdgeWidthInItsColour) {
  SceneObjectList list = Build({Record("txt", 5, 10, 5, 60, 50,
                                       {{"_keyText", "long"}, {"_sFont", "FONT_TEXT"}, {"_colObj", "255"},
                                        {"_iLineSpacing", "16"}, {"_iAlign", "-1"}})});
  auto* text = dynamic_cast<sObjText*>(list[1].get());
  ASSERT_NE(text, nullptr);
  // The font pointer is the fixture source's slot for FONT_TEXT.
  EXPECT_EQ(text->mFont, &mFonts.mFonts[FONT_TEXT]);
  // The decimal "255" has only a low byte, so red is 255 and green 0.
  EXPECT_EQ(text->mRed, 255);
  EXPECT_EQ(text->mGreen, 0);

  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  const auto& runs = mFonts.mFonts[FONT_TEXT].mRuns;
  // Each word is 4 glyphs of 6 px. "aaaa bbbb" is 9 glyphs, 54 px, and fits, while adding " cccc"
  // makes 84 px, so the runs hold two words.
  ASSERT_GE(runs.size(), 2u) << "60 px wide wraps the text";
  for (const auto& run : runs) {
    EXPECT_EQ(run.mX, 10) << run.mText;
    EXPECT_LE(BoxFont::kAdvance * static_cast<int>(run.mText.size()), 60) << run.mText;
  }
  EXPECT_EQ(runs[1].mY - runs[0].mY, 16) << "the record's line spacing";
  // BoxFont fills rows y - 12..y - 1 from x 10, so (11, y - 1) lies inside the first glyph's box.
  EXPECT_EQ(screen.Pixel(11, runs[0].mY - 1), 0xFFFF0000u) << "glyph boxes in the text colour";
  EXPECT_EQ(screen.Pixel(9, runs[0].mY - 1), 0u) << "nothing left of the rectangle";
}

TEST_F(SpriteTest, TextWithoutAFontOrWithASoundNameDrawsNothing) {
  SceneObjectList list = Build({Record("t1", 5, 0, 0, 60, 50, {{"_keyText", "name"}, {"_sFont", "FONT_NONE"}}),
                                Record("t2", 5, 0, 0, 60, 50, {{"_keyText", "name"}, {"_sFont", "SOUND_FIND"}}),
                                Record("t3", 5, 0, 0, 60, 50, {{"_keyText", "missing"}, {"_sFont", "FONT_GENERAL"}})});
  auto* t1 = dynamic_cast<sObjText*>(list[1].get());
  auto* t2 = dynamic_cast<sObjText*>(list[2].get());
  auto* t3 = dynamic_cast<sObjText*>(list[3].get());
  EXPECT_EQ(t1->mFont, nullptr);
  EXPECT_EQ(t2->mFont, nullptr) << "a sound id is no font";
  EXPECT_EQ(t3->mText, "");
  // Only t3 asks the font source; FONT_NONE and a sound id resolve to no font without asking.
  EXPECT_EQ(mFonts.mRequests, std::vector<int>{FONT_GENERAL});
  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  DrawAll(list, g);
  // No run is recorded at all, not even for t3, whose empty text draws nothing.
  for (const BoxFont& font : mFonts.mFonts) EXPECT_TRUE(font.mRuns.empty());
}

}  // namespace
}  // namespace scene_test
