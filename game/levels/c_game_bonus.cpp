// [SECTION] index: construction and set-up, tiles, update, pointer, tile operations, hint,
// drawing.
#include "game/levels/c_game_bonus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/graphics.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"

namespace {

// Passed to CLevelScreen with the panel record "mnTopGameBonus".
constexpr int kPauseShadeMax = 128;

// Corner 1 takes corner 2's position, 2 takes 3, 3 takes 4, 4 takes 1: the picture's
// top-left ends top-right, a quarter turn clockwise on screen.
void TurnClockwise(SceneQuad& q) {
  SceneQuad o = q;
  q.x1 = o.x2, q.y1 = o.y2;
  q.x2 = o.x3, q.y2 = o.y3;
  q.x3 = o.x4, q.y3 = o.y4;
  q.x4 = o.x1, q.y4 = o.y1;
}

// Three clockwise turns: the corners only change places, so the values stay exact.
void TurnCounterClockwise(SceneQuad& q) {
  for (int i = 0; i < 3; ++i) TurnClockwise(q);
}

// Per-coordinate blend: t 0 gives a and t 1 gives b. StepTile calls it with t still below 1,
// because a move ends as soon as t reaches 1.
SceneQuad Lerp(const SceneQuad& a, const SceneQuad& b, float t) {
  auto l = [t](float u, float v) { return u + (v - u) * t; };
  return {l(a.x1, b.x1), l(a.y1, b.y1), l(a.x2, b.x2), l(a.y2, b.y2),
          l(a.x3, b.x3), l(a.y3, b.y3), l(a.x4, b.x4), l(a.y4, b.y4)};
}

// Turns each corner by a radians about (cx, cy). With screen y pointing down this is
// counter-clockwise on screen: for a = π/2, a corner one px right of the centre ends one px above
// it.
void SpinAbout(SceneQuad& q, float cx, float cy, float a) {
  float c = std::cos(a), s = std::sin(a);
  auto spin = [&](float& x, float& y) {
    float dx = x - cx, dy = y - cy;
    x = cx + dx * c + dy * s;
    y = cy - dx * s + dy * c;
  };
  spin(q.x1, q.y1);
  spin(q.x2, q.y2);
  spin(q.x3, q.y3);
  spin(q.x4, q.y4);
}

// Reads the width from corners 1 to 2 and the height from corners 1 to 4, so it gives the centre
// only for an upright, unturned cell such as a swap tile.
void CellCenter(const SceneQuad& q, float& x, float& y) {
  x = q.x1 + (q.x2 - q.x1) * 0.5f;
  y = q.y1 + (q.y4 - q.y1) * 0.5f;
}

}  // namespace

// [SECTION] Construction and set-up

CGameBonus::CGameBonus(GameServices& services, const std::string& name, int location,
                       int level)
    : CLevelScreen(services, name, "mnTopGameBonus", location, level, kPauseShadeMax) {
  // "rotate" and "card" choose a kind. Any other value leaves mKind at its declared default, which
  // the swap code paths treat as kSwap.
  const std::string type = RootProperty("_sTypeFind");
  if (type == "rotate") {
    mKind = kRotate;
  } else if (type == "card") {
    mKind = kCards;
    mCardBack = GetTableImage("card_back");
    // The card face count is kept within 0..kCardImageCount. BuildTiles still draws faces from at
    // least one.
    mNumType = std::clamp(ScenePropertyInt(RootProperty("_iNumType")), 0, kCardImageCount);
  }
  mNumQuad = ScenePropertyInt(RootProperty("_iNumQuad"));
  // Only the picture modes use sprGame; card levels place cards on "card<i>" objects instead.
  if (mKind != kCards) mSprGame = dynamic_cast<sObjSprite*>(FindObject(mObjects, "sprGame"));
}

// Gives the shared image back its saved grid. Nulling mPicture makes a second call (slot leave,
// then destructor) do nothing.
void CGameBonus::RestorePictureGrid() {
  // The picture is a shared table image: its former cell grid comes back.
  if (mPicture == nullptr) return;
  mPicture->mNumCols = mSavedCols;
  mPicture->mNumRows = mSavedRows;
  mPicture = nullptr;
}

