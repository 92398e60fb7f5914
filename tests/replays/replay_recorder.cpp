// kivo-replay-recorder: records the replay demos of tests/replays/ by playing the shipped
// game. The game runs in-process on the null platform (software screen, fake clock, no
// sound device) with -record, and every input reaches it as a window message through
// the platform, exactly as a player's would; where to click is read from the game's own
// objects (buttons by name, the level's items by their pixels). Each session leaves
// <name>.dmo, the save files and the final frame (see replay_files.h) in OUT_DIR.
//
// usage: kivo-replay-recorder OUT_DIR [SESSION...]   (scripts/record-replays runs it)
// Exit code 0 when every session reached its end; 1 otherwise (the failing step is
// printed). HOME and the XDG folders are pointed at a temporary folder first: nothing of
// the user's is read or written.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "game/game_test_app.h"
#include "game/levels/c_game.h"
#include "game/levels/c_game_bonus.h"
#include "game/persistence/player_profiles.h"
#include "game/levels/item_points.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/screens/c_map_menu.h"
#include "game/screens/c_player_dialogs.h"
#include "replays/replay_files.h"

namespace fs = std::filesystem;
using Kivo::test::GameTestApp;
using namespace Kivo;  // the window message numbers

namespace {

// The game as the binary runs it, with the loop driven from here.
class RecorderApp : public GameTestApp {
 public:
  using GameTestApp::GameTestApp;
  void SetRunning(bool running) { mRunning = running; }
};

// Keeps no frames (the base platform stores every one, which a long session cannot afford).
class RecorderPlatform : public Kivo::NullPlatform {
 public:
  bool PresentArgb(const uint32_t* pixels, int width, int height, int pitch) override {
    return pixels != nullptr && width > 0 && height > 0 && pitch >= width;
  }
};

struct StepFailed {
  std::string mWhat;
};

class Session {
 public:
  Session(const std::string& name, const fs::path& outDir) : mName(name), mOut(outDir) {
    mGame = mRoot / "game";
    fs::create_directories(mGame);
    fs::create_directory_symlink(Kivo::test::kGameContent / "data", mGame / "data");
    fs::create_directories(mRoot / "registry");
    // A home of its own: saves left by one session must not start the next.
    Kivo::test::UsePrivateHome(mRoot / "home");
  }
  ~Session() {
    mApp.reset();
    std::error_code error;
    fs::remove_all(mRoot, error);
  }

  // [SECTION] Start and end
  // Starts from a save with one player at `location`/`level` (0-based) instead of the
  // first start; the save is kept beside the demo as <name>.start.profile.dat.
  void StartWithPlayer(const std::string& player, int location, int level) {
    Kivo::PlayerProfiles profiles;
    const fs::path save = mGame / "profile.dat";
    profiles.ReadProfiles(save.string());
    if (!profiles.CreatePlayer(player, false, true)) Fail("no player " + player);
    profiles.CurrentPlayer()->location = location;
    profiles.CurrentPlayer()->level = level;
    if (!profiles.WriteProfiles()) Fail("the starting save");
    const fs::path kept = mOut / (mName + ".start.profile.dat");
    fs::remove(kept);
    fs::copy_file(save, kept);
    Start();
  }
  void Start() {
    std::string changeDir = "-changedir=" + mGame.string();
    std::string demo = "-demofile=" + (mOut / (mName + ".dmo")).string();
    std::string shot = "-demoshot=" + (mOut / (mName + ".png")).string();
    const char* argv[] = {"kivo", changeDir.c_str(), "-record", demo.c_str(), shot.c_str()};
    mApp = std::make_unique<RecorderApp>(mPlatform, 5, argv, &mStore);
    if (!mApp->IsDataLoaded()) Fail("the game data: " + mApp->GetStartError());
    mApp->Initialize();
    if (mApp->IsShutDown()) Fail("start-up ended the game");
    mApp->StartLoadingThread();
    mApp->SetRunning(true);
  }
  // Closes the window as a player would; the demo, the saves and the final frame are
  // written, then copied beside the demo.
  void Finish() {
    Updates(20);
    mPlatform.PushMessage(WM_CLOSE);
    Until("the close", [&] { return mApp->IsShutDown(); });
    mApp.reset();
    for (const char* file : Kivo::test::kReplaySaveFiles) {
      fs::path found = Kivo::test::FindSaveFile(mGame, mRoot / "home" / "data", file);
      fs::path target = mOut / (mName + "." + file);
      fs::remove(target);
      if (!found.empty()) fs::copy_file(found, target);
    }
    fprintf(stderr, "recorded %s\n", mName.c_str());
  }

