// SoundManager / SoundInstance: the engine's interface for sound effects.
//
// The manager keeps up to 256 loaded samples in numbered slots (0..255) and at most 32
// live instances (playing copies). Instances are owned by the manager: a caller that
// keeps one calls Release() when done and must not touch it afterwards; a
// fire-and-forget sound is played with autoRelease = true and never touched again.
//
// These base classes are silent: every operation does nothing, loads succeed without
// loading anything and no instance is ever created. DSoundManager is the real one.
//
// Units: volumes are doubles 0 (silent) … 1 (full); pans -10000 (left) … 0 … 10000
// (right), instance pan + base pan; pitch shifts in semitones.
// Threads: main thread, plus the loading thread for LoadSound of one slot at a time.
#pragma once

#include <string>

#include "engine/resources/manager/sound_loader.h"

namespace Kivo {

class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  // Stop, then mark released; the manager deletes it at its next sweep.
  virtual void Release() {}
  virtual void SetDefaultVolume(double volume) { (void)volume; }
  virtual void SetDefaultPan(int pan) { (void)pan; }
  virtual void ShiftPitch(double semitones) { (void)semitones; }
  virtual void SetVolume(double volume) { (void)volume; }
  virtual void SetPan(int pan) { (void)pan; }
  // Restarts from the beginning. False when there is nothing to play.
  virtual bool Play(bool looping, bool autoRelease) {
    (void)looping;
    (void)autoRelease;
    return false;
  }
  // Stops, rewinds and clears the auto-release flag.
  virtual void Stop() {}
  virtual bool IsPlaying() { return false; }
  virtual bool IsReleased() { return false; }
  virtual double GetVolume() { return 1.0; }
};

class SoundManager : public SoundLoader {
 public:
  static constexpr int kMaxSounds = 256;
  static constexpr int kMaxChannels = 32;

  ~SoundManager() override = default;
  // Whether an audio device exists (false: everything is silent).
  virtual bool Initialized() { return false; }
  // Slot already loaded from exactly this name, else the highest free slot loaded with
  // LoadSound(id, name); -1 when no slot is free or loading failed.
  virtual int LoadSound(const std::string& fileName) {
    (void)fileName;
    return -1;
  }
  // fileName is the path without extension; tries the decoded-sound cache, then
  // .wav, .ogg, .au. False for ids outside 0..255 or when nothing could be loaded.
  bool LoadSound(int id, const std::string& fileName) override {
    (void)fileName;
    return id >= 0 && id < kMaxSounds;
  }
  void ReleaseSound(int id) override { (void)id; }
  // Volume for all effects (multiplied into every instance's level).
  virtual void SetVolume(double volume) { (void)volume; }
  bool SetDefaultVolume(int id, double volume) override {
    (void)volume;
    return id >= 0 && id < kMaxSounds;
  }
  bool SetDefaultPan(int id, int pan) override {
    (void)pan;
    return id >= 0 && id < kMaxSounds;
  }
  // A new instance of slot `id` (owned by the manager), or null when the slot is empty
  // or all 32 channels hold live instances.
  virtual SoundInstance* CreateSoundInstance(int id) {
    (void)id;
    return nullptr;
  }
  virtual void ReleaseSounds() {}
  virtual void ReleaseInstances() {}
  // The output's overall volume, 0..1 in steps of 1/65535.
  virtual double GetMasterVolume() { return 1.0; }
  virtual void SetMasterVolume(double volume) { (void)volume; }
  virtual void Flush() {}
  virtual void StopAllSounds() {}
  // Lowest free slot, or -1.
  int FindFreeSoundId() override { return 0; }
  virtual int GetNumSounds() { return 0; }
};

}  // namespace Kivo
