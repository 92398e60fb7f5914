// [SECTION] index: construction and set-up, tiles, update, pointer and keys, tile
// operations, hint and panel buttons, end of level, banners, drawing.
#include "game/gameplay/c_game_bonus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app/display/dd_interface.h"
#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_manager.h"
#include "game/gameplay/game_app.h"
#include "game/gameplay/level_common.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/screens/text_banner.h"

namespace {

constexpr int kBannerWidth = 800;   // px
constexpr int kBannerHeight = 130;  // px
constexpr size_t kTypedLimit = 64;  // bytes kept of the typed-word buffer

std::string Text(const std::string& key) { return GetText(key); }

// Corner 1 takes corner 2's position, 2 takes 3, 3 takes 4, 4 takes 1: the picture's
// top-left ends top-right, a quarter turn clockwise on screen.
void TurnClockwise(SceneQuad& q) {
  SceneQuad o = q;
  q.x1 = o.x2, q.y1 = o.y2;
  q.x2 = o.x3, q.y2 = o.y3;
  q.x3 = o.x4, q.y3 = o.y4;
  q.x4 = o.x1, q.y4 = o.y1;
}

void TurnCounterClockwise(SceneQuad& q) {
  SceneQuad o = q;
  q.x1 = o.x4, q.y1 = o.y4;
  q.x4 = o.x3, q.y4 = o.y3;
  q.x3 = o.x2, q.y3 = o.y2;
  q.x2 = o.x1, q.y2 = o.y1;
}

SceneQuad Lerp(const SceneQuad& a, const SceneQuad& b, float t) {
  auto l = [t](float u, float v) { return u + (v - u) * t; };
  return {l(a.x1, b.x1), l(a.y1, b.y1), l(a.x2, b.x2), l(a.y2, b.y2),
          l(a.x3, b.x3), l(a.y3, b.y3), l(a.x4, b.x4), l(a.y4, b.y4)};
}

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

void CellCenter(const SceneQuad& q, float& x, float& y) {
  x = q.x1 + (q.x2 - q.x1) * 0.5f;
  y = q.y1 + (q.y4 - q.y1) * 0.5f;
}

int PlayTime() { return gGameApp != nullptr ? gGameApp->GetPlayTimeMs() : 0; }

uint32_t RandomBelow(uint32_t n) { return gGameApp != nullptr ? gGameApp->Random().Random(n) : 0; }

}  // namespace

// [SECTION] Construction and set-up

CGameBonus::CGameBonus(const std::string& name, int location, int level) : CBaseMenu(name) {
  // Every timer starts disarmed, so nothing fires before Setup configures and arms it; only the
  // start delay gets its length here, 2 s.
  for (Countdown* c : {&mLevelTimer, &mHintTimer, &mStartDelay, &mWinDelay, &mDefeatDelay})
    c->Disarm();
  mStartDelay.Configure(2);
  // The application's play clock restarts with each level; Update adds 10 ms per played update and
  // the win hands the total to FinishWonLevel.
  if (gGameApp != nullptr) gGameApp->SetPlayTimeMs(0);

  LoadScene("mnTopGameBonus", mHudObjects);
  mTxtTimeLeft = dynamic_cast<sObjText*>(FindObject(mHudObjects, "txtTimeLeft"));
  mProgrTime = dynamic_cast<sObjProgress*>(FindObject(mHudObjects, "progrTime"));
  mBtnHint = dynamic_cast<sObjButton*>(FindObject(mHudObjects, "btnHint"));
  mProgrHint = dynamic_cast<sObjProgress*>(FindObject(mHudObjects, "progrHint"));
  if (mProgrHint != nullptr) mProgrHint->SetValue(1.0f);

  // The level's settings are read as properties of the first scene object; with no objects every
  // property reads as an empty string.
  const sObj* root = mObjects.empty() ? nullptr : mObjects.front().get();
  auto property = [root](const char* key) -> std::string {
    return root != nullptr ? root->GetProperty(key) : std::string();
  };
  const std::string type = property("_sTypeFind");
  if (type == "rotate") {
    mKind = kRotate;
  } else if (type == "card") {
    mKind = kCards;
    mCardBack = GetTableImage("card_back");
    // The number of card faces is kept within 0..kCardImageCount; BuildTiles treats 0 as one face.
    mNumType = std::clamp(ScenePropertyInt(property("_iNumType")), 0, kCardImageCount);
  }
  mNumQuad = ScenePropertyInt(property("_iNumQuad"));
  const std::string textKey = property("_keyText");
  if (!textKey.empty()) mLevelText = Text(textKey);
  // Card levels draw no picture, so mSprGame stays null for them and OnAttached never switches a
  // picture grid.
  if (mKind != kCards) mSprGame = dynamic_cast<sObjSprite*>(FindObject(mObjects, "sprGame"));

  mBannerImage = std::make_unique<Kivo::DDImage>(
      gGameApp, gGameApp != nullptr ? gGameApp->GetDisplay() : nullptr);
  mBannerImage->Create(kBannerWidth, kBannerHeight);
  char line1[128], line2[128];
  // location and level are 0-based, so the title shows them plus one: location 0, level 2 gives
  // the numbers 1 and 3.
  std::snprintf(line1, sizeof(line1), "%s %d", Text("article").c_str(), location + 1);
  std::snprintf(line2, sizeof(line2), "%s %d", Text("episode").c_str(), level + 1);
  ShowTitle(line1, line2, TextBanner::kFadeOut);
  Spawn("magicrain2", 100, 50);
  mPauseShade = 0;
}

