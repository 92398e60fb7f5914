#include "game/screens/c_loading_menu_game.h"

#include "game/gameplay/game_app.h"
#include "game/scene/data_tables.h"
#include "game/scene/s_obj_list_controls.h"

CLoadingMenuGame::CLoadingMenuGame(const std::string& name) : CBaseMenu(name) {
  mLoadingBar = Find("loadingBar");
  mClickHere = Find("btnClickHere");
  // The image preload reports its progress through the tables; the value is kept by the
  // application (written on the loading thread, read here).
  GetDataTables().SetLoadingBar([](float value) {
    if (gGameApp != nullptr) gGameApp->SetLoadingValue(value);
  });
}

CLoadingMenuGame::~CLoadingMenuGame() { GetDataTables().SetLoadingBar({}); }

void CLoadingMenuGame::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  if (mClickHere != nullptr) mClickHere->SetVisible(false);
}

void CLoadingMenuGame::Update() {
  // The bar follows the value the loading thread wrote (copied here, on the main thread).
  if (auto* bar = dynamic_cast<sObjProgress*>(mLoadingBar); bar != nullptr && gGameApp != nullptr)
    bar->SetValue(gGameApp->GetLoadingValue());
  CBaseMenu::Update();
  if (gGameApp != nullptr && gGameApp->GetLoadingState() == LOADING_FINISHED) {
    if (sObj* text = Find("txtLoading")) text->SetVisible(false);
    if (mClickHere != nullptr) mClickHere->SetVisible(true);
    gGameApp->SetLoadingState(LOADING_SHOWN);
  }
}

void CLoadingMenuGame::OnClick(std::string name) {
  if (gGameApp == nullptr) return;
  gGameApp->PlayGameSound(SOUND_BTN_CLK);
  if (name == "btnClickHere") gGameApp->RequestTransition(SCREEN_MAIN_MENU, SCREEN_LOADING, 0);
}
