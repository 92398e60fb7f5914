/*
 * Implements the sound-effect manager over a fixed array of slots, one device buffer each, and a
 * fixed array of channels, each owning a heap DSoundInstance. Loading tries the cache WAV, then
 * the plain WAV, then decodes Ogg or AU and writes a cache WAV recording the source's name and
 * write time. Instances take the first free channel. Released ones are deleted by a sweep at most
 * once per clock second, or one at a time when every channel is full. Releasing a slot detaches
 * instances still on its buffer before destroying it.
 */
#include "engine/audio/dsound_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Kivo {
namespace {

bool IsRelativeName(const std::string& name) {
  // Names of two characters or fewer, or with a drive colon at index 1 ("c:x"), count as absolute
  // and are never cached.
  return name.size() > 2 && name[0] != '\\' && name[0] != '/' && name[1] != ':';
}

// True when a path component is ".." (the name would climb out of the cache folder).
bool ClimbsOut(const std::string& name) {
  // Components are split on either slash; looping while start <= size also checks the final
  // component. Example: "a/../b" matches at its second component.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool ValidId(int id) { return id >= 0 && id < SoundManager::kMaxSounds; }

}  // namespace

DSoundManager::DSoundManager(std::shared_ptr<AudioDevice> device, SoundFiles* files,
                             std::string cacheDir, Clock clock)
    : mDevice(std::move(device)),
      mFiles(files ? files : &mDiskFiles),
      mCacheDir(std::move(cacheDir)),
      mClock(clock ? std::move(clock) : Clock(&SteadyMs)) {
  // A folder without a trailing separator gets '/' so names can be appended directly.
  if (!mCacheDir.empty() && mCacheDir.back() != '/' && mCacheDir.back() != '\\') mCacheDir += '/';
  // The first sweep comes at least 1000 clock ms after construction.
  mLastSweepMs = mClock();
}

DSoundManager::~DSoundManager() {
  ReleaseInstances();
  ReleaseSounds();
}

std::string DSoundManager::CacheFileName(const std::string& name) const {
  if (mCacheDir.empty() || !IsRelativeName(name) || ClimbsOut(name)) return "";
  return mCacheDir + ToDiskPath(name) + ".wav";
}

int DSoundManager::LoadSound(const std::string& fileName) {
  // An exact name match returns the loaded id without reading anything, so names differing only in
  // separators load twice.
  for (int id = 0; id < kMaxSounds; ++id) {
    if (mSlots[id].loaded && mSlots[id].fileName == fileName) return id;
  }
  // By-name loads take free slots from the highest id down, while FindFreeSoundId returns the
  // lowest.
  for (int id = kMaxSounds - 1; id >= 0; --id) {
    if (!mSlots[id].loaded) return LoadSound(id, fileName) ? id : -1;
  }
  mLastError = "no free sound slot";
  return -1;
}

bool DSoundManager::LoadSound(int id, const std::string& fileName) {
  if (!ValidId(id)) {
    mLastError = "sound id out of range";
    return false;
  }
  // The old contents of the id are released even if the new load then fails.
  ReleaseSound(id);
  mLastError.clear();
  // Without a device this succeeds without reading, and the slot stays unloaded.
  if (!mDevice) return true;
  Slot& slot = mSlots[id];
  slot.fileName = fileName;

  const std::string cacheName = CacheFileName(fileName);
  if (!cacheName.empty()) {
    if (LoadWavFile(id, cacheName, &fileName)) return Loaded();
    const size_t cut = cacheName.find_last_of('/');
    // On a cache miss the cache file's folders are made now, so the write after decoding can
    // succeed.
    mFiles->MakeDirectories(cacheName.substr(0, cut));
  }
  // A plain WAV beside the name wins over decoding. A decoder error already in mLastError is kept
  // by the fallback message check below.
  if (LoadWavFile(id, fileName + ".wav")) return Loaded();
  if (LoadDecoded(id, fileName + ".ogg", &DecodeOgg, cacheName)) return Loaded();
  if (LoadDecoded(id, fileName + ".au", &DecodeAu, cacheName)) return Loaded();
  slot.fileName.clear();
  if (mLastError.empty()) mLastError = "no .wav, .ogg or .au file for \"" + fileName + "\"";
  return false;
}

bool DSoundManager::LoadWavFile(int id, const std::string& path, const std::string* cacheOf) {
  std::vector<uint8_t> bytes;
  // A missing file sets no error, so the next candidate is tried quietly.
  if (!mFiles->ReadFile(path, &bytes)) return false;
  PcmSound sound;
  WavDependency dep;
  std::string error;
  if (!DecodeWav(bytes, &sound, &dep, &error)) {
    mLastError = path + ": " + error;
    return false;
  }
  if (cacheOf) {
    // A cache that cannot be checked against its source is never used: it could go
    // stale without anyone noticing.
    const bool names = dep.sourceName == *cacheOf + ".ogg" || dep.sourceName == *cacheOf + ".au";
    if (!dep.present || !names || dep.fileTime == 0) return false;
  }
  // Any WAV with a dependency record is rejected once its source's time differs, e.g. recorded 100
  // and now 120; decoding then rewrites the cache.
  if (dep.present && mFiles->LastWriteTime(dep.sourceName) != dep.fileTime) return false;  // stale
  return CreateSlotBuffer(id, sound);
}

bool DSoundManager::LoadDecoded(int id, const std::string& path,
                                bool (*decode)(std::span<const uint8_t>, PcmSound*, std::string*),
                                const std::string& cacheName) {
  std::vector<uint8_t> bytes;
  if (!mFiles->ReadFile(path, &bytes)) return false;
  PcmSound sound;
  std::string error;
  // Counted before decoding, so failed decodes count too.
  ++mDecodeCount;
  if (!decode(bytes, &sound, &error)) {
    mLastError = path + ": " + error;
    return false;
  }
  // The cache is written only after the device accepted the samples.
  if (!CreateSlotBuffer(id, sound)) return false;
  if (!cacheName.empty()) {
    WavDependency dep;
    dep.present = true;
    dep.sourceName = path;
    dep.fileTime = mFiles->LastWriteTime(path);
    // A cache that cannot be written only costs decoding time next run. Without a
    // source time (0) a later change to the source could not be noticed: no cache.
    if (dep.fileTime != 0) mFiles->WriteFileAtomic(cacheName, EncodeWav(sound, &dep, kCacheXorKey));
  }
  return true;
}

bool DSoundManager::CreateSlotBuffer(int id, const PcmSound& sound) {
  if (sound.data.empty()) {
    mLastError = "the sound has no samples";
    return false;
  }
  const AudioBufferId buffer = mDevice->CreateBuffer(sound.format, sound.data.data(),
                                                     sound.data.size());
  if (!buffer) {
    mLastError = mDevice->LastError();
    return false;
  }
  // Slot fields change only on success; a failed load leaves the slot unloaded.
  Slot& slot = mSlots[id];
  slot.buffer = buffer;
  slot.loaded = true;
  slot.byteLength = sound.data.size();
  slot.format = sound.format;
  return true;
}

void DSoundManager::ReleaseSound(int id) {
  if (!ValidId(id)) return;
  Slot& slot = mSlots[id];
  if (slot.buffer) {
    // Instances still on this buffer fall silent but stay valid for their holders.
    for (DSoundInstance* inst : mChannels) {
      // Instances are matched by buffer id, so every instance on this slot falls silent.
      if (inst && inst->Buffer() == slot.buffer) inst->DetachBuffer();
    }
    mDevice->DestroyBuffer(slot.buffer);
  }
  slot.buffer = 0;
  slot.loaded = false;
  slot.fileName.clear();
  slot.byteLength = 0;
  // baseVolume and basePan survive release: they belong to the id and apply to the next sound
  // loaded there.
  slot.format = PcmFormat{};
}

void DSoundManager::SetVolume(double volume) {
  mEffectVolume = volume;
  // Pushed to every live instance, including released ones not yet swept.
  for (DSoundInstance* inst : mChannels) {
    if (inst) inst->RehashVolume();
  }
}

bool DSoundManager::SetDefaultVolume(int id, double volume) {
  if (!ValidId(id)) return false;
  // Only instances created later pick this up; existing ones keep their default.
  mSlots[id].baseVolume = volume;
  return true;
}

bool DSoundManager::SetDefaultPan(int id, int pan) {
  if (!ValidId(id)) return false;
  mSlots[id].basePan = pan;
  return true;
}

void DSoundManager::SweepReleased() {
  for (DSoundInstance*& inst : mChannels) {
    if (inst && inst->IsReleased()) {
      delete inst;
      inst = nullptr;
    }
  }
}

SoundInstance* DSoundManager::CreateSoundInstance(int id) {
  if (!ValidId(id)) return nullptr;
  const uint64_t now = mClock();
  // Example: last sweep at 5000 and now 6200 is 1200 ms, so a sweep runs.
  if (now - mLastSweepMs >= 1000) {
    mLastSweepMs = now;
    SweepReleased();
  }
  int channel = -1;
  for (int i = 0; i < kMaxChannels; ++i) {
    if (!mChannels[i]) {
      channel = i;
      break;
    }
  }
  if (channel < 0) {
    // All channels are occupied here, so each entry is non-null; the first released one is deleted
    // and reused.
    for (int i = 0; i < kMaxChannels; ++i) {
      if (mChannels[i]->IsReleased()) {
        delete mChannels[i];
        mChannels[i] = nullptr;
        channel = i;
        break;
      }
    }
  }
  if (channel < 0) return nullptr;

  const Slot& slot = mSlots[id];
  DSoundInstance* inst = nullptr;
  if (mDevice) {
    // An id with no buffer yields null and leaves the channel empty.
    if (!slot.buffer) return nullptr;
    const AudioSourceId source = mDevice->CreateSource();
    if (!source) return nullptr;
    inst = new DSoundInstance(this, mDevice.get(), slot.buffer, source, slot.format.sampleRate);
  } else {
    // Without a device a silent instance still occupies a channel.
    inst = new DSoundInstance(this, nullptr, 0, 0, 0);
  }
  mChannels[channel] = inst;
  inst->SetDefaultPan(slot.basePan);
  inst->SetDefaultVolume(slot.baseVolume);
  return inst;
}

void DSoundManager::ReleaseSounds() {
  for (int id = 0; id < kMaxSounds; ++id) ReleaseSound(id);
}

void DSoundManager::ReleaseInstances() {
  for (DSoundInstance*& inst : mChannels) {
    delete inst;
    inst = nullptr;
  }
}

double DSoundManager::GetMasterVolume() {
  if (!mDevice) return mMasterVolumeNoDevice;
  // The gain is quantized to 65535 steps: gain 0.5 rounds to 32768 units, read back as about
  // 0.500008.
  const double units = std::round(mDevice->GetListenerGain() * 65535.0);
  return std::clamp(units, 0.0, 65535.0) / 65535.0;
}

void DSoundManager::SetMasterVolume(double volume) {
  // Truncation, not rounding: 0.5 becomes 32767 units; 1.5 is first clamped to 1.
  const double units = std::trunc(std::clamp(volume, 0.0, 1.0) * 65535.0);
  mMasterVolumeNoDevice = units / 65535.0;
  if (mDevice) mDevice->SetListenerGain(static_cast<float>(units / 65535.0));
}

void DSoundManager::StopAllSounds() {
  for (DSoundInstance* inst : mChannels) {
    if (!inst) continue;
    // Stop clears auto-release, so it is saved and restored to keep stopped auto-release instances
    // sweepable.
    const bool autoRelease = inst->AutoRelease();
    inst->Stop();
    inst->SetAutoRelease(autoRelease);
  }
}

int DSoundManager::FindFreeSoundId() {
  for (int id = 0; id < kMaxSounds; ++id) {
    if (!mSlots[id].loaded) return id;
  }
  return -1;
}

int DSoundManager::GetNumSounds() {
  return static_cast<int>(
      std::count_if(mSlots.begin(), mSlots.end(), [](const Slot& s) { return s.loaded; }));
}

int DSoundManager::GetNumInstances() const {
  return static_cast<int>(std::count_if(mChannels.begin(), mChannels.end(),
                                        [](const DSoundInstance* i) { return i != nullptr; }));
}

size_t DSoundManager::SoundByteLength(int id) const {
  return ValidId(id) ? mSlots[id].byteLength : 0;
}

PcmFormat DSoundManager::SoundFormat(int id) const {
  return ValidId(id) ? mSlots[id].format : PcmFormat{};
}

}  // namespace Kivo
