// A growable byte array written and read at bit granularity.
//
// Bits are packed lowest first: bit k of the stream is bit (k % 8) of byte k / 8.
// Multi-byte values are little-endian. Reads past the written data return 0 bits
// (ReadByte returns 0 without moving) and never touch memory outside the array.
// Not thread-safe; one owner at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class Buffer {
 public:
  // Replaces the contents with n bytes copied from bytes; positions reset to 0 and
  // the write limit is set to the end of the data.
  void SetData(const uint8_t* bytes, size_t n);
  void SetData(const std::vector<uint8_t>& bytes) { SetData(bytes.data(), bytes.size()); }
  // Empties the data and resets every position.
  void Clear();
  // Moves the read position back to the first bit.
  void Rewind() { mReadBitPos = 0; }

  void WriteByte(uint8_t b);
  // Writes the low n bits of value (n 0..32), lowest first.
  void WriteBits(uint32_t value, int n);
  void WriteBoolean(bool value);          // one byte, 0 or 1
  void WriteShort(int16_t value);         // two bytes
  void WriteLong(int32_t value);          // four bytes
  void WriteString(const std::string& s);  // length as a short, then the bytes
  void WriteBytes(const uint8_t* data, size_t n);

  // 0 once fewer than 8 unread bits remain in the data (the position then stays).
  uint8_t ReadByte();
  // Reads n bits (n 0..32), lowest first. With signExtend, a last bit of 1 sets all
  // higher bits of the 32-bit result. Missing bits read as 0.
  int32_t ReadBits(int n, bool signExtend);
  bool ReadBoolean() { return ReadByte() != 0; }
  int16_t ReadShort();
  int32_t ReadLong();
  // A short length, then that many bytes (only as many as remain); "" for a length
  // of 0 or below.
  std::string ReadString();
  void ReadBytes(uint8_t* data, size_t n);

  // Null when empty. Owned by the buffer; invalidated by the next write.
  const uint8_t* GetDataPtr() const { return mData.empty() ? nullptr : mData.data(); }
  // Bytes holding written bits: (maxWriteBitPos + 7) / 8.
  size_t GetDataLen() const { return static_cast<size_t>((mMaxWriteBitPos + 7) / 8); }
  bool AtEnd() const { return mReadBitPos >= mMaxWriteBitPos; }

  uint64_t ReadBitPos() const { return mReadBitPos; }
  uint64_t WriteBitPos() const { return mWriteBitPos; }

 private:
  void WriteBit(bool bit);
  bool ReadBit();

  std::vector<uint8_t> mData;
  uint64_t mDataBitSize = 0;
  uint64_t mReadBitPos = 0;
  uint64_t mWriteBitPos = 0;
  uint64_t mMaxWriteBitPos = 0;
};

}  // namespace Kivo
