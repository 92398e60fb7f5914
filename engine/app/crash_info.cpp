// KivoAppBase: what a crash report takes from the application — the header, the
// attachment and the fields the crash handler keeps ready for a fault.
#include <cstdio>

#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/crash/crash_handler.h"
#include "engine/crash/crash_protocol.h"

namespace Kivo {

// Time Loaded is measured from construction to now as hours:minutes:seconds; for example,
// 3,725,000 ms gives 3725 s, printed as "01:02:05".
std::string KivoAppBase::GetCrashReportHeader() {
  const uint32_t seconds = (GetTick() - mConstructionTick) / 1000;
  char timeLoaded[32];
  snprintf(timeLoaded, sizeof(timeLoaded), "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
           seconds % 60);
  char threadId[16];
  // The main thread's kernel id is printed in hex.
  snprintf(threadId, sizeof(threadId), "%X", static_cast<unsigned>(mMainThreadKernelId));
  // Each header line ends in CRLF.
  return "Product: " + mProductName + "\r\nVersion: " + mProductVersion +
         "\r\nTime Loaded: " + timeLoaded + "\r\nFullscreen: " + (IsWindowedNow() ? "No" : "Yes") +
         "\r\nPrimary ThreadId: " + threadId + "\r\n";
}

// When a recording is running, the demo is finished first and becomes the attachment. Non-empty
// extra crash info replaces it, and the demo flags are then cleared.
std::string KivoAppBase::PrepareCrashAttachment() {
  std::string attachment;
  if (mDemoRecording && mFinishDemoForCrash) attachment = mFinishDemoForCrash();
  if (std::string extra = GetExtraCrashInfo(); !extra.empty()) attachment = extra;
  mDemoRecording = false;
  mDemoPlayback = false;
  return attachment;
}

// Sets the crash handler's fields ahead of time so they are ready when a fault occurs.
void KivoAppBase::PublishCrashReportFields() {
  CrashHandler::SetField(CrashProtocol::kFieldProduct, mProductName);
  CrashHandler::SetField(CrashProtocol::kFieldVersion, mProductVersion);
  CrashHandler::SetField(CrashProtocol::kFieldFolder, GetUserDataFolder());
  CrashHandler::SetField(CrashProtocol::kFieldUploadHost, mCrashReportHost);
  const DDInterface* display = GetDisplay();
  // With no display, a fixed text is reported as the renderer.
  CrashHandler::SetField(CrashProtocol::kFieldRenderer,
                         display != nullptr ? display->GetRendererName()
                                            : std::string("none (software present)"));
  CrashHandler::SetField(CrashProtocol::kFieldAudioDevice,
                         mAudioDevice ? mAudioDevice->GetDeviceName() : std::string("none"));
}

}  // namespace Kivo
