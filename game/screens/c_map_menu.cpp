/*
 * Runs the map screen: a carousel of location items, a slider tied to it, four level buttons and
 * the description of the selected level, all derived from the current player's record. The
 * constructor moves location items into the carousel and, after a win, plans effects and the
 * unlock blink. Update counts mResultDelay down and then calls LevelCompleted once, which advances
 * and saves progress; until mResultApplied is set, clicks, slides and slider moves are ignored.
 * Table images come from borrows that the destructor releases.
 */
#include "game/screens/c_map_menu.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/dd_image.h"
#include "engine/graphics/graphics.h"
#include "game/persistence/best_times.h"
#include "game/persistence/game_saves.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/screens/text_banner.h"

namespace {

Kivo::PlayerRecord* CurrentPlayer(GameServices& game) {
  return game.Saves().Profiles().CurrentPlayer();
}

// "%s %d" of a text-table text and a 1-based number.
std::string Numbered(const std::string& key, int number) {
  return GetText(key) + " " + std::to_string(number);
}

// 1 gives "1stage"; the same key finds the scene item and its picture in the image table.
std::string StageKey(int oneBased) { return std::to_string(oneBased) + "stage"; }

}  // namespace

// Clamping at 0 keeps RunOut true once the time is used up; e.g. 2.0 s at a step of 0.01 runs out
// after about 200 ticks.
void MapCountdown::Tick() { remaining = std::max(0.0f, remaining - step); }

CMapMenu::CMapMenu(GameServices& services, const std::string& name, bool won)
    : CBaseMenu(services, name), mWon(won) {
  if (won) mServices.PlayMenuMusic();

  mSlide = dynamic_cast<sObjSlideBar*>(Find("slideName"));
  mProgress = dynamic_cast<sObjProgress*>(Find("progressBar"));
  // Index 0 holds "btnLev1" and index 3 holds "btnLev4"; a button missing from the scene stays
  // null and is skipped wherever the array is used.
  for (int i = 0; i < kMapLevelButtons; ++i)
    mLevelButtons[static_cast<size_t>(i)] =
        dynamic_cast<sObjButton*>(Find("btnLev" + std::to_string(i + 1)));
  mHeroPic = dynamic_cast<sObjSprite*>(Find("sprDynPic"));
  mHeroPicOld = dynamic_cast<sObjSprite*>(Find("sprDynPicOld"));
  mDescBox = dynamic_cast<sObjText*>(Find("txtDyn"));

  // A profile from an older or larger catalogue is shown at the nearest place that exists
  // (its level buttons and "btnContinue" then lead to a level that can be started).
  const std::vector<int>& catalogue = mServices.GetLevelsPerLocation();
  if (!catalogue.empty()) mServices.Saves().Profiles().ClampProgress(catalogue);
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  // Without a player, reached is 0, so only the first carousel item stays enabled.
  const int reached = player != nullptr ? player->reachedLocation : 0;
  // The location items move from the screen's list into the carousel, which owns them.
  if (mSlide != nullptr) {
    for (int i = 0; i < kMapLocationItems; ++i) {
      // The index is looked up again for every item, because each erase below shifts the later
      // entries of mObjects by one.
      int at = FindObjectIndex(mObjects, StageKey(i + 1));
      if (at < 0) continue;
      // The item is moved out before its slot is erased, so the carousel receives ownership and
      // nothing is destroyed.
      std::unique_ptr<sObj> item = std::move(mObjects[static_cast<size_t>(at)]);
      mObjects.erase(mObjects.begin() + at);
      // A parent whose active child is this item would otherwise keep pointing at an object that
      // is no longer in its list.
      if (item->mParent != nullptr && item->mParent->mActiveChild == item.get())
        item->mParent->mActiveChild = nullptr;
      if (auto* check = dynamic_cast<sObjCheck*>(item.get())) {
        check->mHighlightRed = 255;
        check->mHighlightGreen = 255;
        check->mHighlightBlue = 0;
        check->mHighlightAlpha = 255;
        check->mHighlightMargin = 4;
        // Items past the furthest reached location are disabled and keep their scene picture,
        // while reached items get their own borrowed image; e.g. with reached 2, items 0 to 2 are
        // enabled.
        if (i > reached) {
          check->mState = sObjCheck::kDisabled;
        } else if (Kivo::DDImage* picture = mItemBorrows[static_cast<size_t>(i)].Acquire(StageKey(i + 1))) {
          check->mImage = picture;
        }
      }
      mSlide->AddItem(std::move(item));
    }
  }

  // Without a description box the constructor stops here, and both timers keep their zero totals,
  // which RunOut treats as run out.
  if (mDescBox == nullptr) return;
  const int width = SceneTrunc(mDescBox->mQuad.x2 - mDescBox->mQuad.x1);
  const int height = SceneTrunc(mDescBox->mQuad.y4 - mDescBox->mQuad.y1);
  // The description image is created only for 1 to 4096 px per side; otherwise mDescImage stays
  // null, and ShowDynText and Draw skip the description.
  if (width > 0 && height > 0 && width <= 4096 && height <= 4096) {
    mDescImage = std::make_unique<Kivo::DDImage>(&mServices.Engine(), nullptr);
    mDescImage->Create(width, height);
    Kivo::Graphics g(mDescImage.get());
    g.ClearRect(0, 0, width, height);
  }
  // The fields are total, remaining and step: the result waits 2 s and each blink phase lasts 0.5
  // s, at 0.01 s a tick, so 200 and 50 ticks.
  mResultDelay = {2.0f, 0.0f, 0.01f};
  mBlinkTimer = {0.5f, 0.0f, 0.01f};
  mBlinkState = 0;
  mResultApplied = false;

  if (won) {
    mResultDelay.remaining = 2.0f;
    const int l = player != nullptr ? player->location : 0;
    const int v = player != nullptr ? player->level : 0;
    // There are three cases, e.g. with 4 levels per location. After level 1, a spark appears on
    // the next button (index 2). After the last level of a location that is not the last, sparks
    // appear on all buttons and the next location's picture blinks. After the last level of the
    // last location, the game is complete and the result is applied at once.
    if (v + 1 < LevelsOf(l)) {
      SpawnOnButton(v + 1);
    } else if (l < LocationCount() - 1) {
      for (int i = 0; i < kMapLevelButtons; ++i) SpawnOnButton(i);
      mBlinkState = 1;
      mBlinkTimer.remaining = 0.5f;
      // StageKey(l + 2) is the 1-based key of location l + 1, the one being unlocked.
      mUnlockImage = mUnlockBorrow.Acquire(StageKey(l + 2));
      mUnlockItem = l + 1;
    } else {
      mGameCompleted = true;
      mResultApplied = true;
      // Since mResultApplied is already true, Update's delayed call to LevelCompleted never runs
      // in this case.
      LevelCompleted();
    }
    if (!mGameCompleted) SpawnAt("magicrain", 117.0f, 148.0f);
    mInfoReady = false;
  } else {
    // Without a win nothing is pending: input is accepted at once and the result texts stay
    // hidden.
    mResultApplied = true;
    HideResultTexts();
    if (mProgress != nullptr) mProgress->SetInteractive(true);
    mInfoReady = true;
  }
}

