/*
 * Tests a bit-level Buffer by writing values with WriteBits and the typed writers, then reading
 * them back in the same order from bit 0, because reads keep their own position apart from writes.
 * Other cases pin down several behaviours: the little-endian, lowest-bit-first byte layout, how
 * ReadBits sign-extends, reads past the end that return 0 without leaving the data, and the
 * effects of Clear, Rewind and SetData.
 */
#include "engine/resources/pak/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kivo {
namespace {

// Bits given lowest first, as a string of '0'/'1'.
Buffer FromBits(const std::string& bits) {
  Buffer b;
  // One 1-bit write per character, so the first character lands in bit 0 of byte 0.
  for (char c : bits) b.WriteBits(c == '1' ? 1u : 0u, 1);
  return b;
}

// The bit at position n-1 is the sign. "110" is 0b011 = 3 with that bit clear, so nothing extends.
// A 32-bit read with only bit 31 set already gives INT32_MIN without extension, and n = 0 reads 0.
TEST(Buffer, ReadBitsSignExtendsFromTheLastBitRead) {
  struct Case {
    const char* bits;  // lowest first
    int n;
    bool signExtend;
    int32_t expected;
  } cases[] = {
      {"101", 3, true, -3},    // 0b101 = 5, top bit set -> ...11111101
      {"101", 3, false, 5},
      {"110", 3, true, 3},     // top bit clear: no extension
      {"1", 1, true, -1},
      {"0", 1, true, 0},
      {"11111111111111111111111111111111", 32, true, -1},
      {"00000000000000000000000000000001", 32, false, INT32_MIN},
      {"0000000000000001", 16, true, -32768},
      {"", 0, true, 0},
  };
  for (const Case& c : cases) {
    Buffer b = FromBits(c.bits);
    EXPECT_EQ(b.ReadBits(c.n, c.signExtend), c.expected) << "bits " << c.bits << " n " << c.n;
  }
}

TEST(Buffer, MixedWritesReadBackInOrder) {
  Buffer b;
  b.WriteBits(5, 3);
  b.WriteByte(0xA7);  // unaligned: completes the first byte, spills into the next
  b.WriteBoolean(true);
  b.WriteShort(-2);
  b.WriteLong(0x12345678);
  b.WriteString("hi there");
  b.WriteBits(0x3FF, 10);
  const uint8_t raw[] = {9, 8, 7};
  b.WriteBytes(raw, 3);

  EXPECT_EQ(b.ReadBits(3, false), 5);
  EXPECT_EQ(b.ReadByte(), 0xA7);
  EXPECT_TRUE(b.ReadBoolean());
  EXPECT_EQ(b.ReadShort(), -2);
  EXPECT_EQ(b.ReadLong(), 0x12345678);
  EXPECT_EQ(b.ReadString(), "hi there");
  // 0x3FF sets all 10 bits, so the sign-extended read gives -1.
  EXPECT_EQ(b.ReadBits(10, true), -1);
  uint8_t back[3] = {};
  b.ReadBytes(back, 3);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(raw, raw + 3));
  EXPECT_TRUE(b.AtEnd());
  // 3 + 8 + 8 + 16 + 32 + (16 + 64) + 10 + 24 bits = 181 bits -> 23 bytes.
  EXPECT_EQ(b.GetDataLen(), 23u);
}

TEST(Buffer, LayoutIsLittleEndianLowestBitFirst) {
  Buffer b;
  b.WriteBits(1, 1);
  b.WriteBits(0, 1);
  b.WriteBits(3, 2);  // byte so far: 0b1101
  b.WriteShort(0x0102);
  // The unaligned short straddles bytes: low nibble of 0x02 completes byte 0.
  ASSERT_EQ(b.GetDataLen(), 3u);
  const uint8_t* p = b.GetDataPtr();
  // Bits 1,0,1,1 give the low nibble 0xD. The short's low byte 0x02 puts 2 in the high nibble
  // (0x2D). Its zero high nibble and 0x01's low nibble make 0x10. The zero high nibble of 0x01
  // leaves byte 2 at 0x00, so 20 bits fill 3 bytes.
  EXPECT_EQ(p[0], 0x2D);
  EXPECT_EQ(p[1], 0x10);
  EXPECT_EQ(p[2], 0x00);

  Buffer aligned;
  aligned.WriteLong(0x11223344);
  const uint8_t* q = aligned.GetDataPtr();
  EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
}

TEST(Buffer, ReadsPastTheDataStayInBoundsAndReturnZero) {
  Buffer b;
  const uint8_t one[] = {0xFF};
  b.SetData(one, 1);
  EXPECT_EQ(b.ReadBits(4, false), 0xF);
  EXPECT_EQ(b.ReadByte(), 0) << "only 4 unread bits remain";
  EXPECT_EQ(b.ReadBitPos(), 4u) << "a refused byte read does not move";
  // The 4 bits left fill the low end and the missing 4 read as 0, after which the read position
  // sits at the end.
  EXPECT_EQ(b.ReadBits(8, false), 0xF) << "missing bits read as 0";
  EXPECT_EQ(b.ReadLong(), 0);
  EXPECT_TRUE(b.AtEnd());

  // A string whose length claims more than the data holds.
  Buffer s;
  // The length is 16 bits little-endian: it claims 100 bytes, but only "ab" follows.
  const uint8_t claim[] = {100, 0, 'a', 'b'};
  s.SetData(claim, sizeof claim);
  EXPECT_EQ(s.ReadString(), "ab");
  const uint8_t negative[] = {0xFF, 0xFF, 'a'};
  s.SetData(negative, sizeof negative);
  EXPECT_EQ(s.ReadString(), "");

  Buffer empty;
  EXPECT_EQ(empty.GetDataPtr(), nullptr);
  EXPECT_EQ(empty.ReadShort(), 0);
  EXPECT_TRUE(empty.AtEnd());
}

TEST(Buffer, ClearRewindAndSetData) {
  Buffer b;
  b.WriteLong(7);
  EXPECT_EQ(b.ReadLong(), 7);
  // Rewind resets only the read position; the written bytes stay and read again.
  b.Rewind();
  EXPECT_EQ(b.ReadLong(), 7);
  b.Clear();
  EXPECT_EQ(b.GetDataLen(), 0u);
  EXPECT_EQ(b.GetDataPtr(), nullptr);
  EXPECT_TRUE(b.AtEnd());
  const uint8_t data[] = {1, 2, 3};
  b.SetData(data, 3);
  EXPECT_EQ(b.GetDataLen(), 3u);
  EXPECT_FALSE(b.AtEnd());
  EXPECT_EQ(b.ReadByte(), 1);
}

}  // namespace
}  // namespace Kivo
