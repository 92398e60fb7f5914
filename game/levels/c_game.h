// CGame: the hidden-object level screen (slot SCREEN_LEVEL). Its own objects are the
// level's scene record ("Level<location><level>": picture and findable sObjGameSprite
// items); a second record, "mnTopGame", is the playing panel (item list, counter, clock,
// hint button and bar, menu buttons). The level picks the items to find, tests every
// click against them (pixel or quad hit test), lets found items fly to the panel, shows the
// list's rainbow and punishes random clicking; clock, hint recharge, banners, win and
// defeat come from CLevelScreen.
//
// Times are seconds of the 100-updates-per-second clock; positions are window px.
// Owned by the application's screen slot; main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/levels/c_level_screen.h"
#include "game/levels/countdown.h"

namespace Kivo {
class DDImage;
}  // namespace Kivo
class sObjGameSprite;
class sObjText;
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

class CGame : public CLevelScreen {
 public:
  enum FindMode { kPlain = 0, kByList = 1, kByType = 2, kByMirror = 3 };
  static constexpr int kFlyingSlots = 25;
  static constexpr int kListLines = 5;

  // Builds the level record `name` and the panel "mnTopGame"; a missing panel object
  // disables what depends on it. location, level: the player's 0-based position (for the
  // title).
  CGame(GameServices& services, const std::string& name, int location, int level);
  ~CGame() override;

  void Draw(Kivo::Graphics* g) override;

  // A flying copy reached its target: the item leaves the list.
  void ItemArrived(const std::string& name);

  // True when (x, y) hits one of the items that may be found now; counts misses.
  bool TryFind(int x, int y);

  // [SECTION] State, public for tests
  std::vector<sObjGameSprite*> mToFind;  // not owned; items still to be found
  int mFindMode = kPlain;
  int mKeepCount = 0;
  int mDarkMode = 0;
  float mMirrorDX = -400;
  Countdown mMissWindow, mPenaltyTimer, mRainbowHold;
  int mMissCount = 0;
  Approach mRainbow;
  int mRainbowState = 0;
  float mCrossX = 0, mCrossY = 0;
  int mCrossAlpha = 0;
  float mPointerX = 0, mPointerY = 0;
  std::array<FlyingItem, kFlyingSlots> mFlying{};
  bool mShowNames = false, mShowList = false;
  int mShowListIndex = 0;
  // The text of the six list lines (empty for a missing line).
  std::string ListLine(int index) const;

 protected:
  void SetupRules() override;
  // The rainbow, the miss window and the penalty (nine more clock ticks per update).
  void UpdateClockRules() override;
  // Flying items, the sliding list, the miss cross.
  void UpdatePlay() override;
  void PlayMouseDown(int x, int y, int clickCount) override;
  void TrackPointer(int x, int y) override;
  void UseHint() override;
  // Space shows the next page of all item names (after "frostbin", list mode).
  void OnLevelKey(char character) override;
  // "lampkite" toggles the item names, "frostbin" the full list (list mode).
  void TypedWord() override;

 private:
  void SelectItems();
  void UpdateCountText();
  void FillListLines(int from, bool animate);
  void SlideListLines();
  void ItemFound(int index);
  void StartFlying(FlyingItem& slot, sObjGameSprite* item, float targetX, float targetY);
  void UpdateFlying(FlyingItem& slot);
  void DrawFlying(Kivo::Graphics* g, const FlyingItem& slot);

  sObjText* mTxtNumLeft = nullptr;  // the panel's objects below are owned by mHudObjects
  sObjSprite* mRaduga = nullptr;
  std::array<sObjText*, 6> mTxtLines{};
  std::array<SceneQuad, kListLines> mSavedLineQuads{};
  std::array<FlyingItem*, kListLines> mLineSlots{};
  std::string mCountFormat;
  Kivo::DDImage* mCrossImage = nullptr;    // borrowed from the image table
  Kivo::DDImage* mPointerImage = nullptr;  // borrowed from the image table
  Kivo::DDImage* mGlowImage = nullptr;     // borrowed from the image table
};
