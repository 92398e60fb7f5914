// Scene preview: what each class draws on the first frame, probed pixel by pixel on a
// data folder built here (flat-coloured image cells, so every probe names one cell).
#include "tools/preview/scene_preview.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/resources/imagelib/image_lib.h"
#include "game/scene/data_tables.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// Opaque black in the canvas's ARGB packing; the probes expect every pixel no object paints to
// read exactly this value.
constexpr uint32_t kBlack = 0xFF000000;
// Cell colours of the strips below, left to right.
constexpr uint32_t kCells[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// Writes a PNG of `columns` cells of w x h px, cell i filled with kCells[i].
void WriteStrip(const std::string& path, int columns, int w, int h) {
  // The strip is one row of equal cells side by side, so pixel column x falls in cell x / w: with
  // w 10, column 25 is cell 2, blue. `columns` must not exceed the four entries of kCells.
  ImageLib::Image image(columns * w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < columns * w; ++x) image.mBits[static_cast<size_t>(y) * columns * w + x] = kCells[x / w];
  // A failed ASSERT here returns only from this helper, so SetUp carries on and the test fails
  // later at its probes, with the image library's message already printed.
  ASSERT_TRUE(ImageLib::WritePNGImage(path, image)) << ImageLib::LastError();
}

// Every pixel gets the same ARGB value, alpha byte included, which is how half.png comes out white
// at alpha 0x80.
void WriteFlat(const std::string& path, int w, int h, uint32_t argb) {
  ImageLib::Image image(w, h);
  std::fill_n(image.mBits.get(), static_cast<size_t>(w) * h, argb);
  ASSERT_TRUE(ImageLib::WritePNGImage(path, image)) << ImageLib::LastError();
}

// The quad lists the four corners clockwise from the top-left as x, y pairs: Rec(..., 10, 10, 100,
// 50) gives {10,10, 110,10, 110,60, 10,60}. A test that needs another shape overwrites mQuad
// afterwards, as `skew` does.
SceneRecord Rec(const std::string& name, uint32_t type, float x, float y, float w, float h,
                std::vector<SceneProperty> props = {}) {
  SceneRecord r;
  r.mName = name;
  r.mTypeCode = type;
  r.mQuad = {x, y, x + w, y, x + w, y + h, x, y + h};
  r.mProperties = std::move(props);
  return r;
}

class ScenePreviewTest : public ::testing::Test {
 protected:
  // Images go under <tmp>/data/img while Render passes <tmp>/data as the data folder, so the
  // table's "data\img\..." paths resolve against the folder above it.
  void SetUp() override {
    fs::create_directories(mTmp.File("data/img"));
    WriteStrip(mTmp.File("data/img/strip4.png"), 4, 10, 10);
    WriteStrip(mTmp.File("data/img/strip3.png"), 3, 10, 10);
    WriteStrip(mTmp.File("data/img/strip2.png"), 2, 10, 10);
    WriteFlat(mTmp.File("data/img/grey.png"), 8, 8, 0xFF808080);
    WriteFlat(mTmp.File("data/img/yellow.png"), 8, 8, 0xFFFFFF00);
    WriteFlat(mTmp.File("data/img/half.png"), 8, 8, 0x80FFFFFF);

    // The first number of each entry equals the file's column count. "gone" has no file behind it,
    // which is what the missing-image warning test relies on.
    mTable.mImages = {{"strip4", "data\\img\\strip4.png", "", 4, 1},
                      {"strip3", "data\\img\\strip3.jpg", "", 3, 1},  // extension cut, .png found
                      {"strip2", "data\\img\\strip2.png", "", 2, 1},
                      {"grey", "data\\img\\grey.png", "", 1, 1},
                      {"yellow", "data\\img\\yellow.png", "", 1, 1},
                      {"half", "data\\img\\half.png", "", 1, 1},
                      {"gone", "data\\img\\gone.png", "", 1, 1}};
    // One text only; a key such as "notext" is then absent and draws the missing-text warning.
    mTexts.mEntries = {{"hello", "Hello"}};
  }

  // Writes the tables and renders `scene`; the canvas is kept in mCanvas.
  bool Render(const std::string& scene, const ScenePreviewOptions& options = {}) {
    // Both tables are written again on every call, so scenes added after SetUp are included.
    // EXPECT rather than ASSERT is used because the helper returns a bool.
    std::vector<uint8_t> dtm, dtt;
    std::string error;
    EXPECT_TRUE(WriteSceneTable(mTable, dtm, error)) << error;
    EXPECT_TRUE(WriteTextTable(mTexts, dtt, error)) << error;
    EXPECT_TRUE(WriteFilesAtomically({{mTmp.File("data/data.dtm"), dtm}, {mTmp.File("data/data.dtt"), dtt}}, error))
        << error;
    // Cleared before each render so Messages() and the counts report this render alone, even when
    // a test renders several times.
    mDiags = Diagnostics();
    return RenderScenePreview(mTmp.File("data"), scene, options, mCanvas, mDiags);
  }

  // Row-major lookup with no bounds check: (60, 35) on the 800 px wide canvas reads element 35 *
  // 800 + 60 = 28060. Probes must stay inside the canvas.
  uint32_t At(int x, int y) { return mCanvas.GetBits()[static_cast<size_t>(y) * mCanvas.GetWidth() + x]; }

  std::string Messages() const {
    std::string all;
    for (const Diagnostic& d : mDiags.Items()) all += d.Format() + "\n";
    return all;
  }

  // Appends in call order; the scene's name is given separately and need not match the root
  // record's name.
  void AddScene(const std::string& name, SceneRecord root) { mTable.mScenes.push_back({name, std::move(root)}); }

  test::TempDir mTmp;
  SceneTable mTable;
  TextTable mTexts;
  MemoryImage mCanvas;
  Diagnostics mDiags;
};

TEST_F(ScenePreviewTest, ClassesDrawTheirFirstFrameCells) {
  SceneRecord root = Rec("mnTest", kTypeGroup, 0, 0, 800, 600);
  root.mChildren = {
      Rec("spr4", kTypeSprite, 10, 10, 100, 50, {{"_keyImg", "strip4"}}),
      Rec("btn4", kTypeButton, 10, 100, 100, 50, {{"_keyImg", "strip4"}}),
      Rec("btn2", kTypeButton, 150, 100, 100, 50, {{"_keyImg", "strip2"}}),
      Rec("chk3", kTypeCheck, 10, 200, 100, 50, {{"_keyImg", "strip3"}}),
      Rec("chk2", kTypeCheck, 150, 200, 100, 50, {{"_keyImg", "strip2"}}),
      Rec("cloud", kTypeCloud, 300, 10, 400, 50, {{"_keyImg", "strip4"}}),
      Rec("leaf", kTypeLeaf, 300, 100, 100, 50, {{"_keyImg", "strip2"}}),
      Rec("gspr", kTypeGameSprite, 450, 100, 100, 50, {{"_keyImg", "strip3"}}),
      // The texture repeats twice across (4 cells of 50 px each time) through a mask of alpha 128.
      Rec("water", kTypeWater, 0, 300, 400, 100,
          {{"_keyImgMask", "half"}, {"_keyImgTexture", "strip4"}, {"_fXScale", "2"}, {"_fYScale", "1"}}),
  };
  AddScene("mnTest", root);
  ASSERT_TRUE(Render("mnTest")) << Messages();
  // spr4 spans x 10..110 and y 10..60. The whole quad shows one cell's colour, so its centre (60,
  // 35) is enough to tell which frame was chosen.
  EXPECT_EQ(At(60, 35), kCells[0]) << "a sprite shows the first cell of a 4-column image";
  EXPECT_EQ(At(60, 125), kCells[1]) << "a 4-frame button in the normal state shows frame 2";
  EXPECT_EQ(At(200, 125), kCells[0]) << "a 2-frame button in the normal state shows frame 1";
  EXPECT_EQ(At(60, 225), kCells[1]) << "a 3-frame check box, unchecked, shows frame 2";
  EXPECT_EQ(At(200, 225), kCells[0]) << "a 2-frame check box, unchecked, shows frame 1";
  // A cloud maps the whole image (offset 0) onto its quad: four cells of 100 px each.
  EXPECT_EQ(At(350, 35), kCells[0]);
  // The cloud spans x 300..700, 100 px per cell: x 650 lies in 600..700, the fourth cell, white; x
  // 350 lies in the first, red.
  EXPECT_EQ(At(650, 35), kCells[3]);
  EXPECT_EQ(At(350, 125), kCells[0]) << "leaves draw as sprites";
  EXPECT_EQ(At(500, 125), kCells[0]) << "game sprites draw as sprites";
  // The water quad is x 0..400. Two repeats of 200 px make 50 px cells, so x 25 and x 225 both
  // fall in a red cell; at alpha 128 over black, red lands near 128 and green and blue stay 0.
  for (int x : {25, 225}) {
    const uint32_t p = At(x, 350);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 3) << "water at x " << x << ": " << std::hex << p;
    EXPECT_EQ(p & 0xFFFF, 0u) << "water at x " << x << ": " << std::hex << p;
  }
  // x 75 lies in 50..100, the second cell of the first repeat, so its green channel carries the
  // half-strength colour.
  EXPECT_NEAR(static_cast<int>((At(75, 350) >> 8) & 0xFF), 128, 3) << "the second texture cell is green";
  EXPECT_EQ(At(5, 5), kBlack) << "outside every quad the canvas stays black";
  // (5, 500) is inside the root group's 800 x 600 quad but under no child, so it proves the group
  // itself paints nothing.
  EXPECT_EQ(At(5, 500), kBlack) << "a grouping node draws nothing";
  // No object here names a font, and no data.xml exists in this test, yet nothing is reported.
  EXPECT_EQ(mDiags.Items().size(), 0u) << Messages();
}

