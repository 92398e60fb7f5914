// Feeds arbitrary bytes to the WAV reader (plain files and the decoded-sound cache
// layout); a parse that succeeds must describe whole frames of a playable format.
#include <cstdint>
#include <cstdlib>

#include "engine/audio/sound_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::PcmSound sound;
  Kivo::WavDependency dep;
  std::string error;
  if (Kivo::DecodeWav(std::span(data, size), &sound, &dep, &error)) {
    if (!sound.format.IsPlayable()) abort();
    if (sound.data.size() % static_cast<size_t>(sound.format.BlockAlign()) != 0) abort();
    if (sound.data.size() > size) abort();
    // What we write must read back the same.
    Kivo::PcmSound back;
    if (!Kivo::DecodeWav(Kivo::EncodeWav(sound, &dep, Kivo::kCacheXorKey), &back, nullptr, nullptr) ||
        back.data != sound.data) {
      abort();
    }
  }
  return 0;
}