CGameBonus::~CGameBonus() {
  ResetParticles();
  // The text banner is shared by screens, so it is stopped only while it still shows this level's
  // image, which is freed with mBannerImage.
  if (GetTextBanner().GetImage() == mBannerImage.get()) GetTextBanner().Stop();
  DestroySceneObjects(mHudObjects);
  // The picture is a shared table image: its former cell grid comes back.
  if (mPicture != nullptr) {
    mPicture->mNumCols = mSavedCols;
    mPicture->mNumRows = mSavedRows;
  }
  if (mCardBack != nullptr) ReleaseTableImage("card_back");
}

// Configures the end, clock and hint timers, resets the play flags and the selection, builds the
// tiles, then arms the start delay and the level clock. It must run after construction, since the
// tiles need the scene objects and the panel buttons found there.
void CGameBonus::Setup() {
  const sObj* root = mObjects.empty() ? nullptr : mObjects.front().get();
  int minutes = root != nullptr ? ScenePropertyInt(root->GetProperty("_iMinut")) : 0;
  mWinDelay.Configure(3, [this] { OnWinDelayOver(); });
  mDefeatDelay.Configure(3, [this] { OnDefeatDelayOver(); });
  // A missing or negative _iMinut gives a zero-length clock, which Update sees at 60 s or less
  // left, so the hurry banner shows at once.
  mLevelTimer.Configure(static_cast<float>(std::max(0, minutes)) * 60.0f, [this] { OnTimeUp(); });
  mHintTimer.Configure(60, [this] { OnHintRecharged(); });
  mStarted = mPaused = mWon = mLost = mTimeUpPending = mWonPending = false;
  mSelected = mPairA = mPairB = nullptr;
  mTyped.clear();
  BuildTiles();
  mStarted = true;
  mStartDelay.Arm();
  mLevelTimer.Arm();
  mLevelState = kGoalPending;
  mHurryShown = false;
  if (gGameApp != nullptr) gGameApp->PlayLevelMusic();
}

void CGameBonus::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  for (size_t i = 0; i < mHudObjects.size(); ++i) {
    sObj* object = mHudObjects[i].get();
    object->SetIndex(static_cast<int>(i));
    object->SetListener(this);
    object->Activate();
  }
  // The guard on mPicture makes the switch happen once, so a second attach cannot overwrite the
  // saved grid with the level's own.
  if (mSprGame != nullptr && mSprGame->mImage != nullptr && mPicture == nullptr &&
      mNumQuad > 0 && mNumQuad <= kMaxGrid) {
    mPicture = mSprGame->mImage;
    mSavedCols = mPicture->mNumCols;
    mSavedRows = mPicture->mNumRows;
    // The shared picture is cut into mNumQuad x mNumQuad cells so DrawTile can address one cell
    // per tile; the destructor restores the saved grid.
    mPicture->mNumCols = mNumQuad;
    mPicture->mNumRows = mNumQuad;
  }
}

// [SECTION] Tiles

