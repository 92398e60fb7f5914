// WAV reading and writing (plain files and the decoded-sound cache layout).
#include <cstring>

#include "engine/audio/sound_codecs.h"

namespace Kivo {
namespace {

// Little-endian readers; callers guarantee that the bytes are inside the span.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Only the low 16 bits of x are written, low byte first.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xffff);
  Put16(v, x >> 16);
}
// Four bytes appended one by one: GCC 12 misreads a four-byte range insert into an empty
// vector as an overflow (-Wstringop-overflow), which warnings-as-errors builds reject.
void PutTag(std::vector<uint8_t>& v, const char* tag) {
  // Copies exactly four characters; the tag's terminator is never written.
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// Returns false so that callers can write return Fail(...). A null error is skipped.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool DecodeWav(std::span<const uint8_t> bytes, PcmSound* out, WavDependency* dependency,
               std::string* error) {
  // Resets the dependency so that a failing file, or one with no dep chunk, reports present =
  // false.
  if (dependency) *dependency = WavDependency{};
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
      memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF/WAVE file");
  }
  // These defaults are used when a data chunk comes before any fmt chunk.
  PcmFormat format;  // defaults: mono, 22050 Hz, 16 bits
  uint8_t key = 0;
  size_t pos = 12;
  // pos never passes bytes.size(): each chunk was checked to fit, and the pad is skipped only
  // below the end. The subtraction therefore cannot wrap.
  while (bytes.size() - pos >= 8) {
    const uint8_t* head = bytes.data() + pos;
    const uint32_t size = Le32(head + 4);
    pos += 8;
    const size_t avail = bytes.size() - pos;
    const uint8_t* body = bytes.data() + pos;
    if (memcmp(head, "data", 4) == 0) {
      // A data chunk must fit completely. It is checked before the format, and its odd-size pad is
      // never examined.
      if (size > avail) return Fail(error, "the data chunk is truncated");
      if (!format.IsPlayable()) return Fail(error, "unsupported channel count, sample size or rate");
      // A trailing partial frame is dropped. For example, 16-bit stereo has BlockAlign 4, so size
      // 1023 keeps 1020 bytes.
      const size_t whole = size - size % static_cast<size_t>(format.BlockAlign());
      out->format = format;
      out->data.assign(body, body + whole);
      // The XOR runs after truncation, only over the kept sample bytes.
      if (key != 0) {
        for (uint8_t& b : out->data) b ^= key;
      }
      return true;
    }
    if (size > avail) return Fail(error, "a chunk runs past the end of the file");
    if (memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) return Fail(error, "the fmt chunk is too short");
      if (Le16(body) != 1) return Fail(error, "not PCM (format tag is not 1)");
      format.channels = Le16(body + 2);
      // The top bit is masked off so that the rate stays a non-negative int.
      format.sampleRate = static_cast<int>(Le32(body + 4) & 0x7fffffff);
      format.bitsPerSample = Le16(body + 14);
    } else if (memcmp(head, "dep ", 4) == 0) {
      if (size < 2) return Fail(error, "the dep chunk is too short");
      const size_t n = Le16(body);
      // The body holds a 2-byte length, n name bytes and an 8-byte time, so n + 10 must fit in
      // size.
      if (n + 10 > size) return Fail(error, "the dep chunk is inconsistent");
      if (dependency) {
        dependency->present = true;
        // Names longer than 255 bytes are cut, but the time is still read after the full n bytes.
        dependency->sourceName.assign(reinterpret_cast<const char*>(body + 2), n < 255 ? n : 255);
        uint64_t t = 0;
        // Builds the 64-bit time little-endian, starting from its most significant byte.
        for (int i = 7; i >= 0; --i) t = t << 8 | body[2 + n + i];
        dependency->fileTime = t;
      }
    } else if (memcmp(head, "xor ", 4) == 0) {
      // An empty xor chunk keeps the current key. The last xor chunk before data wins.
      if (size >= 1) key = body[0];
    }
    pos += size;
    // RIFF pads odd chunks with a zero byte; our own cache writer does not, and no tag
    // starts with a zero byte, so a zero here is a pad.
    if ((size & 1) && pos < bytes.size() && bytes[pos] == 0) ++pos;
  }
  // Reached when fewer than 8 bytes remain and no data chunk was seen.
  return Fail(error, "no data chunk");
}

std::vector<uint8_t> EncodeWav(const PcmSound& sound, const WavDependency* dependency,
                               uint8_t key) {
  const PcmFormat& f = sound.format;
  const uint32_t dataLen = static_cast<uint32_t>(sound.data.size());
  // The name is capped at 65535 bytes so that its length fits the 16-bit field.
  const std::string name = dependency ? dependency->sourceName.substr(0, 0xffff) : "";
  // The dep header (8) plus name plus 10, then the xor header (8) plus its key byte. This value
  // only sizes the reserve.
  const uint32_t extra = dependency ? static_cast<uint32_t>(8 + name.size() + 10 + 8 + 1) : 0;
  std::vector<uint8_t> v;
  v.reserve(44 + extra + dataLen);
  PutTag(v, "RIFF");
  Put32(v, dataLen + 36);  // the cache layout's size field counts fmt + data only
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, static_cast<uint32_t>(f.channels));
  Put32(v, static_cast<uint32_t>(f.sampleRate));
  // Byte rate = rate × BlockAlign; for example, 22050 Hz 16-bit stereo gives 88200.
  Put32(v, static_cast<uint32_t>(f.sampleRate) * static_cast<uint32_t>(f.BlockAlign()));
  Put16(v, static_cast<uint32_t>(f.BlockAlign()));
  Put16(v, static_cast<uint32_t>(f.bitsPerSample));
  if (dependency) {
    PutTag(v, "dep ");
    Put32(v, static_cast<uint32_t>(name.size() + 10));
    Put16(v, static_cast<uint32_t>(name.size()));
    v.insert(v.end(), name.begin(), name.end());
    // Low word first, then high word, matching the decoder's little-endian read.
    Put32(v, static_cast<uint32_t>(dependency->fileTime));
    Put32(v, static_cast<uint32_t>(dependency->fileTime >> 32));
    PutTag(v, "xor ");
    Put32(v, 1);
    v.push_back(key);
  } else {
    // With no xor chunk written, a reader uses key 0, so the samples must stay unmasked.
    key = 0;
  }
  PutTag(v, "data");
  Put32(v, dataLen);
  // Marks the first sample byte so that only samples are XOR-ed and the headers are left alone.
  const size_t start = v.size();
  v.insert(v.end(), sound.data.begin(), sound.data.end());
  if (key != 0) {
    for (size_t i = start; i < v.size(); ++i) v[i] ^= key;
  }
  return v;
}

}  // namespace Kivo
