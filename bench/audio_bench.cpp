// Audio: decoding a 30 s stereo Ogg Vorbis file through our loader against
// libvorbisfile alone (same bytes in memory), and the cost of mixing 32 playing sound
// instances on a loopback device (counter cpu_pct_of_core: percent of one core busy
// while the 32 instances play in real time).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/dsound_manager.h"
#include "engine/audio/sound_codecs.h"
#include "engine/audio/sound_files.h"

namespace {

// 30 s of stereo (a sweep and noise) encoded once with sox + oggenc next to the
// benchmark binary. Empty when the tools are missing.
const std::vector<uint8_t>& Ogg30s() {
  static const std::vector<uint8_t> bytes = [] {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "./kivo-bench";
    dir = dir.substr(0, dir.find_last_of('/')) + "/bench-data";
    const std::string path = dir + "/ogg30s.ogg";
    std::vector<uint8_t> out;
    Kivo::DiskSoundFiles files;
    if (!files.ReadFile(path, &out) || out.empty()) {
      files.MakeDirectories(dir);
      const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 30 sine 220-880 "
                              "brownnoise vol 0.5 | oggenc -Q -q 3 - -o '" + path + "'";
      if (std::system(cmd.c_str()) != 0 || !files.ReadFile(path, &out)) out.clear();
    }
    return out;
  }();
  return bytes;
}

void AudioDecodeOgg30sKivo(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = Ogg30s();
  if (ogg.empty()) return state.SkipWithError("sox/oggenc could not make the input");
  for (auto _ : state) {
    Kivo::PcmSound sound;
    std::string error;
    if (!Kivo::DecodeOgg(ogg, &sound, &error)) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(sound.data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ogg.size()));
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Mem {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

void AudioDecodeOgg30sVorbisfile(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = Ogg30s();
  if (ogg.empty()) return state.SkipWithError("sox/oggenc could not make the input");
  const ov_callbacks cb{
      [](void* p, size_t s, size_t c, void* src) -> size_t {
        auto* m = static_cast<Mem*>(src);
        const size_t n = std::min(c, (m->bytes->size() - m->pos) / s);
        memcpy(p, m->bytes->data() + m->pos, n * s);
        m->pos += n * s;
        return n;
      },
      [](void* src, ogg_int64_t off, int whence) -> int {
        auto* m = static_cast<Mem*>(src);
        const ogg_int64_t base = whence == SEEK_SET ? 0
                                 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                      : static_cast<ogg_int64_t>(m->bytes->size());
        if (base + off < 0 || base + off > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
        m->pos = static_cast<size_t>(base + off);
        return 0;
      },
      nullptr,
      [](void* src) -> long { return static_cast<long>(static_cast<Mem*>(src)->pos); }};
  for (auto _ : state) {
    Mem mem{&ogg, 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) return state.SkipWithError("open");
    const size_t total = static_cast<size_t>(ov_pcm_total(&vf, -1)) * ov_info(&vf, -1)->channels * 2;
    std::vector<char> pcm(total);
    size_t got = 0;
    int section = 0;
    while (got < total) {
      const long n = ov_read(&vf, pcm.data() + got, static_cast<int>(std::min<size_t>(total - got, 16384)),
                             0, 2, 1, &section);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ov_clear(&vf);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ogg.size()));
}

// 32 looping instances of a one-second mono sample at different volumes, pans and
// pitches; each iteration mixes one application update (10 ms) of output.
void AudioMix32Instances(benchmark::State& state) {
  std::string error;
  std::shared_ptr<Kivo::AudioDevice> device = Kivo::OpenLoopbackAudioDevice(44100, &error);
  if (!device) return state.SkipWithError(error.c_str());
  Kivo::DSoundManager manager(device, nullptr, "");
  Kivo::PcmSound sine;
  sine.format = Kivo::PcmFormat{1, 16, 22050};
  sine.data.resize(22050 * 2);
  for (size_t i = 0; i < 22050; ++i) {
    const auto v = static_cast<int16_t>((i * 97) % 20000 - 10000);
    sine.data[2 * i] = static_cast<uint8_t>(v);
    sine.data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  char dir[] = "/tmp/kivo-bench-XXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("mkdtemp");
  const std::string name = std::string(dir) + "/mix";
  Kivo::DiskSoundFiles().WriteFileAtomic(name + ".wav", Kivo::EncodeWav(sine, nullptr, 0));
  const int id = manager.LoadSound(name);
  unlink((name + ".wav").c_str());
  rmdir(dir);
  if (id < 0) return state.SkipWithError(manager.LastError().c_str());
  for (int i = 0; i < Kivo::SoundManager::kMaxChannels; ++i) {
    Kivo::SoundInstance* inst = manager.CreateSoundInstance(id);
    if (!inst) return state.SkipWithError("no instance");
    inst->SetVolume(0.3 + 0.02 * i);
    inst->SetPan(-9000 + 600 * i);
    inst->ShiftPitch((i % 7) - 3);
    inst->Play(true, false);
  }
  std::vector<int16_t> out(441 * 2);
  // The loopback device mixes on the calling thread, so this thread's CPU time is the
  // whole mixing cost.
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state) {
    device->Render(out.data(), 441);
    benchmark::DoNotOptimize(out.data());
  }
  const double cpu = ThreadCpuSeconds() - cpuStart;
  // Percent of one core kept busy while playing in real time: CPU seconds spent over
  // the seconds of sound produced (10 ms per iteration), × 100.
  const double produced = static_cast<double>(state.iterations()) * 0.010;
  state.counters["cpu_pct_of_core"] = produced > 0 ? 100.0 * cpu / produced : 0.0;
}

}  // namespace

BENCHMARK(AudioDecodeOgg30sKivo)->Name("AudioDecode/Ogg30s/kivo")->Unit(benchmark::kMillisecond);
BENCHMARK(AudioDecodeOgg30sVorbisfile)->Name("AudioDecode/Ogg30s/vorbisfile")->Unit(benchmark::kMillisecond);
BENCHMARK(AudioMix32Instances)->Name("AudioMix/32Instances/kivo")->Unit(benchmark::kMicrosecond);
