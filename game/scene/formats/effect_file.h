// EffectFile: the emitter records of a particle effect file ("data\\effect\\fw1.eff")
// and the bounded reader and writer of its byte layout.
//
// Byte layout (little-endian, floats IEEE-754 single; "time" is in units of which one
// update consumes 0.01):
//   file header, 16 B: 8 bytes ignored | u32 headerSize = 16 | u32 recordCount
//   emitter record, 400 B:
//     0   36  unused             | 36  u32 particle flags     | 40  f32 particle life
//     44  f32 velocity factor    | 48  f32 x2 acceleration    | 56  f32 key split
//     60  i32 repeat count       | 64  key A (6 x f32)        | 88  key B | 112 key C
//     136 f32 emitter life       | 140 f32 start delay        | 144 28 unused
//     172 f32 rate x 100         | 176 position shape (44 B)  | 220 velocity shape (44 B)
//     264 8 unused               | 272 char[128] particle image path, zero-terminated
//   key:   scale, angle (radians), red, green, blue, alpha (0..255 as floats)
//   shape: i32 type, then f32 w1..w10
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kivo {

inline constexpr uint32_t kEffectHeaderSize = 16;
inline constexpr size_t kEmitterRecordSize = 400;
inline constexpr size_t kEffectImageField = 128;  // bytes, with the terminating zero

// Particle flag bits.
inline constexpr uint32_t kParticleAlive = 0x01;     // must be set
inline constexpr uint32_t kParticleRotate = 0x02;    // rotate by the key angle
inline constexpr uint32_t kParticleScale = 0x04;     // scale by the key scale
inline constexpr uint32_t kParticleAdditive = 0x08;  // additive drawing
inline constexpr uint32_t kParticleTint = 0x10;      // tint with the key colour
inline constexpr uint32_t kParticleToward = 0x40;    // aim velocity at the emitter's point
inline constexpr uint32_t kParticleAway = 0x80;      // aim velocity away from it

// Shape kinds.
enum EffectShapeType : int32_t {
  kShapePoint = 0,          // (w1, w2)
  kShapeSegment = 1,        // from (w1, w2) to (w3, w4)
  kShapeBox = 2,            // corners (w1, w2), (w3, w4), any order
  kShapeParallelogram = 3,  // origin (w1, w2), edges (w5, w6), (w7, w8)
  kShapeRing = 4,           // centre (w1, w2), radii w9, w10
  kShapeArc = 5,            // centre (w1, w2), pairs (w7, w8), (w9, w10); samples (0, 0)
};

struct EffectKey {
  float mScale = 0, mAngle = 0, mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 0;
  bool operator==(const EffectKey&) const = default;
};

struct EffectShape {
  int32_t mType = kShapePoint;
  std::array<float, 10> mW{};  // w1..w10 at index 0..9
  bool operator==(const EffectShape&) const = default;
};

struct EmitterRecord {
  std::array<uint8_t, 36> mUnused0{};
  uint32_t mFlags = kParticleAlive;
  float mParticleLife = 0;     // time
  float mVelocityFactor = 1;   // multiplies the velocity every update
  float mAccelX = 0, mAccelY = 0;  // px per update, added to the velocity every update
  float mKeySplit = 0.5f;      // fraction of the life at which key B is reached
  int32_t mRepeatCount = 0;
  EffectKey mKeyA, mKeyB, mKeyC;
  float mEmitterLife = 0;      // time
  float mStartDelay = 0;       // time
  std::array<uint8_t, 28> mUnused1{};
  float mRate100 = 0;          // particles per update x 100
  EffectShape mPosition, mVelocity;
  std::array<uint8_t, 8> mUnused2{};
  std::string mImagePath;      // code-page bytes, at most 127
  bool operator==(const EmitterRecord&) const = default;
};

struct EffectFile {
  std::vector<EmitterRecord> mRecords;  // file order
};

// False with a message when the file is shorter than its header, headerSize is not 16,
// the records run past the end, or an image path has no terminating zero.
bool ReadEffectFile(std::span<const uint8_t> file, EffectFile& effect, std::string& error);
// False with a message naming the record when an image path does not fit its field.
bool WriteEffectFile(const EffectFile& effect, std::vector<uint8_t>& out, std::string& error);

// The image-table key a record's image path names: the part after the last '\\' or '/'
// (the whole path when it has neither) without its last four characters (".png");
// empty when that part is four characters or shorter.
std::string EffectImageKey(const std::string& imagePath);

}  // namespace Kivo