void CGameBonus::OnLeaveSlot() {
  CLevelScreen::OnLeaveSlot();
  RestorePictureGrid();
}

CGameBonus::~CGameBonus() {
  RestorePictureGrid();
  if (mCardBack != nullptr) ReleaseTableImage("card_back");
}

// Negative minutes give a zero-second clock rather than a negative one.
float CGameBonus::LevelSeconds(int minutes) const {
  return static_cast<float>(std::max(0, minutes)) * 60.0f;
}

void CGameBonus::SetupRules() {
  // A rebuilt level must not keep pointers into the old tile vector, which BuildTiles clears.
  mSelected = mPairA = mPairB = nullptr;
  BuildTiles();
}

void CGameBonus::OnAttached(Kivo::WidgetManager* manager) {
  CLevelScreen::OnAttached(manager);
  // Requiring mPicture == nullptr means the grid is saved only once; attaching again would
  // otherwise save the already-changed grid as the original.
  if (mSprGame != nullptr && mSprGame->mImage != nullptr && mPicture == nullptr &&
      mNumQuad > 0 && mNumQuad <= kMaxGrid) {
    mPicture = mSprGame->mImage;
    mSavedCols = mPicture->mNumCols;
    mSavedRows = mPicture->mNumRows;
    // Splitting the picture into mNumQuad × mNumQuad cells lets DrawTile address a tile's home
    // cell by 1-based column and row.
    mPicture->mNumCols = mNumQuad;
    mPicture->mNumRows = mNumQuad;
  }
}

// [SECTION] Tiles

SceneQuad CGameBonus::GridQuad(int col, int row) const {
  // Cells are laid out from the picture sprite's top-left corner. For mNumQuad 4, d is a quarter
  // of kPlayArea, and cell (1, 2) starts at origin + (d, 2d). The corners run top-left, top-right,
  // bottom-right, bottom-left.
  float ox = mSprGame != nullptr ? mSprGame->mQuad.x1 : 0;
  float oy = mSprGame != nullptr ? mSprGame->mQuad.y1 : 0;
  float d = kPlayArea / static_cast<float>(mNumQuad);
  float x1 = ox + static_cast<float>(col) * d, y1 = oy + static_cast<float>(row) * d;
  return {x1, y1, x1 + d, y1, x1 + d, y1 + d, x1, y1 + d};
}

