// KivoAppBase: demo recording and playback — choosing the seed, reading or starting the
// demo at start-up, feeding due records to the tree, the playback timing (jumps, fast
// forward, the idle end) and keys, pass-through data and writing the file.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "engine/app/demo_windows.h"
#include "engine/app/kivo_app_base.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/net/http_transfer.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

// [SECTION] Start-up

std::string KivoAppBase::GetDemoFolder() const { return GetUserDataFolder(); }

namespace {

// HTTPTransfer's view of the running demo.
class AppHttpDemoHook : public HttpDemoHook {
 public:
  AppHttpDemoHook(KivoAppBase& app, bool playing) : mApp(app), mPlaying(playing) {}
  bool IsPlayingHttp() const override { return mPlaying; }
  void RecordHttpResult(int transferId, int result, const std::string& content) override {
    mApp.RecordHttpResult(transferId, result, content);
  }
  bool FeedHttpResult(int transferId, int* result, std::string* content) override {
    return mApp.ReplayHttpResult(transferId, result, content);
  }

 private:
  KivoAppBase& mApp;
  const bool mPlaying;
};

}  // namespace

bool KivoAppBase::BeginDemo() {
  if ((mDemoPlayback || mDemoRecording) && !mDemoFileName.empty() && mDemoFileName[0] != '/')
    mDemoFileName = GetDemoFolder() + mDemoFileName;
  mRandomSeed = GetTick();
  if (mDemoPlayback) {
    std::string error;
    if (!mDemo.BeginPlayback(mDemoFileName, mProductVersion, &error)) {
      mDemoPlayback = false;
      ShowError(error);
      fprintf(stderr, "%s\n", error.c_str());
      EndProcess(0);
      return false;
    }
    mRandomSeed = mDemo.GetSeed();
    mMainWindow.SetSoftwareCursorAt(Point(mDemo.mX, mDemo.mY));
    if (mDemoPlayFast) mDemo.mJumpTarget = mDemo.GetEndUpdate();
  } else if (mDemoRecording) {
    mDemo.BeginRecording(mRandomSeed, mProductVersion);
    // A crash report attaches the demo recorded up to the fault (best effort: the
    // handler calls this after its signal-safe part, on the faulting thread).
    if (!mFinishDemoForCrash) {
      mFinishDemoForCrash = [this] {
        std::string error;
        return WriteDemoFileTo(mDemoFileName, &error) ? mDemoFileName : std::string();
      };
    }
  }
  if (mDemoPlayback || mDemoRecording) {
    mDemoHttp = std::make_unique<AppHttpDemoHook>(*this, mDemoPlayback);
    HTTPTransfer::SetDemoHook(mDemoHttp.get());
  }
  return true;
}

// [SECTION] Feeding records

void KivoAppBase::ReportDemoMismatch(const char* what) {
  if (mDemoMismatchReported) return;
  mDemoMismatchReported = true;
  fprintf(stderr,
          "Demo playback: at update %d the stream holds no answer for %s; the demo no "
          "longer matches this game and its data\n",
          GetUpdateCount(), what);
}

void KivoAppBase::FeedDemo() {
  const int update = GetUpdateCount();
  while (!mShutdown) {
    const DemoRecord* record = mDemo.PeekDue(update);
    if (record == nullptr) return;
    if (record->mKind == DemoRecord::Kind::kCommand &&
        (record->mType == kDemoRegistryRead || record->mType == kDemoHttpResult ||
         record->mType == kDemoPassThrough)) {
      // Left for the operation that asks for it; one it never asked for is dropped.
      if (record->mUpdate >= update) return;
      ReportDemoMismatch("an unclaimed read");
      mDemo.Pop();
      continue;
    }
    DemoRecord current = *record;
    mDemo.Pop();
    ApplyDemoRecord(current);
  }
}

