// DSoundManager: the sound-effect manager. Runs on an AudioDevice (OpenAL Soft): one
// device buffer per loaded slot, one device source per live instance; the master
// (mixer) volume is the device's listener gain.
//
// Samples come through SoundFiles (disk or pak) from "<name>.wav", "<name>.ogg" or
// "<name>.au"; decoded Ogg and AU samples are cached as WAV under the cache folder so
// later runs skip decoding; a cache entry whose source file changed is ignored and
// rewritten. Without a device every load succeeds at once and nothing plays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/dsound_instance.h"
#include "engine/audio/sound_codecs.h"
#include "engine/audio/sound_files.h"
#include "engine/audio/sound_manager.h"
#include "engine/platform/openal/audio_device.h"

namespace Kivo {

class DSoundManager : public SoundManager {
 public:
  // Milliseconds from any fixed start; drives the once-per-second release sweep.
  using Clock = std::function<uint64_t()>;

  // device: shared with the music back-end; null = silent manager.
  // files: not owned, must outlive the manager; null = the local disk.
  // cacheDir: folder for decoded samples with a trailing '/' ("" = no cache).
  // clock: null = the steady clock.
  DSoundManager(std::shared_ptr<AudioDevice> device, SoundFiles* files, std::string cacheDir,
                Clock clock = nullptr);
  ~DSoundManager() override;
  DSoundManager(const DSoundManager&) = delete;
  DSoundManager& operator=(const DSoundManager&) = delete;

  bool Initialized() override { return mDevice != nullptr; }
  int LoadSound(const std::string& fileName) override;
  bool LoadSound(int id, const std::string& fileName) override;
  void ReleaseSound(int id) override;
  void SetVolume(double volume) override;
  bool SetDefaultVolume(int id, double volume) override;
  bool SetDefaultPan(int id, int pan) override;
  SoundInstance* CreateSoundInstance(int id) override;
  void ReleaseSounds() override;
  void ReleaseInstances() override;
  double GetMasterVolume() override;
  void SetMasterVolume(double volume) override;
  void Flush() override {}
  void StopAllSounds() override;
  int FindFreeSoundId() override;
  int GetNumSounds() override;

  // The effect volume given to SetVolume.
  double EffectVolume() const { return mEffectVolume; }
  // Why the last LoadSound failed ("" after a success).
  const std::string& LastError() const { return mLastError; }
  // Cache file for a sound name, "" when the name is not cacheable (absolute, or it
  // would leave the cache folder).
  std::string CacheFileName(const std::string& name) const;
  // Number of sample decodes (Ogg, AU) done so far; cache hits do not count.
  int DecodeCount() const { return mDecodeCount; }
  // Channels holding an instance (released ones count until swept).
  int GetNumInstances() const;
  // Byte length and format of a loaded slot (0 / default when empty).
  size_t SoundByteLength(int id) const;
  PcmFormat SoundFormat(int id) const;
  AudioDevice* Device() const { return mDevice.get(); }

 private:
  struct Slot {
    AudioBufferId buffer = 0;
    bool loaded = false;
    std::string fileName;
    double baseVolume = 1.0;
    int basePan = 0;
    size_t byteLength = 0;
    PcmFormat format;
  };

  // cacheOf: non-null when `path` is the decoded-sound cache of that name; the file is
  // then trusted only with a "dep " chunk naming that name's .ogg or .au and a known
  // (non-zero) time that still matches the source.
  bool LoadWavFile(int id, const std::string& path, const std::string* cacheOf = nullptr);
  bool LoadDecoded(int id, const std::string& path, bool (*decode)(std::span<const uint8_t>,
                                                                   PcmSound*, std::string*),
                   const std::string& cacheName);
  bool CreateSlotBuffer(int id, const PcmSound& sound);
  void SweepReleased();
  bool Loaded() {
    mLastError.clear();
    return true;
  }

  std::shared_ptr<AudioDevice> mDevice;
  DiskSoundFiles mDiskFiles;
  SoundFiles* mFiles;
  std::string mCacheDir;
  Clock mClock;
  std::array<Slot, kMaxSounds> mSlots;
  std::array<DSoundInstance*, kMaxChannels> mChannels{};
  double mEffectVolume = 1.0;
  double mMasterVolumeNoDevice = 1.0;
  uint64_t mLastSweepMs = 0;
  int mDecodeCount = 0;
  std::string mLastError;
};

}  // namespace Kivo
