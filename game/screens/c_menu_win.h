// CMenuWin: the win screen ("mnWin", slot SCREEN_WIN), shown after the last level of the
// last location. Its scene with a candle flame ("candlefire" at (546, 317) px, a new
// one every 100 updates = 1 s) and "btnMenu" back to the main menu. Main thread only.
#pragma once

#include <string>

#include "game/screens/c_base_menu.h"

class CMenuWin : public CBaseMenu {
 public:
  CMenuWin(GameServices& services, const std::string& name);
  // Ends every running effect.
  void OnLeaveSlot() override;
  void Update() override;
  // The scene, then the running particle effects.
  void Draw(Kivo::Graphics* g) override;

 protected:
  // The objects and the running particles.
  void AddDrawState(DrawStamp& stamp) const override;

 public:
  void OnClick(std::string name) override;
};