  // [SECTION] Time
  void Updates(int count) {
    for (int i = 0; i < count && !mApp->IsShutDown(); ++i) mApp->UpdateApp();
  }
  template <class Pred>
  void Until(const std::string& what, Pred done, int maxUpdates = 20000) {
    auto realLimit = std::chrono::steady_clock::now() + std::chrono::minutes(30);
    for (int i = 0; !done(); ++i) {
      if (i > maxUpdates || mApp->IsShutDown() || std::chrono::steady_clock::now() > realLimit)
        Fail("waiting for " + what);
      mApp->UpdateApp();
    }
  }

  // [SECTION] Input through the window
  // The window point that the application maps to the logical point (x, y): the
  // picture may be scaled into a full-screen window.
  Kivo::Point ToWindow(int x, int y) {
    Kivo::Rect r = mApp->GetPresentationRect();
    if (r.mWidth <= 0 || r.mHeight <= 0) return Kivo::Point(x, y);
    int wx = r.mX + x * r.mWidth / mApp->GetWidth();
    int wy = r.mY + y * r.mHeight / mApp->GetHeight();
    for (int dy = -2; dy <= 3; ++dy)
      for (int dx = -2; dx <= 3; ++dx) {
        Kivo::Point p = mApp->GetWidgetManager()->RemapMouse(wx + dx, wy + dy);
        if (p.mX == x && p.mY == y) return Kivo::Point(wx + dx, wy + dy);
      }
    return Kivo::Point(wx, wy);
  }
  void MoveTo(int x, int y) {
    Kivo::Point w = ToWindow(x, y);
    mPlatform.PushMouse(WM_MOUSEMOVE, w.mX, w.mY);
    Updates(1);
  }
  void Click(int x, int y, bool right = false) {
    MoveTo(x, y);
    Kivo::Point w = ToWindow(x, y);
    mPlatform.PushMouse(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, w.mX, w.mY,
                        right ? MK_RBUTTON : MK_LBUTTON);
    mPlatform.PushMouse(right ? WM_RBUTTONUP : WM_LBUTTONUP, w.mX, w.mY);
    Updates(2);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      mPlatform.PushMessage(WM_CHAR, static_cast<unsigned char>(c));
      Updates(1);
    }
  }
  void ClickObject(sObj* object, const std::string& name) {
    if (object == nullptr) Fail("no object " + name);
    object->UpdateCenter();
    Click(static_cast<int>(object->mCenterX), static_cast<int>(object->mCenterY));
  }
  void ClickOnScreen(int slot, const std::string& name) {
    CBaseMenu* screen = mApp->GetScreen(slot);
    if (screen == nullptr) Fail("no screen for " + name);
    ClickObject(screen->Find(name), name);
  }
  // Waits until dialog `id` is open and still, then clicks its `button`.
  void AnswerDialog(int id, const std::string& button) {
    Until("dialog " + std::to_string(id), [&] {
      auto* dialog = dynamic_cast<CBaseDialog*>(mApp->FindDialog(id));
      return dialog != nullptr && dialog->GetAnimation().mDirection == 0 &&
             mApp->GetFade()->IsFinished();
    });
    auto* dialog = dynamic_cast<CBaseDialog*>(mApp->FindDialog(id));
    ClickObject(dialog->Find(button), button);
    Until("dialog " + std::to_string(id) + " to close",
          [&] { return mApp->FindDialog(id) == nullptr; });
  }

