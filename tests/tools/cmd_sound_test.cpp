// kivo-tool sound render / music render, run end to end on generated WAV samples and a
// small Ogg Vorbis fixture; the written WAV is read back and its level, pan, pitch and
// length checked.
#include <gtest/gtest.h>

#include "tools/tool_runner.h"
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

constexpr int kRate = 44100;

using RunResult = Kivo::test::ToolRun;

RunResult RunTool(const std::string& args) { return Kivo::test::RunKivoTool(args); }

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xffff);
  Put16(v, x >> 16);
}
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// A plain mono 16-bit WAV of a sine: `seconds` at `hz`, peak `amplitude`.
std::vector<uint8_t> SineWav(double hz, double seconds, double amplitude = 16000) {
  const auto frames = static_cast<uint32_t>(seconds * kRate);
  std::vector<uint8_t> v;
  PutTag(v, "RIFF");
  Put32(v, 36 + frames * 2);
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, 1);
  Put32(v, kRate);
  Put32(v, kRate * 2);
  Put16(v, 2);
  Put16(v, 16);
  PutTag(v, "data");
  Put32(v, frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    Put16(v, static_cast<uint16_t>(static_cast<int16_t>(
                 std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)))));
  }
  return v;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The tool's output: 44100 Hz 16-bit stereo. Empty (with a test failure) otherwise.
struct Rendered {
  std::vector<int16_t> lr;  // interleaved left, right
  size_t Frames() const { return lr.size() / 2; }
};

Rendered ReadOutput(const std::string& path) {
  Rendered r;
  const std::vector<uint8_t> b = ReadBytes(path);
  auto le16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0) {
    ADD_FAILURE() << path << " is not a RIFF/WAVE file";
    return r;
  }
  for (size_t pos = 12; pos + 8 <= b.size();) {
    const uint32_t size = le32(pos + 4);
    if (memcmp(b.data() + pos, "fmt ", 4) == 0) {
      EXPECT_EQ(le16(pos + 8), 1u) << "PCM";
      EXPECT_EQ(le16(pos + 10), 2u) << "stereo";
      EXPECT_EQ(le32(pos + 12), uint32_t{kRate});
      EXPECT_EQ(le16(pos + 22), 16u);
    } else if (memcmp(b.data() + pos, "data", 4) == 0) {
      EXPECT_LE(size_t{size}, b.size() - pos - 8) << "data chunk runs past the file";
      const size_t n = std::min<size_t>(size, b.size() - pos - 8) / 2;
      r.lr.resize(n);
      for (size_t i = 0; i < n; ++i) r.lr[i] = static_cast<int16_t>(le16(pos + 8 + 2 * i));
      return r;
    }
    pos += 8 + size + (size & 1);
  }
  ADD_FAILURE() << path << " has no data chunk";
  return r;
}

struct Levels {
  double left = 0;
  double right = 0;
};

// RMS per channel over frames [from, to).
Levels Rms(const Rendered& r, size_t from, size_t to) {
  double l = 0, rr = 0;
  for (size_t i = from; i < to; ++i) {
    l += double(r.lr[2 * i]) * r.lr[2 * i];
    rr += double(r.lr[2 * i + 1]) * r.lr[2 * i + 1];
  }
  const double n = double(to - from);
  return {std::sqrt(l / n), std::sqrt(rr / n)};
}

// Upward zero crossings of the louder channel over frames [from, to).
int ZeroCrossings(const Rendered& r, size_t from, size_t to) {
  const Levels lv = Rms(r, from, to);
  const int ch = lv.left >= lv.right ? 0 : 1;
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (r.lr[2 * (i - 1) + ch] < 0 && r.lr[2 * i + ch] >= 0) ++count;
  }
  return count;
}

class SoundToolTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(dir.File("sine.wav"), SineWav(441, 0.5)); }

  // Renders dir/`input` with `options` to a fresh output and reads it back.
  Rendered Render(const std::string& command, const std::string& input,
                  const std::string& options) {
    const std::string out = dir.File("out" + std::to_string(++outputs) + ".wav");
    const RunResult r =
        RunTool(command + " " + input + " " + out + (options.empty() ? "" : " " + options));
    EXPECT_EQ(r.status, 0) << command << " " << options << ": " << r.out;
    return ReadOutput(out);
  }

  Kivo::test::TempDir dir;
  int outputs = 0;
};