void CMapMenu::OnLeaveSlot() { ResetParticles(); }

CMapMenu::~CMapMenu() {
  // The game-wide banner must not keep drawing the description image freed with this screen.
  TextBanner& banner = GetTextBanner();
  if (mDescImage != nullptr && banner.GetImage() == mDescImage.get()) banner.Stop();
  mResultDelay = {};
  mBlinkTimer = {};
  // The objects still point at these images until the base destroys them; they draw no
  // more, and each keeps its own borrow of its scene picture.
  for (TableImageBorrow& borrow : mItemBorrows) borrow.Release();
  mUnlockBorrow.Release();
  mHeroBorrow.Release();
  mHeroOldBorrow.Release();
}

int CMapMenu::LocationCount() const {
  return static_cast<int>(mServices.GetLevelsPerLocation().size());
}

int CMapMenu::LevelsOf(int l) const {
  const std::vector<int>& levels = mServices.GetLevelsPerLocation();
  return l >= 0 && l < static_cast<int>(levels.size()) ? levels[static_cast<size_t>(l)] : 0;
}

sObjText* CMapMenu::FindText(const std::string& name) const {
  return dynamic_cast<sObjText*>(Find(name));
}

void CMapMenu::SetText(const std::string& name, const std::string& text) {
  if (sObjText* object = FindText(name)) object->mText = text;
}

void CMapMenu::HideResultTexts() {
  for (const char* name : {"txtResult", "txtGlava1", "txtEpisode1", "txtTime1", "txtName1"})
    if (sObj* object = Find(name)) object->SetVisible(false);
}

