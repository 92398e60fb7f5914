// The dialogs that interrupt play or change settings: the level's message ("dlgGame"),
// the tutorial pages ("dlgTutHint", "dlgTutPurpose", "dlgTutStay", "dlgTutTime"), the
// in-game and defeat menus ("dlgGameMenu", "dlgDefeatMenu"), the options ("dlgOptions")
// and the exit confirmation ("dlgExit"). Each is shown with Show and deletes itself
// through Close after its closing fade. Main thread only.
//
// Use from a level screen (hidden-object or bonus level, slot SCREEN_LEVEL):
//   auto* d = new CDialogGame("dlgGame", kDialogGameId, LevelLink{this, &mLevelState}, text);
//   d->mOfferTutorial = true;  // at the level's start only
//   d->Show();
//   (new CDialogGameMenu("dlgGameMenu", kDialogGameMenuId, LevelLink{this, &mLevelState}))->Show();
// The dialog sets *levelState to kLevelStateDialog (1) when built and to kLevelStatePlaying
// (2) when it closes. It writes the state and hands the focus back only while the level is
// still the screen in slot SCREEN_LEVEL, so a level deleted by a transition during the
// closing fade is never touched.
#pragma once

#include <string>

#include "game/screens/c_base_dialog.h"

class CBaseMenu;
class sObjProgress;

inline constexpr int kDialogExitId = 100;
inline constexpr int kDialogOptionsId = 103;
inline constexpr int kDialogGameId = 107;
inline constexpr int kDialogGameMenuId = 108;
inline constexpr int kDialogTutorId = 111;

inline constexpr int kLevelStateDialog = 1;   // a dialog of the level is open: the level waits
inline constexpr int kLevelStatePlaying = 2;  // the dialog closed: the level plays on

// Control names of the game's records, in the game's single-byte code page (Windows-1251).
inline constexpr const char* kBtnQuitLevel = "\xEA\xED\xC2\xFB\xF5\xEE\xE4";         // quit
inline constexpr const char* kBtnReplay = "\xEA\xED\xCF\xE5\xF0\xE5\xE8\xE3\xF0";    // replay
inline constexpr const char* kBtnSettings = "\xEA\xED\xCD\xE0\xF1\xF2\xF0";          // options
inline constexpr const char* kCheckFullScreen = "\xCE\xEA\xEE\xED\xD0\xE5\xE6\xE8\xEC";
inline constexpr const char* kCheckCustomCursor = "\xF1\xE2\xEE\xE8\xCA\xF3\xF0\xF1\xEE\xF0\xFB";

// The level (hidden-object or bonus) a dialog pauses. Neither pointer is owned; both may be
// null (the dialog then pauses nothing).
struct LevelLink {
  CBaseMenu* screen = nullptr;
  int* levelState = nullptr;
};

// The tutorial record for a player's location and level ("dlgTutHint" for 0/0,
// "dlgTutPurpose" 0/1, "dlgTutStay" 0/2, "dlgTutTime" 0/3); empty for every other pair.
std::string TutorialPageFor(int location, int level);

// Common part of the dialogs opened by a level: pauses it when built, lets it play on when
// closed, and gives it the focus back.
class CLevelDialog : public CBaseDialog {
 public:
  CLevelDialog(GameServices& services, const std::string& name, int dialogId, LevelLink level);
  // The level's state becomes kLevelStatePlaying; then the dialog closes.
  void OnClosed(std::string result) override;
  void Close() override;
  // True while the linked level is the screen in slot SCREEN_LEVEL.
  bool LevelAlive() const;
  const LevelLink& Level() const { return mLevel; }

 protected:
  void SetLevelState(int state);
  LevelLink mLevel;
};

// The level's message: "txtDlg" shows the text. With mOfferTutorial set, closing it opens
// the tutorial page for the current player's location and level (no backdrop), the first
// time in the run that page is offered to that player (a retry does not repeat it).
class CDialogGame : public CLevelDialog {
 public:
  CDialogGame(GameServices& services, const std::string& name, int dialogId, LevelLink level,
              const std::string& text);
  void OnClosed(std::string result) override;

  bool mOfferTutorial = false;
};

// One tutorial page above the level.
class CDialogTutor : public CLevelDialog {
 public:
  CDialogTutor(GameServices& services, const std::string& name, int dialogId, LevelLink level);
  // Switches the darkening backdrop off (before Show): the page sits over the playing level.
  void DisableBackdrop() { mFadeSteps = 0; }
  int GetFadeSteps() const { return mFadeSteps; }
};

// The in-game menu and the defeat menu: quit to the main menu, replay the level, or open
// the options above the menu (the menu stays open).
class CDialogGameMenu : public CLevelDialog {
 public:
  CDialogGameMenu(GameServices& services, const std::string& name, int dialogId,
                  LevelLink level);
  void OnClick(std::string name) override;
};

// Sound and music volume sliders (0..1) and the full-screen and custom-cursor check boxes.
// Every change applies at once and is stored in the current player; closing undoes
// nothing. A control missing from the record is left out.
class CDialogOptions : public CBaseDialog {
 public:
  CDialogOptions(GameServices& services, const std::string& name, int dialogId);
  void OnCheck(std::string name, int state) override;
  void OnValue(std::string name, float value) override;

  sObjProgress* mSound = nullptr;  // "progSound"; owned by the objects
  sObjProgress* mMusic = nullptr;  // "progMusic"; owned by the objects
};

// Exit confirmation: "btnYes" ends the application after a fade; other buttons only close.
class CDialogExit : public CBaseDialog {
 public:
  CDialogExit(GameServices& services, const std::string& name, int dialogId);
  void OnClosed(std::string result) override;
};
