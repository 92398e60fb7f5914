// Helpers shared by the image library's readers and writers. Not a public header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kivo::ImageLib::detail {

// Sets this thread's LastError() text, printf style.
void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearError();

// Largest image file read into memory, in bytes.
inline constexpr int64_t kMaxFileBytes = int64_t{1} << 28;

// Reads the whole file through the pak file layer (mode "rb"). False, with LastError()
// set, when it cannot be opened or is larger than kMaxFileBytes.
bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>* out);

// Little-endian field readers on a bounds-checked cursor.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : mData(data) {}
  size_t Remaining() const { return mData.size() - mPos; }
  size_t Position() const { return mPos; }
  bool AtEnd() const { return mPos >= mData.size(); }
  // Each returns false (position unchanged) when the bytes are not there.
  bool U8(uint8_t* v) {
    if (Remaining() < 1) return false;
    *v = mData[mPos++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (Remaining() < 2) return false;
    *v = static_cast<uint16_t>(mData[mPos] | (mData[mPos + 1] << 8));
    mPos += 2;
    return true;
  }
  bool Skip(size_t n) {
    if (Remaining() < n) return false;
    mPos += n;
    return true;
  }
  const uint8_t* Here() const { return mData.data() + mPos; }

 private:
  std::span<const uint8_t> mData;
  size_t mPos = 0;
};

}  // namespace Kivo::ImageLib::detail
