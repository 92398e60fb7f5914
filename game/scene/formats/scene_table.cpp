/*
 * Reads and writes the data.dtm layout described in scene_table.h. ReadSceneTable checks the
 * header, the directory and the image table bounds, reads the image table block, then reads each
 * scene block; ReadRecord recurses through ReadRecordHeader and ReadProperties, checking every
 * length against what is left before it relies on it. WriteSceneTable works the other way round:
 * it writes a zeroed header and a directory with zeroed offsets, writes each scene with
 * WriteRecord, fills in each entry's offset and size, adds the image table and finally fills in
 * the header. The file also maps type codes to class names, parses decimals the way atoi does and
 * flattens a record tree into build order.
 */
#include "game/scene/formats/scene_table.h"

#include <climits>
#include <cstring>

#include "game/scene/formats/byte_reader.h"
#include "game/scene/formats/byte_writer.h"

namespace Kivo {
namespace {

// Indexed by type code; the nulls at 1 and 2 and any code from 15 up have no class of their own.
constexpr const char* kClassNames[] = {
    "sObjMain", nullptr, nullptr, "sObjSprite", "sObjButton", "sObjText", "sObjProgress",
    "sObjGameSprite", "sObjEditBox", "sObjWater", "sObjListbox", "sObjCheck", "sObjSlideBar",
    "sObjCloud", "sObjLeaf"};
constexpr uint32_t kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);

// Text of a zero-terminated fixed field; false when the field holds no zero.
bool FixedName(std::span<const uint8_t> field, std::string& out) {
  // Without a zero the field gives no name and the caller reports an error, so the name is never
  // read past its 24 bytes.
  const void* zero = memchr(field.data(), 0, field.size());
  if (!zero) return false;
  out.assign(reinterpret_cast<const char*>(field.data()),
             static_cast<const uint8_t*>(zero) - field.data());
  return true;
}

// Cuts a property key or value at its first zero byte, as the game's loader does.
void CutAtZero(std::string& s) {
  size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
}

std::string Where(const std::string& scene, const std::string& record) {
  return "scene \"" + scene + "\", record \"" + record + "\": ";
}

struct RecordHeader {
  std::string mName;
  std::array<float, 8> mQuad{};
  uint32_t mTypeCode = 0;
  uint16_t mPropertyCount = 0;
  uint16_t mChildCount = 0;
};

// The whole 64-byte header is checked for room up front, so the float and integer reads after the
// name need no checks of their own.
bool ReadRecordHeader(ByteReader& in, const std::string& scene, const std::string& parent,
                      RecordHeader& h, std::string& error) {
  std::span<const uint8_t> name;
  // After the 24-byte name, 64 - 24 = 40 bytes must remain: 8 floats of 4 bytes, a u32 and two
  // u16s.
  if (!in.ReadSpan(kDtmNameField, name) || in.Remaining() < kDtmRecordHeaderSize - kDtmNameField) {
    error = Where(scene, parent) + "a record header runs past the end of the block";
    return false;
  }
  // Errors here name the parent, because the record's own name is not known yet.
  if (!FixedName(name, h.mName)) {
    error = Where(scene, parent) + "a child record's name has no terminating zero within 24 bytes";
    return false;
  }
  for (float& f : h.mQuad) in.ReadF32(f);
  in.ReadU32(h.mTypeCode);
  in.ReadU16(h.mPropertyCount);
  in.ReadU16(h.mChildCount);
  return true;
}

// Both lengths are read and the bytes consumed before the 127-byte limit is checked, so running
// past the end of the block is reported ahead of an over-long key or value.
bool ReadProperties(ByteReader& in, int count, const std::string& scene, const std::string& record,
                    std::vector<SceneProperty>& out, std::string& error) {
  // Each property takes at least 4 bytes for its two lengths, so the reservation is capped by what
  // the block can hold: a count of 65535 with 100 bytes left reserves only 25.
  out.reserve(std::min<size_t>(count, in.Remaining() / 4));
  for (int i = 0; i < count; ++i) {
    uint16_t keyLength = 0, valueLength = 0;
    SceneProperty p;
    if (!in.ReadU16(keyLength) || !in.ReadU16(valueLength) || !in.ReadBytes(keyLength, p.mKey) ||
        !in.ReadBytes(valueLength, p.mValue)) {
      error = Where(scene, record) + "property " + std::to_string(i + 1) + " of " +
              std::to_string(count) + " runs past the end of the block";
      return false;
    }
    if (keyLength > kDtmMaxPropertyLength) {
      error = Where(scene, record) + "property key of " + std::to_string(keyLength) +
              " bytes is longer than 127";
      return false;
    }
    if (valueLength > kDtmMaxPropertyLength) {
      // The key is cut here as well, so the message shows it the way the game would read it.
      CutAtZero(p.mKey);
      error = Where(scene, record) + "value of \"" + p.mKey + "\" is " +
              std::to_string(valueLength) + " bytes, longer than 127";
      return false;
    }
    CutAtZero(p.mKey);
    CutAtZero(p.mValue);
    out.push_back(std::move(p));
  }
  return true;
}

// depth counts from 0 at the root, so a tree can be at most 257 levels deep before it is refused.
bool ReadRecord(ByteReader& in, const std::string& scene, const std::string& parent, int depth,
                SceneRecord& rec, std::string& error) {
  if (depth > kDtmMaxDepth) {
    error = Where(scene, parent) + "records nest deeper than " + std::to_string(kDtmMaxDepth);
    return false;
  }
  RecordHeader h;
  if (!ReadRecordHeader(in, scene, parent, h, error)) return false;
  rec.mName = h.mName;
  rec.mQuad = h.mQuad;
  rec.mTypeCode = h.mTypeCode;
  // Property messages name this record, while header messages name the parent.
  if (!ReadProperties(in, h.mPropertyCount, scene, rec.mName, rec.mProperties, error)) return false;
  // Each child needs at least a header; refuse counts the block cannot hold before
  // reserving anything.
  if (static_cast<size_t>(h.mChildCount) * kDtmRecordHeaderSize > in.Remaining()) {
    error = Where(scene, rec.mName) + std::to_string(h.mChildCount) +
            " children do not fit in the rest of the block";
    return false;
  }
  // The check above guarantees 64 bytes per child: 10 children need at least 640 remaining bytes.
  rec.mChildren.resize(h.mChildCount);
  for (SceneRecord& child : rec.mChildren) {
    // Children are read depth-first, right after the parent's properties and in file order, so
    // each child's subtree comes before the next sibling.
    if (!ReadRecord(in, scene, rec.mName, depth + 1, child, error)) return false;
  }
  return true;
}

// [SECTION] Writing helpers

bool CheckFits(const std::string& text, size_t max, const std::string& what, std::string& error) {
  // Rejects text the reader would not give back unchanged: longer than the field, or holding a
  // zero byte, which the reader treats as the end.
  if (text.size() > max) {
    error = what + " is " + std::to_string(text.size()) + " bytes, longer than " + std::to_string(max);
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = what + " contains a zero byte";
    return false;
  }
  return true;
}

// Writes exactly the 64 bytes that ReadRecordHeader expects; the name is padded to 24 bytes by
// PutFixedString.
void PutRecordHeader(ByteWriter& out, const std::string& name, const std::array<float, 8>& quad,
                     uint32_t typeCode, uint16_t propertyCount, uint16_t childCount) {
  out.PutFixedString(name, kDtmNameField);
  for (float f : quad) out.PutF32(f);
  out.PutU32(typeCode);
  out.PutU16(propertyCount);
  out.PutU16(childCount);
}

// Lengths are cast to 16 bits unchecked; callers keep them small first, through CheckFits or, for
// numbers, through to_string.
void PutProperty(ByteWriter& out, const std::string& key, const std::string& value) {
  out.PutU16(static_cast<uint16_t>(key.size()));
  out.PutU16(static_cast<uint16_t>(value.size()));
  out.PutBytes(key);
  out.PutBytes(value);
}

// Bytes written before a failure stay in the writer; WriteSceneTable only copies into `out` once
// everything has succeeded.
bool WriteRecord(ByteWriter& out, const std::string& scene, const SceneRecord& rec, int depth,
                 std::string& error) {
  std::string where = Where(scene, rec.mName);
  if (depth > kDtmMaxDepth) {
    error = where + "records nest deeper than " + std::to_string(kDtmMaxDepth);
    return false;
  }
  if (!CheckFits(rec.mName, kDtmMaxNameLength, where + "record name", error)) return false;
  // Counts are stored as u16, so more than 65535 would wrap in the header.
  if (rec.mProperties.size() > 0xFFFF || rec.mChildren.size() > 0xFFFF) {
    error = where + "more than 65535 properties or children";
    return false;
  }
  PutRecordHeader(out, rec.mName, rec.mQuad, rec.mTypeCode,
                  static_cast<uint16_t>(rec.mProperties.size()),
                  static_cast<uint16_t>(rec.mChildren.size()));
  for (const SceneProperty& p : rec.mProperties) {
    if (!CheckFits(p.mKey, kDtmMaxPropertyLength, where + "property key \"" + p.mKey + "\"", error) ||
        !CheckFits(p.mValue, kDtmMaxPropertyLength, where + "value of \"" + p.mKey + "\"", error)) {
      return false;
    }
    PutProperty(out, p.mKey, p.mValue);
  }
  for (const SceneRecord& child : rec.mChildren) {
    if (!WriteRecord(out, scene, child, depth + 1, error)) return false;
  }
  return true;
}

// The record's own index is taken before its children are appended, so each child points back to
// it. For a root with children A (holding C) and B, the items are root (-1), A (0), C (1), B (0).
void AppendBuildOrder(const SceneRecord& rec, int parent, std::vector<SceneBuildItem>& out) {
  int self = static_cast<int>(out.size());
  out.push_back({&rec, parent});
  for (const SceneRecord& child : rec.mChildren) AppendBuildOrder(child, self, out);
}

}  // namespace

