/*
 * Reads and writes the binary effect file: a 16-byte header whose last two 32-bit values are the
 * header size and the emitter count, followed by that many fixed-size emitter records.
 * ReadEffectFile and WriteEffectFile walk the record fields in the same order through ByteReader
 * and ByteWriter, so a field added to one must be added to the other at the same position.
 * EffectImageKey reduces an emitter's image path to a bare key.
 */
#include "game/scene/formats/effect_file.h"

#include <cstring>

#include "game/scene/formats/byte_reader.h"
#include "game/scene/formats/byte_writer.h"

namespace Kivo {
namespace {

// The field order scale, angle, red, green, blue, alpha must match PutKey.
void ReadKey(ByteReader& in, EffectKey& k) {
  in.ReadF32(k.mScale);
  in.ReadF32(k.mAngle);
  in.ReadF32(k.mRed);
  in.ReadF32(k.mGreen);
  in.ReadF32(k.mBlue);
  in.ReadF32(k.mAlpha);
}

void PutKey(ByteWriter& w, const EffectKey& k) {
  for (float f : {k.mScale, k.mAngle, k.mRed, k.mGreen, k.mBlue, k.mAlpha}) w.PutF32(f);
}

void ReadShape(ByteReader& in, EffectShape& s) {
  in.ReadI32(s.mType);
  for (float& f : s.mW) in.ReadF32(f);
}

void PutShape(ByteWriter& w, const EffectShape& s) {
  w.PutI32(s.mType);
  for (float f : s.mW) w.PutF32(f);
}

// Copies N bytes verbatim, so the unused record areas come back unchanged when the record is
// written again.
template <size_t N>
void ReadRaw(ByteReader& in, std::array<uint8_t, N>& out) {
  std::span<const uint8_t> s;
  in.ReadSpan(N, s);
  memcpy(out.data(), s.data(), N);
}

}  // namespace

bool ReadEffectFile(std::span<const uint8_t> file, EffectFile& effect, std::string& error) {
  effect.mRecords.clear();
  if (file.size() < kEffectHeaderSize) {
    error = "file of " + std::to_string(file.size()) + " bytes is shorter than the 16-byte header";
    return false;
  }
  ByteReader in(file);
  uint32_t headerSize = 0, count = 0;
  // The first 8 header bytes are skipped here and written as zeros by WriteEffectFile.
  in.Skip(8);
  in.ReadU32(headerSize);
  in.ReadU32(count);
  if (headerSize != kEffectHeaderSize) {
    error = "header size is " + std::to_string(headerSize) + ", expected 16";
    return false;
  }
  // Computed in 64 bits so that a large count cannot overflow; for example, a count of 3 needs
  // 1200 bytes after the header.
  if (uint64_t{count} * kEmitterRecordSize > in.Remaining()) {
    error = std::to_string(count) + " emitter records of 400 bytes run past the end of the file (" +
            std::to_string(file.size()) + " bytes)";
    return false;
  }
  effect.mRecords.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    EmitterRecord& r = effect.mRecords[i];
    ReadRaw(in, r.mUnused0);
    in.ReadU32(r.mFlags);
    in.ReadF32(r.mParticleLife);
    in.ReadF32(r.mVelocityFactor);
    in.ReadF32(r.mAccelX);
    in.ReadF32(r.mAccelY);
    in.ReadF32(r.mKeySplit);
    in.ReadI32(r.mRepeatCount);
    ReadKey(in, r.mKeyA);
    ReadKey(in, r.mKeyB);
    ReadKey(in, r.mKeyC);
    in.ReadF32(r.mEmitterLife);
    in.ReadF32(r.mStartDelay);
    ReadRaw(in, r.mUnused1);
    in.ReadF32(r.mRate100);
    ReadShape(in, r.mPosition);
    ReadShape(in, r.mVelocity);
    ReadRaw(in, r.mUnused2);
    std::span<const uint8_t> path;
    in.ReadSpan(kEffectImageField, path);
    // The path ends at the first zero byte in the field, and bytes after it are not kept.
    const void* zero = memchr(path.data(), 0, path.size());
    if (!zero) {
      error = "emitter " + std::to_string(i + 1) + ": image path has no terminating zero within 128 bytes";
      // Records are cleared on failure so that the caller never sees a partly read effect.
      effect.mRecords.clear();
      return false;
    }
    r.mImagePath.assign(reinterpret_cast<const char*>(path.data()),
                        static_cast<const uint8_t*>(zero) - path.data());
  }
  return true;
}

bool WriteEffectFile(const EffectFile& effect, std::vector<uint8_t>& out, std::string& error) {
  // Keeps the count, and the count times the record size, within 32 bits.
  if (effect.mRecords.size() > UINT32_MAX / kEmitterRecordSize) {
    error = "too many emitter records";
    return false;
  }
  ByteWriter w;
  w.PutZeros(8);
  w.PutU32(kEffectHeaderSize);
  w.PutU32(static_cast<uint32_t>(effect.mRecords.size()));
  for (size_t i = 0; i < effect.mRecords.size(); ++i) {
    const EmitterRecord& r = effect.mRecords[i];
    // The path must leave room for a terminating zero and contain none itself, since
    // ReadEffectFile stops at the first zero.
    if (r.mImagePath.size() >= kEffectImageField || r.mImagePath.find('\0') != std::string::npos) {
      error = "emitter " + std::to_string(i + 1) + ": image path of " +
              std::to_string(r.mImagePath.size()) + " bytes does not fit the 127-byte field";
      return false;
    }
    w.PutBytes(r.mUnused0.data(), r.mUnused0.size());
    w.PutU32(r.mFlags);
    for (float f : {r.mParticleLife, r.mVelocityFactor, r.mAccelX, r.mAccelY, r.mKeySplit}) w.PutF32(f);
    w.PutI32(r.mRepeatCount);
    PutKey(w, r.mKeyA);
    PutKey(w, r.mKeyB);
    PutKey(w, r.mKeyC);
    w.PutF32(r.mEmitterLife);
    w.PutF32(r.mStartDelay);
    w.PutBytes(r.mUnused1.data(), r.mUnused1.size());
    w.PutF32(r.mRate100);
    PutShape(w, r.mPosition);
    PutShape(w, r.mVelocity);
    w.PutBytes(r.mUnused2.data(), r.mUnused2.size());
    w.PutFixedString(r.mImagePath, kEffectImageField);
  }
  out = w.Take();
  return true;
}

// Strips everything up to the last '/' or '\\' and then the last four bytes; for example,
// "fx\\spark.png" gives "spark", and a name of four bytes or fewer gives an empty string.
std::string EffectImageKey(const std::string& imagePath) {
  size_t slash = imagePath.find_last_of("\\/");
  std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
  if (name.size() <= 4) return std::string();
  name.resize(name.size() - 4);
  return name;
}

}  // namespace Kivo
