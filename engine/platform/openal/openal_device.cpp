// AudioDevice over OpenAL Soft: a hardware device (alcOpenDevice) or a loopback device
// (ALC_SOFT_loopback) rendered into memory on demand.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform/openal/audio_device.h"

namespace Kivo {
namespace {

using ThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContextFn = ALCcontext*(ALC_APIENTRY*)(void);

ALenum AlFormat(const PcmFormat& f) {
  if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

constexpr ALCint kLoopbackRate = 44100;

// Attributes of every loopback context: float stereo for exact levels, no HRTF, no
// output limiter.
void LoopbackAttributes(int rate, ALCint (&attrs)[11]) {
  const ALCint a[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                      ALC_FORMAT_TYPE_SOFT,     ALC_FLOAT_SOFT,
                      ALC_FREQUENCY,            rate,
                      ALC_HRTF_SOFT,            ALC_FALSE,
                      ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
                      0};
  std::copy(std::begin(a), std::end(a), attrs);
}

// One point of the library's own stereo panning: a mono source in direction `angle`
// (radians from straight ahead, positive = right) reaches the left and right channels
// with these linear gains; phi = atan2(right, left), 0 (left only) … π/2 (right only).
struct PanPoint {
  double angle;
  double left;
  double right;
  double phi;
};

// The library pans a direction with its own curve (centre about −4.5 dB per channel,
// not −3.01 dB), so a constant-power pan cannot be a fixed angle mapping. The curve is
// measured once per process on a private loopback device: a constant (DC) mono buffer is
// started at 361 directions from hard left to hard right (0.5° apart) and one frame is
// mixed for each. Empty when it cannot be measured (no loopback device, no thread-local
// contexts, or a curve that does not run monotonically from left-only to right-only);
// SetSourcePan then falls back to a plain direction mapping.
std::vector<PanPoint> MeasurePanCurve() {
  std::vector<PanPoint> curve;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") ||
      !alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
    return curve;
  }
  auto openFn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  auto setThread =
      reinterpret_cast<ThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  auto getThread =
      reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  if (!openFn || !renderFn || !setThread || !getThread) return curve;
  ALCdevice* dev = openFn(nullptr);
  if (!dev) return curve;
  ALCint attrs[11];
  LoopbackAttributes(kLoopbackRate, attrs);
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx) {
    alcCloseDevice(dev);
    return curve;
  }
  ALCcontext* previous = getThread();
  setThread(ctx);
  alDistanceModel(AL_NONE);
  alGetError();
  int16_t pcm[64];
  std::fill(std::begin(pcm), std::end(pcm), int16_t{16384});  // 0.5 of full scale
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm, sizeof pcm, kLoopbackRate);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  bool ok = alGetError() == AL_NO_ERROR;
  constexpr int kSteps = 360;
  float frame[2];
  for (int i = 0; ok && i <= kSteps; ++i) {
    const double angle = -M_PI / 2 + M_PI * i / kSteps;
    alSourceStop(source);
    alSourceRewind(source);
    alSource3f(source, AL_POSITION, static_cast<float>(std::sin(angle)), 0.0f,
               static_cast<float>(-std::cos(angle)));
    alSourcePlay(source);
    renderFn(dev, frame, 1);
    const double left = frame[0] / 0.5, right = frame[1] / 0.5;
    curve.push_back({angle, left, right, std::atan2(right, left)});
    ok = alGetError() == AL_NO_ERROR && left >= 0 && right >= 0 && left + right > 0.1;
  }
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  setThread(previous);
  alcDestroyContext(ctx);
  alcCloseDevice(dev);

  // Usable only from exactly left-only to exactly right-only, never turning back.
  ok = ok && curve.size() == kSteps + 1 && curve.front().right == 0.0 &&
       curve.back().left == 0.0;
  for (size_t i = 1; ok && i < curve.size(); ++i) ok = curve[i].phi >= curve[i - 1].phi;
  if (!ok) curve.clear();
  return curve;
}

const std::vector<PanPoint>& PanCurve() {
  static const std::vector<PanPoint> curve = MeasurePanCurve();
  return curve;
}

// Direction (x, z on the unit circle) and gain factor that make the library's panning
// give left = cos φ, right = sin φ with φ = (pan + 1) × 45°.
struct PanSetting {
  float x;
  float z;
  float gain;
};

