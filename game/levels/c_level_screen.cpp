// [SECTION] index: construction and set-up, update, pointer and keys, panel buttons and
// hint, end of level, banners and effects, drawing.
#include "game/levels/c_level_screen.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/display/dd_interface.h"
#include "engine/app/kivo_app_base.h"
#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_manager.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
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
// KeyChar trims the buffer from the front to this size, so the newest 64 characters stay and a
// word typed at the end can still be matched as a suffix.
constexpr size_t kTypedLimit = 64;  // bytes kept of the typed-word buffer

}  // namespace

// [SECTION] Construction and set-up

CLevelScreen::CLevelScreen(GameServices& services, const std::string& name,
                           const std::string& panelName, int location, int level,
                           int pauseShadeMax)
    : CBaseMenu(services, name), mLocation(location), mLevel(level), mPauseShadeMax(pauseShadeMax) {
  // Disarm leaves remaining 0 and fired true, so until Setup arms them no timer runs its callback
  // and Running reports false.
  for (Countdown* c : {&mLevelTimer, &mHintTimer, &mStartDelay, &mWinDelay, &mDefeatDelay})
    c->Disarm();
  mStartDelay.Configure(2);
  mServices.SetPlayTimeMs(0);

  // Each lookup gives null when the panel lacks the object or it has another type; every later use
  // checks for null, so a missing control only disables its own feature.
  LoadScene(panelName, mHudObjects);
  mTxtTimeLeft = dynamic_cast<sObjText*>(FindObject(mHudObjects, "txtTimeLeft"));
  mProgrTime = dynamic_cast<sObjProgress*>(FindObject(mHudObjects, "progrTime"));
  mBtnHint = dynamic_cast<sObjButton*>(FindObject(mHudObjects, "btnHint"));
  mProgrHint = dynamic_cast<sObjProgress*>(FindObject(mHudObjects, "progrHint"));
  // The hint bar starts full, matching a hint button that can be used at once.
  if (mProgrHint != nullptr) mProgrHint->SetValue(1.0f);
  const std::string textKey = RootProperty("_keyText");
  if (!textKey.empty()) mLevelText = GetText(textKey);

  Kivo::KivoAppBase& engine = mServices.Engine();
  // The banner image is owned here; the destructor stops the shared text banner if it still shows
  // this image.
  mBannerImage = std::make_unique<Kivo::DDImage>(&engine, engine.GetDisplay());
  mBannerImage->Create(kBannerWidth, kBannerHeight);
  char line1[128], line2[128];
  // Location and level are 0-based, so location 0 is shown as "<article> 1"; snprintf cuts a line
  // longer than 127 bytes.
  std::snprintf(line1, sizeof(line1), "%s %d", GetText("article").c_str(), location + 1);
  std::snprintf(line2, sizeof(line2), "%s %d", GetText("episode").c_str(), level + 1);
  ShowTitle(line1, line2, TextBanner::kFadeOut);
  Spawn("magicrain2", 100, 50);
}

void CLevelScreen::OnLeaveSlot() { ResetParticles(); }

CLevelScreen::~CLevelScreen() {
  // The banner must not keep drawing an image that is about to be deleted.
  if (GetTextBanner().GetImage() == mBannerImage.get()) GetTextBanner().Stop();
  DestroySceneObjects(mHudObjects);
}

std::string CLevelScreen::RootProperty(const char* key) const {
  // The record's root is the first loaded object; an empty list gives an empty string, like a
  // missing key.
  const sObj* root = mObjects.empty() ? nullptr : mObjects.front().get();
  return root != nullptr ? root->GetProperty(key) : std::string();
}

// For example "_iMinut" 3 gives 180 s, which the 0.01 s step counts down in 18000 updates.
float CLevelScreen::LevelSeconds(int minutes) const { return static_cast<float>(minutes) * 60.0f; }

