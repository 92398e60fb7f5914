// KivoAppBase: the engine's application object. It owns the main window (through the
// Platform it is given), the display (DDInterface), the widget tree, the sound and music
// back-ends, the resource manager, the shared images and the dialog table, and runs the
// fixed-rate main loop: one widget-tree update every frame time (10 ms), drawing only
// when something is dirty, sleeping in between, with window messages queued and handed
// to the widgets one per step.
//
// Runs on: the Platform interface (engine/platform/platform.h) — SDL2 in the game,
// NullPlatform with a fake clock in tests. When the platform can make OpenGL windows the
// screen image is the display's (a GL draw buffer, accelerated or uploaded from memory)
// and frames are presented letterboxed by DDInterface; otherwise (no GL context, e.g. a
// video driver without GL, or NullPlatform) the screen is a 32-bit ARGB MemoryImage
// presented through Platform::PresentArgb.
//
// Lifecycle: construct (a derived game sets identity and sizes) → Initialize() → Run()
// → destroy. Shutdown() may be asked for from any thread at any time after
// construction; off the main thread it only sets a flag that the loop honours.
//
// Threads: main thread only unless a member says otherwise. The loading thread writes
// only mLoadingThreadDone and the progress counters, and creates images (they register
// under the display lock) and shared images; the cursor thread only reads the cursor
// position and the shut-down flag.
//
// Errors: bad content reports through ShowError/LookupString texts and keeps running;
// platform failures come back as bool. Nothing here throws (the resource manager's
// Require* lookups, reached through GetResourceManager, are the one exception).
//
// [SECTION] index: kivo_app_base.cpp (construction, strings, lifecycle, volumes,
// message boxes, images), main_loop.cpp (steps, timing, drawing, deferred deletes,
// loading thread), window_input.cpp (message queue, focus, screen modes, URL opening),
// display.cpp (display initialisation, acceleration, present, screenshots),
// shared_images.cpp (shared images, the resource image loader, resources),
// settings.cpp (registry primitives, settings, command line), dialogs.cpp (dialog
// table), cursor.cpp (cursor selection and cursor thread), widget_tree_link.cpp (every
// call into the widget tree).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/music_interface.h"
#include "engine/audio/pak_sound_files.h"
#include "engine/audio/sound_manager.h"
#include "engine/graphics/dd_image.h"
#include "engine/platform/openal/audio_device.h"
#include "engine/graphics/image_host.h"
#include "engine/base/rect.h"
#include "engine/platform/platform.h"
#include "engine/resources/manager/resource_image_loader.h"
#include "engine/widgets/button_listener.h"
#include "engine/widgets/dialog_listener.h"
#include "engine/widgets/widget_host.h"

