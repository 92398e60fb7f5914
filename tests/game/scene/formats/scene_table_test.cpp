// data.dtm: hand-built files in the documented layout read as the game builds them;
// broken files fail with a message instead of reading out of bounds.
#include "game/scene/formats/scene_table.h"

#include <gtest/gtest.h>

#include "game/scene/formats/dtm_builder_fixture.h"

namespace Kivo {
namespace {

using test::BuildDtm;
using test::RawRecord;

// Shorthand for a record with a name, type code and children; its quad and properties stay zero or
// empty.
RawRecord Rec(const std::string& name, uint32_t type, std::vector<RawRecord> children = {}) {
  RawRecord r;
  r.mName = name;
  r.mType = type;
  r.mChildren = std::move(children);
  return r;
}

TEST(SceneTableTest, TypeZeroRootBuildsOnlyItselfButKeepsItsChildrenInTheTree) {
  // The children of a type-0 root are still read into the tree, but SceneBuildOrder must skip
  // them.
  RawRecord main = Rec("Main", 0, {Rec("ignored", 3), Rec("ignored2", 4)});
  main.mProps = {{"_iXRes", "800"}, {"_iYRes", "600"}};
  // Distinct quad values 0 to 7 show that each float keeps its position.
  for (int i = 0; i < 8; ++i) main.mQuad[i] = static_cast<float>(i);
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(BuildDtm({{"Main", main}}, {}), table, error)) << error;
  ASSERT_EQ(table.mScenes.size(), 1u);
  const SceneRecord& root = table.mScenes[0].mRoot;
  EXPECT_EQ(root.mName, "Main");
  EXPECT_EQ(root.mQuad[7], 7.0f);
  ASSERT_EQ(root.mProperties.size(), 2u);
  EXPECT_EQ(root.mProperties[1], (SceneProperty{"_iYRes", "600"}));
  EXPECT_EQ(root.mChildren.size(), 2u) << "the tree keeps what the file holds";
  // Each build-order entry carries the index of its parent within the same list, with -1 for the
  // root.
  auto order = SceneBuildOrder(root);
  ASSERT_EQ(order.size(), 1u) << "a type-0 root yields one object only";
  EXPECT_EQ(order[0].mRecord, &root);
  EXPECT_EQ(order[0].mParent, -1);
}

TEST(SceneTableTest, GroupingNodesParentTheirChildrenInPreOrder) {
  // root(2) -> [a(2) -> [a1(3), a2(4)], b(15) -> [b1(5)], c(3)]
  RawRecord root = Rec("root", 2, {Rec("a", 2, {Rec("a1", 3), Rec("a2", 4)}), Rec("b", 15, {Rec("b1", 5)}), Rec("c", 3)});
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(BuildDtm({{"mnTest", root}}, {}), table, error)) << error;
  auto order = SceneBuildOrder(table.mScenes[0].mRoot);
  struct Expect {
    const char* mName;
    int mParent;
    const char* mClass;
  } expected[] = {{"root", -1, "sObj"}, {"a", 0, "sObj"},      {"a1", 1, "sObjSprite"}, {"a2", 1, "sObjButton"},
                  {"b", 0, "sObj"},     {"b1", 4, "sObjText"}, {"c", 0, "sObjSprite"}};
  ASSERT_EQ(order.size(), std::size(expected));
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].mRecord->mName, expected[i].mName) << "position " << i;
    EXPECT_EQ(order[i].mParent, expected[i].mParent) << expected[i].mName;
    // The class depends only on the type code, so grouping types 2 and 15 both report sObj.
    EXPECT_STREQ(SceneClassName(order[i].mRecord->mTypeCode), expected[i].mClass) << expected[i].mName;
  }
}

