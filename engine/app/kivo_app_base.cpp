// KivoAppBase: the hooks its parts call, construction and tear-down, the string table,
// the lifecycle, message boxes, the image host, image loading and resources, and the
// sound back-ends.
#include "engine/app/kivo_app_base.h"

#include "engine/app/demo_windows.h"
#include "engine/base/alloc_tracker.h"
#include "engine/base/paths.h"
#include "engine/base/version.h"

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/dd_interface.h"
#include "engine/audio/bass_music_interface.h"
#include "engine/audio/dsound_manager.h"
#include "engine/audio/sound_files.h"
#include "engine/crash/crash_handler.h"
#include "engine/graphics/memory_image.h"
#include "engine/net/http_transfer.h"
#include "engine/platform/openal/audio_device.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/single_instance.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/memory_image_copy.h"
#include "engine/resources/manager/resource_manager.h"
#include "engine/resources/pak/pak_interface.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

KivoAppBase* gAppInstance = nullptr;

// What the parts ask of the application, forwarded to its (overridable) members.
class KivoAppBase::PartHooks final : public FrameLoopHost,
                                     public MainWindowHost,
                                     public DialogTableHost,
                                     public RegistryReplay,
                                     public CrashHost {
 public:
  explicit PartHooks(KivoAppBase& app) : mApp(app) {}

  // FrameLoopHost
  bool PumpMessages() override {
    mApp.PumpPlatformMessages();
    if (mApp.mDemo.IsPlaying() && !mApp.mShutdown) mApp.FeedDemo();
    return mApp.ProcessQueuedMessage();
  }
  bool StepTiming(bool allowSleep) override { return mApp.StepTiming(allowSleep); }
  bool TryUpdateFrames() override { return mApp.TryUpdateFrames(); }
  void UpdateFraction(double fraction) override { mApp.UpdateFraction(fraction); }
  bool DrawFrame() override { return mApp.DrawFrame(); }
  bool IsLoadingFinished() const override {
    return !mApp.mLoadingThreadStarted || mApp.mLoadingThreadHandled;
  }
  bool ShouldYieldToLoader() const override { return mApp.mYieldToLoader.load(); }

  // MainWindowHost
  Request GetWindowRequest() const override { return mApp.GetWindowRequest(); }
  void OnBeforeDisplayInit() override { mApp.OnBeforeDisplayInit(); }
  void OnAfterDisplayInit() override {
    // The screen mode and refresh rate the run saw: recorded, or taken from the stream.
    const int update = mApp.GetUpdateCount();
    if (mApp.mDemo.IsRecording()) {
      DemoRecord record;
      record.mType = kDemoDisplayInit;
      record.mFlag = mApp.mMainWindow.IsWindowed();
      int rate = mApp.mPlatform.GetRefreshRate();
      record.mValue = rate < 0 ? 0 : (rate > 255 ? 255 : rate);
      mApp.mDemo.Record(update, record);
    } else if (const DemoRecord* record = mApp.mDemo.TakeDue(update, kDemoDisplayInit)) {
      mApp.ApplyDemoRecord(*record);
    }
    mApp.OnAfterDisplayInit();
  }
  std::vector<uint8_t> PassThrough(const std::vector<uint8_t>& bytes) override {
    return mApp.RecordOrReplayData(bytes);
  }
  void OnHardwareTestRan() override { mApp.OnHardwareTestRan(); }
  void FreeNativeImageCaches() override { mApp.FreeNativeImageCaches(); }
  void ReInitImages() override { mApp.ReInitImages(); }
  void SetScreenImage(MemoryImage* screen) override {
    if (mApp.mWidgetManager) mApp.mWidgetManager->SetScreenImage(screen);
  }
  void SetPresentation(const Rect& presentation) override {
    mApp.mWidgetManager->SetMouseMapping(presentation, Rect(0, 0, mApp.mWidth, mApp.mHeight));
  }
  void OnScreenRebuilt(bool accelerated) override {
    mApp.mWidgetManager->MarkTreeDirty();
    if (mApp.mResourceManager) mApp.mResourceManager->mIs3DAccelerated = accelerated;
  }
  void MarkAllDirty() override { mApp.mWidgetManager->MarkTreeDirty(); }
  void ProcessPendingTextureReleases() override { mApp.ProcessPendingTextureReleases(); }
  std::string LookupString(const std::string& key,
                           const std::string& defaultText) const override {
    return mApp.LookupString(key, defaultText);
  }
  void ShowError(const std::string& text) override { mApp.ShowError(text); }
  void EndProcess(int code) override { mApp.EndProcess(code); }
  bool IsShutDown() const override { return mApp.mShutdown; }

  // DialogTableHost
  void OnModalOpened() override { mApp.OnModalOpened(); }
  void OnModalClosed() override { mApp.OnModalClosed(); }
  void DeferDelete(Widget* widget) override { mApp.DeferDelete(widget); }

  // RegistryReplay
  bool IsReplaying() const override { return mApp.mDemo.IsPlaying(); }
  bool ReplayRead(uint32_t* type, std::vector<uint8_t>* data) override {
    const DemoRecord* record = mApp.mDemo.TakeDue(mApp.GetUpdateCount(), kDemoRegistryRead);
    if (record == nullptr) {
      mApp.ReportDemoMismatch("a settings read");
      return false;
    }
    if (!record->mFlag) return false;
    *type = static_cast<uint32_t>(record->mValue);
    *data = record->mBytes;
    return true;
  }
  void RecordRead(bool found, uint32_t type, const std::vector<uint8_t>& data) override {
    if (!mApp.mDemo.IsRecording()) return;
    DemoRecord record;
    record.mType = kDemoRegistryRead;
    record.mFlag = found;
    record.mValue = static_cast<int>(type);
    if (found) record.mBytes = data;
    mApp.mDemo.Record(mApp.GetUpdateCount(), record);
  }

  // CrashHost
  void OnCrashHideWindow() override { mApp.HideWindowAndMute(); }
  std::string GetCrashReportHeader() override { return mApp.GetCrashReportHeader(); }
  std::string PrepareCrashAttachment() override { return mApp.PrepareCrashAttachment(); }

 private:
  KivoAppBase& mApp;
};

