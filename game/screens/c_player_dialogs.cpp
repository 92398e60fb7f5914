#include "game/screens/c_player_dialogs.h"

#include "game/gameplay/game_app.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/c_main_menu.h"

namespace {

constexpr int kListScrollStep = 20;  // px per click on "btnUp" / "btnDown"

Kivo::PlayerProfiles* Profiles() {
  return gGameApp != nullptr ? &gGameApp->Saves().Profiles() : nullptr;
}

bool AnyPlayer() {
  Kivo::PlayerProfiles* profiles = Profiles();
  return profiles != nullptr && profiles->PlayerCount() > 0;
}

void RefreshMainMenu() {
  if (gGameApp == nullptr) return;
  if (auto* menu = dynamic_cast<CMainMenu*>(gGameApp->GetScreen(SCREEN_MAIN_MENU)))
    menu->RefreshWelcome();
}

// The player list that owns a stacked dialog, when it is still shown; null otherwise (an
// owner of another kind, or a list that is gone, is never touched).
CDialogPlayer* OwningPlayerList(Kivo::Widget* owner) {
  if (owner == nullptr || gGameApp == nullptr) return nullptr;
  if (gGameApp->FindDialog(kDialogPlayerId) != owner) return nullptr;
  return dynamic_cast<CDialogPlayer*>(owner);
}

}  // namespace

// [SECTION] CDialogPlayer

CDialogPlayer::CDialogPlayer(const std::string& name, int dialogId, Kivo::Widget* owner)
    : CBaseDialog(name, dialogId, owner) {}

void CDialogPlayer::OnAttached(Kivo::WidgetManager* manager) {
  CBaseDialog::OnAttached(manager);
  mList = dynamic_cast<sObjListbox*>(Find("listPlayers"));
  FillPlayerList();
}

void CDialogPlayer::FillPlayerList() {
  Kivo::PlayerProfiles* profiles = Profiles();
  if (mList == nullptr || profiles == nullptr) return;
  mList->Clear();
  for (const Kivo::PlayerRecord& player : profiles->Players())
    mList->AddItem(std::string(player.Name()));
  mList->mSelected = -1;  // AddItem selects each row it appends
  if (const Kivo::PlayerRecord* current = profiles->CurrentPlayer())
    mList->SelectItem(std::string(current->Name()));
}

void CDialogPlayer::OnClick(std::string name) {
  if (!mResultName.empty()) return;  // closing: the list no longer reacts
  if (name == "btnCreate") {
    if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_BTN_CLK);
    (new CDialogName("dlgName", kDialogNameId, this))->Show();
  } else if (name == "btnDelete") {
    if (!AnyPlayer()) return;
    gGameApp->PlayGameSound(SOUND_BTN_CLK);
    (new CDialogDelete("dlgDelete", kDialogDeleteId, this))->Show();
  } else if (name == "btnUp") {
    if (mList != nullptr) mList->ScrollUp(kListScrollStep);
  } else if (name == "btnDown") {
    if (mList != nullptr) mList->ScrollDown(kListScrollStep);
  } else if (AnyPlayer()) {
    CBaseDialog::OnClick(name);
  }
}

void CDialogPlayer::OnSelect(std::string name, std::string item) {
  Kivo::PlayerProfiles* profiles = Profiles();
  if (name == "listPlayers" && profiles != nullptr) profiles->SelectPlayer(item);
}

void CDialogPlayer::OnClosed(std::string result) {
  RefreshMainMenu();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogName

CDialogName::CDialogName(const std::string& name, int dialogId, Kivo::Widget* owner)
    : CBaseDialog(name, dialogId, owner) {}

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
  Kivo::PlayerProfiles* profiles = Profiles();
  if (!mResultName.empty() || mEdit == nullptr || profiles == nullptr) return;
  std::string text = mEdit->GetText();
  if (text.empty()) return;
  if (profiles->CreatePlayer(text, gGameApp->IsFullScreenSetting(),
                             gGameApp->IsCustomCursorSetting())) {
    CBaseDialog::OnClick(name);
  } else if (profiles->FindPlayer(text).has_value()) {
    gGameApp->PlayGameSound(SOUND_BTN_CLK);
    (new CDialogDublicate("dlgDublicate", kDialogDublicateId, this))->Show();
  }
  // Otherwise the list is full: the dialog stays open and nothing is created.
}

void CDialogName::OnClosed(std::string result) {
  if (mOwner == nullptr) RefreshMainMenu();
  if (CDialogPlayer* list = OwningPlayerList(mOwner)) list->FillPlayerList();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogDelete

CDialogDelete::CDialogDelete(const std::string& name, int dialogId, Kivo::Widget* owner)
    : CBaseDialog(name, dialogId, owner) {}

void CDialogDelete::OnClosed(std::string result) {
  Kivo::PlayerProfiles* profiles = Profiles();
  if (result == "btnYes" && profiles != nullptr) {
    if (const Kivo::PlayerRecord* current = profiles->CurrentPlayer())
      profiles->DeletePlayer(std::string(current->Name()));
  }
  if (CDialogPlayer* list = OwningPlayerList(mOwner)) list->FillPlayerList();
  CBaseDialog::OnClosed(result);
}

// [SECTION] CDialogDublicate

CDialogDublicate::CDialogDublicate(const std::string& name, int dialogId, Kivo::Widget* owner)
    : CBaseDialog(name, dialogId, owner) {}
