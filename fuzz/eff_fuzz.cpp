// Fuzzes the effect file reader and the effect source conversion: any input either fails
// with a message or reads into records that survive write -> read and, when they have a
// source form, decompile -> compile byte for byte.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/scene/formats/effect_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::EffectFile effect;
  std::string error;
  if (!Kivo::ReadEffectFile(std::span<const uint8_t>(data, size), effect, error)) {
    if (error.empty()) abort();
    return 0;
  }
  std::vector<uint8_t> once, twice;
  Kivo::EffectFile back;
  if (!Kivo::WriteEffectFile(effect, once, error) || !Kivo::ReadEffectFile(once, back, error) ||
      !Kivo::WriteEffectFile(back, twice, error) || once != twice) {
    abort();
  }
  Kivo::Diagnostics diags;
  std::string json;
  if (!Kivo::EffectToSource(effect, "fuzz.eff", diags, json)) return 0;  // path without a UTF-8 form
  Kivo::SourceValue doc;
  int line = 0;
  if (!Kivo::ParseSource(json, doc, line, error)) abort();  // the decompiler writes valid JSON
  Kivo::SourceContext ctx("fuzz.json", diags);
  Kivo::EffectFile compiled;
  if (!Kivo::EffectFromSource(doc, ctx, compiled)) {
    // Only a record without the "alive" flag is refused by the compiler.
    for (const Kivo::EmitterRecord& r : effect.mRecords) {
      if (!(r.mFlags & Kivo::kParticleAlive)) return 0;
    }
    abort();
  }
  std::vector<uint8_t> again;
  if (!Kivo::WriteEffectFile(compiled, again, error) || again != once) abort();
  return 0;
}