void CMapMenu::SpawnAt(const char* effect, float x, float y) {
  if (EffectTemplate* templ = mServices.GetEffect(effect)) SpawnEffect(*templ, x, y);
}

// Out-of-range indices and missing buttons are ignored; the center is refreshed first because the
// effect is placed at it.
void CMapMenu::SpawnOnButton(int index) {
  if (index < 0 || index >= kMapLevelButtons) return;
  sObjButton* button = mLevelButtons[static_cast<size_t>(index)];
  if (button == nullptr) return;
  button->UpdateCenter();
  SpawnAt("trismall", button->mCenterX, button->mCenterY);
}

void CMapMenu::SlideAndSync(int index) {
  if (mSlide == nullptr) return;
  mSlide->SlideTo(index);
  // The slider takes the fraction that the carousel reports after SlideTo, not the requested
  // index.
  if (mProgress != nullptr) mProgress->SetValue(mSlide->GetFraction());
}

void CMapMenu::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  const int location = player != nullptr ? player->location : 0;
  // The entry level and location record what was current on attach, so SelectLocation can restore
  // that level when this location is selected again.
  mEntryLevel = player != nullptr ? player->level : 0;
  mEntryLocation = location;
  if (mSlide != nullptr) {
    mSlide->JumpTo(location);
    if (mProgress != nullptr) mProgress->SetValue(mSlide->GetFraction());
  }
  SelectLocation(location);
}

void CMapMenu::LevelCompleted() {
  mInfoReady = true;
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (player == nullptr) return;
  const int l = player->location;
  const int v = player->level;
  if (mWon) {
    // A negative play time counts as 0 before the cast to unsigned.
    const int playTime = std::max(0, mServices.GetPlayTimeMs());
    const std::string name(player->Name());
    SetText("txtTime1", Kivo::FormatBestTime(static_cast<uint32_t>(playTime)));
    SetText("txtName1", name);
    // The result texts name the level just won (l, v), read before the progress below changes.
    SetText("txtGlava1", Numbered("article", l + 1));
    SetText("txtEpisode1", Numbered("episode", v + 1));
    // These are the same three cases as in the constructor: the next level of this location; the
    // first level of the next location, which raises the furthest reached point only if it was
    // behind; or a completed game, where level becomes 3.
    if (v + 1 < LevelsOf(l)) {
      player->level = v + 1;
      // The furthest level follows only when this location is the furthest reached one; replaying
      // an earlier location leaves it unchanged.
      if (l == player->reachedLocation) player->reachedLevel = player->level;
    } else if (l < LocationCount() - 1) {
      player->level = 0;
      player->location = l + 1;
      if (player->reachedLocation < l + 1) {
        player->reachedLocation = l + 1;
        player->reachedLevel = 0;
      }
    } else {
      mGameCompleted = true;
      player->level = 3;
    }
    // The new progress is on disk before the best time it earned: a process lost between
    // the two writes keeps the unlocked level without its time, never a time for a level
    // that is locked again. The map is the one place a best time is recorded (the level
    // only reports the win); a failed write is reported and the memory keeps both.
    Kivo::GameSaves& saves = mServices.Saves();
    saves.SaveProfiles();
    saves.RecordWin(l, v, static_cast<uint32_t>(playTime));
    for (const std::string& message : saves.TakeMessages()) fprintf(stderr, "%s\n", message.c_str());
  } else {
    HideResultTexts();
  }
  // The advanced position becomes the new entry, so SelectLocation below keeps its level instead
  // of falling back to 0.
  mEntryLevel = player->level;
  mEntryLocation = player->location;
  if (mSlide != nullptr) SlideAndSync(player->location);
  SelectLocation(player->location);
  if (mProgress != nullptr) mProgress->SetInteractive(true);
}

void CMapMenu::SelectLocation(int a) {
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (player == nullptr) return;
  // For example, take entry location 1 at level 2, with location 3 reached up to level 1.
  // Selecting 1 gives level 2, selecting 3 gives level 1, and selecting 0 or 2 gives level 0.
  player->location = a;
  if (a != mEntryLocation && a == player->reachedLocation)
    player->level = player->reachedLevel;
  else
    player->level = mEntryLocation == a ? mEntryLevel : 0;
  // Buttons and info read the level just set, and the highlight reads the location just set, so
  // these calls come after both assignments.
  UpdateLevelButtons();
  UpdateInfo();
  MarkCurrentLocation();
}