void KivoAppBase::MoveDemoPointer() {
  // The software cursor follows the recorded pointer (the viewer's is only steering).
  mMainWindow.SetSoftwareCursorAt(Point(mDemo.mX, mDemo.mY));
  mWidgetManager->MouseMove(mDemo.mX, mDemo.mY);
  if (!mMouseIn) {
    mMouseIn = true;
    ApplyCursor();
  }
}

void KivoAppBase::ApplyDemoRecord(const DemoRecord& record) {
  WidgetManager& tree = *mWidgetManager;
  if (record.mKind == DemoRecord::Kind::kMouseMove) {
    mDemo.mX += record.mX;
    mDemo.mY += record.mY;
    MoveDemoPointer();
    return;
  }
  if (record.mKind == DemoRecord::Kind::kMouseButton) {
    // The recorded run moved the pointer to the button's place first, as every mouse
    // message does (a no-op when it is already there).
    MoveDemoPointer();
    if (record.mDown)
      tree.MouseDown(mDemo.mX, mDemo.mY, record.mClicks);
    else
      tree.MouseUp(mDemo.mX, mDemo.mY, record.mClicks);
    return;
  }
  switch (record.mType) {
    case kDemoMouseAbsolute:
      mDemo.mX = record.mX;
      mDemo.mY = record.mY;
      MoveDemoPointer();
      break;
    case kDemoActivation:
      mHasFocus = record.mFlag;
      RefreshFocusState();
      if (mHasFocus && !IsWindowedNow()) tree.MarkTreeDirty();
      if (mUrlPending && !mHasFocus) OnUrlOpenSucceeded(mOpeningUrl);
      break;
    case kDemoMinimized:
      if (record.mFlag != mMinimized) {
        mMinimized = record.mFlag;
        if (mMinimized) {
          if (mMuteOnLostFocus) Mute(true);
        } else {
          if (mMuteOnLostFocus) Unmute(true);
          tree.MarkTreeDirty();
        }
      }
      RefreshFocusState();
      break;
    case kDemoKeyDown:
      if (record.mValue == static_cast<int>(VK_RETURN) &&
          tree.IsKeyDown(static_cast<int>(VK_MENU))) {
        // Alt+Enter switched the screen mode in the recorded run: the same switch runs
        // here (the window stays a window), the keys are released, the tree sees no
        // Return.
        if (!mMainWindow.IsFullscreenForced() && !mMainWindow.TriedWindowed())
          ChangeScreenMode(!IsWindowed());
        for (bool& down : tree.mKeyDown) down = false;
        mCtrlDown = false;
        mAltDown = false;
        break;
      }
      tree.KeyDown(record.mValue);
      break;
    case kDemoKeyUp:
      tree.KeyUp(record.mValue);
      break;
    case kDemoChar:
      tree.KeyChar(static_cast<char>(record.mValue & 0xFF));
      break;
    case kDemoMouseWheel:
      tree.MouseWheel(record.mValue);
      break;
    case kDemoClose:
      Shutdown();
      break;
    case kDemoMouseEnter:
      mMouseIn = true;
      ApplyCursor();
      break;
    case kDemoMouseLeave:
      tree.MouseExit(mDemo.mX, mDemo.mY);
      mMouseIn = false;
      ApplyCursor();
      break;
    case kDemoLoadingFinished:
      mDemo.mLoadingFinished = true;
      break;
    case kDemoDisplayInit:
      mMainWindow.SetWindowed(record.mFlag);
      mDemoRefreshRate = record.mValue;
      break;
    default:
      break;  // unknown types carry nothing
  }
}

// [SECTION] Timing