SceneQuad CGameBonus::GridQuad(int col, int row) const {
  // Cells are kPlayArea / mNumQuad px squares counted from the sprite's top-left corner, with
  // corners clockwise from top-left. With mNumQuad 4 and column 2, row 1, x1 = ox + 2d and y1 = oy
  // + d.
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
      if (mKind == kRotate && mBtnHint != nullptr) mBtnHint->SetVisible(false);
      return;
    }
    const int n = mNumQuad * mNumQuad;
    mTiles.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      BonusTile& tile = mTiles[static_cast<size_t>(i)];
      // Tile i starts at home: with mNumQuad 3, tile 5 is column 2, row 1. homeCol and homeRow
      // never change later and pick the picture cell the tile shows.
      tile.homeCol = tile.col = i % mNumQuad;
      tile.homeRow = tile.row = i / mNumQuad;
      tile.quad = tile.targetQuad = GridQuad(tile.col, tile.row);
    }
    if (mKind == kSwap) {
      // Each tile trades its position with one picked at random, possibly itself; a tile can land
      // back home and is then already solved.
      for (int i = 0; i < n; ++i) {
        BonusTile& a = mTiles[static_cast<size_t>(i)];
        BonusTile& b = mTiles[RandomBelow(static_cast<uint32_t>(n))];
        std::swap(a.col, b.col);
        std::swap(a.row, b.row);
        a.quad = a.targetQuad = GridQuad(a.col, a.row);
        b.quad = b.targetQuad = GridQuad(b.col, b.row);
      }
    } else {
      for (BonusTile& tile : mTiles) {
        // turn is 0..2 and the quad is turned turn + 1 quarter turns, so no tile starts upright.
        // Reaching turn 3 means four quarter turns in all: a tile with turn 1 starts two turns off
        // and needs two clockwise clicks.
        tile.turn = static_cast<int>(RandomBelow(3));
        for (int k = 0; k <= tile.turn; ++k) TurnClockwise(tile.quad);
        tile.targetQuad = tile.quad;
      }
      if (mBtnHint != nullptr) mBtnHint->SetVisible(false);
    }
    return;
  }

  if (mBtnHint != nullptr) mBtnHint->SetVisible(false);
  // At most kMaxCards cards; mNumQuad is reused here as the card count and later as the count of
  // cards still in play.
  int count = std::clamp(mNumQuad, 0, kMaxCards);
  // An odd last card could never be matched: it stays out of play (hidden).
  if (count % 2 != 0) --count;
  uint32_t faces = static_cast<uint32_t>(std::max(1, mNumType));
  int face = static_cast<int>(RandomBelow(faces));
  // Every card placeholder is hidden, also those past count, because the cards are drawn as tiles
  // in Draw.
  for (int i = 0; i < std::max(mNumQuad, 0); ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "card%d", i);
    sObj* place = FindObject(mObjects, name);
    if (place != nullptr) place->SetVisible(false);
    if (i >= count) continue;
    // Cards 0 and 1 share a face, 2 and 3 get a new random face, and so on, so faces come in pairs
    // before the shuffle below.
    if (i != 0 && i % 2 == 0) face = static_cast<int>(RandomBelow(faces));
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
  // Only the faces are shuffled, placeholders keep their order; left-out cards take part too, so
  // the pairing checked next is done on in-play cards.
  for (size_t i = 0; i < mTiles.size(); ++i)
    std::swap(mTiles[i].turn, mTiles[RandomBelow(static_cast<uint32_t>(mTiles.size()))].turn);
  // Cards still in play; a left-out card of a pair leaves its partner unmatched, so the
  // pair is taken out too.
  mNumQuad = 0;
  for (BonusTile& card : mTiles)
    if (card.state != BonusTile::kGone) ++mNumQuad;
  // Marking one card of an odd face group makes that group even, so later cards of it are kept:
  // three in-play cards of one face lose the first one met and keep two.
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

void CGameBonus::UpdateTimeText() {
  // A negative remainder shows as 0; "%.2u" pads to two digits, so 125 s reads "02 : 05".
  float remaining = std::max(0.0f, mLevelTimer.remaining);
  unsigned seconds = static_cast<unsigned>(remaining);
  if (mTxtTimeLeft != nullptr) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2u : %.2u", seconds / 60, seconds % 60);
    mTxtTimeLeft->mText = text;
  }
  // The time bar runs from 1 down to 0; a zero-length clock leaves the bar as it was.
  if (mProgrTime != nullptr && mLevelTimer.total != 0)
    mProgrTime->SetValue(remaining / mLevelTimer.total);
}

