// CGameBonus: the bonus level screen (slot SCREEN_LEVEL) for the scene records
// "LevelBonus<location><level>". The record's root names the game: a swap puzzle
// ("translate"), a rotation puzzle ("rotate") or memory cards ("card"); "mnTopGameBonus" is
// its panel (clock, hint button and bar, menu buttons). The goal dialog, start delay, clock,
// banners, pause overlay and the win (best time recorded, back to the map) and defeat
// flows match the hidden-object level.
//
// Times are seconds of the 100-updates-per-second clock; positions are window px.
// Owned by the application's screen slot; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/countdown.h"
#include "game/screens/c_base_menu.h"

namespace Kivo {
class DDImage;
}  // namespace Kivo
class sObjText;
class sObjButton;
class sObjProgress;
class sObjSprite;

// One puzzle tile or card. Quads use the scene corner order (1 top-left, 2 top-right,
// 3 bottom-right, 4 bottom-left).
struct BonusTile {
  enum State { kResting = 0, kMoving = 1, kVanishing = 2, kGone = 3 };
  int state = kResting;
  int homeCol = 0, homeRow = 0;  // the picture cell shown, also the solved place
  int col = 0, row = 0;          // the grid place occupied now
  int turn = 0;                  // rotation: quarter turns, 3 = upright; cards: face index
  bool faceUp = false;
  bool halfDone = false;
  int alpha = 255;
  float speed = 0;  // progress per update
  float t = 0;      // progress of the running move, 0 ... 1
  SceneQuad quad, targetQuad, startQuad;
  float pivotX = 0, pivotY = 0;
  Countdown delay;  // wait before the move starts (a mismatched card), 0.5 s

  bool Moving() const { return state == kMoving || state == kVanishing; }
};

class CGameBonus : public CBaseMenu {
 public:
  enum Kind { kSwap = 1, kRotate = 2, kCards = 3 };
  enum LevelState { kGoalPending = 0, kDialogOpen = 1, kPlaying = 2 };
  static constexpr float kPlayArea = 512;  // px, side of the puzzle square
  static constexpr int kMaxGrid = 16;      // tiles per row accepted from content
  static constexpr int kMaxCards = 64;

  // Builds the level record `name` and the panel. location, level: the player's 0-based
  // position (for the title).
  CGameBonus(const std::string& name, int location, int level);
  ~CGameBonus() override;

  // Timers, tiles or cards, start delay, level music. Called once right after construction.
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

  // Tile operations.
  void StartMove(BonusTile& tile, const SceneQuad& target);
  void StepTile(BonusTile& tile);
  void RotateTile(BonusTile& tile, bool clockwise);
  void FlipCard(BonusTile& tile);
  void CheckPair();

  // The last tile whose quad contains (x, y), or null.
  BonusTile* TileAt(float x, float y);
  // Index of `tile` in mTiles, -1 for null.
  int IndexOf(const BonusTile* tile) const;

  // [SECTION] State, public for the in-game dialogs and tests
  int mLevelState = kGoalPending;
  int mKind = kSwap;
  int mNumQuad = 3;  // grid size (puzzles); cards still in play (cards)
  int mNumType = 0;
  std::vector<BonusTile> mTiles;
  BonusTile* mSelected = nullptr;
  BonusTile* mPairA = nullptr;
  BonusTile* mPairB = nullptr;
  std::string mLevelText;
  Countdown mLevelTimer, mHintTimer, mStartDelay, mWinDelay, mDefeatDelay;
  bool mStarted = false, mWonPending = false, mWon = false, mTimeUpPending = false,
       mLost = false;
  int mPauseShade = 0;
  bool mHurryShown = false;
  sObjSprite* mSprGame = nullptr;
  SceneObjectList& HudObjects() { return mHudObjects; }

 private:
  void BuildTiles();
  SceneQuad GridQuad(int col, int row) const;
  void UpdateTimeText();
  void ShowTitle(const std::string& line1, const std::string& line2, int mode);
  void ShowMessage(const std::string& line1, const std::string& line2, int mode, float y);
  void RenderBanner(const std::string& line1, const std::string& line2, int fontId,
                    int lineHeight, int secondTop, int lineSpacing);
  void Spawn(const char* effect, float x, float y);
  void DrawTile(Kivo::Graphics* g, const BonusTile& tile, int grey);

  SceneObjectList mHudObjects;  // owned: objects of "mnTopGameBonus"
  sObjText* mTxtTimeLeft = nullptr;
  sObjProgress* mProgrTime = nullptr;
  sObjButton* mBtnHint = nullptr;
  sObjProgress* mProgrHint = nullptr;
  Kivo::DDImage* mPicture = nullptr;   // sprGame's image (table image, not owned)
  int mSavedCols = 1, mSavedRows = 1;  // the picture's cell grid before this level
  Kivo::DDImage* mCardBack = nullptr;  // borrowed from the image table
  std::unique_ptr<Kivo::DDImage> mBannerImage;  // 800 x 130 px, owned
  std::string mTyped;                           // typed-word buffer
};
