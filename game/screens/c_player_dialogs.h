// The player dialogs: the player list ("dlgPlayer"), the name entry ("dlgName"), the delete
// confirmation ("dlgDelete") and the message that a name is taken ("dlgDublicate"). They
// change the profile list of the application's save files and write "profile.dat" when a
// player is created or deleted. Each is shown with Show and deletes itself through Close after its closing
// fade; the opener never deletes it. Main thread only.
#pragma once

#include <string>

#include "game/screens/c_base_dialog.h"

class sObjListbox;
class sObjEditBox;

// Dialog identifiers of the player dialogs.
inline constexpr int kDialogPlayerId = 101;
inline constexpr int kDialogNameId = 104;
inline constexpr int kDialogDeleteId = 105;
inline constexpr int kDialogDublicateId = 106;

// The player list: a click on a row makes that player current at once; "btnCreate" stacks
// a name dialog, "btnDelete" a delete confirmation, "btnUp"/"btnDown" scroll by 20 px; any
// other button closes the list, but only while a player exists.
class CDialogPlayer : public CBaseDialog {
 public:
  CDialogPlayer(GameServices& services, const std::string& name, int dialogId,
                Kivo::Widget* owner);
  void OnAttached(Kivo::WidgetManager* manager) override;
  // Refills the list in profile order and selects the current player (none when empty).
  void FillPlayerList();
  void OnClick(std::string name) override;
  void OnSelect(std::string name, std::string item) override;
  // The main menu (when it exists) refreshes its welcome text; then the dialog closes.
  void OnClosed(std::string result) override;

  sObjListbox* mList = nullptr;  // "listPlayers"; owned by the objects; null when missing
};

// The name entry: Enter (character 13) acts as "btnYes"; a click on any button but
// "btnCancel" creates the player typed (19 bytes at most) and closes the dialog, keeps it
// open with a duplicate message when the name is taken, and is ignored while the text is
// empty. "btnCancel" and Escape close it without creating anyone, except at the first
// start (no owner and no player yet), where the button is hidden and Escape does nothing.
class CDialogName : public CBaseDialog {
 public:
  CDialogName(GameServices& services, const std::string& name, int dialogId,
              Kivo::Widget* owner);
  void OnAttached(Kivo::WidgetManager* manager) override;
  void KeyChar(char character) override;
  void KeyDown(int key) override;
  void OnClick(std::string name) override;
  // Without an owner the main menu refreshes its welcome text; with the player list as
  // owner that list is refilled. Then the dialog closes.
  void OnClosed(std::string result) override;

  sObjEditBox* mEdit = nullptr;  // "editBox"; owned by the objects; null when missing
  static constexpr const char* kCancelName = "btnCancel";

 private:
  // Leaving without a new player is allowed when there is a list to return to or a player
  // to keep playing.
  bool CanCancel() const;
};

// Delete confirmation: names the current player in its question ("%s" of "txtText");
// "btnYes" deletes that player; the owning player list (if any) is refilled in every case.
class CDialogDelete : public CBaseDialog {
 public:
  CDialogDelete(GameServices& services, const std::string& name, int dialogId,
                Kivo::Widget* owner);
  void OnAttached(Kivo::WidgetManager* manager) override;
  void OnClosed(std::string result) override;
};

// The name is taken: any button closes it and the focus returns to the name dialog.
class CDialogDublicate : public CBaseDialog {
 public:
  CDialogDublicate(GameServices& services, const std::string& name, int dialogId,
                   Kivo::Widget* owner);
};
