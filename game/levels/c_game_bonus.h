// CGameBonus: the bonus level screen (slot SCREEN_LEVEL) for the scene records
// "LevelBonus<location><level>". The record's root names the game: a swap puzzle
// ("translate"), a rotation puzzle ("rotate") or memory cards ("card"); "mnTopGameBonus" is
// its panel (clock, hint button and bar, menu buttons). The goal dialog, start delay, clock,
// banners, pause overlay and the win and defeat flows come from CLevelScreen, as for the
// hidden-object level.
//
// Times are seconds of the 100-updates-per-second clock; positions are window px.
// Owned by the application's screen slot; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/levels/c_level_screen.h"
#include "game/levels/countdown.h"

namespace Kivo {
class DDImage;
}  // namespace Kivo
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

class CGameBonus : public CLevelScreen {
 public:
  enum Kind { kSwap = 1, kRotate = 2, kCards = 3 };
  static constexpr float kPlayArea = 512;  // px, side of the puzzle square
  static constexpr int kMaxGrid = 16;      // tiles per row accepted from content
  static constexpr int kMaxCards = 64;

  // Builds the level record `name` and the panel "mnTopGameBonus". location, level: the
  // player's 0-based position (for the title).
  CGameBonus(GameServices& services, const std::string& name, int location, int level);
  ~CGameBonus() override;

  // The panel, then the picture's cell grid is set to the puzzle's grid (given back when
  // the level leaves its slot, or at destruction when it never did).
  void OnAttached(Kivo::WidgetManager* manager) override;
  // Gives the picture its former cell grid back before the next screen is built: a
  // restarted puzzle sets the grid again on the same table image, and must not find it
  // undone when this level is deleted after it.
  void OnLeaveSlot() override;
  void Draw(Kivo::Graphics* g) override;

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

  // [SECTION] State, public for tests
  int mKind = kSwap;
  int mNumQuad = 3;  // grid size (puzzles); cards still in play (cards)
  int mNumType = 0;
  std::vector<BonusTile> mTiles;
  BonusTile* mSelected = nullptr;
  BonusTile* mPairA = nullptr;
  BonusTile* mPairB = nullptr;
  sObjSprite* mSprGame = nullptr;

 protected:
  // A negative "_iMinut" counts as 0.
  float LevelSeconds(int minutes) const override;
  void SetupRules() override;
  // Moves the tiles, checks for the solved picture and for a turned pair of cards.
  void UpdatePlay() override;
  void PlayMouseDown(int x, int y, int clickCount) override;
  // Swap puzzle only: marks a misplaced tile and the tile in its place.
  void UseHint() override;

 private:
  void BuildTiles();
  // Hides the hint button and its refill bar (the rotation puzzle and the cards have no
  // hint).
  void HideHint();

  SceneQuad GridQuad(int col, int row) const;
  void DrawTile(Kivo::Graphics* g, const BonusTile& tile, int grey);

  // The picture's former cell grid comes back (once); mPicture is then null.
  void RestorePictureGrid();

  Kivo::DDImage* mPicture = nullptr;   // sprGame's image (table image, not owned)
  int mSavedCols = 1, mSavedRows = 1;  // the picture's cell grid before this level
  Kivo::DDImage* mCardBack = nullptr;  // borrowed from the image table
};