void CGameBonus::Update() {
  CBaseMenu::Update();
  // While paused the black shade rises by 4 per update to 128, and after the pause it falls by 4
  // per update before play resumes, so all timers stay frozen for those updates too.
  if (mPaused) {
    if (mPauseShade < 128) mPauseShade += 4;
    MarkDirty();
    return;
  }
  if (mPauseShade > 0) {
    mPauseShade = std::max(0, mPauseShade - 4);
    MarkDirty();
    return;
  }
  for (size_t i = 0; i < mHudObjects.size(); ++i) mHudObjects[i]->Update(mUpdateCnt);
  // The goal dialog opens only once any fade has finished. The dialog changes mLevelState through
  // LevelLink, so the state becomes kDialogOpen only if Show did not already change it.
  if (mLevelState == kGoalPending) {
    CFade* fade = gGameApp != nullptr ? gGameApp->GetFade() : nullptr;
    if (fade == nullptr || fade->IsFinished()) {
      auto* dialog = new CDialogGame("dlgGame", kDialogGameId, LevelLink{this, &mLevelState},
                                     mLevelText);
      dialog->mOfferTutorial = true;
      dialog->Show();
      if (mLevelState == kGoalPending) mLevelState = kDialogOpen;
    }
  }
  // Everything below runs only in play: timers, banner, particles and the tile moves stop while a
  // dialog is open.
  if (mLevelState != kPlaying) return;

  // One update is 10 ms of the 100-updates-per-second clock.
  if (gGameApp != nullptr) gGameApp->SetPlayTimeMs(PlayTime() + 10);
  mLevelTimer.FiringTick();
  UpdateTimeText();
  mHintTimer.FiringTick();
  if (mHintTimer.Running() && mProgrHint != nullptr)
    mProgrHint->SetValue(1.0f - mHintTimer.remaining / mHintTimer.total);
  mDefeatDelay.FiringTick();
  mWinDelay.FiringTick();
  GetTextBanner().Update(mUpdateCnt);
  UpdateParticles();
  MarkDirty();
  // After a win or defeat the end timers above still tick, so their callbacks fire, but no tile
  // moves and no new clicks are judged.
  if (!mStarted || mWon || mLost) return;

  mStartDelay.Tick();
  if (!mHurryShown && mLevelTimer.remaining <= 60) {
    ShowMessage(Text("last_minut"), Text("hurry_up"), TextBanner::kFadeOut, 40);
    mHurryShown = true;
  }
  if (mStartDelay.Running()) return;

  // Swap levels are solved when every tile is home and at rest, rotate levels when every tile has
  // turn 3 and is at rest. With no tiles the loop leaves solved true, so the level is won once the
  // start delay ends.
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
  // Card levels are won only when mNumQuad, the count of cards not yet gone, reaches 0.
  if (mKind == kCards && mNumQuad > 0) solved = false;
  if (solved) mWonPending = true;
  // A flipped pair is judged only after both cards finish turning, so the second face has been
  // seen.
  if (mKind == kCards && mPairA != nullptr && mPairB != nullptr && !mPairA->Moving() &&
      !mPairB->Moving())
    CheckPair();

  // A win is checked before the time-up flag, so solving in the same update as the clock ends
  // still counts as won.
  if (mWonPending) {
    mWon = true;
    mWinDelay.Arm();
    if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_LEVELUP);
    ShowTitle(Text("level_up"), Text("congra"), TextBanner::kFadeOut);
    Spawn("magicrain3", 100, 50);
    return;
  }
  if (mTimeUpPending) {
    mLost = true;
    mDefeatDelay.Arm();
    if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_DEFEAT);
    ShowTitle(Text("no_time"), Text("repeat_game"), 0);
  }
}

// [SECTION] Pointer and keys

BonusTile* CGameBonus::TileAt(float x, float y) {
  // The search runs from the last tile to the first because later tiles are drawn on top; gone
  // cards cannot be hit.
  for (size_t i = mTiles.size(); i-- > 0;)
    if (mTiles[i].state != BonusTile::kGone && PointInQuad(mTiles[i].quad, x, y)) return &mTiles[i];
  return nullptr;
}

int CGameBonus::IndexOf(const BonusTile* tile) const {
  // Returns the tile's position in mTiles, or -1 for null or for a pointer outside the vector's
  // storage.
  if (tile == nullptr || mTiles.empty() || tile < mTiles.data() ||
      tile >= mTiles.data() + mTiles.size())
    return -1;
  return static_cast<int>(tile - mTiles.data());
}

