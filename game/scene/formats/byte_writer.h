// ByteWriter: appends little-endian values to a growing byte buffer it owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Kivo {

class ByteWriter {
 public:
  size_t Size() const { return mBytes.size(); }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  std::vector<uint8_t> Take() { return std::move(mBytes); }

  void PutU16(uint16_t v);
  void PutU32(uint32_t v);
  void PutI32(int32_t v) { PutU32(static_cast<uint32_t>(v)); }
  void PutF32(float v);
  void PutBytes(std::string_view bytes);
  void PutBytes(const uint8_t* data, size_t size);
  void PutZeros(size_t count);
  // `text` followed by zero bytes up to `fieldSize`. The caller checks that the text
  // fits with its terminator (text.size() < fieldSize); longer text is a programmer bug.
  void PutFixedString(std::string_view text, size_t fieldSize);
  // Overwrites four bytes at `pos`, which must already have been written.
  void PatchU32(size_t pos, uint32_t v);

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace Kivo
