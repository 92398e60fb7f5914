// Loading the tables, building scenes into object lists, and the image and text
// lookups, from data files written by the formats library.
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "engine/graphics/dd_image.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/scene_fixture.h"
#include "game/scene/s_obj_ambient.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"

namespace scene_test {
namespace {

using Kivo::SceneRecord;

const std::type_info& TypeOf(const sObj* object) { return typeid(*object); }

// Builds two scenes and one image row. "Main" has a type-0 root with three properties and one
// child that is never built. "mnMenu" has a type-2 root holding a sprite, a type-1 panel with a
// button and a check box, a text, and an object with the unknown code 99. The single image row
// "back" is marked "0", so it loads only on first use.
Kivo::SceneTable MenuTable() {
  Kivo::SceneTable t;
  t.mScenes.push_back({"Main", Record("Main", 0, 0, 0, 0, 0,
                                      {{"_sNameGame", "Kivo"}, {"_iXRes", "800"}, {"_iYRes", "600"}},
                                      {Record("ignored", 3, 0, 0, 1, 1)})});
  t.mScenes.push_back(
      {"mnMenu",
       Record("root", 2, 0, 0, 800, 600, {},
              {Record("sprBack", 3, 0, 0, 800, 600, {{"_keyImg", "back"}}),
               Record("panel", 1, 100, 100, 200, 200, {},
                      {Record("btnStart", 4, 110, 110, 80, 20), Record("chkSound", 11, 110, 140, 20, 20)}),
               Record("txtTitle", 5, 10, 10, 200, 50, {{"_keyText", "title"}}),
               Record("odd", 99, 0, 0, 1, 1)})});
  // The loader is asked for the path without its extension, which is why the tests register
  // "images/back" rather than "images/back.png".
  t.mImages = {ImageRowOf("back", "images/back.png", "0", 1, 1)};
  return t;
}

Kivo::TextTable Texts() {
  Kivo::TextTable texts;
  // The key "title" appears twice on purpose: scene building must take the first entry ("Hello")
  // and ignore "second".
  texts.mEntries = {{"title", "Hello"}, {"title", "second"}};
  return texts;
}

TEST_F(SceneTest, BuildsTheSceneInPreOrderWithParentsAndClasses) {
  // Registers a 4 by 4 fake image under the extension-less path of the "back" row, so building
  // sprBack finds its file and reports nothing.
  mLoader.Add("images/back", 4, 4, 0xFF0000FF);
  // GetLastError is streamed only when the assertion fails, to show why the tables were refused.
  ASSERT_TRUE(LoadTables(MenuTable(), Texts())) << GetDataTables().GetLastError();
  SceneObjectList list;
  ASSERT_TRUE(LoadScene("mnMenu", list));

  // The expected order is a pre-order walk: panel's two children (3, 4) come right after panel
  // (2), before txtTitle (5) goes back up to the root.
  const char* names[] = {"root", "sprBack", "panel", "btnStart", "chkSound", "txtTitle", "odd"};
  // Each value indexes into names: -1 stands for a null parent. For example, btnStart (3) and
  // chkSound (4) point at panel (2).
  const int parents[] = {-1, 0, 0, 2, 2, 0, 0};
  ASSERT_EQ(list.size(), 7u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->mName, names[i]);
    const int parent = parents[i];
    // The expected parent is the raw pointer of an earlier list entry, so the parent links point
    // into the same list that owns the objects.
    EXPECT_EQ(list[i]->mParent, parent < 0 ? nullptr : list[static_cast<size_t>(parent)].get())
        << names[i];
  }
  // typeid on the object checks the exact class, while dynamic_cast would also accept any
  // subclass. So this proves that type 2 builds a bare sObj.
  EXPECT_EQ(TypeOf(list[0].get()), typeid(sObj)) << "type 2 is a plain grouping node";
  EXPECT_NE(dynamic_cast<sObjSprite*>(list[1].get()), nullptr);
  EXPECT_EQ(TypeOf(list[2].get()), typeid(sObj)) << "type 1 is a plain grouping node";
  EXPECT_NE(dynamic_cast<sObjButton*>(list[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<sObjCheck*>(list[4].get()), nullptr);
  // An unknown code still builds a node and keeps its code, instead of failing the whole scene.
  EXPECT_EQ(TypeOf(list[6].get()), typeid(sObj)) << "an unknown code builds a safe plain node";
  EXPECT_EQ(list[6]->mTypeCode, 99u);

  auto* text = dynamic_cast<sObjText*>(list[5].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->mText, "Hello") << "the first text of a key";
  // btnStart is recorded at 110, 110 with size 80 by 20. So x3 = 110 + 80 = 190 and y3 = 110 + 20
  // = 130: the recorded coordinates are used as given, not offset by the panel at 100, 100.
  EXPECT_FLOAT_EQ(list[3]->mQuad.x3, 190.0f);
  EXPECT_FLOAT_EQ(list[3]->mQuad.y3, 130.0f);

  EXPECT_EQ(FindObject(list, "btnStart"), list[3].get());
  // Name lookup is case-sensitive: "btnstart" finds nothing.
  EXPECT_EQ(FindObject(list, "btnstart"), nullptr);
  EXPECT_EQ(FindObjectIndex(list, "txtTitle"), 5);
  EXPECT_EQ(FindObjectIndex(list, "none"), -1);
  EXPECT_EQ(GetProperty(list[1].get(), "_keyImg"), "back");
  // A null object yields an empty string rather than a crash.
  EXPECT_EQ(GetProperty(nullptr, "_keyImg"), "");
  EXPECT_TRUE(mMessages.empty());

  // A second scene appends behind the first.
  ASSERT_TRUE(LoadScene("mnMenu", list));
  // 7 + 7 = 14. The second copy's root at index 7 gets a null parent, so the two scenes stay
  // unlinked.
  EXPECT_EQ(list.size(), 14u);
  EXPECT_EQ(list[7]->mParent, nullptr);
  // DestroySceneObjects both frees the objects and clears the list.
  DestroySceneObjects(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(SceneTest, MainRecordBuildsItsRootOnly) {
  ASSERT_TRUE(LoadTables(MenuTable(), Texts()));
  SceneObjectList list;
  // A type-0 root builds an sObjMain.
  ASSERT_TRUE(LoadScene("Main", list));
  ASSERT_EQ(list.size(), 1u) << "children of a type-0 root are never built";
  auto* main = dynamic_cast<sObjMain*>(list[0].get());
  ASSERT_NE(main, nullptr);
  // The three properties fill typed fields, with the texts "800" and "600" parsed to integers.
  EXPECT_EQ(main->mNameGame, "Kivo");
  EXPECT_EQ(main->mXRes, 800);
  EXPECT_EQ(main->mYRes, 600);
  EXPECT_EQ(main->mParent, nullptr);
}

TEST_F(SceneTest, SceneNamesCompareExactly) {
  ASSERT_TRUE(LoadTables(MenuTable(), Texts()));
  SceneObjectList list;
  // Both a case change and a trailing space miss, and each failed load leaves the list untouched.
  EXPECT_FALSE(LoadScene("mnmenu", list));
  EXPECT_FALSE(LoadScene("mnMenu ", list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(SceneExists("mnMenu"));
  EXPECT_FALSE(SceneExists("MNMENU"));
  EXPECT_TRUE(mMessages.empty()) << "an absent scene is no error";
}

TEST_F(SceneTest, EveryClassCodeBuildsItsClass) {
  Kivo::SceneTable t;
  std::vector<SceneRecord> children;
  // Codes 1 through 16 become children in order. Since the root sits at index 0, the child with
  // code c lands at list[c], which the is() helper relies on.
  for (uint32_t code = 1; code <= 16; ++code)
    children.push_back(Record("o" + std::to_string(code), code, 0, 0, 1, 1));
  t.mScenes.push_back({"all", Record("root", 2, 0, 0, 1, 1, {}, children)});
  t.mImages = {ImageRowOf("x", "x.png", "0", 1, 1)};
  ASSERT_TRUE(LoadTables(t, {}));
  SceneObjectList list;
  ASSERT_TRUE(LoadScene("all", list));
  // 17 = the root plus 16 children.
  ASSERT_EQ(list.size(), 17u);
  auto is = [&](uint32_t code, const std::type_info& type) {
    EXPECT_EQ(TypeOf(list[code].get()), type) << "code " << code;
  };
  is(1, typeid(sObj));
  is(2, typeid(sObj));
  is(3, typeid(sObjSprite));
  is(4, typeid(sObjButton));
  is(5, typeid(sObjText));
  is(6, typeid(sObjProgress));
  is(7, typeid(sObjGameSprite));
  is(8, typeid(sObjEditBox));
  is(9, typeid(sObjWater));
  is(10, typeid(sObjListbox));
  is(11, typeid(sObjCheck));
  is(12, typeid(sObjSlideBar));
  is(13, typeid(sObjCloud));
  is(14, typeid(sObjLeaf));
  // Codes 15 and 16, like 1 and 2, map to no subclass and build a bare sObj.
  is(15, typeid(sObj));
  is(16, typeid(sObj));
}

TEST_F(SceneTest, TextTableHeaderSizeMustBe16AndFilesMustExist) {
  std::vector<uint8_t> dtm, dtt;
  std::string error;
  ASSERT_TRUE(Kivo::WriteSceneTable(MenuTable(), dtm, error));
  ASSERT_TRUE(Kivo::WriteTextTable(Texts(), dtt, error));
  // Byte 8 of the text table is treated as its header size and is overwritten with 15, 17, then
  // 16. Only the last value must load, and the loop ends on a good load.
  for (uint8_t headerSize : {15, 17, 16}) {
    dtt[8] = headerSize;
    // Both files are rewritten on each pass so that every load reads the patched text table beside
    // an intact scene table.
    ASSERT_TRUE(Kivo::WriteFilesAtomically(
        {{mDir.File("data/data.dtm"), dtm}, {mDir.File("data/data.dtt"), dtt}}, error));
    const bool loaded = GetDataTables().Load(mDir.File("data/data.dtm"), mDir.File("data/data.dtt"));
    EXPECT_EQ(loaded, headerSize == 16) << "header size " << int(headerSize);
    if (!loaded) {
      EXPECT_FALSE(GetDataTables().GetLastError().empty());
      // A rejected file must also drop any scenes from an earlier load.
      EXPECT_FALSE(SceneExists("mnMenu")) << "a failed load leaves the tables empty";
    }
  }
  // Either file missing makes the whole load fail.
  EXPECT_FALSE(GetDataTables().Load(mDir.File("none.dtm"), mDir.File("data/data.dtt")));
  EXPECT_FALSE(GetDataTables().Load(mDir.File("data/data.dtm"), mDir.File("none.dtt")));
}

TEST_F(SceneTest, DamagedFilesFailWithoutReadingPastTheData) {
  std::vector<uint8_t> dtm, dtt;
  std::string error;
  ASSERT_TRUE(Kivo::WriteSceneTable(MenuTable(), dtm, error));
  ASSERT_TRUE(Kivo::WriteTextTable(Texts(), dtt, error));
  // Cut at every length: the load must fail or succeed cleanly, never crash.
  for (size_t length = 0; length < dtm.size(); length += 7) {
    std::vector<uint8_t> cut(dtm.begin(), dtm.begin() + static_cast<long>(length));
    ASSERT_TRUE(Kivo::WriteFilesAtomically(
        {{mDir.File("d.dtm"), cut}, {mDir.File("d.dtt"), dtt}}, error));
    if (GetDataTables().Load(mDir.File("d.dtm"), mDir.File("d.dtt"))) {
      SceneObjectList list;
      // The result is ignored: only the absence of a crash matters for a cut file.
      LoadScene("mnMenu", list);
    }
  }
  // A directory entry that points at a broken block: the tables load, the scene fails
  // with a message and appends nothing.
  ASSERT_TRUE(LoadTables(MenuTable(), Texts()));
  // Entry 1 is "mnMenu", the second scene of MenuTable. The dtm bytes written above have the same
  // layout, so this offset applies to them.
  const Kivo::SceneDirectoryEntry& entry = GetDataTables().GetDirectory()[1];
  std::vector<uint8_t> broken = dtm;
  broken[entry.mOffset + 60] = 0xFF;  // propertyCount far beyond the block
  broken[entry.mOffset + 61] = 0xFF;
  ASSERT_TRUE(Kivo::WriteFilesAtomically({{mDir.File("data/data.dtm"), broken}}, error));
  SceneObjectList list;
  // The broken block must fail as a whole: no partly built objects are left in the list.
  EXPECT_FALSE(LoadScene("mnMenu", list));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(mMessages.size(), 1u);
  // The single message must name the scene whose block was broken.
  EXPECT_NE(mMessages[0].second.find("mnMenu"), std::string::npos) << mMessages[0].second;
}

TEST_F(SceneTest, PreloadLoadsMarkedRowsAndMovesTheLoadingBar) {
  Kivo::SceneTable t = MenuTable();
  // Row a has an empty preload text, b is marked "0", c is marked "1" with a 2 by 3 grid, and d
  // points at a file the loader does not have.
  t.mImages = {ImageRowOf("a", "img/a.png", "", 1, 1), ImageRowOf("b", "img/b.png", "0", 1, 1),
               ImageRowOf("c", "img/c.png", "1", 2, 3), ImageRowOf("d", "img/missing.png", "1", 1, 1)};
  mLoader.Add("img/a", 2, 2, 0xFFFFFFFF);
  mLoader.Add("img/b", 2, 2, 0xFFFFFFFF);
  mLoader.Add("img/c", 6, 6, 0xFFFFFFFF);
  ASSERT_TRUE(LoadTables(t, {}));
  std::vector<float> bar;
  GetDataTables().SetLoadingBar([&](float v) { bar.push_back(v); });

  // The bar spans 0.2 to 0.4 over four rows, 0.05 per row. Every row moves it, including the lazy
  // b and the missing d, giving 0.25, 0.3, 0.35, 0.4.
  PreloadImages(0.2f, 0.4f);

  ASSERT_EQ(bar.size(), 4u);
  const float expected[] = {0.25f, 0.3f, 0.35f, 0.4f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(bar[i], expected[i], 1e-6f) << i;
  EXPECT_TRUE(GetDataTables().IsImageLoaded("a")) << "an empty preload value preloads";
  EXPECT_FALSE(GetDataTables().IsImageLoaded("b")) << "preload \"0\" waits for first use";
  EXPECT_TRUE(GetDataTables().IsImageLoaded("c"));
  EXPECT_FALSE(GetDataTables().IsImageLoaded("d"));
  ASSERT_EQ(mMessages.size(), 1u);
  // The fixture records each message as a pair of strings. A failed preload names the key, then
  // the path on a second line.
  EXPECT_EQ(mMessages[0].first, "d - resource\n img/missing.png - not found");
  EXPECT_EQ(mMessages[0].second, "Error");

  Kivo::DDImage* c = GetTableImage("c");
  ASSERT_NE(c, nullptr);
  // The grid comes from the table row (2 by 3), not from the image file.
  EXPECT_EQ(c->mNumCols, 2);
  EXPECT_EQ(c->mNumRows, 3);
  // Releasing a preloaded image does not unload it.
  ReleaseTableImage("c");
  EXPECT_TRUE(GetDataTables().IsImageLoaded("c")) << "preload images stay until the tables go";
}

// A loader that may decode on two threads: the fake behind a lock.
class ConcurrentLoader : public FakeImageLoader {
 public:
  // The lock is held across the whole base call, so the fake's image store and its mRequests
  // record are never touched by two threads at once.
  std::unique_ptr<Kivo::DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override {
    std::lock_guard<std::mutex> lock(mLock);
    return FakeImageLoader::LoadDisplayImage(path, commitBits);
  }
  // Returning true allows the tables to decode on a helper thread.
  bool LoadsDisplayImagesConcurrently() const override { return true; }
  std::mutex mLock;
};

// With a loader that allows it, the preload decodes on a helper thread too; what the
// caller sees stays that of one thread walking the rows: every marked image loaded
// once, the bar moved row by row, and failures reported in row order.
TEST_F(SceneTest, ParallelPreloadReportsLikeTheRowByRowWalk) {
  // A local loader with its own images. It replaces mLoader for the preload only.
  ConcurrentLoader loader;
  Kivo::SceneTable t = MenuTable();
  t.mImages.clear();
  constexpr int kRows = 60;
  for (int i = 0; i < kRows; ++i) {
    const std::string key = "k" + std::to_string(i);
    // Missing rows are 3, 10, 17, and so on; lazy rows are 1, 6, 11, and so on. Row 31 is both:
    // being lazy, it is never requested, so it produces no message.
    const bool missing = i % 7 == 3, lazy = i % 5 == 1;
    t.mImages.push_back(ImageRowOf(key, "img/" + key + ".png", lazy ? "0" : "1", 1 + i % 3, 1));
    // A missing row is simply never registered with the loader. Widths cycle 1 to 4 and grid
    // columns 1 to 3, so each image can be told apart.
    if (!missing) loader.Add("img/" + key, 1 + i % 4, 2, 0xFF000000u | static_cast<uint32_t>(i));
  }
  ASSERT_TRUE(LoadTables(t, {}));
  GetDataTables().SetImageLoader(&loader);
  std::vector<float> bar;
  GetDataTables().SetLoadingBar([&](float v) { bar.push_back(v); });

  PreloadImages(0.0f, 1.0f);
  // Restores the fixture's loader before the local one goes out of scope, so the tables are not
  // left pointing at a destroyed loader.
  GetDataTables().SetImageLoader(&mLoader);

  ASSERT_EQ(bar.size(), static_cast<size_t>(kRows)) << "one bar step per row";
  for (int i = 0; i < kRows; ++i)
    EXPECT_NEAR(bar[static_cast<size_t>(i)], static_cast<float>(i + 1) / kRows, 1e-4f) << "row " << i;
  std::vector<std::string> wantMessages;
  std::multiset<std::string> wantRequests;
  for (int i = 0; i < kRows; ++i) {
    const std::string key = "k" + std::to_string(i);
    const bool missing = i % 7 == 3, lazy = i % 5 == 1;
    // An image is loaded exactly when its row is marked and its file exists.
    EXPECT_EQ(GetDataTables().IsImageLoaded(key), !lazy && !missing) << key;
    if (lazy) continue;
    wantRequests.insert("img/" + key);
    if (missing) wantMessages.push_back(key + " - resource\n img/" + key + ".png - not found");
  }
  // A multiset ignores which thread asked first but still counts duplicates, so a row decoded
  // twice would fail here.
  EXPECT_EQ(std::multiset<std::string>(loader.mRequests.begin(), loader.mRequests.end()), wantRequests)
      << "each marked row is decoded exactly once, by one of the threads";
  ASSERT_EQ(mMessages.size(), wantMessages.size());
  for (size_t i = 0; i < wantMessages.size(); ++i)
    EXPECT_EQ(mMessages[i].first, wantMessages[i]) << "failures are reported in row order";
  Kivo::DDImage* image = GetTableImage("k14");
  ASSERT_NE(image, nullptr);
  // Row 14 is neither missing (14 % 7 = 0) nor lazy (14 % 5 = 4). Its width is 1 + 14 % 4 = 3 and
  // its grid has 1 + 14 % 3 = 3 columns.
  EXPECT_EQ(image->GetWidth(), 1 + 14 % 4);
  EXPECT_EQ(image->mNumCols, 1 + 14 % 3);
  ReleaseTableImage("k14");
}

TEST_F(SceneTest, TableImagesLoadOnFirstUseAndGoWithTheirLastBorrower) {
  Kivo::SceneTable t = MenuTable();
  // All three rows are lazy. btn has two dots in its path and a zero row count, and plain has a
  // dot only in its folder name.
  t.mImages = {ImageRowOf("btn", "ui/btn.big.png", "0", 4, 0), ImageRowOf("gone", "ui/gone.png", "0", 1, 1),
               ImageRowOf("plain", "ui.v2/plain", "0", 1, 1)};
  mLoader.Add("ui/btn.big", 40, 10, 0xFF00FF00);
  mLoader.Add("ui.v2/plain", 1, 1, 0xFF00FF00);
  ASSERT_TRUE(LoadTables(t, {}));

  // A key not in the table returns null quietly. Only a known key whose file fails produces a
  // message.
  EXPECT_EQ(GetTableImage("absent"), nullptr);
  EXPECT_TRUE(mMessages.empty()) << "an absent key shows no message";

  Kivo::DDImage* first = GetTableImage("btn");
  ASSERT_NE(first, nullptr);
  // "ui/btn.big.png" loses only ".png": the last extension is cut and the earlier dot stays.
  EXPECT_EQ(mLoader.mRequests.back(), "ui/btn.big") << "only the extension is cut";
  EXPECT_EQ(first->mNumCols, 4);
  EXPECT_EQ(first->mNumRows, 1) << "a zero grid reads as one cell";
  // A second request for the same key returns the same image and counts as a second borrow.
  EXPECT_EQ(GetTableImage("btn"), first) << "loaded once, shared";
  ReleaseTableImage("btn");
  EXPECT_TRUE(GetDataTables().IsImageLoaded("btn")) << "still borrowed once";
  ReleaseTableImage("btn");
  // The second release brings the count to zero, which unloads the image.
  EXPECT_FALSE(GetDataTables().IsImageLoaded("btn"));
  // A release with nothing borrowed is a no-op.
  ReleaseTableImage("btn");  // nothing left to give back

  ASSERT_NE(GetTableImage("plain"), nullptr);
  EXPECT_EQ(mLoader.mRequests.back(), "ui.v2/plain") << "a dot in a folder is no extension";

  EXPECT_EQ(GetTableImage("gone"), nullptr);
  EXPECT_EQ(GetTableImage("gone"), nullptr);
  // A failed file is not remembered as failed: each request tries the loader again and adds
  // another message.
  ASSERT_EQ(mMessages.size(), 2u) << "each failed request tries again and says so";
  EXPECT_EQ(mMessages[0], std::make_pair(std::string("Not Found Item!"), std::string("ui/gone.png")));
}

// With a content fault handler (the game's), faults become one line each, naming the
// scene, object and property, never a message box, and a missing image is a placeholder.
TEST_F(SceneTest, ContentFaultsAreLinesAndMissingImagesPlaceholders) {
  Kivo::SceneTable t = MenuTable();
  t.mScenes.push_back({"mnBroken", Record("root", 2, 0, 0, 800, 600, {},
                                          {Record("sprGone", 3, 0, 0, 10, 10, {{"_keyImg", "gone"}}),
                                           Record("sprTypo", 3, 0, 0, 10, 10, {{"_keyImg", "bakc"}}),
                                           Record("txtTypo", 5, 0, 0, 10, 10, {{"_keyText", "titel"}})})});
  t.mImages = {ImageRowOf("gone", "ui/gone.png", "0", 2, 1)};
  ASSERT_TRUE(LoadTables(t, {}));
  std::vector<std::string> lines;
  // The handler captures the local lines vector by reference, which is why it is cleared at the
  // end of the test.
  GetDataTables().SetContentFaultHandler([&lines](const std::string& line) { lines.push_back(line); });
  SceneObjectList list;
  ASSERT_TRUE(GetDataTables().LoadScene("mnBroken", list));
  SceneObjectList twice;
  // Building the scene twice while expecting only three lines shows that a fault already reported
  // is not reported again.
  ASSERT_TRUE(GetDataTables().LoadScene("mnBroken", twice));
  EXPECT_TRUE(mMessages.empty()) << "no message box for content";
  const char* expected[] = {
      "scene \"mnBroken\", object \"sprGone\", \"_keyImg\": image \"gone\": the file \"ui/gone.png\" is missing",
      "scene \"mnBroken\", object \"sprTypo\", \"_keyImg\": image key \"bakc\" is not in the image table",
      "scene \"mnBroken\", object \"txtTypo\", \"_keyText\": text key \"titel\" is not in the text table",
  };
  ASSERT_EQ(lines.size(), 3u) << "one line per fault, not per build";
  // rfind with position 0 checks only the prefix, so each line may carry more detail after the
  // expected text.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  auto* gone = dynamic_cast<sObjSprite*>(FindObject(list, "sprGone"));
  auto* typo = dynamic_cast<sObjSprite*>(FindObject(list, "sprTypo"));
  ASSERT_NE(gone, nullptr);
  ASSERT_NE(typo, nullptr);
  ASSERT_NE(gone->mImage, nullptr) << "a placeholder stands in for the file";
  ASSERT_NE(typo->mImage, nullptr) << "and for the key";
  // The placeholder takes the grid from the failing row. The typo key has no row, so only its
  // image being non-null is checked.
  EXPECT_EQ(gone->mImage->mNumCols, 2) << "with the row's grid";
  EXPECT_EQ(gone->mImage->GetWidth(), 64);
  // Pixels 0 and 8 of the first row differ, so the checker squares change colour every 8 pixels
  // across the 64-pixel width.
  EXPECT_EQ(gone->mImage->GetBits()[0], 0xFFFF00FFu) << "magenta and black checker";
  EXPECT_EQ(gone->mImage->GetBits()[8], 0xFF000000u);
  DestroySceneObjects(list);
  DestroySceneObjects(twice);
  // Clears the handler so that it no longer refers to this test's lines and later faults go back
  // to message boxes.
  GetDataTables().SetContentFaultHandler(nullptr);
}

TEST_F(SceneTest, ScreensSharingAnImageKeepItUntilBothAreGone) {
  Kivo::SceneTable t;
  // Scene a sets _keyImg twice, first "old", then "shared". Only the last value is borrowed, so
  // "old" is never loaded.
  t.mScenes.push_back({"a", Record("spr", 3, 0, 0, 10, 10, {{"_keyImg", "old"}, {"_keyImg", "shared"}})});
  t.mScenes.push_back({"b", Record("spr", 3, 0, 0, 10, 10, {{"_keyImg", "shared"}})});
  t.mImages = {ImageRowOf("shared", "s.png", "0", 1, 1), ImageRowOf("old", "o.png", "0", 1, 1)};
  mLoader.Add("s", 2, 2, 0xFFFFFFFF);
  mLoader.Add("o", 2, 2, 0xFFFFFFFF);
  ASSERT_TRUE(LoadTables(t, {}));

  SceneObjectList screen, dialog;
  ASSERT_TRUE(LoadScene("b", screen));
  ASSERT_TRUE(LoadScene("a", dialog));
  auto* sprite = dynamic_cast<sObjSprite*>(screen[0].get());
  ASSERT_NE(sprite, nullptr);
  // Both screens hold the same image object, borrowed twice under one key.
  EXPECT_EQ(sprite->mImage, dynamic_cast<sObjSprite*>(dialog[0].get())->mImage);
  EXPECT_FALSE(GetDataTables().IsImageLoaded("old")) << "a repeated key borrows its last value only";

  DestroySceneObjects(dialog);
  // Destroying one screen gives back one borrow, and the other still holds the image.
  EXPECT_TRUE(GetDataTables().IsImageLoaded("shared")) << "the screen still draws it";
  DestroySceneObjects(screen);
  EXPECT_FALSE(GetDataTables().IsImageLoaded("shared"));
}

TEST_F(SceneTest, BorrowsFromFreedTablesAreNotGivenBackToNewOnes) {
  Kivo::SceneTable t;
  t.mScenes.push_back({"b", Record("spr", 3, 0, 0, 10, 10, {{"_keyImg", "shared"}})});
  t.mImages = {ImageRowOf("shared", "s.png", "0", 1, 1)};
  mLoader.Add("s", 2, 2, 0xFFFFFFFF);
  ASSERT_TRUE(LoadTables(t, {}));
  SceneObjectList old, fresh;
  ASSERT_TRUE(LoadScene("b", old));
  // Reloading replaces the tables, so the borrow held by the old list belonged to tables that no
  // longer exist.
  ASSERT_TRUE(LoadTables(t, {}));  // reload: the old list's image is gone with the old tables
  ASSERT_TRUE(LoadScene("b", fresh));
  DestroySceneObjects(old);
  // Destroying the old list must not give its borrow back to the new tables. Otherwise, the fresh
  // list's only borrow would drop to zero here.
  EXPECT_TRUE(GetDataTables().IsImageLoaded("shared")) << "the old borrow must not count";
  DestroySceneObjects(fresh);
  EXPECT_FALSE(GetDataTables().IsImageLoaded("shared"));
}

}  // namespace
}  // namespace scene_test
