// [SECTION] index: construction and set-up, item choice and list, update, pointer and
// keys, finding and flying items, hint, drawing.
#include "game/levels/c_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/text_banner.h"

namespace {

// Type code of the findable items; only objects with this code are cast to sObjGameSprite.
constexpr int kItemTypeCode = 7;
// Handed to CLevelScreen as its pause shade limit.
constexpr int kPauseShadeMax = 160;
constexpr float kListLineGap = 40.0f;  // px a sliding list line keeps below the line above

float Distance(float ax, float ay, float bx, float by) {
  float dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

// Shifts all four corners by the same amount, so the quad keeps its shape.
void MoveQuad(SceneQuad& q, float dx, float dy) {
  q.x1 += dx, q.x2 += dx, q.x3 += dx, q.x4 += dx;
  q.y1 += dy, q.y2 += dy, q.y3 += dy, q.y4 += dy;
}

// Rotates by `angle` radians about (cx, cy); with y pointing down the screen, a positive angle
// turns clockwise.
void RotateAbout(float& x, float& y, float cx, float cy, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  float dx = x - cx, dy = y - cy;
  x = cx + dx * c - dy * s;
  y = cy + dx * s + dy * c;
}

// t 0 gives a and t 1 gives b; UpdateFlying uses it to grow an item toward its enlarged quad.
SceneQuad Lerp(const SceneQuad& a, const SceneQuad& b, float t) {
  auto l = [t](float u, float v) { return u + (v - u) * t; };
  return {l(a.x1, b.x1), l(a.y1, b.y1), l(a.x2, b.x2), l(a.y2, b.y2),
          l(a.x3, b.x3), l(a.y3, b.y3), l(a.x4, b.x4), l(a.y4, b.y4)};
}

// The centre is the average of the four corners.
void QuadCenter(const SceneQuad& q, float& cx, float& cy) {
  cx = (q.x1 + q.x2 + q.x3 + q.x4) * 0.25f;
  cy = (q.y1 + q.y2 + q.y3 + q.y4) * 0.25f;
}

}  // namespace

// [SECTION] Construction and set-up

CGame::CGame(GameServices& services, const std::string& name, int location, int level)
    : CLevelScreen(services, name, "mnTopGame", location, level, kPauseShadeMax) {
  // All three countdowns start disarmed; SetupRules gives them their lengths.
  for (Countdown* c : {&mMissWindow, &mPenaltyTimer, &mRainbowHold}) c->Disarm();
  mHudFollowsPointer = true;
  // HUD objects are found by name; a missing or differently typed object leaves the pointer null,
  // and the later uses check for null.
  mTxtNumLeft = dynamic_cast<sObjText*>(FindObject(mHudObjects, "txtNumLeft"));
  mRaduga = dynamic_cast<sObjSprite*>(FindObject(mHudObjects, "raduga"));
  // The content's own text of txtNumLeft becomes the format UpdateCountText fills with the
  // remaining count.
  if (mTxtNumLeft != nullptr) mCountFormat = mTxtNumLeft->mText;

  // Looks up txtLine1..txtLine6. Only the first kListLines lines get a saved home quad for
  // SlideListLines; txtLine6 stays hidden and gives the spot a refilled last line drops from.
  for (int i = 0; i < 6; ++i) {
    char lineName[16];
    std::snprintf(lineName, sizeof(lineName), "txtLine%d", i + 1);
    mTxtLines[static_cast<size_t>(i)] = dynamic_cast<sObjText*>(FindObject(mHudObjects, lineName));
    sObjText* line = mTxtLines[static_cast<size_t>(i)];
    if (line != nullptr && i < kListLines) mSavedLineQuads[static_cast<size_t>(i)] = line->mQuad;
  }
  if (mTxtLines[5] != nullptr) mTxtLines[5]->SetVisible(false);
  if (mRaduga != nullptr) mRaduga->mAlpha = 0;

  // _sTypeFind selects the mode. "by type" hides the name list and raduga, "by mirror" hides the
  // list and sets the mirror offset, and any other value leaves mFindMode unchanged.
  auto property = [this](const char* key) { return RootProperty(key); };
  auto hideLines = [this] {
    for (sObjText* line : mTxtLines)
      if (line != nullptr) line->SetVisible(false);
    if (sObj* back = FindObject(mHudObjects, "sprListBack")) back->SetVisible(false);
  };
  const std::string type = property("_sTypeFind");
  if (type == "by list") {
    mFindMode = kByList;
  } else if (type == "by type") {
    mFindMode = kByType;
    hideLines();
    if (mRaduga != nullptr) mRaduga->SetVisible(false);
  } else if (type == "by mirror") {
    mFindMode = kByMirror;
    hideLines();
    // _sDirection "left" gives +400 px, anything else -400 px; SelectItems and Draw shift mirrored
    // items and the scene copy by this.
    mMirrorDX = property("_sDirection") == "left" ? 400.0f : -400.0f;
  }
  // A nonzero _iDark turns on the glow spot in Draw; _iNumRnd is how many list items SelectItems
  // keeps.
  mDarkMode = ScenePropertyInt(property("_iDark"));
  mKeepCount = ScenePropertyInt(property("_iNumRnd"));
  // Both images are released in the destructor only when they were found; the glow image is taken
  // later, in Draw.
  mCrossImage = GetTableImage("cross");
  mPointerImage = GetTableImage("custom_pointer");
}

CGame::~CGame() {
  // Each release matches a GetTableImage that returned an image; mGlowImage is set only after Draw
  // has run in dark mode.
  if (mCrossImage != nullptr) ReleaseTableImage("cross");
  if (mPointerImage != nullptr) ReleaseTableImage("custom_pointer");
  if (mGlowImage != nullptr) ReleaseTableImage("invglow_spot");
}

void CGame::SetupRules() {
  // Countdown lengths: penalty 2, miss window 9, rainbow hold 2. mToFind is emptied first, so
  // SelectItems always fills it from nothing.
  mPenaltyTimer.Configure(2);
  mMissWindow.Configure(9);
  mRainbowHold.Configure(2);
  mRainbow.speed = 5;
  mToFind.clear();
  mShowNames = mShowList = false;
  mShowListIndex = 0;
  SelectItems();
}

// [SECTION] Item choice and list

void CGame::SelectItems() {
  // Without _iGroupToFind the group is 1; only by-type mode filters on it.
  std::string groupText = RootProperty("_iGroupToFind");
  int group = groupText.empty() ? 1 : ScenePropertyInt(groupText);
  // Walks the scene backwards, so mToFind holds the items in reverse scene order and the scene's
  // first item comes last.
  for (size_t i = mObjects.size(); i-- > 0;) {
    if (mObjects[i]->mTypeCode != kItemTypeCode) continue;
    auto* item = dynamic_cast<sObjGameSprite*>(mObjects[i].get());
    if (item == nullptr) continue;
    if (mFindMode == kByType && item->mGroup != group) continue;
    mToFind.push_back(item);
  }
  // Trims only in list mode, with _iNumRnd above 0 and more than _iNumRnd + 1 scene objects.
  // RandomBelow(size - 1) never picks the last index, so the scene's first item stays. Example: 5
  // items with a keep count of 3 pick from 0..3, then from 0..2, leaving 3 items that include the
  // last one.
  if (mFindMode == kByList && mKeepCount > 0 &&
      static_cast<size_t>(mKeepCount) + 1 < mObjects.size()) {
    // The last entry (the scene's first item) is never removed.
    while (mToFind.size() > static_cast<size_t>(mKeepCount) && mToFind.size() > 1) {
      uint32_t index = mServices.RandomBelow(static_cast<uint32_t>(mToFind.size() - 1));
      mToFind.erase(mToFind.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  // The list lines show the first kListLines entries of mToFind.
  if (mFindMode == kByList) FillListLines(0, false);
  if (mFindMode == kByMirror) {
    // Each item is mirrored when RandomBelow(2) returns 1; its quad and centre move together by
    // mMirrorDX.
    for (sObjGameSprite* item : mToFind) {
      if (mServices.RandomBelow(2) != 1) continue;
      item->mMirrored = true;
      MoveQuad(item->mQuad, mMirrorDX, 0);
      item->mCenterX += mMirrorDX;
    }
  }
  UpdateCountText();
}

void CGame::UpdateCountText() {
  if (mTxtNumLeft == nullptr) return;
  // The format comes from content: only a single %d is honoured, anything else is shown
  // with the count appended, so a bad format never reads a missing argument.
  const std::string& f = mCountFormat;
  // Example: "Left: %d" with 7 items gives "Left: 7". "%d of %d" and "50%" fail the single-% test
  // and give "%d of %d 7" and "50% 7".
  size_t at = f.find("%d");
  size_t other = f.find('%');
  std::string count = std::to_string(mToFind.size());
  if (at != std::string::npos && other == at && f.find('%', at + 2) == std::string::npos)
    mTxtNumLeft->mText = f.substr(0, at) + count + f.substr(at + 2);
  else
    mTxtNumLeft->mText = f.empty() ? count : f + " " + count;
}

std::string CGame::ListLine(int index) const {
  // An index outside 0..5, or a missing line, gives an empty string.
  if (index < 0 || index >= 6 || mTxtLines[static_cast<size_t>(index)] == nullptr) return {};
  return mTxtLines[static_cast<size_t>(index)]->mText;
}

void CGame::FillListLines(int from, bool animate) {
  if (mFindMode != kByList) return;
  // Lines from `from` onward take the mToFind names at the same index. Lines past the end of
  // mToFind are blanked and lose their flying slot. With animate, each filled line starts one
  // place lower and a rainbow flash begins.
  for (int a = std::max(0, from); a < kListLines; ++a) {
    sObjText* line = mTxtLines[static_cast<size_t>(a)];
    if (static_cast<size_t>(a) < mToFind.size()) {
      if (line != nullptr) line->mText = mToFind[static_cast<size_t>(a)]->mText;
      if (animate) {
        mRainbowState = 1;
        mRainbow.speed = 5;
        // The target grows with the current value: 0 gives 30, 40 gives 180, and 100 gives 405,
        // which is capped at 255.
        mRainbow.target = std::min(255.0f, mRainbow.value * 0.125f * 30.0f + 30.0f);
        if (line != nullptr) {
          // The line jumps down one place and slides back (SlideListLines).
          const SceneQuad& below = a + 1 < kListLines
                                       ? mSavedLineQuads[static_cast<size_t>(a + 1)]
                                       : (mTxtLines[5] != nullptr ? mTxtLines[5]->mQuad
                                                                  : mSavedLineQuads[4]);
          // The last list line drops from txtLine6's spot, or from the fifth line's saved quad
          // when txtLine6 is missing.
          line->mQuad = below;
        }
        // Slot links move up with the names: an item still flying toward line a+1, whose name is
        // now shown on line a, is retargeted there by SlideListLines.
        mLineSlots[static_cast<size_t>(a)] =
            a + 1 < kListLines ? mLineSlots[static_cast<size_t>(a + 1)] : nullptr;
      }
    } else {
      if (line != nullptr) line->mText.clear();
      mLineSlots[static_cast<size_t>(a)] = nullptr;
    }
  }
}

void CGame::SlideListLines() {
  for (int a = 0; a < kListLines; ++a) {
    sObjText* line = mTxtLines[static_cast<size_t>(a)];
    if (line == nullptr) continue;
    const SceneQuad& home = mSavedLineQuads[static_cast<size_t>(a)];
    // A line already at home is skipped; only y1 is compared.
    if (line->mQuad.y1 == home.y1) continue;
    sObjText* above = a > 0 ? mTxtLines[static_cast<size_t>(a - 1)] : nullptr;
    // A line waits until the line above is far enough ahead: 40 px, or the lines' own
    // spacing when the panel sets them closer (a fixed 40 px would stop such a line for
    // good below its place, opening a gap and pushing the last name off the screen).
    const float spacing =
        a > 0 ? home.y1 - mSavedLineQuads[static_cast<size_t>(a - 1)].y1 : kListLineGap;
    const float gap = std::min(kListLineGap, std::max(0.0f, spacing));
    if (a != 0 && above != nullptr && line->mQuad.y1 - above->mQuad.y1 < gap) continue;
    // Rises 1.1 px per update until within 1.1 px of home, then snaps to it, so float steps never
    // overshoot.
    if (home.y1 < line->mQuad.y1 - 1.1f)
      MoveQuad(line->mQuad, 0, -1.1f);
    else
      line->mQuad = home;
    line->UpdateCenter();
    // A flying item bound to this line follows it while it slides.
    if (FlyingItem* slot = mLineSlots[static_cast<size_t>(a)]) {
      slot->targetX = line->mCenterX;
      slot->targetY = line->mCenterY;
    }
  }
}

// [SECTION] Update

void CGame::UpdateClockRules() {
  // Rainbow states: in 1 the value moves toward its target; once it stops, the hold is armed
  // (state 2); when the hold ends, the value fades to 0 at speed 2 (state 3). State 3 lasts until
  // FillListLines sets 1 again.
  mRainbowHold.Tick();
  mRainbow.Step();
  if (mRainbowState == 1 && !mRainbow.Moving() && !mRainbowHold.Running()) {
    mRainbowHold.Arm();
    mRainbowState = 2;
  } else if (mRainbowState == 2 && !mRainbowHold.Running()) {
    mRainbow.speed = 2;
    mRainbowState = 3;
    mRainbow.target = 0;
  }
  if (mRaduga != nullptr) mRaduga->mAlpha = static_cast<int>(mRainbow.value);
  if (mRainbow.value >= 200) mHintTimer.FiringTick();

  mMissWindow.Tick();
  mPenaltyTimer.Tick();
  // While the penalty runs, each update ticks the level timer nine extra times and adds 90 ms of
  // play time.
  if (mPenaltyTimer.Running()) {
    for (int i = 0; i < 9; ++i) {
      mLevelTimer.FiringTick();
      AddPlayTime(10);
    }
  }
}

void CGame::UpdatePlay() {
  // Only busy slots are advanced.
  for (FlyingItem& slot : mFlying)
    if (slot.state != FlyingItem::kFree) UpdateFlying(slot);
  if (mFindMode == kByList) SlideListLines();
  // The miss cross loses 5 alpha per update: from 255 it is gone after 51 updates.
  if (mCrossAlpha > 0) mCrossAlpha = std::max(0, mCrossAlpha - 5);
}

// [SECTION] Pointer and keys

void CGame::PlayMouseDown(int x, int y, int clickCount) {
  // The root object's active child sees the press first; when it takes the press, the level
  // ignores it.
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  if (active != nullptr && active->MouseDown(x, y, clickCount)) return;
  mPointerX = static_cast<float>(x);
  mPointerY = static_cast<float>(y);
  // The pointer is stored even when clickCount is 0 or less, so the mirrored pointer and the glow
  // spot follow it.
  if (clickCount <= 0) return;
  if (TryFind(x, y)) {
    mServices.PlayGameSound(SOUND_FIND);
    return;
  }
  // In mirror mode a miss is tried again at the point 400 px across the divider (x 150 becomes
  // 550). Both TryFind calls count the miss, so one missed click adds two.
  if (mFindMode == kByMirror && TryFind(x > 400 ? x - 400 : x + 400, y)) {
    mServices.PlayGameSound(SOUND_FIND);
    return;
  }
  // Miss: the cross appears at full alpha at the click point and fades in UpdatePlay.
  mServices.PlayGameSound(SOUND_MISS);
  mCrossX = static_cast<float>(x);
  mCrossY = static_cast<float>(y);
  mCrossAlpha = 255;
}

void CGame::TrackPointer(int x, int y) {
  mPointerX = static_cast<float>(x);
  mPointerY = static_cast<float>(y);
}

void CGame::OnLevelKey(char character) {
  // Space, with the list toggle on, writes all six lines with successive scene item names,
  // wrapping to the first; the next press continues from mShowListIndex.
  if (character == ' ' && mShowList && mFindMode == kByList) {
    std::vector<sObjGameSprite*> items;
    for (auto& object : mObjects)
      if (object->mTypeCode == kItemTypeCode)
        if (auto* item = dynamic_cast<sObjGameSprite*>(object.get())) items.push_back(item);
    if (!items.empty()) {
      for (sObjText* line : mTxtLines) {
        if (mShowListIndex < 0 || static_cast<size_t>(mShowListIndex) >= items.size())
          mShowListIndex = 0;
        if (line != nullptr) line->mText = items[static_cast<size_t>(mShowListIndex)]->mText;
        ++mShowListIndex;
      }
    }
  }
}

void CGame::TypedWord() {
  // One typed word toggles item name labels; the other toggles mShowList, in list mode only.
  if (TakeTypedWord("lampkite")) {
    mShowNames = !mShowNames;
  } else if (TakeTypedWord("frostbin")) {
    if (mFindMode == kByList) mShowList = !mShowList;
  }
}

// [SECTION] Finding and flying items

bool CGame::TryFind(int x, int y) {
  // Returns false before miss counting, so clicks after a win or loss, or during the start delay,
  // add no misses.
  if (mWon || mLost || mStartDelay.Running()) return false;
  size_t n = mToFind.size();
  // In list mode only the items named on the first kListLines lines can be found.
  if (mFindMode == kByList) n = std::min<size_t>(n, kListLines);
  for (size_t i = 0; i < n; ++i) {
    sObjGameSprite* item = mToFind[i];
    if (item->HitTest(x, y)) {
      ItemFound(static_cast<int>(i));
      // A find ends the current run of misses.
      mMissWindow.remaining = 0;
      mMissCount = 0;
      return true;
    }
  }
  // A miss after the window has run out starts a new run at 1; a miss inside it re-arms the window
  // and extends the run. The fourth miss in one run (the eighth in mirror mode) arms the penalty,
  // shows the "straf" text and resets the run; in mirror mode that is four missed clicks.
  if (mMissWindow.remaining == 0 || mMissWindow.total == 0) {
    mMissCount = 1;
    mMissWindow.Arm();
  } else {
    mMissWindow.Arm();
    ++mMissCount;
    if ((mMissCount >= 4 && mFindMode != kByMirror) || mMissCount >= 8) {
      mMissWindow.remaining = 0;
      mMissCount = 0;
      mPenaltyTimer.Arm();
      ShowMessage(GetText("straf"), std::string(), TextBanner::kFadeOut, 50);
    }
  }
  return false;
}

void CGame::ItemFound(int index) {
  // An index outside mToFind is ignored.
  if (index < 0 || static_cast<size_t>(index) >= mToFind.size()) return;
  sObjGameSprite* item = mToFind[static_cast<size_t>(index)];
  FlyingItem* slot = nullptr;
  for (FlyingItem& f : mFlying)
    if (f.state == FlyingItem::kFree) {
      slot = &f;
      break;
    }
  float tx = 0, ty = 0;
  // The item flies to its own list line in list mode, otherwise to the count text; when that
  // object is missing it flies to (0, 0).
  sObj* target = mFindMode == kByList ? static_cast<sObj*>(mTxtLines[static_cast<size_t>(index)])
                                      : static_cast<sObj*>(mTxtNumLeft);
  if (target != nullptr) {
    target->UpdateCenter();
    tx = target->mCenterX;
    ty = target->mCenterY;
  }
  item->SetVisible(false);
  // The item is hidden at once but stays in mToFind until ItemArrived removes it.
  Spawn("platefly", item->mCenterX, item->mCenterY);
  if (slot != nullptr) {
    StartFlying(*slot, item, tx, ty);
    // The list line keeps its slot, so SlideListLines can retarget the item and FillListLines can
    // shift the link.
    if (mFindMode == kByList) mLineSlots[static_cast<size_t>(index)] = slot;
  } else {
    // Every slot is busy: the item leaves the list at once instead of staying in it
    // forever (it is hidden and could never be found again).
    ItemArrived(item->mName);
  }
}

void CGame::StartFlying(FlyingItem& slot, sObjGameSprite* item, float targetX, float targetY) {
  // Resetting the slot clears the reverse, fading, arrived and halfCycles values of its previous
  // flight.
  slot = FlyingItem{};
  slot.state = FlyingItem::kPulsing;
  slot.name = item->mName;
  slot.image = item->mImage;
  slot.alpha = item->mAlpha;
  slot.quad = slot.homeQuad = item->mQuad;
  QuadCenter(item->mQuad, slot.centerX, slot.centerY);
  // bigQuad is homeQuad scaled by 1.5 about its centre: a corner 20 px from the centre ends 30 px
  // from it.
  auto scale = [&](float& x, float& y) {
    x = slot.centerX + (x - slot.centerX) * 1.5f;
    y = slot.centerY + (y - slot.centerY) * 1.5f;
  };
  slot.bigQuad = slot.homeQuad;
  scale(slot.bigQuad.x1, slot.bigQuad.y1);
  scale(slot.bigQuad.x2, slot.bigQuad.y2);
  scale(slot.bigQuad.x3, slot.bigQuad.y3);
  scale(slot.bigQuad.x4, slot.bigQuad.y4);
  // Sparkle offsets are the corners of a 20 px square around the centre; they turn with the item
  // while it flies.
  const float offsets[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  for (int i = 0; i < 4; ++i) {
    slot.sparkles[i][0] = offsets[i][0];
    slot.sparkles[i][1] = offsets[i][1];
  }
  slot.targetX = targetX;
  slot.targetY = targetY;
  slot.timer.Configure(0.3f);
  slot.timer.Arm();
}

void CGame::UpdateFlying(FlyingItem& slot) {
  slot.timer.Tick();
  if (slot.state == FlyingItem::kPulsing) {
    // t runs from 0 to 1 over each half-cycle and is flipped on every other one, so the item
    // grows, then shrinks; after four half-cycles (two pulses) it flies at home size. A timer
    // total of 0 counts as finished.
    float t = slot.timer.total != 0 ? 1.0f - slot.timer.remaining / slot.timer.total : 1.0f;
    if (slot.reverse) t = 1.0f - t;
    slot.quad = Lerp(slot.homeQuad, slot.bigQuad, t);
    if (slot.timer.remaining == 0) {
      slot.timer.Arm();
      slot.reverse = !slot.reverse;
      if (++slot.halfCycles >= 4) {
        slot.state = FlyingItem::kFlying;
        slot.quad = slot.homeQuad;
        slot.timer.Disarm();
      }
    }
  } else if (slot.state == FlyingItem::kFlying) {
    // Each update turns the quad and the sparkles 0.1 rad about the centre, then moves up to 5 px
    // toward the target.
    float cx = slot.centerX, cy = slot.centerY;
    RotateAbout(slot.quad.x1, slot.quad.y1, cx, cy, 0.1f);
    RotateAbout(slot.quad.x2, slot.quad.y2, cx, cy, 0.1f);
    RotateAbout(slot.quad.x3, slot.quad.y3, cx, cy, 0.1f);
    RotateAbout(slot.quad.x4, slot.quad.y4, cx, cy, 0.1f);
    for (auto& s : slot.sparkles) RotateAbout(s[0], s[1], 0, 0, 0.1f);
    float distance = Distance(cx, cy, slot.targetX, slot.targetY);
    // Within 3 px with the timer idle: the first time starts a 0.5 fade with "fw1"; when that fade
    // has run out, the item has arrived. Until fading starts, the sparkles spawn "magicwand".
    if (distance <= 3.0f && !slot.timer.Running()) {
      if (slot.fading) {
        slot.arrived = true;
      } else {
        slot.timer.Configure(0.5f);
        slot.timer.Arm();
        Spawn("fw1", slot.targetX, slot.targetY);
        slot.fading = true;
      }
    } else if (!slot.fading) {
      for (const auto& s : slot.sparkles) Spawn("magicwand", cx + s[0], cy + s[1]);
    }
    // Step examples: distance 12 moves 5 px, distance 2 moves 2 px and lands exactly; distance 0
    // skips the move and the division.
    if (distance > 0) {
      float step = std::min(5.0f, distance);
      MoveQuad(slot.quad, (slot.targetX - cx) / distance * step,
               (slot.targetY - cy) / distance * step);
    }
    QuadCenter(slot.quad, slot.centerX, slot.centerY);
    // Alpha follows the fade: remaining 0.25 of 0.5 gives 255 - 127 = 128.
    if (slot.fading)
      slot.alpha = 255 - static_cast<int>((1.0f - slot.timer.remaining / 0.5f) * 255.0f);
  }
  if (slot.arrived) {
    // The slot is freed and unlinked from every list line before ItemArrived, so FillListLines
    // never passes on a link to a free slot.
    std::string name = slot.name;
    for (FlyingItem*& line : mLineSlots)
      if (line == &slot) line = nullptr;
    slot.state = FlyingItem::kFree;
    slot.arrived = false;
    ItemArrived(name);
  }
}

void CGame::ItemArrived(const std::string& name) {
  // The first item with this name is removed; an unknown or already removed name changes nothing.
  auto it = std::find_if(mToFind.begin(), mToFind.end(),
                         [&](const sObjGameSprite* item) { return item->mName == name; });
  if (it == mToFind.end()) return;
  int index = static_cast<int>(it - mToFind.begin());
  mToFind.erase(it);
  // Emptying mToFind marks the win as pending.
  if (mToFind.empty()) mWonPending = true;
  // Lines from the removed index down are refilled and slide back up.
  if (mFindMode == kByList) FillListLines(index, true);
  UpdateCountText();
}

// [SECTION] Hint

void CGame::UseHint() {
  // The sound plays and the button is disabled even with nothing left to find; the timer is armed
  // only when items remain.
  if (mWon || mLost || mHintTimer.Running()) return;
  mServices.PlayGameSound(SOUND_HINT_USE);
  if (mBtnHint != nullptr) mBtnHint->mState = sObjButton::kDisabled;
  if (mToFind.empty()) return;
  mHintTimer.Arm();
  // "recolor" appears on the first visible item in mToFind order.
  for (sObjGameSprite* item : mToFind)
    if (item->mVisible) {
      Spawn("recolor", item->mCenterX, item->mCenterY);
      break;
    }
  if (mBtnHint != nullptr) mBtnHint->mAlpha = 100;
}

// [SECTION] Drawing

void CGame::DrawFlying(Kivo::Graphics* g, const FlyingItem& slot) {
  if (slot.image == nullptr) return;
  g->SetColorARGB(std::clamp(slot.alpha, 0, 255), 255, 255, 255);
  Kivo::FPoint corners[4];
  slot.quad.GetCorners(corners);
  g->DrawQuadCellPerspective(slot.image, corners, 1, 1);
}

void CGame::Draw(Kivo::Graphics* g) {
  BeginLevelDraw(g);
  // Mirror mode draws in two passes: first everything except mirrored items; then the scene again,
  // shifted by mMirrorDX, with mirrored items at their already shifted spots. Each shifted
  // object's quad is restored right after drawing.
  if (mFindMode == kByMirror) {
    for (auto& object : mObjects) {
      auto* item = object->mTypeCode == kItemTypeCode ? dynamic_cast<sObjGameSprite*>(object.get()) : nullptr;
      if (item == nullptr || !item->mMirrored) object->Draw(g);
    }
    for (auto& object : mObjects) {
      auto* item = object->mTypeCode == kItemTypeCode ? dynamic_cast<sObjGameSprite*>(object.get()) : nullptr;
      if (item != nullptr) {
        if (item->mMirrored) item->Draw(g);
        continue;
      }
      SceneQuad saved = object->mQuad;
      object->mQuad.x1 += mMirrorDX, object->mQuad.x2 += mMirrorDX;
      object->mQuad.x3 += mMirrorDX, object->mQuad.x4 += mMirrorDX;
      object->Draw(g);
      object->mQuad = saved;
    }
    // The time text is drawn again, over the shifted copy.
    if (mTxtTimeLeft != nullptr) mTxtTimeLeft->Draw(g);
  } else {
    for (auto& object : mObjects) object->Draw(g);
  }
  for (auto& object : mHudObjects) object->Draw(g);
  for (const FlyingItem& slot : mFlying)
    if (slot.state != FlyingItem::kFree) DrawFlying(g, slot);
  // Everything after this draws in window px, not through the perspective transforms.
  g->ResetPerspective();

  if (mFindMode == kByMirror) {
    g->SetColorARGB(200, 0, 255, 0);
    // Green divider 4 px wide, x 398..402 and y 30..600, between the halves.
    g->FillRect(398, 30, 4, 570);
    if (mPointerImage != nullptr) {
      // A second pointer is drawn 400 px across, at the point PlayMouseDown retries in mirror
      // mode.
      float mx = mPointerX > 400 ? mPointerX - 400 : mPointerX + 400;
      g->SetColorARGB(255, 255, 255, 255);
      g->DrawImageF(mPointerImage, mx - static_cast<float>(mPointerImage->GetWidth()) / 2,
                    mPointerY - static_cast<float>(mPointerImage->GetHeight()) / 2);
    }
  }
  DrawBanner(g);
  if (mCrossAlpha > 0 && mCrossImage != nullptr) {
    g->SetColorARGB(mCrossAlpha, 255, 255, 255);
    // The cross shrinks as it fades: alpha 255 gives scale 315 * 0.0039, about 1.23; alpha 100
    // gives about 0.62.
    float scale = static_cast<float>(mCrossAlpha + 60) * 0.0039f;
    int w = static_cast<int>(static_cast<float>(mCrossImage->GetWidth()) * scale);
    int h = static_cast<int>(static_cast<float>(mCrossImage->GetHeight()) * scale);
    g->DrawImage(mCrossImage,
                 Kivo::Rect(static_cast<int>(mCrossX) - w / 2, static_cast<int>(mCrossY) - h / 2, w, h),
                 Kivo::Rect(0, 0, mCrossImage->GetWidth(), mCrossImage->GetHeight()));
  }
  g->SetColorizeImages(false);
  DrawParticles(g);
  if (mDarkMode != 0) {
    // Taken once, on the first dark-mode draw, and released by the destructor.
    if (mGlowImage == nullptr) mGlowImage = GetTableImage("invglow_spot");
    // The 80x60 source is stretched to 1600x1200 and centred on the pointer.
    if (mGlowImage != nullptr)
      g->DrawImage(mGlowImage,
                   Kivo::Rect(static_cast<int>(mPointerX) - 800, static_cast<int>(mPointerY) - 600, 1600, 1200),
                   Kivo::Rect(0, 0, 80, 60));
  }
  if (mShowNames) {
    // In yellow, each item's name is drawn at the item's first corner.
    if (Kivo::Font* font = mServices.GetGameFont(FONT_TEXT)) {
      g->SetFont(font);
      g->SetColorARGB(255, 255, 255, 0);
      for (auto& object : mObjects) {
        auto* item = object->mTypeCode == kItemTypeCode ? dynamic_cast<sObjGameSprite*>(object.get()) : nullptr;
        if (item != nullptr && !item->mText.empty())
          g->DrawString(item->mText, static_cast<int>(item->mQuad.x1), static_cast<int>(item->mQuad.y1));
      }
    }
  }
  // The pause overlay is queued after everything else has been drawn.
  QueuePauseOverlay();
}