void CGameBonus::BuildTiles() {
  mTiles.clear();
  if (mKind != kCards) {
    // A missing picture or an unusable grid leaves no tiles (solved at once) rather than
    // tiles that show nothing.
    if (mNumQuad <= 0 || mNumQuad > kMaxGrid || mSprGame == nullptr) {
      if (mNumQuad != 0)
        std::fprintf(stderr, "%s: no usable picture grid (sprGame, _iNumQuad %d)\n",
                     GetSceneName().c_str(), mNumQuad);
      mNumQuad = std::clamp(mNumQuad, 0, kMaxGrid);
      mTiles.clear();
      if (mKind == kRotate) HideHint();
      return;
    }
    const int n = mNumQuad * mNumQuad;
    mTiles.resize(static_cast<size_t>(n));
    // Every tile starts on its home cell; homeCol and homeRow never change afterwards and pick the
    // picture cell it shows.
    for (int i = 0; i < n; ++i) {
      BonusTile& tile = mTiles[static_cast<size_t>(i)];
      tile.homeCol = tile.col = i % mNumQuad;
      tile.homeRow = tile.row = i / mNumQuad;
      tile.quad = tile.targetQuad = GridQuad(tile.col, tile.row);
    }
    if (mKind == kSwap) {
      for (int i = 0; i < n; ++i) {
        BonusTile& a = mTiles[static_cast<size_t>(i)];
        // Each tile trades places with a random tile, possibly itself. Only col, row and the quads
        // move; the home cell stays with the tile.
        BonusTile& b = mTiles[mServices.RandomBelow(static_cast<uint32_t>(n))];
        std::swap(a.col, b.col);
        std::swap(a.row, b.row);
        a.quad = a.targetQuad = GridQuad(a.col, a.row);
        b.quad = b.targetQuad = GridQuad(b.col, b.row);
      }
    } else {
      for (BonusTile& tile : mTiles) {
        // turn 0..2 pairs with turn+1 quarter turns, so a tile is upright exactly at turn 3. For
        // example, a draw of 1 turns the quad twice, and two clockwise clicks later turn is 3 and
        // the quad has made four turns.
        tile.turn = static_cast<int>(mServices.RandomBelow(3));
        for (int k = 0; k <= tile.turn; ++k) TurnClockwise(tile.quad);
        tile.targetQuad = tile.quad;
      }
      HideHint();
    }
    return;
  }

  HideHint();
  // Clamped to kMaxCards and rounded down to even. For example, _iNumQuad 7 deals six cards and
  // hides the seventh place.
  int count = std::clamp(mNumQuad, 0, kMaxCards);
  // An odd last card could never be matched: it stays out of play (hidden).
  if (count % 2 != 0) --count;
  uint32_t faces = static_cast<uint32_t>(std::max(1, mNumType));
  int face = static_cast<int>(mServices.RandomBelow(faces));
  // Loops over all mNumQuad places so that every card object, dealt or not, is hidden; the cards
  // are drawn from mTiles instead.
  for (int i = 0; i < std::max(mNumQuad, 0); ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "card%d", i);
    sObj* place = FindObject(mObjects, name);
    if (place != nullptr) place->SetVisible(false);
    if (i >= count) continue;
    // A new face is drawn at every even index, so each consecutive pair shares one face before the
    // shuffle below.
    if (i != 0 && i % 2 == 0) face = static_cast<int>(mServices.RandomBelow(faces));
    BonusTile card;
    if (place != nullptr) {
      card.quad = card.targetQuad = card.startQuad = place->mQuad;
    } else {
      std::fprintf(stderr, "%s: missing %s, its card is left out\n", GetSceneName().c_str(), name);
      card.state = BonusTile::kGone;
    }
    card.turn = face;
    card.delay.Configure(0.5f);
    card.delay.Disarm();
    mTiles.push_back(card);
  }
  // Shuffles only the faces, in place. The places stay put, and the shuffle also spreads faces
  // over left-out cards, which the odd-count pass then handles.
  for (size_t i = 0; i < mTiles.size(); ++i)
    std::swap(mTiles[i].turn, mTiles[mServices.RandomBelow(static_cast<uint32_t>(mTiles.size()))].turn);
  // Cards still in play; a left-out card of a pair leaves its partner unmatched, so the
  // pair is taken out too.
  mNumQuad = 0;
  for (BonusTile& card : mTiles)
    if (card.state != BonusTile::kGone) ++mNumQuad;
  // The counts change as cards are removed. For example, with three live cards of one face, the
  // first is removed and the other two, now an even count, stay.
  for (size_t i = 0; i < mTiles.size(); ++i) {
    if (mTiles[i].state == BonusTile::kGone) continue;
    int same = 0;
    for (const BonusTile& other : mTiles)
      if (other.state != BonusTile::kGone && other.turn == mTiles[i].turn) ++same;
    if (same % 2 != 0) {
      mTiles[i].state = BonusTile::kGone;
      --mNumQuad;
    }
  }
}

// [SECTION] Update

void CGameBonus::UpdatePlay() {
  // Swap is solved when every tile is home and at rest; rotate when every tile has turn 3 and is
  // at rest. Cards are solved when no live card is left, so an empty mTiles wins at once.
  bool solved = true;
  for (BonusTile& tile : mTiles) {
    StepTile(tile);
    switch (mKind) {
      case kSwap:
        if (tile.col != tile.homeCol || tile.row != tile.homeRow || tile.Moving()) solved = false;
        break;
      case kRotate:
        if (tile.turn != 3 || tile.Moving()) solved = false;
        break;
      default:
        break;
    }
  }
  if (mKind == kCards && mNumQuad > 0) solved = false;
  if (solved) mWonPending = true;
  // The pair is judged only once both flips have finished, so both faces have been seen.
  if (mKind == kCards && mPairA != nullptr && mPairB != nullptr && !mPairA->Moving() &&
      !mPairB->Moving())
    CheckPair();
}

// [SECTION] Pointer