void CGameBonus::MouseDown(int x, int y, int clickCount) {
  MarkDirty();
  sObj* panelRoot = mHudObjects.empty() ? nullptr : mHudObjects.front().get();
  // The panel objects get the click first only while the panel root has an active child; an object
  // that takes the click ends handling here.
  if (panelRoot != nullptr && panelRoot->mActiveChild != nullptr) {
    for (auto& object : mHudObjects)
      if (object->MouseDown(x, y, clickCount)) return;
  }
  if (!mStarted || mWon || mLost || mStartDelay.Running() || mLevelState != kPlaying) return;
  CBaseMenu::MouseDown(x, y, clickCount);
  BonusTile* tile = TileAt(static_cast<float>(x), static_cast<float>(y));
  if (tile == nullptr) return;
  if (clickCount > 0) {
    if (mKind == kSwap) {
      // Moving tiles and tiles already home cannot be selected, so a placed piece stays placed.
      if (tile->Moving() || (tile->col == tile->homeCol && tile->row == tile->homeRow)) return;
      if (mSelected == nullptr) {
        mSelected = tile;
      } else if (mSelected == tile) {
        mSelected = nullptr;
      } else {
        BonusTile* other = mSelected;
        // The quads are copied before the swap so each tile moves to the other's current place.
        // The pair is kept so Draw paints both over the other tiles while they move.
        SceneQuad tileQuad = tile->quad, otherQuad = other->quad;
        std::swap(tile->col, other->col);
        std::swap(tile->row, other->row);
        StartMove(*tile, otherQuad);
        StartMove(*other, tileQuad);
        mPairA = other;
        mPairB = tile;
        mSelected = nullptr;
      }
    } else if (mKind == kRotate) {
      RotateTile(*tile, true);
    } else if (mKind == kCards) {
      // A third card is refused until CheckPair clears the pair, and clicking the first card again
      // does nothing.
      if (tile->Moving() || mPairB != nullptr || tile == mPairA) return;
      if (mPairA == nullptr) mPairA = tile;
      else mPairB = tile;
      FlipCard(*tile);
      if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_CARD_FLIP);
    }
  } else if (clickCount < 0 && mKind == kRotate) {
    RotateTile(*tile, false);
  }
}

void CGameBonus::MouseUp(int x, int y, int clickCount) {
  MarkDirty();
  sObj* panelRoot = mHudObjects.empty() ? nullptr : mHudObjects.front().get();
  if (panelRoot != nullptr && panelRoot->mActiveChild != nullptr) {
    for (auto& object : mHudObjects)
      if (object->MouseUp(x, y, clickCount)) return;
  }
  CBaseMenu::MouseUp(x, y, clickCount);
}

void CGameBonus::MouseMove(int x, int y) {
  CBaseMenu::MouseMove(x, y);
  // Each panel object gets the move and a leave test, so hover states end when the pointer leaves
  // them.
  for (auto& object : mHudObjects) {
    object->MouseMove(x, y);
    object->MouseLeave(x, y);
  }
}

void CGameBonus::MouseDrag(int x, int y) { CBaseMenu::MouseDrag(x, y); }

void CGameBonus::KeyChar(char character) {
  CBaseMenu::KeyChar(character);
  mTyped.push_back(character);
  // The buffer keeps only the last kTypedLimit bytes, dropping the oldest.
  if (mTyped.size() > kTypedLimit) mTyped.erase(0, mTyped.size() - kTypedLimit);
  static const std::string kWord = "gorpy";
  // When the buffer ends with kWord the level is marked won and the win delay armed, without sound
  // or banner; the buffer is emptied so the same letters cannot match again.
  if (mTyped.size() >= kWord.size() &&
      mTyped.compare(mTyped.size() - kWord.size(), kWord.size(), kWord) == 0) {
    mTyped.clear();
    if (mWon || mLost) return;
    mWon = true;
    mWinDelay.Arm();
  }
}

// [SECTION] Tile operations

void CGameBonus::StartMove(BonusTile& tile, const SceneQuad& target) {
  // Moves run on t from 0 to 1 between startQuad and targetQuad, with speed as the part of t added
  // per update.
  tile.t = 0;
  tile.halfDone = false;
  tile.targetQuad = target;
  tile.startQuad = tile.quad;
  const float k = mKind == kCards ? 1.5f : 8.0f;  // px per update travelled by corner 4
  // Speed is set so corner 4 travels k px per update: 80 px at 8 px per update gives speed 0.1,
  // ten updates.
  float distance = std::hypot(target.x4 - tile.quad.x4, target.y4 - tile.quad.y4);
  // A move of no length ends on the next step instead of dividing by zero.
  tile.speed = distance > 0.001f ? k / distance : 1.0f;
  tile.state = BonusTile::kMoving;
  // The pivot is the midpoint of the diagonal from corner 1 to corner 3, the tile's centre for a
  // square.
  tile.pivotX = tile.quad.x1 + (tile.quad.x3 - tile.quad.x1) * 0.5f;
  tile.pivotY = tile.quad.y1 + (tile.quad.y3 - tile.quad.y1) * 0.5f;
}

