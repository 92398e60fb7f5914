// kivo-tool sound render / music render: play a sample or a music track through the
// engine's sound code on a loopback device and write what it mixed to a WAV file
// (44100 Hz, 16-bit stereo), so levels, pans, pitch and fades can be checked by ear
// or by other tools without a sound card.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/bass_music_interface.h"
#include "engine/audio/dsound_manager.h"
#include "engine/audio/sound_codecs.h"
#include "engine/audio/sound_files.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// The rate of both the loopback device and the WAV header, so a mixed frame and a WAV frame are
// the same thing.
constexpr int kOutputRate = 44100;
// 441 frames. music render calls Update once per slice of this size.
constexpr int kFramesPerUpdate = kOutputRate / 100;  // one application update, 10 ms
// One hour (3,600,000 ms), which is both the largest accepted --ms and the cap on a sample's
// computed length.
constexpr int kMaxMs = 60 * 60 * 1000;

// The parsed command line. -1 in ms or fadeIn means the option was not given, so the command picks
// its default: the sample length or 5000 ms, and no fade.
struct RenderArgs {
  std::string input;
  std::string output;
  double volume = 1.0;
  int pan = 0;
  double pitch = 0.0;
  int ms = -1;
  double fadeIn = -1.0;
};

// Accepts only a non-empty string consumed to its end with a finite result, so "1x", "", "inf" and
// "nan" are all rejected.
bool ParseDouble(const std::string& text, double* out) {
  char* end = nullptr;
  *out = strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(*out);
}

// Parsing through double lets "1e3" mean 1000 while "2.5" fails. The 1e9 bound keeps the cast
// within int.
bool ParseInt(const std::string& text, int* out) {
  double d;
  if (!ParseDouble(text, &d) || d != std::trunc(d) || std::fabs(d) > 1e9) return false;
  *out = static_cast<int>(d);
  return true;
}

// Returns 0 on success, else prints the problem and returns 2 (bad usage).
int ParseArgs(const char* command, const std::vector<std::string>& args, bool music,
              RenderArgs* out) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything not starting with "--" is positional. An option's value is consumed at ++i below,
    // so a value such as "-500" for --pan is never taken as positional.
    if (a.rfind("--", 0) != 0) {
      positional.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      fprintf(stderr, "kivo-tool %s: %s needs a value\n", command, a.c_str());
      return 2;
    }
    const std::string& v = args[++i];
    bool ok = false;
    // Each command accepts only its own options: --ms for both, --fade-in for music, and --volume,
    // --pan and --pitch for sound. The other command's options fall through to unknown, and a
    // repeated option keeps its last value.
    if (a == "--ms") ok = ParseInt(v, &out->ms) && out->ms >= 0 && out->ms <= kMaxMs;
    else if (music && a == "--fade-in") ok = ParseDouble(v, &out->fadeIn) && out->fadeIn > 0;
    else if (!music && a == "--volume") ok = ParseDouble(v, &out->volume) && out->volume >= 0;
    else if (!music && a == "--pan") ok = ParseInt(v, &out->pan) && std::abs(out->pan) <= 10000;
    else if (!music && a == "--pitch") ok = ParseDouble(v, &out->pitch);
    else {
      fprintf(stderr, "kivo-tool %s: unknown option %s\n", command, a.c_str());
      return 2;
    }
    if (!ok) {
      fprintf(stderr, "kivo-tool %s: bad value '%s' for %s\n", command, v.c_str(), a.c_str());
      return 2;
    }
  }
  // Positionals may sit anywhere among the options, but there must be exactly two: input first,
  // output second.
  if (positional.size() != 2) {
    fprintf(stderr, "kivo-tool %s: expected FILE and OUT.wav\n", command);
    PrintUsage(command);
    return 2;
  }
  out->input = positional[0];
  out->output = positional[1];
  return 0;
}

// frames holds interleaved left and right samples, two per output frame, and each is written as
// two little-endian bytes; -2, for example, is 0xFFFE and is stored as FE FF.
bool WriteStereoWav(const std::string& path, const std::vector<int16_t>& frames) {
  PcmSound out;
  out.format = PcmFormat{2, 16, kOutputRate};
  out.data.resize(frames.size() * 2);
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto s = static_cast<uint16_t>(frames[i]);
    out.data[2 * i] = static_cast<uint8_t>(s);
    out.data[2 * i + 1] = static_cast<uint8_t>(s >> 8);
  }
  DiskSoundFiles files;
  if (!files.WriteFileAtomic(path, EncodeWav(out, nullptr, 0))) {
    fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return false;
  }
  return true;
}

// Returns null after printing the device's reason, and both commands turn that into exit status 1.
std::shared_ptr<AudioDevice> OpenDevice() {
  std::string error;
  std::shared_ptr<AudioDevice> device = OpenLoopbackAudioDevice(kOutputRate, &error);
  if (!device) fprintf(stderr, "kivo-tool: %s\n", error.c_str());
  return device;
}

int RunSoundRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("sound render");
    return 0;
  }
  RenderArgs r;
  if (int rc = ParseArgs("sound render", args, false, &r)) return rc;
  std::shared_ptr<AudioDevice> device = OpenDevice();
  if (!device) return 1;
  DSoundManager manager(device, nullptr, "");
  // The manager takes names without extension and tries .wav, .ogg, .au itself.
  std::string name = r.input;
  // The extension is cut only when the last dot lies after every '/'. So "sfx/boom.wav" becomes
  // "sfx/boom", while "sfx.v2/boom" stays whole.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) name.resize(dot);
  const int id = manager.LoadSound(name);
  if (id < 0) {
    // The manager's message names the file it tried when the failure was in a file.
    const std::string& why = manager.LastError();
    // A message that already starts with the stripped name is printed as is. Any other message
    // gets the input path in front.
    if (why.rfind(name, 0) == 0) fprintf(stderr, "%s\n", why.c_str());
    else fprintf(stderr, "%s: %s\n", r.input.c_str(), why.c_str());
    return 1;
  }
  SoundInstance* inst = manager.CreateSoundInstance(id);
  if (!inst) {
    fprintf(stderr, "%s: could not create a sound instance\n", r.input.c_str());
    return 1;
  }
  inst->SetVolume(r.volume);
  inst->SetPan(r.pan);
  inst->ShiftPitch(r.pitch);
  if (!inst->Play(false, false)) {
    fprintf(stderr, "%s: could not play the sound\n", r.input.c_str());
    return 1;
  }
  // This is 158,760,000 frames. The multiplication is done in long because 3,600,000 × 44100 does
  // not fit in int.
  const long maxFrames = static_cast<long>(kMaxMs) * kOutputRate / 1000;
  long frames;
  if (r.ms >= 0) {
    // --ms is already capped at kMaxMs, so this never exceeds maxFrames; 1500 ms gives 66,150
    // frames.
    frames = static_cast<long>(r.ms) * kOutputRate / 1000;
  } else {
    // The whole sample at its shifted rate; a long sample pitched far down could run
    // for days, so the output stops at the same hour --ms allows.
    const PcmFormat f = manager.SoundFormat(id);
    // The sample's length in frames is its byte length divided by the bytes per frame of its own
    // format.
    const double sampleFrames = double(manager.SoundByteLength(id)) / f.BlockAlign();
    const double hz = static_cast<DSoundInstance*>(inst)->Frequency();
    // The instance's rate after ShiftPitch sets the output length. A 22,050-frame sample playing
    // at 22,050 Hz needs 44,100 output frames, and ceil keeps a partial last frame.
    const double whole = std::ceil(sampleFrames * kOutputRate / hz);
    frames = whole > double(maxFrames) ? maxFrames : static_cast<long>(whole);
    if (whole > double(maxFrames)) {
      fprintf(stderr, "%s: the sound runs longer than an hour at this pitch; writing the first hour\n",
              r.input.c_str());
    }
  }
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  // Mixed in slices so the device's float scratch stays small.
  constexpr long kSlice = 4096;
  // Each Render call mixes at most kSlice frames, so 10,000 frames go out as 4096, 4096 and 1808.
  // The output pointer advances two samples per frame.
  for (long done = 0; done < frames; done += kSlice) {
    const int n = static_cast<int>(std::min(kSlice, frames - done));
    if (!device->Render(out.data() + done * 2, n)) {
      fprintf(stderr, "kivo-tool: %s\n", device->LastError().c_str());
      return 1;
    }
  }
  return WriteStereoWav(r.output, out) ? 0 : 1;
}

int RunMusicRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("music render");
    return 0;
  }
  RenderArgs r;
  if (int rc = ParseArgs("music render", args, true, &r)) return rc;
  // Music has no natural end, so its length defaults to five seconds.
  if (r.ms < 0) r.ms = 5000;
  std::shared_ptr<AudioDevice> device = OpenDevice();
  if (!device) return 1;
  BassMusicInterface music(device, false);
  if (!music.LoadMusic(0, r.input)) {
    fprintf(stderr, "%s\n", music.LastError().c_str());
    return 1;
  }
  if (r.fadeIn > 0) {
    music.StopMusic(0);  // volume 0, so the fade rises from silence
    music.FadeIn(0, 0, r.fadeIn, false);
  } else {
    music.PlayMusic(0, 0, false);
  }
  // The length is rounded up to whole 10 ms updates: 1234 ms gives 124 updates, or 54,684 frames.
  const long updates = (static_cast<long>(r.ms) + 9) / 10;
  std::vector<int16_t> out(static_cast<size_t>(updates) * kFramesPerUpdate * 2);
  for (long u = 0; u < updates; ++u) {
    // Each slice is mixed before Update runs, so a fade step or other change made by Update is
    // heard in the next 441 frames.
    device->Render(out.data() + u * kFramesPerUpdate * 2, kFramesPerUpdate);
    music.Update();
  }
  // Trims the rounded-up buffer to the exact length: 1234 ms keeps 54,419 frames.
  out.resize(static_cast<size_t>(r.ms) * kOutputRate / 1000 * 2);
  return WriteStereoWav(r.output, out) ? 0 : 1;
}

ToolCommand gSoundRender{"sound render",
                         "FILE OUT.wav [--volume V] [--pan P] [--pitch SEMITONES] [--ms N]",
                         "Play a .wav/.ogg/.au sample once through the sound manager and write "
                         "the mix (44100 Hz stereo) to OUT.wav. Volume 0..1, pan -10000..10000, "
                         "pitch in semitones; --ms defaults to the sample's length.",
                         &RunSoundRender};

ToolCommand gMusicRender{"music render", "FILE.ogg OUT.wav [--fade-in SPEED] [--ms N]",
                         "Play a music track (looping) at 100 updates per second and write the "
                         "mix (44100 Hz stereo) to OUT.wav. --fade-in rises from silence by "
                         "SPEED per update (0.02 = full after 0.5 s); --ms defaults to 5000.",
                         &RunMusicRender};

}  // namespace
}  // namespace Kivo::tool
