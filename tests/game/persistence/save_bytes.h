// Hand-built save-file bytes for the persistence tests, laid out field by field
// (little-endian), independent of the code under test.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Kivo::test {

// Builds bytes field by field; each call returns *this so a whole record fits in one chained
// expression.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    mData.push_back(v);
    return *this;
  }
  // Signed values reuse the same bits, so -3 is written as FD FF FF FF.
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& U32(uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) mData.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // bit_cast keeps the float's bit pattern unchanged, NaN and infinity included.
  Bytes& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
  // `size` bytes: the text, then zeros (the text is not cut; size must hold it).
  Bytes& Text(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) mData.push_back(i < text.size() ? uint8_t(text[i]) : 0);
    return *this;
  }
  Bytes& Fill(uint8_t v, size_t count) {
    mData.insert(mData.end(), count, v);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    mData.insert(mData.end(), more.begin(), more.end());
    return *this;
  }
  const std::vector<uint8_t>& data() const { return mData; }
  size_t size() const { return mData.size(); }

 private:
  std::vector<uint8_t> mData;
};

// The defaults match a newly created player, so a test sets only the fields it checks.
struct PlayerBytes {
  std::string name;
  uint8_t fullScreen = 1;
  uint8_t customCursor = 1;
  float music = 0.5f;
  float sound = 0.7f;
  int32_t location = 0, reachedLocation = 0, level = 0, reachedLevel = 0;
};

inline std::vector<uint8_t> PlayerRecordBytes(const PlayerBytes& p) {
  Bytes b;
  // 20-byte name, the two flag bytes, then two zero padding bytes.
  b.Text(p.name, 20).U8(p.fullScreen).U8(p.customCursor).U8(0).U8(0);
  b.F32(p.music).F32(p.sound).I32(p.location).I32(p.reachedLocation).I32(p.level);
  // Twenty trailing zeros bring the record to 20 + 4 + 8 + 16 + 20 = 68 bytes.
  b.I32(p.reachedLevel).Fill(0, 20);
  return b.data();
}

// Count, 20-byte current name and record size make 28 bytes; a different recordSize builds a
// foreign file.
inline std::vector<uint8_t> ProfileHeaderBytes(int32_t count, const std::string& current,
                                               int32_t recordSize = 68) {
  Bytes b;
  b.I32(count).Text(current, 20).I32(recordSize);
  return b.data();
}

inline std::vector<uint8_t> ProfileFileBytes(const std::string& current,
                                             const std::vector<PlayerBytes>& players) {
  Bytes b;
  // The count comes from the list, so these bytes always form a consistent file.
  b.Append(ProfileHeaderBytes(static_cast<int32_t>(players.size()), current));
  for (const PlayerBytes& p : players) b.Append(PlayerRecordBytes(p));
  return b.data();
}

// A 32-byte best-time record: location, level, 20-byte name and time in milliseconds.
inline std::vector<uint8_t> BestTimeBytes(int32_t location, int32_t level,
                                          const std::string& name, uint32_t timeMs) {
  Bytes b;
  b.I32(location).I32(level).Text(name, 20).U32(timeMs);
  return b.data();
}

// Truncates any existing file; write errors are not checked here.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

}  // namespace Kivo::test