namespace {

// Narrow form of a wide text: characters above 0xFF become '?'.
std::string ToNarrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += (c >= 0 && c <= 0xFF) ? static_cast<char>(c) : '?';
  return out;
}

std::string ExecutableDirectory() { return RunningExecutableFolder(); }

}  // namespace

KivoAppBase::KivoAppBase(Platform& platform)
    : mPlatform(platform),
      mWidgetManager(std::make_unique<WidgetManager>(this)),
      mHooks(std::make_unique<PartHooks>(*this)),
      mSharedImages([this](const std::string& path, const std::string& variant) {
        if (!variant.empty() && variant[0] == '!')
          return std::make_unique<DDImage>(this, GetDisplay());
        return LoadDisplayImage(path, false);
      }),
      mSettings(mRegistryKey),
      mFrameLoop(platform.GetClock(), *mHooks),
      mMainWindow(platform, mSettings, *this, mSharedImages.GetLock(), *mHooks),
      mDialogs(*mWidgetManager, *mHooks) {
  mAppDir = ExecutableDirectory();
  mProductVersion = GetFileProductVersion(mAppDir);
  mConstructionTick = GetTick();
  // A box that is up when a SIGTERM comes goes away, so the shut-down can run.
  mPlatform.SetMessageBoxInterrupt([this] { return mCloseSignalled.load(); });
  mSettings.SetReplay(mHooks.get());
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
  CrashHandler::SetHost(mHooks.get());
}

KivoAppBase::~KivoAppBase() {
  CrashHandler::SetHost(nullptr);
  if (mDemoHttp) HTTPTransfer::SetDemoHook(nullptr);
  Shutdown();
  AskHardwareAccelerationQuestions();
  // Dialogs first: each is removed from the tree and deleted now.
  CloseAllDialogs();
  mFrameLoop.DeleteAllDeferred();
  mWidgetManager->SetScreenImage(nullptr);
  mWidgetManager.reset();
  // The resource manager drops its shared references; then every shared image goes.
  mResourceManager.reset();
  mSharedImages.DeleteAll();
  // The GL context lives on the main window: release it before the window goes.
  mMainWindow.ReleaseDevice();
  mMainWindow.Destroy();
  mVolumes.AttachMusic(nullptr);
  mVolumes.AttachSound(nullptr);
  mMusicInterface.reset();
  mSoundManager.reset();
  mAudioDevice.reset();
  if (mPlatform.HasMainWindow()) mPlatform.DestroyMainWindow();
  if (mLoadingThread.joinable()) mLoadingThread.join();
  StopCursorThread();
  mSingleInstance.reset();
  if (gAppInstance == this) gAppInstance = nullptr;
  mPlatform.SetMessageBoxInterrupt(nullptr);  // the check reads this object
  WriteDemoFile();
  // Last, so that everything the application owned has been freed and what is left
  // in the report is a leak.
  if constexpr (kTrackAllocations) ReportLeaks();
}