TEST_F(ScenePreviewTest, ColourAlphaAdditiveAndFreeQuads) {
  SceneRecord root = Rec("mnTest", kTypeGroup, 0, 0, 800, 600);
  SceneRecord skew = Rec("skew", kTypeSprite, 0, 0, 0, 0, {{"_keyImg", "grey"}});
  skew.mQuad = {400, 300, 500, 300, 560, 400, 460, 400};  // a parallelogram leaning right
  root.mChildren = {
      // Colour 255 = red only (low byte red); the key given twice takes its last value.
      Rec("red", kTypeSprite, 10, 10, 50, 50, {{"_keyImg", "strip4"}, {"_colObj", "65280"}, {"_colObj", "255"}}),
      Rec("faint", kTypeSprite, 100, 10, 50, 50, {{"_keyImg", "grey"}, {"_iAlph", "0"}}),
      Rec("base", kTypeSprite, 200, 10, 50, 50, {{"_keyImg", "grey"}}),
      Rec("add", kTypeSprite, 200, 10, 50, 50, {{"_keyImg", "grey"}, {"_sModeDraw", "normal"}}),
      Rec("over", kTypeSprite, 300, 10, 50, 50, {{"_keyImg", "grey"}}),
      Rec("blend", kTypeSprite, 300, 10, 50, 50, {{"_keyImg", "yellow"}, {"_sModeDraw", "NORMAL"}, {"_iAlph", "128"}}),
      skew,
  };
  AddScene("mnTest", root);
  ASSERT_TRUE(Render("mnTest")) << Messages();
  // Had the first value 65280 won, a red cell tinted by a colour with no red would not read pure
  // red.
  EXPECT_EQ(At(35, 35), 0xFFFF0000u) << "a red first cell modulated by red stays red";
  EXPECT_EQ(At(125, 35), kBlack) << "alpha 0 draws nothing";
  // "normal" in lower case is additive: grey + grey.
  uint32_t added = At(225, 35);
  EXPECT_NEAR(static_cast<int>((added >> 16) & 0xFF), 0xFF, 2) << std::hex << added;
  // Yellow at alpha 128 over grey: red ~ (255 + 128) / 2, blue ~ 128 / 2.
  uint32_t mixed = At(325, 35);
  // Upper-case "NORMAL" blends by alpha, unlike the lower-case additive mode above: red 255 *
  // 128/255 + 128 * 127/255 is about 191, and blue 0 + 128 * 127/255 is about 64.
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 191, 3) << std::hex << mixed;
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 64, 3) << std::hex << mixed;
  // The parallelogram: its lower part lies right of its top-left corner.
  EXPECT_EQ(At(530, 390), 0xFF808080u);
  EXPECT_EQ(At(410, 390), kBlack);
  EXPECT_EQ(At(410, 305), 0xFF808080u);
}