bool KivoAppBase::StepDemoTiming(bool allowSleep, bool* result) {
  const int update = GetUpdateCount();
  if (mDemoWindows && mDemoWindows->IsOpen()) {
    // The run holds still behind the viewer's window; the window itself stays live.
    mDemoWindows->Update();
    DrawFrame();
    *result = mFrameLoop.StepIdle(allowSleep);
    mFrameLoop.ResetElapsed();
    return true;
  }
  if (mDemo.IsOver(update)) {
    if (mDemoPlayFast) {
      // Nothing more will happen: a run played for its end state ends here.
      Shutdown();
      *result = true;
      return true;
    }
    *result = mFrameLoop.StepIdle(allowSleep);
    return true;
  }
  if (mDemo.mJumpToNextMarker) {
    mDemo.mJumpToNextMarker = false;
    int marker = mDemo.NextMarkerAfter(update);
    if (marker > update) mDemo.mJumpTarget = marker;
  }
  if (mDemo.mJumpTarget > update) {
    if (!mDemo.mJumpMuted && !mDemo.mSingleStep) {
      Mute(true);
      mDemo.mJumpMuted = true;
    }
    bool drawNow = mDemo.mSingleStep && mFrameLoop.GetStepState() == StepState::kUpdated;
    if (drawNow) mDemo.mSingleStep = false;
    *result = mFrameLoop.StepFastForward(allowSleep, drawNow);
    return true;
  }
  if (mDemo.mJumpTarget >= 0) {
    // The target is reached: what played while jumping stops, and the clock restarts.
    mDemo.mJumpTarget = -1;
    mDemo.mSingleStep = false;
    if (mSoundManager) mSoundManager->StopAllSounds();
    if (mDemo.mJumpMuted) {
      Unmute(true);
      mDemo.mJumpMuted = false;
    }
    mFrameLoop.ResetElapsed();
  }
  return false;
}

void KivoAppBase::HandleLoadingFinished() {
  mLoadingThreadHandled = true;
  mYieldToLoader.store(false);
  if (mLoadingThread.joinable()) mLoadingThread.join();
  OnLoadingFinished();
}

// [SECTION] Playback keys

void KivoAppBase::OnDemoPlaybackKey(int ch) {
  const int update = GetUpdateCount();
  const int frameTime = GetFrameTime();
  switch (ch) {
    case '+':
      mFrameLoop.mUpdateMultiplier *= 1.5;
      break;
    case '-':
      mFrameLoop.mUpdateMultiplier /= 1.5;
      break;
    case '=':
      mFrameLoop.mUpdateMultiplier = 1.0;
      break;
    case '0':
      mDemo.mJumpTarget = mDemo.GetEndUpdate();
      break;
    case '4': case '5': case '6': case '7': case '8': case '9': {
      static const int kSeconds[] = {120, 90, 60, 30, 10, 5};
      mDemo.mJumpTarget = mDemo.TargetSecondsBeforeEnd(kSeconds[ch - '4'], frameTime);
      break;
    }
    case 'J': case 'j':
    case 'L': case 'l':
      if (!mDemo.IsPlaying()) break;
      if (!mDemoWindows) mDemoWindows = std::make_unique<DemoWindows>(*this);
      if (ch == 'J' || ch == 'j') mDemoWindows->OpenJumpToTime();
      else mDemoWindows->OpenMarkerList();
      break;
    case 'M': case 'm':
      mDemo.mJumpToNextMarker = true;
      break;
    case 'N': case 'n':
      mDemo.mJumpTarget = update + 1;
      mDemo.mSingleStep = true;
      break;
    case 'P': case 'p':
      mFrameLoop.mPaused = !mFrameLoop.mPaused;
      mFrameLoop.ResetElapsed();
      break;
    case 'S': case 's':
      // An automatic mute: it silences the back-ends but is never saved as a setting.
      if (mDemo.mSilenced) Unmute(true); else Mute(true);
      mDemo.mSilenced = !mDemo.mSilenced;
      break;
    default:
      break;
  }
}

// [SECTION] Pass-through data