  // [SECTION] Game steps
  void ToMainMenu() {
    Until("the end of loading", [&] {
      return mApp->GetLoadingState() == LOADING_SHOWN && mApp->GetFade()->IsFinished();
    });
    ClickOnScreen(SCREEN_LOADING, "btnClickHere");
    Until("the main menu", [&] {
      return mApp->GetScreen(SCREEN_MAIN_MENU) != nullptr && mApp->GetFade()->IsFinished();
    });
  }
  // The first start asks for a name.
  void EnterName(const std::string& name) {
    Until("the name dialog", [&] {
      auto* dialog = dynamic_cast<CBaseDialog*>(mApp->FindDialog(kDialogNameId));
      return dialog != nullptr && dialog->GetAnimation().mDirection == 0;
    });
    Type(name + "\r");
    Until("the name dialog to close", [&] { return mApp->FindDialog(kDialogNameId) == nullptr; });
  }
  void ToMap() {
    ClickOnScreen(SCREEN_MAIN_MENU, "btnStart");
    Until("the map", [&] {
      return mApp->GetScreen(SCREEN_MAP) != nullptr && mApp->GetFade()->IsFinished();
    });
  }
  // From the map into the selected level, past its goal dialog and tutorial pages.
  CGame* EnterLevel() {
    auto* game = dynamic_cast<CGame*>(EnterAnyLevel());
    if (game == nullptr) Fail("the level is no hidden-object level");
    return game;
  }
  CLevelScreen* EnterAnyLevel() {
    ClickOnScreen(SCREEN_MAP, "btnContinue");
    Until("the level", [&] {
      return dynamic_cast<CLevelScreen*>(mApp->GetScreen(SCREEN_LEVEL)) != nullptr &&
             mApp->GetFade()->IsFinished();
    });
    AnswerDialog(kDialogGameId, "btnOk");
    for (int page = 0; page < 8; ++page) {
      Updates(30);
      if (mApp->FindDialog(kDialogTutorId) == nullptr) break;
      AnswerDialog(kDialogTutorId, "btnOk");
    }
    auto* game = dynamic_cast<CLevelScreen*>(mApp->GetScreen(SCREEN_LEVEL));
    Until("play", [&] {
      return game->mLevelState == CLevelScreen::kPlaying && !game->mStartDelay.Running();
    });
    return game;
  }
  // The first start as a new player `name`, through the menu and the map into the first
  // level, ready to play.
  CGame* FirstStartToLevel(const std::string& name) {
    Start();
    ToMainMenu();
    EnterName(name);
    ToMap();
    return EnterLevel();
  }
  // After a won level: the map has applied the result, and the next level has opened.
  void ToMapWithResult() {
    Until("the map with the result", [&] {
      auto* map = dynamic_cast<CMapMenu*>(mApp->GetScreen(SCREEN_MAP));
      return map != nullptr && map->mResultApplied && mApp->GetFade()->IsFinished();
    }, 5000);
    Updates(400);
  }
  static bool PointOn(CGame* game, sObjGameSprite* item, int* x, int* y) {
    return level_test::PointOnItem(game, item, x, y);
  }
  void FindEveryItem(CGame* game) {
    for (int guard = 0; !game->mToFind.empty(); ++guard) {
      if (guard > 20000) Fail("the level never emptied");
      sObjGameSprite* item = nullptr;
      int x = 0, y = 0;
      // A list level finds only the five listed items: the first five still to find.
      size_t findable = game->mToFind.size();
      if (game->mFindMode == CGame::kByList) findable = std::min<size_t>(findable, 5);
      for (size_t i = 0; i < findable; ++i) {
        sObjGameSprite* candidate = game->mToFind[i];
        if (candidate->mVisible && PointOn(game, candidate, &x, &y)) {
          item = candidate;
          break;
        }
      }
      if (item == nullptr) {
        Updates(1);  // only flying copies left
        continue;
      }
      Click(x, y);
      Updates(10);
    }
  }

  RecorderApp& App() { return *mApp; }
  [[noreturn]] void Fail(const std::string& what) { throw StepFailed{mName + ": " + what}; }

 private:
  std::string mName;
  fs::path mOut;
  fs::path mRoot = fs::temp_directory_path() / ("kivo-replay-" + std::to_string(getpid()) + "-" +
                                                std::to_string(std::rand()));
  fs::path mGame;
  RecorderPlatform mPlatform;
  Kivo::RegistryStore mStore{(mRoot / "registry" / "user.reg").string(), "SOFTWARE\\Replay"};
  std::unique_ptr<RecorderApp> mApp;
};

// [SECTION] Sessions

// First start: the name, the main menu, the map, the first level won by finding every
// item, and the map again with the next level open.
void FirstLevelWon(Session& s) {
  CGame* game = s.FirstStartToLevel("Eve");
  s.FindEveryItem(game);
  s.ToMapWithResult();  // the next level opens on the map
  s.Finish();
}

