// DSoundInstance: one playing copy of a loaded sample. Runs on an AudioDevice (OpenAL
// Soft): one device source playing the slot's shared buffer (no copy of the samples).
// Created and deleted only by DSoundManager. Main thread only.
#pragma once

#include "engine/audio/sound_manager.h"
#include "engine/platform/openal/audio_device.h"

namespace Kivo {

class DSoundManager;

class DSoundInstance : public SoundInstance {
 public:
  // device null or buffer 0: a silent instance (Play returns false). source is owned
  // (destroyed with the instance); frequencyHz is the sample's own rate.
  DSoundInstance(DSoundManager* manager, AudioDevice* device, AudioBufferId buffer,
                 AudioSourceId source, int frequencyHz);
  ~DSoundInstance() override;
  DSoundInstance(const DSoundInstance&) = delete;
  DSoundInstance& operator=(const DSoundInstance&) = delete;

  void Release() override;
  void SetDefaultVolume(double volume) override;
  void SetDefaultPan(int pan) override;
  // Frequency = 2^(semitones/12) × the sample's rate, clamped to 100 … 100000 Hz.
  void ShiftPitch(double semitones) override;
  void SetVolume(double volume) override;
  void SetPan(int pan) override;
  bool Play(bool looping, bool autoRelease) override;
  void Stop() override;
  bool IsPlaying() override;
  bool IsReleased() override;
  double GetVolume() override { return mVolume; }

  // Re-applies volume × base volume × the manager's effect volume to the device.
  void RehashVolume();
  // The buffer this instance plays (0 once detached).
  AudioBufferId Buffer() const { return mBuffer; }
  // The slot's buffer is going away: stop and play nothing from now on.
  void DetachBuffer();
  // Current device state, for tests and tools: frequency in Hz, gain and pan units.
  double Frequency() const { return mFrequency; }
  bool AutoRelease() const { return mAutoRelease; }
  void SetAutoRelease(bool autoRelease) { mAutoRelease = autoRelease; }

 private:
  void RehashPan();

  DSoundManager* mManager;
  AudioDevice* mDevice;
  AudioBufferId mBuffer;
  AudioSourceId mSource;
  bool mAutoRelease = false;
  bool mHasPlayed = false;
  bool mReleased = false;
  int mBasePan = 0;
  double mBaseVolume = 1.0;
  int mPan = 0;
  double mVolume = 1.0;
  double mDefaultFrequency = 44100.0;
  double mFrequency = 44100.0;
};

}  // namespace Kivo
