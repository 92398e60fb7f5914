#include "game/scene/formats/effect_source.h"

#include <bit>
#include <cctype>
#include <cstdio>

#include "game/scene/formats/file_io.h"

namespace Kivo {
namespace {

struct FlagName {
  uint32_t mBit;
  const char* mName;
};
// The order here is the order FlagsToSource writes names in; bits not listed (0x20 and any above
// 0x80) are written as numbers instead.
constexpr FlagName kFlagNames[] = {
    {kParticleAlive, "alive"},     {kParticleRotate, "rotate"}, {kParticleScale, "scale"},
    {kParticleAdditive, "additive"}, {kParticleTint, "tint"},   {kParticleToward, "toward"},
    {kParticleAway, "away"}};

// Shape kinds and which w slots (0-based) each named field covers.
struct ShapeField {
  // Member name in the source; null marks an unused entry of the three.
  const char* mName;
  // 0-based index into EffectShape::mW of the field's first float.
  int mFirst;
  // 1 is read and written as a single number, 2 as a two-element list.
  int mCount;
};
// Up to three named fields per kind; the slots they do not cover must be zero for this form to be
// used when writing.
struct ShapeKind {
  int32_t mType;
  const char* mName;
  ShapeField mFields[3];
};
// For example, parallelogram edge1 covers w5 and w6 (slots 4 and 5), and a ring uses only slots 0,
// 1, 8 and 9.
constexpr ShapeKind kShapeKinds[] = {
    {kShapePoint, "point", {{"at", 0, 2}, {nullptr, 0, 0}, {nullptr, 0, 0}}},
    {kShapeSegment, "segment", {{"from", 0, 2}, {"to", 2, 2}, {nullptr, 0, 0}}},
    {kShapeBox, "box", {{"corner1", 0, 2}, {"corner2", 2, 2}, {nullptr, 0, 0}}},
    {kShapeParallelogram, "parallelogram", {{"origin", 0, 2}, {"edge1", 4, 2}, {"edge2", 6, 2}}},
    {kShapeRing, "ring", {{"center", 0, 2}, {"radius1", 8, 1}, {"radius2", 9, 1}}},
    {kShapeArc, "arc", {{"center", 0, 2}, {"range1", 6, 2}, {"range2", 8, 2}}},
};

// Linear search; nullptr for any type outside the six kinds, which ShapeToSource then writes in
// the raw form.
const ShapeKind* FindShapeKind(int32_t type) {
  for (const ShapeKind& k : kShapeKinds) {
    if (k.mType == type) return &k;
  }
  return nullptr;
}

// Two lowercase digits per byte, so {0x0a, 0xff} gives "0aff"; buf holds two digits and the
// terminating zero.
std::string Hex(const uint8_t* data, size_t size) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < size; ++i) {
    snprintf(buf, sizeof buf, "%02x", data[i]);
    s += buf;
  }
  return s;
}

// Used to leave an unused block out of the source when all its bytes are zero.
template <size_t N>
bool AllZero(const std::array<uint8_t, N>& a) {
  for (uint8_t b : a) {
    if (b) return false;
  }
  return true;
}

