#include "game/screens/c_menu_win.h"

#include "game/gameplay/game_app.h"
#include "game/scene/particle_system.h"

CMenuWin::CMenuWin(const std::string& name) : CBaseMenu(name) {}

CMenuWin::~CMenuWin() { ResetParticles(); }

void CMenuWin::Update() {
  CBaseMenu::Update();
  if (mUpdateCnt % 100 == 0 && gGameApp != nullptr) {
    if (EffectTemplate* flame = gGameApp->GetEffect("candlefire"))
      SpawnEffect(*flame, 546.0f, 317.0f);
  }
  UpdateParticles();
}

void CMenuWin::Draw(Kivo::Graphics* g) {
  CBaseMenu::Draw(g);
  DrawParticles(g);
}

void CMenuWin::OnClick(std::string name) {
  if (gGameApp == nullptr) return;
  gGameApp->PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnMenu") gGameApp->RequestTransition(SCREEN_MAIN_MENU, SCREEN_WIN, 0);
}
