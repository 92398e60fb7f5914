// Helpers shared by the audio suites: synthesised PCM, level measurement on rendered
// loopback output, and a SoundFiles that roots relative names in a test folder.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/sound_codecs.h"
#include "engine/audio/sound_files.h"

namespace Kivo::test {

constexpr int kRate = 44100;

// Mono 16-bit sine: `seconds` long at `hz`, peak `amplitude`.
inline PcmSound MakeSine(double hz, double seconds, int rate = kRate, double amplitude = 16000) {
  PcmSound s;
  s.format = PcmFormat{1, 16, rate};
  const int frames = static_cast<int>(seconds * rate);
  s.data.resize(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    s.data[2 * i] = static_cast<uint8_t>(v);
    s.data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  return s;
}

struct StereoLevels {
  double left = 0;
  double right = 0;
};

// RMS of each channel of interleaved stereo frames [from, to).
inline StereoLevels Rms(const std::vector<int16_t>& lr, size_t from, size_t to) {
  double l = 0, r = 0;
  for (size_t i = from; i < to; ++i) {
    l += double(lr[2 * i]) * lr[2 * i];
    r += double(lr[2 * i + 1]) * lr[2 * i + 1];
  }
  const double n = double(to - from);
  return {std::sqrt(l / n), std::sqrt(r / n)};
}

// Upward zero crossings of the left channel in [from, to).
inline int ZeroCrossings(const std::vector<int16_t>& lr, size_t from, size_t to) {
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (lr[2 * (i - 1)] < 0 && lr[2 * i] >= 0) ++count;
  }
  return count;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string TestData(const std::string& name) {
  return std::string(KIVO_TEST_DATA_DIR) + "/audio/" + name;
}

// Relative names resolve inside `root` (as the game's data folder would); absolute
// names pass through.
class RootedFiles : public DiskSoundFiles {
 public:
  explicit RootedFiles(std::string root) : mRoot(std::move(root)) {}
  bool ReadFile(const std::string& path, std::vector<uint8_t>* out) override {
    ++reads;
    return DiskSoundFiles::ReadFile(Map(path), out);
  }
  uint64_t LastWriteTime(const std::string& path) override {
    return DiskSoundFiles::LastWriteTime(Map(path));
  }
  int reads = 0;

 private:
  std::string Map(const std::string& p) const {
    return !p.empty() && p[0] == '/' ? p : mRoot + "/" + ToDiskPath(p);
  }
  std::string mRoot;
};

}  // namespace Kivo::test