// Inverse of Hex: the text must be exactly 2N digits, e.g. 56 for the 28-byte block at offset 144.
template <size_t N>
bool ReadHex(const SourceValue& v, SourceContext& ctx, const std::string& what, std::array<uint8_t, N>& out) {
  if (!ctx.Expect(v, SourceValue::Kind::kString, what)) return false;
  if (v.mText.size() != 2 * N) {
    ctx.Error(v.mLine, what + " must be " + std::to_string(2 * N) + " hex digits");
    return false;
  }
  for (size_t i = 0; i < N; ++i) {
    unsigned value = 0;
    // The isxdigit checks reject text that %2x alone would accept, such as a leading space or
    // sign.
    if (sscanf(v.mText.c_str() + 2 * i, "%2x", &value) != 1 || !isxdigit(v.mText[2 * i]) ||
        !isxdigit(v.mText[2 * i + 1])) {
      ctx.Error(v.mLine, what + " must be hex digits");
      return false;
    }
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// Each value through FloatSourceText, comma-separated in brackets; a count of 0 gives "[]".
std::string FloatList(const float* values, size_t count) {
  std::string s = "[";
  for (size_t i = 0; i < count; ++i) s += (i ? ", " : "") + FloatSourceText(values[i]);
  return s + "]";
}

// Accepts a raw form ("type" and all ten "w" values) or a named form ("kind" plus that kind's
// fields); out is reset first, so any slot not named stays zero.
bool ShapeFromSource(const SourceValue& v, SourceContext& ctx, const std::string& what, EffectShape& out) {
  if (!ctx.Expect(v, SourceValue::Kind::kObject, what)) return false;
  out = EffectShape{};
  if (v.Find("w")) {
    // Raw form: every slot as stored, for shapes the named kinds cannot express.
    bool ok = ctx.OnlyMembers(v, {"type", "w"}, what);
    const SourceValue* type = v.Find("type");
    if (!type) {
      ctx.Error(v.mLine, what + " with \"w\" needs a \"type\" number");
      return false;
    }
    // The type is still read when OnlyMembers failed, so its own errors are reported too.
    ok = ctx.Int32(*type, what + " type", out.mType) && ok;
    // Find("w") cannot be null here because it was checked above.
    return ctx.Floats(*v.Find("w"), 10, what + " w", out.mW.data()) && ok;
  }
  const SourceValue* kindValue = v.Find("kind");
  if (!kindValue || kindValue->mKind != SourceValue::Kind::kString) {
    ctx.Error(v.mLine, what + " needs \"kind\": point, segment, box, parallelogram, ring or arc");
    return false;
  }
  const ShapeKind* kind = nullptr;
  for (const ShapeKind& k : kShapeKinds) {
    if (kindValue->mText == k.mName) kind = &k;
  }
  if (!kind) {
    ctx.Error(kindValue->mLine, what + ": unknown kind \"" + kindValue->mText +
                                    "\" (point, segment, box, parallelogram, ring, arc)");
    return false;
  }
  out.mType = kind->mType;
  bool ok = true;
  // Members are taken in source order with no duplicate check here; a repeated member overwrites
  // the same slots.
  for (const SourceMember& m : v.mMembers) {
    if (m.mKey == "kind") continue;
    const ShapeField* field = nullptr;
    for (const ShapeField& f : kind->mFields) {
      if (f.mName && m.mKey == f.mName) field = &f;
    }
    // The message lists the kind's fields, e.g. "to" on a ring reports "(it has center, radius1,
    // radius2)"; the loop goes on to report further members.
    if (!field) {
      std::string list;
      for (const ShapeField& f : kind->mFields) {
        if (f.mName) list += std::string(list.empty() ? "" : ", ") + f.mName;
      }
      ctx.Error(m.mLine, what + ": a " + kind->mName + " has no \"" + m.mKey + "\" (it has " + list + ")");
      ok = false;
      continue;
    }
    // An arc's range1 (count 2, first 6) fills w7 and w8.
    if (field->mCount == 1) {
      ok = ctx.Float(m.mValue, what + " " + m.mKey, out.mW[field->mFirst]) && ok;
    } else {
      ok = ctx.Floats(m.mValue, 2, what + " " + m.mKey, &out.mW[field->mFirst]) && ok;
    }
  }
  return ok;
}

// Chooses the named form when the type is a known kind and no slot outside its fields is set;
// otherwise the raw form keeps every slot.
std::string ShapeToSource(const EffectShape& s) {
  const ShapeKind* kind = FindShapeKind(s.mType);
  bool named = kind != nullptr;
  if (kind) {
    // Every slot outside the kind's fields must be zero, or the named form would lose it.
    bool used[10] = {};
    for (const ShapeField& f : kind->mFields) {
      for (int i = 0; f.mName && i < f.mCount; ++i) used[f.mFirst + i] = true;
    }
    for (int i = 0; i < 10; ++i) {
      // Bits are compared rather than values: -0.0f has a set sign bit, so it forces the raw form
      // and is kept through a round trip.
      if (!used[i] && std::bit_cast<uint32_t>(s.mW[i]) != 0) named = false;
    }
  }
  // E.g. {"type": 7, "w": [ ... ten numbers ... ]} for an unknown type.
  if (!named) {
    return "{\"type\": " + std::to_string(s.mType) + ", \"w\": " + FloatList(s.mW.data(), 10) + "}";
  }
  std::string out = "{\"kind\": \"" + std::string(kind->mName) + "\"";
  for (const ShapeField& f : kind->mFields) {
    if (!f.mName) continue;
    out += ", \"" + std::string(f.mName) + "\": ";
    // E.g. a segment gives {"kind": "segment", "from": [x, y], "to": [x, y]}.
    out += f.mCount == 1 ? FloatSourceText(s.mW[f.mFirst]) : FloatList(&s.mW[f.mFirst], f.mCount);
  }
  return out + "}";
}

// out is not reset here; absent members keep what the caller left, which after EmitterFromSource's
// reset is zero.
bool KeyFromSource(const SourceValue& v, SourceContext& ctx, const std::string& what, EffectKey& out) {
  if (!ctx.Expect(v, SourceValue::Kind::kObject, what)) return false;
  bool ok = ctx.OnlyMembers(v, {"scale", "angle", "red", "green", "blue", "alpha"}, what);
  struct {
    const char* mName;
    float* mField;
  } fields[] = {{"scale", &out.mScale}, {"angle", &out.mAngle}, {"red", &out.mRed},
                {"green", &out.mGreen}, {"blue", &out.mBlue}, {"alpha", &out.mAlpha}};
  for (auto& f : fields) {
    if (const SourceValue* m = v.Find(f.mName)) ok = ctx.Float(*m, what + " " + f.mName, *f.mField) && ok;
  }
  return ok;
}

// All six members are always written, so a generated source fully specifies each key.
std::string KeyToSource(const EffectKey& k) {
  return "{\"scale\": " + FloatSourceText(k.mScale) + ", \"angle\": " + FloatSourceText(k.mAngle) +
         ", \"red\": " + FloatSourceText(k.mRed) + ", \"green\": " + FloatSourceText(k.mGreen) +
         ", \"blue\": " + FloatSourceText(k.mBlue) + ", \"alpha\": " + FloatSourceText(k.mAlpha) + "}";
}

// Items are flag names or integer bit values, OR'ed together; repeats are harmless. E.g. ["alive",
// 32] gives 0x21.
bool FlagsFromSource(const SourceValue& v, SourceContext& ctx, const std::string& what, uint32_t& out) {
  if (!ctx.Expect(v, SourceValue::Kind::kArray, what)) return false;
  out = 0;
  bool ok = true;
  for (const SourceValue& item : v.mItems) {
    // Integers outside 0..UINT32_MAX fall through to the unknown-flag message.
    if (item.mKind == SourceValue::Kind::kInteger && item.mInteger >= 0 && item.mInteger <= UINT32_MAX) {
      out |= static_cast<uint32_t>(item.mInteger);
      continue;
    }
    bool known = false;
    if (item.mKind == SourceValue::Kind::kString) {
      for (const FlagName& f : kFlagNames) {
        if (item.mText == f.mName) {
          out |= f.mBit;
          known = true;
        }
      }
    }
    if (!known) {
      ctx.Error(item.mLine, what + ": unknown flag " +
                                (item.mKind == SourceValue::Kind::kString ? "\"" + item.mText + "\"" : "value") +
                                " (alive, rotate, scale, additive, tint, toward, away, or a bit value)");
      ok = false;
    }
  }
  // Checked only when every item was understood, so a bad item is not followed by a second
  // message.
  if (ok && !(out & kParticleAlive)) {
    ctx.Error(v.mLine, what + " must include \"alive\": particles without it are never drawn or moved");
    ok = false;
  }
  return ok;
}

// Names first in table order, clearing each bit, then leftover bits as decimal values: 0x61 gives
// ["alive", "toward", 32]. out.size() > 1 tells whether anything follows the "[".
std::string FlagsToSource(uint32_t flags) {
  std::string out = "[";
  for (const FlagName& f : kFlagNames) {
    if (flags & f.mBit) {
      out += std::string(out.size() > 1 ? ", " : "") + "\"" + f.mName + "\"";
      flags &= ~f.mBit;
    }
  }
  for (int bit = 0; bit < 32; ++bit) {
    if (flags & (1u << bit)) out += std::string(out.size() > 1 ? ", " : "") + std::to_string(1u << bit);
  }
  return out + "]";
}

// r is reset before the members are read, so an absent member keeps the EmitterRecord default
// (flags alive, velocityFactor 1, keySplit 0.5, the rest zero). The unused names carry the byte
// offsets of their blocks.
bool EmitterFromSource(const SourceValue& v, SourceContext& ctx, const std::string& what, EmitterRecord& r) {
  if (!ctx.Expect(v, SourceValue::Kind::kObject, what)) return false;
  bool ok = ctx.OnlyMembers(v, {"image", "flags", "particleLife", "velocityFactor", "acceleration",
                                "keySplit", "repeat", "keyA", "keyB", "keyC", "emitterLife",
                                "startDelay", "rate", "position", "velocity", "unused0", "unused144",
                                "unused264"},
                            what);
  r = EmitterRecord{};
  for (const SourceMember& m : v.mMembers) {
    const std::string field = what + " " + m.mKey;
    const SourceValue& x = m.mValue;
    if (m.mKey == "image") {
      // The field needs a terminating zero, so the stored path may be at most 127 bytes; 128 or
      // more is rejected.
      if (ctx.Text(x, field, r.mImagePath) && r.mImagePath.size() >= kEffectImageField) {
        ctx.Error(x.mLine, field + " is " + std::to_string(r.mImagePath.size()) +
                               " bytes in the game's code page, longer than 127");
        ok = false;
      }
    } else if (m.mKey == "flags") {
      ok = FlagsFromSource(x, ctx, field, r.mFlags) && ok;
    } else if (m.mKey == "particleLife") {
      ok = ctx.Float(x, field, r.mParticleLife) && ok;
    } else if (m.mKey == "velocityFactor") {
      ok = ctx.Float(x, field, r.mVelocityFactor) && ok;
    } else if (m.mKey == "acceleration") {
      // One two-element list is split into the record's two acceleration fields.
      float a[2] = {};
      ok = ctx.Floats(x, 2, field, a) && ok;
      r.mAccelX = a[0];
      r.mAccelY = a[1];
    } else if (m.mKey == "keySplit") {
      ok = ctx.Float(x, field, r.mKeySplit) && ok;
    } else if (m.mKey == "repeat") {
      ok = ctx.Int32(x, field, r.mRepeatCount) && ok;
    } else if (m.mKey == "keyA") {
      ok = KeyFromSource(x, ctx, field, r.mKeyA) && ok;
    } else if (m.mKey == "keyB") {
      ok = KeyFromSource(x, ctx, field, r.mKeyB) && ok;
    } else if (m.mKey == "keyC") {
      ok = KeyFromSource(x, ctx, field, r.mKeyC) && ok;
    } else if (m.mKey == "emitterLife") {
      ok = ctx.Float(x, field, r.mEmitterLife) && ok;
    } else if (m.mKey == "startDelay") {
      ok = ctx.Float(x, field, r.mStartDelay) && ok;
    } else if (m.mKey == "rate") {
      // Stored unchanged; the record keeps the rate multiplied by 100.
      ok = ctx.Float(x, field, r.mRate100) && ok;
    } else if (m.mKey == "position") {
      ok = ShapeFromSource(x, ctx, field, r.mPosition) && ok;
    } else if (m.mKey == "velocity") {
      ok = ShapeFromSource(x, ctx, field, r.mVelocity) && ok;
    } else if (m.mKey == "unused0") {
      ok = ReadHex(x, ctx, field, r.mUnused0) && ok;
    } else if (m.mKey == "unused144") {
      ok = ReadHex(x, ctx, field, r.mUnused1) && ok;
    } else if (m.mKey == "unused264") {
      ok = ReadHex(x, ctx, field, r.mUnused2) && ok;
    }
  }
  return ok;
}

}  // namespace

// out is cleared first and sized to the array, so records keep source order; later emitters are
// still converted after one fails, and messages name them 1-based ("emitter 3").
bool EffectFromSource(const SourceValue& doc, SourceContext& ctx, EffectFile& out) {
  out.mRecords.clear();
  if (!ctx.Expect(doc, SourceValue::Kind::kObject, "an effect file")) return false;
  // A stray member is reported but does not stop the conversion.
  bool ok = ctx.OnlyMembers(doc, {"emitters"}, "an effect file");
  const SourceValue* emitters = doc.Find("emitters");
  if (!emitters) {
    ctx.Error(doc.mLine, "an effect file needs \"emitters\": [ ... ]");
    return false;
  }
  if (!ctx.Expect(*emitters, SourceValue::Kind::kArray, "\"emitters\"")) return false;
  out.mRecords.resize(emitters->mItems.size());
  for (size_t i = 0; i < emitters->mItems.size(); ++i) {
    ok = EmitterFromSource(emitters->mItems[i], ctx, "emitter " + std::to_string(i + 1), out.mRecords[i]) && ok;
  }
  return ok;
}

// Result is false only when an image path has no source form; the text is still completed. Unused
// blocks appear only when non-zero, which reading back restores through EmitterFromSource's reset.
bool EffectToSource(const EffectFile& effect, const std::string& file, Diagnostics& diags,
                    std::string& json) {
  json = "// Particle effect: one entry per emitter. Times are in units of 0.01 per update;\n"
         "// \"rate\" is particles per 100 updates.\n{\n  \"emitters\": [";
  bool ok = true;
  for (size_t i = 0; i < effect.mRecords.size(); ++i) {
    const EmitterRecord& r = effect.mRecords[i];
    std::string image;
    ok = TextForSource(r.mImagePath, file, "emitter " + std::to_string(i + 1) + " image path", diags, image) && ok;
    // The first emitter gets no leading comma.
    std::string e = i ? ",\n    {\n" : "\n    {\n";
    e += "      \"image\": ";
    AppendJsonString(e, image);
    e += ",\n      \"flags\": " + FlagsToSource(r.mFlags);
    e += ",\n      \"particleLife\": " + FloatSourceText(r.mParticleLife);
    e += ",\n      \"velocityFactor\": " + FloatSourceText(r.mVelocityFactor);
    float accel[2] = {r.mAccelX, r.mAccelY};
    e += ",\n      \"acceleration\": " + FloatList(accel, 2);
    e += ",\n      \"keySplit\": " + FloatSourceText(r.mKeySplit);
    e += ",\n      \"repeat\": " + std::to_string(r.mRepeatCount);
    e += ",\n      \"keyA\": " + KeyToSource(r.mKeyA);
    e += ",\n      \"keyB\": " + KeyToSource(r.mKeyB);
    e += ",\n      \"keyC\": " + KeyToSource(r.mKeyC);
    e += ",\n      \"emitterLife\": " + FloatSourceText(r.mEmitterLife);
    e += ",\n      \"startDelay\": " + FloatSourceText(r.mStartDelay);
    e += ",\n      \"rate\": " + FloatSourceText(r.mRate100);
    e += ",\n      \"position\": " + ShapeToSource(r.mPosition);
    e += ",\n      \"velocity\": " + ShapeToSource(r.mVelocity);
    if (!AllZero(r.mUnused0)) e += ",\n      \"unused0\": \"" + Hex(r.mUnused0.data(), r.mUnused0.size()) + "\"";
    if (!AllZero(r.mUnused1)) e += ",\n      \"unused144\": \"" + Hex(r.mUnused1.data(), r.mUnused1.size()) + "\"";
    if (!AllZero(r.mUnused2)) e += ",\n      \"unused264\": \"" + Hex(r.mUnused2.data(), r.mUnused2.size()) + "\"";
    json += e + "\n    }";
  }
  // With no records the array closes on the same line, giving "[]".
  json += effect.mRecords.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return ok;
}

bool CompileEffect(const std::string& srcPath, const std::string& outPath, Diagnostics& diags) {
  SourceContext ctx(srcPath, diags);
  SourceValue doc;
  EffectFile effect;
  if (!ctx.Load(doc) || !EffectFromSource(doc, ctx, effect)) return false;
  PendingFile out{outPath, {}};
  std::string error;
  if (!WriteEffectFile(effect, out.mBytes, error) || !WriteFilesAtomically({out}, error)) {
    diags.Error(srcPath, 0, error);
    return false;
  }
  return true;
}

// Read and binary-format errors are reported against the input, write errors against the output;
// nothing is written when EffectToSource reported an error.
bool DecompileEffect(const std::string& inPath, const std::string& outPath, Diagnostics& diags) {
  std::vector<uint8_t> bytes;
  std::string error;
  EffectFile effect;
  if (!ReadFileBytes(inPath, bytes, error)) {
    diags.Error(inPath, 0, error);
    return false;
  }
  if (!ReadEffectFile(bytes, effect, error)) {
    diags.Error(inPath, 0, error);
    return false;
  }
  PendingFile out{outPath, {}};
  std::string json;
  if (!EffectToSource(effect, inPath, diags, json)) return false;
  out.mBytes.assign(json.begin(), json.end());
  if (!WriteFilesAtomically({out}, error)) {
    diags.Error(outPath, 0, error);
    return false;
  }
  return true;
}

}  // namespace Kivo