void CLevelScreen::Setup() {
  // A level without a positive clock (a missing, zero, negative or unreadable "_iMinut")
  // gets a clock of 0: it runs out on the first playing update and the level is lost when
  // the start delay ends. It never hangs without an end; the content fault is reported.
  const std::string minutesText = RootProperty("_iMinut");
  // Negative results are clamped: -2 minutes give -120 s and then 0.
  const float seconds = std::max(0.0f, LevelSeconds(ScenePropertyInt(minutesText)));
  if (!(seconds > 0)) {
    GetDataTables().ReportContentFault("scene \"" + mSceneName + "\", object \"" + mSceneName +
                                       "\", \"_iMinut\": \"" + minutesText +
                                       "\" is not a positive number of minutes; the clock runs out at once "
                                       "and the level is lost when the start delay ends");
  }
  // The callbacks capture this; the timers are members, so they never outlive the screen that runs
  // them.
  mWinDelay.Configure(3, [this] { OnWinDelayOver(); });
  mDefeatDelay.Configure(3, [this] { OnDefeatDelayOver(); });
  mLevelTimer.Configure(seconds, [this] { OnTimeUp(); });
  mHintTimer.Configure(60, [this] { OnHintRecharged(); });
  // All flags are reset before SetupRules so that the start delay and the playing update see a
  // fresh level; mStarted turns true only after the level's own set-up.
  mStarted = mPaused = mWon = mLost = mTimeUpPending = mWonPending = false;
  mTyped.clear();
  mPauseShade = 0;
  mHurryShown = false;
  mLevelState = kGoalPending;
  SetupRules();
  mStarted = true;
  // The clock is armed together with the start delay, and Update ticks it during the delay, so the
  // 2 s delay counts against the level's time.
  mStartDelay.Arm();
  mLevelTimer.Arm();
  mServices.PlayLevelMusic();
}

void CLevelScreen::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  ActivateObjects(mHudObjects);
}

int CLevelScreen::PlayTimeMs() const { return mServices.GetPlayTimeMs(); }

void CLevelScreen::AddPlayTime(int ms) { mServices.SetPlayTimeMs(mServices.GetPlayTimeMs() + ms); }

// [SECTION] Update

void CLevelScreen::UpdateTimeText() {
  // The clock text drops fractions: 125.7 s shows as "02 : 05".
  float remaining = std::max(0.0f, mLevelTimer.remaining);
  unsigned seconds = static_cast<unsigned>(remaining);
  if (mTxtTimeLeft != nullptr) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2u : %.2u", seconds / 60, seconds % 60);
    mTxtTimeLeft->mText = text;
  }
  // A clock of 0 s leaves the bar as it is rather than dividing by zero.
  if (mProgrTime != nullptr && mLevelTimer.total != 0)
    mProgrTime->SetValue(remaining / mLevelTimer.total);
}

