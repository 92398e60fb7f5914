// KivoAppBase: the developer keys, the per-user data folder and screenshot numbering.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app/display/dd_interface.h"
#include "engine/app/image_dump.h"
#include "engine/app/kivo_app_base.h"
#include "engine/base/paths.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/window_messages.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {
namespace {

// Width in px of each black overlay box, drawn from the left edge of the screen.
constexpr int kOverlayWidth = 50;  // px

}  // namespace

std::string KivoAppBase::GetUserDataFolder() const {
  // A set mUserDataDir wins; a trailing '/' is added when it lacks one.
  if (!mUserDataDir.empty())
    return mUserDataDir.back() == '/' ? mUserDataDir : mUserDataDir + "/";
  std::string base;
  // XDG_DATA_HOME counts only when absolute, otherwise HOME/.local/share: HOME=/home/u, company C
  // and product P give /home/u/.local/share/C/P/.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    // Empty when neither variable gives a base; the callers below treat empty as no folder.
    return std::string();
  }
  if (!mCompanyName.empty()) base += "/" + mCompanyName;
  return base + "/" + mProductName + "/";
}

// With 1.png, 7.png, 0012.png and shot.png present this returns folder/13.png; a missing or
// unreadable folder gives folder/1.png.
std::string KivoAppBase::NextScreenshotPath(const std::string& folder) {
  long highest = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
      const std::string digits = name.substr(0, name.size() - 4);
      // Only names of one to nine digits count, so the strtol value always fits in a long.
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      highest = std::max(highest, std::strtol(digits.c_str(), nullptr, 10));
    }
    closedir(dir);
  }
  return folder + "/" + std::to_string(highest + 1) + ".png";
}

// Returns true for Alt+R without Ctrl, F8, F10 and F11; F2 and F3 act but return false, as do
// other keys.
bool KivoAppBase::DeveloperKeyDown(int key) {
  // Modifiers come from the game's tree and read as up when there is none.
  const bool shift = mWidgetManager != nullptr && mWidgetManager->IsKeyDown(static_cast<int>(VK_SHIFT));
  const bool ctrl = mWidgetManager != nullptr && mWidgetManager->IsKeyDown(static_cast<int>(VK_CONTROL));
  const bool alt = mWidgetManager != nullptr && mWidgetManager->IsKeyDown(static_cast<int>(VK_MENU));
  switch (key) {
    case 'R':
      if (!alt || ctrl) return false;
      ReloadContent();
      return true;
    case static_cast<int>(VK_F2):
      // The second F2 press stops the profiler, shows its report and zeroes its elapsed time.
      if (!mProfiler.IsRunning()) {
        mProfiler.Start();
      } else {
        mProfiler.Stop();
        ShowMessageBox(mProfiler.Report(), "Perf Results", MB_OK);
        mProfiler.ResetElapsed();
      }
      return false;
    case static_cast<int>(VK_F3):
      // Shift+F3 switches between mouse position and FPS and turns the overlay on; F3 alone
      // toggles it. Both restart the FPS count and clear the text so the next draw recomputes it.
      if (shift) {
        mOverlay.mShowMouse = !mOverlay.mShowMouse;
        mOverlay.mOn = true;
      } else {
        mOverlay.mOn = !mOverlay.mOn;
      }
      mOverlay.mFrames = 0;
      mOverlay.mSecondStart = GetTick();
      mOverlay.mText.clear();
      if (mWidgetManager != nullptr) mWidgetManager->MarkTreeDirty();
      return false;
    case static_cast<int>(VK_F8):
      if (shift) {
        SetHardwareAcceleration(!Is3D(), true);
        ShowMessageBox(std::string("3D-Mode: ") + (Is3D() ? "ON" : "OFF"), "Mode Switch", MB_OK);
      } else {
        const DDInterface* display = GetDisplay();
        const bool supported = display != nullptr && display->GetTester().Is3DSupported();
        std::string text = std::string("3D-Mode is ") + (Is3D() ? "ON" : "OFF") + " (3D is " +
                           (supported ? "supported" : "not supported") + " on this system)\r\n\r\n";
        if (display == nullptr) {
          text += "No OpenGL display: frames are presented in software.\r\n";
        } else {
          const std::string& reason = display->GetTester().GetFailureReason();
          const std::string& warning = display->GetTester().GetWarning();
          if (!reason.empty()) text += "Failure: " + reason + "\r\n";
          if (!warning.empty()) text += "Warning: " + warning + "\r\n";
        }
        ShowMessageBox(text, "Video Stats", MB_OK);
      }
      return true;
    case static_cast<int>(VK_F10):
      if (ctrl) {
        // Ctrl+F10 toggles the update multiplier between 1.0 and 0.25, any other value going to
        // 1.0; Shift+F10 leaves single-step mode, plain F10 asks for one step.
        mFrameLoop.mUpdateMultiplier = mFrameLoop.mUpdateMultiplier == 1.0 ? 0.25 : 1.0;
      } else if (shift) {
        mFrameLoop.mSingleStep = SingleStep::kOff;
        mFrameLoop.ResetElapsed();
      } else {
        mFrameLoop.mSingleStep = SingleStep::kStepRequested;
      }
      return true;
    case static_cast<int>(VK_F11): {
      if (shift) {
        WriteImageDumpNow();
        return true;
      }
      // The folder name ends in "/", so this is .../P/_screenshots; the empty check comes first,
      // so no relative _screenshots folder is created.
      const std::string folder = GetUserDataFolder() + "_screenshots";
      if (GetUserDataFolder().empty() || !MakeDirectories(folder) ||
          !SaveScreenshot(NextScreenshotPath(folder))) {
        fprintf(stderr, "Screenshot: cannot write into %s\n", folder.c_str());
      }
      return true;
    }
    default:
      return false;
  }
}