namespace Kivo {

class KivoAppBase;
class MemoryImage;
class Widget;
class Dialog;
class WidgetManager;
class RegistryStore;
class SingleInstance;
class DDInterface;
class ResourceManager;
class PakInterface;

// The one application object, from the end of its constructor until its destructor.
extern KivoAppBase* gAppInstance;

// One queued window message {window, message, wparam, lparam}.
using QueuedMessage = PlatformMessage;

class KivoAppBase : public ButtonListener,
                    public DialogListener,
                    public ImageHost,
                    public WidgetHost,
                    public ResourceImageLoader {
 public:
  // `platform` is not owned and must outlive the application.
  explicit KivoAppBase(Platform& platform);
  ~KivoAppBase() override;
  KivoAppBase(const KivoAppBase&) = delete;
  KivoAppBase& operator=(const KivoAppBase&) = delete;

  // [SECTION] Lifecycle
  // Engine start-up: settings, command line, single instance, main window, sound and
  // music. Returns at once when Shutdown already ran. May end the process (exit code 0)
  // on a bad command-line switch or when another instance runs.
  virtual void Initialize();
  // Runs the main loop until Shutdown; then waits for the loading thread, writes the
  // statistics report to stderr and saves the settings.
  virtual void Run();
  // Ends the main loop at its next step and saves settings. Any thread; off the main
  // thread it only raises a flag that the next StepTiming honours.
  virtual void Shutdown();
  // Async-signal-safe: asks the loop to close as if the window's close button was used.
  void RequestCloseFromSignal() { mSignalCloseRequested.store(true); }

  // [SECTION] Main loop (main_loop.cpp)
  void RunMainLoop();
  // Steps until one update happened; false when a step reported no progress.
  bool UpdateApp();
  // The step state machine: 0 pump messages, 1 time to update, 2 updated, 3 done.
  bool StepApp(bool* updated);
  // One step for code that waits on the loop (modal dialogs): StepApp without the flag.
  bool StepApp() override;
  virtual bool StepTiming(bool allowSleep);
  virtual void UpdateOneFrame();
  virtual bool TryUpdateFrames();
  virtual void UpdateFraction(double fraction);
  virtual bool DrawFrame();
  // Presents the screen image (rect is ignored: the whole frame is shown): through the
  // display with the software cursor drawn in, or the platform's software present.
  virtual void RedrawScreen(const Rect* rect);
  // Deletes the widget after the current update or input handler has returned.
  // Ownership passes to the application.
  virtual void DeferDelete(Widget* widget);
  void ProcessDeferredDeletes();

  // [SECTION] Hooks (empty in the base)
  virtual void OnInitialized() {}
  virtual void OnShutdownBegin() {}
  virtual void OnMainLoopExited() {}
  virtual void LoadingThreadBody() {}  // loading thread
  virtual void OnLoadingFinished() {}
  virtual void OnBeforeInit() {}
  virtual void OnBeforeDisplay() {}
  virtual void OnBeforeDisplayInit() {}
  virtual void OnAfterDisplayInit() {}
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void OnModalOpened() {}
  virtual void OnModalClosed() {}
  virtual void OnCloseRequested() {}
  virtual bool ShouldSkipChangeDir(const std::string& path) { (void)path; return false; }
  virtual bool DeveloperKeyDown(int key) { (void)key; return false; }
  virtual bool DeveloperKeyDownAsync(int key, bool ctrl, bool alt) {
    (void)key; (void)ctrl; (void)alt;
    return false;
  }
  virtual bool ConsumesAltKey(int ch) { return ch == '\r' || ch == 'r' || ch == 'R'; }
  virtual bool CanRestoreWindow() { return !mWindowDisabled; }
  virtual std::string GetExtraCrashInfo() { return std::string(); }

  // [SECTION] Strings
  // The string-table text for `key`, or `defaultText` when the key is absent.
  std::string LookupString(const std::string& key, const std::string& defaultText) const;
  // Inserts `key` or replaces its text.
  void DefineString(const std::string& key, const std::wstring& text);

  // [SECTION] Window, input and screen modes (window_input.cpp)
  // Offers one OS message to the queue as the window procedure would; returns the
  // value the window procedure would return. Main thread.
  int64_t HandleWindowMessage(const PlatformMessage& message);
  // Acts on the oldest queued message; true while more are queued.
  bool ProcessQueuedMessage();
  const std::list<QueuedMessage>& GetMessageQueue() const { return mMessageQueue; }
  void RefreshFocusState();
  virtual void CreateMainWindow();
  // Initialises the display for the current window (software path: only the geometry),
  // sets the presentation rectangle and the widget tree's mouse mapping. Returns a
  // DDInterface result code.
  int InitDisplay();
  virtual void OnHardwareTestRan() {}
  void ChangeScreenMode(bool windowed, bool is3D, bool force);
  void ChangeScreenMode(bool windowed) { ChangeScreenMode(windowed, mIs3D, false); }
  void ChangeScreenMode() { ChangeScreenMode(mIsWindowed, mIs3D, true); }
  void SetHardwareAcceleration(bool enable, bool reinit);
  virtual void OnNotifyMessage(uint64_t wparam, int64_t lparam);
  virtual void OnAlreadyRunning();
  virtual bool OpenUrl(const std::string& url, bool shutdownAfter);
  virtual void OnUrlOpenFailed(const std::string& url);
  virtual void OnUrlOpenSucceeded(const std::string& url);
  bool IsUrlPending() const { return mUrlPending; }
  virtual void HideWindowAndMute();
  virtual void BeginPopup();
  virtual void EndPopup();
  void CopyToClipboard(const std::string& text);

  // [SECTION] Display (display.cpp)
  // The display; null before the first window and whenever no GL context exists (the
  // software present is used then). Owned.
  DDInterface* GetDisplay() const;
  bool Is3D() const { return mIs3D; }
  // Where the logical screen is shown in the window, window px.
  Rect GetPresentationRect() const;
  // Writes the frame last drawn (the screen image, as presented, without the cursor) as
  // an 8-bit RGBA PNG with alpha forced to 255. False when there is no screen or the
  // file cannot be written.
  bool SaveScreenshot(const std::string& path);
  // The screen as 32-bit ARGB, alpha 255; false when there is none.
  bool CaptureScreen(std::vector<uint32_t>* argb, int* width, int* height);

  // [SECTION] Shared images and resources (shared_images.cpp)
  // ResourceImageLoader, any thread. The entry (path, variant) is found or created under
  // the display lock and one reference is taken; a new entry is loaded outside the lock:
  // a variant beginning with '!' gives an empty display image, anything else
  // LoadDisplayImage(path, false). *isNew (may be null) tells whether this call created
  // it. Null when loading fails (no entry is kept then). Dropping the last copy of a
  // returned reference releases it; the image is deleted by the next UpdateOneFrame.
  // References must not outlive the application.
  SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                    bool* isNew) override;
  // A new display image (32-bit ARGB, host = this application) from a file read through
  // the pak layer, alpha companions looked up. Null when nothing loads. Any thread.
  std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override;
  std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) override;
  void SetAlphaColor(uint32_t rgb) override;
  // Shared-image entries alive (loaded or being loaded), for tests and statistics.
  size_t GetSharedImageCount() const;
  // Deletes the entries nobody holds any more (done by UpdateOneFrame when a release
  // is pending). Main thread.
  void CleanSharedImages();
  // Owned; made by Initialize once the sound manager exists (null before).
  ResourceManager* GetResourceManager() const { return mResourceManager.get(); }
  // Loads a resource group; on failure shows the manager's error text and ends the
  // process (exit code 0). Main or loading thread.
  void LoadResourceGroup(const std::string& name);

  // [SECTION] Message boxes
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             uint32_t flags);
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             uint32_t flags);
  virtual void ShowError(const std::string& text);
  virtual void ShowError(const std::wstring& text);
  // Appends "text time-of-day ticks" to "ScrError.txt" (truncated on the first call of
  // the process). Silently does nothing when the file cannot be opened.
  virtual void LogScreenSaverError(const std::string& text);

  // [SECTION] Cursors (cursor.cpp)
  virtual void ApplyCursor();
  void SetCursorNumber(int cursorNumber) override;
  int GetCursorNumber() const { return mCursorNumber; }
  void SetCustomCursors(bool enabled);
  // Sets the image shown for a cursor number: 32-bit ARGB, not owned, must outlive its
  // use; nullptr clears it. Numbers outside 0..12 are ignored.
  void SetCursorImage(int cursorNumber, MemoryImage* image);

  // [SECTION] Settings, registry and command line (settings.cpp)
  virtual void LoadSettings();
  virtual void SaveSettings();
  // The common writer and reader. name: "Value" or "Sub\\Key\\Value" below
  // SOFTWARE\<registry key>. All fail when the registry key is empty.
  bool RegistryWriteData(const std::string& name, uint32_t type, const void* data,
                         size_t length);
  bool RegistryRead(const std::string& name, uint32_t* type, std::vector<uint8_t>* data);
  bool RegistryWriteString(const std::string& name, const std::string& text);
  bool RegistryWriteInteger(const std::string& name, int value);
  bool RegistryWriteBoolean(const std::string& name, bool flag);
  bool RegistryReadString(const std::string& name, std::string* text);
  bool RegistryReadInteger(const std::string& name, int* value);
  bool RegistryReadBoolean(const std::string& name, bool* flag);
  void RegistryEraseValue(const std::string& name);
  // The store the registry primitives use; not owned. Without one, LoadSettings opens
  // the per-user store of the registry key. Tests hand an in-memory one.
  void SetRegistryStore(RegistryStore* store) { mRegistryStore = store; }
  // Sets the raw process arguments that ParseCommandLine reads.
  void SetCommandLine(int argc, const char* const* argv);
  virtual void ParseCommandLine();
  void ParseCommandLineText(const std::string& text);
  virtual void ApplyCommandLineSwitch(const std::string& key, const std::string& value);
  // Ends the process; tests override it to record the code instead.
  virtual void ExitProcess(int code);
  // ExitProcess, and when that returns (tests) the application stops as if it had ended.
  void EndProcess(int code);

  // [SECTION] Dialogs (dialogs.cpp)
  virtual Dialog* CreateDialogObject(int id, bool modal, const std::string& title,
                                     const std::string& text, const std::string& footer,
                                     int buttonMode);
  Dialog* ShowDialog(int id, bool modal, const std::string& title, const std::string& text,
                     const std::string& footer, int buttonMode);
  Dialog* FindDialog(int id) const;
  void AddDialog(Dialog* dialog);
  void AddDialog(int id, Dialog* dialog);
  bool CloseDialog(Dialog* dialog);
  bool CloseDialog(int id) { return CloseDialog(id, true, true); }
  bool CloseDialog(int id, bool removeWidget, bool deleteWidget);
  void KillDialog(int dialogId) override { CloseDialog(dialogId); }
  // Removes every open dialog from the tree and queues it for deletion.
  void CloseAllDialogs();
  int GetDialogCount() const { return static_cast<int>(mDialogMap.size()); }

  // Dialog button 1000 (yes/OK) → OnButtonPressed/Released(dialogId + 2000), 1001
  // (no/cancel) → dialogId + 3000; other ids are ignored.
  void OnDialogButtonPressed(int dialogId, int buttonId) override;
  void OnDialogButtonReleased(int dialogId, int buttonId) override;

  // [SECTION] Sound and music
  void PlaySound(int id, int pan);
  void PlaySound(int id);
  double GetMasterVolume() const;
  double GetMusicVolume() const { return mMusicVolume; }
  double GetSfxVolume() const { return mSfxVolume; }
  bool IsMuted() const { return mMuteCount > 0; }
  void SetMasterVolume(double volume);
  void SetMusicVolume(double volume);
  void SetSfxVolume(double volume);
  void Mute(bool autoMute);
  void Unmute(bool autoMute);
  void SetTrackMaxVolume(int track, double volume);
  int GetMuteCount() const { return mMuteCount; }
  int GetAutoMuteCount() const { return mAutoMuteCount; }
  // Overridable factory; the base returns a silent back-end.
  virtual MusicInterface* CreateMusicInterface();
  // The sound-effect manager for Initialize: a device-backed manager when an audio device
  // opens (and sound is on), otherwise the silent base. Returns an owned object.
  virtual SoundManager* CreateSoundManager();

  // [SECTION] Loading
  // 1.0 once loading is handled; 0 before the loading thread started; else done / total
  // capped at 1 (0 while the total is 0).
  double GetLoadingProgress() const;
  void AddLoadingProgressTotal(int n) { mProgressTotal += n; }  // loading thread
  void AddLoadingProgressDone(int n) { mProgressDone += n; }    // loading thread
  bool IsLoadingThreadStarted() const { return mLoadingThreadStarted; }
  bool IsLoadingHandled() const { return mLoadingThreadHandled; }

  // [SECTION] ImageHost
  // Any thread, under the display lock. Unregistering releases the image's display
  // textures (on the main thread at once, from other threads at the next draw).
  void RegisterImage(MemoryImage* image) override;
  void UnregisterImage(MemoryImage* image) override;
  const uint8_t* GetSaturationTable() const override { return mSaturationTable; }
  const NativeDisplay* GetNativeDisplay() const override;
  bool Is3DAccelerated() const override;
  // The display lock: guards the live-image set, the shared-image map and the display.
  std::recursive_mutex& GetDisplayLock() const;
  size_t GetLiveImageCount() const;
  // ReInit / FreeNativeCache / FreeExtraCaches on every registered image (the last under
  // the image lock). Main thread.
  virtual void ReInitImages();
  virtual void FreeNativeImageCaches();
  virtual void FreeExtraImageCaches();
  // The product version compiled into the binary ("0.1.0"); `path` is not read: Linux
  // executables carry no version resource.
  virtual std::string GetFileProductVersion(const std::string& path);

  // [SECTION] Accessors
  Platform& GetPlatform() { return mPlatform; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  bool IsWindowed() const { return mIsWindowed; }
  WidgetManager* GetWidgetManager() const { return mWidgetManager; }
  // The display's screen image, or the software screen; null before the first window.
  MemoryImage* GetScreenImage() const { return mScreenImage; }
  SoundManager* GetSoundManager() const { return mSoundManager; }
  MusicInterface* GetMusicInterface() const { return mMusicInterface; }
  int GetUpdateCount() const override { return mUpdateCount; }
  int GetDrawCount() const { return mDrawCount; }
  int GetFrameTime() const { return mFrameTime; }
  bool HasFocus() const { return mHasFocus; }
  bool GetHasFocus() const override { return mHasFocus; }
  bool IsActive() const { return mActive; }
  bool IsMinimized() const { return mMinimized; }
  bool IsShutDown() const { return mShutdown; }
  bool IsRunning() const { return mRunning; }
  bool WasPreviousRunClean() const { return mPreviousRunClean; }
  const std::string& GetRegistryKey() const { return mRegistryKey; }
  uint32_t GetTick() { return mPlatform.GetClock().GetTickCount(); }

  // [SECTION] Identity and paths (set by the game before Initialize)
  std::string mTitle = "KivoApp";
  std::string mProductName = "Product";
  std::string mCompanyName;
  std::string mFullCompanyName;
  std::string mRegistryKey;
  std::string mAppDir;
  std::string mProductVersion;
  std::string mDemoFileBase = "kivoapp";
  std::string mDemoFileName = "kivoapp.dmo";

  // [SECTION] Display settings
  int mWidth = 640;
  int mHeight = 480;
  int mFullscreenBits = 16;
  int mPreferredX = -1;
  int mPreferredY = -1;
  bool mIsWindowed = true;          // the preference the user asked for
  bool mIsWindowedNow = true;       // what the window currently is
  bool mForceFullscreen = false;
  bool mTriedWindowed = false;
  bool mAllowMaximize = false;
  bool mWaitForVSync = false;
  bool mSoftVSync = true;
  bool mIs3D = false;
  bool mCustomCursors = true;
  // Switch acceleration on when the capability test finds neither a failure nor a
  // warning (the game sets it).
  bool mAutoAccelerate = false;

  // [SECTION] Audio settings
  double mMusicVolume = 0.85;
  double mSfxVolume = 0.85;
  double mDemoMusicVolume = 0;
  double mDemoSfxVolume = 0;
  bool mMuteOnLostFocus = true;
  bool mNoSound = false;
  bool mUseFmod = false;

  // [SECTION] Timing
  int mFrameTime = 10;              // ms per update
  double mUpdateMultiplier = 1.0;   // speed factor; 0 stops updates and draws
  bool mPaused = false;
  int mSingleStepMode = 0;          // 0 off, 1 one step requested, 2 waiting
  bool mLoadingThreadEnabled = true;  // start the loading thread in Run
  bool mDeveloperKeys = false;
  bool mScreensaverMode = false;
  bool mDemoPlayback = false;
  bool mDemoRecording = false;
  bool mCrashRequested = false;
  bool mSingleInstanceCheck = true;  // off in tests that run several applications
  std::string mRuntimeDir;           // single-instance folder; empty = default

 protected:
  // Hands the widget tree the current screen image (the display's, or the software
  // screen made here) after a display (re)initialisation, and marks everything dirty.
  void RebuildScreenImage();
  // Takes the screen image away from the widget tree and releases the GL device: before
  // the window it lives on is destroyed.
  void ReleaseDisplayDevice();
  // Releases textures of images unregistered off the main thread. Main thread.
  void ProcessPendingTextureReleases();
  // True while the GL display is initialised and its screen image exists.
  bool IsDisplayActive() const;
  // True when the software cursor is shown and the pointer moved since the last present.
  bool SoftwareCursorMoved() const;
  // Stops the display drawing a cursor image (the OS cursor takes over).
  void ClearSoftwareCursor();
  void DeleteSharedImages();

  // [SECTION] Widget tree link (widget_tree_link.cpp). Every call into the widget
  // tree goes through these.
  void CreateWidgetManager();
  void DestroyWidgetManager();
  bool TreeUpdateFrame();
  void TreeUpdateFrameFraction(double fraction);
  bool TreeDrawScreen();
  void TreeSetScreenImage();
  void TreeSetMouseMapping(const Rect& source, const Rect& destination);
  Point TreeRemapMouse(int x, int y);
  void TreeMarkAllDirty();
  void TreeSysColorChanged();
  void TreeMouseMove(int x, int y);
  void TreeMouseDown(int x, int y, int clickCount);
  void TreeMouseUp(int x, int y, int clickCount);
  void TreeMouseExit(int x, int y);
  void TreeMouseWheel(int delta);
  void TreeKeyDown(int key);
  void TreeKeyUp(int key);
  void TreeKeyChar(int ch);
  void TreeGotFocus();
  void TreeLostFocus();
  void TreeReleaseHeldButtons();
  bool TreeIsMouseButtonHeld();
  bool TreeIsKeyDown(int key);
  void TreeClearKeyStates();
  void TreeAddWidget(Widget* widget);
  void TreeRemoveWidget(Widget* widget);
  void TreeAddModalFloor(Widget* widget);
  void TreeRemoveModalFloor(Widget* widget);
  void TreeDeleteWidget(Widget* widget);

  // Message queue helper shared by HandleWindowMessage and tests.
  bool ShouldQueue(uint32_t message) const;
  void OnTimerMessage();
  void ProcessMouseMessage(const QueuedMessage& message);

  // The store of the registry key (opened on first use); null when the key is empty.
  RegistryStore* GetRegistryStore();
  // Numbers n of the files "<demo base>n.dmo" in the working directory.
  std::vector<int> FindNumberedDemoFiles() const;
  void StartLoadingThread();
  void StartCursorThread();
  void StopCursorThread();
  void CursorThreadBody();
  void WriteStatistics();
  void PumpPlatformMessages();
  void ApplyVolumes();
  // Adds the time since the last call to the elapsed-time accumulator (capped).
  void AccumulateElapsed(uint32_t now);

  Platform& mPlatform;
  RegistryStore* mRegistryStore = nullptr;  // not owned when handed in
  std::unique_ptr<RegistryStore> mOwnedRegistryStore;

  WidgetManager* mWidgetManager = nullptr;  // owned
  // The screen the widget tree draws into (not owned here: the display's, or
  // mSoftwareScreen). 32-bit ARGB, mWidth x mHeight.
  MemoryImage* mScreenImage = nullptr;
  std::unique_ptr<MemoryImage> mSoftwareScreen;  // the screen without a GL display
  std::unique_ptr<DDInterface> mDDInterface;
  bool mGLUnavailable = false;   // no GL window/context here: software present for the run
  bool mIs3DStored = false;      // "Is3D" was in the registry at the first window
  bool mHardwareTestSeen = false;  // the display's fresh capability test was handled
  bool mSoftwareCursorShown = false;  // a cursor image is drawn by the display
  Rect mPresentationRect;        // window px
  Point mPresentedCursor{-1, -1};  // logical px of the software cursor at the last present
  std::unique_ptr<ResourceManager> mResourceManager;
  std::unique_ptr<PakInterface> mPakInterface;  // made when no process file layer exists
  SoundManager* mSoundManager = nullptr;    // owned
  MusicInterface* mMusicInterface = nullptr;  // owned
  // Shared by the sound manager and the music back-end; null when no device opened
  // (or sound is off). Released after both are deleted.
  std::shared_ptr<AudioDevice> mAudioDevice;
  bool mAudioDeviceTried = false;
  PakSoundFiles mSoundFiles;  // sound reads go through the pak layer

  // Window and input state.
  bool mHasFocus = true;
  bool mMinimized = false;
  bool mRawMinimized = false;  // as the window last reported, before the queue saw it
  bool mActive = true;
  bool mWindowDisabled = false;
  bool mMouseIn = false;
  bool mRunning = false;
  bool mClosing = false;
  bool mPopupActive = false;
  bool mCtrlDown = false;
  bool mAltDown = false;
  bool mInitialized = false;
  bool mIsScreenSaverBlanked = false;
  bool mNotifyEnabled = true;
  uint32_t mLastTimerTick = 0;
  uint32_t mTimerRunStart = 0;
  uint32_t mLastUserInputTick = 0;
  uint32_t mLastModeSwitchTick = 0;
  std::list<QueuedMessage> mMessageQueue;

  // URL opening.
  std::string mOpeningUrl;
  uint32_t mOpeningUrlTick = 0;
  bool mUrlPending = false;
  bool mShutdownOnUrlOpen = false;

  // Audio.
  int mMuteCount = 0;
  int mAutoMuteCount = 0;

  // Timing state.
  int mStepState = 0;
  int mStepDepth = 0;
  double mUpdateAccumulator = 0;
  double mElapsedMs = 0;           // capped at kMaxElapsedMs
  uint32_t mLastTimeCheck = 0;
  bool mFirstTimeCheck = true;
  int mNoCatchUpCountdownMs = 0;
  int mUpdatesSinceDraw = 0;
  bool mDrawReady = true;
  bool mLastDrawSkipped = false;
  bool mDrawing = false;
  uint32_t mLastDrawTick = 0;
  uint32_t mNextDrawTick = 0;
  uint32_t mConstructionTick = 0;
  bool mCursorImageChanged = false;
  int mPresentFailures = 0;
  bool mAccelerationChanged = false;

  // Statistics.
  int mUpdateCount = 0;
  int mChangedUpdateCount = 0;
  int mDrawCount = 0;
  int64_t mDrawTimeMs = 0;
  int mScreenBltMs = 0;
  int mSleepCount = 0;
  int mRedrawCount = 0;

  // Single instance (owned; null until Initialize or when the check is off).
  SingleInstance* mSingleInstance = nullptr;
  double mRunSeconds = 0;
  uint32_t mRunEndTick = 0;  // tick at which Shutdown stopped a running loop
  static constexpr uint32_t kFrameTimerId = 1;

  // Lifecycle flags.
  bool mExitStep = false;
  bool mShutdown = false;
  bool mSettingsLoaded = false;
  bool mPreviousRunClean = true;
  bool mCommandLineParsed = false;
  std::string mRawCommandLine;
  std::atomic<bool> mShutdownRequested{false};
  std::atomic<bool> mSignalCloseRequested{false};
  std::thread::id mMainThreadId;

  // Loading thread.
  std::thread mLoadingThread;
  bool mLoadingThreadStarted = false;
  std::atomic<bool> mLoadingThreadDone{false};
  bool mLoadingThreadHandled = false;
  std::atomic<bool> mYieldToLoader{false};
  std::atomic<int> mProgressTotal{0};
  std::atomic<int> mProgressDone{0};

  // Cursor.
  int mCursorNumber = 0;
  MemoryImage* mCursorImages[kCursorCount] = {};
  const MemoryImage* mShownCursorImage = nullptr;
  std::thread mCursorThread;
  std::atomic<bool> mCursorThreadRunning{false};
  std::atomic<bool> mCursorThreadStop{false};
  std::atomic<int> mCursorX{0};  // last cursor position seen by the cursor thread,
  std::atomic<int> mCursorY{0};  // client window px
  bool mCursorThreadEnabled = true;  // tests on a fake clock switch it off

  // Dialogs and deferred deletes.
  std::map<int, Dialog*> mDialogMap;
  std::list<Dialog*> mDialogList;
  struct DeferredDelete {
    Widget* mWidget;
    int mDepth;
  };
  std::vector<DeferredDelete> mDeferredDeletes;
  bool mProcessingDeferredDeletes = false;

  // Images and strings. The display lock and the shared-image map live in one block
  // shared with the references handed out, so a late release never touches a dead map.
  struct SharedImageEntry {
    std::unique_ptr<DDImage> mImage;  // null while being loaded
    int mRefCount = 0;
    bool mLoading = true;
  };
  struct DisplayShared {
    std::recursive_mutex mLock;  // the display lock
    std::map<std::pair<std::string, std::string>, SharedImageEntry> mImages;
    bool mCleanupPending = false;
    bool mAppGone = false;
  };
  std::shared_ptr<DisplayShared> mDisplayShared = std::make_shared<DisplayShared>();
  std::set<MemoryImage*> mLiveImages;               // under the display lock
  std::vector<MemoryImage*> mPendingTextureReleases;  // under the display lock
  std::map<std::string, std::wstring> mStringTable;
  uint8_t mSaturationTable[512];
  bool mScrErrorFileStarted = false;

  static constexpr double kMaxElapsedMs = 200.0;
  // With Ctrl and Alt held, this letter toggles the developer keys.
  static constexpr int kDeveloperToggleKey = 'D';
};

}  // namespace Kivo