const char* SceneClassName(uint32_t typeCode) {
  // Codes 1, 2 and anything past 14 all give "sObj".
  return SceneTypeHasClass(typeCode) ? kClassNames[typeCode] : "sObj";
}

bool SceneTypeHasClass(uint32_t typeCode) {
  return typeCode < kClassCount && kClassNames[typeCode] != nullptr;
}

bool SceneTypeCodeForClass(const std::string& className, uint32_t& typeCode) {
  // Several codes map to "sObj", so the name gives back the one the tools write, 2.
  if (className == "sObj") {
    typeCode = kTypeGroup;
    return true;
  }
  for (uint32_t i = 0; i < kClassCount; ++i) {
    if (kClassNames[i] && className == kClassNames[i]) {
      typeCode = i;
      return true;
    }
  }
  return false;
}

// Skips blanks (space and tab through carriage return), takes one optional sign, then reads digits
// until the first other character: " +12abc" gives 12, and "" or "abc" gives 0.
int32_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The running value is clamped at 2^31 so it cannot overflow, yet "-2147483648" still reaches
    // INT32_MIN once negated.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  // Only positive values can go past the range: "99999999999" clamps to 2147483648 and ends as
  // 2147483647.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

bool ReadDtmHeader(std::span<const uint8_t> file, DtmHeader& header, std::string& error) {
  ByteReader in(file);
  // The length is checked once, so none of the fixed-offset reads that follow can run short.
  if (file.size() < kDtmHeaderSize) {
    error = "file of " + std::to_string(file.size()) + " bytes is shorter than the 28-byte header";
    return false;
  }
  // Bytes 0 to 11 are the three ignored words; the four fields read next sit at offsets 12, 16, 20
  // and 24.
  in.Skip(12);
  in.ReadU32(header.mDirectoryOffset);
  in.ReadU32(header.mDirectoryCount);
  in.ReadU32(header.mImageTableOffset);
  in.ReadU32(header.mImageTableSize);
  return true;
}

