// KivoAppBase: the engine's application object, and the public face of its parts. A game
// derives from it, sets identity and sizes in its constructor, overrides a few hooks, and
// calls Initialize() then Run(). The object owns:
//
//   FrameLoop    (frame_loop.h)    fixed-rate steps: 100 updates/s, draw when dirty,
//                                  sleep between, 200 ms catch-up cap, deferred deletes
//   MainWindow   (main_window.h)   the window and display with their fallbacks, screen
//                                  modes, acceleration, present, software cursor
//   SharedImages (shared_images.h) one image per (path, variant); the display lock
//   AppSettings  (app_settings.h)  registry primitives and the saved engine settings
//   DialogTable  (dialog_table.h)  open dialogs by id, modal floors
//   Volumes      (volumes.h)       music and effect volumes, nested and automatic mutes
//   Demo         (demo.h)          demo recording and playback state (demo_playback.cpp)
//   plus the WidgetManager, the sound manager, the music back-end and the resource
//   manager. This class keeps what joins them: the lifecycle, the window-message queue
//   (window_input.cpp), focus, cursors (cursor.cpp), URL opening, message boxes, the
//   string table, the command line and the loading and cursor threads.
//
// Runs on: the Platform it is given — SDL2 in the game, NullPlatform with a fake clock in
// tests.
//
// Lifecycle: construct → Initialize() → Run() → destroy. Shutdown() may be asked for
// from any thread after construction; off the main thread it only raises a flag that the
// loop honours at its next step.
//
// Threads: main thread unless a member says otherwise. The loading thread writes only
// the loading flags and progress counters, and creates images (they register under the
// display lock) and shared images; the cursor thread only reads the cursor position.
//
// Errors: bad content reports through ShowError/LookupString texts and keeps running;
// platform failures come back as bool. Nothing here throws (the resource manager's
// Require* lookups, reached through GetResourceManager, are the one exception).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app_settings.h"
#include "engine/app/demo.h"
#include "engine/app/dialog_table.h"
#include "engine/app/frame_loop.h"
#include "engine/app/main_window.h"
#include "engine/app/profiler.h"
#include "engine/app/shared_images.h"
#include "engine/app/volumes.h"
#include "engine/audio/music_interface.h"
#include "engine/audio/pak_sound_files.h"
#include "engine/audio/sound_manager.h"
#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/image_host.h"
#include "engine/base/rect.h"
#include "engine/platform/openal/audio_device.h"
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
class DemoWindows;
class HttpDemoHook;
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
  // A message box that is up goes away, and no later one waits for an answer.
  void RequestCloseFromSignal() {
    mCloseSignalled.store(true);
    mSignalCloseRequested.store(true);
  }
  // Settings are read but never written (AppSettings::SetReadOnly): for runs such as a
  // game's test start that must leave the player's settings file as it was.
  void SetSettingsReadOnly(bool readOnly) { mSettings.SetReadOnly(readOnly); }
  // True once a SIGTERM / SIGINT asked the application to close (it stays set).
  bool IsCloseSignalled() const { return mCloseSignalled.load(); }
  // Ends the process; tests override it to record the code instead.
  virtual void ExitProcess(int code);
  // ExitProcess, and when that returns (tests) the application stops as if it had ended.
  void EndProcess(int code);

  // [SECTION] Main loop (main_loop.cpp; the timing rules are FrameLoop's)
  void RunMainLoop();
  // Steps until one update happened; false when a step reported no progress.
  bool UpdateApp();
  // One step of the FrameLoop; *updated tells whether an update ran.
  bool StepApp(bool* updated);
  // One step for code that waits on the loop (modal dialogs): StepApp without the flag.
  bool StepApp() override;
  virtual bool StepTiming(bool allowSleep);
  virtual void UpdateOneFrame();
  virtual bool TryUpdateFrames();
  virtual void UpdateFraction(double fraction);
  virtual bool DrawFrame();
  // Presents the screen image, unless a draw is under way, the application shut down or
  // the screen is blanked. rect: the screen px changed since the last present (a window
  // that keeps its pixels then copies only those), or null for the whole frame.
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
  virtual void OnHardwareTestRan() {}
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void OnModalOpened() {}
  virtual void OnModalClosed() {}
  virtual void OnCloseRequested() {}
  // Asked when the main window's close request is handled (not during demo playback):
  // false keeps the application running (e.g. an editor whose user cancelled). Default:
  // true.
  virtual bool ConfirmClose() { return true; }
  virtual bool ShouldSkipChangeDir(const std::string& path) { (void)path; return false; }
  // Consulted for each key pressed while the developer keys are on (Ctrl+Alt+D toggles
  // them; off by default); true when the key was used up (developer_keys.cpp):
  //   F2 starts or stops the profiler, showing "Perf Results" when it stops (not used up);
  //   F3 switches the overlay in the top-left corner on and off, Shift+F3 switches it
  //   between "FPS: n" (frames drawn in the last second) and the pointer position;
  //   while a demo plays, its time "hh:mm:ss" shows 5 px below;
  //   F8 shows "Video Stats", Shift+F8 switches acceleration ("Mode Switch");
  //   F10 runs one update and one draw per press, Shift+F10 ends single steps,
  //   Ctrl+F10 switches the speed between 1.0 and 0.25;
  //   F11 saves the screen as "_screenshots/<n>.png" in the per-user data folder (n one
  //   more than the highest number there), Shift+F11 writes the image dump (below).
  //   Alt+R calls ReloadContent (the application reloads its data while it runs).
  //   Other keys are left to the widgets.
  virtual bool DeveloperKeyDown(int key);
  // Alt+R with the developer keys on: reload the application's content (its data tables,
  // texts and images) and rebuild what shows it. Main thread. The base does nothing.
  virtual void ReloadContent() {}
  // The image dump (image_dump.h) of every live image into "_dump" in the per-user data
  // folder; false (with a line on stderr) when it cannot be written.
  bool WriteImageDumpNow();
  virtual bool DeveloperKeyDownAsync(int key, bool ctrl, bool alt) {
    (void)key; (void)ctrl; (void)alt;
    return false;
  }
  virtual bool ConsumesAltKey(int ch) { return ch == '\r' || ch == 'r' || ch == 'R'; }
  virtual bool CanRestoreWindow() { return !mWindowDisabled; }
  // [SECTION] Crash reports (crash_info.cpp; the handler is engine/crash's CrashHandler,
  // installed by the process entry). The application is the handler's CrashHost from
  // construction to destruction; these run on the faulting thread, in any state.
  // The name of a file to attach to a crash report instead of the demo; empty: none.
  virtual std::string GetExtraCrashInfo() { return std::string(); }
  // "Product: ", "Version: ", "Time Loaded: hh:mm:ss" (since construction),
  // "Fullscreen: No|Yes", "Primary ThreadId: <hex>", one per line, "\r\n" endings.
  virtual std::string GetCrashReportHeader();
  // Set by the demo recorder: finishes the demo being recorded, writes it and returns
  // its path ("" when nothing was written). A crash report attaches that file. Called
  // on the faulting thread with the process in any state; unset = no demo.
  std::function<std::string()> mFinishDemoForCrash;
  // Host (name[:port]) that crash reports may be sent to; empty = the report window
  // offers no "Send Report". The game sets it; the registry value "CrashReportHost"
  // (REG_SZ), when present, replaces it at Initialize.
  std::string mCrashReportHost;
  // Tells the crash handler what a report needs from this run (product, version, the
  // per-user data folder, the report host, the OpenGL renderer and the audio device).
  // Initialize calls it; call again after changing mCrashReportHost.
  void PublishCrashReportFields();
  // The report's attachment: the finished demo (mFinishDemoForCrash) while recording,
  // replaced by GetExtraCrashInfo() when that names a file; recording and playback are
  // off afterwards. "" for none. Faulting thread.
  std::string PrepareCrashAttachment();

  // [SECTION] Demo recording and playback (demo_playback.cpp)
  // The seed of this run's random sources: the start-up tick, or the played demo's seed.
  // Set by Initialize; the C library's generator is seeded with it, and a game seeds its
  // own generators from it so that a played demo repeats the run.
  uint32_t GetRandomSeed() const { return mRandomSeed; }
  Demo& GetDemo() { return mDemo; }
  bool IsDemoPlaying() const { return mDemo.IsPlaying(); }
  bool IsDemoRecording() const { return mDemo.IsRecording(); }
  // Writes the demo being recorded to the demo file (the destructor calls it), then,
  // for a numbered demo (-recnum), deletes the oldest numbered files beyond the number
  // to keep. Errors go to stderr. Nothing without a recording.
  void WriteDemoFile();
  // Writes the demo recorded so far, ending at the current update, to `path`
  // (atomically; recording goes on). For the crash reporter: false with *error when no
  // demo is being recorded or the file cannot be written. Main thread.
  bool WriteDemoFileTo(const std::string& path, std::string* error);
  // Data the run depends on from outside (a test's verdict, a server's answer): while
  // recording it is kept in the demo and returned; while playing the recorded bytes are
  // returned instead (the input when the stream no longer matches); otherwise the input.
  std::vector<uint8_t> RecordOrReplayData(const std::vector<uint8_t>& bytes);
  uint8_t RecordOrReplayByte(uint8_t value);
  // HTTP results while a demo runs (HTTPTransfer's demo hook; main thread): recording
  // writes a result record; playing takes the record of that transfer due at this update
  // (false when none is due; one of another transfer is a mismatch and is dropped).
  void RecordHttpResult(int transferId, int result, const std::string& content);
  bool ReplayHttpResult(int transferId, int* result, std::string* content);
  std::string RecordOrReplayString(const std::string& text);
  // Names the current update in the demo being recorded ("Marker List" window, 'M').
  void AddDemoMarker(const std::string& name);
  // A character typed during playback: '+' '-' '=' speed, '0' '4'-'9' jumps back from the
  // end, 'J' the "Jump To Time" window, 'L' the "Marker List" window, 'M' next marker,
  // 'N' one update, 'P' pause, 'S' silence; other keys nothing.
  virtual void OnDemoPlaybackKey(int ch);
  // The playback windows ('J', 'L'); null until one was first opened. Owned.
  DemoWindows* GetDemoWindows() const { return mDemoWindows.get(); }

  // [SECTION] Strings
  // The string-table text for `key`, or `defaultText` when the key is absent.
  std::string LookupString(const std::string& key, const std::string& defaultText) const;
  // Inserts `key` or replaces its text.
  void DefineString(const std::string& key, const std::wstring& text);

  // [SECTION] Window messages, focus and URLs (window_input.cpp)
  // Offers one OS message to the queue as the window procedure would; returns the
  // value the window procedure would return. Main thread.
  int64_t HandleWindowMessage(const PlatformMessage& message);
  // Acts on the oldest queued message; true while more are queued.
  bool ProcessQueuedMessage();
  const std::list<QueuedMessage>& GetMessageQueue() const { return mMessageQueue; }
  void RefreshFocusState();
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

  // [SECTION] Window and display (MainWindow)
  virtual void CreateMainWindow();
  int InitDisplay() { return mMainWindow.InitDisplay(); }
  void ChangeScreenMode(bool windowed, bool is3D, bool force) {
    mMainWindow.ChangeScreenMode(windowed, is3D, force);
  }
  void ChangeScreenMode(bool windowed) { ChangeScreenMode(windowed, Is3D(), false); }
  void ChangeScreenMode() { ChangeScreenMode(IsWindowed(), Is3D(), true); }
  void SetHardwareAcceleration(bool enable, bool reinit) {
    mMainWindow.SetHardwareAcceleration(enable, reinit);
  }
  // The display; null before the first window and whenever no GL context exists (the
  // software present is used then). Owned by the main window.
  DDInterface* GetDisplay() const { return mMainWindow.GetDisplay(); }
  bool Is3D() const { return mMainWindow.Is3D(); }
  bool IsWindowed() const { return mMainWindow.IsWindowed(); }
  bool IsWindowedNow() const { return mMainWindow.IsWindowedNow(); }
  Rect GetPresentationRect() const { return mMainWindow.GetPresentationRect(); }
  bool SaveScreenshot(const std::string& path) { return mMainWindow.SaveScreenshot(path); }
  // "<folder>/<n>.png" with n one more than the highest number among the "<number>.png"
  // files in folder (1 for an empty or missing folder). Other names are ignored.
  static std::string NextScreenshotPath(const std::string& folder);
  bool CaptureScreen(std::vector<uint32_t>* argb, int* width, int* height) {
    return mMainWindow.CaptureScreen(argb, width, height);
  }
  // The display's screen image, or the software screen; null before the first window.
  MemoryImage* GetScreenImage() const { return mMainWindow.GetScreenImage(); }

  // [SECTION] Images and resources (shared_images via SharedImages)
  // ResourceImageLoader, any thread: see SharedImages::Acquire. A variant beginning with
  // '!' gives an empty display image, anything else LoadDisplayImage(path, false).
  // References must not outlive the application.
  SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                    bool* isNew) override;
  // A new display image (32-bit ARGB, host = this application) from a file read through
  // the pak layer, alpha companions looked up. Null when nothing loads. Any thread.
  std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override;
  std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) override;
  void SetAlphaColor(uint32_t rgb) override;
  size_t GetSharedImageCount() const { return mSharedImages.GetCount(); }
  void CleanSharedImages() { mSharedImages.Clean(); }
  // Owned; made by Initialize once the sound manager exists (null before).
  ResourceManager* GetResourceManager() const { return mResourceManager.get(); }
  // Loads a resource group; on failure shows the manager's error text and ends the
  // process (exit code 0). Main or loading thread.
  void LoadResourceGroup(const std::string& name);

  // [SECTION] ImageHost
  // Any thread, under the display lock. Unregistering releases the image's display
  // textures (on the main thread at once, from other threads at the next draw).
  void RegisterImage(MemoryImage* image) override;
  void UnregisterImage(MemoryImage* image) override;
  const uint8_t* GetSaturationTable() const override { return mSaturationTable; }
  const NativeDisplay* GetNativeDisplay() const override;
  bool Is3DAccelerated() const override;
  // The display lock: guards the live-image set, the shared-image map and the display.
  std::recursive_mutex& GetDisplayLock() const { return mSharedImages.GetLock(); }
  size_t GetLiveImageCount() const;
  // ReInit / FreeNativeCache / FreeExtraCaches on every registered image (the last under
  // the display lock). Main thread.
  virtual void ReInitImages();
  virtual void FreeNativeImageCaches();
  virtual void FreeExtraImageCaches();
  // The product version compiled into the binary; `path` is not read: Linux executables
  // carry no version resource.
  virtual std::string GetFileProductVersion(const std::string& path);

  // [SECTION] Message boxes
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             uint32_t flags);
  virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption,
                             uint32_t flags);
  virtual void ShowError(const std::string& text);
  virtual void ShowError(const std::wstring& text);
  // Appends "text time-of-day ticks" to "ScrError.txt" in the per-user data folder
  // (truncated on the first call of the process). Silently does nothing when the file cannot be opened.
  virtual void LogScreenSaverError(const std::string& text);

  // [SECTION] Screensaver and acceleration at exit (screensaver.cpp)
  // The desktop's screensaver may start only while the game is windowed and loaded; in
  // full screen, while loading and in screensaver mode it is held off. StepTiming calls
  // it; the platform is told only when the answer changes.
  void UpdateOsScreenSaver();
  // Screensaver emulation (windowed, not in screensaver mode): at most once a second,
  // with the desktop's settings read every 10 s, the game is blanked (no updates, no
  // draws) once the desktop has been idle longer than its time-out less 2 s, and woken
  // (everything redrawn) when input came again and the desktop's screensaver is not
  // running. Inert when the platform does not report the screensaver. StepTiming calls it.
  void RunScreenSaverEmulation();
  bool IsScreenSaverBlanked() const { return mIsScreenSaverBlanked; }
  // Screensaver mode: true when `message` ends the screensaver (a deactivation, a key or
  // mouse button press, more than three mouse moves).
  bool EndsScreenSaver(const PlatformMessage& message);
  // When acceleration was switched during the run: stores "Is3D" or asks whether to keep
  // acceleration (captioned with the full company name). The destructor calls it.
  virtual void AskHardwareAccelerationQuestions();

  // [SECTION] Cursors (cursor.cpp)
  virtual void ApplyCursor();
  void SetCursorNumber(int cursorNumber) override;
  int GetCursorNumber() const { return mCursorNumber; }
  void SetCustomCursors(bool enabled);
  // Sets the image shown for a cursor number: 32-bit ARGB, not owned, must outlive its
  // use; nullptr clears it. Numbers outside 0..12 are ignored.
  void SetCursorImage(int cursorNumber, MemoryImage* image);

  // [SECTION] Settings and registry (AppSettings; settings.cpp)
  virtual void LoadSettings();
  virtual void SaveSettings();
  // name: "Value" or "Sub\\Key\\Value" below SOFTWARE\<registry key>. All fail when the
  // registry key is empty.
  bool RegistryWriteData(const std::string& name, uint32_t type, const void* data,
                         size_t length) {
    return mSettings.WriteData(name, type, data, length);
  }
  bool RegistryRead(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
    return mSettings.Read(name, type, data);
  }
  bool RegistryWriteString(const std::string& n, const std::string& t) {
    return mSettings.WriteString(n, t);
  }
  bool RegistryWriteInteger(const std::string& n, int v) { return mSettings.WriteInteger(n, v); }
  bool RegistryWriteBoolean(const std::string& n, bool f) { return mSettings.WriteBoolean(n, f); }
  bool RegistryReadString(const std::string& n, std::string* t) {
    return mSettings.ReadString(n, t);
  }
  bool RegistryReadInteger(const std::string& n, int* v) { return mSettings.ReadInteger(n, v); }
  bool RegistryReadBoolean(const std::string& n, bool* f) { return mSettings.ReadBoolean(n, f); }
  void RegistryEraseValue(const std::string& name) { mSettings.EraseValue(name); }
  // The store the registry primitives use; not owned. Without one, the per-user store
  // of the registry key is opened on first use. Tests hand their own.
  void SetRegistryStore(RegistryStore* store) { mSettings.SetStore(store); }
  // That store itself, past the demo's recorded reads and the replay's write block: for
  // the viewer's own playback settings only ("DemoJumpTime"). Null without a registry
  // key. Not owned.
  RegistryStore* GetSettingsStore() { return mSettings.GetStore(); }

  // [SECTION] Command line (settings.cpp)
  // Sets the raw process arguments that ParseCommandLine reads.
  void SetCommandLine(int argc, const char* const* argv);
  virtual void ParseCommandLine();
  void ParseCommandLineText(const std::string& text);
  virtual void ApplyCommandLineSwitch(const std::string& key, const std::string& value);

  // [SECTION] Dialogs (DialogTable; dialogs.cpp)
  virtual Dialog* CreateDialogObject(int id, bool modal, const std::string& title,
                                     const std::string& text, const std::string& footer,
                                     int buttonMode);
  Dialog* ShowDialog(int id, bool modal, const std::string& title, const std::string& text,
                     const std::string& footer, int buttonMode);
  Dialog* FindDialog(int id) const { return mDialogs.Find(id); }
  void AddDialog(Dialog* dialog);
  void AddDialog(int id, Dialog* dialog) { mDialogs.Add(id, dialog, mWidth, mHeight); }
  bool CloseDialog(Dialog* dialog);
  bool CloseDialog(int id) { return CloseDialog(id, true, true); }
  bool CloseDialog(int id, bool removeWidget, bool deleteWidget) {
    return mDialogs.Close(id, removeWidget, deleteWidget);
  }
  void KillDialog(int dialogId) override { CloseDialog(dialogId); }
  // Removes every open dialog from the tree and queues it for deletion.
  void CloseAllDialogs() { mDialogs.CloseAll(); }
  int GetDialogCount() const { return mDialogs.GetCount(); }
  // Dialog button 1000 (yes/OK) → OnButtonPressed/Released(dialogId + 2000), 1001
  // (no/cancel) → dialogId + 3000; other ids are ignored.
  void OnDialogButtonPressed(int dialogId, int buttonId) override;
  void OnDialogButtonReleased(int dialogId, int buttonId) override;

  // [SECTION] Sound and music (Volumes)
  void PlaySound(int id, int pan);
  void PlaySound(int id);
  double GetMasterVolume() const { return mVolumes.GetMasterVolume(); }
  double GetMusicVolume() const { return mVolumes.GetMusicVolume(); }
  double GetSfxVolume() const { return mVolumes.GetSfxVolume(); }
  bool IsMuted() const { return mVolumes.IsMuted(); }
  void SetMasterVolume(double volume) { mVolumes.SetMasterVolume(volume); }
  void SetMusicVolume(double volume) { mVolumes.SetMusicVolume(volume); }
  void SetSfxVolume(double volume) { mVolumes.SetSfxVolume(volume); }
  void Mute(bool autoMute) { mVolumes.Mute(autoMute); }
  void Unmute(bool autoMute) { mVolumes.Unmute(autoMute); }
  void SetTrackMaxVolume(int track, double volume) { mVolumes.SetTrackMaxVolume(track, volume); }
  int GetMuteCount() const { return mVolumes.GetMuteCount(); }
  int GetAutoMuteCount() const { return mVolumes.GetAutoMuteCount(); }
  // Overridable factories, called once by Initialize; the application owns the result.
  // The base makes a device-backed back-end when an audio device opens (and sound is
  // on), otherwise the silent base class.
  virtual MusicInterface* CreateMusicInterface();
  virtual SoundManager* CreateSoundManager();

  // [SECTION] Loading
  // 1.0 once loading is handled; 0 before the loading thread started; else done / total
  // capped at 1 (0 while the total is 0).
  double GetLoadingProgress() const;
  void AddLoadingProgressTotal(int n) { mProgressTotal += n; }  // loading thread
  void AddLoadingProgressDone(int n) { mProgressDone += n; }    // loading thread
  bool IsLoadingThreadStarted() const { return mLoadingThreadStarted; }
  bool IsLoadingHandled() const { return mLoadingThreadHandled; }

  // [SECTION] Accessors
  Platform& GetPlatform() { return mPlatform; }
  FrameLoop& GetFrameLoop() { return mFrameLoop; }
  MainWindow& GetMainWindow() { return mMainWindow; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  WidgetManager* GetWidgetManager() const { return mWidgetManager.get(); }  // owned
  SoundManager* GetSoundManager() const { return mSoundManager.get(); }     // owned
  MusicInterface* GetMusicInterface() const { return mMusicInterface.get(); }  // owned
  int GetUpdateCount() const override { return mFrameLoop.GetUpdateCount(); }
  int GetDrawCount() const { return mFrameLoop.GetDrawCount(); }
  int GetFrameTime() const { return mFrameLoop.mFrameTime; }
  bool HasFocus() const { return mHasFocus; }
  bool GetHasFocus() const override { return mHasFocus; }
  bool IsActive() const { return mActive; }
  bool IsMinimized() const { return mMinimized; }
  bool IsShutDown() const { return mShutdown; }
  bool IsRunning() const { return mRunning; }
  bool WasPreviousRunClean() const { return mPreviousRunClean; }
  const std::string& GetRegistryKey() const { return mRegistryKey; }
  uint32_t GetTick() { return mPlatform.GetClock().GetTickCount(); }
  // Where everything the game writes goes (saves, log, demos, crash reports,
  // screenshots): mUserDataDir when set, else $XDG_DATA_HOME/<company>/<product>/
  // (default ~/.local/share/...); with a trailing '/'; "" when neither XDG_DATA_HOME nor
  // HOME is set. Never the game folder (an installed one is read-only). Not created here.
  std::string GetUserDataFolder() const;
  // Writes the leak report (every allocation made by KIVO_NEW and not yet freed, with
  // its file, line and size) to "mem_leaks.txt" in GetUserDataFolder(), atomically.
  // Only in builds with KIVO_TRACK_ALLOCATIONS=ON, where the destructor calls it last;
  // otherwise does nothing and returns false. False (and a line on stderr) when the
  // folder is unknown or the file cannot be written. Any thread.
  bool ReportLeaks() const;

  // [SECTION] Profiler (developer key F2; profiler.h). The loop marks the sections
  // "UpdateFrame" and "DrawFrame"; games may add their own.
  Profiler& GetProfiler() { return mProfiler; }
  void PerfStart() { mProfiler.Start(); }
  void PerfStop() { mProfiler.Stop(); }
  bool PerfIsRunning() const { return mProfiler.IsRunning(); }
  void PerfBegin(const std::string& name) { mProfiler.Begin(name); }
  void PerfEnd(const std::string& name) { mProfiler.End(name); }
  std::string PerfReport() const { return mProfiler.Report(); }

  // [SECTION] Identity and paths (set by the game before Initialize)
  std::string mTitle = "KivoApp";
  std::string mProductName = "Product";
  std::string mCompanyName;       // folder below the per-user data folder
  std::string mFullCompanyName;
  std::string mRegistryKey;       // settings live below SOFTWARE\<key>; empty = none
  std::string mAppDir;            // the process changes into it at start-up
  std::string mProductVersion;
  std::string mDemoFileBase = "kivoapp";
  std::string mDemoFileName = "kivoapp.dmo";
  // The main window's icon: mWindowIconWidth x (size / width) ARGB, straight alpha; empty
  // for the system's default.
  std::vector<uint32_t> mWindowIconArgb;
  int mWindowIconWidth = 0;

  // [SECTION] Display and run settings (set before Initialize; the window position and
  // vertical sync are also loaded from the settings)
  int mWidth = 640;               // logical screen, px
  int mHeight = 480;
  int mPreferredX = -1;           // window top-left in windowed mode, px; -1 = centred
  int mPreferredY = -1;
  bool mAllowMaximize = false;    // maximizing means going full screen
  bool mWaitForVSync = false;     // space windowed draws by the refresh period...
  bool mSoftVSync = true;         // ...by sleeping
  // Switch acceleration on when the capability test finds neither a failure nor a
  // warning (the game sets it).
  bool mAutoAccelerate = false;
  bool mMuteOnLostFocus = true;
  bool mNoSound = false;          // silent sound manager and music
  bool mLoadingThreadEnabled = true;  // start the loading thread in Run
  bool mDeveloperKeys = false;
  bool mScreensaverMode = false;
  bool mDemoPlayback = false;
  bool mDemoRecording = false;
  // Play the demo as fast as the machine runs (a jump to its end) and end the process
  // when it is over ("-playfast"; replay tests and benchmarks).
  bool mDemoPlayFast = false;
  // Where the final frame of a recorded or played run is saved as PNG at Shutdown
  // ("-demoshot="); empty = not saved.
  std::string mDemoShotPath;
  bool mSingleInstanceCheck = true;  // off in tests that run several applications
  std::string mRuntimeDir;           // single-instance folder; empty = default
  std::string mUserDataDir;          // per-user data folder; empty = the XDG default

 protected:
  // Message queue helpers (window_input.cpp).
  bool ShouldQueue(uint32_t message) const;
  void OnTimerMessage();
  void ProcessMouseMessage(const QueuedMessage& message);
  // A real message while a playback window is open: input goes to the window.
  void ForwardToDemoWindows(const QueuedMessage& message);
  // Releases textures of images unregistered off the main thread. Main thread.
  void ProcessPendingTextureReleases();
  // Stops the display drawing a cursor image (the OS cursor takes over).
  void ClearSoftwareCursor();
  // The viewer's OS pointer during playback: the arrow over the picture, "no" beside it
  // (the recorded pointer is the software cursor).
  int PlaybackPointerNumber() const;
  // Numbers n of the files "<demo base>n.dmo" in the demo folder.
  std::vector<int> FindNumberedDemoFiles() const;
  // The folder of relative demo file names: the per-user data folder, else the working
  // directory (""). With a trailing '/'.
  std::string GetDemoFolder() const;
  // Initialize's part: demo file name made absolute, the seed chosen, the demo file read
  // (playback) or the recording begun. False when the demo file cannot be played (the
  // error was shown and the process ended).
  bool BeginDemo();
  // Feeds every record due at the current update to the tree (playback). Main thread.
  void FeedDemo();
  void ApplyDemoRecord(const DemoRecord& record);
  // The demo's pointer moved to (mDemo.mX, mDemo.mY): the tree, the mouse-in state and
  // the software cursor follow.
  void MoveDemoPointer();
  // The playback branch of StepTiming (jumps, fast forward, the idle end); true when it
  // handled the step.
  bool StepDemoTiming(bool allowSleep, bool* result);
  // Handles the loading thread's end on the main thread (OnLoadingFinished).
  void HandleLoadingFinished();
  // Draws the whole tree once and saves it to mDemoShotPath.
  void SaveDemoShot();
  // Says once on stderr that the played stream no longer matches what the run asks.
  void ReportDemoMismatch(const char* what);
  void StartLoadingThread();
  void StartCursorThread();
  void StopCursorThread();
  void CursorThreadBody();
  void WriteStatistics();
  // Pulls every waiting platform message through the window-procedure rules, and turns
  // out-of-band requests (signals, a second instance's "Notify") into their messages.
  void PumpPlatformMessages();
  // The main window's request: title, size and flags as set now.
  MainWindowHost::Request GetWindowRequest() const;

  Platform& mPlatform;

  // Owned objects. The widget tree lives from construction to destruction.
  std::unique_ptr<WidgetManager> mWidgetManager;
  std::unique_ptr<ResourceManager> mResourceManager;
  std::unique_ptr<PakInterface> mPakInterface;  // made when no process file layer exists
  std::unique_ptr<SoundManager> mSoundManager;
  std::unique_ptr<MusicInterface> mMusicInterface;
  // Shared by the sound manager and the music back-end; null when no device opened
  // (or sound is off). Released after both are deleted.
  std::shared_ptr<AudioDevice> mAudioDevice;
  bool mAudioDeviceTried = false;
  PakSoundFiles mSoundFiles;  // sound reads go through the pak layer
  std::unique_ptr<SingleInstance> mSingleInstance;  // null until Initialize / check off

  // The parts (see the top of the file). Their hooks into this object come first.
  class PartHooks;
  std::unique_ptr<PartHooks> mHooks;
  SharedImages mSharedImages;
  AppSettings mSettings;
  Volumes mVolumes;
  FrameLoop mFrameLoop;
  Profiler mProfiler;
  Demo mDemo;
  std::unique_ptr<DemoWindows> mDemoWindows;  // playback windows, made at the first open
  // Records or serves HTTP results while a demo runs; installed as HTTPTransfer's demo
  // hook by BeginDemo, removed by the destructor. Owned.
  std::unique_ptr<HttpDemoHook> mDemoHttp;
  uint32_t mRandomSeed = 0;
  int mDemoKeep = 0;          // -recnum: numbered demos to keep; 0 = not numbered
  int mDemoRefreshRate = 0;   // Hz, from the stream's display records (playback)
  bool mDemoMismatchReported = false;
  // The developer overlay (F3): drawn over the screen after the tree, 50 px wide, the
  // height of 8-point "Tahoma" + 4 px. The font is made on first use.
  struct DeveloperOverlay {
    bool mOn = false;
    bool mShowMouse = false;  // pointer position instead of the frame rate
    int mFrames = 0;          // drawn since mSecondStart
    uint32_t mSecondStart = 0;
    std::string mText;        // what the overlay shows
    std::string mDemoText;    // the played demo's time, "" when none plays
    std::unique_ptr<Font> mFont;
  };
  DeveloperOverlay mOverlay;
  // Draws the overlay after the tree has drawn; true when it changed the screen. Main
  // thread, inside DrawFrame.
  bool DrawDeveloperOverlay(bool treeDrew);
  MainWindow mMainWindow;
  DialogTable mDialogs;

  // Window and input state.
  bool mHasFocus = true;
  bool mMinimized = false;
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
  std::list<QueuedMessage> mMessageQueue;

  // URL opening.
  std::string mOpeningUrl;
  uint32_t mOpeningUrlTick = 0;
  bool mUrlPending = false;
  bool mShutdownOnUrlOpen = false;

  // Lifecycle.
  bool mShutdown = false;
  bool mSettingsLoaded = false;
  bool mPreviousRunClean = true;
  bool mCommandLineParsed = false;
  std::string mRawCommandLine;
  std::atomic<bool> mShutdownRequested{false};
  std::atomic<bool> mSignalCloseRequested{false};  // taken by the main loop
  std::atomic<bool> mCloseSignalled{false};        // stays set: message boxes end at once
  std::thread::id mMainThreadId;
  int mMainThreadKernelId = 0;  // the same thread as the kernel numbers it (reports)
  uint32_t mConstructionTick = 0;
  uint32_t mRunEndTick = 0;  // tick at which Shutdown stopped a running loop
  double mRunSeconds = 0;
  static constexpr uint32_t kFrameTimerId = 1;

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
  bool mCustomCursors = true;
  bool mCursorImageChanged = false;
  MemoryImage* mCursorImages[kCursorCount] = {};  // not owned
  const MemoryImage* mShownCursorImage = nullptr;
  std::thread mCursorThread;
  std::atomic<bool> mCursorThreadRunning{false};
  std::atomic<bool> mCursorThreadStop{false};
  std::atomic<int> mCursorX{0};  // last cursor position seen by the cursor thread,
  std::atomic<int> mCursorY{0};  // client window px
  bool mCursorThreadEnabled = true;  // tests on a fake clock switch it off

  // Images and strings.
  std::set<MemoryImage*> mLiveImages;               // under the display lock
  std::vector<MemoryImage*> mPendingTextureReleases;  // under the display lock
  std::map<std::string, std::wstring> mStringTable;
  uint8_t mSaturationTable[512];
  bool mScrErrorFileStarted = false;
  bool mOsScreenSaverTold = false;     // UpdateOsScreenSaver has told the platform...
  bool mOsScreenSaverAllowed = false;  // ...this
  int mScreenSaverMoves = 0;           // mouse moves seen in screensaver mode
  bool mEmulationStarted = false;      // the emulation ran at least once
  uint32_t mEmulationTick = 0;         // its last run, ms
  uint32_t mSaverSettingsTick = 0;     // the desktop's settings were read then, ms
  bool mSaverEnabled = false;
  uint32_t mSaverIdleLimitMs = 0;

  // With Ctrl and Alt held, this letter toggles the developer keys.
  static constexpr int kDeveloperToggleKey = 'D';
};

}  // namespace Kivo