void CGameBonus::StepTile(BonusTile& tile) {
  // While the tile's delay runs the move waits; mismatched cards use this to stay face up for 0.5
  // s before turning back.
  tile.delay.Tick();
  if (!tile.Moving() || tile.delay.Running()) return;
  // The quad is taken at t before t grows, so the first step shows startQuad and the last lands
  // exactly on targetQuad below.
  tile.quad = Lerp(tile.startQuad, tile.targetQuad, tile.t);
  if (tile.state == BonusTile::kVanishing) {
    tile.alpha = std::clamp(255 - static_cast<int>(tile.t * 255.0f), 0, 255);
    // A vanishing card spins both ends of its path about the pivot by 0.15 rad per update, so it
    // turns as it shrinks and fades with t.
    SpinAbout(tile.targetQuad, tile.pivotX, tile.pivotY, 0.15f);
    SpinAbout(tile.startQuad, tile.pivotX, tile.pivotY, 0.15f);
    Spawn("son", tile.quad.x1, tile.quad.y1);
    Spawn("son", tile.quad.x2, tile.quad.y2);
    Spawn("son", tile.quad.x3, tile.quad.y3);
    Spawn("son", tile.quad.x4, tile.quad.y4);
  }
  tile.t += tile.speed;
  // FlipCard mirrors corners 1 and 2 and corners 3 and 4, so at t 0.5 the quad has zero width; the
  // face changes there, where the change cannot be seen.
  if (mKind == kCards && tile.state == BonusTile::kMoving && tile.t >= 0.5f && !tile.halfDone) {
    tile.halfDone = true;
    tile.faceUp = !tile.faceUp;
    return;
  }
  if (tile.t < 1.0f) return;
  if (tile.state == BonusTile::kVanishing) {
    // A vanished card leaves play, and mNumQuad reaching 0 wins a card level.
    tile.state = BonusTile::kGone;
    mNumQuad = std::max(0, mNumQuad - 1);
  } else {
    tile.state = BonusTile::kResting;
  }
  tile.quad = tile.targetQuad;
  // A swap tile that comes to rest on its home cell plays the find sound and an effect at its
  // centre.
  if (mKind == kSwap && tile.col == tile.homeCol && tile.row == tile.homeRow) {
    if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_FIND);
    float cx = 0, cy = 0;
    CellCenter(tile.quad, cx, cy);
    Spawn("platefly", cx, cy);
  }
  tile.halfDone = false;
}

void CGameBonus::RotateTile(BonusTile& tile, bool clockwise) {
  if (clockwise) {
    // turn wraps within 0..3.
    tile.turn = tile.turn >= 3 ? 0 : tile.turn + 1;
    // The turn is added to targetQuad, not to the current quad, so clicks made during a turn add
    // up instead of being lost.
    TurnClockwise(tile.targetQuad);
  } else {
    tile.turn = tile.turn <= 0 ? 3 : tile.turn - 1;
    TurnCounterClockwise(tile.targetQuad);
  }
  SceneQuad target = tile.targetQuad;
  StartMove(tile, target);
}

void CGameBonus::FlipCard(BonusTile& tile) {
  // The target is the current quad mirrored left to right: corner 1 swaps with 2 and corner 3 with
  // 4.
  SceneQuad target = tile.quad;
  std::swap(target.x1, target.x2);
  std::swap(target.y1, target.y2);
  std::swap(target.x3, target.x4);
  std::swap(target.y3, target.y4);
  StartMove(tile, target);
}

