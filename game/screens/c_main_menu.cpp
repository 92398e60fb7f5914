/*
 * Runs the main menu: it greets the current player in the "welcome" text, updates and draws
 * particle effects over the scene, and turns button clicks into screen transitions or dialogs. The
 * greeting is rebuilt on construction and again on each attach, from a format read from the scene
 * text once. While no player exists, Update opens the name dialog once the fade has finished, and
 * sets mDialogOpened so it opens only once. That flag also pauses particle updates until
 * RefreshWelcome clears it.
 */
#include "game/screens/c_main_menu.h"

#include "game/persistence/game_saves.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_dialog.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/screens/c_player_dialogs.h"

CMainMenu::CMainMenu(GameServices& services, const std::string& name)
    : CBaseMenu(services, name) {
  RefreshWelcome();
}

void CMainMenu::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  RefreshWelcome();
}

void CMainMenu::RefreshWelcome() {
  mDialogOpened = false;
  auto* welcome = dynamic_cast<sObjText*>(Find("welcome"));
  if (welcome == nullptr) return;
  // The format is taken only on the first call, so each later refresh appends the name to the
  // original text and not to an earlier greeting; e.g. format "Hi" gives "Hi A", and a later
  // refresh gives "Hi B", not "Hi A B".
  if (mWelcomeFormat.empty()) mWelcomeFormat = welcome->mText;
  const Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  const Kivo::PlayerRecord* player = profiles.CurrentPlayer();
  if (profiles.PlayerCount() > 0 && player != nullptr)
    welcome->mText = mWelcomeFormat + " " + std::string(player->Name());
}

void CMainMenu::OnLeaveSlot() { ResetParticles(); }

void CMainMenu::Update() {
  CBaseMenu::Update();
  if (mDialogOpened) return;
  UpdateParticles();
  // With at least one player nothing more is needed; the name dialog below is only for an empty
  // list.
  if (mServices.Saves().Profiles().PlayerCount() > 0) return;
  // Nobody plays yet: ask for a name once the menu has faded in.
  if (mServices.GetFade() != nullptr && mServices.GetFade()->IsFinished()) {
    (new CDialogName(mServices, "dlgName", kDialogNameId, nullptr))->Show();
    mDialogOpened = true;
  }
}

void CMainMenu::AddDrawState(DrawStamp& stamp) const {
  CBaseMenu::AddDrawState(stamp);
  AddParticleDrawState(stamp);
}

void CMainMenu::Draw(Kivo::Graphics* g) {
  CBaseMenu::Draw(g);
  DrawParticles(g);
}

void CMainMenu::OnClick(std::string name) {
  mServices.PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnStart") {
    // Without a player there is no progress to play; the name dialog asks for one.
    if (mServices.Saves().Profiles().PlayerCount() > 0)
      mServices.RequestTransition(SCREEN_MAP, SCREEN_MAIN_MENU, 0);
  } else if (name == "btnOptions") {
    (new CDialogOptions(mServices, "dlgOptions", kDialogOptionsId))->Show();
  } else if (name == "btnExit") {
    (new CDialogExit(mServices, "dlgExit", kDialogExitId))->Show();
  } else if (name == "btnWelcome") {
    (new CDialogPlayer(mServices, "dlgPlayer", kDialogPlayerId, nullptr))->Show();
    mDialogOpened = true;
  } else if (name == "btnCredits") {
    (new CBaseDialog(mServices, "dlgCredits", 109, nullptr))->Show();
  }
}
