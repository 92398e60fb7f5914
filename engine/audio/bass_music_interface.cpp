/*
 * Streams Ogg Vorbis tracks into an audio device. Each loaded track has one source and four
 * buffers, which the pump decodes into, queues and recycles; the pump runs on a feeder thread or
 * from Update. One mutex guards the track map and all pumping, so public calls from other threads
 * do not race the feeder. A track's gain is its fade volume times a global volume, each cut to
 * whole percent.
 */
#include "engine/audio/bass_music_interface.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/audio/sound_files.h"

namespace Kivo {
namespace {

// Four buffers of 4096 frames each queue about 0.37 s of sound at 44100 Hz, well beyond the 10 ms
// feeder wait.
constexpr int kBufferCount = 4;
constexpr int kFramesPerBuffer = 4096;
// Fades land exactly on their end points despite rounding in repeated additions.
constexpr double kFadeEpsilon = 1e-9;

// These stdio callbacks let vorbisfile read a FILE that the decoder owns. FileClose lets ov_clear
// close the file.
size_t FileRead(void* ptr, size_t size, size_t count, void* f) {
  return fread(ptr, size, count, static_cast<FILE*>(f));
}
int FileSeek(void* f, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<FILE*>(f), static_cast<off_t>(offset), whence);
}
int FileClose(void* f) { return fclose(static_cast<FILE*>(f)); }
long FileTell(void* f) { return static_cast<long>(ftello(static_cast<FILE*>(f))); }

// The library's volume scale has whole percent steps.
double Percent(double v) { return std::trunc(std::clamp(v, 0.0, 1.0) * 100.0) / 100.0; }

}  // namespace

// Holds one loaded track: the decoder, its source and buffers, and the fade state. Each buffer is
// either in free or queued on the source, and Halt and PumpTrack move buffers between the two.
struct BassMusicInterface::Track {
  enum class State { kStopped, kPlaying, kPaused };

  OggVorbis_File vf{};
  bool open = false;
  PcmFormat format;
  AudioSourceId source = 0;
  std::array<AudioBufferId, kBufferCount> buffers{};
  std::vector<AudioBufferId> free;  // buffers not queued on the source
  // volume is the current fade level and step is what Update adds per call, negative when fading
  // out. maxVolume is the ceiling that fades rise to.
  double volume = 1.0;
  double step = 0.0;
  double maxVolume = 1.0;
  // stopWhenSilent halts the source once a fade-out reaches 0. loop makes Decode rewind at the end
  // of the stream.
  bool stopWhenSilent = false;
  bool loop = true;
  bool ended = false;  // decoder reached the end of a no-loop track
  State state = State::kStopped;
  std::vector<char> scratch;

  ~Track() {
    // Only an opened stream is cleared. ov_clear also closes its file through FileClose.
    if (open) ov_clear(&vf);
  }

  // Decodes up to one buffer; loops back to the start when asked. Returns bytes.
  size_t Decode() {
    // One buffer's worth of bytes, for example 4096 × 4 = 16384 for 16-bit stereo.
    const size_t want = static_cast<size_t>(kFramesPerBuffer) * format.BlockAlign();
    scratch.resize(want);
    size_t got = 0;
    bool rewound = false;
    while (got < want && !ended) {
      int section = 0;
      // The arguments ask for little-endian (0), 16-bit (2), signed (1) samples, matching the
      // format set at load.
      const long n = ov_read(&vf, scratch.data() + got, static_cast<int>(want - got), 0, 2, 1,
                             &section);
      if (n == OV_HOLE) continue;
      if (n > 0) {
        got += static_cast<size_t>(n);
        // Any data re-arms the rewind, so a looping track may wrap any number of times. Two ends
        // in a row with nothing decoded between them finish the track instead of spinning.
        rewound = false;
        continue;
      }
      // End of stream or a decode error: loop back once, else the track is done.
      if (loop && !rewound && ov_pcm_seek(&vf, 0) == 0) {
        rewound = true;
        continue;
      }
      ended = true;
    }
    return got;
  }
};

