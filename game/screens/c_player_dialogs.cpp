#include "game/screens/c_player_dialogs.h"

#include "engine/app/kivo_app_base.h"
#include "game/persistence/game_saves.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/c_main_menu.h"

namespace {

constexpr int kListScrollStep = 20;  // px per click on "btnUp" / "btnDown"

bool AnyPlayer(GameServices& game) { return game.Saves().Profiles().PlayerCount() > 0; }

void RefreshMainMenu(GameServices& game) {
  if (auto* menu = dynamic_cast<CMainMenu*>(game.GetScreen(SCREEN_MAIN_MENU)))
    menu->RefreshWelcome();
}

// The player list that owns a stacked dialog, when it is still shown; null otherwise (an
// owner of another kind, or a list that is gone, is never touched).
CDialogPlayer* OwningPlayerList(GameServices& game, Kivo::Widget* owner) {
  if (owner == nullptr) return nullptr;
  if (game.Engine().FindDialog(kDialogPlayerId) != owner) return nullptr;
  return dynamic_cast<CDialogPlayer*>(owner);
}

}  // namespace

// [SECTION] CDialogPlayer

CDialogPlayer::CDialogPlayer(GameServices& services, const std::string& name, int dialogId,
                             Kivo::Widget* owner)
    : CBaseDialog(services, name, dialogId, owner) {}

void CDialogPlayer::OnAttached(Kivo::WidgetManager* manager) {
  CBaseDialog::OnAttached(manager);
  mList = dynamic_cast<sObjListbox*>(Find("listPlayers"));
  FillPlayerList();
}

void CDialogPlayer::FillPlayerList() {
  Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  if (mList == nullptr) return;
  mList->Clear();
  for (const Kivo::PlayerRecord& player : profiles.Players())
    mList->AddItem(std::string(player.Name()));
  mList->mSelected = -1;  // AddItem selects each row it appends
  if (const Kivo::PlayerRecord* current = profiles.CurrentPlayer())
    mList->SelectItem(std::string(current->Name()));
}

void CDialogPlayer::OnClick(std::string name) {
  if (!mResultName.empty()) return;  // closing: the list no longer reacts
  if (name == "btnCreate") {
    mServices.PlayGameSound(SOUND_BTN_CLK);
    (new CDialogName(mServices, "dlgName", kDialogNameId, this))->Show();
  } else if (name == "btnDelete") {
    if (!AnyPlayer(mServices)) return;
    mServices.PlayGameSound(SOUND_BTN_CLK);
    (new CDialogDelete(mServices, "dlgDelete", kDialogDeleteId, this))->Show();
  } else if (name == "btnUp") {
    if (mList != nullptr) mList->ScrollUp(kListScrollStep);
  } else if (name == "btnDown") {
    if (mList != nullptr) mList->ScrollDown(kListScrollStep);
  } else if (AnyPlayer(mServices)) {
    CBaseDialog::OnClick(name);
  }
}

void CDialogPlayer::OnSelect(std::string name, std::string item) {
  if (name == "listPlayers") mServices.Saves().Profiles().SelectPlayer(item);
}

void CDialogPlayer::OnClosed(std::string result) {
  RefreshMainMenu(mServices);
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogName

CDialogName::CDialogName(GameServices& services, const std::string& name, int dialogId,
                         Kivo::Widget* owner)
    : CBaseDialog(services, name, dialogId, owner) {}

void CDialogName::OnAttached(Kivo::WidgetManager* manager) {
  CBaseDialog::OnAttached(manager);
  mEdit = dynamic_cast<sObjEditBox*>(Find("editBox"));
  if (mEdit != nullptr) mEdit->SetText("");
}

void CDialogName::KeyChar(char character) {
  CBaseDialog::KeyChar(character);
  if (character == '\r') OnClick("btnYes");
}

void CDialogName::OnClick(std::string name) {
  Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  if (!mResultName.empty() || mEdit == nullptr) return;
  std::string text = mEdit->GetText();
  if (text.empty()) return;
  if (profiles.CreatePlayer(text, mServices.IsFullScreenSetting(),
                            mServices.IsCustomCursorSetting())) {
    CBaseDialog::OnClick(name);
  } else if (profiles.FindPlayer(text).has_value()) {
    mServices.PlayGameSound(SOUND_BTN_CLK);
    (new CDialogDublicate(mServices, "dlgDublicate", kDialogDublicateId, this))->Show();
  }
  // Otherwise the list is full: the dialog stays open and nothing is created.
}

void CDialogName::OnClosed(std::string result) {
  if (mOwner == nullptr) RefreshMainMenu(mServices);
  if (CDialogPlayer* list = OwningPlayerList(mServices, mOwner)) list->FillPlayerList();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogDelete

CDialogDelete::CDialogDelete(GameServices& services, const std::string& name, int dialogId,
                             Kivo::Widget* owner)
    : CBaseDialog(services, name, dialogId, owner) {}

void CDialogDelete::OnClosed(std::string result) {
  Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  if (result == "btnYes") {
    if (const Kivo::PlayerRecord* current = profiles.CurrentPlayer())
      profiles.DeletePlayer(std::string(current->Name()));
  }
  if (CDialogPlayer* list = OwningPlayerList(mServices, mOwner)) list->FillPlayerList();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogDublicate

CDialogDublicate::CDialogDublicate(GameServices& services, const std::string& name,
                                   int dialogId, Kivo::Widget* owner)
    : CBaseDialog(services, name, dialogId, owner) {}
