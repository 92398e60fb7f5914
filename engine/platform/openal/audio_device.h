// AudioDevice: the narrow audio output layer under the sound manager and the music
// back-end. Runs on OpenAL Soft; this header carries no AL types, so nothing above
// engine/platform/ needs AL headers.
//
// Handles are small non-zero integers (0 = none). Failures at this boundary return
// false (or 0) and leave a readable text in LastError(). Every call may come from any
// thread (the music feeder thread shares the device with the main thread); each call
// binds the device's context to the calling thread first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Kivo {

using AudioBufferId = uint32_t;
using AudioSourceId = uint32_t;

// Interleaved PCM: 1 or 2 channels, 8-bit unsigned or 16-bit signed little-endian.
struct PcmFormat {
  int channels = 1;
  int bitsPerSample = 16;
  int sampleRate = 22050;  // Hz, 1 … kMaxSampleRate
  static constexpr int kMaxSampleRate = 768000;

  int BlockAlign() const { return channels * bitsPerSample / 8; }
  bool IsPlayable() const {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate > 0 && sampleRate <= kMaxSampleRate;
  }
};

enum class AudioSourceState { kInitial, kPlaying, kPaused, kStopped };

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Buffers hold PCM copied in at creation; a source plays one static buffer or a
  // queue of buffers, never both at once.
  virtual AudioBufferId CreateBuffer(const PcmFormat& format, const void* data, size_t bytes) = 0;
  // Replaces the contents of a buffer that no source currently holds (streaming refill).
  virtual bool FillBuffer(AudioBufferId buffer, const PcmFormat& format, const void* data,
                          size_t bytes) = 0;
  virtual void DestroyBuffer(AudioBufferId buffer) = 0;

  // Sources start with gain 1, pitch 1, centred, not looping, no buffer.
  virtual AudioSourceId CreateSource() = 0;
  virtual void DestroySource(AudioSourceId source) = 0;
  // Attaches one static buffer (0 detaches everything, queued buffers included).
  virtual bool SetSourceBuffer(AudioSourceId source, AudioBufferId buffer) = 0;
  virtual void SetSourceGain(AudioSourceId source, float gain) = 0;  // linear, 0 = silent
  // Constant-power pan of a mono source on stereo output: pan -1 (left) … 0 … 1 (right)
  // gives left gain cos(φ) and right gain sin(φ), φ = (pan + 1) × 45°, relative to the
  // level a hard-panned source has in its channel. So ±1 leaves the other channel
  // silent and 0 puts 0.7071 (−3.01 dB) in each. Values outside −1…1 clamp. The gain
  // set by SetSourceGain multiplies in. Stereo buffers play their channels as they are.
  virtual void SetSourcePan(AudioSourceId source, float pan) = 0;
  virtual void SetSourcePitch(AudioSourceId source, float pitch) = 0;  // 1 = as recorded
  virtual void SetSourceLooping(AudioSourceId source, bool looping) = 0;
  // Starts from the current position (0 after StopSource); resumes a paused source.
  virtual bool PlaySource(AudioSourceId source) = 0;
  virtual void PauseSource(AudioSourceId source) = 0;
  // Stops and rewinds to position 0; queued buffers all count as processed.
  virtual void StopSource(AudioSourceId source) = 0;
  virtual AudioSourceState GetSourceState(AudioSourceId source) = 0;

  // Streaming: append a buffer to the source's queue; take back played buffers.
  virtual bool QueueBuffer(AudioSourceId source, AudioBufferId buffer) = 0;
  // Returns the number written to out (at most maxCount).
  virtual int UnqueueProcessedBuffers(AudioSourceId source, AudioBufferId* out, int maxCount) = 0;
  virtual int QueuedBufferCount(AudioSourceId source) = 0;

  // Listener gain scales everything this device plays (linear, 0..1).
  virtual void SetListenerGain(float gain) = 0;
  virtual float GetListenerGain() = 0;

  // Output rate in Hz (the mixing rate).
  virtual int OutputRate() const = 0;
  // Loopback devices only: mixes `frames` stereo frames of 16-bit samples
  // (left, right interleaved) into out. False on a device that plays to hardware.
  virtual bool Render(int16_t* out, int frames) = 0;

  const std::string& LastError() const { return mLastError; }
  // The device's name as the audio library reports it ("" when unknown), for reports.
  const std::string& GetDeviceName() const { return mDeviceName; }

 protected:
  std::string mLastError;
  std::string mDeviceName;
};

// The default output device. Null plus *error when none can be opened (no sound card
// and no ALSOFT_DRIVERS=null): the caller then runs silent.
std::unique_ptr<AudioDevice> OpenDefaultAudioDevice(std::string* error);

// A loopback device that plays nothing by itself: Render mixes on demand, so tests and
// tools get exact, instant output. Stereo, 16-bit, at `sampleRate` Hz.
std::unique_ptr<AudioDevice> OpenLoopbackAudioDevice(int sampleRate, std::string* error);

}  // namespace Kivo