BonusTile* CGameBonus::TileAt(float x, float y) {
  // Searched from the back because later tiles are drawn on top, so the topmost one under the
  // pointer wins.
  for (size_t i = mTiles.size(); i-- > 0;)
    if (mTiles[i].state != BonusTile::kGone && PointInQuad(mTiles[i].quad, x, y)) return &mTiles[i];
  return nullptr;
}

// Returns -1 for null or for a pointer outside mTiles.
int CGameBonus::IndexOf(const BonusTile* tile) const {
  if (tile == nullptr || mTiles.empty() || tile < mTiles.data() ||
      tile >= mTiles.data() + mTiles.size())
    return -1;
  return static_cast<int>(tile - mTiles.data());
}

void CGameBonus::PlayMouseDown(int x, int y, int clickCount) {
  // The panel record gets the click first; a tile is still looked up afterwards.
  CBaseMenu::MouseDown(x, y, clickCount);
  BonusTile* tile = TileAt(static_cast<float>(x), static_cast<float>(y));
  if (tile == nullptr) return;
  if (clickCount > 0) {
    if (mKind == kSwap) {
      // Tiles already home or still moving can't be picked. A second click on the picked tile
      // drops it.
      if (tile->Moving() || (tile->col == tile->homeCol && tile->row == tile->homeRow)) return;
      if (mSelected == nullptr) {
        mSelected = tile;
      } else if (mSelected == tile) {
        mSelected = nullptr;
      } else {
        BonusTile* other = mSelected;
        SceneQuad tileQuad = tile->quad, otherQuad = other->quad;
        std::swap(tile->col, other->col);
        std::swap(tile->row, other->row);
        StartMove(*tile, otherQuad);
        StartMove(*other, tileQuad);
        // Keeping the pair lets Draw paint both moving tiles again above the grid.
        mPairA = other;
        mPairB = tile;
        mSelected = nullptr;
      }
    } else if (mKind == kRotate) {
      RotateTile(*tile, true);
    } else if (mKind == kCards) {
      // A card click is ignored while that card moves, while two cards are already up, or when it
      // is the first card again.
      if (tile->Moving() || mPairB != nullptr || tile == mPairA) return;
      if (mPairA == nullptr) mPairA = tile;
      else mPairB = tile;
      FlipCard(*tile);
      mServices.PlayGameSound(SOUND_CARD_FLIP);
    }
  } else if (clickCount < 0 && mKind == kRotate) {
    RotateTile(*tile, false);
  }
}

// [SECTION] Tile operations

void CGameBonus::StartMove(BonusTile& tile, const SceneQuad& target) {
  tile.t = 0;
  tile.halfDone = false;
  tile.targetQuad = target;
  tile.startQuad = tile.quad;
  // speed is the share of the move per update. For example, corner 4 travelling 80 px at k 8 gives
  // speed 0.1, so the move takes ten updates.
  const float k = mKind == kCards ? 1.5f : 8.0f;  // px per update travelled by corner 4
  float distance = std::hypot(target.x4 - tile.quad.x4, target.y4 - tile.quad.y4);
  // A move of no length ends on the next step instead of dividing by zero.
  tile.speed = distance > 0.001f ? k / distance : 1.0f;
  tile.state = BonusTile::kMoving;
  // The pivot is the midpoint of the 1–3 diagonal, the tile's centre, which a later vanish spins
  // about.
  tile.pivotX = tile.quad.x1 + (tile.quad.x3 - tile.quad.x1) * 0.5f;
  tile.pivotY = tile.quad.y1 + (tile.quad.y3 - tile.quad.y1) * 0.5f;
}