void CGameBonus::CheckPair() {
  if (mPairA == nullptr || mPairB == nullptr) return;
  // Cards match when their face index, kept in turn, is the same.
  if (mPairA->turn == mPairB->turn) {
    if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_FIND);
    for (BonusTile* card : {mPairA, mPairB}) {
      const SceneQuad& q = card->quad;
      SceneQuad target;
      // Each corner goes 40% or 60% along a diagonal, so the target is a quad a fifth the size,
      // centred in the card.
      target.x1 = q.x1 + (q.x3 - q.x1) * 0.4f, target.y1 = q.y1 + (q.y3 - q.y1) * 0.4f;
      target.x3 = q.x1 + (q.x3 - q.x1) * 0.6f, target.y3 = q.y1 + (q.y3 - q.y1) * 0.6f;
      target.x4 = q.x4 + (q.x2 - q.x4) * 0.4f, target.y4 = q.y4 + (q.y2 - q.y4) * 0.4f;
      target.x2 = q.x4 + (q.x2 - q.x4) * 0.6f, target.y2 = q.y4 + (q.y2 - q.y4) * 0.6f;
      StartMove(*card, target);
      // State is set after StartMove, which sets kMoving, so StepTile fades and spins the card and
      // never flips it.
      card->state = BonusTile::kVanishing;
      float distance = std::hypot(target.x4 - card->quad.x4, target.y4 - card->quad.y4);
      // Corner 4 of a matched card moves 1 px per update instead of StartMove's 1.5.
      card->speed = distance > 0.001f ? 1.0f / distance : 1.0f;
    }
  } else {
    for (BonusTile* card : {mPairA, mPairB}) {
      // The delay is armed before the flip starts, so both cards stay face up for the delay, then
      // turn back.
      card->delay.Arm();
      FlipCard(*card);
    }
  }
  // Clearing the pair lets MouseDown take new cards.
  mPairA = mPairB = nullptr;
}

// [SECTION] Hint and panel buttons

void CGameBonus::OnClick(std::string name) {
  if (gGameApp == nullptr) return;
  if (name == "btnHint") {
    // Hints work only in swap levels, and only when the recharge timer is not running.
    if (mKind != kSwap || mWon || mLost || mHintTimer.Running()) return;
    gGameApp->PlayGameSound(SOUND_HINT_USE);
    if (mBtnHint != nullptr) {
      mBtnHint->mState = sObjButton::kDisabled;
      mBtnHint->mAlpha = 100;
    }
    mHintTimer.Arm();
    // a is the first resting tile out of place; b is the resting tile whose home is a's cell, so
    // swapping them puts b home. For a at (1,0) with home (0,0), b has home (1,0).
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
  } else if (name == "btnMenu") {
    gGameApp->PlayGameSound(SOUND_BTN_CLK);
    (new CDialogGameMenu("dlgGameMenu", kDialogGameMenuId, LevelLink{this, &mLevelState}))
        ->Show();
  } else if (name == "btnPurpose") {
    (new CDialogGame("dlgGame", kDialogGameId, LevelLink{this, &mLevelState}, mLevelText))
        ->Show();
  }
}

// Called by the hint timer at the end of its 60 s: the button is enabled again and the bar shows
// full.
void CGameBonus::OnHintRecharged() {
  if (mBtnHint != nullptr) {
    mBtnHint->mState = sObjButton::kNormal;
    mBtnHint->mAlpha = 255;
  }
  if (mProgrHint != nullptr) mProgrHint->SetValue(1.0f);
  if (gGameApp != nullptr) gGameApp->PlayGameSound(SOUND_HINT_FULL);
  if (mBtnHint != nullptr) {
    mBtnHint->UpdateCenter();
    Spawn("recolor", mBtnHint->mCenterX, mBtnHint->mCenterY);
  }
}

// [SECTION] End of level

void CGameBonus::OnWinDelayOver() {
  // kDialogOpen stops Update at the play gate, so nothing more moves while the won level is
  // finished.
  mLevelState = kDialogOpen;
  FinishWonLevel(PlayTime());
}

void CGameBonus::OnDefeatDelayOver() {
  // The same gate applies; the defeat menu then lets the player pick the next step.
  mLevelState = kDialogOpen;
  if (gGameApp == nullptr) return;
  (new CDialogGameMenu("dlgDefeatMenu", kDialogGameMenuId, LevelLink{this, &mLevelState}))
      ->Show();
}

// [SECTION] Banners and effects

void CGameBonus::Spawn(const char* effect, float x, float y) { SpawnLevelEffect(effect, x, y); }

void CGameBonus::RenderBanner(const std::string& line1, const std::string& line2, int fontId,
                              int lineHeight, int secondTop, int lineSpacing) {
  RenderLevelBanner(mBannerImage.get(), kBannerWidth, line1, line2, fontId, lineHeight,
                    secondTop, lineSpacing);
}

void CGameBonus::ShowTitle(const std::string& line1, const std::string& line2, int mode) {
  // An empty first line shows no banner.
  if (line1.empty()) return;
  // Titles use the stage font with fixed metrics and sit at y 235.
  RenderBanner(line1, line2, FONT_STAGE, 65, 65, 32);
  GetTextBanner().Start(mode, 40, 6.05f, 40, mBannerImage.get(), 0, 235, 1, 30);
}