bool ReadSceneDirectory(std::span<const uint8_t> file, const DtmHeader& header,
                        std::vector<SceneDirectoryEntry>& entries, std::string& error) {
  // The end is computed in 64 bits, because offset + count * 32 can pass 4 GiB and would wrap in
  // 32 bits.
  uint64_t end = header.mDirectoryOffset + uint64_t{header.mDirectoryCount} * kDtmDirectoryEntrySize;
  if (end > file.size()) {
    error = "directory of " + std::to_string(header.mDirectoryCount) + " entries at offset " +
            std::to_string(header.mDirectoryOffset) + " runs past the end of the file (" +
            std::to_string(file.size()) + " bytes)";
    return false;
  }
  ByteReader in(file);
  in.Seek(header.mDirectoryOffset);
  entries.clear();
  entries.reserve(header.mDirectoryCount);
  // The bounds check above covers every entry, so the reads in this loop are left unchecked.
  for (uint32_t i = 0; i < header.mDirectoryCount; ++i) {
    SceneDirectoryEntry e;
    std::span<const uint8_t> name;
    in.ReadSpan(kDtmNameField, name);
    in.ReadU32(e.mOffset);
    in.ReadU32(e.mSize);
    if (!FixedName(name, e.mName)) {
      error = "directory entry " + std::to_string(i + 1) +
              ": scene name has no terminating zero within 24 bytes";
      return false;
    }
    // Only the bounds of the blocks are checked; blocks may overlap each other or the directory.
    if (uint64_t{e.mOffset} + e.mSize > file.size()) {
      error = "scene \"" + e.mName + "\": block at offset " + std::to_string(e.mOffset) + " of " +
              std::to_string(e.mSize) + " bytes runs past the end of the file (" +
              std::to_string(file.size()) + " bytes)";
      return false;
    }
    entries.push_back(std::move(e));
  }
  return true;
}

