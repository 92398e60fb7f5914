#include "game/screens/c_player_dialogs.h"

#include <cstdio>

#include "engine/app/kivo_app_base.h"
#include "game/persistence/game_saves.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_main_menu.h"

namespace {

constexpr int kListScrollStep = 20;  // px per click on "btnUp" / "btnDown"
constexpr int kKeyEscape = 0x1B;     // virtual-key code of Escape

// Writes "profile.dat" after the list of players changed, so a lost process neither
// brings a deleted player back nor loses a new one; a failed write is reported on stderr
// (the list in memory is kept and written again at shutdown).
void SavePlayers(GameServices& game) {
  Kivo::GameSaves& saves = game.Saves();
  saves.SaveProfiles();
  for (const std::string& message : saves.TakeMessages()) fprintf(stderr, "%s\n", message.c_str());
}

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
  // At the first start nobody plays yet and a name is required: no way out is offered,
  // and the confirming button moves to the middle of the pair's place.
  sObj* cancel = Find(kCancelName);
  if (cancel == nullptr || CanCancel() || !cancel->mVisible) return;  // once
  cancel->SetVisible(false);
  if (sObj* yes = Find("btnYes")) {
    yes->UpdateCenter();
    cancel->UpdateCenter();
    const float dx = (cancel->mCenterX - yes->mCenterX) * 0.5f;
    SceneQuad& q = yes->mQuad;
    q.x1 += dx, q.x2 += dx, q.x3 += dx, q.x4 += dx;
    yes->UpdateCenter();
  }
}

bool CDialogName::CanCancel() const { return mOwner != nullptr || AnyPlayer(mServices); }

void CDialogName::KeyChar(char character) {
  CBaseDialog::KeyChar(character);
  if (character == '\r') OnClick("btnYes");
}

void CDialogName::KeyDown(int key) {
  CBaseDialog::KeyDown(key);
  if (key == kKeyEscape) OnClick(kCancelName);
}

void CDialogName::OnClick(std::string name) {
  Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  if (!mResultName.empty()) return;
  if (name == kCancelName) {
    if (CanCancel()) CBaseDialog::OnClick(name);
    return;
  }
  if (mEdit == nullptr) return;
  std::string text = mEdit->GetText();
  if (text.empty()) return;
  if (profiles.CreatePlayer(text, mServices.IsFullScreenSetting(),
                            mServices.IsCustomCursorSetting())) {
    SavePlayers(mServices);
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

void CDialogDelete::OnAttached(Kivo::WidgetManager* manager) {
  CBaseDialog::OnAttached(manager);
  // The question names the player it deletes: the first "%s" of "txtText" becomes the
  // current player's name (a text without one is shown as it is).
  auto* text = dynamic_cast<sObjText*>(Find("txtText"));
  const Kivo::PlayerRecord* current = mServices.Saves().Profiles().CurrentPlayer();
  if (text == nullptr || current == nullptr) return;
  const size_t at = text->mText.find("%s");
  if (at != std::string::npos) text->mText.replace(at, 2, std::string(current->Name()));
}

void CDialogDelete::OnClosed(std::string result) {
  Kivo::PlayerProfiles& profiles = mServices.Saves().Profiles();
  if (result == "btnYes") {
    if (const Kivo::PlayerRecord* current = profiles.CurrentPlayer()) {
      profiles.DeletePlayer(std::string(current->Name()));
      SavePlayers(mServices);
    }
  }
  if (CDialogPlayer* list = OwningPlayerList(mServices, mOwner)) list->FillPlayerList();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogDublicate

CDialogDublicate::CDialogDublicate(GameServices& services, const std::string& name,
                                   int dialogId, Kivo::Widget* owner)
    : CBaseDialog(services, name, dialogId, owner) {}
