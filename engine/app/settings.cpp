// KivoAppBase: registry primitives over the per-user RegistryStore, the settings the
// engine keeps there, and the command line.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/command_line.h"
#include "engine/app/kivo_app_base.h"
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

// [SECTION] Registry primitives

RegistryStore* KivoAppBase::GetRegistryStore() {
  if (mRegistryKey.empty()) return nullptr;
  if (mRegistryStore == nullptr) {
    mOwnedRegistryStore = std::make_unique<RegistryStore>(RegistryStore::DefaultPath(mRegistryKey),
                                                          "SOFTWARE\\" + mRegistryKey);
    if (!mOwnedRegistryStore->Load())
      fprintf(stderr, "Settings file unreadable, starting from defaults: %s\n",
              mOwnedRegistryStore->GetLastError().c_str());
    mRegistryStore = mOwnedRegistryStore.get();
  }
  return mRegistryStore;
}

bool KivoAppBase::RegistryWriteData(const std::string& name, uint32_t type, const void* data,
                                    size_t length) {
  RegistryStore* store = GetRegistryStore();
  return store != nullptr && store->WriteValue(name, type, data, length);
}

bool KivoAppBase::RegistryRead(const std::string& name, uint32_t* type,
                               std::vector<uint8_t>* data) {
  RegistryStore* store = GetRegistryStore();
  return store != nullptr && store->ReadValue(name, type, data);
}

bool KivoAppBase::RegistryWriteString(const std::string& name, const std::string& text) {
  return RegistryWriteData(name, REG_SZ, text.data(), text.size());
}

bool KivoAppBase::RegistryWriteInteger(const std::string& name, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  return RegistryWriteData(name, REG_DWORD, &v, sizeof(v));
}

bool KivoAppBase::RegistryWriteBoolean(const std::string& name, bool flag) {
  return RegistryWriteInteger(name, flag ? 1 : 0);
}

bool KivoAppBase::RegistryReadString(const std::string& name, std::string* text) {
  RegistryStore* store = GetRegistryStore();
  return store != nullptr && store->ReadString(name, text);
}

bool KivoAppBase::RegistryReadInteger(const std::string& name, int* value) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (!RegistryRead(name, &type, &data) || type != REG_DWORD || data.size() != 4) return false;
  uint32_t v = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
               (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  *value = static_cast<int>(v);
  return true;
}

bool KivoAppBase::RegistryReadBoolean(const std::string& name, bool* flag) {
  int value = 0;
  if (!RegistryReadInteger(name, &value)) return false;
  *flag = value != 0;
  return true;
}

void KivoAppBase::RegistryEraseValue(const std::string& name) {
  RegistryStore* store = GetRegistryStore();
  if (store != nullptr) store->EraseValue(name);
}

// [SECTION] Settings

void KivoAppBase::LoadSettings() {
  mSettingsLoaded = true;
  mRegistryKey = LookupString("RegistryKey", mRegistryKey);
  if (mRegistryKey.empty()) return;

  int value = 0;
  if (RegistryReadInteger("MusicVolume", &value)) mMusicVolume = PercentToVolume(value);
  if (RegistryReadInteger("SfxVolume", &value)) mSfxVolume = PercentToVolume(value);
  // Only 0 or 1 is ever saved; anything else is taken as "muted once".
  if (RegistryReadInteger("Muted", &value)) mMuteCount = value != 0 ? 1 : 0;
  if (RegistryReadInteger("ScreenMode", &value)) mIsWindowed = value == 0;
  if (RegistryReadInteger("PreferredX", &value)) mPreferredX = value;
  if (RegistryReadInteger("PreferredY", &value)) mPreferredY = value;
  if (RegistryReadInteger("CustomCursors", &value)) SetCustomCursors(value != 0);
  if (RegistryReadInteger("WaitForVSync", &value)) mWaitForVSync = value != 0;
  if (RegistryReadInteger("InProgress", &value)) mPreviousRunClean = value == 0;
  if (!mScreensaverMode) RegistryWriteInteger("InProgress", 1);
}