bool ReadSceneBlock(std::span<const uint8_t> block, const std::string& sceneName,
                    SceneRecord& root, std::string& error) {
  ByteReader in(block);
  // The root is cleared first so nothing left from an earlier read survives; "(root)" stands in
  // for the missing parent in messages.
  root = SceneRecord{};
  return ReadRecord(in, sceneName, "(root)", 0, root, error);
}

bool ReadImageTableBlock(std::span<const uint8_t> block, std::string& tableName,
                         std::vector<ImageRow>& rows, std::string& error) {
  ByteReader in(block);
  RecordHeader h;
  // Only the header's name and two counts are used; its quad and type code are ignored.
  if (!ReadRecordHeader(in, "image table", "(header)", h, error)) return false;
  tableName = h.mName;
  rows.clear();
  // Every property takes at least 4 bytes: refuse counts the block cannot hold.
  if (uint64_t{h.mChildCount} * h.mPropertyCount * 4 > in.Remaining()) {
    error = "image table: " + std::to_string(h.mChildCount) + " rows of " +
            std::to_string(h.mPropertyCount) + " properties do not fit in the block";
    return false;
  }
  rows.reserve(h.mChildCount);
  // Declared outside the loop, so each row starts from the previous row's values. If row 1 sets
  // all five keys and row 2 sets only "key", row 2 keeps row 1's path, preload and cell counts.
  ImageRow current;
  for (int r = 0; r < h.mChildCount; ++r) {
    std::vector<SceneProperty> props;
    std::string rowName = "row " + std::to_string(r + 1);
    if (!ReadProperties(in, h.mPropertyCount, "image table", rowName, props, error)) return false;
    for (const SceneProperty& p : props) {
      // When a key repeats within a row, the later value wins.
      if (p.mKey == "key") current.mKey = p.mValue;
      else if (p.mKey == "path") current.mPath = p.mValue;
      else if (p.mKey == "preload") current.mPreload = p.mValue;
      else if (p.mKey == "column") current.mColumns = ParseDecimal(p.mValue);
      else if (p.mKey == "row") current.mRows = ParseDecimal(p.mValue);
    }
    rows.push_back(current);
  }
  return true;
}

bool ReadSceneTable(std::span<const uint8_t> file, SceneTable& table, std::string& error) {
  table = SceneTable{};
  DtmHeader header;
  std::vector<SceneDirectoryEntry> entries;
  if (!ReadDtmHeader(file, header, error) || !ReadSceneDirectory(file, header, entries, error)) {
    return false;
  }
  // The image table range is checked in 64 bits before subspan is used, since subspan must not be
  // given a range outside the file.
  if (uint64_t{header.mImageTableOffset} + header.mImageTableSize > file.size()) {
    error = "image table block at offset " + std::to_string(header.mImageTableOffset) + " of " +
            std::to_string(header.mImageTableSize) + " bytes runs past the end of the file (" +
            std::to_string(file.size()) + " bytes)";
    return false;
  }
  if (!ReadImageTableBlock(file.subspan(header.mImageTableOffset, header.mImageTableSize),
                           table.mImageTableName, table.mImages, error)) {
    return false;
  }
  table.mScenes.reserve(entries.size());
  for (const SceneDirectoryEntry& e : entries) {
    Scene scene;
    scene.mName = e.mName;
    // The directory has already checked every entry's range against the file. Reading stops at the
    // first scene that fails, leaving the scenes read so far in `table`.
    if (!ReadSceneBlock(file.subspan(e.mOffset, e.mSize), e.mName, scene.mRoot, error)) return false;
    table.mScenes.push_back(std::move(scene));
  }
  return true;
}