PanSetting ConstantPowerPan(float pan) {
  const double p = std::clamp(static_cast<double>(pan), -1.0, 1.0);
  const std::vector<PanPoint>& curve = PanCurve();
  if (curve.empty()) {
    const double angle = p * M_PI / 2;
    return {static_cast<float>(std::sin(angle)), static_cast<float>(-std::cos(angle)), 1.0f};
  }
  const double target = (p + 1.0) * M_PI / 4;
  auto it = std::lower_bound(curve.begin(), curve.end(), target,
                             [](const PanPoint& a, double phi) { return a.phi < phi; });
  PanPoint at;
  if (it == curve.end()) {
    at = curve.back();
  } else if (it == curve.begin() || it->phi == target) {
    at = *it;
  } else {
    const PanPoint& a = *(it - 1);
    const PanPoint& b = *it;
    const double t = (target - a.phi) / (b.phi - a.phi);
    at = {a.angle + t * (b.angle - a.angle), a.left + t * (b.left - a.left),
          a.right + t * (b.right - a.right), target};
  }
  const double gain = 1.0 / std::hypot(at.left, at.right);
  return {static_cast<float>(std::sin(at.angle)), static_cast<float>(-std::cos(at.angle)),
          static_cast<float>(gain)};
}

// Headroom for the pan's gain factor (about 1.19 at centre on top of gains up to 1).
constexpr float kSourceMaxGain = 4.0f;

class OpenALDevice final : public AudioDevice {
 public:
  OpenALDevice(ALCdevice* device, bool loopback) : mDevice(device), mLoopback(loopback) {
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    mDeviceName = name != nullptr ? name : "";
  }

  ~OpenALDevice() override {
    if (mContext) {
      if (mSetThreadContext && mGetThreadContext() == mContext) mSetThreadContext(nullptr);
      if (alcGetCurrentContext() == mContext) alcMakeContextCurrent(nullptr);
      alcDestroyContext(mContext);
    }
    if (mDevice) alcCloseDevice(mDevice);
  }