void CMapMenu::UpdateLevelButtons() {
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (player == nullptr) return;
  // In the furthest location, levels up to reachedLevel are open; in earlier locations all four
  // are open, up to index 3.
  const int last = player->location == player->reachedLocation ? player->reachedLevel : 3;
  for (int i = 0; i < kMapLevelButtons; ++i) {
    sObjButton* button = mLevelButtons[static_cast<size_t>(i)];
    if (button == nullptr) continue;
    // Frame 1 of the normal state marks the selected level; every other button shows frame 0.
    button->mFrameOfState[sObjButton::kNormal] = i == player->level ? 1 : 0;
    button->mRed = button->mGreen = button->mBlue = 255;
    if (i > last) {
      button->mState = sObjButton::kDisabled;
      button->mFrameOfState[sObjButton::kDisabled] = 0;
      // Locked buttons are drawn at alpha 100 of 255.
      button->mAlpha = 100;
    } else {
      button->mAlpha = 255;
      button->mState = sObjButton::kNormal;
    }
  }
}

void CMapMenu::UpdateInfo() {
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (player == nullptr) return;
  const int location = player->location, level = player->level;
  // Restarting the fade lets Update fade the hero picture in and, when the fade ends, drop the old
  // picture.
  mDescActive = true;
  mDescFadeLeft = mDescFadeTime;
  SetText("txtGlava", Numbered("article", location + 1));
  SetText("txtGlava2", Numbered("article", location + 1));
  SetText("txtEpisode", Numbered("episode", level + 1));
  SetText("txtEpisode2", Numbered("episode", level + 1));
  // Description and hero keys use the 0-based level: "txtLev10" is the first level.
  const std::string suffix = std::to_string(location + 1) + std::to_string(level);
  ShowDynText(GetText("txtLev" + suffix), 2);

  if (mHeroPic != nullptr) {
    // The old sprite takes the key still held in mHeroKey, the previous picture, before that key
    // is replaced, so both pictures show while the new one fades in.
    if (mHeroPicOld != nullptr) mHeroPicOld->mImage = mHeroOldBorrow.Acquire(mHeroKey);
    mHeroKey = "hero_" + suffix;
    mHeroPic->mImage = mHeroBorrow.Acquire(mHeroKey);
  }

  const Kivo::BestTimeRecord* best =
      mServices.Saves().BestTimes().FindBestTime(location, level);
  if (best != nullptr) {
    SetText("txtTime2", Kivo::FormatBestTime(best->timeMs));
    SetText("txtName2", std::string(best->Name()));
  } else {
    SetText("txtTime2", GetText("no_record"));
    SetText("txtName2", GetText("no_record"));
  }
}

void CMapMenu::ShowDynText(const std::string& text, int mode) {
  // An empty text, a missing image or a missing box leaves the previous description and banner
  // unchanged.
  if (text.empty() || mDescImage == nullptr || mDescBox == nullptr) return;
  mText = text;
  const int width = mDescImage->GetWidth(), height = mDescImage->GetHeight();
  Kivo::Graphics g(mDescImage.get());
  // Clearing first keeps the previous text from showing through the new one.
  g.ClearRect(0, 0, width, height);
  g.SetFont(mDescBox->mFont);
  g.SetColor(Kivo::Color(mDescBox->mRed, mDescBox->mGreen, mDescBox->mBlue, mDescBox->mAlpha));
  g.DrawTextWrapped(Kivo::Rect(0, 0, width, height), text, mDescBox->mLineSpacing,
                    mDescBox->mAlign);
  // 20 strips, roll speed 6.05, roll radius 40 px, fade-in 1 s, wave 5 px.
  GetTextBanner().Start(mode, 20, 6.05f, 40.0f, mDescImage.get(), mDescBox->mQuad.x1,
                        mDescBox->mQuad.y1, mDescFadeTime, 5.0f);
}

void CMapMenu::MarkCurrentLocation() {
  if (mSlide == nullptr) return;
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  const int location = player != nullptr ? player->location : 0;
  for (size_t i = 0; i < mSlide->mItems.size(); ++i)
    if (auto* check = dynamic_cast<sObjCheck*>(mSlide->mItems[i].get()))
      check->mHighlight = static_cast<int>(i) == location;
}