void CGameBonus::StepTile(BonusTile& tile) {
  // An armed delay (0.5 s, after a failed pair) holds the card face-up before it flips back.
  tile.delay.Tick();
  if (!tile.Moving() || tile.delay.Running()) return;
  tile.quad = Lerp(tile.startQuad, tile.targetQuad, tile.t);
  if (tile.state == BonusTile::kVanishing) {
    tile.alpha = std::clamp(255 - static_cast<int>(tile.t * 255.0f), 0, 255);
    // Spinning both end quads 0.15 rad per update makes the shrinking card also whirl as it fades.
    SpinAbout(tile.targetQuad, tile.pivotX, tile.pivotY, 0.15f);
    SpinAbout(tile.startQuad, tile.pivotX, tile.pivotY, 0.15f);
    Spawn("son", tile.quad.x1, tile.quad.y1);
    Spawn("son", tile.quad.x2, tile.quad.y2);
    Spawn("son", tile.quad.x3, tile.quad.y3);
    Spawn("son", tile.quad.x4, tile.quad.y4);
  }
  tile.t += tile.speed;
  // A flip ends at the corner-swapped quad and reaches zero width at t 0.5, so the face swaps
  // there, when neither side shows.
  if (mKind == kCards && tile.state == BonusTile::kMoving && tile.t >= 0.5f && !tile.halfDone) {
    tile.halfDone = true;
    tile.faceUp = !tile.faceUp;
    return;
  }
  if (tile.t < 1.0f) return;
  if (tile.state == BonusTile::kVanishing) {
    tile.state = BonusTile::kGone;
    // For cards, mNumQuad counts live cards; reaching 0 lets UpdatePlay report a win.
    mNumQuad = std::max(0, mNumQuad - 1);
  } else {
    tile.state = BonusTile::kResting;
  }
  tile.quad = tile.targetQuad;
  // A swap tile arriving on its home cell plays the find sound and sends particles from its
  // centre.
  if (mKind == kSwap && tile.col == tile.homeCol && tile.row == tile.homeRow) {
    mServices.PlayGameSound(SOUND_FIND);
    float cx = 0, cy = 0;
    CellCenter(tile.quad, cx, cy);
    Spawn("platefly", cx, cy);
  }
  tile.halfDone = false;
}

void CGameBonus::RotateTile(BonusTile& tile, bool clockwise) {
  if (clockwise) {
    // turn wraps within 0..3 and follows the target's quarter turns, so a turn of 3 always means
    // upright.
    tile.turn = tile.turn >= 3 ? 0 : tile.turn + 1;
    TurnClockwise(tile.targetQuad);
  } else {
    tile.turn = tile.turn <= 0 ? 3 : tile.turn - 1;
    TurnCounterClockwise(tile.targetQuad);
  }
  SceneQuad target = tile.targetQuad;
  StartMove(tile, target);
}

void CGameBonus::FlipCard(BonusTile& tile) {
  SceneQuad target = tile.quad;
  // Swapping the left and right corners mirrors the card about its vertical centre line; StartMove
  // then interpolates toward that.
  std::swap(target.x1, target.x2);
  std::swap(target.y1, target.y2);
  std::swap(target.x3, target.x4);
  std::swap(target.y3, target.y4);
  StartMove(tile, target);
}

void CGameBonus::CheckPair() {
  if (mPairA == nullptr || mPairB == nullptr) return;
  if (mPairA->turn == mPairB->turn) {
    mServices.PlayGameSound(SOUND_FIND);
    for (BonusTile* card : {mPairA, mPairB}) {
      const SceneQuad& q = card->quad;
      SceneQuad target;
      // The target is the middle fifth of both diagonals, 0.4 to 0.6, so each matched card shrinks
      // to its centre.
      target.x1 = q.x1 + (q.x3 - q.x1) * 0.4f, target.y1 = q.y1 + (q.y3 - q.y1) * 0.4f;
      target.x3 = q.x1 + (q.x3 - q.x1) * 0.6f, target.y3 = q.y1 + (q.y3 - q.y1) * 0.6f;
      target.x4 = q.x4 + (q.x2 - q.x4) * 0.4f, target.y4 = q.y4 + (q.y2 - q.y4) * 0.4f;
      target.x2 = q.x4 + (q.x2 - q.x4) * 0.6f, target.y2 = q.y4 + (q.y2 - q.y4) * 0.6f;
      StartMove(*card, target);
      card->state = BonusTile::kVanishing;
      float distance = std::hypot(target.x4 - card->quad.x4, target.y4 - card->quad.y4);
      // Replaces StartMove's speed so corner 4 travels 1 px per update instead of 1.5.
      card->speed = distance > 0.001f ? 1.0f / distance : 1.0f;
    }
  } else {
    for (BonusTile* card : {mPairA, mPairB}) {
      // Armed before the flip, so the mismatched pair stays visible for the delay and then turns
      // back.
      card->delay.Arm();
      FlipCard(*card);
    }
  }
  mPairA = mPairB = nullptr;
}

