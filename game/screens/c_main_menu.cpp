#include "game/screens/c_main_menu.h"

#include "game/gameplay/game_app.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_dialog.h"

CMainMenu::CMainMenu(const std::string& name) : CBaseMenu(name) { RefreshWelcome(); }

void CMainMenu::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  RefreshWelcome();
}

void CMainMenu::RefreshWelcome() {
  mDialogOpened = false;
  auto* welcome = dynamic_cast<sObjText*>(Find("welcome"));
  if (welcome == nullptr || gGameApp == nullptr) return;
  if (mWelcomeFormat.empty()) mWelcomeFormat = welcome->mText;
  const Kivo::PlayerProfiles& profiles = gGameApp->Saves().Profiles();
  const Kivo::PlayerRecord* player = profiles.CurrentPlayer();
  if (profiles.PlayerCount() > 0 && player != nullptr)
    welcome->mText = mWelcomeFormat + " " + std::string(player->Name());
}

CMainMenu::~CMainMenu() { ResetParticles(); }

void CMainMenu::Update() {
  CBaseMenu::Update();
  if (mDialogOpened) return;
  UpdateParticles();
  // The name dialog for a first player opens from here once the player dialogs exist;
  // until then the menu shows without a player.
}

void CMainMenu::Draw(Kivo::Graphics* g) {
  CBaseMenu::Draw(g);
  DrawParticles(g);
}

void CMainMenu::OnClick(std::string name) {
  if (gGameApp == nullptr) return;
  gGameApp->PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnStart") {
    gGameApp->RequestTransition(SCREEN_MAP, SCREEN_MAIN_MENU, 0);
  } else if (name == "btnExit") {
    // Quits at once until the exit dialog asks first.
    gGameApp->RequestTransition(SCREEN_QUIT, -1, 0);
  } else if (name == "btnCredits") {
    (new CBaseDialog("dlgCredits", 109, nullptr))->Show();
  }
  // "btnOptions" and "btnWelcome" open dialogs that are not built yet.
}
