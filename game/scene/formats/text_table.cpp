/*
 * Reads and writes the text table's byte layout: the reader checks every count and length against
 * the bytes left before using it, and the writer refuses keys or values longer than the reader
 * accepts.
 */
#include "game/scene/formats/text_table.h"

#include "game/scene/formats/byte_reader.h"
#include "game/scene/formats/byte_writer.h"

namespace Kivo {

// A missing key yields a reference to a static empty string, so the result stays valid either way;
// the first matching entry wins.
const std::string& TextTable::Find(const std::string& key) const {
  static const std::string kEmpty;
  for (const TextEntry& e : mEntries) {
    if (e.mKey == key) return e.mValue;
  }
  return kEmpty;
}

bool ReadTextTable(std::span<const uint8_t> file, TextTable& table, std::string& error) {
  // On failure the table keeps the entries read before the bad one.
  table.mEntries.clear();
  ByteReader in(file);
  uint32_t headerSize = 0, count = 0;
  if (file.size() < kTextTableHeaderSize) {
    error = "file of " + std::to_string(file.size()) + " bytes is shorter than the 16-byte header";
    return false;
  }
  in.Skip(8);
  in.ReadU32(headerSize);
  in.ReadU32(count);
  if (headerSize != kTextTableHeaderSize) {
    error = "header size is " + std::to_string(headerSize) + ", expected 16";
    return false;
  }
  // Each entry takes at least its 4 length bytes, so more entries than a quarter of the remaining
  // bytes cannot fit; this also bounds the reserve below. The 64-bit product cannot overflow.
  if (uint64_t{count} * 4 > in.Remaining()) {
    error = std::to_string(count) + " entries do not fit in the file";
    return false;
  }
  table.mEntries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t keyLength = 0, valueLength = 0;
    TextEntry e;
    if (!in.ReadU16(keyLength) || !in.ReadU16(valueLength) || !in.ReadBytes(keyLength, e.mKey) ||
        !in.ReadBytes(valueLength, e.mValue)) {
      error = "entry " + std::to_string(i + 1) + " of " + std::to_string(count) +
              " runs past the end of the file";
      return false;
    }
    // Lengths fit in 16 bits but are limited to 1023, checked after the bytes were read.
    if (keyLength > kTextTableMaxLength || valueLength > kTextTableMaxLength) {
      error = "entry " + std::to_string(i + 1) + " (\"" + e.mKey.substr(0, 40) +
              "\"): key or value of 1024 bytes or more";
      return false;
    }
    table.mEntries.push_back(std::move(e));
  }
  return true;
}

bool WriteTextTable(const TextTable& table, std::vector<uint8_t>& out, std::string& error) {
  // Bounds the count so it fits the u32 field.
  if (table.mEntries.size() > UINT32_MAX / 4) {
    error = "too many text entries";
    return false;
  }
  ByteWriter w;
  w.PutZeros(8);
  w.PutU32(kTextTableHeaderSize);
  w.PutU32(static_cast<uint32_t>(table.mEntries.size()));
  for (const TextEntry& e : table.mEntries) {
    if (e.mKey.size() > kTextTableMaxLength || e.mValue.size() > kTextTableMaxLength) {
      error = "text \"" + e.mKey.substr(0, 40) + "\": key or value is longer than 1023 bytes";
      return false;
    }
    w.PutU16(static_cast<uint16_t>(e.mKey.size()));
    w.PutU16(static_cast<uint16_t>(e.mValue.size()));
    w.PutBytes(e.mKey);
    w.PutBytes(e.mValue);
  }
  // out is assigned only after every entry passed, so a failure leaves it unchanged.
  out = w.Take();
  return true;
}

}  // namespace Kivo