TEST(SceneTableTest, SceneLookupIsExactAndTakesTheFirstEntry) {
  RawRecord first = Rec("first", 3), second = Rec("second", 4);
  // Two directory entries share a name, and a third scene with a type-0 root follows them.
  std::vector<uint8_t> file = BuildDtm({{"mnMainMenu", first}, {"mnMainMenu", second}, {"Main", Rec("m", 0)}}, {});
  DtmHeader header;
  std::vector<SceneDirectoryEntry> entries;
  std::string error;
  // The directory is also read directly, so both lookup paths face the same cases.
  ASSERT_TRUE(ReadDtmHeader(file, header, error) && ReadSceneDirectory(file, header, entries, error)) << error;
  struct {
    const char* mName;
    bool mFound;
  } cases[] = {{"mnMainMenu", true}, {"mnmainmenu", false}, {"MnMainMenu", false}, {"mnMainMenu ", false},
               {"Main", true}, {"main", false}, {"", false}};
  SceneTable table;
  ASSERT_TRUE(ReadSceneTable(file, table, error)) << error;
  // Matching is exact: a case difference, a trailing space or an empty name all miss.
  for (const auto& c : cases) {
    const SceneDirectoryEntry* entry = FindSceneEntry(entries, c.mName);
    EXPECT_EQ(entry != nullptr, c.mFound) << '"' << c.mName << '"';
    EXPECT_EQ(table.FindScene(c.mName) != nullptr, c.mFound) << '"' << c.mName << '"';
  }
  ASSERT_NE(table.FindScene("mnMainMenu"), nullptr);
  EXPECT_EQ(table.FindScene("mnMainMenu")->mRoot.mName, "first") << "the first of duplicate names wins";
  SceneRecord root;
  const SceneDirectoryEntry* entry = FindSceneEntry(entries, "mnMainMenu");
  // The entry's offset and size cut the scene's block out of the file, and ReadSceneBlock must
  // read that block on its own.
  ASSERT_TRUE(ReadSceneBlock(std::span<const uint8_t>(file).subspan(entry->mOffset, entry->mSize), "mnMainMenu", root,
                             error))
      << error;
  EXPECT_EQ(root.mName, "first");
}

TEST(SceneTableTest, TypeCodesMapToTheirClasses) {
  const char* names[] = {"sObjMain", "sObj", "sObj", "sObjSprite", "sObjButton", "sObjText", "sObjProgress",
                         "sObjGameSprite", "sObjEditBox", "sObjWater", "sObjListbox", "sObjCheck",
                         "sObjSlideBar", "sObjCloud", "sObjLeaf", "sObj"};
  // Codes 1, 2 and 15 all name sObj, so one class cannot map back to all three. The reverse lookup
  // must succeed for every name, but its code is compared only where SceneTypeHasClass holds.
  for (uint32_t code = 0; code < std::size(names); ++code) {
    EXPECT_STREQ(SceneClassName(code), names[code]) << "type code " << code;
    uint32_t back = 99;
    ASSERT_TRUE(SceneTypeCodeForClass(names[code], back));
    if (SceneTypeHasClass(code)) {
      EXPECT_EQ(back, code);
    }
  }
  // Codes beyond the table fall back to sObj.
  EXPECT_STREQ(SceneClassName(0xFFFFFFFFu), "sObj");
  uint32_t code = 0;
  EXPECT_FALSE(SceneTypeCodeForClass("sObjsprite", code)) << "class names are case-sensitive";
}

