// The default game's music tracks and sound effects as the engine decodes them: every file
// the game names exists and decodes, tracks last two to three minutes and loop without a
// jump, and tracks and effects sit in one loudness band (ITU-R BS.1770 loudness, measured
// here independently of the build's own measurement).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/sound_codecs.h"
#include "game/scene/formats/file_io.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const fs::path kSound = fs::path(KIVO_BINARY_DIR) / "game" / "data" / "sound";

// Decoded samples as doubles in -1..1, one vector per channel.
struct Audio {
  int rate = 0;
  std::vector<std::vector<double>> channels;

  size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
  double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

Audio FromPcm(const PcmSound& pcm) {
  Audio a;
  a.rate = pcm.format.sampleRate;
  const int ch = pcm.format.channels;
  a.channels.assign(static_cast<size_t>(ch), {});
  const size_t frames = pcm.FrameCount();
  for (auto& c : a.channels) c.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < ch; ++c) {
      const size_t at = (f * static_cast<size_t>(ch) + static_cast<size_t>(c)) * 2;
      const auto v = static_cast<int16_t>(pcm.data[at] | (pcm.data[at + 1] << 8));
      a.channels[static_cast<size_t>(c)][f] = v / 32768.0;
    }
  }
  return a;
}

// Decodes data/sound/<name>.ogg through the engine's decoder; false with a message.
bool LoadSound(const std::string& name, Audio* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes((kSound / (name + ".ogg")).string(), bytes, *error)) return false;
  PcmSound pcm;
  if (!DecodeOgg(bytes, &pcm, error)) return false;
  if (pcm.format.bitsPerSample != 16) {
    *error = "decoded to " + std::to_string(pcm.format.bitsPerSample) + " bits, expected 16";
    return false;
  }
  *out = FromPcm(pcm);
  return true;
}

// One direct-form biquad section (a0 = 1).
struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0, z2 = 0;
  double Run(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two K-weighting stages of BS.1770 (high shelf, then high pass) for a sample rate.
std::vector<double> KWeighted(const std::vector<double>& x, int rate) {
  double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
  const double q1 = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / q1 + k * k;
  Biquad shelf{(vh + vb * k / q1 + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q1 + k * k) / a0,
               2 * (k * k - 1) / a0, (1 - k / q1 + k * k) / a0};
  k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
  const double q2 = 0.5003270373238773;
  a0 = 1 + k / q2 + k * k;
  Biquad highPass{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q2 + k * k) / a0};
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = highPass.Run(shelf.Run(x[i]));
  return y;
}

double Lufs(double power) { return power > 0 ? -0.691 + 10 * std::log10(power) : -HUGE_VAL; }

// Mean squares of 400 ms blocks every 100 ms, summed over channels; one block of the whole
// sound when it is shorter than 400 ms.
std::vector<double> BlockPowers(const Audio& a) {
  const size_t step = static_cast<size_t>(a.rate / 10);
  const size_t frames = a.Frames();
  std::vector<double> slices(step > 0 ? frames / step : 0, 0.0);
  std::vector<double> whole(1, 0.0);
  for (const auto& ch : a.channels) {
    const std::vector<double> k = KWeighted(ch, a.rate);
    for (size_t i = 0; i < frames; ++i) {
      if (i / step < slices.size()) slices[i / step] += k[i] * k[i] / static_cast<double>(step);
      whole[0] += k[i] * k[i] / static_cast<double>(std::max<size_t>(frames, 1));
    }
  }
  if (slices.size() < 4) return whole;
  std::vector<double> blocks;
  for (size_t i = 0; i + 4 <= slices.size(); ++i)
    blocks.push_back((slices[i] + slices[i + 1] + slices[i + 2] + slices[i + 3]) / 4);
  return blocks;
}

// Integrated loudness: blocks above -70 LUFS, then above the mean of those minus 10 LU.
double IntegratedLufs(const Audio& a) {
  std::vector<double> gated;
  for (double b : BlockPowers(a))
    if (Lufs(b) > -70) gated.push_back(b);
  if (gated.empty()) return -HUGE_VAL;
  double mean = 0;
  for (double b : gated) mean += b / static_cast<double>(gated.size());
  const double relative = Lufs(mean) - 10;
  double sum = 0;
  int n = 0;
  for (double b : gated) {
    if (Lufs(b) > relative) {
      sum += b;
      ++n;
    }
  }
  return Lufs(sum / n);
}

