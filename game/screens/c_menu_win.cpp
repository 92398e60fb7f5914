/*
 * Runs the win screen: every 100 updates it spawns a candle flame effect at a fixed point, updates
 * particles after the base, draws them over the scene, adds them to the draw state, and sends
 * "btnMenu" back to the main menu.
 */
#include "game/screens/c_menu_win.h"

#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"

CMenuWin::CMenuWin(GameServices& services, const std::string& name)
    : CBaseMenu(services, name) {}

void CMenuWin::OnLeaveSlot() { ResetParticles(); }

void CMenuWin::Update() {
  CBaseMenu::Update();
  if (mUpdateCnt % 100 == 0) {
    if (EffectTemplate* flame = mServices.GetEffect("candlefire"))
      SpawnEffect(*flame, 546.0f, 317.0f);
  }
  UpdateParticles();
}

void CMenuWin::AddDrawState(DrawStamp& stamp) const {
  CBaseMenu::AddDrawState(stamp);
  AddParticleDrawState(stamp);
}

void CMenuWin::Draw(Kivo::Graphics* g) {
  CBaseMenu::Draw(g);
  DrawParticles(g);
}

void CMenuWin::OnClick(std::string name) {
  mServices.PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnMenu") mServices.RequestTransition(SCREEN_MAIN_MENU, SCREEN_WIN, 0);
}
