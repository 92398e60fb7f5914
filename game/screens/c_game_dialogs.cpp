/*
 * Implements the game's dialogs on top of CBaseDialog. CLevelDialog ties a dialog to a level
 * through LevelLink: it writes the level's state when built and when closed, and before each write
 * and on Close it checks that the level is still the screen in slot SCREEN_LEVEL. The other
 * classes react to clicks and closes: the message may chain a tutorial page, the game menu starts
 * transitions or opens the options, the options apply each change to the services, the engine and
 * the current player, and the exit dialog requests the quit transition.
 */
#include "game/screens/c_game_dialogs.h"

#include "engine/app/kivo_app_base.h"
#include "game/persistence/game_saves.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_menu.h"

namespace {

// Null when no player is current; every caller here checks for that before reading or writing the
// record.
Kivo::PlayerRecord* CurrentPlayer(GameServices& game) {
  return game.Saves().Profiles().CurrentPlayer();
}

}  // namespace

// Only location 0 has pages. For example, location 0 and level 2 give "dlgTutStay", while location
// 1 at any level gives an empty name, which callers treat as no page.
std::string TutorialPageFor(int location, int level) {
  if (location != 0) return std::string();
  switch (level) {
    case 0: return "dlgTutHint";
    case 1: return "dlgTutPurpose";
    case 2: return "dlgTutStay";
    case 3: return "dlgTutTime";
    default: return std::string();
  }
}

// [SECTION] CLevelDialog

CLevelDialog::CLevelDialog(GameServices& services, const std::string& name, int dialogId,
                           LevelLink level)
    : CBaseDialog(services, name, dialogId, nullptr), mLevel(level) {
  // The base is built without an owner, and the level screen is set afterwards as the widget to
  // refocus on close. A null screen leaves no owner.
  mOwner = level.screen;
  SetLevelState(kLevelStateDialog);
}

bool CLevelDialog::LevelAlive() const {
  // Comparing against the slot's current screen catches a level that a transition has replaced.
  // The stored pointer is only compared, never followed.
  return mLevel.screen != nullptr && mServices.GetScreen(SCREEN_LEVEL) == mLevel.screen;
}

void CLevelDialog::SetLevelState(int state) {
  if (mLevel.levelState != nullptr && LevelAlive()) *mLevel.levelState = state;
}

void CLevelDialog::OnClosed(std::string result) {
  SetLevelState(kLevelStatePlaying);
  CBaseDialog::OnClosed(result);
}

void CLevelDialog::Close() {
  if (!LevelAlive()) mOwner = nullptr;  // a deleted level never gets the focus
  CBaseDialog::Close();
}

// [SECTION] CDialogGame

CDialogGame::CDialogGame(GameServices& services, const std::string& name, int dialogId,
                         LevelLink level, const std::string& text)
    : CLevelDialog(services, name, dialogId, level) {
  if (auto* message = dynamic_cast<sObjText*>(Find("txtDlg"))) message->mText = text;
}

void CDialogGame::OnClosed(std::string result) {
  CLevelDialog::OnClosed(result);
  // Checked after the close, so a tutorial opens only over a level still in its slot.
  if (!mOfferTutorial || !LevelAlive()) return;
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (player == nullptr) return;
  std::string page = TutorialPageFor(player->location, player->level);
  if (page.empty() || !mServices.FirstTutorialOffer(page)) return;
  // The tutor gets the same level link, so its constructor sets the level back to
  // kLevelStateDialog right after the close above set it playing.
  auto* tutor = new CDialogTutor(mServices, page, kDialogTutorId, mLevel);
  tutor->DisableBackdrop();
  tutor->Show();
}

// [SECTION] CDialogTutor

CDialogTutor::CDialogTutor(GameServices& services, const std::string& name, int dialogId,
                           LevelLink level)
    : CLevelDialog(services, name, dialogId, level) {}

// [SECTION] CDialogGameMenu

CDialogGameMenu::CDialogGameMenu(GameServices& services, const std::string& name,
                                 int dialogId, LevelLink level)
    : CLevelDialog(services, name, dialogId, level) {}

