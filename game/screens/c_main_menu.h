// CMainMenu: the main menu ("mnMainMenu"). Greets the current player ("welcome" text +
// " " + name), starts the game and opens the player, options, credits and exit dialogs.
#pragma once

#include <string>

#include "game/screens/c_base_menu.h"

class CMainMenu : public CBaseMenu {
 public:
  CMainMenu(GameServices& services, const std::string& name);
  // Ends every running effect.
  void OnLeaveSlot() override;
  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  // The scene, then the running particle effects.
  void Draw(Kivo::Graphics* g) override;

 protected:
  // The objects and the running particles.
  void AddDrawState(DrawStamp& stamp) const override;

 public:
  void OnClick(std::string name) override;
  // Rewrites the welcome text for the current player; clears the dialog-opened flag.
  void RefreshWelcome();

  std::string mWelcomeFormat;  // "welcome" text as built, taken once
  bool mDialogOpened = false;
};
