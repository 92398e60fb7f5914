// KivoAppBase: construction, string table, lifecycle, volumes and message boxes.
#include "engine/app/kivo_app_base.h"

#include "engine/base/version.h"

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/dd_interface.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/manager/resource_manager.h"
#include "engine/resources/pak/pak_interface.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/single_instance.h"
#include "engine/audio/bass_music_interface.h"
#include "engine/audio/dsound_manager.h"
#include "engine/audio/sound_files.h"
#include "engine/platform/openal/audio_device.h"

namespace Kivo {

KivoAppBase* gAppInstance = nullptr;

namespace {

// Narrow form of a wide text: characters above 0xFF become '?'.
std::string ToNarrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += (c >= 0 && c <= 0xFF) ? static_cast<char>(c) : '?';
  return out;
}

std::string ExecutableDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string p(path, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

}  // namespace

KivoAppBase::KivoAppBase(Platform& platform) : mPlatform(platform) {
  CreateWidgetManager();
  mAppDir = ExecutableDirectory();
  mProductVersion = GetFileProductVersion(mAppDir);
  mConstructionTick = GetTick();
  mLastDrawTick = mConstructionTick;
  mNextDrawTick = mConstructionTick;
  for (int i = 0; i < 512; ++i) mSaturationTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);

  mStringTable["DIALOG_BUTTON_OK"] = L"OK";
  mStringTable["DIALOG_BUTTON_CANCEL"] = L"CANCEL";
  mStringTable["UPDATE_CHECK_TITLE"] = L"Update Check";
  mStringTable["UPDATE_CHECK_BODY"] =
      L"Checking if there are any updates available for this product ...";
  mStringTable["UP_TO_DATE_TITLE"] = L"Up to Date";
  mStringTable["UP_TO_DATE_BODY"] =
      L"There are no updates available for this product at this time.";
  mStringTable["NEW_VERSION_TITLE"] = L"New Version";
  mStringTable["NEW_VERSION_BODY"] =
      L"There is an update available for this product.  Would you like to visit the web "
      L"site to download it?";

  assert(gAppInstance == nullptr &&
         "Only one KivoAppBase may exist at a time: delete the previous application first.");
  gAppInstance = this;
}

KivoAppBase::~KivoAppBase() {
  Shutdown();
  // Dialogs first: each is removed from the tree and deleted now.
  CloseAllDialogs();
  mStepDepth = 0;
  ProcessDeferredDeletes();
  DestroyWidgetManager();
  // The resource manager drops its shared references; then every shared image goes.
  mResourceManager.reset();
  DeleteSharedImages();
  // The GL context lives on the main window: release it before the window goes.
  ReleaseDisplayDevice();
  mDDInterface.reset();
  mSoftwareScreen.reset();
  delete mMusicInterface;
  mMusicInterface = nullptr;
  delete mSoundManager;
  mSoundManager = nullptr;
  mAudioDevice.reset();
  if (mPlatform.HasMainWindow()) mPlatform.DestroyMainWindow();
  if (mLoadingThread.joinable()) mLoadingThread.join();
  StopCursorThread();
  delete mSingleInstance;
  mSingleInstance = nullptr;
  if (gAppInstance == this) gAppInstance = nullptr;
}

// [SECTION] Strings

std::string KivoAppBase::LookupString(const std::string& key,
                                      const std::string& defaultText) const {
  auto it = mStringTable.find(key);
  return it == mStringTable.end() ? defaultText : ToNarrow(it->second);
}

void KivoAppBase::DefineString(const std::string& key, const std::wstring& text) {
  mStringTable[key] = text;
}

// [SECTION] Lifecycle