TEST_F(ScenePreviewTest, ProgressBarShowsBackFillAndKnobAtTheValue) {
  SceneRecord root = Rec("mnTest", kTypeGroup, 0, 0, 800, 600);
  root.mChildren = {Rec("prog", kTypeProgress, 100, 100, 400, 40,
                        {{"_keyImg", "yellow"}, {"_keyImgBack", "grey"}, {"_keyImgCenter", "strip2"}})};
  AddScene("mnTest", root);
  ScenePreviewOptions options;
  options.mProgressValue = 0.25f;
  ASSERT_TRUE(Render("mnTest", options)) << Messages();
  // The bar spans x 100..500, so value 0.25 puts the fill's end at 100 + 400 * 0.25 = 200; x 150
  // lies in the fill.
  EXPECT_EQ(At(150, 110), 0xFFFFFF00u) << "the fill covers the left quarter";
  EXPECT_EQ(At(400, 110), 0xFF808080u) << "the back shows right of the value";
  // Knob: the first 10 x 10 cell of the 20 px wide 2-cell image, its corner placed half
  // the whole image's width (10 px) and half its height (5 px) before the value's point
  // (200, 120): x 190..200, y 115..125.
  EXPECT_EQ(At(191, 116), kCells[0]);
  EXPECT_EQ(At(199, 124), kCells[0]);
  // x 203 lies right of the knob's 190..200 but still in the back region. A second cell drawn
  // beside the first would have painted it green.
  EXPECT_EQ(At(203, 120), 0xFF808080u) << "only one cell of the knob image is drawn";
  options.mProgressValue = 0.0f;
  ASSERT_TRUE(Render("mnTest", options));
  // At value 0 the fill ends at x 100, the bar's left edge, so x 150 shows only the back.
  EXPECT_EQ(At(150, 110), 0xFF808080u) << "at value 0 no fill shows";
}