std::vector<uint8_t> KivoAppBase::RecordOrReplayData(const std::vector<uint8_t>& bytes) {
  const int update = GetUpdateCount();
  if (mDemo.IsRecording()) {
    DemoRecord record;
    record.mType = kDemoPassThrough;
    record.mBytes = bytes;
    mDemo.Record(update, record);
    return bytes;
  }
  if (mDemo.IsPlaying()) {
    if (const DemoRecord* record = mDemo.TakeDue(update, kDemoPassThrough)) return record->mBytes;
    ReportDemoMismatch("pass-through data");
  }
  return bytes;
}

// [SECTION] HTTP results

void KivoAppBase::RecordHttpResult(int transferId, int result, const std::string& content) {
  if (!mDemo.IsRecording()) return;
  DemoRecord record;
  record.mType = kDemoHttpResult;
  record.mValue = transferId;
  record.mValue2 = result;
  record.mBytes.assign(content.begin(), content.end());
  mDemo.Record(GetUpdateCount(), record);
}

bool KivoAppBase::ReplayHttpResult(int transferId, int* result, std::string* content) {
  if (!mDemo.IsPlaying()) return false;
  const DemoRecord* record = mDemo.TakeDue(GetUpdateCount(), kDemoHttpResult);
  if (record == nullptr) return false;
  if (record->mValue != transferId) {
    ReportDemoMismatch("this HTTP transfer");
    return false;
  }
  *result = record->mValue2;
  content->assign(record->mBytes.begin(), record->mBytes.end());
  return true;
}

uint8_t KivoAppBase::RecordOrReplayByte(uint8_t value) {
  std::vector<uint8_t> out = RecordOrReplayData(std::vector<uint8_t>{value});
  return out.empty() ? value : out[0];
}

std::string KivoAppBase::RecordOrReplayString(const std::string& text) {
  std::vector<uint8_t> out = RecordOrReplayData(std::vector<uint8_t>(text.begin(), text.end()));
  return std::string(out.begin(), out.end());
}

void KivoAppBase::AddDemoMarker(const std::string& name) {
  mDemo.AddMarker(name, GetUpdateCount());
}

// [SECTION] Final frame and file

void KivoAppBase::SaveDemoShot() {
  MemoryImage* screen = GetScreenImage();
  if (screen == nullptr) return;
  // From black: the frame then shows the tree as it stands, whatever earlier frames left
  // where nothing draws (a recorded and a played run draw different frames on the way).
  {
    Graphics g(screen);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, screen->GetWidth(), screen->GetHeight());
  }
  mWidgetManager->MarkTreeDirty();
  mFrameLoop.SetDrawing(true);
  mWidgetManager->DrawScreen();
  mFrameLoop.SetDrawing(false);
  if (!mMainWindow.SaveScreenshot(mDemoShotPath))
    fprintf(stderr, "The final frame could not be saved to %s\n", mDemoShotPath.c_str());
}

bool KivoAppBase::WriteDemoFileTo(const std::string& path, std::string* error) {
  if (!mDemo.IsRecording()) {
    if (error) *error = "no demo is being recorded";
    return false;
  }
  return SaveDemoFile(path, mDemo.GetRecordedFile(GetUpdateCount()), error);
}

void KivoAppBase::WriteDemoFile() {
  if (!mDemo.IsRecording()) return;
  std::string error;
  if (!WriteDemoFileTo(mDemoFileName, &error)) {
    fprintf(stderr, "The demo was not written: %s\n", error.c_str());
    return;
  }
  if (mDemoKeep <= 0) return;
  // Only now that the new demo is safely on disk do the oldest ones go.
  std::vector<int> numbers = FindNumberedDemoFiles();
  std::sort(numbers.begin(), numbers.end());
  const std::string folder = GetDemoFolder();
  for (size_t i = 0; i + static_cast<size_t>(mDemoKeep) < numbers.size(); ++i) {
    std::string old = folder + mDemoFileBase + std::to_string(numbers[i]) + ".dmo";
    if (unlink(old.c_str()) != 0) fprintf(stderr, "Could not delete the old demo %s\n", old.c_str());
  }
}

}  // namespace Kivo