void CDialogGameMenu::OnClick(std::string name) {
  // Once a button has closed the menu, later clicks neither start another transition nor
  // open the options.
  if (!mResultName.empty()) return;
  if (name == kBtnQuitLevel) {
    // Quitting asks for the main menu, closes the level slot and switches the music. It then falls
    // through to the base click, which stores the name and starts the closing fade.
    mServices.RequestTransition(SCREEN_MAIN_MENU, SCREEN_LEVEL, 0);
    mServices.PlayMenuMusic();
  } else if (name == kBtnReplay) {
    mServices.RequestTransition(SCREEN_LEVEL, SCREEN_LEVEL, 0);
  } else if (name == kBtnSettings) {
    // Options open above the menu and return before the base click. The menu therefore records no
    // result and stays open, and the click sound is played here instead.
    mServices.PlayGameSound(SOUND_BTN_CLK);
    (new CDialogOptions(mServices, "dlgOptions", kDialogOptionsId))->Show();
    return;
  }
  CLevelDialog::OnClick(name);
}

// [SECTION] CDialogOptions

CDialogOptions::CDialogOptions(GameServices& services, const std::string& name, int dialogId)
    : CBaseDialog(services, name, dialogId, nullptr) {
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  // The window may have changed mode since the setting was stored (a failed switch, a
  // window-manager request): the setting follows what the engine shows.
  const bool windowed = mServices.Engine().IsWindowed();
  // Equal values are the mismatch case. For example, if the engine is windowed (true) while the
  // setting says full screen (true), the setting becomes false and the player stores 0.
  if (windowed == mServices.IsFullScreenSetting()) {
    mServices.SetFullScreenSetting(!windowed);
    if (player != nullptr) player->fullScreen = mServices.IsFullScreenSetting() ? 1 : 0;
  }
  mSound = dynamic_cast<sObjProgress*>(Find("progSound"));
  mMusic = dynamic_cast<sObjProgress*>(Find("progMusic"));
  if (mSound != nullptr) {
    mSound->SetInteractive(true);
    // Without a current player the sliders start at 0.7 for sound and 0.5 for music; these values
    // are only shown, not stored.
    mSound->SetValue(player != nullptr ? player->soundVolume : 0.7f);
  }
  if (mMusic != nullptr) {
    mMusic->SetInteractive(true);
    mMusic->SetValue(player != nullptr ? player->musicVolume : 0.5f);
  }
  if (auto* full = dynamic_cast<sObjCheck*>(Find(kCheckFullScreen)))
    full->SetChecked(mServices.IsFullScreenSetting());
  if (auto* cursor = dynamic_cast<sObjCheck*>(Find(kCheckCustomCursor)))
    cursor->SetChecked(mServices.IsCustomCursorSetting());
}

void CDialogOptions::OnCheck(std::string name, int state) {
  bool on = state != 0;
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  Kivo::KivoAppBase& engine = mServices.Engine();
  if (name == kCheckFullScreen) {
    mServices.SetFullScreenSetting(on);
    if (player != nullptr) player->fullScreen = on ? 1 : 0;
    // The setting and the player record are updated before the mode change is requested. If the
    // switch does not take effect, the next options dialog re-syncs them in its constructor.
    engine.ChangeScreenMode(!on, engine.Is3D(), false);
  } else if (name == kCheckCustomCursor) {
    mServices.SetCustomCursorSetting(on);
    if (player != nullptr) player->customCursor = on ? 1 : 0;
    engine.SetCustomCursors(on);
  }
}

// The float argument is ignored and the value is read back from the slider. A slider missing from
// the record makes its change do nothing.
void CDialogOptions::OnValue(std::string name, float) {
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (name == "progSound" && mSound != nullptr) {
    float volume = mSound->GetValue();
    if (player != nullptr) player->soundVolume = volume;
    mServices.Engine().SetSfxVolume(volume);
  } else if (name == "progMusic" && mMusic != nullptr) {
    float volume = mMusic->GetValue();
    if (player != nullptr) player->musicVolume = volume;
    mServices.Engine().SetMusicVolume(volume);
  }
}

// [SECTION] CDialogExit

CDialogExit::CDialogExit(GameServices& services, const std::string& name, int dialogId)
    : CBaseDialog(services, name, dialogId, nullptr) {}

void CDialogExit::OnClosed(std::string result) {
  // The quit transition is requested before the dialog closes; any other result only closes it.
  if (result == "btnYes") mServices.RequestTransition(SCREEN_QUIT, SCREEN_MAIN_MENU, 0);
  CBaseDialog::OnClosed(result);
}