// With feederThread set, pumping runs every 10 ms on its own thread. Without it, Update must be
// called regularly to keep the buffers filled.
BassMusicInterface::BassMusicInterface(std::shared_ptr<AudioDevice> device, bool feederThread)
    : mDevice(std::move(device)), mFeederThread(feederThread) {
  if (mFeederThread) mFeeder = std::thread(&BassMusicInterface::FeederLoop, this);
}

BassMusicInterface::~BassMusicInterface() {
  // The feeder is stopped and joined before the tracks are unloaded, so it never pumps a destroyed
  // track.
  if (mFeeder.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mQuit = true;
    }
    mWake.notify_all();
    mFeeder.join();
  }
  UnloadAllMusic();
}

void BassMusicInterface::FeederLoop() {
  // The lock is held while pumping and released only inside wait_for, so public calls run between
  // pumps.
  std::unique_lock<std::mutex> lock(mLock);
  while (!mQuit) {
    PumpLocked();
    mWake.wait_for(lock, std::chrono::milliseconds(10));
  }
}

BassMusicInterface::Track* BassMusicInterface::Find(int track) {
  auto it = mTracks.find(track);
  return it == mTracks.end() ? nullptr : it->second.get();
}

// Any track already under this id is unloaded only after the new track is fully built, so a failed
// load leaves the old one in place. Once the Track exists, its destructor clears the decoder on
// any later failure.
bool BassMusicInterface::LoadMusic(int track, const std::string& path) {
  const size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != "ogg") {
    mLastError = path + ": only Ogg Vorbis music is supported";
    return false;
  }
  FILE* f = fopen(ToDiskPath(path).c_str(), "rb");
  if (!f) {
    mLastError = path + ": cannot open";
    return false;
  }
  auto t = std::make_unique<Track>();
  const ov_callbacks callbacks{FileRead, FileSeek, FileClose, FileTell};
  if (ov_open_callbacks(f, &t->vf, nullptr, 0, callbacks) != 0) {
    fclose(f);
    mLastError = path + ": not an Ogg Vorbis stream";
    return false;
  }
  t->open = true;
  const vorbis_info* info = ov_info(&t->vf, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 ||
      info->rate > PcmFormat::kMaxSampleRate) {
    mLastError = path + ": unsupported channel count or rate";
    return false;
  }
  t->format = PcmFormat{info->channels, 16, static_cast<int>(info->rate)};
  t->source = mDevice->CreateSource();
  if (!t->source) {
    mLastError = path + ": " + mDevice->LastError();
    return false;
  }
  // Centred at equal power, like a centred effect (matters for mono tracks only).
  mDevice->SetSourcePan(t->source, 0.0f);
  for (AudioBufferId& b : t->buffers) {
    const int16_t silence[2] = {0, 0};
    // Each buffer starts out holding one silent frame, so it is a valid buffer before any
    // decoding.
    b = mDevice->CreateBuffer(t->format, silence, static_cast<size_t>(t->format.BlockAlign()));
    if (!b) {
      mLastError = path + ": " + mDevice->LastError();
      for (AudioBufferId made : t->buffers) mDevice->DestroyBuffer(made);
      mDevice->DestroySource(t->source);
      return false;
    }
    t->free.push_back(b);
  }
  // Called outside the lock because UnloadMusic takes the non-recursive mutex itself.
  UnloadMusic(track);
  std::lock_guard<std::mutex> lock(mLock);
  ApplyGain(*t);
  mTracks[track] = std::move(t);
  mLastError.clear();
  return true;
}

void BassMusicInterface::ApplyGain(Track& t) {
  // Example: a track volume of 0.5 and a global volume of 0.755 give 0.5 × 0.75 = 0.375.
  mDevice->SetSourceGain(t.source, static_cast<float>(Percent(t.volume) * Percent(mGlobalVolume)));
}