TEST_F(ScenePreviewTest, RecordsWithoutAClassAreOutlinedAndTheMainRootDrawsNothing) {
  SceneRecord root = Rec("mnTest", 1, 0, 0, 800, 600);  // a code without a class, with children
  SceneRecord parent = Rec("parent", 15, 100, 300, 200, 100);
  parent.mChildren = {Rec("child", kTypeGroup, 0, 0, 0, 0)};
  root.mChildren = {Rec("odd", 15, 100, 100, 200, 100), Rec("group", kTypeGroup, 400, 100, 200, 100), parent};
  AddScene("mnTest", root);
  SceneRecord main = Rec("Main", kTypeMain, 0, 0, 800, 600);
  main.mChildren = {Rec("never", kTypeSprite, 0, 0, 800, 600, {{"_keyImg", "grey"}})};
  AddScene("Main", main);

  ASSERT_TRUE(Render("mnTest")) << Messages();
  // The type-15 record spans x 100..300 and y 100..200; (200, 100) is the middle of its top edge
  // and (100, 150) of its left edge, both in opaque magenta.
  EXPECT_EQ(At(200, 100), 0xFFFF00FFu) << "the top edge of the type-15 record";
  EXPECT_EQ(At(100, 150), 0xFFFF00FFu) << "its left edge";
  EXPECT_EQ(At(250, 170), kBlack) << "only the outline, not a fill";
  // (500, 100) lies on the top edge of the group's 400..600 quad.
  EXPECT_EQ(At(500, 100), kBlack) << "grouping nodes (code 2) are not outlined";
  // (200, 300) lies on the top edge of `parent`, which has the classless code 15 but has a child.
  EXPECT_EQ(At(200, 300), kBlack) << "nor are records with children, whatever their code";
  // (400, 0) would be the root's top edge; its code 1 has no class, but it has children.
  EXPECT_EQ(At(400, 0), kBlack) << "the type-1 root with children is not outlined";

  ScenePreviewOptions all;
  all.mOutlineAll = true;
  ASSERT_TRUE(Render("mnTest", all));
  // With every object outlined, the group's top edge turns cyan, not the magenta used for
  // classless records.
  EXPECT_EQ(At(500, 100), 0xFF00FFFFu) << "--outlines outlines every object";

  // The grey child would cover the whole canvas, so a 50 px grid of black pixels shows it never
  // reached the canvas.
  ASSERT_TRUE(Render("Main")) << Messages();
  for (int y = 0; y < kPreviewHeight; y += 50)
    for (int x = 0; x < kPreviewWidth; x += 50) ASSERT_EQ(At(x, y), kBlack) << "children of a type-0 root are never built";
}

