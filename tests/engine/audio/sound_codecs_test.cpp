/*
 * Tests the sound decoders on byte buffers: WAV with its cache layout of dep and xor chunks, AU
 * with μ-law and 8-bit linear samples, and Ogg on real files. Helpers build little-endian WAV
 * pieces and big-endian AU headers by hand. Every malformed input must make the decoder return
 * false with an error message.
 */
#include "engine/audio/sound_codecs.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_test_util.h"

namespace Kivo {
namespace {

using test::MakeSine;

// Little-endian, the byte order of WAV fields.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more) {
  v.insert(v.end(), more.begin(), more.end());
}

void AppendTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

TEST(WavCodec, CacheLayoutRoundTripsWithDependencyAndKey) {
  PcmSound sine = MakeSine(440, 0.01, 22050);
  // Fields in order: present, source name and source file time.
  WavDependency dep{true, "data/sound/click.ogg", 0x0123456789ABCDEFull};
  const std::vector<uint8_t> file = EncodeWav(sine, &dep, kCacheXorKey);

  // Chunk order and sizes of the cache layout.
  ASSERT_GE(file.size(), 44u);
  // A 12-byte RIFF header plus a 24-byte fmt chunk puts the dep chunk at offset 36.
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "dep ");
  // The dep chunk is an 8-byte chunk header, a 2-byte name length, the name and an 8-byte file
  // time. The xor chunk after it carries its 1-byte key after its own header, and the samples
  // start 8 bytes after that, behind the data chunk header.
  const size_t xorAt = 36 + 8 + 2 + dep.sourceName.size() + 8;
  EXPECT_EQ(std::string(file.begin() + xorAt, file.begin() + xorAt + 4), "xor ");
  EXPECT_EQ(file[xorAt + 8], kCacheXorKey);
  const size_t dataAt = xorAt + 9 + 8;
  EXPECT_EQ(file[dataAt], uint8_t(sine.data[0] ^ kCacheXorKey)) << "samples are stored XOR-ed";
  // The low three bytes of the RIFF size equal the data size plus 36, as in a plain WAV, so the
  // dep and xor chunks are left out of it.
  EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16, int(sine.data.size() + 36));

  PcmSound back;
  WavDependency backDep;
  std::string error;
  ASSERT_TRUE(DecodeWav(file, &back, &backDep, &error)) << error;
  EXPECT_EQ(back.data, sine.data);
  EXPECT_EQ(back.format.sampleRate, 22050);
  EXPECT_EQ(back.format.channels, 1);
  EXPECT_TRUE(backDep.present);
  EXPECT_EQ(backDep.sourceName, dep.sourceName);
  EXPECT_EQ(backDep.fileTime, dep.fileTime);

  // Without a dependency: a plain WAV, samples as they are.
  const std::vector<uint8_t> plain = EncodeWav(sine, nullptr, kCacheXorKey);
  // Without a dependency the key is not applied: 44 header bytes followed by the raw samples.
  EXPECT_EQ(plain.size(), 44 + sine.data.size());
  ASSERT_TRUE(DecodeWav(plain, &back, &backDep, &error)) << error;
  EXPECT_FALSE(backDep.present);
  EXPECT_EQ(back.data, sine.data);
}