bool KivoAppBase::WriteImageDumpNow() {
  const std::string data = GetUserDataFolder();
  std::vector<MemoryImage*> images;
  {
    // Only the pointer list is copied under the display lock; the dump is written after it is
    // released.
    std::lock_guard<std::recursive_mutex> lock(GetDisplayLock());
    images.assign(mLiveImages.begin(), mLiveImages.end());
  }
  // Message used when there is no data folder; otherwise WriteImageDump gets &error to fill.
  std::string error = "no per-user data folder (HOME is not set)";
  if (data.empty() || !WriteImageDump(data + "_dump", images, mMainWindow.GetD3D(), &error)) {
    fprintf(stderr, "Image dump: %s\n", error.c_str());
    return false;
  }
  fprintf(stderr, "Image dump: %zu images in %s_dump/imagelist.html\n", images.size(), data.c_str());
  return true;
}

bool KivoAppBase::DrawDeveloperOverlay(bool treeDrew) {
  MemoryImage* screen = GetScreenImage();
  if (screen == nullptr) return false;
  // Drawn over the tree's frame: the next frame redraws it whole.
  mWidgetManager->ForgetDrawnFrame();
  std::string text = mOverlay.mText;
  if (mOverlay.mShowMouse) {
    text = std::to_string(mWidgetManager->mLastMouseX) + "," +
           std::to_string(mWidgetManager->mLastMouseY);
  } else {
    ++mOverlay.mFrames;
    const uint32_t now = GetTick();
    // Unsigned subtraction still gives the elapsed ms when the tick counter wraps.
    const uint32_t spent = now - mOverlay.mSecondStart;
    if (spent >= 1000) {
      // Rounded to nearest: 61 frames in 1003 ms give (61000 + 501) / 1003 = 61.
      text = "FPS: " + std::to_string((mOverlay.mFrames * 1000 + spent / 2) / spent);
      mOverlay.mFrames = 0;
      mOverlay.mSecondStart = now;
    } else if (text.empty()) {
      // Shown until the first full second has passed.
      text = "FPS: -";
    }
  }
  // While a demo plays, its time ("hh:mm:ss" of the update count) shows 5 px below.
  const std::string demoText =
      mDemo.IsPlaying() ? FormatDemoTime(GetUpdateCount(), GetFrameTime()) : std::string();
  // Draw when a text changed or the tree drew (it may have drawn over the corner).
  if (text == mOverlay.mText && demoText == mOverlay.mDemoText && !treeDrew) return false;
  // Kept so the next call can tell whether anything changed.
  mOverlay.mText = text;
  mOverlay.mDemoText = demoText;
  if (!mOverlay.mFont) mOverlay.mFont = std::make_unique<SysFont>(8, "Tahoma");
  Font& font = *mOverlay.mFont;
  Graphics g(screen);
  const int boxHeight = font.GetHeight() + 4;
  int y = 0;
  const std::string* lines[] = {&text, &demoText};
  for (const std::string* line : lines) {
    // With no demo playing, demoText is empty and no second box is drawn.
    if (line->empty()) continue;
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, y, kOverlayWidth, boxHeight);
    font.DrawString(&g, 2, y + font.GetAscent(), *line, Color(255, 255, 255),
                    Rect(0, y, kOverlayWidth, boxHeight));
    y += boxHeight + 5;
  }
  return true;
}

}  // namespace Kivo