// The options: a volume slider moved, the custom cursor switched off, then back.
void OptionsChanged(Session& s) {
  s.Start();
  s.ToMainMenu();
  s.EnterName("Olga");
  s.ClickOnScreen(SCREEN_MAIN_MENU, "btnOptions");
  s.Until("the options", [&] {
    auto* dialog = dynamic_cast<CBaseDialog*>(s.App().FindDialog(kDialogOptionsId));
    return dialog != nullptr && dialog->GetAnimation().mDirection == 0;
  });
  auto* options = dynamic_cast<CBaseDialog*>(s.App().FindDialog(kDialogOptionsId));
  sObj* sound = options->Find("progSound");
  if (sound == nullptr) s.Fail("no progSound");
  sound->UpdateCenter();
  // A click at a quarter of the bar sets the volume there.
  float quarter = sound->mQuad.x1 + (sound->mQuad.x2 - sound->mQuad.x1) / 4;
  s.Click(static_cast<int>(quarter), static_cast<int>(sound->mCenterY));
  s.ClickObject(options->Find(kCheckCustomCursor), "the custom cursor box");
  s.AnswerDialog(kDialogOptionsId, "btnOk");
  s.Finish();
}

// The first level left to its clock: one item found, then the time runs out and the
// defeat menu leads back to the main menu.
void LevelLostByTheClock(Session& s) {
  CGame* game = s.FirstStartToLevel("Lev");
  int x = 0, y = 0;
  if (Session::PointOn(game, game->mToFind.front(), &x, &y)) s.Click(x, y);
  s.Until("the defeat", [&] { return game->mLost; }, 60000);
  s.AnswerDialog(kDialogGameMenuId, kBtnQuitLevel);
  s.Until("the main menu", [&] {
    return s.App().GetScreen(SCREEN_MAIN_MENU) != nullptr && s.App().GetFade()->IsFinished();
  });
  s.Finish();
}

// A bonus level: the rotation puzzle of chapter 2, scene 4, solved tile by tile (the first
// tile by right clicks, the others by left clicks), then the map with the result.
void BonusLevelSolved(Session& s) {
  s.StartWithPlayer("Bo", 1, 3);
  s.ToMainMenu();
  s.ToMap();
  auto* game = dynamic_cast<CGameBonus*>(s.EnterAnyLevel());
  if (game == nullptr || game->mKind != CGameBonus::kRotate) s.Fail("no rotation puzzle");
  auto settle = [&] {
    s.Until("the tiles to rest", [&] {
      for (const BonusTile& t : game->mTiles)
        if (t.Moving() || t.delay.Running()) return false;
      return true;
    });
  };
  for (size_t i = 0; i < game->mTiles.size(); ++i) {
    const bool right = i == 0;
    for (int guard = 0; game->mTiles[i].turn != 3; ++guard) {
      if (guard > 8) s.Fail("a tile never turned upright");
      const SceneQuad& q = game->mTiles[i].quad;
      s.Click(static_cast<int>((q.x1 + q.x3) / 2), static_cast<int>((q.y1 + q.y3) / 2), right);
      settle();
    }
  }
  s.ToMapWithResult();
  s.Finish();
}

const std::map<std::string, std::function<void(Session&)>> kSessions = {
    {"bonus_level_solved", BonusLevelSolved},
    {"first_level_won", FirstLevelWon},
    {"options_changed", OptionsChanged},
    {"level_lost_by_clock", LevelLostByTheClock},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s OUT_DIR [SESSION...]\n", argv[0]);
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  // Nothing of the user's: a private home for settings, saves and caches.
  const fs::path home = fs::temp_directory_path() / ("kivo-replay-home-" + std::to_string(getpid()));
  Kivo::test::UsePrivateHome(home);

  std::vector<std::string> wanted(argv + 2, argv + argc);
  if (wanted.empty())
    for (const auto& entry : kSessions) wanted.push_back(entry.first);
  int status = 0;
  for (const std::string& name : wanted) {
    auto session = kSessions.find(name);
    if (session == kSessions.end()) {
      fprintf(stderr, "no session %s\n", name.c_str());
      status = 1;
      continue;
    }
    try {
      Session s(name, out);
      session->second(s);
    } catch (const StepFailed& failed) {
      fprintf(stderr, "FAILED %s\n", failed.mWhat.c_str());
      status = 1;
    }
  }
  std::error_code error;
  fs::remove_all(home, error);
  return status;
}
