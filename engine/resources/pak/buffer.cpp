/*
 * Keeps a byte vector addressed bit by bit, with separate read and write cursors. Each write ends
 * in WriteBit or in WriteByte's byte-aligned path, and each read in ReadBit or ReadByte's aligned
 * path, so the multi-byte and string helpers work at any bit offset. Writes widen the vector and
 * raise mMaxWriteBitPos, the high-water mark GetDataLen and AtEnd use; mDataBitSize follows the
 * vector's size in bits and bounds ReadBit.
 */
#include "engine/resources/pak/buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Kivo {

void Buffer::SetData(const uint8_t* bytes, size_t n) {
  mData.assign(bytes, bytes + n);
  mDataBitSize = static_cast<uint64_t>(n) * 8;
  mReadBitPos = 0;
  mWriteBitPos = 0;
  // The write position goes back to 0, so a later write overwrites the loaded bytes from the start
  // while the limit still spans all of them.
  mMaxWriteBitPos = mDataBitSize;
}

void Buffer::Clear() {
  mData.clear();
  mDataBitSize = mReadBitPos = mWriteBitPos = mMaxWriteBitPos = 0;
}

void Buffer::WriteBit(bool bit) {
  uint64_t byte = mWriteBitPos / 8;
  // A write starting a new byte begins it at zero.
  if (byte >= mData.size()) {
    mData.resize(byte + 1, 0);
  } else if (mWriteBitPos % 8 == 0) {
    mData[byte] = 0;
  }
  // Sets or clears only the addressed bit; for write position 10 that is bit 2 of byte 1.
  if (bit) mData[byte] |= static_cast<uint8_t>(1u << (mWriteBitPos % 8));
  else mData[byte] &= static_cast<uint8_t>(~(1u << (mWriteBitPos % 8)));
  ++mWriteBitPos;
  mDataBitSize = std::max<uint64_t>(mDataBitSize, static_cast<uint64_t>(mData.size()) * 8);
  mMaxWriteBitPos = std::max(mMaxWriteBitPos, mWriteBitPos);
}

void Buffer::WriteByte(uint8_t b) {
  // Aligned, the whole byte is stored at once; unaligned, it falls back to eight single-bit writes
  // that straddle two bytes.
  if (mWriteBitPos % 8 == 0) {
    uint64_t byte = mWriteBitPos / 8;
    if (byte >= mData.size()) mData.resize(byte + 1);
    mData[byte] = b;
    mWriteBitPos += 8;
    mDataBitSize = std::max<uint64_t>(mDataBitSize, static_cast<uint64_t>(mData.size()) * 8);
    mMaxWriteBitPos = std::max(mMaxWriteBitPos, mWriteBitPos);
    return;
  }
  WriteBits(b, 8);
}

void Buffer::WriteBits(uint32_t value, int n) {
  assert(n >= 0 && n <= 32 && "WriteBits writes 0..32 bits; split wider values into several calls");
  for (int i = 0; i < n; ++i) WriteBit((value >> i) & 1u);
}

void Buffer::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

void Buffer::WriteShort(int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  WriteByte(static_cast<uint8_t>(v & 0xFF));
  WriteByte(static_cast<uint8_t>(v >> 8));
}

void Buffer::WriteLong(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(v >> (8 * i)));
}

void Buffer::WriteString(const std::string& s) {
  assert(s.size() <= 0x7FFF && "WriteString stores the length as a short; keep strings below 32768 bytes");
  WriteShort(static_cast<int16_t>(s.size()));
  WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Buffer::WriteBytes(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) WriteByte(data[i]);
}

bool Buffer::ReadBit() {
  uint64_t byte = mReadBitPos / 8;
  // Bits past the array or past mDataBitSize read as 0, yet the position still advances, unlike
  // ReadByte.
  bool bit = byte < mData.size() && mReadBitPos < mDataBitSize && ((mData[byte] >> (mReadBitPos % 8)) & 1u);
  ++mReadBitPos;
  return bit;
}

uint8_t Buffer::ReadByte() {
  // (mReadBitPos + 7) / 8 is the byte holding the eighth bit to read; when it does not exist, 0 is
  // returned and the position stays.
  if ((mReadBitPos + 7) / 8 >= mData.size()) return 0;
  if (mReadBitPos % 8 == 0) {
    uint8_t b = mData[mReadBitPos / 8];
    mReadBitPos += 8;
    return b;
  }
  return static_cast<uint8_t>(ReadBits(8, false));
}

int32_t Buffer::ReadBits(int n, bool signExtend) {
  assert(n >= 0 && n <= 32 && "ReadBits reads 0..32 bits; split wider values into several calls");
  uint32_t value = 0;
  bool last = false;
  for (int i = 0; i < n; ++i) {
    last = ReadBit();
    if (last) value |= 1u << i;
  }
  // Example: n = 4 reading value 13 (binary 1101) ends on a 1, so the upper 28 bits are set and
  // the result is -3.
  if (signExtend && last && n < 32) value |= ~0u << n;
  return static_cast<int32_t>(value);
}

int16_t Buffer::ReadShort() {
  uint16_t lo = ReadByte();
  uint16_t hi = ReadByte();
  // Low byte first: bytes 0x34 then 0x12 give 0x1234.
  return static_cast<int16_t>(lo | hi << 8);
}

int32_t Buffer::ReadLong() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ReadByte()) << (8 * i);
  return static_cast<int32_t>(v);
}

std::string Buffer::ReadString() {
  int len = ReadShort();
  if (len <= 0) return std::string();
  // Caps the copy at the bytes after the read position, a partly read byte counting as used, so a
  // length larger than the data returns only what remains.
  uint64_t remaining = mData.size() > mReadBitPos / 8 ? mData.size() - (mReadBitPos + 7) / 8 : 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(len), remaining));
  std::string s(n, '\0');
  ReadBytes(reinterpret_cast<uint8_t*>(s.data()), n);
  return s;
}

void Buffer::ReadBytes(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) data[i] = ReadByte();
}

}  // namespace Kivo
