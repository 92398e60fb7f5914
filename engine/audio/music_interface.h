// MusicInterface: background music as numbered tracks with per-track volume ramps
// (fades) advanced once per application update (100 updates per second).
//
// This base is silent: every operation does nothing, LoadMusic fails and IsPlaying is
// false. BassMusicInterface is the real one.
//
// Units: volumes are doubles 0..1; a fade speed is the volume change per update (0.02
// reaches full volume from silence in 50 updates); offsets are positions in bytes of
// decoded 16-bit PCM (0 = start, -1 = where the track was). Per-track operations on a
// track that was never loaded do nothing.
#pragma once

#include <string>

namespace Kivo {

class MusicInterface {
 public:
  virtual ~MusicInterface() = default;
  virtual bool LoadMusic(int track, const std::string& path) {
    (void)track;
    (void)path;
    return false;
  }
  // Full (maximum) volume, no fade, from `offset`; loops unless noLoop.
  virtual void PlayMusic(int track, int offset, bool noLoop) {
    (void)track;
    (void)offset;
    (void)noLoop;
  }
  // Volume 0 and stop.
  virtual void StopMusic(int track) { (void)track; }
  virtual void PauseMusic(int track) { (void)track; }
  virtual void ResumeMusic(int track) { (void)track; }
  virtual void StopAllMusic() {}
  virtual void UnloadMusic(int track) { (void)track; }
  virtual void UnloadAllMusic() {}
  // Pauses every playing track / resumes every paused one.
  virtual void PauseAllMusic() {}
  virtual void ResumeAllMusic() {}
  // Starts the track at its current volume and raises it by `speed` per update up to
  // its maximum volume; a track stopped earlier (volume 0) rises from silence.
  virtual void FadeIn(int track, int offset, double speed, bool noLoop) {
    (void)track;
    (void)offset;
    (void)speed;
    (void)noLoop;
  }
  // Lowers the volume by `speed` per update; at 0 the track stops when stopWhenSilent.
  // Does nothing to a track already at volume 0.
  virtual void FadeOut(int track, bool stopWhenSilent, double speed) {
    (void)track;
    (void)stopWhenSilent;
    (void)speed;
  }
  virtual void FadeOutAllTracks(bool stopWhenSilent, double speed) {
    (void)stopWhenSilent;
    (void)speed;
  }
  virtual void SetTrackVolume(int track, double volume) {
    (void)track;
    (void)volume;
  }
  // Sets both the maximum and the current volume; later fades stop at the maximum.
  virtual void SetTrackMaxVolume(int track, double volume) {
    (void)track;
    (void)volume;
  }
  virtual bool IsPlaying(int track) {
    (void)track;
    return false;
  }
  // Global music volume, applied on top of every track's volume (0 mutes all music
  // without touching the tracks).
  virtual void SetVolume(double volume) { (void)volume; }
  // Amplification of tracker modules (not supported by the streaming back-end).
  virtual void SetMusicGain(int track, int amplify) {
    (void)track;
    (void)amplify;
  }
  // Once per application update: advances the fades.
  virtual void Update() {}
};

}  // namespace Kivo
