// The game application as the in-process game tests run it: no single-instance check,
// no cursor or loading thread of its own (tests start the loading thread themselves),
// silent sound and music, message boxes and errors recorded instead of shown, and the
// exit code kept instead of ending the process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/music_interface.h"
#include "engine/audio/sound_manager.h"
#include "engine/platform/registry_store.h"
#include "engine/widgets/widget_manager.h"
#include "game/gameplay/game_app.h"

namespace Kivo::test {

// The default game's folder (its data/ is read, never written: every test runs the game
// in a folder of its own). The content target of the build tree KIVO_CONTENT_TREE makes
// it: this build tree's, or the release tree's for the sanitizer build.
inline const std::filesystem::path kGameContent =
    std::filesystem::path(KIVO_CONTENT_TREE) / "game";
// What a test that finds no built data tells (CTest's fixture ContentBuild builds it).
inline const std::string kBuildContentHint =
    "build the content first: cmake --build " KIVO_CONTENT_TREE " --target content";

class GameTestApp : public GameApp {
 public:
  GameTestApp(Platform& platform, int argc, const char* const* argv, RegistryStore* store)
      : GameApp(platform, argc, argv) {
    mSingleInstanceCheck = false;
    mCursorThreadEnabled = false;
    mLoadingThreadEnabled = false;
    SetRegistryStore(store);
  }
  void ExitProcess(int code) override { mExitCode = code; }
  SoundManager* CreateSoundManager() override { return new SoundManager(); }
  MusicInterface* CreateMusicInterface() override { return new MusicInterface(); }
  int ShowMessageBox(const std::string& text, const std::string&, uint32_t) override {
    mMessages.push_back(text);
    return 0;
  }
  void ShowError(const std::string& text) override { mMessages.push_back(text); }
  using KivoAppBase::StartLoadingThread;
  // Input straight into the widget tree, in logical px.
  void TreeMouseDown(int x, int y, int clickCount) { GetWidgetManager()->MouseDown(x, y, clickCount); }
  void TreeMouseMove(int x, int y) { GetWidgetManager()->MouseMove(x, y); }
  void TreeMouseUp(int x, int y, int clickCount) { GetWidgetManager()->MouseUp(x, y, clickCount); }

  int mExitCode = -1;                  // last code given to ExitProcess; -1 before
  std::vector<std::string> mMessages;  // message box and error texts, in order
};

}  // namespace Kivo::test
