// KivoAppBase: the engine settings between the application and its AppSettings, and
// the command line.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/command_line.h"
#include "engine/app/kivo_app_base.h"
#include "engine/crash/crash_handler.h"

namespace Kivo {

// [SECTION] Settings

void KivoAppBase::LoadSettings() {
  mSettingsLoaded = true;
  // The string table can replace the registry key; an empty key reads nothing and every default
  // stays.
  mRegistryKey = LookupString("RegistryKey", mRegistryKey);
  if (mRegistryKey.empty()) return;

  // Each stored field is optional: only the ones present replace the current values.
  StoredSettings stored = mSettings.Load(!mScreensaverMode);
  if (stored.mMusicVolume) mVolumes.SetStoredMusicVolume(*stored.mMusicVolume);
  if (stored.mSfxVolume) mVolumes.SetStoredSfxVolume(*stored.mSfxVolume);
  if (stored.mMuted) mVolumes.SetStoredMute(*stored.mMuted);
  if (stored.mWindowed) mMainWindow.SetWindowed(*stored.mWindowed);
  if (stored.mPreferredX) mPreferredX = *stored.mPreferredX;
  if (stored.mPreferredY) mPreferredY = *stored.mPreferredY;
  if (stored.mCustomCursors) SetCustomCursors(*stored.mCustomCursors);
  if (stored.mWaitForVSync) mWaitForVSync = *stored.mWaitForVSync;
  if (stored.mPreviousRunClean) mPreviousRunClean = *stored.mPreviousRunClean;
}

void KivoAppBase::SaveSettings() {
  EngineSettings settings;
  settings.mMusicVolume = mVolumes.GetMusicVolume();
  settings.mSfxVolume = mVolumes.GetSfxVolume();
  settings.mMuted = mVolumes.IsUserMuted();
  // The mode the user asked for, not IsWindowedNow, what the window is at the moment.
  settings.mWindowed = mMainWindow.IsWindowed();
  settings.mPreferredX = mPreferredX;
  settings.mPreferredY = mPreferredY;
  settings.mCustomCursors = mCustomCursors;
  settings.mWaitForVSync = mWaitForVSync;
  mSettings.Save(settings);
}

// [SECTION] Command line

void KivoAppBase::SetCommandLine(int argc, const char* const* argv) {
  // Only joined here; nothing is applied until ParseCommandLine.
  mRawCommandLine = JoinCommandLineArguments(argc, argv);
}

void KivoAppBase::ParseCommandLine() {
  mCommandLineParsed = true;
  if (!mRawCommandLine.empty()) ParseCommandLineText(mRawCommandLine);
}

void KivoAppBase::ParseCommandLineText(const std::string& text) {
  SplitCommandLineText(text, [this](const std::string& key, const std::string& value) {
    // Once mShutdown is set, the remaining switches are skipped.
    if (!mShutdown) ApplyCommandLineSwitch(key, value);
  });
}

std::vector<int> KivoAppBase::FindNumberedDemoFiles() const {
  std::vector<int> numbers;
  const std::string folder = GetDemoFolder();
  // An empty demo folder means the current directory.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return numbers;
  const std::string& base = mDemoFileBase;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // A match is base, at least one more character, then ".dmo": with base "demo", "demo12.dmo"
    // passes, "demo.dmo" fails the length check.
    if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - 4, 4, ".dmo") != 0)
      continue;
    std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
    // At most 9 digits, so std::stoi cannot overflow an int.
    if (digits.empty() || digits.size() > 9) continue;
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    // Leading zeros are dropped: "007" gives 7.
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
    // Counts down from the highest number found: -playnum 1 plays the highest, and a value below 1
    // or not a number (atoi gives 0) counts as 1; with highest 7, -playnum 2 gives n 1 and the
    // name base + "6.dmo".
    int n = atoi(value.c_str()) - 1;
    if (n < 0) n = 0;
    int highest = 0;
    for (int number : FindNumberedDemoFiles()) highest = number > highest ? number : highest;
    mDemoFileName = mDemoFileBase + std::to_string(highest - n) + ".dmo";
    mDemoPlayback = true;
    mDemoRecording = false;
  } else if (key == "-playfast") {
    mDemoPlayback = true;
    mDemoRecording = false;
    mDemoPlayFast = true;
  } else if (key == "-record") {
    mDemoRecording = true;
    mDemoPlayback = false;
  } else if (key == "-recnum") {
    // The oldest numbered demos are deleted only once the new one is written
    // (WriteDemoFile), so a run that never writes loses nothing.
    int keep = atoi(value.c_str());
    // A missing, zero or negative count keeps 5.
    if (keep <= 0) keep = 5;
    int highest = 0;
    for (int number : FindNumberedDemoFiles()) highest = number > highest ? number : highest;
    // The new demo takes the number one past the highest; with no numbered demos it is 1.
    mDemoFileName = mDemoFileBase + std::to_string(highest + 1) + ".dmo";
    mDemoKeep = keep;
    mDemoRecording = true;
    mDemoPlayback = false;
  } else if (key == "-demofile") {
    // The later of -demofile, -playnum and -recnum on the line decides mDemoFileName.
    mDemoFileName = value;
  } else if (key == "-demoshot") {
    mDemoShotPath = value;
  } else if (key == "-screensaver") {
    mScreensaverMode = true;
  } else if (key == "-changedir") {
    mAppDir = value;
  } else if (key == "-crash") {
    // A real fault here: the report shows this function under the test fault.
    CrashHandler::RaiseTestFault();
    // Reached only when RaiseTestFault returns.
    fprintf(stderr, "No crash handler is installed in this process; -crash is ignored.\n");
  } else {
    // An unknown switch shows the error, then ends the process with code 0.
    ShowError(LookupString("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ") + key);
    EndProcess(0);
  }
}

}  // namespace Kivo
