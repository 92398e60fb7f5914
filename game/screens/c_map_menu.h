// CMapMenu: the map screen ("mnMapMenu", slot SCREEN_MAP). A carousel of location
// pictures (the slide bar "slideName" owns the items "1stage" … "13stage"), a progress
// bar that doubles as a slider over the locations, four level buttons, the titles,
// description, hero picture and best time of the selection. Entered after a won level
// (won = true) it waits 2 s (input ignored), then records the best time, advances the
// current player's progress and selects the next level or location.
//
// Progress and best times live in the game's saves (GameServices); a won level writes the
// advanced progress ("profile.dat") first, then "data.dat" when the best time changed.
// Images from the image table are borrowed here and given back at destruction.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_menu.h"

namespace Kivo {
class DDImage;
}
class sObjButton;
class sObjProgress;
class sObjSlideBar;
class sObjText;

inline constexpr int kMapLevelButtons = 4;
inline constexpr int kMapLocationItems = 13;

// A timer in seconds: each Tick takes `step` off `remaining`, never below 0.
struct MapCountdown {
  float total = 0, remaining = 0, step = 0.01f;
  void Tick();
  // remaining 0, or no total at all.
  bool RunOut() const { return remaining <= 0.0f || total <= 0.0f; }
  void Restart() { remaining = total; }
};

class CMapMenu : public CBaseMenu {
 public:
  CMapMenu(GameServices& services, const std::string& name, bool won);
  // Stops the banner when it shows this screen's description and gives back the
  // borrowed images; then the base.
  ~CMapMenu() override;
  // Ends every running effect.
  void OnLeaveSlot() override;

  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  void Draw(Kivo::Graphics* g) override;
  void OnClick(std::string name) override;
  void OnSlide(std::string name, int index) override;
  void OnValue(std::string name, float value) override;

  // Applies the level just won: result texts, best time, progress, new selection.
  void LevelCompleted();
  // Makes location `a` current: restores the level chosen there, the furthest level of
  // the furthest location, or the first level of any other; refreshes buttons and info.
  void SelectLocation(int a);
  // Only the selected level shows its picture; levels beyond the furthest are disabled.
  void UpdateLevelButtons();
  // Titles, description, hero picture and best time of the selection.
  void UpdateInfo();
  // Renders `text` into the description image and starts the game-wide banner with it
  // (nothing for an empty text).
  void ShowDynText(const std::string& text, int mode);
  // Highlight on the current location's item only.
  void MarkCurrentLocation();

  // Number of locations of the game (levelsPerLocation), 0 without an application.
  int LocationCount() const;
  // Levels of location l; 0 outside the table.
  int LevelsOf(int l) const;

  bool mWon = false;
  sObjSlideBar* mSlide = nullptr;      // not owned (scene)
  sObjProgress* mProgress = nullptr;   // not owned (scene)
  std::array<sObjButton*, kMapLevelButtons> mLevelButtons{};  // not owned (scene)
  sObjSprite* mHeroPic = nullptr;      // not owned (scene)
  sObjSprite* mHeroPicOld = nullptr;   // not owned (scene)
  sObjText* mDescBox = nullptr;        // not owned (scene)
  std::unique_ptr<Kivo::DDImage> mDescImage;  // owned; description rendered by ShowDynText
  bool mDescActive = false;
  float mDescFadeLeft = 0;             // s of the banner's fade-in still to run
  float mDescFadeTime = 1.0f;          // s, the banner's fade-in
  int mEntryLocation = 0, mEntryLevel = 0;
  MapCountdown mResultDelay;
  bool mResultApplied = false;
  bool mInfoReady = false;
  bool mGameCompleted = false;
  MapCountdown mBlinkTimer;
  int mBlinkState = 0;                 // 0 none, 1 brightening, 2 dimming
  int mBlinkAlpha = 0;
  int mUnlockItem = 0;
  Kivo::DDImage* mUnlockImage = nullptr;  // borrowed (mUnlockBorrow)
  std::string mText;                   // description last rendered

 protected:
  // The objects, the unlock blink, the description (banner or image) and the particles.
  void AddDrawState(DrawStamp& stamp) const override;

 private:
  sObjText* FindText(const std::string& name) const;
  void SetText(const std::string& name, const std::string& text);
  // Hides the result of the level just won ("txtResult" and the "...1" texts): when the map
  // is entered without a win, and once the player picks another scene (it no longer
  // belongs to what is shown).
  void HideResultTexts();
  void SpawnAt(const char* effect, float x, float y);
  void SpawnOnButton(int index);
  // Moves the carousel to `index` and the slider under it.
  void SlideAndSync(int index);

  std::array<TableImageBorrow, kMapLocationItems> mItemBorrows;
  TableImageBorrow mUnlockBorrow, mHeroBorrow, mHeroOldBorrow;
  std::string mHeroKey;  // key of the image mHeroBorrow holds
};