void CLevelScreen::Update() {
  CBaseMenu::Update();
  // While paused the shade deepens by 4 alpha per update up to the maximum (160 is reached in 40
  // updates), and nothing else in the level runs.
  if (mPaused) {
    // Once the shade is complete the paused level draws nothing more.
    if (mPauseShade < mPauseShadeMax) {
      mPauseShade += 4;
      MarkDirty();
    }
    return;
  }
  // After the pause ends the shade lightens by 4 per update, and play resumes only once it reaches
  // 0.
  if (mPauseShade != 0) {
    mPauseShade = std::max(0, mPauseShade - 4);
    MarkDirty();
    return;
  }
  for (size_t i = 0; i < mHudObjects.size(); ++i) mHudObjects[i]->Update(mUpdateCnt);
  if (mHudFollowsPointer && mWidgetManager != nullptr && mWidgetManager->mOverWidget == this) {
    // The window pointer position is made relative to this widget before the panel sees it.
    int x = mWidgetManager->mLastMouseX - mX, y = mWidgetManager->mLastMouseY - mY;
    for (size_t i = 0; i < mHudObjects.size(); ++i) mHudObjects[i]->MouseMove(x, y);
  }
  if (mLevelState == kGoalPending) {
    CFade* fade = mServices.GetFade();
    if (fade == nullptr || fade->IsFinished()) {
      // The dialog sets the state to kDialogOpen now and to kPlaying when it closes.
      auto* dialog = new CDialogGame(mServices, "dlgGame", kDialogGameId,
                                     LevelLink{this, &mLevelState}, mLevelText);
      dialog->mOfferTutorial = true;
      dialog->Show();
      // The dialog may already have changed the state while showing, so kDialogOpen is set only
      // when it is still pending.
      if (mLevelState == kGoalPending) mLevelState = kDialogOpen;
    }
  }
  // Nothing below runs until a dialog sets kPlaying, which freezes the clock, timers, banners and
  // effects.
  if (mLevelState != kPlaying) return;

  // 10 ms per update matches the 100-updates-per-second clock.
  AddPlayTime(10);
  // Running out only sets mTimeUpPending; the defeat is applied further down, after the start
  // delay and the win check.
  mLevelTimer.FiringTick();
  UpdateTimeText();
  mHintTimer.FiringTick();
  // The bar fills as the recharge runs: 30 s left of 60 gives 0.5.
  if (mHintTimer.Running() && mProgrHint != nullptr)
    mProgrHint->SetValue(1.0f - mHintTimer.remaining / mHintTimer.total);
  // These still run after a win or defeat, which is why they sit before the return below;
  // otherwise the end delays would never fire.
  mDefeatDelay.FiringTick();
  mWinDelay.FiringTick();
  GetTextBanner().Update(mUpdateCnt);
  UpdateParticles();
  MarkDirty();
  if (!mStarted || mWon || mLost) return;

  // Tick, not FiringTick: the start delay has no callback and only gates play through Running.
  mStartDelay.Tick();
  UpdateClockRules();
  // The hurry banner is shown once; a clock of 60 s or less shows it on the first playing update.
  if (!mHurryShown && mLevelTimer.remaining <= 60) {
    ShowMessage(GetText("last_minut"), GetText("hurry_up"), TextBanner::kFadeOut, 40);
    mHurryShown = true;
  }
  // During the start delay neither the rules nor the end checks run, so a 0 s clock loses the
  // level only when the delay ends.
  if (mStartDelay.Running()) return;

  UpdatePlay();
  // The win is checked first, so a level solved in the update where the clock ran out counts as
  // won.
  if (mWonPending) {
    mWon = true;
    mWinDelay.Arm();
    mServices.PlayGameSound(SOUND_LEVELUP);
    ShowTitle(GetText("level_up"), GetText("congra"), TextBanner::kFadeOut);
    Spawn("magicrain3", 100, 50);
    return;
  }
  if (mTimeUpPending) {
    mLost = true;
    mDefeatDelay.Arm();
    mServices.PlayGameSound(SOUND_DEFEAT);
    ShowTitle(GetText("no_time"), GetText("repeat_game"), 0);
  }
}

// [SECTION] Pointer and keys

bool CLevelScreen::PanelTakes(int x, int y, int clickCount, bool press) {
  sObj* panelRoot = mHudObjects.empty() ? nullptr : mHudObjects.front().get();
  // The panel is skipped entirely while its root has no active control; otherwise the first object
  // that takes the event stops the search.
  if (panelRoot == nullptr || panelRoot->mActiveChild == nullptr) return false;
  for (auto& object : mHudObjects)
    if (press ? object->MouseDown(x, y, clickCount) : object->MouseUp(x, y, clickCount))
      return true;
  return false;
}

void CLevelScreen::MouseDown(int x, int y, int clickCount) {
  MarkDirty();
  if (PanelTakes(x, y, clickCount, true)) return;
  if (!mStarted || mWon || mLost || mStartDelay.Running() || mLevelState != kPlaying) return;
  PlayMouseDown(x, y, clickCount);
}

void CLevelScreen::MouseUp(int x, int y, int clickCount) {
  MarkDirty();
  if (PanelTakes(x, y, clickCount, false)) return;
  CBaseMenu::MouseUp(x, y, clickCount);
  TrackPointer(x, y);
}