// Stops the source and takes every buffer back.
void BassMusicInterface::Halt(Track& t) {
  mDevice->StopSource(t.source);
  AudioBufferId back[kBufferCount];
  const int n = mDevice->UnqueueProcessedBuffers(t.source, back, kBufferCount);
  t.free.insert(t.free.end(), back, back + n);
  t.state = Track::State::kStopped;
}

// Restarts from `offset` (bytes of PCM; 0 = start, -1 = where the decoder is) with the
// buffers filled before the source starts, so the first update already plays.
void BassMusicInterface::Start(Track& t, int offset) {
  Halt(t);
  if (offset != -1) {
    // A byte offset becomes a frame: 8820 bytes of 16-bit stereo (4 bytes per frame) is frame
    // 2205. Other negative offsets seek to the start.
    const ogg_int64_t frame = offset > 0 ? offset / t.format.BlockAlign() : 0;
    ov_pcm_seek(&t.vf, frame);
  }
  t.ended = false;
  t.state = Track::State::kPlaying;
  PumpTrack(t);
}

// Recycles processed buffers, refills as many as the decoder allows, and starts the source if
// anything is queued. A fill or queue failure ends the track, so the pump does not retry it
// forever.
void BassMusicInterface::PumpTrack(Track& t) {
  AudioBufferId back[kBufferCount];
  const int n = mDevice->UnqueueProcessedBuffers(t.source, back, kBufferCount);
  t.free.insert(t.free.end(), back, back + n);
  while (!t.free.empty() && !t.ended) {
    const size_t bytes = t.Decode();
    if (bytes == 0) break;
    const AudioBufferId b = t.free.back();
    if (!mDevice->FillBuffer(b, t.format, t.scratch.data(), bytes) ||
        !mDevice->QueueBuffer(t.source, b)) {
      t.ended = true;
      break;
    }
    t.free.pop_back();
  }
  const int queued = mDevice->QueuedBufferCount(t.source);
  // With nothing queued and the decoder finished, the track has played out and counts as stopped.
  // If the decoder has not finished, the track stays playing for the next pump.
  if (queued == 0) {
    if (t.ended) t.state = Track::State::kStopped;
    return;
  }
  // Not yet started, or ran dry before the refill: (re)start.
  if (mDevice->GetSourceState(t.source) != AudioSourceState::kPlaying) {
    mDevice->PlaySource(t.source);
  }
}

void BassMusicInterface::PumpLocked() {
  for (auto& [id, t] : mTracks) {
    if (t->state == Track::State::kPlaying) PumpTrack(*t);
  }
}

void BassMusicInterface::Pump() {
  std::lock_guard<std::mutex> lock(mLock);
  PumpLocked();
}

void BassMusicInterface::PlayMusic(int track, int offset, bool noLoop) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  if (!t) return;
  // Starts at the full ceiling with no fade running.
  t->volume = t->maxVolume;
  t->step = 0;
  t->stopWhenSilent = noLoop;
  t->loop = !noLoop;
  ApplyGain(*t);
  Start(*t, offset);
}

void BassMusicInterface::StopMusic(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  if (Track* t = Find(track)) {
    t->volume = 0;
    ApplyGain(*t);
    Halt(*t);
  }
}

void BassMusicInterface::PauseMusic(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  if (t && t->state == Track::State::kPlaying) {
    mDevice->PauseSource(t->source);
    t->state = Track::State::kPaused;
  }
}

void BassMusicInterface::ResumeMusic(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  if (t && t->state == Track::State::kPaused) {
    t->state = Track::State::kPlaying;
    mDevice->PlaySource(t->source);
  }
}

void BassMusicInterface::StopAllMusic() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& [id, t] : mTracks) {
    t->volume = 0;
    ApplyGain(*t);
    Halt(*t);
  }
}

void BassMusicInterface::UnloadMusic(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mTracks.find(track);
  if (it == mTracks.end()) return;
  Track& t = *it->second;
  Halt(t);
  mDevice->SetSourceBuffer(t.source, 0);
  mDevice->DestroySource(t.source);
  for (AudioBufferId b : t.buffers) mDevice->DestroyBuffer(b);
  mTracks.erase(it);
}

