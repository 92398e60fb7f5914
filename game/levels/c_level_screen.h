// CLevelScreen: what every level screen (slot SCREEN_LEVEL) does, whatever its rules: the
// level's scene record plus a playing panel record (clock text and bar, hint button and
// bar, menu and goal buttons), the goal dialog once the screen has faded in (with the
// tutorial offer), the pause shade with "PAUSE", the 2-second start delay, the level clock
// with the last-minute banner, the one-minute hint recharge, the "gorpy" win word, and the
// win (best time recorded, back to the map) and defeat (defeat menu) flows with their
// banners and effects. A level class adds its own rules through the protected hooks.
//
// Times are seconds of the 100-updates-per-second clock; positions are window px.
// Owned by the application's screen slot; main thread only.
#pragma once

#include <memory>
#include <string>

#include "game/levels/countdown.h"
#include "game/screens/c_base_menu.h"

namespace Kivo {
class DDImage;
}  // namespace Kivo
class sObjText;
class sObjButton;
class sObjProgress;

class CLevelScreen : public CBaseMenu {
 public:
  enum LevelState { kGoalPending = 0, kDialogOpen = 1, kPlaying = 2 };

  // Builds the level record `name` and the panel record `panelName` (a missing panel
  // object disables what depends on it), resets the play time and shows the title banner
  // "<article> <location+1>" / "<episode> <level+1>". location, level: the player's 0-based
  // position. pauseShadeMax: darkest pause shade, alpha 0..255.
  CLevelScreen(GameServices& services, const std::string& name, const std::string& panelName,
               int location, int level, int pauseShadeMax);
  ~CLevelScreen() override;
  // Ends every running effect.
  void OnLeaveSlot() override;

  // Timers, the level's own set-up (SetupRules), start delay, clock, level music. Called
  // once right after construction. A record without a positive clock gets a clock of 0
  // (lost when the start delay ends; reported on stderr).
  void Setup();

  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  void DrawOverlay(Kivo::Graphics* g, int priority) override;
  using CBaseMenu::MouseDown;
  using CBaseMenu::MouseUp;
  // The panel first (while its root has an active control); the level's rules only while
  // playing, after the start delay and before the end.
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void KeyChar(char character) override;
  // "btnHint" (UseHint), "btnMenu" (level menu), "btnPurpose" (goal dialog again).
  void OnClick(std::string name) override;

  void OnHintRecharged();
  void OnTimeUp() { mTimeUpPending = true; }
  void OnWinDelayOver();
  void OnDefeatDelayOver();

  // Milliseconds of play in the current level (the game's play time: reset when a level
  // is constructed, read by the map when the level is left).
  int PlayTimeMs() const;

  // [SECTION] State, public for the in-game dialogs and tests
  int mLevelState = kGoalPending;  // dialogs set kDialogOpen / kPlaying
  std::string mLevelText;          // the goal text ("_keyText" of the record's root)
  Countdown mLevelTimer, mHintTimer, mStartDelay, mWinDelay, mDefeatDelay;
  bool mStarted = false;  // Setup has run
  bool mWonPending = false, mWon = false, mTimeUpPending = false, mLost = false;
  int mPauseShade = 0;  // alpha 0..pauseShadeMax
  bool mHurryShown = false;
  int mLocation = 0, mLevel = 0;
  SceneObjectList& HudObjects() { return mHudObjects; }

 protected:
  // [SECTION] Hooks for the level's own rules
  // The clock's length for the root's "_iMinut".
  virtual float LevelSeconds(int minutes) const;
  // Setup's own part: items or tiles (the game's random generator is used here).
  virtual void SetupRules() = 0;
  // Each playing update after the start-delay tick, before the last-minute check (also
  // during the start delay).
  virtual void UpdateClockRules() {}
  // Each playing update after the start delay, before the win and defeat checks.
  virtual void UpdatePlay() = 0;
  // A press on the play area while playing (the panel did not take it).
  virtual void PlayMouseDown(int x, int y, int clickCount) = 0;
  // The pointer moved or was dragged to (x, y), or released there outside the panel.
  virtual void TrackPointer(int /*x*/, int /*y*/) {}
  // "btnHint" was clicked.
  virtual void UseHint() = 0;
  // A typed character before it enters the word buffer; TypedWord after "gorpy" is checked.
  virtual void OnLevelKey(char /*character*/) {}
  virtual void TypedWord() {}

  // [SECTION] Helpers
  // The root object's property `key` of the level record; empty when missing.
  std::string RootProperty(const char* key) const;
  // True (and the buffer cleared) when the typed characters end with `word`.
  bool TakeTypedWord(const std::string& word);
  void AddPlayTime(int ms);
  void UpdateTimeText();
  void ShowTitle(const std::string& line1, const std::string& line2, int mode);
  void ShowMessage(const std::string& line1, const std::string& line2, int mode, float y);
  // Starts the effect `effect` (file name without extension) at (x, y); an effect the
  // game did not load is skipped.
  void Spawn(const char* effect, float x, float y);
  // While playing: a value that changes on every update (the clock, flights, effects and
  // banners run; Update marks every update anyway). Otherwise the level is frozen below
  // its dialog or pause: the objects, the panel's objects, the state and the pause shade.
  void AddDrawState(DrawStamp& stamp) const override;
  // Images colourised, window perspective set (Draw starts with this).
  void BeginLevelDraw(Kivo::Graphics* g);
  // The text banner in the scene perspective.
  void DrawBanner(Kivo::Graphics* g);
  // Queues the pause overlay while paused or the shade fades.
  void QueuePauseOverlay();

  SceneObjectList mHudObjects;  // owned: objects of the panel record
  sObjText* mTxtTimeLeft = nullptr;  // owned by mHudObjects, like the three below
  sObjProgress* mProgrTime = nullptr;
  sObjButton* mBtnHint = nullptr;
  sObjProgress* mProgrHint = nullptr;
  bool mHudFollowsPointer = false;  // the panel's hover follows a resting pointer

 private:
  // True when the panel's root has an active control and one of the panel's objects took
  // the press (press) or release.
  bool PanelTakes(int x, int y, int clickCount, bool press);
  void RenderBanner(const std::string& line1, const std::string& line2, int fontId,
                    int lineHeight, int secondTop, int lineSpacing);

  int mPauseShadeMax = 160;
  std::unique_ptr<Kivo::DDImage> mBannerImage;  // 800 x 130 px, owned
  std::string mTyped;                           // typed-word buffer, at most 64 bytes
};