// Full level of the 16000-peak sine in the channel a hard pan sends it to.
const double kFull = 16000 / std::sqrt(2.0);

TEST_F(SoundToolTest, SoundRenderAppliesVolumePanAndPitch) {
  const std::string sine = dir.File("sine.wav");
  struct Case {
    const char* options;
    size_t frames;   // output length
    double left;     // RMS relative to kFull
    double right;
    int crossings;   // upward zero crossings over the first 0.1 s (441 Hz → 44)
  } cases[] = {
      {"", 22050, std::sqrt(0.5), std::sqrt(0.5), 44},
      {"--volume 0.5", 22050, std::sqrt(0.5) * std::pow(10.0, -605 / 2000.0),
       std::sqrt(0.5) * std::pow(10.0, -605 / 2000.0), 44},
      {"--volume 0.04", 22050, 0.0, 0.0, 0},
      {"--pan 10000", 22050, 0.0, 1.0, 44},
      {"--pan -10000", 22050, 1.0, 0.0, 44},
      {"--pan -5000", 22050, std::cos(M_PI / 8), std::sin(M_PI / 8), 44},
      {"--pitch 12", 11025, std::sqrt(0.5), std::sqrt(0.5), 88},
      {"--pitch -12 --ms 100", 4410, std::sqrt(0.5), std::sqrt(0.5), 22},
      {"--ms 250", 11025, std::sqrt(0.5), std::sqrt(0.5), 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Rendered r = Render("sound render", sine, c.options);
    ASSERT_EQ(r.Frames(), c.frames);
    const Levels lv = Rms(r, 441, 4410);
    EXPECT_NEAR(lv.left / kFull, c.left, 0.005);
    EXPECT_NEAR(lv.right / kFull, c.right, 0.005);
    if (c.left == 0.0) {
      EXPECT_EQ(lv.left, 0.0) << "silent means silent";
    }
    if (c.right == 0.0) {
      EXPECT_EQ(lv.right, 0.0);
    }
    if (c.crossings > 0) {
      EXPECT_NEAR(ZeroCrossings(r, 0, 4410), c.crossings, 1);
    }
  }
  // −6.05 dB stated directly, as a listener would compare the two files.
  const double full = Rms(Render("sound render", sine, ""), 441, 4410).left;
  const double half = Rms(Render("sound render", sine, "--volume 0.5"), 441, 4410).left;
  EXPECT_NEAR(20 * std::log10(half / full), -6.05, 0.05);
}

TEST_F(SoundToolTest, OggSamplesAndMusicFadeIn) {
  // tone440.ogg: one second of 440 Hz, mono, 22050 Hz.
  const std::string ogg = dir.File("tone.ogg");
  WriteBytes(ogg, ReadBytes(std::string(KIVO_TEST_DATA_DIR) + "/audio/tone440.ogg"));

  const Rendered sound = Render("sound render", ogg, "");
  ASSERT_EQ(sound.Frames(), size_t{kRate}) << "the whole sample, resampled to 44100 Hz";
  EXPECT_NEAR(ZeroCrossings(sound, 0, kRate), 440, 2);
  const Levels centre = Rms(sound, 4410, 39690);
  EXPECT_GT(centre.left, 1000.0);
  EXPECT_NEAR(centre.left, centre.right, 1.0);
  EXPECT_NEAR(ZeroCrossings(Render("sound render", ogg, "--pitch 12 --ms 200"), 0, 8820), 176, 2);

  // Fade in at 0.02 per update (100 updates per second): silent at first, full after
  // 50 updates (0.5 s) and level from then on. The device ramps each gain change over
  // a few ms, so the rise is checked window by window after it.
  const Rendered music = Render("music render", ogg, "--fade-in 0.02 --ms 800");
  ASSERT_EQ(music.Frames(), size_t{kRate} * 8 / 10);
  const size_t update = kRate / 100;
  const double full = Rms(music, 60 * update, 80 * update).left;
  ASSERT_GT(full, 1000.0);
  EXPECT_LT(Rms(music, 0, update).left, full * 0.03) << "starts from silence";
  double previous = 0;
  for (int u = 5; u <= 45; u += 10) {
    const double level = Rms(music, u * update, (u + 1) * update).left;
    EXPECT_GT(level, previous) << "rising at update " << u;
    EXPECT_LT(level, full * 0.98) << "not yet full at update " << u;
    previous = level;
  }
  EXPECT_NEAR(Rms(music, 25 * update, 26 * update).left / full, 0.5, 0.06) << "half way";
  // 50 ms windows hold whole-ish numbers of cycles, so the RMS itself is steady.
  for (int u = 55; u < 80; u += 5) {
    EXPECT_NEAR(Rms(music, u * update, (u + 5) * update).left / full, 1.0, 0.01)
        << "full from update 50 on, updates " << u << "…" << u + 5;
  }
  // Without a fade the track plays at full level from the start; a mono track sits in
  // the centre at equal power, like a centred effect.
  const Rendered plain = Render("music render", ogg, "--ms 500");
  const Levels steady = Rms(plain, 4410, 22050);
  EXPECT_NEAR(Rms(plain, update, 10 * update).left / full, 1.0, 0.02);
  EXPECT_NEAR(steady.left, steady.right, 1.0);
  const double hardLeft = Rms(Render("sound render", ogg, "--pan -10000"), 4410, 22050).left;
  EXPECT_NEAR(steady.left / hardLeft, std::sqrt(0.5), 0.005);
  EXPECT_NEAR(centre.left / hardLeft, std::sqrt(0.5), 0.005);
}

TEST_F(SoundToolTest, BadInputFailsWithAMessageAndWritesNothing) {
  const std::vector<uint8_t> wav = SineWav(441, 0.1);
  WriteBytes(dir.File("truncated.wav"), std::vector<uint8_t>(wav.begin(), wav.begin() + 100));
  std::vector<uint8_t> notPcm = wav;
  notPcm[20] = 3;  // format tag 3: not integer PCM
  WriteBytes(dir.File("float.wav"), notPcm);
  WriteBytes(dir.File("noise.wav"), std::vector<uint8_t>(64, 0x5A));
  const std::vector<uint8_t> ogg = ReadBytes(std::string(KIVO_TEST_DATA_DIR) + "/audio/tone440.ogg");
  ASSERT_GT(ogg.size(), 200u);
  WriteBytes(dir.File("cut.ogg"), std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100));
  WriteBytes(dir.File("bad.au"), {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 1, 0, 0, 0, 0, 1,
                                  0, 0, 0x1f, 0x40, 0, 0, 0, 1, 0x80, 0x80});

  struct Case {
    const char* command;
    const char* input;
  } cases[] = {
      {"sound render", "missing.wav"}, {"sound render", "truncated.wav"},
      {"sound render", "float.wav"},   {"sound render", "noise.wav"},
      {"sound render", "cut.ogg"},     {"sound render", "bad.au"},
      {"music render", "missing.ogg"}, {"music render", "cut.ogg"},
  };
  const std::string out = dir.File("out.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.input);
    WriteBytes(out, {'k', 'e', 'e', 'p'});
    const RunResult r = RunTool(std::string(c.command) + " " + dir.File(c.input) + " " + out);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.input), std::string::npos) << "the message names the file: " << r.out;
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}))
        << "a failed render leaves the output alone";
  }

  // An output that cannot be written: a clear failure, no stray file.
  const RunResult noDir = RunTool("sound render " + dir.File("sine.wav") + " " +
                                  dir.File("no/such/dir/out.wav"));
  EXPECT_EQ(noDir.status, 1);
  EXPECT_NE(noDir.out.find("out.wav"), std::string::npos) << noDir.out;

  // Bad usage is exit 2.
  for (const char* args : {"sound render", "sound render a.wav", "sound render a.wav b.wav --volume x",
                           "sound render a.wav b.wav --pan 20000", "music render a.ogg b.wav --fade-in -1",
                           "sound render a.wav b.wav --bogus 1"}) {
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
  }
}

}  // namespace
