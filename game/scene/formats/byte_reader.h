// ByteReader: a bounded little-endian cursor over a block of bytes it does not own.
//
// Every read checks the remaining length first; a read that would run past the end
// returns false and leaves the cursor where it was, so a caller can never parse
// beyond the data it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Kivo {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : mData(data) {}

  size_t Position() const { return mPos; }
  size_t Size() const { return mData.size(); }
  size_t Remaining() const { return mData.size() - mPos; }

  // Moves to an absolute offset; false when it lies beyond the end.
  bool Seek(size_t pos);
  bool Skip(size_t count);

  bool ReadU16(uint16_t& out);
  bool ReadU32(uint32_t& out);
  bool ReadI32(int32_t& out);
  bool ReadF32(float& out);
  // A view of the next `count` bytes (valid while the underlying data lives).
  bool ReadSpan(size_t count, std::span<const uint8_t>& out);
  // `count` raw bytes as a string.
  bool ReadBytes(size_t count, std::string& out);

 private:
  std::span<const uint8_t> mData;
  size_t mPos = 0;
};

}  // namespace Kivo