void CLevelScreen::MouseMove(int x, int y) {
  TrackPointer(x, y);
  CBaseMenu::MouseMove(x, y);
  for (auto& object : mHudObjects) {
    object->MouseMove(x, y);
    object->MouseLeave(x, y);
  }
}

void CLevelScreen::MouseDrag(int x, int y) {
  TrackPointer(x, y);
  CBaseMenu::MouseDrag(x, y);
}

bool CLevelScreen::TakeTypedWord(const std::string& word) {
  // Suffix match: for "xxgorpy" and "gorpy" the compare starts at index 2.
  if (mTyped.size() < word.size() ||
      mTyped.compare(mTyped.size() - word.size(), word.size(), word) != 0)
    return false;
  mTyped.clear();
  return true;
}

void CLevelScreen::KeyChar(char character) {
  CBaseMenu::KeyChar(character);
  // The level hook sees each character before it enters the buffer.
  OnLevelKey(character);
  mTyped.push_back(character);
  // With 65 bytes one is erased from the front.
  if (mTyped.size() > kTypedLimit) mTyped.erase(0, mTyped.size() - kTypedLimit);
  if (TakeTypedWord("gorpy")) {
    // The buffer was already cleared by the match, so the word is used up even when the level has
    // ended; unlike a real win, no sound, banner or effect is started.
    if (mWon || mLost) return;
    mWon = true;
    mWinDelay.Arm();
    return;
  }
  // TypedWord is not called for a matched win word.
  TypedWord();
}

// [SECTION] Panel buttons and hint

void CLevelScreen::OnClick(std::string name) {
  if (name == "btnHint") {
    UseHint();
  } else if (name == "btnMenu") {
    mServices.PlayGameSound(SOUND_BTN_CLK);
    (new CDialogGameMenu(mServices, "dlgGameMenu", kDialogGameMenuId,
                         LevelLink{this, &mLevelState}))
        ->Show();
  } else if (name == "btnPurpose") {
    (new CDialogGame(mServices, "dlgGame", kDialogGameId, LevelLink{this, &mLevelState},
                     mLevelText))
        ->Show();
  }
}

void CLevelScreen::OnHintRecharged() {
  if (mBtnHint != nullptr) {
    // The hint button comes back to its normal state and full alpha, and the bar to full, when the
    // 60 s recharge fires.
    mBtnHint->mState = sObjButton::kNormal;
    mBtnHint->mAlpha = 255;
  }
  if (mProgrHint != nullptr) mProgrHint->SetValue(1.0f);
  mServices.PlayGameSound(SOUND_HINT_FULL);
  if (mBtnHint != nullptr) {
    // The centre is recomputed before it places the recharge effect.
    mBtnHint->UpdateCenter();
    Spawn("recolor", mBtnHint->mCenterX, mBtnHint->mCenterY);
  }
}

// [SECTION] End of level

void CLevelScreen::OnWinDelayOver() {
  // Leaving kPlaying stops every update of the level while the map transition runs.
  mLevelState = kDialogOpen;
  // The map, told by param 1 that the level was won, records the best time from the play
  // time, counts the level as won and switches the music back.
  mServices.RequestTransition(SCREEN_MAP, SCREEN_LEVEL, 1);
}

void CLevelScreen::OnDefeatDelayOver() {
  mLevelState = kDialogOpen;
  (new CDialogGameMenu(mServices, "dlgDefeatMenu", kDialogGameMenuId,
                       LevelLink{this, &mLevelState}))
      ->Show();
}

// [SECTION] Banners and effects

void CLevelScreen::Spawn(const char* effect, float x, float y) {
  if (EffectTemplate* e = mServices.GetEffect(effect)) SpawnEffect(*e, x, y);
}

