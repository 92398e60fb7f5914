/*
 * Appends values in little-endian byte order to an owned vector. PatchU32 later overwrites four
 * bytes that are already in the buffer, in the same byte order as PutU32.
 */
#include "game/scene/formats/byte_writer.h"

#include <bit>
#include <algorithm>
#include <cassert>

namespace Kivo {

void ByteWriter::PutU16(uint16_t v) {
  mBytes.push_back(static_cast<uint8_t>(v));
  mBytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::PutU32(uint32_t v) {
  // The lowest byte goes first: 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::PutF32(float v) { PutU32(std::bit_cast<uint32_t>(v)); }

void ByteWriter::PutBytes(std::string_view bytes) {
  mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
}

void ByteWriter::PutBytes(const uint8_t* data, size_t size) {
  mBytes.insert(mBytes.end(), data, data + size);
}

void ByteWriter::PutZeros(size_t count) { mBytes.insert(mBytes.end(), count, 0); }

// Example: "ab" with fieldSize 4 writes 'a', 'b', 0, 0. The min() keeps the field exactly
// fieldSize bytes long even if the assert is compiled out: at most fieldSize - 1 characters are
// written, followed by at least one zero.
void ByteWriter::PutFixedString(std::string_view text, size_t fieldSize) {
  assert(text.size() < fieldSize && "validate name lengths before writing a fixed field");
  PutBytes(text.substr(0, fieldSize - 1));
  PutZeros(fieldSize - std::min(text.size(), fieldSize - 1));
}

void ByteWriter::PatchU32(size_t pos, uint32_t v) {
  assert(pos + 4 <= mBytes.size() && "PatchU32 only overwrites bytes already written");
  // Same byte order as PutU32, so a value patched in place reads back the same.
  for (int i = 0; i < 4; ++i) mBytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace Kivo