void CGameBonus::ShowMessage(const std::string& line1, const std::string& line2, int mode,
                             float y) {
  if (line1.empty()) return;
  Kivo::Font* font = gGameApp != nullptr ? gGameApp->GetGameFont(FONT_GENERAL) : nullptr;
  // Messages use the general font's height, or 20 px without a font, and are placed at the given
  // y.
  int h = font != nullptr ? font->GetHeight() : 20;
  RenderBanner(line1, line2, FONT_GENERAL, h, h + 2, -1);
  GetTextBanner().Start(mode, 40, 6.05f, 40, mBannerImage.get(), 0, y, 3, 30);
}

// [SECTION] Drawing

void CGameBonus::DrawTile(Kivo::Graphics* g, const BonusTile& tile, int grey) {
  if (mPicture == nullptr) return;
  // grey tints the tile: 255 shows it as is, lower values darken it.
  g->SetColorARGB(255, grey, grey, grey);
  Kivo::FPoint corners[4];
  tile.quad.GetCorners(corners);
  // Cells are counted from 1, so a tile shows the picture cell of its home position wherever it
  // stands.
  g->DrawQuadCellPerspective(mPicture, corners, tile.homeCol + 1, tile.homeRow + 1);
}

void CGameBonus::Draw(Kivo::Graphics* g) {
  g->SetColorizeImages(true);
  if (gGameApp != nullptr)
    g->SetPerspective(gGameApp->GetWorld(), gGameApp->GetProjection(), gGameApp->GetView());
  for (auto& object : mObjects) object->Draw(g);
  for (auto& object : mHudObjects) object->Draw(g);
  if (mKind == kCards) {
    // Cards are drawn in tile order, front image or shared back by faceUp, with alpha for the
    // vanishing fade.
    for (const BonusTile& card : mTiles) {
      if (card.state == BonusTile::kGone) continue;
      Kivo::DDImage* image =
          card.faceUp ? (gGameApp != nullptr ? gGameApp->GetCardImage(card.turn) : nullptr)
                      : mCardBack;
      if (image == nullptr) continue;
      g->SetColorARGB(std::clamp(card.alpha, 0, 255), 255, 255, 255);
      Kivo::FPoint corners[4];
      card.quad.GetCorners(corners);
      g->DrawQuadCellPerspective(image, corners, 1, 1);
    }
  } else {
    for (const BonusTile& tile : mTiles) {
      // In swap levels tiles not at rest at home are darkened to grey 150; rotate tiles are always
      // drawn at full brightness.
      bool home = tile.col == tile.homeCol && tile.row == tile.homeRow && !tile.Moving();
      DrawTile(g, tile, mKind == kRotate || home ? 255 : 150);
    }
    if (mSelected != nullptr) {
      const SceneQuad& q = mSelected->quad;
      g->SetColorARGB(255, 200, 200, 20);
      int x1 = static_cast<int>(q.x1), y1 = static_cast<int>(q.y1);
      // The yellow frame is drawn first and the selected tile is painted again over it.
      g->FillRectPerspective(x1 - 3, y1 - 3, static_cast<int>(q.x2) - x1 + 8,
                             static_cast<int>(q.y4) - y1 + 8);
      DrawTile(g, *mSelected, 255);
    }
    // The swapping pair is painted last so it passes over the tiles it crosses.
    for (BonusTile* pair : {mPairA, mPairB})
      if (pair != nullptr && pair->Moving()) DrawTile(g, *pair, 150);
  }
  if (gGameApp != nullptr) {
    g->SetPerspective(gGameApp->GetSceneWorld(), gGameApp->GetSceneProjection(),
                      gGameApp->GetSceneView());
    GetTextBanner().Draw(g);
    g->ResetPerspective();
  }
  g->SetColorizeImages(false);
  DrawParticles(g);
  // The pause shade and text are queued as an overlay while paused and while the shade fades out.
  if (mPaused || mPauseShade != 0) QueueOverlay(2);
}

void CGameBonus::DrawOverlay(Kivo::Graphics* g, int priority) {
  (void)priority;
  // The shade reaches alpha 128 at most; the text is twice as opaque, capped at 255.
  g->SetColorARGB(mPauseShade, 0, 0, 0);
  g->FillRect(0, 0, mWidth, mHeight);
  Kivo::Font* font = gGameApp != nullptr ? gGameApp->GetGameFont(FONT_GENERAL) : nullptr;
  if (font == nullptr) return;
  g->SetFont(font);
  g->SetColorARGB(std::min(255, 2 * mPauseShade), 255, 255, 255);
  g->DrawString("PAUSE", (mWidth - font->StringWidth("PAUSE")) / 2, mHeight / 2);
}
