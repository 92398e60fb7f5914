// KivoAppBase: the desktop screensaver around the game, screensaver mode's input rule,
// and the hardware-acceleration questions at exit.
#include "engine/app/display/d3d_interface.h"
#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

void KivoAppBase::UpdateOsScreenSaver() {
  const bool loaded = mLoadingThreadStarted ? mLoadingThreadHandled : mRunning;
  const bool allow = mInitialized && !mShutdown && !mScreensaverMode && IsWindowedNow() && loaded;
  if (mOsScreenSaverTold && allow == mOsScreenSaverAllowed) return;
  mOsScreenSaverTold = true;
  mOsScreenSaverAllowed = allow;
  mPlatform.AllowScreenSaver(allow);
}

void KivoAppBase::RunScreenSaverEmulation() {
  auto wake = [this] {
    if (!mIsScreenSaverBlanked) return;
    mIsScreenSaverBlanked = false;
    mWidgetManager->MarkTreeDirty();
  };
  if (!IsWindowedNow() || mScreensaverMode || !mInitialized) {
    wake();
    return;
  }
  const uint32_t now = GetTick();
  if (mEmulationStarted && now - mEmulationTick < 1000) return;
  Platform::ScreenSaverState state;
  if (!mPlatform.GetScreenSaverState(&state)) {
    wake();
    return;
  }
  if (!mEmulationStarted || now - mSaverSettingsTick >= 10000) {
    mSaverSettingsTick = now;
    mSaverEnabled = state.mEnabled;
    const int limitSeconds = state.mTimeoutSeconds - 2 > 1 ? state.mTimeoutSeconds - 2 : 1;
    mSaverIdleLimitMs = static_cast<uint32_t>(limitSeconds) * 1000;
    if (!mSaverEnabled) wake();
  }
  mEmulationStarted = true;
  mEmulationTick = now;
  if (!mSaverEnabled) return;
  // A last input later than now counts as now.
  const uint32_t sinceInput = now - state.mLastInputTick;
  const uint32_t idle = static_cast<int32_t>(sinceInput) < 0 ? 0 : sinceInput;
  if (!mIsScreenSaverBlanked && idle > mSaverIdleLimitMs) {
    mIsScreenSaverBlanked = true;
  } else if (mIsScreenSaverBlanked && !state.mRunning && idle < mSaverIdleLimitMs) {
    wake();
  }
}

bool KivoAppBase::EndsScreenSaver(const PlatformMessage& message) {
  switch (message.mMessage) {
    case WM_ACTIVATEAPP:
      return message.mWParam == 0;  // another program took the desktop
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return true;
    case WM_MOUSEMOVE:
      // A pointer settling after the start is not the player: more than three moves are.
      return ++mScreenSaverMoves > 3;
    default:
      return false;
  }
}

void KivoAppBase::AskHardwareAccelerationQuestions() {
  if (!mMainWindow.WasAccelerationChanged()) return;
  // A played demo asks nothing and stores nothing: its display may differ from the
  // recorded run's, and a replay never writes the settings.
  if (mDemo.IsPlaying()) return;
  const std::string caption =
      mFullCompanyName + " " +
      LookupString("HARDWARE_ACCEL_CONFIRMATION", "Hardware Acceleration Confirmation");
  const DDInterface* display = GetDisplay();
  const bool verdictClean = display != nullptr && display->GetTester().GetFailureReason().empty() &&
                            display->GetTester().GetWarning().empty();
  bool stored = false;
  const bool hasStored = RegistryReadBoolean("Is3D", &stored);
  if (hasStored || verdictClean) {
    RegistryWriteBoolean("Is3D", Is3D());
  } else if (Is3D()) {
    // Switched on against the capability test's advice: the player decides, and that
    // answer is all that is asked.
    const int answer = ShowMessageBox(
        LookupString("HARDWARE_ACCEL_SWITCHED_ON",
                     "Hardware Acceleration was switched on during this session.\r\nIf this "
                     "resulted in slower performance, it should be switched off.\r\nWould you "
                     "like to keep Hardware Acceleration switched on?"),
        caption, MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) RegistryWriteBoolean("Is3D", true);
    return;
  }
  const D3DInterface* d3d = mMainWindow.GetD3D();
  if (d3d != nullptr && d3d->HasSceneFailed() && !mScreensaverMode) {
    const int answer = ShowMessageBox(
        LookupString("HARDWARE_ACCEL_NOT_WORKING",
                     "Hardware Acceleration may not have been working correctly during this "
                     "session.\r\nIf you noticed graphics problems, you may want to turn off "
                     "Hardware Acceleration.\r\nWould you like to keep Hardware Acceleration "
                     "switched on?"),
        caption, MB_YESNO | MB_ICONQUESTION);
    if (answer == IDNO) RegistryWriteBoolean("Is3D", false);
  }
}

}  // namespace Kivo
