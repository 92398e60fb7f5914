// SceneTable: the contents of "data\\data.dtm" (scene records and the image table) and
// the bounded reader and writer of its byte layout.
//
// Byte layout (little-endian, floats IEEE-754 single, strings are code-page bytes
// without a terminator unless a fixed field says so):
//   header, 28 bytes at 0:   3 x u32 ignored | u32 directoryOffset | u32 directoryCount |
//                            u32 imageTableOffset | u32 imageTableSize
//   directory entry, 32 B:   char[24] scene name, zero-terminated | u32 offset | u32 size
//   record, 64 B + rest:     char[24] name, zero-terminated | 8 x f32 quad (TL, TR, BR, BL) |
//                            u32 typeCode | u16 propertyCount | u16 childCount |
//                            properties | child records (depth-first)
//   property:                u16 keyLength | u16 valueLength | key bytes | value bytes
//   image table block:       one record header (propertyCount = properties per row,
//                            childCount = rows), then the rows' properties back to back.
// Property keys and values are shorter than 128 bytes; a zero byte inside one ends it.
//
// Readers never read past the block or file they are given: every offset and length is
// checked, and a failure returns false with a message naming the scene and record.
// Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kivo {

inline constexpr size_t kDtmHeaderSize = 28;
inline constexpr size_t kDtmDirectoryEntrySize = 32;
inline constexpr size_t kDtmRecordHeaderSize = 64;
inline constexpr size_t kDtmNameField = 24;         // bytes, with the terminating zero
inline constexpr size_t kDtmMaxNameLength = 23;     // bytes
inline constexpr size_t kDtmMaxPropertyLength = 127;  // bytes, key or value
// Nesting deeper than this is refused (the game builds trees recursively).
inline constexpr int kDtmMaxDepth = 256;

// Class numbers of scene records. Codes without a class of their own (1, 2, 15, ...)
// create a plain grouping node.
enum SceneTypeCode : uint32_t {
  kTypeMain = 0,
  kTypeGroup = 2,  // the code the tools write for a plain grouping node
  kTypeSprite = 3,
  kTypeButton = 4,
  kTypeText = 5,
  kTypeProgress = 6,
  kTypeGameSprite = 7,
  kTypeEditBox = 8,
  kTypeWater = 9,
  kTypeListbox = 10,
  kTypeCheck = 11,
  kTypeSlideBar = 12,
  kTypeCloud = 13,
  kTypeLeaf = 14,
};

// "sObjSprite" for 3 and so on; "sObj" for codes without a class of their own.
const char* SceneClassName(uint32_t typeCode);
// True when typeCode has a class of its own (0 and 3..14).
bool SceneTypeHasClass(uint32_t typeCode);
// The code of a class name ("sObj" gives kTypeGroup); false for an unknown name.
bool SceneTypeCodeForClass(const std::string& className, uint32_t& typeCode);

struct SceneProperty {
  std::string mKey;    // code-page bytes
  std::string mValue;  // code-page bytes
  bool operator==(const SceneProperty&) const = default;
};

struct SceneRecord {
  std::string mName;                 // code-page bytes, at most 23
  std::array<float, 8> mQuad{};      // x1, y1 ... x4, y4: TL, TR, BR, BL, in px
  uint32_t mTypeCode = 0;
  std::vector<SceneProperty> mProperties;  // file order, duplicates kept
  std::vector<SceneRecord> mChildren;      // file order
};

struct Scene {
  std::string mName;  // directory name, at most 23 bytes; lookups are exact
  SceneRecord mRoot;
};

// One image table row after inheritance has been applied.
struct ImageRow {
  std::string mKey;
  std::string mPath;            // with extension, as the image loader resolves it
  std::string mPreload;         // raw "preload" text; preloads unless exactly "0"
  int32_t mColumns = 0;         // cell columns
  int32_t mRows = 0;            // cell rows
  bool Preload() const { return mPreload != "0"; }
  bool operator==(const ImageRow&) const = default;
};

struct DtmHeader {
  uint32_t mDirectoryOffset = 0;
  uint32_t mDirectoryCount = 0;
  uint32_t mImageTableOffset = 0;
  uint32_t mImageTableSize = 0;
};

struct SceneDirectoryEntry {
  std::string mName;
  uint32_t mOffset = 0;
  uint32_t mSize = 0;
};

struct SceneTable {
  std::vector<Scene> mScenes;         // directory order
  std::string mImageTableName;        // name field of the image table's record header
  std::vector<ImageRow> mImages;      // file order

  // The first scene whose name equals `name` exactly (case-sensitive), or null.
  const Scene* FindScene(const std::string& name) const;
  // The first image row with exactly `key`, or null.
  const ImageRow* FindImage(const std::string& key) const;
};

// The first directory entry whose name equals `name` exactly (case-sensitive), or null.
const SceneDirectoryEntry* FindSceneEntry(const std::vector<SceneDirectoryEntry>& entries,
                                          const std::string& name);

// [SECTION] Reading. Each returns false and fills `error` on failure.
bool ReadDtmHeader(std::span<const uint8_t> file, DtmHeader& header, std::string& error);
// The directory as stored; every entry's block must lie inside the file.
bool ReadSceneDirectory(std::span<const uint8_t> file, const DtmHeader& header,
                        std::vector<SceneDirectoryEntry>& entries, std::string& error);
// One scene block: the root record and all of its children. `sceneName` only names
// the scene in messages.
bool ReadSceneBlock(std::span<const uint8_t> block, const std::string& sceneName,
                    SceneRecord& root, std::string& error);
// The image table block. A row starts from the previous row's fields (the first from
// empty strings, preload "", 0 columns and rows); keys other than "key", "path",
// "preload", "column" and "row" are ignored. Decimal fields read like atoi.
bool ReadImageTableBlock(std::span<const uint8_t> block, std::string& tableName,
                         std::vector<ImageRow>& rows, std::string& error);
// The whole file: header, directory, every scene block and the image table.
bool ReadSceneTable(std::span<const uint8_t> file, SceneTable& table, std::string& error);

// [SECTION] Writing. Layout: header, directory, scene blocks in directory order, image
// table block; ignored header words and padding are zero. Every image row gets the
// five keys "key", "path", "preload", "column", "row" in that order. Fails (nothing
// written to `out`) when a name, key or value does not fit its field or a count
// exceeds 65535.
bool WriteSceneTable(const SceneTable& table, std::vector<uint8_t>& out, std::string& error);

// [SECTION] Helpers shared by the loaders.
// Decimal text to int the way atoi reads it: leading blanks, optional sign, digits;
// 0 when there are none; saturates instead of overflowing.
int32_t ParseDecimal(const std::string& text);

// A record and the index of its parent in the build order (-1 for the root).
struct SceneBuildItem {
  const SceneRecord* mRecord = nullptr;
  int mParent = -1;
};
// The objects a scene record creates, in build order (pre-order: root first, parents
// before children, siblings in file order). A root of type 0 creates itself only; its
// children are never built.
std::vector<SceneBuildItem> SceneBuildOrder(const SceneRecord& root);

}  // namespace Kivo
