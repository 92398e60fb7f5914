// Feeds arbitrary bytes to the AU reader; a success must never promise more samples
// than the input holds.
#include <cstdint>
#include <cstdlib>

#include "engine/audio/sound_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::PcmSound sound;
  std::string error;
  if (Kivo::DecodeAu(std::span(data, size), &sound, &error)) {
    if (!sound.format.IsPlayable()) abort();
    // µ-law doubles the bytes, linear keeps them; the header takes at least 24.
    if (sound.data.size() > 2 * (size - 24)) abort();
  }
  return 0;
}