TEST(WavCodec, DefaultsApplyWithoutFmtAndOddChunksArePadded) {
  // No fmt chunk: mono 16-bit 22050 Hz. An odd-sized chunk followed by its pad byte.
  std::vector<uint8_t> f;
  AppendTag(f, "RIFF");
  // A RIFF size of 0 still decodes, so that field is not checked against the file.
  Append(f, Le32(0));
  AppendTag(f, "WAVE");
  AppendTag(f, "LIST");
  // Size 3 plus one pad byte: the reader must skip 4 bytes to reach the data chunk.
  Append(f, Le32(3));
  Append(f, {'a', 'b', 'c', 0});
  AppendTag(f, "data");
  Append(f, Le32(5));  // 2.5 frames: the half frame is dropped
  Append(f, {1, 2, 3, 4, 5});
  PcmSound s;
  std::string error;
  ASSERT_TRUE(DecodeWav(f, &s, nullptr, &error)) << error;
  EXPECT_EQ(s.format.sampleRate, 22050);
  EXPECT_EQ(s.format.bitsPerSample, 16);
  EXPECT_EQ(s.data, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(WavCodec, BadFilesFailWithoutReadingPastTheEnd) {
  // A plain WAV with a 44-byte header. with() overwrites the standard fields: fmt size at 16,
  // format tag at 20, channels at 22, rate at 24, bits at 34 and data size at 40.
  const std::vector<uint8_t> good = EncodeWav(MakeSine(440, 0.01), nullptr, 0);
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"not RIFF", with(0, {'R', 'I', 'F', 'X'})},
      {"not WAVE", with(8, {'A', 'V', 'I', ' '})},
      {"float format", with(20, {3, 0})},
      {"six channels", with(22, {6, 0})},
      {"24-bit samples", with(34, {24, 0})},
      {"zero rate", with(24, {0, 0, 0, 0})},
      {"rate beyond any device", with(24, {0xff, 0xff, 0xff, 0x7f})},
      {"fmt chunk too short", with(16, {8, 0, 0, 0})},
      {"chunk size past the end", with(16, {0xff, 0xff, 0xff, 0x7f})},
      {"data truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"data size huge", with(40, {0xff, 0xff, 0xff, 0xff})},
  };
  for (const Case& c : cases) {
    PcmSound s;
    std::string error;
    EXPECT_FALSE(DecodeWav(c.file, &s, nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A dep chunk whose name length runs past the chunk.
  WavDependency dep{true, "x.ogg", 1};
  std::vector<uint8_t> cached = EncodeWav(MakeSine(440, 0.01), &dep, 7);
  // Byte 44 is the low byte of the dep name length (chunk at 36 plus its 8-byte header); 200 runs
  // far past the 5-byte name.
  cached[44] = 200;
  PcmSound s;
  EXPECT_FALSE(DecodeWav(cached, &s, nullptr, nullptr));
}

// After the magic come big-endian offset, data size, encoding, rate 8000 and channels. The default
// size 0xfffffffe is replaced by the sample count, and resize pads the header out to the offset.
std::vector<uint8_t> AuFile(uint32_t encoding, uint32_t channels, std::vector<uint8_t> samples,
                            uint32_t size = 0xfffffffe, uint32_t offset = 24) {
  std::vector<uint8_t> f = {'.', 's', 'n', 'd'};
  for (uint32_t v : {offset, size == 0xfffffffe ? uint32_t(samples.size()) : size, encoding,
                     uint32_t(8000), channels}) {
    Append(f, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  }
  f.resize(offset, 0);
  Append(f, samples);
  return f;
}

TEST(AuCodec, MulawExpandsTo16BitWithSignFromTheTopBit) {
  EXPECT_EQ(MulawToLinear(0xFF), 0);
  EXPECT_EQ(MulawToLinear(0x7F), 0);
  EXPECT_EQ(MulawToLinear(0xF0), 120);   // 4 × (510 − 480)
  EXPECT_EQ(MulawToLinear(0x70), -120);
  EXPECT_EQ(MulawToLinear(0x81), 30592);  // 4 × (40672 − 256 × 129)
  // The loudest code continues its segment instead of dropping to a quiet value.
  EXPECT_EQ(MulawToLinear(0x80), 31616);
  EXPECT_EQ(MulawToLinear(0x00), -31616);
  // Magnitude falls monotonically from code 0x80 to 0xFF.
  for (int b = 0x81; b <= 0xFF; ++b) {
    EXPECT_LE(MulawToLinear(uint8_t(b)), MulawToLinear(uint8_t(b - 1))) << "code " << b;
  }

  PcmSound s;
  std::string error;
  // Encoding 1 is μ-law: the second sample 0x70 comes out as −120 in little-endian bytes 2 and 3.
  ASSERT_TRUE(DecodeAu(AuFile(1, 1, {0xF0, 0x70, 0xFF}), &s, &error)) << error;
  EXPECT_EQ(s.format.bitsPerSample, 16);
  EXPECT_EQ(s.format.sampleRate, 8000);
  ASSERT_EQ(s.data.size(), 6u);
  EXPECT_EQ(int16_t(s.data[2] | s.data[3] << 8), -120);
}

TEST(AuCodec, LinearEightBitBecomesUnsigned) {
  PcmSound s;
  std::string error;
  // Encoding 2 is signed 8-bit, and flipping the top bit makes it unsigned: 0x00→0x80, 0x7F→0xFF,
  // 0x80→0x00 and 0xFF→0x7F.
  ASSERT_TRUE(DecodeAu(AuFile(2, 2, {0x00, 0x7F, 0x80, 0xFF}), &s, &error)) << error;
  EXPECT_EQ(s.format.bitsPerSample, 8);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.data, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
  // Unknown size (all ones) means "to the end of the file".
  ASSERT_TRUE(DecodeAu(AuFile(2, 1, {1, 2, 3}, 0xffffffff), &s, &error)) << error;
  EXPECT_EQ(s.data.size(), 3u);
}

TEST(AuCodec, BadFilesFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"short header", {'.', 's', 'n', 'd', 0, 0, 0, 24}},
      {"wrong magic", {'.', 's', 'n', 'x', 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 1}},
      {"16-bit encoding", AuFile(3, 1, {0, 0})},
      {"no channels", AuFile(1, 0, {0})},
      {"three channels", AuFile(1, 3, {0, 0, 0})},
      {"size past the end", AuFile(1, 1, {1, 2}, 3)},
      {"offset past the end", AuFile(1, 1, {1, 2}, 2, 24) /* patched below */},
  };
  // Byte 7 is the low byte of the big-endian data offset, and 200 points past the 26-byte file.
  cases[6].file[7] = 200;
  for (const Case& c : cases) {
    PcmSound s;
    std::string error;
    EXPECT_FALSE(DecodeAu(c.file, &s, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(OggCodec, DecodesTheWholeStream) {
  const std::vector<uint8_t> ogg = test::ReadBytes(test::TestData("tone440.ogg"));
  ASSERT_FALSE(ogg.empty());
  PcmSound s;
  std::string error;
  ASSERT_TRUE(DecodeOgg(ogg, &s, &error)) << error;
  EXPECT_EQ(s.format.channels, 1);
  EXPECT_EQ(s.format.sampleRate, 22050);
  EXPECT_EQ(s.format.bitsPerSample, 16);
  EXPECT_EQ(s.FrameCount(), 22050u) << "one second at 22050 Hz";

  const std::vector<uint8_t> stereo = test::ReadBytes(test::TestData("stereo_short.ogg"));
  ASSERT_TRUE(DecodeOgg(stereo, &s, &error)) << error;
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.FrameCount(), 22050u) << "half a second at 44100 Hz";
}

TEST(OggCodec, TruncatedOrCorruptStreamsFailCleanly) {
  const std::vector<uint8_t> ogg = test::ReadBytes(test::TestData("tone440.ogg"));
  ASSERT_GT(ogg.size(), 200u);
  PcmSound s;
  std::string error;
  // 27 bytes is the fixed part of an Ogg page header; none of these cuts may decode.
  for (size_t keep : {size_t{0}, size_t{4}, size_t{27}, size_t{100}}) {
    EXPECT_FALSE(DecodeOgg(std::span(ogg.data(), keep), &s, &error)) << "kept " << keep;
  }
  // Cut in the audio pages: either a clean failure or a shorter sound, never more data
  // than the whole file holds.
  for (size_t keep : {ogg.size() / 2, ogg.size() - 1}) {
    if (DecodeOgg(std::span(ogg.data(), keep), &s, &error)) {
      EXPECT_LT(s.FrameCount(), 22050u) << "kept " << keep;
    }
  }
  std::vector<uint8_t> garbled = ogg;
  // Flips bits in every seventh byte from offset 60 on. The decoder may fail or return audio, but
  // never more than the full 22050 frames.
  for (size_t i = 60; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
  if (DecodeOgg(garbled, &s, &error)) {
    EXPECT_LE(s.FrameCount(), 22050u);
  }
}

}  // namespace
}  // namespace Kivo