void KivoAppBase::Initialize() {
  mMainThreadId = std::this_thread::get_id();
  if (mShutdown) return;

  OnBeforeInit();
  LoadSettings();
  if (!mCommandLineParsed) ParseCommandLine();
  if (mShutdown) return;
  if (mScreensaverMode) mNotifyEnabled = false;
  if (!mAppDir.empty() && !ShouldSkipChangeDir(mAppDir)) {
    if (chdir(mAppDir.c_str()) != 0)
      fprintf(stderr, "Could not change into the application directory %s\n", mAppDir.c_str());
  }

  // The pak layer: "main.pak" when it is there (a missing archive is not an error).
  if (GetPakInterface() == nullptr) mPakInterface = std::make_unique<PakInterface>();
  if (PakInterface* pak = GetPakInterface(); pak != nullptr && access("main.pak", R_OK) == 0) {
    if (!pak->MountArchive("main.pak"))
      fprintf(stderr, "main.pak is not used: %s\n", pak->GetErrorText().c_str());
  }

  // Single instance: a second copy wakes the first and leaves.
  if (mSingleInstanceCheck) {
    mSingleInstance = new SingleInstance(mProductName, mRuntimeDir);
    if (!mSingleInstance->Acquire()) {
      if (mSingleInstance->IsOtherRunning()) {
        OnAlreadyRunning();
        if (mShutdown) return;
      } else {
        fprintf(stderr, "Single-instance check unavailable: %s\n",
                mSingleInstance->GetLastError().c_str());
      }
    }
  }

  srand(GetTick());
  OnBeforeDisplay();
  TreeSetMouseMapping(Rect(0, 0, mWidth, mHeight), Rect(0, 0, mWidth, mHeight));

  // Windowed only when the window fits the desktop.
  if (mIsWindowed) {
    Rect work = mPlatform.GetDesktopWorkArea();
    if (work.mWidth > 0 && work.mHeight > 0 &&
        (mWidth > work.mWidth || mHeight > work.mHeight)) {
      mIsWindowed = false;
      mForceFullscreen = true;
    }
  }
  CreateMainWindow();
  if (mShutdown) return;

  if (mSoundManager == nullptr) mSoundManager = CreateSoundManager();
  SetSfxVolume(mSfxVolume);
  if (!mResourceManager) {
    mResourceManager =
        std::make_unique<ResourceManager>(this, mSoundManager, GetPakInterface());
  }
  mResourceManager->mIs3DAccelerated = Is3DAccelerated();
  mMusicInterface = CreateMusicInterface();
  SetMusicVolume(mMusicVolume);
  if (mScreensaverMode) SetCursorNumber(11);

  OnInitialized();
  mInitialized = true;
}

void KivoAppBase::Run() {
  if (mShutdown) return;
  if (mMainThreadId == std::thread::id()) mMainThreadId = std::this_thread::get_id();
  StartCursorThread();
  if (mLoadingThreadEnabled) StartLoadingThread();
  mPlatform.ShowMainWindow(ShowCommand::kShow);
  // Paint the first frame now: a display's one-time warm-up on its first present must
  // not count as time the loop then drops.
  RedrawScreen(nullptr);
  mPlatform.SetTimer(kFrameTimerId, static_cast<uint32_t>(mFrameTime));

  uint32_t start = GetTick();
  mLastModeSwitchTick = start;
  mLastUserInputTick = start;
  mLastTimerTick = start;
  mRunning = true;
  RunMainLoop();
  ProcessDeferredDeletes();
  mRunning = false;

  if (mLoadingThreadStarted) {
    while (!mLoadingThreadDone.load()) mPlatform.GetClock().Sleep(20);
    if (mLoadingThread.joinable()) mLoadingThread.join();
  }
  // The run ends where the loop stopped updating, before the settings were written.
  uint32_t end = mRunEndTick != 0 ? mRunEndTick : GetTick();
  mRunSeconds = static_cast<double>(end - start) / 1000.0;
  WriteStatistics();
  mPlatform.KillTimer(kFrameTimerId);
  OnMainLoopExited();
  SaveSettings();
}

void KivoAppBase::WriteStatistics() {
  fprintf(stderr, "Seconds       = %g\n", mRunSeconds);
  fprintf(stderr, "Sleep Count   = %d\n", mSleepCount);
  fprintf(stderr, "Update Count  = %d\n", mUpdateCount);
  fprintf(stderr, "Draw Count    = %d\n", mDrawCount);
  fprintf(stderr, "Draw Time     = %d\n", static_cast<int>(mDrawTimeMs));
  fprintf(stderr, "Screen Blt    = %d\n", mScreenBltMs);
  int64_t total = mDrawTimeMs + mScreenBltMs;
  if (total > 0)
    fprintf(stderr, "Avg FPS       = %d\n", static_cast<int>(mDrawCount * 1000LL / total));
}