TEST(SceneTableTest, ImageRowsInheritThePreviousRowsFields) {
  // Every row carries the same number of properties; a row that does not name a field
  // keeps the previous row's value, and unknown keys are ignored.
  std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
      {{"key", "a"}, {"path", "a.png"}, {"column", "4"}},
      {{"key", "b"}, {"path", "b.png"}, {"row", "2"}},
      {{"key", "c"}, {"preload", "0"}, {"other", "x"}},
      {{"key", "d"}, {"preload", ""}, {"column", " 7x"}},
      {{"key", "e"}, {"preload", "1"}, {"row", "-3"}},
      {{"key", "f"}, {"preload", "00"}, {"path", "f"}},
  };
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(BuildDtm({}, rows), table, error)) << error;
  EXPECT_EQ(table.mImageTableName, "images");
  struct Expect {
    const char* mKey;
    const char* mPath;
    bool mPreload;
    int mColumns;
    int mRows;
  } expected[] = {{"a", "a.png", true, 4, 0},  {"b", "b.png", true, 4, 2},  {"c", "b.png", false, 4, 2},
                  {"d", "b.png", true, 7, 2},  {"e", "b.png", true, 7, -3}, {"f", "f", true, 7, -3}};
  // Traced: c keeps b's path and the column 4 from a. d's " 7x" parses as 7. f's path "f" replaces
  // b.png, while the row value -3 from e carries over.
  ASSERT_EQ(table.mImages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ImageRow& r = table.mImages[i];
    EXPECT_EQ(r.mKey, expected[i].mKey);
    EXPECT_EQ(r.mPath, expected[i].mPath) << r.mKey;
    // Of the tested texts only "0" turns preload off; empty, "1" and "00" all preload.
    EXPECT_EQ(r.Preload(), expected[i].mPreload) << r.mKey << " preload \"" << r.mPreload << "\"";
    EXPECT_EQ(r.mColumns, expected[i].mColumns) << r.mKey;
    EXPECT_EQ(r.mRows, expected[i].mRows) << r.mKey;
  }
  EXPECT_TRUE(ImageRow{}.Preload()) << "the first row starts from an empty preload text, which preloads";
}

TEST(SceneTableTest, ParseDecimalReadsLikeAtoi) {
  struct {
    const char* mText;
    int32_t mValue;
  } cases[] = {{"", 0}, {"12", 12}, {"  -7", -7}, {"+5z", 5}, {"x5", 0}, {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}, {"\t3", 3}};
  // ParseDecimal skips leading blanks including tabs, takes one sign and stops at the first
  // non-digit. Values out of range clamp to the int32 limits.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.mText), c.mValue) << '"' << c.mText << '"';
}

TEST(SceneTableTest, ZeroByteInsidePropertyEndsIt) {
  RawRecord root = Rec("root", 3);
  // Explicit lengths put the zero bytes and the junk after them into the file; the reader must cut
  // each string at its first zero.
  root.mProps = {{std::string("_keyImg\0junk", 12), std::string("btn\0tail", 8)}};
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(BuildDtm({{"s", root}}, {}), table, error)) << error;
  EXPECT_EQ(table.mScenes[0].mRoot.mProperties[0], (SceneProperty{"_keyImg", "btn"}));
}

TEST(SceneTableTest, PropertiesOf128BytesAreRefusedNamingSceneAndRecord) {
  for (bool inKey : {true, false}) {
    RawRecord child = Rec("btnLong", 4);
    // 127 bytes still fit but 128 do not. The long text goes into the key on the first pass and
    // into the value on the second.
    std::string ok(127, 'k'), tooLong(128, 'v');
    child.mProps = {{"_sFine", ok}, inKey ? std::make_pair(tooLong, std::string("v")) : std::make_pair(std::string("_sText"), tooLong)};
    SceneTable table;
    std::string error;
    // The error must name the scene, the record and the size so that the bad property can be
    // found.
    EXPECT_FALSE(ReadSceneTable(BuildDtm({{"mnLong", Rec("root", 2, {child})}}, {}), table, error));
    EXPECT_NE(error.find("mnLong"), std::string::npos) << error;
    EXPECT_NE(error.find("btnLong"), std::string::npos) << error;
    EXPECT_NE(error.find("128"), std::string::npos) << error;
  }
}