bool KivoAppBase::ReportLeaks() const {
  if constexpr (!kTrackAllocations) return false;
  const std::string folder = GetUserDataFolder();
  if (folder.empty()) {
    fprintf(stderr, "Leak report: no user data folder (neither XDG_DATA_HOME nor HOME)\n");
    return false;
  }
  std::string error;
  if (!AllocTracker::Global().WriteReport(folder + "mem_leaks.txt", &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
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
  mMainThreadKernelId = static_cast<int>(gettid());
  if (mShutdown) return;

  OnBeforeInit();
  // The crash report's fields first, with the upload host the settings may name: "-crash"
  // faults while the command line is parsed. Read before a demo begins, so the read is
  // neither recorded nor replayed (the host changes nothing the game does).
  mRegistryKey = LookupString("RegistryKey", mRegistryKey);
  if (std::string host; RegistryReadString("CrashReportHost", &host)) mCrashReportHost = host;
  PublishCrashReportFields();
  // Then the command line: a demo being played must answer the settings reads below, and
  // a played run writes no settings.
  if (!mCommandLineParsed) ParseCommandLine();
  if (mShutdown) return;
  if (!BeginDemo()) return;
  LoadSettings();
  if (mScreensaverMode) mNotifyEnabled = false;
  if (!mAppDir.empty() && !ShouldSkipChangeDir(mAppDir)) {
    if (chdir(mAppDir.c_str()) != 0)
      fprintf(stderr, "Could not change into the application directory %s\n", mAppDir.c_str());
  }

  // The pak layer: "main.pak" when it is there (a missing archive is not an error).
  if (GetPakInterface() == nullptr) mPakInterface = std::make_unique<PakInterface>();
  // An application that mounted it before (to read its own tables from it) keeps that.
  if (PakInterface* pak = GetPakInterface();
      pak != nullptr && pak->FindRecord("main.pak") == nullptr && access("main.pak", R_OK) == 0) {
    if (!pak->MountArchive("main.pak"))
      fprintf(stderr, "main.pak is not used: %s\n", pak->GetErrorText().c_str());
  }

  // Single instance: a second copy wakes the first and leaves.
  if (mSingleInstanceCheck) {
    mSingleInstance = std::make_unique<SingleInstance>(mProductName, mRuntimeDir);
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

  srand(mRandomSeed);
  OnBeforeDisplay();
  mWidgetManager->SetMouseMapping(Rect(0, 0, mWidth, mHeight), Rect(0, 0, mWidth, mHeight));

  // Windowed only when the window fits the desktop.
  if (mMainWindow.IsWindowed()) {
    Rect work = mPlatform.GetDesktopWorkArea();
    if (work.mWidth > 0 && work.mHeight > 0 &&
        (mWidth > work.mWidth || mHeight > work.mHeight)) {
      mMainWindow.ForceFullscreen();
    }
  }
  CreateMainWindow();
  if (mShutdown) return;

  if (!mSoundManager) mSoundManager.reset(CreateSoundManager());
  mVolumes.AttachSound(mSoundManager.get());
  SetSfxVolume(GetSfxVolume());
  if (!mResourceManager) {
    mResourceManager =
        std::make_unique<ResourceManager>(this, mSoundManager.get(), GetPakInterface());
  }
  mResourceManager->mIs3DAccelerated = Is3DAccelerated();
  mMusicInterface.reset(CreateMusicInterface());
  mVolumes.AttachMusic(mMusicInterface.get());
  SetMusicVolume(GetMusicVolume());
  if (mScreensaverMode) SetCursorNumber(11);
  PublishCrashReportFields();  // now with the renderer and the audio device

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
  mPlatform.SetTimer(kFrameTimerId, static_cast<uint32_t>(mFrameLoop.mFrameTime));

  uint32_t start = GetTick();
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
  const FrameLoop& loop = mFrameLoop;
  fprintf(stderr, "Seconds       = %g\n", mRunSeconds);
  fprintf(stderr, "Sleep Count   = %d\n", loop.GetSleepCount());
  fprintf(stderr, "Update Count  = %d\n", loop.GetUpdateCount());
  fprintf(stderr, "Draw Count    = %d\n", loop.GetDrawCount());
  fprintf(stderr, "Draw Time     = %d\n", static_cast<int>(loop.GetDrawTimeMs()));
  fprintf(stderr, "Screen Blt    = %d\n", loop.GetScreenBltMs());
  int64_t total = loop.GetDrawTimeMs() + loop.GetScreenBltMs();
  if (total > 0)
    fprintf(stderr, "Avg FPS       = %d\n",
            static_cast<int>(loop.GetDrawCount() * 1000LL / total));
}

void KivoAppBase::Shutdown() {
  if (mMainThreadId != std::thread::id() && std::this_thread::get_id() != mMainThreadId) {
    mShutdownRequested.store(true);
    return;
  }
  if (mShutdown) return;
  mFrameLoop.RequestStepExit();
  mShutdown = true;
  if (mRunning) mRunEndTick = GetTick();

  // The final frame of a recorded or played run, as the tree stands at the close.
  if (!mDemoShotPath.empty() && mRunning) SaveDemoShot();
  OnShutdownBegin();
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

void KivoAppBase::EndProcess(int code) {
  ExitProcess(code);
  // Only reached when ExitProcess was overridden (tests): stop where the process would.
  mFrameLoop.RequestStepExit();
  mShutdown = true;
}

// [SECTION] Main window

MainWindowHost::Request KivoAppBase::GetWindowRequest() const {
  MainWindowHost::Request request;
  request.mTitle = mTitle;
  request.mWidth = mWidth;
  request.mHeight = mHeight;
  request.mAllowMaximize = mAllowMaximize;
  request.mAutoAccelerate = mAutoAccelerate;
  request.mForceWindowed = mDemoPlayback || mDemo.IsPlaying();
  request.mPreferredX = mPreferredX;
  request.mPreferredY = mPreferredY;
  request.mActivate = !mUrlPending;
  request.mIconArgb = mWindowIconArgb;
  request.mIconWidth = mWindowIconWidth;
  return request;
}

void KivoAppBase::CreateMainWindow() { mMainWindow.Create(); }

void KivoAppBase::RedrawScreen(const Rect* rect) {
  if (mFrameLoop.IsDrawing() || mShutdown || mIsScreenSaverBlanked) return;
  mMainWindow.Present(rect);
}

// [SECTION] Sound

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
  if (!IsWindowedNow()) mPopupActive = true;
}

void KivoAppBase::EndPopup() {
  mPopupActive = false;
  mFrameLoop.ResetElapsed();
  mPlatform.SetCapture(false);
  mWidgetManager->ReleaseHeldButtons();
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
  // The program's folder may be read-only (installed): the log goes with the player's
  // other files.
  const std::string folder = GetUserDataFolder();
  if (!folder.empty()) MakeDirectories(folder);
  FILE* file = fopen((folder + "ScrError.txt").c_str(), mScrErrorFileStarted ? "a" : "w");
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

// [SECTION] Image host

void KivoAppBase::RegisterImage(MemoryImage* image) {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  mLiveImages.insert(image);
}

void KivoAppBase::UnregisterImage(MemoryImage* image) {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  mLiveImages.erase(image);
  D3DInterface* d3d = mMainWindow.GetD3D();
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
  D3DInterface* d3d = mMainWindow.GetD3D();
  if (d3d != nullptr)
    for (MemoryImage* image : mPendingTextureReleases) d3d->ReleaseImage(image);
  mPendingTextureReleases.clear();
}

size_t KivoAppBase::GetLiveImageCount() const {
  std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
  return mLiveImages.size();
}

const NativeDisplay* KivoAppBase::GetNativeDisplay() const {
  return mMainWindow.GetNativeDisplay();
}

bool KivoAppBase::Is3DAccelerated() const { return mMainWindow.Is3DAccelerated(); }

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

// [SECTION] Image loading and resources

std::unique_ptr<DDImage> KivoAppBase::LoadDisplayImage(const std::string& path,
                                                       bool commitBits) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  // The display object outlives every image; its fields describe the current mode.
  auto image = std::make_unique<DDImage>(this, GetDisplay());
  ImageLib::CopyToMemoryImage(*decoded, image.get(), commitBits);
  image->mFilePath = path;
  return image;
}

std::unique_ptr<MemoryImage> KivoAppBase::LoadPlainImage(const std::string& path) {
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
  if (!decoded) return nullptr;
  auto image = std::make_unique<MemoryImage>(this);
  ImageLib::CopyToMemoryImage(*decoded, image.get(), true);
  image->mFilePath = path;
  return image;
}

void KivoAppBase::SetAlphaColor(uint32_t rgb) { ImageLib::SetAlphaColor(rgb); }

SharedImageRef KivoAppBase::AcquireSharedImage(const std::string& path,
                                               const std::string& variant, bool* isNew) {
  return mSharedImages.Acquire(path, variant, isNew);
}

void KivoAppBase::LoadResourceGroup(const std::string& name) {
  if (!mResourceManager) return;
  if (!mResourceManager->LoadResources(name)) {
    ShowError(mResourceManager->GetErrorText());
    EndProcess(0);
  }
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
