// Silent sound-effect and music back-ends: the operations the application calls, doing
// nothing. Used when no audio device can be opened or sound is switched off, and the
// fallback that the device-backed managers of engine/audio replace.
// Main thread only. Volumes are 0..1.
#pragma once

namespace Kivo {

class SilentSoundManager {
 public:
  virtual ~SilentSoundManager() = default;
  // Plays sound `id` once at pan -10000..10000 (0 centre) and releases it when done.
  // False when the sound cannot be played (always, here).
  virtual bool PlaySound(int id, int pan) { (void)id; (void)pan; return false; }
  // Effect volume applied to every instance.
  virtual void SetVolume(double volume) { mVolume = volume; }
  virtual void SetMasterVolume(double volume) { mMasterVolume = volume; }
  virtual double GetMasterVolume() const { return mMasterVolume; }
  virtual void StopAllSounds() {}
  double GetVolume() const { return mVolume; }

 protected:
  double mVolume = 1.0;
  double mMasterVolume = 1.0;
};

class SilentMusicInterface {
 public:
  virtual ~SilentMusicInterface() = default;
  // Global music volume; muting sets 0 without touching per-track volumes.
  virtual void SetVolume(double volume) { mVolume = volume; }
  virtual void SetTrackMaxVolume(int track, double volume) { (void)track; (void)volume; }
  virtual void StopAllMusic() {}
  // Per-update work (fades); called once per application update.
  virtual void Update() {}
  double GetVolume() const { return mVolume; }

 protected:
  double mVolume = 1.0;
};

}  // namespace Kivo
