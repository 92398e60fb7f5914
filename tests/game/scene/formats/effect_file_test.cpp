// Effect files: a record assembled at the documented offsets reads field by field;
// bad headers and short files fail.
#include "game/scene/formats/effect_file.h"

#include <cstring>

#include <gtest/gtest.h>

namespace Kivo {
namespace {

// Overwrites four bytes in place, low byte first; the buffer must already reach at + 4.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetF32(std::vector<uint8_t>& b, size_t at, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  SetU32(b, at, u);
}

// Builds the 16-byte header: two ignored words of filler, the header size at 8 and the record
// count at 12.
std::vector<uint8_t> Header(uint32_t headerSize, uint32_t count) {
  std::vector<uint8_t> b(16, 0xAB);  // the first eight bytes are ignored
  SetU32(b, 8, headerSize);
  SetU32(b, 12, count);
  return b;
}

// One record with a distinct value in every field, at the documented offsets.
std::vector<uint8_t> Record(const char* path) {
  // Each record is 400 bytes, and the image path takes its last 128 bytes starting at 272.
  std::vector<uint8_t> r(400, 0);
  r[0] = 0x11;  // unused area
  SetU32(r, 36, 0x1D);
  SetF32(r, 40, 5.0f);
  SetF32(r, 44, 0.97f);
  SetF32(r, 48, 0.1f);
  SetF32(r, 52, -0.2f);
  SetF32(r, 56, 0.25f);
  SetU32(r, 60, 2);
  // Three keys of six floats each sit at 64, 88 and 112. Key k slot f holds 10k + f, so a
  // misplaced float shows which key and slot it came from.
  for (int k = 0; k < 3; ++k) {
    for (int f = 0; f < 6; ++f) SetF32(r, 64 + 24 * k + 4 * f, static_cast<float>(10 * k + f));
  }
  SetF32(r, 136, 1.0f);
  SetF32(r, 140, 0.5f);
  SetF32(r, 172, 250.0f);
  // Position shape: type at 176 and ten w floats from 180 holding 1 to 10. The velocity shape
  // follows at 220, with w holding 0, -1, ..., -9.
  SetU32(r, 176, 4);
  for (int w = 0; w < 10; ++w) SetF32(r, 180 + 4 * w, static_cast<float>(w + 1));
  SetU32(r, 220, 2);
  for (int w = 0; w < 10; ++w) SetF32(r, 224 + 4 * w, static_cast<float>(-w));
  memcpy(&r[272], path, strlen(path));
  return r;
}

TEST(EffectFileTest, RecordFieldsComeFromTheirOffsets) {
  std::vector<uint8_t> file = Header(16, 2);
  // The second record has an empty path, which checks that a path with no characters reads back as
  // empty.
  for (const char* p : {"data\\effect\\spark.png", ""}) {
    auto r = Record(p);
    file.insert(file.end(), r.begin(), r.end());
  }
  EffectFile effect;
  std::string error;
  ASSERT_TRUE(ReadEffectFile(file, effect, error)) << error;
  ASSERT_EQ(effect.mRecords.size(), 2u);
  const EmitterRecord& r = effect.mRecords[0];
  EXPECT_EQ(r.mUnused0[0], 0x11);
  EXPECT_EQ(r.mFlags, 0x1Du);
  EXPECT_EQ(r.mParticleLife, 5.0f);
  EXPECT_EQ(r.mVelocityFactor, 0.97f);
  EXPECT_EQ(r.mAccelX, 0.1f);
  EXPECT_EQ(r.mAccelY, -0.2f);
  EXPECT_EQ(r.mKeySplit, 0.25f);
  EXPECT_EQ(r.mRepeatCount, 2);
  EXPECT_EQ(r.mKeyA, (EffectKey{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(r.mKeyB, (EffectKey{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(r.mKeyC, (EffectKey{20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(r.mEmitterLife, 1.0f);
  EXPECT_EQ(r.mStartDelay, 0.5f);
  EXPECT_EQ(r.mRate100, 250.0f);
  EXPECT_EQ(r.mPosition.mType, kShapeRing);
  EXPECT_EQ(r.mPosition.mW[8], 9.0f) << "w9 = first ring radius";
  EXPECT_EQ(r.mVelocity.mType, kShapeBox);
  EXPECT_EQ(r.mVelocity.mW[3], -3.0f);
  EXPECT_EQ(r.mImagePath, "data\\effect\\spark.png");
  EXPECT_EQ(effect.mRecords[1].mImagePath, "");

  std::vector<uint8_t> back;
  ASSERT_TRUE(WriteEffectFile(effect, back, error)) << error;
  // The writer zeroes the ignored header bytes; everything after them is identical.
  ASSERT_EQ(back.size(), file.size());
  EXPECT_TRUE(std::equal(back.begin() + 8, back.end(), file.begin() + 8));
}

TEST(EffectFileTest, BadHeadersAndShortFilesFail) {
  // A complete one-record file from which the cut-short and unterminated cases are derived.
  std::vector<uint8_t> oneRecord = Header(16, 1);
  auto r = Record("a\\b.png");
  oneRecord.insert(oneRecord.end(), r.begin(), r.end());
  std::vector<uint8_t> noTerminator = oneRecord;
  // Fills all 128 path bytes of the only record so that no zero ends the string.
  memset(&noTerminator[16 + 272], 'x', 128);
  struct {
    const char* mWhat;
    std::vector<uint8_t> mFile;
  } cases[] = {
      {"empty", {}},
      {"header size 15", Header(15, 0)},
      {"header size 17", Header(17, 0)},
      {"record cut short", std::vector<uint8_t>(oneRecord.begin(), oneRecord.end() - 1)},
      {"count beyond the file", Header(16, 0xFFFFFFFFu)},
      {"image path without terminator", noTerminator},
  };
  for (const auto& c : cases) {
    EffectFile effect;
    std::string error;
    // Each failure must set an error message and leave no partly read records behind.
    EXPECT_FALSE(ReadEffectFile(c.mFile, effect, error)) << c.mWhat;
    EXPECT_FALSE(error.empty()) << c.mWhat;
    EXPECT_TRUE(effect.mRecords.empty()) << c.mWhat;
  }
  EffectFile empty;
  std::string error;
  // A correct header with a count of zero is valid and yields no records.
  EXPECT_TRUE(ReadEffectFile(Header(16, 0), empty, error)) << error;
}

TEST(EffectFileTest, ImageKeyIsTheFileNameWithoutItsLastFourCharacters) {
  struct {
    const char* mPath;
    const char* mKey;
  } cases[] = {{"data\\effect\\spark.png", "spark"}, {"spark.png", "spark"}, {"data/effect/star.tga", "star"},
               {"a\\b\\x.jpeg", "x."},              {"data\\effect\\", ""},  {"data\\.png", ""},
               {"", ""}};
  // The key is the part after the last slash of either kind, minus its last four characters
  // whatever they are. So "x.jpeg" keeps "x.", and a file name of just ".png" leaves nothing.
  for (const auto& c : cases) EXPECT_EQ(EffectImageKey(c.mPath), c.mKey) << c.mPath;
}

TEST(EffectFileTest, WriterRefusesPathsThatDoNotFit) {
  EffectFile effect;
  effect.mRecords.resize(1);
  // 127 characters plus the terminator fill the 128-byte path field exactly, giving 16 + 400 = 416
  // bytes.
  effect.mRecords[0].mImagePath = std::string(127, 'p');
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteEffectFile(effect, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), 416u);
  effect.mRecords[0].mImagePath = std::string(128, 'p');
  // One more character leaves no room for the terminator; the error names the emitter counting
  // from 1.
  EXPECT_FALSE(WriteEffectFile(effect, bytes, error));
  EXPECT_NE(error.find("emitter 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace Kivo