TEST(SceneTableTest, EveryTruncationOfAValidFileFails) {
  RawRecord root = Rec("root", 2, {Rec("a", 3), Rec("b", 4)});
  root.mChildren[0].mProps = {{"_keyImg", "x"}};
  // The file touches every section: two scenes, a nested record with a property, and a one-row
  // image table.
  std::vector<uint8_t> file = BuildDtm({{"mnA", root}, {"mnB", Rec("r", 5)}}, {{{"key", "x"}, {"path", "x.png"}}});
  SceneTable table;
  std::string error;
  ASSERT_TRUE(ReadSceneTable(file, table, error)) << error;
  // Every prefix, from empty up to one byte short, must fail with a message, so no cut point lets
  // the reader run past the end.
  for (size_t len = 0; len < file.size(); ++len) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(len));
    error.clear();
    EXPECT_FALSE(ReadSceneTable(cut, table, error)) << "prefix of " << len << " bytes";
    EXPECT_FALSE(error.empty()) << "prefix of " << len << " bytes";
  }
}

// A file whose header or counts promise more than it holds.
TEST(SceneTableTest, LyingCountsAndOffsetsFail) {
  RawRecord good = Rec("root", 2, {Rec("a", 3)});
  const std::vector<uint8_t> base = BuildDtm({{"mnA", good}}, {});
  // Copies the valid file and replaces one 32-bit word, so each case breaks exactly one field. A
  // directory entry keeps its block offset at +24 and its size at +28. A size of 70 holds the
  // root's 64-byte fixed part but not its child's.
  auto patched = [&](size_t pos, uint32_t v) {
    std::vector<uint8_t> f = base;
    for (int i = 0; i < 4; ++i) f[pos + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  // Only the stored counts change, so the reader must run out of block bytes instead of finding
  // the promised children or pairs.
  RawRecord manyChildren = good;
  manyChildren.mChildCountOverride = 0xFFFF;
  RawRecord manyProps = good;
  manyProps.mPropCountOverride = 3;
  std::vector<uint8_t> noTerminator = base;
  // Directory entry name: fill all 24 bytes.
  const uint32_t dirOffset = base[12] | base[13] << 8 | base[14] << 16 | base[15] << 24;
  // Filling the whole 24-byte name leaves no terminating zero.
  for (int i = 0; i < 24; ++i) noTerminator[dirOffset + i] = 'x';
  struct {
    const char* mWhat;
    std::vector<uint8_t> mFile;
  } cases[] = {
      {"directory count past the end", patched(16, 1000)},
      {"directory offset past the end", patched(12, 0xFFFFFFF0u)},
      {"image table offset wraps around", patched(20, 0xFFFFFFFFu)},
      {"image table size past the end", patched(24, 100000)},
      {"block offset past the end", patched(dirOffset + 24, 0xFFFFFFF0u)},
      {"block too short for its records", patched(dirOffset + 28, 70)},
      {"child count beyond the block", BuildDtm({{"mnA", manyChildren}}, {})},
      {"property count beyond the block", BuildDtm({{"mnA", manyProps}}, {})},
      {"scene name without terminator", noTerminator},
  };
  for (const auto& c : cases) {
    SceneTable table;
    std::string error;
    // Each case must fail with a message, including offsets near 0xFFFFFFFF, where adding a size
    // would wrap a 32-bit sum.
    EXPECT_FALSE(ReadSceneTable(c.mFile, table, error)) << c.mWhat;
    EXPECT_FALSE(error.empty()) << c.mWhat;
  }
}

TEST(SceneTableTest, NestingDeeperThanTheLimitFails) {
  RawRecord deep = Rec("leaf", 3);
  // Each pass wraps the tree built so far in one more grouping node, so the nesting exceeds
  // kDtmMaxDepth.
  for (int i = 0; i < kDtmMaxDepth + 1; ++i) deep = Rec("n", 2, {deep});
  SceneTable table;
  std::string error;
  EXPECT_FALSE(ReadSceneTable(BuildDtm({{"mnDeep", deep}}, {}), table, error));
  EXPECT_NE(error.find("deeper"), std::string::npos) << error;
}

TEST(SceneTableTest, WriterOutputReadsBackAndFollowsTheLayout) {
  SceneTable table;
  table.mImageTableName = "images";
  Scene s;
  // 23 characters is the longest name that leaves room for a terminator in the 24-byte field.
  s.mName = std::string(23, 'S');
  s.mRoot.mName = "root";
  s.mRoot.mTypeCode = 2;
  s.mRoot.mQuad = {1, 2, 3, 4, 5, 6, 7, 8};
  SceneRecord child;
  child.mName = std::string(23, 'c');
  child.mTypeCode = 4;
  // Duplicate keys must come back in their order, and a 127-byte key and value are the largest
  // that fit.
  child.mProperties = {{"_keyImg", "btn"}, {"_keyImg", "btn2"}, {std::string(127, 'k'), std::string(127, 'v')}};
  s.mRoot.mChildren = {child, child};
  table.mScenes = {s};
  // Image rows are key, path, preload text, columns and rows; an empty preload text must come back
  // unchanged.
  table.mImages = {{"a", "data\\a.png", "0", 2, 3}, {"b", "b.png", "", 0, 0}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteSceneTable(table, bytes, error)) << error;
  // Header words 0..2 are zero; the directory follows the header.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  // The directory starts right after the 28-byte header. Only the low byte of each word is
  // checked, since both values are small.
  EXPECT_EQ(bytes[12], 28);
  EXPECT_EQ(bytes[16], 1);
  SceneTable back;
  ASSERT_TRUE(ReadSceneTable(bytes, back, error)) << error;
  ASSERT_EQ(back.mScenes.size(), 1u);
  EXPECT_EQ(back.mScenes[0].mName, s.mName);
  EXPECT_EQ(back.mScenes[0].mRoot.mQuad, s.mRoot.mQuad);
  ASSERT_EQ(back.mScenes[0].mRoot.mChildren.size(), 2u);
  EXPECT_EQ(back.mScenes[0].mRoot.mChildren[1].mProperties, child.mProperties);
  EXPECT_EQ(back.mImages, table.mImages);
  EXPECT_EQ(back.mImageTableName, "images");
}

TEST(SceneTableTest, WriterRefusesWhatDoesNotFit) {
  struct {
    const char* mWhat;
    void (*mBreak)(SceneTable&);
  } cases[] = {
      {"24-byte scene name", [](SceneTable& t) { t.mScenes[0].mName = std::string(24, 'n'); }},
      {"24-byte record name", [](SceneTable& t) { t.mScenes[0].mRoot.mName = std::string(24, 'n'); }},
      {"128-byte key", [](SceneTable& t) { t.mScenes[0].mRoot.mProperties = {{std::string(128, 'k'), ""}}; }},
      {"128-byte value", [](SceneTable& t) { t.mScenes[0].mRoot.mProperties = {{"_s", std::string(128, 'v')}}; }},
      {"zero byte in a value", [](SceneTable& t) { t.mScenes[0].mRoot.mProperties = {{"_s", std::string("a\0b", 3)}}; }},
      {"128-byte image path", [](SceneTable& t) { t.mImages = {{"k", std::string(128, 'p'), "1", 0, 0}}; }},
  };
  // Each case breaks one limit in an otherwise minimal table. A 24-byte name leaves no terminator,
  // a 128-byte text overflows its field, and a zero byte inside a value would end it on reading.
  for (const auto& c : cases) {
    SceneTable table;
    table.mScenes.resize(1);
    table.mScenes[0].mName = "s";
    c.mBreak(table);
    // Pre-filled output shows that a refused table leaves the buffer as it was.
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(WriteSceneTable(table, bytes, error)) << c.mWhat;
    EXPECT_FALSE(error.empty()) << c.mWhat;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << c.mWhat << ": output untouched on failure";
  }
}

}  // namespace
}  // namespace Kivo
