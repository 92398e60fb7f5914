// CGame: the hidden-object level screen (slot SCREEN_LEVEL). Its own objects are the
// level's scene record ("Level<location><level>": picture and findable sObjGameSprite
// items); a second record, "mnTopGame", is the playing panel (item list, counter, clock,
// hint button and bar, menu buttons). The level picks the items to find, tests every
// click against them (pixel or quad hit test), lets found items fly to the panel, runs the
// clock, the hint recharge and the penalty for random clicking, and ends with a win (back
// to the map, level counted as won) or a defeat.
//
// Times are seconds of the 100-updates-per-second clock; positions are window px.
// Owned by the application's screen slot; main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/countdown.h"
#include "game/screens/c_base_menu.h"

namespace Kivo {
class DDImage;
class MemoryImage;
}  // namespace Kivo
class sObjGameSprite;
class sObjText;
class sObjButton;
class sObjProgress;
class sObjSprite;

// The animation of one found item: it pulses, then flies with sparkles to its target in
// the panel and fades there.
struct FlyingItem {
  enum State { kFree = 0, kPulsing = 1, kFlying = 2 };
  int state = kFree;
  std::string name;
  SceneQuad quad, homeQuad, bigQuad;
  float centerX = 0, centerY = 0;
  Kivo::DDImage* image = nullptr;  // not owned (the item's table image)
  int alpha = 255;
  float targetX = 0, targetY = 0;
  float sparkles[4][2] = {};  // offsets from the centre, px
  Countdown timer;
  int halfCycles = 0;
  bool reverse = false;
  bool fading = false;
  bool arrived = false;
};

class CGame : public CBaseMenu {
 public:
  enum FindMode { kPlain = 0, kByList = 1, kByType = 2, kByMirror = 3 };
  enum LevelState { kGoalPending = 0, kDialogOpen = 1, kPlaying = 2 };
  static constexpr int kFlyingSlots = 25;
  static constexpr int kListLines = 5;

  // Builds the level record `name` and the panel; a missing panel object disables what
  // depends on it. location, level: the player's 0-based position (for the title).
  CGame(const std::string& name, int location, int level);
  ~CGame() override;

  // Timers, item choice, start delay, level music. Called once right after construction.
  void Setup();

  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  void Draw(Kivo::Graphics* g) override;
  void DrawOverlay(Kivo::Graphics* g, int priority) override;
  using CBaseMenu::MouseDown;
  using CBaseMenu::MouseUp;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void KeyChar(char character) override;
  void OnClick(std::string name) override;

  void OnHintRecharged();
  void OnTimeUp() { mTimeUpPending = true; }
  void OnWinDelayOver();
  void OnDefeatDelayOver();
  // A flying copy reached its target: the item leaves the list.
  void ItemArrived(const std::string& name);

  // True when (x, y) hits one of the items that may be found now; counts misses.
  bool TryFind(int x, int y);

  // Milliseconds of play in the current level (the application's play time: reset when a
  // level is constructed, read by the map when the level is left).
  static int PlayTimeMs();

  // [SECTION] State, public for the in-game dialogs and tests
  int mLevelState = kGoalPending;  // dialogs set kDialogOpen / kPlaying
  std::vector<sObjGameSprite*> mToFind;  // not owned; items still to be found
  int mFindMode = kPlain;
  int mKeepCount = 0;
  int mDarkMode = 0;
  float mMirrorDX = -400;
  std::string mLevelText;
  Countdown mLevelTimer, mHintTimer, mStartDelay, mMissWindow, mPenaltyTimer, mWinDelay,
      mDefeatDelay, mRainbowHold;
  int mMissCount = 0;
  bool mWonPending = false, mWon = false, mTimeUpPending = false, mLost = false;
  Approach mRainbow;
  int mRainbowState = 0;
  float mCrossX = 0, mCrossY = 0;
  int mCrossAlpha = 0;
  float mPointerX = 0, mPointerY = 0;
  std::array<FlyingItem, kFlyingSlots> mFlying{};
  int mPauseShade = 0;
  bool mHurryShown = false;
  bool mShowNames = false, mShowList = false;
  int mShowListIndex = 0;
  int mLocation = 0, mLevel = 0;
  SceneObjectList& HudObjects() { return mHudObjects; }
  // The text of the six list lines (empty for a missing line).
  std::string ListLine(int index) const;

 private:
  void SelectItems();
  void UpdateCountText();
  void UpdateTimeText();
  void FillListLines(int from, bool animate);
  void SlideListLines();
  void ItemFound(int index);
  void StartFlying(FlyingItem& slot, sObjGameSprite* item, float targetX, float targetY);
  void UpdateFlying(FlyingItem& slot);
  void DrawFlying(Kivo::Graphics* g, const FlyingItem& slot);
  void ShowTitle(const std::string& line1, const std::string& line2, int mode);
  void ShowMessage(const std::string& line1, const std::string& line2, int mode, float y);
  void RenderBanner(const std::string& line1, const std::string& line2, int fontId,
                    int lineHeight, int secondTop, int lineSpacing);
  void Spawn(const char* effect, float x, float y);
  void TypedWord();
  void SetHintButtonState(bool enabled);
  static void AddPlayTime(int ms);

  SceneObjectList mHudObjects;  // owned: objects of "mnTopGame"
  sObjText* mTxtNumLeft = nullptr;
  sObjText* mTxtTimeLeft = nullptr;
  sObjProgress* mProgrTime = nullptr;
  sObjButton* mBtnHint = nullptr;
  sObjProgress* mProgrHint = nullptr;
  sObjSprite* mRaduga = nullptr;
  std::array<sObjText*, 6> mTxtLines{};
  std::array<SceneQuad, kListLines> mSavedLineQuads{};
  std::array<FlyingItem*, kListLines> mLineSlots{};
  std::string mCountFormat;
  Kivo::DDImage* mCrossImage = nullptr;    // borrowed from the image table
  Kivo::DDImage* mPointerImage = nullptr;  // borrowed from the image table
  Kivo::DDImage* mGlowImage = nullptr;     // borrowed from the image table
  std::unique_ptr<Kivo::DDImage> mBannerImage;   // 800 x 130 px, owned
  std::string mTyped;  // typed-word buffer, at most kTypedLimit bytes
};