// [SECTION] Hint

void CGameBonus::HideHint() {
  // The refill bar belongs to the button: showing it alone would promise a hint that never
  // comes.
  if (mBtnHint != nullptr) mBtnHint->SetVisible(false);
  if (mProgrHint != nullptr) mProgrHint->SetVisible(false);
}

void CGameBonus::UseHint() {
  // Hints exist only for swap levels, only during play, and only once the recharge timer has run
  // out.
  if (mKind != kSwap || mWon || mLost || mHintTimer.Running()) return;
  mServices.PlayGameSound(SOUND_HINT_USE);
  if (mBtnHint != nullptr) {
    mBtnHint->mState = sObjButton::kDisabled;
    mBtnHint->mAlpha = 100;
  }
  // The recharge starts even if no misplaced tile is found.
  mHintTimer.Arm();
  auto home = [](const BonusTile& t) { return t.col == t.homeCol && t.row == t.homeRow; };
  const BonusTile* a = nullptr;
  for (const BonusTile& t : mTiles)
    if (t.state == BonusTile::kResting && !home(t)) {
      a = &t;
      break;
    }
  if (a == nullptr) return;
  for (const BonusTile& b : mTiles)
    if (b.state == BonusTile::kResting && b.homeCol == a->col && b.homeRow == a->row) {
      float x = 0, y = 0;
      CellCenter(a->quad, x, y);
      Spawn("recolor", x, y);
      CellCenter(b.quad, x, y);
      Spawn("recolor", x, y);
      break;
    }
}

// [SECTION] Drawing

void CGameBonus::DrawTile(Kivo::Graphics* g, const BonusTile& tile, int grey) {
  if (mPicture == nullptr) return;
  // grey tints the whole cell; 150 darkens tiles that are not yet home.
  g->SetColorARGB(255, grey, grey, grey);
  Kivo::FPoint corners[4];
  tile.quad.GetCorners(corners);
  // The grid set in OnAttached is 1-based, hence the +1.
  g->DrawQuadCellPerspective(mPicture, corners, tile.homeCol + 1, tile.homeRow + 1);
}

void CGameBonus::Draw(Kivo::Graphics* g) {
  BeginLevelDraw(g);
  for (auto& object : mObjects) object->Draw(g);
  for (auto& object : mHudObjects) object->Draw(g);
  if (mKind == kCards) {
    for (const BonusTile& card : mTiles) {
      if (card.state == BonusTile::kGone) continue;
      Kivo::DDImage* image =
          card.faceUp ? mServices.GetCardImage(card.turn) : mCardBack;
      if (image == nullptr) continue;
      g->SetColorARGB(std::clamp(card.alpha, 0, 255), 255, 255, 255);
      Kivo::FPoint corners[4];
      card.quad.GetCorners(corners);
      g->DrawQuadCellPerspective(image, corners, 1, 1);
    }
  } else {
    for (const BonusTile& tile : mTiles) {
      bool home = tile.col == tile.homeCol && tile.row == tile.homeRow && !tile.Moving();
      // Rotate tiles always draw at full brightness; swap tiles do so only when home and at rest.
      DrawTile(g, tile, mKind == kRotate || home ? 255 : 150);
    }
    if (mSelected != nullptr) {
      const SceneQuad& q = mSelected->quad;
      g->SetColorARGB(255, 200, 200, 20);
      int x1 = static_cast<int>(q.x1), y1 = static_cast<int>(q.y1);
      // The yellow frame is filled first and the tile redrawn over it, so only a border around the
      // picked tile shows.
      g->FillRectPerspective(x1 - 3, y1 - 3, static_cast<int>(q.x2) - x1 + 8,
                             static_cast<int>(q.y4) - y1 + 8);
      DrawTile(g, *mSelected, 255);
    }
    // Drawn last so the two swapping tiles pass over the grid instead of under it.
    for (BonusTile* pair : {mPairA, mPairB})
      if (pair != nullptr && pair->Moving()) DrawTile(g, *pair, 150);
  }
  DrawBanner(g);
  // Colorising is switched off before the particles so the tile tints don't carry over to them.
  g->SetColorizeImages(false);
  DrawParticles(g);
  QueuePauseOverlay();
}