void CMapMenu::Update() {
  CBaseMenu::Update();
  UpdateParticles();
  // Both timers tick on every update, even when unused; with a zero total they read as run out.
  mResultDelay.Tick();
  mBlinkTimer.Tick();
  // The won result is applied once, about 2 s (200 updates) after entry, and setting
  // mResultApplied also unlocks input.
  if (mResultDelay.RunOut() && !mResultApplied) {
    LevelCompleted();
    mResultApplied = true;
  }

  // State 1 raises mBlinkAlpha toward 255 over 0.5 s, and state 2 lowers it again; the two
  // alternate until the result is applied. After that, the next end of state 1 puts the unlocked
  // picture on the item and ends the blink. E.g. 0.25 s remaining of 0.5 gives about 127.
  if (mBlinkState == 1) {
    if (!mBlinkTimer.RunOut()) {
      mBlinkAlpha = SceneTrunc((1.0f - mBlinkTimer.remaining / mBlinkTimer.total) * 255.0f);
    } else if (mResultApplied) {
      mBlinkState = 0;
      // The unlocked item is the player's new location.
      const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
      const int at = player != nullptr ? player->location : -1;
      if (mSlide != nullptr && at >= 0 && at < static_cast<int>(mSlide->mItems.size())) {
        if (auto* check = dynamic_cast<sObjCheck*>(mSlide->mItems[static_cast<size_t>(at)].get())) {
          if (mUnlockImage != nullptr) check->mImage = mUnlockImage;  // held by mUnlockBorrow
          check->mState = sObjCheck::kOff;
        }
      }
    } else {
      mBlinkTimer.Restart();
      mBlinkState = 2;
    }
  } else if (mBlinkState == 2) {
    if (!mBlinkTimer.RunOut()) {
      mBlinkAlpha = SceneTrunc((mBlinkTimer.remaining / mBlinkTimer.total) * 255.0f);
    } else {
      mBlinkTimer.Restart();
      mBlinkState = 1;
    }
  }

  // Until the result is applied, a "rotate" effect appears at a random point of a fixed area on
  // every 7th update.
  if (!mResultApplied && !mGameCompleted && mUpdateCnt % 7 == 0) {
    SpawnAt("rotate", mServices.RandomRange(117.0f, 670.0f),
            mServices.RandomRange(148.0f, 536.0f));
  }

  GetTextBanner().Update(mUpdateCnt);
  // The banner fades the description in over mDescFadeTime; the hero picture follows
  // over the first third of it.
  if (mDescActive) {
    // At 0.01 s a tick, a 1 s mDescFadeTime lasts 100 updates.
    mDescFadeLeft = std::max(0.0f, mDescFadeLeft - 0.01f);
    if (mDescFadeLeft <= 0.0f || mDescFadeTime <= 0.0f) {
      mDescActive = false;
      if (mHeroPic != nullptr) mHeroPic->mAlpha = 255;
      if (mHeroPicOld != nullptr) {
        mHeroPicOld->mImage = nullptr;
        mHeroOldBorrow.Release();
      }
    } else if (mHeroPic != nullptr) {
      // The factor 750 is three times 255, and the min holds alpha at 255 from then on; e.g. 0.2 s
      // into a 1 s fade gives (1 - 0.8) × 750 = 150.
      mHeroPic->mAlpha =
          std::min(255, SceneTrunc((1.0f - mDescFadeLeft / mDescFadeTime) * 750.0f));
    }
  }
}

void CMapMenu::AddDrawState(DrawStamp& stamp) const {
  CBaseMenu::AddDrawState(stamp);
  // Each value that Draw reads is added, so a change in the blink, the unlock or the description
  // changes the stamp.
  stamp.Add(mBlinkState);
  stamp.Add(mBlinkAlpha);
  stamp.Add(mUnlockItem);
  stamp.Add(mUnlockImage);
  stamp.Add(mDescActive);
  stamp.Add(mInfoReady);
  stamp.Add(mDescImage.get());
  // A running banner moves on every update.
  const bool bannerRuns = mDescActive && GetTextBanner().IsActive();
  stamp.Add(bannerRuns);
  // The update counter is added only while the banner runs, so a still screen keeps the same stamp
  // from one update to the next.
  if (bannerRuns) stamp.Add(mUpdateCnt);
  AddParticleDrawState(stamp);
}

