// Volumes: the music and sound-effect volumes (0..1) and the mute counts, applied to the
// sound manager and the music back-end. Muting nests: each Mute needs its Unmute, and
// mutes asked for automatically (focus loss, minimising) are counted apart so that only
// the user's own mute is ever saved. While muted both back-ends get volume 0 and the
// chosen volumes are kept. Main thread.
#pragma once

namespace Kivo {

class SoundManager;
class MusicInterface;

class Volumes {
 public:
  // The back-ends the volumes go to; not owned, null until attached (nothing is applied
  // then). Attaching does not apply the volumes by itself.
  void AttachSound(SoundManager* sound) { mSound = sound; }
  void AttachMusic(MusicInterface* music) { mMusic = music; }

  double GetMusicVolume() const { return mMusicVolume; }
  double GetSfxVolume() const { return mSfxVolume; }
  // The sound manager's master volume; 1.0 without one.
  double GetMasterVolume() const;
  // Stores the volume and hands it to its back-end (0 while muted).
  void SetMusicVolume(double volume);
  void SetSfxVolume(double volume);
  // Stores the volume as the sound-effect volume and sets the manager's master volume.
  void SetMasterVolume(double volume);
  // Forwards to the music back-end (the track's volume ceiling, 0..1).
  void SetTrackMaxVolume(int track, double volume);

  // autoMute: the mute comes from focus loss or minimising, not from the user.
  void Mute(bool autoMute);
  // Does nothing when not muted.
  void Unmute(bool autoMute);
  bool IsMuted() const { return mMuteCount > 0; }
  int GetMuteCount() const { return mMuteCount; }
  int GetAutoMuteCount() const { return mAutoMuteCount; }
  // Whether the user (not focus loss) muted: what the settings store as "Muted".
  bool IsUserMuted() const { return mMuteCount - mAutoMuteCount > 0; }
  // Values read from the settings at start-up: kept without being handed to the
  // back-ends (the next Set, Mute or Unmute applies them). A stored mute is a count of 1.
  void SetStoredMusicVolume(double volume) { mMusicVolume = volume; }
  void SetStoredSfxVolume(double volume) { mSfxVolume = volume; }
  void SetStoredMute(bool muted) { mMuteCount = muted ? 1 : 0; }
  // Puts back the volumes of before a muted demo playback (0 unless set).
  void RestoreDemoVolumes();

  double mDemoMusicVolume = 0;
  double mDemoSfxVolume = 0;

 private:
  void Apply();

  SoundManager* mSound = nullptr;    // not owned
  MusicInterface* mMusic = nullptr;  // not owned
  double mMusicVolume = 0.85;
  double mSfxVolume = 0.85;
  int mMuteCount = 0;
  int mAutoMuteCount = 0;
};

}  // namespace Kivo
