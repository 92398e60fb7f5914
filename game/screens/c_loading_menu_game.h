// CLoadingMenuGame: the first screen ("mnLoading"). Shows the loading progress; once the
// application reports loading finished it hides "txtLoading" and shows "btnClickHere",
// whose click fades to the main menu.
#pragma once

#include <string>

#include "game/screens/c_base_menu.h"

class CLoadingMenuGame : public CBaseMenu {
 public:
  CLoadingMenuGame(GameServices& services, const std::string& name);
  ~CLoadingMenuGame() override;
  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  void OnClick(std::string name) override;

  sObj* mLoadingBar = nullptr;  // not owned (an object of the list)
  sObj* mClickHere = nullptr;   // not owned
};
