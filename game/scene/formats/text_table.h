// TextTable: the contents of "data\\data.dtt" (key -> display text, file order) and the
// bounded reader and writer of its byte layout.
//
// Byte layout (little-endian):
//   0   8 bytes ignored (written as zero)
//   8   u32 headerSize, must be 16
//   12  u32 entryCount
//   16  entries: u16 keyLength | u16 valueLength | key bytes | value bytes
// Keys and values are code-page bytes shorter than 1024 bytes. Lookups take the first
// entry with a key, so duplicates are kept but only the first is ever seen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kivo {

inline constexpr uint32_t kTextTableHeaderSize = 16;
inline constexpr size_t kTextTableMaxLength = 1023;  // bytes, key or value

struct TextEntry {
  std::string mKey;    // code-page bytes
  std::string mValue;  // code-page bytes
  bool operator==(const TextEntry&) const = default;
};

struct TextTable {
  std::vector<TextEntry> mEntries;  // file order
  // The value of the first entry with exactly `key`, or the empty string.
  const std::string& Find(const std::string& key) const;
};

// False with a message when the file is shorter than its header, headerSize is not 16,
// an entry runs past the end, or a key or value is 1024 bytes or longer.
bool ReadTextTable(std::span<const uint8_t> file, TextTable& table, std::string& error);
// False with a message naming the entry when a key or value is too long.
bool WriteTextTable(const TextTable& table, std::vector<uint8_t>& out, std::string& error);

}  // namespace Kivo