  // Creates the context; attrs end with 0. False + error text on failure.
  bool Init(const ALCint* attrs, int rate) {
    mRate = rate;
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
      mSetThreadContext =
          reinterpret_cast<ThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
      mGetThreadContext =
          reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    }
    mContext = alcCreateContext(mDevice, attrs);
    if (!mContext) {
      mLastError = "could not create an audio context (ALC error " +
                   std::to_string(alcGetError(mDevice)) + ")";
      return false;
    }
    if (!mSetThreadContext) alcMakeContextCurrent(mContext);
    const ContextScope bound = Bind();
    // Position gives direction only: pan must not depend on distance.
    alDistanceModel(AL_NONE);
    if (!mLoopback) {
      ALCint freq = 0;
      alcGetIntegerv(mDevice, ALC_FREQUENCY, 1, &freq);
      if (freq > 0) mRate = freq;
    }
    return true;
  }

  void SetRenderFn(LPALCRENDERSAMPLESSOFT fn) { mRender = fn; }

  AudioBufferId CreateBuffer(const PcmFormat& format, const void* data, size_t bytes) override {
    if (!format.IsPlayable()) {
      mLastError = "unsupported PCM format";
      return 0;
    }
    const ContextScope bound = Bind();
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR || id == 0) {
      mLastError = "could not create an audio buffer";
      return 0;
    }
    if (!FillBuffer(id, format, data, bytes)) {
      alDeleteBuffers(1, &id);
      return 0;
    }
    return id;
  }

  bool FillBuffer(AudioBufferId buffer, const PcmFormat& format, const void* data,
                  size_t bytes) override {
    if (!format.IsPlayable() || bytes > 0x7fffffffu) {
      mLastError = "unsupported PCM format or size";
      return false;
    }
    const ContextScope bound = Bind();
    alGetError();
    const size_t whole = bytes - bytes % static_cast<size_t>(format.BlockAlign());
    alBufferData(buffer, AlFormat(format), data, static_cast<ALsizei>(whole), format.sampleRate);
    if (ALenum err = alGetError(); err != AL_NO_ERROR) {
      mLastError = "could not fill an audio buffer (AL error " + std::to_string(err) + ")";
      return false;
    }
    return true;
  }

  void DestroyBuffer(AudioBufferId buffer) override {
    if (buffer == 0) return;
    const ContextScope bound = Bind();
    ALuint id = buffer;
    alDeleteBuffers(1, &id);
    alGetError();
  }

  AudioSourceId CreateSource() override {
    const ContextScope bound = Bind();
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR || id == 0) {
      mLastError = "could not create an audio source (too many playing sounds?)";
      return 0;
    }
    alSourcef(id, AL_MAX_GAIN, kSourceMaxGain);
    std::lock_guard<std::mutex> lock(mMixMutex);
    mMix[id] = SourceMix{};
    return id;
  }

  void DestroySource(AudioSourceId source) override {
    if (source == 0) return;
    const ContextScope bound = Bind();
    ALuint id = source;
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
    alGetError();
    std::lock_guard<std::mutex> lock(mMixMutex);
    mMix.erase(source);
  }

  bool SetSourceBuffer(AudioSourceId source, AudioBufferId buffer) override {
    const ContextScope bound = Bind();
    alGetError();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    if (alGetError() != AL_NO_ERROR) {
      mLastError = "could not attach the buffer to the source";
      return false;
    }
    return true;
  }

  void SetSourceGain(AudioSourceId source, float gain) override {
    std::lock_guard<std::mutex> lock(mMixMutex);
    auto it = mMix.find(source);
    if (it == mMix.end()) return;
    it->second.gain = gain > 0 ? gain : 0.0f;  // also catches NaN
    const ContextScope bound = Bind();
    alSourcef(source, AL_GAIN, it->second.gain * it->second.panGain);
  }

  void SetSourcePan(AudioSourceId source, float pan) override {
    const PanSetting p = ConstantPowerPan(pan == pan ? pan : 0.0f);
    std::lock_guard<std::mutex> lock(mMixMutex);
    auto it = mMix.find(source);
    if (it == mMix.end()) return;
    it->second.panGain = p.gain;
    const ContextScope bound = Bind();
    alSource3f(source, AL_POSITION, p.x, 0.0f, p.z);
    alSourcef(source, AL_GAIN, it->second.gain * it->second.panGain);
  }

  void SetSourcePitch(AudioSourceId source, float pitch) override {
    const ContextScope bound = Bind();
    alSourcef(source, AL_PITCH, pitch > 0 ? pitch : 1.0f);
    alGetError();
  }

  void SetSourceLooping(AudioSourceId source, bool looping) override {
    const ContextScope bound = Bind();
    alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  }

  bool PlaySource(AudioSourceId source) override {
    const ContextScope bound = Bind();
    alGetError();
    alSourcePlay(source);
    if (alGetError() != AL_NO_ERROR) {
      mLastError = "could not start the source";
      return false;
    }
    return true;
  }

  void PauseSource(AudioSourceId source) override {
    const ContextScope bound = Bind();
    alSourcePause(source);
  }

  void StopSource(AudioSourceId source) override {
    const ContextScope bound = Bind();
    alSourceStop(source);
    alSourceRewind(source);
    alGetError();
  }

  AudioSourceState GetSourceState(AudioSourceId source) override {
    const ContextScope bound = Bind();
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state) {
      case AL_PLAYING: return AudioSourceState::kPlaying;
      case AL_PAUSED: return AudioSourceState::kPaused;
      case AL_STOPPED: return AudioSourceState::kStopped;
      default: return AudioSourceState::kInitial;
    }
  }

  bool QueueBuffer(AudioSourceId source, AudioBufferId buffer) override {
    const ContextScope bound = Bind();
    alGetError();
    ALuint id = buffer;
    alSourceQueueBuffers(source, 1, &id);
    if (alGetError() != AL_NO_ERROR) {
      mLastError = "could not queue the buffer";
      return false;
    }
    return true;
  }

  int UnqueueProcessedBuffers(AudioSourceId source, AudioBufferId* out, int maxCount) override {
    const ContextScope bound = Bind();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    int n = 0;
    while (n < processed && n < maxCount) {
      ALuint id = 0;
      alSourceUnqueueBuffers(source, 1, &id);
      if (alGetError() != AL_NO_ERROR) break;
      out[n++] = id;
    }
    return n;
  }

  int QueuedBufferCount(AudioSourceId source) override {
    const ContextScope bound = Bind();
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
  }

  void SetListenerGain(float gain) override {
    const ContextScope bound = Bind();
    alListenerf(AL_GAIN, gain < 0 ? 0.0f : gain);
  }

  float GetListenerGain() override {
    const ContextScope bound = Bind();
    ALfloat gain = 1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
  }

  int OutputRate() const override { return mRate; }

  bool Render(int16_t* out, int frames) override {
    if (!mLoopback || !mRender) {
      mLastError = "Render needs a loopback device";
      return false;
    }
    if (frames <= 0) return true;
    const ContextScope bound = Bind();
    // Mixed as float and converted here: the device's own 16-bit output is dithered,
    // which would make silence and levels inexact.
    mScratch.resize(static_cast<size_t>(frames) * 2);
    mRender(mDevice, mScratch.data(), frames);
    for (size_t i = 0; i < mScratch.size(); ++i) {
      const float v = std::nearbyint(mScratch[i] * 32768.0f);
      out[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
    return true;
  }

 private:
  // Makes this device's context current for the calling thread until the returned
  // object goes, then puts back the thread's previous context. Threads that touch the
  // device (the music feeder, the loading thread) so never end with our context still
  // current, which the library reports at exit as a possible leak. Without thread-local
  // contexts the process-wide current context is switched and left.
  class [[nodiscard]] ContextScope {
   public:
    ContextScope(ThreadContextFn set, ALCcontext* previous, bool restore)
        : mSet(set), mPrevious(previous), mRestore(restore) {}
    ~ContextScope() {
      if (mRestore) mSet(mPrevious);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

   private:
    ThreadContextFn mSet;
    ALCcontext* mPrevious;
    bool mRestore;
  };
  ContextScope Bind() {
    if (mSetThreadContext) {
      ALCcontext* previous = mGetThreadContext();
      if (previous == mContext) return ContextScope(mSetThreadContext, previous, false);
      mSetThreadContext(mContext);
      return ContextScope(mSetThreadContext, previous, true);
    }
    if (alcGetCurrentContext() != mContext) alcMakeContextCurrent(mContext);
    return ContextScope(nullptr, nullptr, false);
  }

  ALCdevice* mDevice = nullptr;
  ALCcontext* mContext = nullptr;
  bool mLoopback = false;
  int mRate = 44100;
  ThreadContextFn mSetThreadContext = nullptr;
  GetThreadContextFn mGetThreadContext = nullptr;
  LPALCRENDERSAMPLESSOFT mRender = nullptr;
  std::vector<float> mScratch;

  // Per source: the caller's gain and the pan's gain factor; AL_GAIN is their product.
  // Guarded because the music feeder thread sets gains too.
  struct SourceMix {
    float gain = 1.0f;
    float panGain = 1.0f;
  };
  std::mutex mMixMutex;
  std::unordered_map<AudioSourceId, SourceMix> mMix;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenDefaultAudioDevice(std::string* error) {
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    if (error) *error = "no audio output device could be opened";
    return nullptr;
  }
  auto device = std::make_unique<OpenALDevice>(dev, false);
  const ALCint attrs[] = {ALC_FREQUENCY, 44100, 0};
  if (!device->Init(attrs, 44100)) {
    if (error) *error = device->LastError();
    return nullptr;
  }
  PanCurve();  // measured now rather than at the first pan during play
  return device;
}

std::unique_ptr<AudioDevice> OpenLoopbackAudioDevice(int sampleRate, std::string* error) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    if (error) *error = "the OpenAL library has no loopback device";
    return nullptr;
  }
  auto openFn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supportedFn = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openFn || !supportedFn || !renderFn || sampleRate <= 0) {
    if (error) *error = "the loopback device is unavailable or the rate is invalid";
    return nullptr;
  }
  ALCdevice* dev = openFn(nullptr);
  if (!dev) {
    if (error) *error = "could not open a loopback device";
    return nullptr;
  }
  if (!supportedFn(dev, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(dev);
    if (error) *error = "the loopback device does not render stereo at this rate";
    return nullptr;
  }
  auto device = std::make_unique<OpenALDevice>(dev, true);
  device->SetRenderFn(renderFn);
  ALCint attrs[11];
  LoopbackAttributes(sampleRate, attrs);
  if (!device->Init(attrs, sampleRate)) {
    if (error) *error = device->LastError();
    return nullptr;
  }
  PanCurve();
  return device;
}

}  // namespace Kivo
