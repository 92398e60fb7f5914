#include "game/screens/c_game_dialogs.h"

#include "game/gameplay/game_app.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_menu.h"

namespace {

Kivo::PlayerRecord* CurrentPlayer() {
  return gGameApp != nullptr ? gGameApp->Saves().Profiles().CurrentPlayer() : nullptr;
}

}  // namespace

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

CLevelDialog::CLevelDialog(const std::string& name, int dialogId, LevelLink level)
    : CBaseDialog(name, dialogId, nullptr), mLevel(level) {
  mOwner = level.screen;
  SetLevelState(kLevelStateDialog);
}

bool CLevelDialog::LevelAlive() const {
  return mLevel.screen != nullptr && gGameApp != nullptr &&
         gGameApp->GetScreen(SCREEN_LEVEL) == mLevel.screen;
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

CDialogGame::CDialogGame(const std::string& name, int dialogId, LevelLink level,
                         const std::string& text)
    : CLevelDialog(name, dialogId, level) {
  if (auto* message = dynamic_cast<sObjText*>(Find("txtDlg"))) message->mText = text;
}

void CDialogGame::OnClosed(std::string result) {
  CLevelDialog::OnClosed(result);
  if (!mOfferTutorial || !LevelAlive()) return;
  const Kivo::PlayerRecord* player = CurrentPlayer();
  if (player == nullptr) return;
  std::string page = TutorialPageFor(player->location, player->level);
  if (page.empty()) return;
  auto* tutor = new CDialogTutor(page, kDialogTutorId, mLevel);
  tutor->DisableBackdrop();
  tutor->Show();
}

// [SECTION] CDialogTutor

CDialogTutor::CDialogTutor(const std::string& name, int dialogId, LevelLink level)
    : CLevelDialog(name, dialogId, level) {}

// [SECTION] CDialogGameMenu

CDialogGameMenu::CDialogGameMenu(const std::string& name, int dialogId, LevelLink level)
    : CLevelDialog(name, dialogId, level) {}

void CDialogGameMenu::OnClick(std::string name) {
  // Once a button has closed the menu, later clicks neither start another transition nor
  // open the options.
  if (!mResultName.empty() || gGameApp == nullptr) return;
  if (name == kBtnQuitLevel) {
    gGameApp->RequestTransition(SCREEN_MAIN_MENU, SCREEN_LEVEL, 0);
    gGameApp->PlayMenuMusic();
  } else if (name == kBtnReplay) {
    gGameApp->RequestTransition(SCREEN_LEVEL, SCREEN_LEVEL, 0);
  } else if (name == kBtnSettings) {
    gGameApp->PlayGameSound(SOUND_BTN_CLK);
    (new CDialogOptions("dlgOptions", kDialogOptionsId))->Show();
    return;
  }
  CLevelDialog::OnClick(name);
}

// [SECTION] CDialogOptions

CDialogOptions::CDialogOptions(const std::string& name, int dialogId)
    : CBaseDialog(name, dialogId, nullptr) {
  if (gGameApp == nullptr) return;
  Kivo::PlayerRecord* player = CurrentPlayer();
  // The window may have changed mode since the setting was stored (a failed switch, a
  // window-manager request): the setting follows what the engine shows.
  if (gGameApp->IsWindowed() == gGameApp->IsFullScreenSetting()) {
    gGameApp->SetFullScreenSetting(!gGameApp->IsWindowed());
    if (player != nullptr) player->fullScreen = gGameApp->IsFullScreenSetting() ? 1 : 0;
  }
  mSound = dynamic_cast<sObjProgress*>(Find("progSound"));
  mMusic = dynamic_cast<sObjProgress*>(Find("progMusic"));
  if (mSound != nullptr) {
    mSound->SetInteractive(true);
    mSound->SetValue(player != nullptr ? player->soundVolume : 0.7f);
  }
  if (mMusic != nullptr) {
    mMusic->SetInteractive(true);
    mMusic->SetValue(player != nullptr ? player->musicVolume : 0.5f);
  }
  if (auto* full = dynamic_cast<sObjCheck*>(Find(kCheckFullScreen)))
    full->SetChecked(gGameApp->IsFullScreenSetting());
  if (auto* cursor = dynamic_cast<sObjCheck*>(Find(kCheckCustomCursor)))
    cursor->SetChecked(gGameApp->IsCustomCursorSetting());
}

void CDialogOptions::OnCheck(std::string name, int state) {
  if (gGameApp == nullptr) return;
  bool on = state != 0;
  Kivo::PlayerRecord* player = CurrentPlayer();
  if (name == kCheckFullScreen) {
    gGameApp->SetFullScreenSetting(on);
    if (player != nullptr) player->fullScreen = on ? 1 : 0;
    gGameApp->ChangeScreenMode(!on, gGameApp->Is3D(), false);
  } else if (name == kCheckCustomCursor) {
    gGameApp->SetCustomCursorSetting(on);
    if (player != nullptr) player->customCursor = on ? 1 : 0;
    gGameApp->SetCustomCursors(on);
  }
}

void CDialogOptions::OnValue(std::string name, float) {
  if (gGameApp == nullptr) return;
  Kivo::PlayerRecord* player = CurrentPlayer();
  if (name == "progSound" && mSound != nullptr) {
    float volume = mSound->GetValue();
    if (player != nullptr) player->soundVolume = volume;
    gGameApp->SetSfxVolume(volume);
  } else if (name == "progMusic" && mMusic != nullptr) {
    float volume = mMusic->GetValue();
    if (player != nullptr) player->musicVolume = volume;
    gGameApp->SetMusicVolume(volume);
  }
}

// [SECTION] CDialogExit

CDialogExit::CDialogExit(const std::string& name, int dialogId)
    : CBaseDialog(name, dialogId, nullptr) {}

void CDialogExit::OnClosed(std::string result) {
  if (result == "btnYes" && gGameApp != nullptr)
    gGameApp->RequestTransition(SCREEN_QUIT, SCREEN_MAIN_MENU, 0);
  CBaseDialog::OnClosed(result);
}
