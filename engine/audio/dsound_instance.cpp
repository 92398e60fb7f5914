/*
 * Implements one playing copy of a loaded sample as a wrapper around one device source. The
 * constructor binds the source to the slot's buffer and pushes the starting gain and pan. Each
 * setter stores its value and calls RehashVolume or RehashPan, which rebuild the device setting
 * from the instance, base and manager values. Every device call checks device and source first, so
 * a silent instance accepts every setter without effect.
 */
#include "engine/audio/dsound_instance.h"

#include <algorithm>

#include "engine/audio/dsound_manager.h"
#include "engine/audio/sound_levels.h"

namespace Kivo {

DSoundInstance::DSoundInstance(DSoundManager* manager, AudioDevice* device, AudioBufferId buffer,
                               AudioSourceId source, int frequencyHz)
    : mManager(manager), mDevice(device), mBuffer(buffer), mSource(source) {
  // A rate of 0 or below keeps both at 44100, so the pitch ratio sent later starts at 1.
  if (frequencyHz > 0) mDefaultFrequency = mFrequency = frequencyHz;
  if (mDevice && mSource && mBuffer) {
    mDevice->SetSourceBuffer(mSource, mBuffer);
    RehashVolume();
    RehashPan();
  }
}

DSoundInstance::~DSoundInstance() {
  if (mDevice && mSource) mDevice->DestroySource(mSource);
}

void DSoundInstance::Release() {
  Stop();
  mReleased = true;
}

void DSoundInstance::SetDefaultVolume(double volume) {
  mBaseVolume = volume;
  RehashVolume();
}

void DSoundInstance::SetDefaultPan(int pan) {
  mBasePan = pan;
  RehashPan();
}

void DSoundInstance::ShiftPitch(double semitones) {
  mFrequency = ShiftedFrequency(semitones, mDefaultFrequency);
  if (mDevice && mSource) {
    // The device gets the ratio of shifted to own rate: a frequency twice the default plays at
    // pitch 2.0.
    mDevice->SetSourcePitch(mSource, static_cast<float>(mFrequency / mDefaultFrequency));
  }
}

void DSoundInstance::SetVolume(double volume) {
  mVolume = volume;
  RehashVolume();
}

void DSoundInstance::SetPan(int pan) {
  mPan = pan;
  RehashPan();
}

bool DSoundInstance::Play(bool looping, bool autoRelease) {
  // Stopping first halts any earlier play and clears auto-release before the new flags are set;
  // mHasPlayed is set even when false is returned.
  Stop();
  mHasPlayed = true;
  mAutoRelease = autoRelease;
  if (!mDevice || !mSource || !mBuffer) return false;
  mDevice->SetSourceLooping(mSource, looping);
  return mDevice->PlaySource(mSource);
}

void DSoundInstance::Stop() {
  if (mDevice && mSource) mDevice->StopSource(mSource);
  // An explicitly stopped instance loses auto-release, so the sweep will not delete it.
  mAutoRelease = false;
}

bool DSoundInstance::IsPlaying() {
  // A source that was never played, or whose buffer was detached, reports not playing.
  return mHasPlayed && mDevice && mSource && mBuffer &&
         mDevice->GetSourceState(mSource) == AudioSourceState::kPlaying;
}

bool DSoundInstance::IsReleased() {
  // Auto-release takes effect lazily: a finished auto-release instance becomes released when
  // asked, which is how the manager's sweep finds it.
  if (!mReleased && mAutoRelease && mHasPlayed && !IsPlaying()) Release();
  return mReleased;
}

void DSoundInstance::RehashVolume() {
  if (!mDevice || !mSource) return;
  // Example: volume 0.5, base 0.8 and effect volume 0.5 give level 0.2 before conversion to device
  // gain.
  const double level = mVolume * mBaseVolume * (mManager ? mManager->EffectVolume() : 1.0);
  mDevice->SetSourceGain(mSource, DeviceUnitsToGain(VolumeToDeviceUnits(level)));
}

void DSoundInstance::RehashPan() {
  if (!mDevice || !mSource) return;
  // Summed in 64 bits: two extreme ints must not overflow before the clamp.
  const long long pan = static_cast<long long>(mPan) + mBasePan;
  // Example: pan 8000 plus base pan 5000 gives 13000, clamped to 10000.
  const auto clamped = static_cast<int>(std::clamp(pan, -10000LL, 10000LL));
  mDevice->SetSourcePan(mSource, PanToDevicePan(clamped));
}

void DSoundInstance::DetachBuffer() {
  if (mDevice && mSource) {
    mDevice->StopSource(mSource);
    // Unbinding the buffer lets the manager destroy it next; mBuffer 0 makes later Play return
    // false.
    mDevice->SetSourceBuffer(mSource, 0);
  }
  mBuffer = 0;
}

}  // namespace Kivo