void KivoAppBase::SaveSettings() {
  if (mRegistryKey.empty()) return;
  RegistryStore* store = GetRegistryStore();
  // One file write for the whole set instead of one per value.
  if (store) store->BeginBatch();
  RegistryWriteInteger("MusicVolume", VolumeToPercent(mMusicVolume));
  RegistryWriteInteger("SfxVolume", VolumeToPercent(mSfxVolume));
  RegistryWriteInteger("Muted", (mMuteCount - mAutoMuteCount) > 0 ? 1 : 0);
  RegistryWriteInteger("ScreenMode", mIsWindowed ? 0 : 1);
  RegistryWriteInteger("PreferredX", mPreferredX);
  RegistryWriteInteger("PreferredY", mPreferredY);
  RegistryWriteInteger("CustomCursors", mCustomCursors ? 1 : 0);
  RegistryWriteInteger("InProgress", 0);
  RegistryWriteInteger("WaitForVSync", mWaitForVSync ? 1 : 0);
  if (store) {
    store->EndBatch();
    // A settings file that was damaged at start-up is kept untouched until this clean
    // save; now it is replaced (the store keeps the damaged copy beside it).
    if (store->IsProtectingDamagedFile()) store->SaveNow();
  }
}

// [SECTION] Command line

void KivoAppBase::SetCommandLine(int argc, const char* const* argv) {
  mRawCommandLine = JoinCommandLineArguments(argc, argv);
}

void KivoAppBase::ParseCommandLine() {
  mCommandLineParsed = true;
  if (!mRawCommandLine.empty()) ParseCommandLineText(mRawCommandLine);
}

void KivoAppBase::ParseCommandLineText(const std::string& text) {
  SplitCommandLineText(text, [this](const std::string& key, const std::string& value) {
    if (!mShutdown) ApplyCommandLineSwitch(key, value);
  });
}

std::vector<int> KivoAppBase::FindNumberedDemoFiles() const {
  std::vector<int> numbers;
  DIR* dir = opendir(".");
  if (dir == nullptr) return numbers;
  const std::string& base = mDemoFileBase;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - 4, 4, ".dmo") != 0)
      continue;
    std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
    if (digits.empty() || digits.size() > 9) continue;
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) numbers.push_back(std::stoi(digits));
  }
  closedir(dir);
  return numbers;
}

void KivoAppBase::ApplyCommandLineSwitch(const std::string& key, const std::string& value) {
  if (key == "-play") {
    mDemoPlayback = true;
    mDemoRecording = false;
  } else if (key == "-playnum") {
    int n = atoi(value.c_str()) - 1;
    if (n < 0) n = 0;
    int highest = 0;
    for (int number : FindNumberedDemoFiles()) highest = number > highest ? number : highest;
    mDemoFileName = mDemoFileBase + std::to_string(highest - n) + ".dmo";
    mDemoPlayback = true;
  } else if (key == "-record") {
    mDemoRecording = true;
    mDemoPlayback = false;
  } else if (key == "-recnum") {
    int keep = atoi(value.c_str());
    if (keep <= 0) keep = 5;
    std::vector<int> numbers = FindNumberedDemoFiles();
    int highest = 0;
    int lowest = 0;
    for (int number : numbers) {
      highest = number > highest ? number : highest;
      if (lowest == 0 || number < lowest) lowest = number;
    }
    if (static_cast<int>(numbers.size()) >= keep && lowest > 0)
      unlink((mDemoFileBase + std::to_string(lowest) + ".dmo").c_str());
    mDemoFileName = mDemoFileBase + std::to_string(highest + 1) + ".dmo";
    mDemoRecording = true;
  } else if (key == "-demofile") {
    mDemoFileName = value;
  } else if (key == "-screensaver") {
    mScreensaverMode = true;
  } else if (key == "-changedir") {
    mAppDir = value;
  } else if (key == "-crash") {
    mCrashRequested = true;
    fprintf(stderr, "Crash reporting is not available in this build; -crash is ignored.\n");
  } else {
    ShowError(LookupString("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ") + key);
    EndProcess(0);
  }
}

}  // namespace Kivo