void CMapMenu::Draw(Kivo::Graphics* g) {
  CBaseMenu::Draw(g);
  // The unlocked picture is drawn colorized over its carousel item, at the blink's alpha, only
  // while a blink state is set and the item index exists.
  if (mBlinkState != 0 && mUnlockImage != nullptr && mSlide != nullptr && mUnlockItem >= 0 &&
      mUnlockItem < static_cast<int>(mSlide->mItems.size())) {
    const sObj* item = mSlide->mItems[static_cast<size_t>(mUnlockItem)].get();
    g->SetColorizeImages(true);
    g->SetColor(Kivo::Color(255, 255, 255, std::clamp(mBlinkAlpha, 0, 255)));
    g->DrawImage(mUnlockImage, SceneTrunc(item->mQuad.x1), SceneTrunc(item->mQuad.y1));
    g->SetColorizeImages(false);
  }
  // During the fade the banner is drawn in the scene's perspective; afterwards the finished image
  // is drawn flat, one pixel below the box's top.
  if (mDescActive && mInfoReady) {
    g->SetPerspective(mServices.GetSceneWorld(), mServices.GetSceneProjection(),
                      mServices.GetSceneView());
    GetTextBanner().Draw(g);
    g->ResetPerspective();
  } else if (mInfoReady && mDescImage != nullptr && mDescBox != nullptr) {
    g->DrawImage(mDescImage.get(), SceneTrunc(mDescBox->mQuad.x1),
                 SceneTrunc(mDescBox->mQuad.y1) + 1);
  }
  DrawParticles(g);
}

void CMapMenu::OnClick(std::string name) {
  mServices.PlayGameSound(SOUND_BTN_CLK);
  // Until the won result is applied, a click only plays the sound.
  if (!mResultApplied) return;
  Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (name == "btnContinue") {
    if (mGameCompleted)
      mServices.RequestTransition(SCREEN_WIN, SCREEN_MAP, 0);
    else
      mServices.RequestTransition(SCREEN_LEVEL, SCREEN_MAP, 0);
  } else if (name == "btnMenu") {
    mServices.RequestTransition(SCREEN_MAIN_MENU, SCREEN_MAP, 0);
  } else if (name == "btnLeft" || name == "btnRight") {
    if (mSlide == nullptr || player == nullptr) return;
    const int target = mSlide->mSelected + (name == "btnLeft" ? -1 : 1);
    // Moving right stops at the furthest reached location; moving left is not checked here.
    if (name == "btnRight" && target > player->reachedLocation) return;
    SlideAndSync(target);
    // Only an actual change of location clears the result texts and reselects.
    if (mSlide->mSelected != player->location) {
      HideResultTexts();
      SelectLocation(mSlide->mSelected);
    }
  } else if (name.size() == 7 && name.compare(0, 6, "btnLev") == 0 && name[6] >= '1' &&
             name[6] <= '4') {
    if (player == nullptr) return;
    const int n = name[6] - '1';
    const bool changed = player->level != n;
    player->level = n;
    // The clicked level becomes the entry, so returning to this location restores it.
    mEntryLevel = n;
    mEntryLocation = player->location;
    if (changed) {
      HideResultTexts();
      UpdateLevelButtons();
      UpdateInfo();
    }
  }
}

void CMapMenu::OnSlide(std::string name, int index) {
  (void)name;
  mServices.PlayGameSound(SOUND_BTN_CLK);
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  // Sliding to the current location is ignored.
  if (!mResultApplied || player == nullptr || mSlide == nullptr || index == player->location)
    return;
  SlideAndSync(index);
  HideResultTexts();
  SelectLocation(mSlide->mSelected);
}

void CMapMenu::OnValue(std::string name, float value) {
  (void)name;
  const Kivo::PlayerRecord* player = CurrentPlayer(mServices);
  if (!mResultApplied || player == nullptr || mSlide == nullptr || mSlide->mItems.empty())
    return;
  // The slider value becomes an item index; e.g. with 13 items, 0.5 / (1/13) = 6.5, which
  // truncates to 6.
  const int n = SceneTrunc(value / (1.0f / static_cast<float>(mSlide->mItems.size())));
  // A location beyond the furthest reached one moves the slider back to the carousel's position.
  if (n > player->reachedLocation) {
    if (mProgress != nullptr) mProgress->SetValue(mSlide->GetFraction());
    return;
  }
  SlideAndSync(n);
  if (mSlide->mSelected != player->location) {
    mServices.PlayGameSound(SOUND_BTN_CLK);
    HideResultTexts();
    SelectLocation(mSlide->mSelected);
  }
}