void BassMusicInterface::UnloadAllMusic() {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto& [id, t] : mTracks) ids.push_back(id);
  }
  for (int id : ids) UnloadMusic(id);
}

void BassMusicInterface::PauseAllMusic() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& [id, t] : mTracks) {
    if (t->state == Track::State::kPlaying) {
      mDevice->PauseSource(t->source);
      t->state = Track::State::kPaused;
    }
  }
}

void BassMusicInterface::ResumeAllMusic() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& [id, t] : mTracks) {
    if (t->state == Track::State::kPaused) {
      t->state = Track::State::kPlaying;
      mDevice->PlaySource(t->source);
    }
  }
}

void BassMusicInterface::FadeIn(int track, int offset, double speed, bool noLoop) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  if (!t) return;
  // A positive step makes Update raise the volume toward maxVolume.
  t->step = speed;
  t->stopWhenSilent = noLoop;
  t->loop = !noLoop;
  ApplyGain(*t);  // the current volume is kept: a stopped track rises from silence
  Start(*t, offset);
}

void BassMusicInterface::FadeOut(int track, bool stopWhenSilent, double speed) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  // A silent track keeps its step and stop flag unchanged.
  if (t && t->volume != 0) {
    t->step = -speed;
    t->stopWhenSilent = stopWhenSilent;
  }
}

void BassMusicInterface::FadeOutAllTracks(bool stopWhenSilent, double speed) {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& [id, t] : mTracks) {
    // Unlike FadeOut, this includes silent tracks. Update ends their fade on its next call,
    // halting them when stopWhenSilent is set.
    t->step = -speed;
    t->stopWhenSilent = stopWhenSilent;
  }
}

void BassMusicInterface::SetTrackVolume(int track, double volume) {
  std::lock_guard<std::mutex> lock(mLock);
  if (Track* t = Find(track)) {
    t->volume = volume;
    ApplyGain(*t);
  }
}

void BassMusicInterface::SetTrackMaxVolume(int track, double volume) {
  std::lock_guard<std::mutex> lock(mLock);
  if (Track* t = Find(track)) {
    t->maxVolume = volume;
    // Setting the ceiling also jumps the current volume to it. Any running step is kept.
    t->volume = volume;
    ApplyGain(*t);
  }
}

// A paused track reports false. A no-loop track stays playing until a pump finds its buffers
// drained.
bool BassMusicInterface::IsPlaying(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  return t && t->state == Track::State::kPlaying;
}

void BassMusicInterface::SetVolume(double volume) {
  std::lock_guard<std::mutex> lock(mLock);
  mGlobalVolume = volume;
  for (auto& [id, t] : mTracks) ApplyGain(*t);
}

void BassMusicInterface::SetMusicGain(int track, int amplify) {
  (void)track;
  (void)amplify;  // tracker modules only; streams have no amplification
}

// Advances each fade by one step per call, so the fade time depends on the call rate. Example:
// speed 0.01 from silence reaches 1.0 after 100 calls. The epsilon snaps the end points exactly.
void BassMusicInterface::Update() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& [id, t] : mTracks) {
    if (t->step == 0) continue;
    t->volume += t->step;
    if (t->volume >= t->maxVolume - kFadeEpsilon) {
      t->volume = t->maxVolume;
      t->step = 0;
    } else if (t->volume <= kFadeEpsilon) {
      t->volume = 0;
      t->step = 0;
      if (t->stopWhenSilent) Halt(*t);
    }
    ApplyGain(*t);
  }
  // Without a feeder thread, the buffers are kept full from here.
  if (!mFeederThread) PumpLocked();
}

double BassMusicInterface::TrackVolume(int track) {
  std::lock_guard<std::mutex> lock(mLock);
  Track* t = Find(track);
  // -1 marks a track id that is not loaded.
  return t ? t->volume : -1.0;
}

}  // namespace Kivo
