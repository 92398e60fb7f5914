// Ogg Vorbis decoding from memory with libvorbisfile.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/sound_codecs.h"

namespace Kivo {
namespace {

// Read position over a borrowed byte span, used as the libvorbisfile data source.
struct MemoryStream {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

// Returns whole items like fread: size 4, count 10 with 6 bytes left copies one item. Size 0
// returns early to avoid division by zero.
size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t left = s->bytes.size() - s->pos;
  const size_t n = std::min(count, left / size);
  memcpy(ptr, s->bytes.data() + s->pos, n * size);
  s->pos += n * size;
  return n;
}

// SEEK_SET uses base 0; a target before the start or past the end returns -1 and leaves the
// position unchanged.
int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->pos);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(s->bytes.size());
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(s->bytes.size())) return -1;
  s->pos = static_cast<size_t>(target);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool DecodeOgg(std::span<const uint8_t> bytes, PcmSound* out, std::string* error) {
  MemoryStream stream{bytes, 0};
  // No close callback: the stream lives on this stack frame.
  const ov_callbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
  OggVorbis_File vf;
  if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) {
    return Fail(error, "not a readable Ogg Vorbis stream");
  }
  // Every return after a successful open clears the decoder through this destructor.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};
  const vorbis_info* info = ov_info(&vf, -1);
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 ||
      info->rate > PcmFormat::kMaxSampleRate) {
    return Fail(error, "unsupported Ogg Vorbis channel count or rate");
  }
  // Only single-stream files are accepted, so the format read from ov_info matches all decoded
  // data.
  if (ov_streams(&vf) != 1) return Fail(error, "chained Ogg streams are not supported");
  if (total <= 0) return Fail(error, "the Ogg Vorbis stream is empty");
  // 16-bit samples: a stereo frame is 4 bytes.
  const size_t frameBytes = static_cast<size_t>(info->channels) * 2;
  // Comparing against a quotient keeps total × frameBytes from overflowing.
  if (static_cast<uint64_t>(total) > kMaxDecodedBytes / frameBytes) {
    return Fail(error, "the Ogg Vorbis stream is too long");
  }
  const size_t want = static_cast<size_t>(total) * frameBytes;
  out->format = PcmFormat{info->channels, 16, static_cast<int>(info->rate)};
  // Decode straight into the output, growing it with the decoded data rather than
  // trusting the announced length up front.
  size_t got = 0;
  // Starts at the lesser of the announced size and 16 × the input size (at least 64 KiB): a 10 KB
  // file announcing 1 MB begins at 160 KB and doubles as data arrives.
  out->data.resize(std::min(want, std::max<size_t>(bytes.size() * 16, 65536)));
  int section = 0;
  while (got < want) {
    if (got == out->data.size()) out->data.resize(std::min(want, out->data.size() * 2));
    // Each read is capped at 1 MiB so the int cast below cannot overflow.
    const size_t room = std::min<size_t>(out->data.size() - got, 1 << 20);
    const long n = ov_read(&vf, reinterpret_cast<char*>(out->data.data() + got),
                           static_cast<int>(room), 0, 2, 1, &section);
    // A hole in the data is skipped and reading continues.
    if (n == OV_HOLE) continue;
    // Zero is end of stream and a negative value is an error; both stop decoding.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out->data.resize(got);
  // Fewer bytes than announced fails with the output cleared; more cannot occur, since each read
  // is limited to the room up to want.
  if (out->data.size() != want) {
    out->data.clear();
    return Fail(error, "the Ogg Vorbis stream ended early");
  }
  return true;
}

}  // namespace Kivo
