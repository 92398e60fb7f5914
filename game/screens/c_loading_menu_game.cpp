#include "game/screens/c_loading_menu_game.h"

#include "game/scene/data_tables.h"
#include "game/screens/c_fade.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj_list_controls.h"

CLoadingMenuGame::CLoadingMenuGame(GameServices& services, const std::string& name)
    : CBaseMenu(services, name) {
  mLoadingBar = Find("loadingBar");
  mClickHere = Find("btnClickHere");
  // The image preload reports its progress through the tables; the value is kept by the
  // application (written on the loading thread, read here).
  GameServices* game = &mServices;
  GetDataTables().SetLoadingBar([game](float value) { game->SetLoadingValue(value); });
}

CLoadingMenuGame::~CLoadingMenuGame() { GetDataTables().SetLoadingBar({}); }

void CLoadingMenuGame::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  if (mClickHere != nullptr) mClickHere->SetVisible(false);
}

void CLoadingMenuGame::Update() {
  // The bar follows the value the loading thread wrote (copied here, on the main thread).
  if (auto* bar = dynamic_cast<sObjProgress*>(mLoadingBar); bar != nullptr)
    bar->SetValue(mServices.GetLoadingValue());
  CBaseMenu::Update();
  // "Continue" is offered once loading is done and the opening fade has finished: the
  // fade lies over the screen and takes every click until then, so a button shown
  // earlier would ignore the player (a fast machine loads within the fade).
  CFade* fade = mServices.GetFade();
  const bool revealed = fade == nullptr || fade->IsFinished();
  if (mServices.GetLoadingState() == LOADING_FINISHED && revealed) {
    if (sObj* text = Find("txtLoading")) text->SetVisible(false);
    if (mClickHere != nullptr) mClickHere->SetVisible(true);
    mServices.SetLoadingState(LOADING_SHOWN);
  }
}

void CLoadingMenuGame::OnClick(std::string name) {
  mServices.PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnClickHere") mServices.RequestTransition(SCREEN_MAIN_MENU, SCREEN_LOADING, 0);
}
