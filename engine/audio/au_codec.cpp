// AU (".snd") reading: 8-bit µ-law and 8-bit linear.
#include <cstring>

#include "engine/audio/sound_codecs.h"

namespace Kivo {
namespace {

// Reads a big-endian 32-bit value. Every AU header field is stored this way.
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// b | 128 folds the sign bit away, so w is 128..255. Each branch is one segment whose step doubles
// toward louder codes, and the top bit of b picks the sign. Example: 0x80 gives 40672 - 32768 =
// 7904, times 4 is 31616. 0x00 gives -31616, and 0xFF gives 0.
int16_t MulawToLinear(uint8_t b) {
  const int w = b | 128;
  int magnitude;
  if (w >= 240) magnitude = 510 - 2 * w;
  else if (w >= 224) magnitude = 988 - 4 * w;
  else if (w >= 208) magnitude = 1880 - 8 * w;
  else if (w >= 192) magnitude = (221 - w) * 16;
  else if (w >= 176) magnitude = (206 - w) * 32;
  else if (w >= 160) magnitude = 12192 - 64 * w;
  else if (w >= 144) magnitude = 22368 - 128 * w;
  else magnitude = 40672 - 256 * w;  // 128..143: 128 is the loudest code, not a quiet one
  const int sample = 4 * magnitude;
  return static_cast<int16_t>((b & 0x80) ? sample : -sample);
}

// Checks the 24-byte header, then converts the data. µ-law becomes 16-bit little-endian samples,
// and signed 8-bit becomes unsigned 8-bit. On failure, out is untouched and error holds the
// reason.
bool DecodeAu(std::span<const uint8_t> bytes, PcmSound* out, std::string* error) {
  if (bytes.size() < 24 || memcmp(bytes.data(), ".snd", 4) != 0) {
    return Fail(error, "not an AU file");
  }
  const uint32_t offset = Be32(bytes.data() + 4);
  uint32_t size = Be32(bytes.data() + 8);
  const uint32_t encoding = Be32(bytes.data() + 12);
  const uint32_t rate = Be32(bytes.data() + 16);
  const uint32_t channels = Be32(bytes.data() + 20);
  if (offset < 24 || offset > bytes.size()) return Fail(error, "the data offset is out of range");
  if (encoding != 1 && encoding != 2) return Fail(error, "unsupported AU encoding");
  if (channels < 1 || channels > 2) return Fail(error, "unsupported channel count");
  if (rate == 0 || rate > static_cast<uint32_t>(PcmFormat::kMaxSampleRate)) {
    return Fail(error, "invalid sample rate");
  }
  const size_t avail = bytes.size() - offset;
  // A size of all ones means the length is unknown, so everything after the header offset is used.
  if (size == 0xffffffffu) size = static_cast<uint32_t>(avail);
  if (size > avail) return Fail(error, "the sample data is truncated");
  // A trailing partial frame is dropped: 7 bytes in 2 channels give 3 frames, or 6 samples.
  const size_t frames = size / channels;
  const uint8_t* src = bytes.data() + offset;
  out->format.channels = static_cast<int>(channels);
  out->format.sampleRate = static_cast<int>(rate);
  if (encoding == 1) {
    out->format.bitsPerSample = 16;
    out->data.resize(frames * channels * 2);
    for (size_t i = 0; i < frames * channels; ++i) {
      const uint16_t s = static_cast<uint16_t>(MulawToLinear(src[i]));
      // The low byte is written first, so the output is little-endian.
      out->data[2 * i] = static_cast<uint8_t>(s);
      out->data[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
  } else {
    // AU linear samples are signed; 8-bit PCM for the device is unsigned.
    out->format.bitsPerSample = 8;
    out->data.resize(frames * channels);
    for (size_t i = 0; i < frames * channels; ++i) out->data[i] = src[i] ^ 0x80;
  }
  return true;
}

}  // namespace Kivo
