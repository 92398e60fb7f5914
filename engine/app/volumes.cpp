/*
 * Keeps the chosen music and effect volumes and the mute counts, and passes them to whichever
 * back-ends are attached. Apply sends both values again through the setters, so each change of the
 * mute count sets both back-ends to 0 or back to the stored values.
 */
#include "engine/app/volumes.h"

#include "engine/audio/music_interface.h"
#include "engine/audio/sound_manager.h"

namespace Kivo {

double Volumes::GetMasterVolume() const { return mSound ? mSound->GetMasterVolume() : 1.0; }

void Volumes::SetMasterVolume(double volume) {
  mSfxVolume = volume;
  if (mSound) mSound->SetMasterVolume(volume);
}

void Volumes::SetMusicVolume(double volume) {
  mMusicVolume = volume;
  if (mMusic) mMusic->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void Volumes::SetSfxVolume(double volume) {
  mSfxVolume = volume;
  if (mSound) mSound->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void Volumes::SetTrackMaxVolume(int track, double volume) {
  if (mMusic) mMusic->SetTrackMaxVolume(track, volume);
}

void Volumes::Apply() {
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

void Volumes::Mute(bool autoMute) {
  mMuteCount++;
  if (autoMute) mAutoMuteCount++;
  Apply();
}

void Volumes::Unmute(bool autoMute) {
  if (mMuteCount > 0) {
    mMuteCount--;
    if (autoMute && mAutoMuteCount > 0) mAutoMuteCount--;
  }
  Apply();
}

// This only stores the values. They reach the back-ends at the next setter call, Mute or Unmute.
void Volumes::RestoreDemoVolumes() {
  mMusicVolume = mDemoMusicVolume;
  mSfxVolume = mDemoSfxVolume;
}

}  // namespace Kivo
