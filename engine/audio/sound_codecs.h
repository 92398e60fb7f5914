// Sample file codecs: WAV (plain and the decoded-sound cache layout), Ogg Vorbis and AU,
// all parsed from bytes already in memory. None of them reads outside the span it is
// given or allocates more than the input's own sizes allow; bad input returns false
// with a short reason in *error (error may be null).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/openal/audio_device.h"

namespace Kivo {

// Decoded PCM: interleaved, 8-bit unsigned or 16-bit signed little-endian; data holds a
// whole number of frames.
struct PcmSound {
  PcmFormat format;
  std::vector<uint8_t> data;

  size_t FrameCount() const { return data.size() / static_cast<size_t>(format.BlockAlign()); }
};

// The "dep " chunk of a cache file: the source the samples were decoded from (name with
// its extension) and that source's last-write time (100 ns units since 1601, 0 = none).
struct WavDependency {
  bool present = false;
  std::string sourceName;
  uint64_t fileTime = 0;
};

// The key byte our cache writer XORs the samples with (the reader takes it from the file).
constexpr uint8_t kCacheXorKey = 0x5A;

// WAV: "RIFF" size "WAVE", then chunks. Defaults before "fmt ": mono, 22050 Hz, 16 bits,
// key 0. "fmt " must be PCM (tag 1), 1–2 channels, 8 or 16 bits; "xor " gives the key;
// "dep " fills *dependency (may be null); "data" ends the parse and must be complete.
bool DecodeWav(std::span<const uint8_t> bytes, PcmSound* out, WavDependency* dependency,
               std::string* error);

// Encodes a RIFF/WAVE file: "fmt ", then (when dependency is given) "dep " and "xor "
// with `key`, then "data" with every byte XOR-ed with the key. Without a dependency the
// result is a plain WAV (key not used).
std::vector<uint8_t> EncodeWav(const PcmSound& sound, const WavDependency* dependency,
                               uint8_t key);

// Ogg Vorbis: decoded completely into 16-bit PCM (1 or 2 channels); fails when the
// stream ends before its announced length or is longer than kMaxDecodedBytes.
bool DecodeOgg(std::span<const uint8_t> bytes, PcmSound* out, std::string* error);

// AU: ".snd", then big-endian data offset, data size, encoding, rate, channels.
// Encoding 1 (8-bit µ-law) expands to 16 bits; encoding 2 (8-bit signed linear) becomes
// 8-bit unsigned PCM. A data size of 0xFFFFFFFF means "to the end of the file".
bool DecodeAu(std::span<const uint8_t> bytes, PcmSound* out, std::string* error);

// µ-law byte → 16-bit sample.
int16_t MulawToLinear(uint8_t b);

// Upper bound on decoded sample bytes for one sound (one hour of 48 kHz stereo 16-bit
// is about 660 MiB; sound effects are far below this).
constexpr size_t kMaxDecodedBytes = size_t{256} << 20;

}  // namespace Kivo