// Clears the banner image and draws one or two centred, wrapped lines of white text in the
// game font `fontId`: line1 in the band 0..lineHeight px, line2 (when not empty) in the
// band starting at secondTop px.
void CLevelScreen::RenderBanner(const std::string& line1, const std::string& line2, int fontId,
                                int lineHeight, int secondTop, int lineSpacing) {
  Kivo::DDImage* image = mBannerImage.get();
  // The image is cleared first so no earlier banner text remains.
  image->Clear();
  if (Kivo::Font* font = mServices.GetGameFont(fontId)) {
    Kivo::Graphics g(image);
    g.SetFont(font);
    g.SetColorARGB(255, 255, 255, 255);
    auto drawLine = [&](const std::string& text, int top) {
      int used = g.MeasureWrappedHeight(kBannerWidth, text, lineSpacing);
      // Each line is centred in its band: a 40 px block in a 65 px band starts 12 px down; a
      // taller block starts at the band's top.
      int y = top + std::max(0, (lineHeight - used) / 2);
      g.DrawTextWrapped(Kivo::Rect(0, y, kBannerWidth, lineHeight), text, lineSpacing, 0);
    };
    drawLine(line1, 0);
    if (!line2.empty()) drawLine(line2, secondTop);
  }
  // The pixels are marked changed after drawing so the new text is used.
  image->MarkPixelsChanged();
}

void CLevelScreen::ShowTitle(const std::string& line1, const std::string& line2, int mode) {
  // An empty first line starts no banner, and the current one keeps running.
  if (line1.empty()) return;
  // Two 65 px bands fill the 130 px image exactly.
  RenderBanner(line1, line2, FONT_STAGE, 65, 65, 32);
  GetTextBanner().Start(mode, 40, 6.05f, 40, mBannerImage.get(), 0, 235, 1, 30);
}

void CLevelScreen::ShowMessage(const std::string& line1, const std::string& line2, int mode,
                               float y) {
  if (line1.empty()) return;
  Kivo::Font* font = mServices.GetGameFont(FONT_GENERAL);
  // Without the general font a 20 px line height is assumed.
  int h = font != nullptr ? font->GetHeight() : 20;
  RenderBanner(line1, line2, FONT_GENERAL, h, h + 2, -1);
  GetTextBanner().Start(mode, 40, 6.05f, 40, mBannerImage.get(), 0, y, 3, 30);
}

// [SECTION] Drawing

void CLevelScreen::AddDrawState(DrawStamp& stamp) const {
  CBaseMenu::AddDrawState(stamp);
  AddSceneDrawState(mHudObjects, stamp);
  stamp.Add(mLevelState);
  stamp.Add(mPaused);
  stamp.Add(mPauseShade);
  // A level being played may change its picture on any update; a paused one is frozen
  // (only the shade moves, and it is in the stamp).
  if (mLevelState == kPlaying && !mPaused) stamp.Add(mUpdateCnt);
}

void CLevelScreen::BeginLevelDraw(Kivo::Graphics* g) {
  g->SetColorizeImages(true);
  g->SetPerspective(mServices.GetWorld(), mServices.GetProjection(), mServices.GetView());
}

void CLevelScreen::DrawBanner(Kivo::Graphics* g) {
  g->SetPerspective(mServices.GetSceneWorld(), mServices.GetSceneProjection(),
                    mServices.GetSceneView());
  GetTextBanner().Draw(g);
  g->ResetPerspective();
}

void CLevelScreen::QueuePauseOverlay() {
  // The overlay is queued while paused and also while the shade fades out afterwards.
  if (mPaused || mPauseShade != 0) QueueOverlay(2);
}

void CLevelScreen::DrawOverlay(Kivo::Graphics* g, int priority) {
  (void)priority;
  // The whole window is darkened by the current shade.
  g->SetColorARGB(mPauseShade, 0, 0, 0);
  g->FillRect(0, 0, mWidth, mHeight);
  Kivo::Font* font = mServices.GetGameFont(FONT_GENERAL);
  if (font == nullptr) return;
  g->SetFont(font);
  // The text fades in twice as fast as the shade: shade 100 gives alpha 200, shade 160 gives 255.
  g->SetColorARGB(std::min(255, 2 * mPauseShade), 255, 255, 255);
  g->DrawString("PAUSE", (mWidth - font->StringWidth("PAUSE")) / 2, mHeight / 2);
}