TEST_F(ScenePreviewTest, MissingThingsAreWarningsAndAnUnknownSceneIsAnError) {
  SceneRecord root = Rec("mnTest", kTypeGroup, 0, 0, 800, 600);
  root.mChildren = {Rec("sprNoKey", kTypeSprite, 0, 0, 10, 10, {{"_keyImg", "nokey"}}),
                    Rec("sprGone", kTypeSprite, 0, 0, 10, 10, {{"_keyImg", "gone"}}),
                    Rec("txt", kTypeText, 0, 0, 100, 20, {{"_keyText", "notext"}, {"_sFont", "FONT_GENERAL"}}),
                    Rec("txt2", kTypeText, 0, 0, 100, 20, {{"_keyText", "hello"}, {"_sFont", "Arial"}}),
                    Rec("sprOk", kTypeSprite, 50, 50, 10, 10, {{"_keyImg", "grey"}})};
  AddScene("mnTest", root);
  // Only warnings arise here, so the render still succeeds.
  ASSERT_TRUE(Render("mnTest"));
  const std::string m = Messages();
  EXPECT_EQ(mDiags.ErrorCount(), 0) << m;
  EXPECT_NE(m.find("object \"sprNoKey\": image key \"nokey\" is not in the image table"), std::string::npos) << m;
  EXPECT_NE(m.find("object \"sprGone\": image \"gone\" does not load"), std::string::npos) << m;
  EXPECT_NE(m.find("object \"txt\": text key \"notext\" is not in the text table"), std::string::npos) << m;
  EXPECT_NE(m.find("font \"Arial\" is not one of the game's font keys"), std::string::npos) << m;
  // This test writes no data.xml, and it has text objects that need fonts.
  EXPECT_NE(m.find("no manifest"), std::string::npos) << m;
  EXPECT_EQ(At(55, 55), 0xFF808080u) << "the rest of the scene is still drawn";

  // Only the case differs from "mnTest", and that is enough to fail the lookup.
  EXPECT_FALSE(Render("mntest")) << "scene names are case-sensitive";
  EXPECT_NE(Messages().find("no scene named \"mntest\""), std::string::npos) << Messages();
  // data.dtm is removed after the last Render and the preview is called directly, because Render
  // would write the table again.
  fs::remove(mTmp.File("data/data.dtm"));
  MemoryImage canvas;
  Diagnostics diags;
  EXPECT_FALSE(RenderScenePreview(mTmp.File("data"), "mnTest", {}, canvas, diags));
  EXPECT_TRUE(diags.HasErrors());
}

TEST_F(ScenePreviewTest, AnUnreadableTextTableIsAnErrorAsInTheGameAndTheTablesAreLeftEmpty) {
  AddScene("mnTest", Rec("mnTest", kTypeGroup, 0, 0, 800, 600));
  ASSERT_TRUE(Render("mnTest")) << Messages();
  // Checked after a successful render and again after a failed one, so the tables are released on
  // both paths.
  EXPECT_FALSE(GetDataTables().IsLoaded()) << "the process-wide tables are freed after a preview";
  // Truncates data.dtt to zero bytes. The direct call below skips Render, which would otherwise
  // rewrite the file.
  std::ofstream(mTmp.File("data/data.dtt"), std::ios::trunc) << "";
  MemoryImage canvas;
  Diagnostics diags;
  EXPECT_FALSE(RenderScenePreview(mTmp.File("data"), "mnTest", {}, canvas, diags));
  ASSERT_EQ(diags.ErrorCount(), 1);
  EXPECT_NE(diags.Items()[0].Format().find("data.dtt: error: the file is empty"), std::string::npos)
      << diags.Items()[0].Format();
  EXPECT_FALSE(GetDataTables().IsLoaded());
}