// The loudest 400 ms window (momentary loudness maximum).
double MaxMomentaryLufs(const Audio& a) {
  const std::vector<double> blocks = BlockPowers(a);
  return Lufs(*std::max_element(blocks.begin(), blocks.end()));
}

double PeakDbfs(const Audio& a) {
  double peak = 0;
  for (const auto& ch : a.channels)
    for (double v : ch) peak = std::max(peak, std::abs(v));
  return peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
}

// How a loop's wrap (last frame, then the first) compares with the steps inside the sound:
// the seam step divided by the root mean square of all frame-to-frame steps, largest over
// the channels. A cut in the middle of a waveform gives a large ratio; a wrap that
// continues the waveform gives about 1.
double SeamJumpRatio(const Audio& a) {
  double worst = 0;
  for (const auto& ch : a.channels) {
    if (ch.size() < 2) return HUGE_VAL;
    double sum = 0;
    for (size_t i = 1; i < ch.size(); ++i) sum += (ch[i] - ch[i - 1]) * (ch[i] - ch[i - 1]);
    const double rms = std::sqrt(sum / static_cast<double>(ch.size() - 1));
    const double seam = std::abs(ch.front() - ch.back());
    worst = std::max(worst, rms > 0 ? seam / rms : (seam > 0 ? HUGE_VAL : 0.0));
  }
  return worst;
}

// Level change across the wrap: the K-weighted power of the last second against the first
// second, in dB (a loop that fades out or ends in silence and starts loud jumps; shorter
// windows would count the start's down-beat itself as a jump).
double SeamLevelChangeDb(const Audio& a) {
  const size_t n = static_cast<size_t>(a.rate);
  double head = 0, tail = 0;
  for (const auto& ch : a.channels) {
    if (ch.size() < 4 * n) return HUGE_VAL;
    // Filter the wrapped sound (tail then head) so both windows see the same filter state.
    std::vector<double> wrapped(ch.end() - static_cast<std::ptrdiff_t>(4 * n), ch.end());
    wrapped.insert(wrapped.end(), ch.begin(), ch.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<double> k = KWeighted(wrapped, a.rate);
    for (size_t i = 3 * n; i < 4 * n; ++i) tail += k[i] * k[i];
    for (size_t i = 4 * n; i < 5 * n; ++i) head += k[i] * k[i];
  }
  if (head <= 0 || tail <= 0) return head == tail ? 0.0 : HUGE_VAL;
  return std::abs(10 * std::log10(head / tail));
}

Audio Sine(int channels, double amplitude, double hz, double seconds, int rate = 44100) {
  Audio a;
  a.rate = rate;
  a.channels.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(seconds * rate)));
  for (auto& ch : a.channels)
    for (size_t i = 0; i < ch.size(); ++i) ch[i] = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
  return a;
}

// The measures themselves, on signals whose answers are known: a 1 kHz sine of peak A in
// both channels reads 20·log10(A) LUFS (BS.1770's calibration), one channel 3 dB less.
TEST(SoundMeasures, LoudnessOfReferenceSines) {
  struct Case {
    int channels;
    double amplitudeDb, seconds, expectedLufs;
  } cases[] = {
      {2, -23, 3.0, -23.0}, {2, -12, 1.0, -12.0}, {1, -20, 2.0, -23.01}, {1, -20, 0.2, -23.01}};
  for (const Case& c : cases) {
    const Audio a = Sine(c.channels, std::pow(10.0, c.amplitudeDb / 20), 1000, c.seconds);
    EXPECT_NEAR(IntegratedLufs(a), c.expectedLufs, 0.15)
        << c.channels << " channel(s), " << c.amplitudeDb << " dBFS, " << c.seconds << " s";
    EXPECT_NEAR(MaxMomentaryLufs(a), c.expectedLufs, 0.15) << c.channels << " channel(s), " << c.seconds << " s";
  }
  // Gating: a quiet half 30 dB down does not pull the integrated loudness down.
  Audio mixed = Sine(2, std::pow(10.0, -20 / 20.0), 1000, 4.0);
  for (auto& ch : mixed.channels)
    for (size_t i = ch.size() / 2; i < ch.size(); ++i) ch[i] *= std::pow(10.0, -30 / 20.0);
  // (The blocks across the step count as loud: -20.3 LUFS; without the gate it would read -23.)
  EXPECT_NEAR(IntegratedLufs(mixed), -20.0, 0.5) << "the gate keeps the quiet half out";
}