void KivoAppBase::Shutdown() {
  if (mMainThreadId != std::thread::id() && std::this_thread::get_id() != mMainThreadId) {
    mShutdownRequested.store(true);
    return;
  }
  if (mShutdown) return;
  mExitStep = true;
  mShutdown = true;
  if (mRunning) mRunEndTick = GetTick();

  OnShutdownBegin();
  if (mDemoPlayback) {
    mMusicVolume = mDemoMusicVolume;
    mSfxVolume = mDemoSfxVolume;
  }
  StopCursorThread();
  if (mMusicInterface) mMusicInterface->StopAllMusic();
  if (mPlatform.HasMainWindow()) mPlatform.ShowMainWindow(ShowCommand::kHide);
  if (mSettingsLoaded) SaveSettings();
}

void KivoAppBase::ExitProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

// [SECTION] Volumes

double KivoAppBase::GetMasterVolume() const {
  return mSoundManager ? mSoundManager->GetMasterVolume() : 1.0;
}

void KivoAppBase::SetMasterVolume(double volume) {
  mSfxVolume = volume;
  if (mSoundManager) mSoundManager->SetMasterVolume(volume);
}

void KivoAppBase::SetMusicVolume(double volume) {
  mMusicVolume = volume;
  if (mMusicInterface) mMusicInterface->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void KivoAppBase::SetSfxVolume(double volume) {
  mSfxVolume = volume;
  if (mSoundManager) mSoundManager->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

void KivoAppBase::ApplyVolumes() {
  SetMusicVolume(mMusicVolume);
  SetSfxVolume(mSfxVolume);
}

void KivoAppBase::Mute(bool autoMute) {
  mMuteCount++;
  if (autoMute) mAutoMuteCount++;
  ApplyVolumes();
}

void KivoAppBase::Unmute(bool autoMute) {
  if (mMuteCount > 0) {
    mMuteCount--;
    if (autoMute && mAutoMuteCount > 0) mAutoMuteCount--;
  }
  ApplyVolumes();
}

void KivoAppBase::SetTrackMaxVolume(int track, double volume) {
  if (mMusicInterface) mMusicInterface->SetTrackMaxVolume(track, volume);
}

void KivoAppBase::PlaySound(int id, int pan) {
  if (!mSoundManager) return;
  if (SoundInstance* instance = mSoundManager->CreateSoundInstance(id)) {
    instance->SetPan(pan);
    instance->Play(false, true);  // released by the manager when it ends
  }
}

void KivoAppBase::PlaySound(int id) { PlaySound(id, 0); }

// Opens the default audio device once per application; null (silent) in no-sound mode or
// when no device can be opened, in which case the game runs without sound.
static std::shared_ptr<AudioDevice> OpenAppAudioDevice(bool noSound, bool* tried,
                                                       std::shared_ptr<AudioDevice>* device) {
  if (noSound) return nullptr;
  if (!*tried) {
    *tried = true;
    std::string error;
    std::unique_ptr<AudioDevice> opened = OpenDefaultAudioDevice(&error);
    if (opened) {
      *device = std::move(opened);
    } else {
      fprintf(stderr, "Sound is off: %s\n", error.c_str());
    }
  }
  return *device;
}

SoundManager* KivoAppBase::CreateSoundManager() {
  std::shared_ptr<AudioDevice> device = OpenAppAudioDevice(mNoSound, &mAudioDeviceTried, &mAudioDevice);
  if (!device) return new SoundManager();
  return new DSoundManager(device, &mSoundFiles, DefaultSoundCacheDir(mCompanyName, mProductName));
}

MusicInterface* KivoAppBase::CreateMusicInterface() {
  std::shared_ptr<AudioDevice> device = OpenAppAudioDevice(mNoSound, &mAudioDeviceTried, &mAudioDevice);
  if (!device) return new MusicInterface();
  return new BassMusicInterface(device, true);
}

// [SECTION] Message boxes

void KivoAppBase::BeginPopup() {
  if (!mIsWindowedNow) mPopupActive = true;
}

void KivoAppBase::EndPopup() {
  mPopupActive = false;
  mElapsedMs = 0;
  mLastTimeCheck = GetTick();
  mPlatform.SetCapture(false);
  TreeReleaseHeldButtons();
}

int KivoAppBase::ShowMessageBox(const std::string& text, const std::string& caption,
                                uint32_t flags) {
  if (mScreensaverMode) {
    LogScreenSaverError(text);
    return IDOK;
  }
  BeginPopup();
  int result = mPlatform.ShowMessageBox(text, caption, flags);
  EndPopup();
  return result;
}

int KivoAppBase::ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                                uint32_t flags) {
  return ShowMessageBox(ToNarrow(text), ToNarrow(caption), flags);
}

void KivoAppBase::ShowError(const std::string& text) {
  if (mScreensaverMode) {
    LogScreenSaverError(text);
    return;
  }
  BeginPopup();
  if (!mShutdown)
    mPlatform.ShowMessageBox(text, LookupString("FATAL_ERROR", "FATAL ERROR"),
                             MB_OK | MB_ICONERROR);
  EndPopup();
}

void KivoAppBase::ShowError(const std::wstring& text) { ShowError(ToNarrow(text)); }

void KivoAppBase::LogScreenSaverError(const std::string& text) {
  FILE* file = fopen("ScrError.txt", mScrErrorFileStarted ? "a" : "w");
  if (file == nullptr) return;
  mScrErrorFileStarted = true;
  char timeText[32] = "";
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) strftime(timeText, sizeof(timeText), "%H:%M:%S", &local);
  fprintf(file, "%s %s %u\n", text.c_str(), timeText, GetTick());
  fclose(file);
}

