#include "engine/app/app_settings.h"

#include <cstdio>

#include "engine/platform/registry_store.h"

namespace Kivo {

namespace {

// Volume (0..1) to the stored percentage. The small bias keeps a value read back from
// the registry (n / 100.0) at n instead of n - 1 after truncation.
int VolumeToPercent(double volume) {
  int percent = static_cast<int>(volume * 100.0 + 1e-7);
  return percent < 0 ? 0 : (percent > 100 ? 100 : percent);
}

double PercentToVolume(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return percent / 100.0;
}

}  // namespace

AppSettings::AppSettings(const std::string& registryKey) : mRegistryKey(registryKey) {}

AppSettings::~AppSettings() = default;

// [SECTION] Registry primitives

RegistryStore* AppSettings::GetStore() {
  if (mRegistryKey.empty()) return nullptr;
  if (mStore == nullptr) {
    mOwnedStore = std::make_unique<RegistryStore>(RegistryStore::DefaultPath(mRegistryKey),
                                                  "SOFTWARE\\" + mRegistryKey);
    if (!mOwnedStore->Load())
      fprintf(stderr, "Settings file unreadable, starting from defaults: %s\n",
              mOwnedStore->GetLastError().c_str());
    if (mReadOnly) mOwnedStore->SetKeepInMemory(true);
    mStore = mOwnedStore.get();
  }
  return mStore;
}

void AppSettings::SetReadOnly(bool readOnly) {
  mReadOnly = readOnly;
  if (mOwnedStore) mOwnedStore->SetKeepInMemory(readOnly);
}

RegistryStore* AppSettings::GetWritableStore() {
  if (IsReplaying()) return nullptr;
  RegistryStore* store = GetStore();
  // Read-only, only a store of our own, kept in memory, takes the display's records (so
  // its capability test is not repeated within the run and the cached verdict is read);
  // a store handed in from outside is not touched.
  if (mReadOnly) return store != nullptr && store == mOwnedStore.get() ? store : nullptr;
  return store;
}

bool AppSettings::WriteData(const std::string& name, uint32_t type, const void* data,
                            size_t length) {
  if (IsReplaying() || mReadOnly) return !mRegistryKey.empty();
  RegistryStore* store = GetStore();
  return store != nullptr && store->WriteValue(name, type, data, length);
}

bool AppSettings::Read(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
  if (mRegistryKey.empty()) return false;
  if (IsReplaying()) return mReplay->ReplayRead(type, data);
  RegistryStore* store = GetStore();
  bool found = store != nullptr && store->ReadValue(name, type, data);
  if (mReplay != nullptr) mReplay->RecordRead(found, found ? *type : 0, found ? *data : std::vector<uint8_t>());
  return found;
}

bool AppSettings::WriteString(const std::string& name, const std::string& text) {
  return WriteData(name, REG_SZ, text.data(), text.size());
}

bool AppSettings::WriteInteger(const std::string& name, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  return WriteData(name, REG_DWORD, &v, sizeof(v));
}

bool AppSettings::WriteBoolean(const std::string& name, bool flag) {
  return WriteInteger(name, flag ? 1 : 0);
}

bool AppSettings::ReadString(const std::string& name, std::string* text) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (!Read(name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  if (!data.empty() && data.back() == 0) data.pop_back();
  text->assign(data.begin(), data.end());
  return true;
}

bool AppSettings::ReadInteger(const std::string& name, int* value) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (!Read(name, &type, &data) || type != REG_DWORD || data.size() != 4) return false;
  uint32_t v = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
               (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  *value = static_cast<int>(v);
  return true;
}

bool AppSettings::ReadBoolean(const std::string& name, bool* flag) {
  int value = 0;
  if (!ReadInteger(name, &value)) return false;
  *flag = value != 0;
  return true;
}

void AppSettings::EraseValue(const std::string& name) {
  RegistryStore* store = GetWritableStore();
  if (store != nullptr) store->EraseValue(name);
}

// [SECTION] Engine settings

StoredSettings AppSettings::Load(bool writeCrashMarker) {
  StoredSettings stored;
  if (mRegistryKey.empty()) return stored;

  int value = 0;
  if (ReadInteger("MusicVolume", &value)) stored.mMusicVolume = PercentToVolume(value);
  if (ReadInteger("SfxVolume", &value)) stored.mSfxVolume = PercentToVolume(value);
  if (ReadInteger("Muted", &value)) stored.mMuted = value != 0;
  if (ReadInteger("ScreenMode", &value)) stored.mWindowed = value == 0;
  if (ReadInteger("PreferredX", &value)) stored.mPreferredX = value;
  if (ReadInteger("PreferredY", &value)) stored.mPreferredY = value;
  if (ReadInteger("CustomCursors", &value)) stored.mCustomCursors = value != 0;
  if (ReadInteger("WaitForVSync", &value)) stored.mWaitForVSync = value != 0;
  if (ReadInteger("InProgress", &value)) stored.mPreviousRunClean = value == 0;
  if (writeCrashMarker) WriteInteger("InProgress", 1);
  return stored;
}

void AppSettings::Save(const EngineSettings& settings) {
  if (mRegistryKey.empty() || IsReplaying() || mReadOnly) return;
  RegistryStore* store = GetStore();
  // One file write for the whole set instead of one per value.
  if (store) store->BeginBatch();
  WriteInteger("MusicVolume", VolumeToPercent(settings.mMusicVolume));
  WriteInteger("SfxVolume", VolumeToPercent(settings.mSfxVolume));
  WriteInteger("Muted", settings.mMuted ? 1 : 0);
  WriteInteger("ScreenMode", settings.mWindowed ? 0 : 1);
  WriteInteger("PreferredX", settings.mPreferredX);
  WriteInteger("PreferredY", settings.mPreferredY);
  WriteInteger("CustomCursors", settings.mCustomCursors ? 1 : 0);
  WriteInteger("InProgress", 0);
  WriteInteger("WaitForVSync", settings.mWaitForVSync ? 1 : 0);
  if (store) {
    store->EndBatch();
    // A settings file that was damaged at start-up is kept untouched until this clean
    // save; now it is replaced (the store keeps the damaged copy beside it).
    if (store->IsProtectingDamagedFile()) store->SaveNow();
  }
}

}  // namespace Kivo
