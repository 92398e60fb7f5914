// A KivoAppBase on the null platform for tests: fake clock, in-memory-free registry
// file in a temp folder, no single-instance lock, no cursor or loading thread unless a
// test asks, and an ExitProcess that records the code instead of ending the run.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app/kivo_app_base.h"
#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "support/temp_dir.h"

namespace Kivo::test {

// The null platform keeping only a count of presented frames (the base class stores
// every frame, which long loop tests cannot afford).
class TestPlatform : public NullPlatform {
 public:
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) return false;
    mPresentCount++;
    return true;
  }
  int mPresentCount = 0;
};

// A silent music back-end that remembers the global volume it was given, so tests can
// see what the application hands the music (e.g. 0 while muted).
class RecordingMusic : public MusicInterface {
 public:
  void SetVolume(double volume) override { mVolume = volume; }
  double GetVolume() const { return mVolume; }

 private:
  double mVolume = 1.0;
};

class TestApp : public KivoAppBase {
 public:
  explicit TestApp(NullPlatform& platform, RegistryStore* store = nullptr)
      : KivoAppBase(platform) {
    mWidth = 800;
    mHeight = 600;
    mRegistryKey = "KivoTest";
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
    mLoadingThreadEnabled = false;
    mAppDir.clear();  // stay in the test's working directory
    SetRegistryStore(store);
  }

  void ExitProcess(int code) override { mExitCode = code; }
  // No audio device in unit tests: a silent sound manager and a recording music back-end.
  SoundManager* CreateSoundManager() override { return new SoundManager(); }
  MusicInterface* CreateMusicInterface() override { return new RecordingMusic(); }
  RecordingMusic* Music() const { return static_cast<RecordingMusic*>(GetMusicInterface()); }
  void OnModalOpened() override { mModalOpened++; }
  void OnModalClosed() override { mModalClosed++; }
  void OnLoadingFinished() override { mLoadingFinished++; }

  // Test access to the loop's internals.
  using KivoAppBase::StartLoadingThread;
  int StepDepth() { return GetFrameLoop().GetStepDepth(); }
  void SetUpdateMultiplier(double factor) { GetFrameLoop().mUpdateMultiplier = factor; }
  void SetRunning(bool running) { mRunning = running; }
  // As after a crash: the shutdown does not save settings.
  void ForgetSettingsLoaded() { mSettingsLoaded = false; }

  int mExitCode = -1;
  int mModalOpened = 0;
  int mModalClosed = 0;
  int mLoadingFinished = 0;
};

// Sets an environment variable for the lifetime of the object, then puts back what was
// there (or removes it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : mName(name) {
    if (const char* old = std::getenv(name)) {
      mHadOld = true;
      mOld = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (mHadOld)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  std::string mOld;
  bool mHadOld = false;
};

// A registry store in a fresh temp folder, rooted at SOFTWARE\KivoTest.
struct TestRegistry {
  TempDir mDir;
  RegistryStore mStore{mDir.File("user.reg"), "SOFTWARE\\KivoTest"};
  uint32_t Dword(const std::string& name) {
    uint32_t value = 0xDEADBEEF;
    mStore.ReadInteger(name, &value);
    return value;
  }
};

}  // namespace Kivo::test
