// SoundLoader: what the resource manager needs of a sound-effect back-end to load the
// sounds of a manifest group. The audio layer's SoundManager implements it; the resource
// layer never sees the audio layer. Sound ids are the back-end's slot numbers.
#pragma once

#include <string>

namespace Kivo {

class SoundLoader {
 public:
  virtual ~SoundLoader() = default;
  // The lowest free slot number, or -1 when every slot is taken.
  virtual int FindFreeSoundId() = 0;
  // Loads the sound file into slot `id`; false when it cannot be read or decoded.
  virtual bool LoadSound(int id, const std::string& fileName) = 0;
  // Volume 0..1 and pan (the unit SoundInstance::SetPan takes) given to every new
  // instance of the slot; false for an id outside the slots.
  virtual bool SetDefaultVolume(int id, double volume) = 0;
  virtual bool SetDefaultPan(int id, int pan) = 0;
  virtual void ReleaseSound(int id) = 0;
};

}  // namespace Kivo