TEST_F(ScenePreviewTest, TextsAndCaptionsUseTheManifestFontAndTheirAlignment) {
  std::ofstream(mTmp.File("data/data.xml"))
      << "<ResourceManifest><Resources id=\"Loading\">"
         "<Font id=\"FONT_GENERAL\" path=\"!sys:DejaVu Sans\" size=\"14\"/>"
         "</Resources></ResourceManifest>\n";
  SceneRecord root = Rec("mnTest", kTypeGroup, 0, 0, 800, 600);
  root.mChildren = {
      Rec("txtLeft", kTypeText, 0, 0, 400, 40, {{"_keyText", "hello"}, {"_sFont", "FONT_GENERAL"}}),
      Rec("txtRight", kTypeText, 0, 100, 400, 40,
          {{"_keyText", "hello"}, {"_sFont", "FONT_GENERAL"}, {"_iAlign", "1"}, {"_colObj", "255"}}),
      // An empty edit box shows its caret (3 px wide) in the colour in effect: the red of
      // the text drawn before it.
      Rec("edit", kTypeEditBox, 600, 200, 100, 30, {{"_sFont", "FONT_GENERAL"}}),
      Rec("btn", kTypeButton, 500, 300, 200, 60, {{"_keyText", "hello"}, {"_sFont", "FONT_GENERAL"}}),
  };
  AddScene("mnTest", root);
  ASSERT_TRUE(Render("mnTest")) << Messages();
  // With the manifest present, FONT_GENERAL resolves and no font or manifest warning remains.
  EXPECT_EQ(mDiags.Items().size(), 0u) << Messages();
  // Ink extents per band.
  auto inkColumns = [&](int y0, int y1, int* left, int* right, uint32_t* sample) {
    *left = kPreviewWidth;
    *right = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < kPreviewWidth; ++x)
        if (At(x, y) != kBlack) {
          *left = std::min(*left, x);
          *right = std::max(*right, x);
          if (((At(x, y) >> 16) & 0xFF) > ((*sample >> 16) & 0xFF)) *sample = At(x, y);
        }
  };
  int left = 0, right = 0;
  uint32_t sample = 0;
  inkColumns(0, 40, &left, &right, &sample);
  // txtLeft's quad starts at x 0, so ink within the first 4 px means it starts at the quad's left
  // side.
  EXPECT_LT(left, 4) << "left-aligned by default";
  sample = 0;
  inkColumns(100, 140, &left, &right, &sample);
  // The quad ends at x 400, so right-aligned ink must end between 391 and 400.
  EXPECT_GT(right, 390) << "_iAlign 1 is right-aligned within the 400 px quad";
  EXPECT_LE(right, 400);
  EXPECT_EQ(sample & 0x00FFFF, 0u) << "the text takes the object colour (red): " << std::hex << sample;
  // The edit box's quad starts at (600, 200) and is 30 px tall. Its caret is red at x 600 and x
  // 602 down to y 229, and black at x 603, which gives a width of 3 px.
  EXPECT_EQ(At(600, 210), 0xFFFF0000u);
  EXPECT_EQ(At(602, 229), 0xFFFF0000u);
  EXPECT_EQ(At(603, 210), kBlack);
  inkColumns(300, 360, &left, &right, &sample);
  // The button spans x 500..700, so centred ink has its midpoint near 600; the ink centre is the
  // integer mean of the extremes.
  EXPECT_NEAR((left + right) / 2, 600, 3) << "a button caption is centred on the quad";
}

}  // namespace
}  // namespace Kivo