void KivoAppBase::CopyToClipboard(const std::string& text) {
  if (mDemoPlayback) return;
  mPlatform.SetClipboardText(text);
}

// [SECTION] Images

std::recursive_mutex& KivoAppBase::GetDisplayLock() const { return mDisplayShared->mLock; }

void KivoAppBase::RegisterImage(MemoryImage* image) {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  mLiveImages.insert(image);
}

void KivoAppBase::UnregisterImage(MemoryImage* image) {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  mLiveImages.erase(image);
  D3DInterface* d3d = mDDInterface ? mDDInterface->GetD3D() : nullptr;
  if (d3d == nullptr) return;
  // GL calls belong to the main thread; another thread's image is released there, before
  // the next draw (an image made meanwhile at the same address is not drawn before).
  if (mMainThreadId == std::thread::id() || std::this_thread::get_id() == mMainThreadId)
    d3d->ReleaseImage(image);
  else
    mPendingTextureReleases.push_back(image);
}

void KivoAppBase::ProcessPendingTextureReleases() {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  if (mPendingTextureReleases.empty()) return;
  D3DInterface* d3d = mDDInterface ? mDDInterface->GetD3D() : nullptr;
  if (d3d != nullptr)
    for (MemoryImage* image : mPendingTextureReleases) d3d->ReleaseImage(image);
  mPendingTextureReleases.clear();
}

size_t KivoAppBase::GetLiveImageCount() const {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  return mLiveImages.size();
}

const NativeDisplay* KivoAppBase::GetNativeDisplay() const {
  return mDDInterface && mDDInterface->IsInitialized() ? mDDInterface.get() : nullptr;
}

bool KivoAppBase::Is3DAccelerated() const {
  return mDDInterface && mDDInterface->IsInitialized() && mDDInterface->GetScreenImage() &&
         mDDInterface->GetScreenImage()->IsScreen3D();
}

void KivoAppBase::ReInitImages() {
  std::vector<MemoryImage*> images;
  {
    std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
    images.assign(mLiveImages.begin(), mLiveImages.end());
  }
  for (MemoryImage* image : images) image->ReInit();
}

void KivoAppBase::FreeNativeImageCaches() {
  std::vector<MemoryImage*> images;
  {
    std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
    images.assign(mLiveImages.begin(), mLiveImages.end());
  }
  for (MemoryImage* image : images) image->FreeNativeCache();
}

void KivoAppBase::FreeExtraImageCaches() {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  for (MemoryImage* image : mLiveImages) image->FreeExtraCaches();
}

std::string KivoAppBase::GetFileProductVersion(const std::string& path) {
  (void)path;
  return KivoVersion();
}

double KivoAppBase::GetLoadingProgress() const {
  if (mLoadingThreadHandled) return 1.0;
  if (!mLoadingThreadStarted) return 0.0;
  int total = mProgressTotal.load();
  if (total <= 0) return 0.0;
  double ratio = static_cast<double>(mProgressDone.load()) / total;
  return ratio > 1.0 ? 1.0 : ratio;
}

}  // namespace Kivo