bool WriteSceneTable(const SceneTable& table, std::vector<uint8_t>& out, std::string& error) {
  // The directory is 32 bytes per scene and its size must fit a u32.
  if (table.mScenes.size() > UINT32_MAX / kDtmDirectoryEntrySize) {
    error = "too many scenes";
    return false;
  }
  ByteWriter w;
  // The 28-byte header stays zero until the end, which leaves its three ignored words at zero.
  w.PutZeros(kDtmHeaderSize);
  const size_t directoryOffset = w.Size();
  for (const Scene& s : table.mScenes) {
    if (!CheckFits(s.mName, kDtmMaxNameLength, "scene name \"" + s.mName + "\"", error)) return false;
    w.PutFixedString(s.mName, kDtmNameField);
    // The offset and size placeholders sit 24 and 28 bytes into each entry, after the name.
    w.PutZeros(8);  // offset and size, patched below
  }
  for (size_t i = 0; i < table.mScenes.size(); ++i) {
    const size_t start = w.Size();
    if (!WriteRecord(w, table.mScenes[i].mName, table.mScenes[i].mRoot, 0, error)) return false;
    const size_t entry = directoryOffset + i * kDtmDirectoryEntrySize;
    // The offset is relative to the start of the file, which is where the reader resolves it.
    w.PatchU32(entry + 24, static_cast<uint32_t>(start));
    w.PatchU32(entry + 28, static_cast<uint32_t>(w.Size() - start));
  }
  const size_t imageOffset = w.Size();
  if (!CheckFits(table.mImageTableName, kDtmMaxNameLength, "image table name", error)) return false;
  if (table.mImages.size() > 0xFFFF) {
    error = "image table has more than 65535 rows";
    return false;
  }
  // The image table header has a zero quad, type code 0 and 5 properties per row, matching the
  // five PutProperty calls below.
  PutRecordHeader(w, table.mImageTableName, {}, 0, 5, static_cast<uint16_t>(table.mImages.size()));
  for (size_t i = 0; i < table.mImages.size(); ++i) {
    const ImageRow& row = table.mImages[i];
    std::string where = "image \"" + row.mKey + "\" (row " + std::to_string(i + 1) + "): ";
    if (!CheckFits(row.mKey, kDtmMaxPropertyLength, where + "key", error) ||
        !CheckFits(row.mPath, kDtmMaxPropertyLength, where + "path", error) ||
        !CheckFits(row.mPreload, kDtmMaxPropertyLength, where + "preload", error)) {
      return false;
    }
    PutProperty(w, "key", row.mKey);
    PutProperty(w, "path", row.mPath);
    PutProperty(w, "preload", row.mPreload);
    PutProperty(w, "column", std::to_string(row.mColumns));
    PutProperty(w, "row", std::to_string(row.mRows));
  }
  const size_t end = w.Size();
  if (end > UINT32_MAX) {
    error = "data file would exceed 4 GiB";
    return false;
  }
  // These offsets match the ones ReadDtmHeader reads after skipping its 12 bytes.
  w.PatchU32(12, static_cast<uint32_t>(directoryOffset));
  w.PatchU32(16, static_cast<uint32_t>(table.mScenes.size()));
  w.PatchU32(20, static_cast<uint32_t>(imageOffset));
  w.PatchU32(24, static_cast<uint32_t>(end - imageOffset));
  // `out` is replaced only here, so on any failure it keeps its previous contents.
  out = w.Take();
  return true;
}

// Linear search; if names repeat, the first match in directory order is returned.
const Scene* SceneTable::FindScene(const std::string& name) const {
  for (const Scene& s : mScenes) {
    if (s.mName == name) return &s;
  }
  return nullptr;
}

const ImageRow* SceneTable::FindImage(const std::string& key) const {
  for (const ImageRow& r : mImages) {
    if (r.mKey == key) return &r;
  }
  return nullptr;
}

const SceneDirectoryEntry* FindSceneEntry(const std::vector<SceneDirectoryEntry>& entries,
                                          const std::string& name) {
  for (const SceneDirectoryEntry& e : entries) {
    if (e.mName == name) return &e;
  }
  return nullptr;
}

std::vector<SceneBuildItem> SceneBuildOrder(const SceneRecord& root) {
  std::vector<SceneBuildItem> out;
  // A type-0 root is built alone; its children are left out of the order entirely.
  if (root.mTypeCode == kTypeMain) {
    out.push_back({&root, -1});
    return out;
  }
  AppendBuildOrder(root, -1, out);
  return out;
}

}  // namespace Kivo
