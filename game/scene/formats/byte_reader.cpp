/*
 * Implements a bounded little-endian reader over a byte span it borrows. Each read first compares
 * its size with Remaining(), so a failed read returns false and leaves mPos unchanged. The signed
 * and float reads reuse ReadU32 and only reinterpret its bits.
 */
#include "game/scene/formats/byte_reader.h"

#include <bit>
#include <cstring>

namespace Kivo {

bool ByteReader::Seek(size_t pos) {
  // A position equal to the size is accepted; it leaves nothing more to read.
  if (pos > mData.size()) return false;
  mPos = pos;
  return true;
}

bool ByteReader::Skip(size_t count) {
  if (count > Remaining()) return false;
  mPos += count;
  return true;
}

bool ByteReader::ReadU16(uint16_t& out) {
  if (Remaining() < 2) return false;
  // The first byte is the low one: the bytes 0x34, 0x12 give 0x1234.
  out = static_cast<uint16_t>(mData[mPos] | (mData[mPos + 1] << 8));
  mPos += 2;
  return true;
}

bool ByteReader::ReadU32(uint32_t& out) {
  if (Remaining() < 4) return false;
  out = static_cast<uint32_t>(mData[mPos]) | static_cast<uint32_t>(mData[mPos + 1]) << 8 |
        static_cast<uint32_t>(mData[mPos + 2]) << 16 | static_cast<uint32_t>(mData[mPos + 3]) << 24;
  mPos += 4;
  return true;
}

bool ByteReader::ReadI32(int32_t& out) {
  uint32_t u = 0;
  if (!ReadU32(u)) return false;
  out = static_cast<int32_t>(u);
  return true;
}

bool ByteReader::ReadF32(float& out) {
  uint32_t u = 0;
  if (!ReadU32(u)) return false;
  // The four bytes are taken as the raw IEEE bit pattern, with no numeric conversion.
  out = std::bit_cast<float>(u);
  return true;
}

bool ByteReader::ReadSpan(size_t count, std::span<const uint8_t>& out) {
  if (count > Remaining()) return false;
  // The view points into the borrowed data, so it is only valid while that data lives.
  out = mData.subspan(mPos, count);
  mPos += count;
  return true;
}

bool ByteReader::ReadBytes(size_t count, std::string& out) {
  std::span<const uint8_t> s;
  if (!ReadSpan(count, s)) return false;
  out.assign(reinterpret_cast<const char*>(s.data()), s.size());
  return true;
}

}  // namespace Kivo
