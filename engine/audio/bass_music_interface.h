// BassMusicInterface: the music back-end. Runs on an AudioDevice (OpenAL Soft) with
// libvorbisfile: each track is an Ogg Vorbis file streamed from disk into a small ring
// of queued device buffers (no tracker modules, no MP3).
//
// Streaming is done by Pump(): on a small feeder thread (every 10 ms) when the
// interface is built with one, otherwise by Update() itself, which suits loopback
// devices where tests and tools render the output on demand.
//
// Threads: LoadMusic and the first FadeIn may run on the loading thread; everything
// else on the main thread. The track table is locked, so the feeder thread and the
// caller never see a half-built track.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/audio/music_interface.h"
#include "engine/platform/openal/audio_device.h"

namespace Kivo {

class BassMusicInterface : public MusicInterface {
 public:
  // device: shared with the sound manager; must not be null (use the silent base
  // instead). feederThread: stream on a background thread (real devices) or in
  // Update() (loopback devices).
  BassMusicInterface(std::shared_ptr<AudioDevice> device, bool feederThread);
  ~BassMusicInterface() override;
  BassMusicInterface(const BassMusicInterface&) = delete;
  BassMusicInterface& operator=(const BassMusicInterface&) = delete;

  // path: an ".ogg" file on disk ('\' or '/'). False (and LastError) for another
  // extension or a file that cannot be opened or decoded. Replaces a loaded track.
  bool LoadMusic(int track, const std::string& path) override;
  void PlayMusic(int track, int offset, bool noLoop) override;
  void StopMusic(int track) override;
  void PauseMusic(int track) override;
  void ResumeMusic(int track) override;
  void StopAllMusic() override;
  void UnloadMusic(int track) override;
  void UnloadAllMusic() override;
  void PauseAllMusic() override;
  void ResumeAllMusic() override;
  void FadeIn(int track, int offset, double speed, bool noLoop) override;
  void FadeOut(int track, bool stopWhenSilent, double speed) override;
  void FadeOutAllTracks(bool stopWhenSilent, double speed) override;
  void SetTrackVolume(int track, double volume) override;
  void SetTrackMaxVolume(int track, double volume) override;
  bool IsPlaying(int track) override;
  void SetVolume(double volume) override;
  void SetMusicGain(int track, int amplify) override;
  void Update() override;

  // Refills the played buffers of every playing track and ends finished no-loop tracks.
  void Pump();
  // The track's volume (0..1), -1 for a track that is not loaded.
  double TrackVolume(int track);
  double GlobalVolume() const { return mGlobalVolume; }
  const std::string& LastError() const { return mLastError; }

  struct Track;

 private:
  Track* Find(int track);
  void ApplyGain(Track& t);
  void Start(Track& t, int offset);
  void Halt(Track& t);
  void PumpLocked();
  void PumpTrack(Track& t);
  void FeederLoop();

  std::shared_ptr<AudioDevice> mDevice;
  std::mutex mLock;
  std::map<int, std::unique_ptr<Track>> mTracks;
  double mGlobalVolume = 1.0;
  bool mFeederThread;
  std::thread mFeeder;
  std::condition_variable mWake;
  bool mQuit = false;
  std::string mLastError;
};

}  // namespace Kivo
