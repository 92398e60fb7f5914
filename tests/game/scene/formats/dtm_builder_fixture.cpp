/*
 * Assembles data.dtm images for the reader tests out of little-endian primitive writers. BuildDtm
 * first reserves a 28-byte header. It then appends each scene's record tree through PutRecord,
 * followed by a directory of name/offset/size entries and the image table. Last, it patches the
 * header words with the offsets and sizes it collected. RawRecord's count overrides pass through
 * PutRecord as they are, so callers can build files whose stored counts disagree with the bytes
 * that follow.
 */
#include "game/scene/formats/dtm_builder_fixture.h"

#include <cstring>

namespace Kivo::test {

// Writes the low byte first, so 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  PutU32(out, u);
}

// Writes exactly field bytes: shorter names are zero-padded, and a name of field bytes or more is
// cut off with no terminating zero.
void PutName(std::vector<uint8_t>& out, const std::string& name, size_t field) {
  for (size_t i = 0; i < field; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// A record is a 64-byte fixed part followed by its key/value pairs and then its children, written
// depth first. The fixed part is the 24-byte name, eight floats, the type, and the 16-bit property
// and child counts.
void PutRecord(std::vector<uint8_t>& out, const RawRecord& r) {
  PutName(out, r.mName);
  for (float f : r.mQuad) PutF32(out, f);
  PutU32(out, r.mType);
  // A non-negative override replaces only the stored count, not the pairs or children written
  // below, which is how a lying header is made. Counts above 65535 are truncated by the cast.
  PutU16(out, static_cast<uint16_t>(r.mPropCountOverride >= 0 ? r.mPropCountOverride : r.mProps.size()));
  PutU16(out, static_cast<uint16_t>(r.mChildCountOverride >= 0 ? r.mChildCountOverride : r.mChildren.size()));
  for (const auto& [k, v] : r.mProps) {
    PutU16(out, static_cast<uint16_t>(k.size()));
    PutU16(out, static_cast<uint16_t>(v.size()));
    out.insert(out.end(), k.begin(), k.end());
    out.insert(out.end(), v.begin(), v.end());
  }
  for (const RawRecord& c : r.mChildren) PutRecord(out, c);
}

std::vector<uint8_t> BuildDtm(const std::vector<std::pair<std::string, RawRecord>>& scenes,
                              const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
  // Header space starts as zeros and is filled in by patch once the offsets are known.
  std::vector<uint8_t> out(28, 0);
  // Blocks first, directory after them, image table last: a layout unlike the writer's,
  // so the reader is shown to follow the offsets.
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (const auto& s : scenes) {
    uint32_t start = static_cast<uint32_t>(out.size());
    PutRecord(out, s.second);
    blocks.push_back({start, static_cast<uint32_t>(out.size()) - start});
  }
  // Each directory entry is 32 bytes: the 24-byte name, then the block offset and size taken from
  // blocks.
  uint32_t dirOffset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < scenes.size(); ++i) {
    PutName(out, scenes[i].first);
    PutU32(out, blocks[i].first);
    PutU32(out, blocks[i].second);
  }
  uint32_t tableOffset = static_cast<uint32_t>(out.size());
  RawRecord header;
  header.mName = "images";
  // The table is a bare record header whose property count is the pairs per row and whose child
  // count is the row count. For example, two rows of three pairs store 3 and 2, followed by six
  // pairs with no headers of their own.
  header.mPropCountOverride = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  header.mChildCountOverride = static_cast<int>(rows.size());
  PutRecord(out, header);
  for (const auto& row : rows) {
    for (const auto& [k, v] : row) {
      PutU16(out, static_cast<uint16_t>(k.size()));
      PutU16(out, static_cast<uint16_t>(v.size()));
      out.insert(out.end(), k.begin(), k.end());
      out.insert(out.end(), v.begin(), v.end());
    }
  }
  uint32_t tableSize = static_cast<uint32_t>(out.size()) - tableOffset;
  auto patch = [&out](size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  patch(0, 0xDEADBEEF);  // ignored words may hold anything
  // Header words: 12 directory offset, 16 scene count, 20 image table offset, 24 image table size;
  // the words at 4 and 8 stay zero.
  patch(12, dirOffset);
  patch(16, static_cast<uint32_t>(scenes.size()));
  patch(20, tableOffset);
  patch(24, tableSize);
  return out;
}

}  // namespace Kivo::test