TEST(SoundMeasures, SeamOfWholeAndCutPeriods) {
  // 441 Hz at 44100 Hz: 100 samples a period. A loop of whole periods wraps smoothly; one
  // cut a quarter period short jumps from the peak to zero.
  const Audio whole = Sine(2, 0.5, 441, 5.0);
  EXPECT_LT(SeamJumpRatio(whole), 1.5);
  EXPECT_LT(SeamLevelChangeDb(whole), 0.5);
  Audio cut = whole;
  for (auto& ch : cut.channels) ch.resize(ch.size() - 25);
  EXPECT_GT(SeamJumpRatio(cut), 10.0);
  // A loop whose last second fades to near silence and that starts loud: a level jump.
  Audio faded = whole;
  for (auto& ch : faded.channels)
    for (size_t i = ch.size() - 44100; i < ch.size(); ++i) ch[i] *= 0.01;
  EXPECT_GT(SeamLevelChangeDb(faded), 20.0);
}

// Music: what the game's four tracks must be (the game plays track 0 on the menus, map and
// win screen, tracks 1..3 by location). Loudness target -18 LUFS integrated; Vorbis
// coding moves it by a few tenths.
TEST(GameSounds, MusicTracksLoopForTwoToThreeMinutesAtOneLoudness) {
  for (const char* name : {"menu", "music1", "music2", "music3"}) {
    SCOPED_TRACE(name);
    Audio a;
    std::string error;
    ASSERT_TRUE(LoadSound(name, &a, &error)) << error;
    EXPECT_EQ(a.channels.size(), 2u) << "music is stereo";
    EXPECT_GE(a.Seconds(), 120.0);
    EXPECT_LE(a.Seconds(), 180.0);
    const double lufs = IntegratedLufs(a);
    EXPECT_NEAR(lufs, -18.0, 1.0) << "integrated loudness " << lufs << " LUFS";
    EXPECT_LE(PeakDbfs(a), -0.5) << "the peak stays below full scale";
    // The wrap continues the waveform: no bigger step than the music itself takes, and no
    // level jump between the last and the first 50 ms.
    EXPECT_LT(SeamJumpRatio(a), 4.0) << "loop seam: last frame vs first frame";
    EXPECT_LT(SeamLevelChangeDb(a), 6.0) << "loop seam: level of the last second vs the first second";
  }
}

// Effects: every sound of the manifest's "Game" group decodes, is short, and its loudest
// 400 ms sits near -16 LUFS; very short percussive effects (a click) reach the -1 dBFS
// peak ceiling first and stay quieter, so the band's floor is lower than its target.
TEST(GameSounds, EffectsAreShortAndLevelled) {
  for (const char* name : {"click", "card_flip", "find", "miss", "hint_use", "hint_full", "levelup", "defeat",
                           "timeup"}) {
    SCOPED_TRACE(name);
    Audio a;
    std::string error;
    ASSERT_TRUE(LoadSound(name, &a, &error)) << error;
    EXPECT_GE(a.Seconds(), 0.03);
    EXPECT_LE(a.Seconds(), 2.1) << "effects ring out within two seconds";
    const double lufs = MaxMomentaryLufs(a);
    EXPECT_GE(lufs, -25.0) << "loudest 400 ms " << lufs << " LUFS";
    EXPECT_LE(lufs, -15.0) << "loudest 400 ms " << lufs << " LUFS";
    EXPECT_LE(PeakDbfs(a), -0.5) << "the peak stays below full scale";
    // Starts at once (a button answers when pressed) and ends faded out, not cut.
    const auto& ch = a.channels[0];
    const size_t firstSound = static_cast<size_t>(
        std::find_if(ch.begin(), ch.end(), [](double v) { return std::abs(v) > 0.01; }) - ch.begin());
    EXPECT_LT(static_cast<double>(firstSound) / a.rate, 0.03) << "silence before the sound";
    EXPECT_LT(std::abs(ch.back()), 0.01) << "the sound ends at silence";
  }
}

}  // namespace
}  // namespace Kivo
