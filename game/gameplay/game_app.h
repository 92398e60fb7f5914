// GameApp: the game's application object. It owns everything that lives for the whole
// run: the screen slots, the fade through which every screen change passes, the objects
// of the scene record "Main", the game's fonts and sound ids, the card images, the music
// tracks, the game's random generator and the 3D transforms screens draw with.
//
// Lifecycle: construct (reads the data tables from the data folder and takes window size,
// names and registry key from "Main") → Initialize (engine start-up, save files, screen
// mode, manifest group "Loading", fonts, the loading screen) → Run (the loading thread
// runs LoadingThreadBody) → destroy (screens, tables, "profile.dat" written).
//
// Threads: main thread, except LoadingThreadBody (loading thread) and the progress value
// it writes (atomic). Errors: bad content is reported (message box or stderr) and ends the
// run through the engine's shut-down request; nothing here throws.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/matrix3.h"
#include "game/gameplay/game_random.h"
#include "game/persistence/game_saves.h"
#include "game/scene/particle_system.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj.h"

class CBaseMenu;
class CFade;
class sObjMain;

// Screen slots; a transition names the slot to show and the slot to close.
enum ScreenSlot : int {
  SCREEN_LOADING = 1,
  SCREEN_MAIN_MENU = 2,
  SCREEN_MAP = 4,
  SCREEN_WIN = 5,
  SCREEN_LEVEL = 6,
  SCREEN_QUIT = 11,  // never filled: a request for it ends the application
};
inline constexpr int kScreenSlotCount = 14;
inline constexpr int kCardImageCount = 8;
inline constexpr int kMusicTrackCount = 4;
inline constexpr int kEffectCount = 19;
// The effect files' names without folder and extension, in loading order.
extern const char* const kEffectNames[kEffectCount];

// Loading state shared by the application and the loading screen: 0 while loading, 1 once
// the application saw the loading thread finish, 2 once the loading screen reacted.
enum LoadingState : int { LOADING_RUNNING = 0, LOADING_FINISHED = 1, LOADING_SHOWN = 2 };

// Orthographic projection mapping window px one to one (near 0, far 1).
Kivo::Matrix4 MakeWindowProjection(int width, int height);
// Left-handed perspective projection for width x height px, near 1, far 10.
Kivo::Matrix4 MakeSceneProjection(int width, int height);
// Left-handed look-at view matrix (row-vector convention).
Kivo::Matrix4 MakeLookAt(const float eye[3], const float target[3], const float up[3]);

class GameApp : public Kivo::KivoAppBase, public GameFontSource {
 public:
  // argv: the process arguments (handed to the engine's command line). A "-changedir"
  // switch is applied here already, because the data tables are read from the data folder
  // before the engine starts. `platform` is not owned and must outlive the application.
  GameApp(Kivo::Platform& platform, int argc, const char* const* argv);
  ~GameApp() override;

  // False when the data tables or the record "Main" could not be read: the process entry
  // then reports GetStartError and ends without running.
  bool IsDataLoaded() const { return mDataLoaded; }
  const std::string& GetStartError() const { return mStartError; }

  // [SECTION] Engine hooks
  void Initialize() override;
  void LoadingThreadBody() override;  // loading thread
  void OnLoadingFinished() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ShouldSkipChangeDir(const std::string& path) override;

  // [SECTION] Screens
  // Starts a fade: covers the window, then SwitchScreen(newSlot, closeSlot, param) at the
  // dark point, then reveals. closeSlot -1: close nothing. A request while another fade
  // runs replaces it, continuing from the current darkness.
  void RequestTransition(int newSlot, int closeSlot, int param);
  // Closes closeSlot (if filled), creates the screen of newSlot when the slot is empty
  // and brings the fade to the front. Slot SCREEN_QUIT ends the application.
  void SwitchScreen(int newSlot, int closeSlot, int param);
  // The screen in a slot, or null (also for slots out of range).
  CBaseMenu* GetScreen(int slot) const;
  CFade* GetFade() const { return mFade; }
  // Builds the hidden-object level "Level<location+1><level+1>" of the current player
  // into slot SCREEN_LEVEL and runs its Setup; false when that record does not exist
  // (bonus levels are not built yet).
  bool StartLevel();
  void PlayLevelMusic();
  void PlayMenuMusic();

  // [SECTION] Game resources
  // GameFontSource: the font of a font key id 0..4, null when not loaded. Not owned.
  Kivo::Font* GetGameFont(int id) override;
  // The sound id of a sound key id 5..13, -1 when not loaded.
  int GetGameSound(int id) const;
  // Plays a sound key (nothing when it is not loaded).
  void PlayGameSound(int id);
  // Image of "card%d" (index 0..7), borrowed from the image table; null when missing.
  Kivo::DDImage* GetCardImage(int index) const;
  // The effect loaded from "data\\effect\\<name>.eff" ("fw1", "magicwand", ...); null for
  // an unknown name. Lives for the whole run; filled by the loading thread.
  EffectTemplate* GetEffect(const std::string& name);

  // [SECTION] Game-wide state
  Kivo::GameSaves& Saves() { return mSaves; }
  const sObjMain* GetMainRecord() const;
  // One level count per location, from "_iNumLocations" and "_iNumLev%d" (loading thread).
  const std::vector<int>& GetLevelsPerLocation() const { return mLevelsPerLocation; }
  GameRandom& Random() { return mRandom; }
  int GetLoadingState() const { return mLoadingState.load(); }
  void SetLoadingState(int state) { mLoadingState.store(state); }
  // Loading progress 0..1, written by the loading thread, read by the loading screen.
  float GetLoadingValue() const { return mLoadingValue.load(); }
  void SetLoadingValue(float value) { mLoadingValue.store(value); }
  // ms of play in the current level: the level resets and advances it, the map reads it
  // when it is entered after a win.
  int GetPlayTimeMs() const { return mPlayTimeMs; }
  void SetPlayTimeMs(int ms) { mPlayTimeMs = ms; }
  bool IsFullScreenSetting() const { return mFullScreen; }
  bool IsCustomCursorSetting() const { return mCustomCursor; }
  // The options dialog changes both; the engine's mode and cursors are switched by the caller.
  void SetFullScreenSetting(bool on) { mFullScreen = on; }
  void SetCustomCursorSetting(bool on) { mCustomCursor = on; }

  // Transforms for SetPerspective (world, projection, view): window px one to one.
  const Kivo::Matrix4& GetWorld() const { return mWorld; }
  const Kivo::Matrix4& GetProjection() const { return mProjection; }
  const Kivo::Matrix4& GetView() const { return mView; }
  // The perspective transforms of the level, bonus and map screens.
  const Kivo::Matrix4& GetSceneWorld() const { return mSceneWorld; }
  const Kivo::Matrix4& GetSceneProjection() const { return mSceneProjection; }
  const Kivo::Matrix4& GetSceneView() const { return mSceneView; }

 protected:
  // Creates the screen of a slot (not yet added to the tree); null for slots without one.
  virtual CBaseMenu* CreateScreen(int slot, int param);
  // Shows a content error to the user and raises the shut-down request.
  void FailStart(const std::string& text);

  std::array<CBaseMenu*, kScreenSlotCount> mScreens{};  // owned
  CFade* mFade = nullptr;                                // owned
  SceneObjectList mMainObjects;                          // owned; first = the "Main" root
  Kivo::Matrix4 mProjection, mView, mWorld;
  Kivo::Matrix4 mSceneProjection, mSceneView, mSceneWorld;
  std::array<Kivo::Font*, 5> mFonts{};   // not owned (resource manager)
  std::array<int, 9> mSounds{};          // sound ids of keys 5..13; -1 when missing
  std::array<Kivo::DDImage*, kCardImageCount> mCardImages{};  // borrowed from the table
  std::vector<int> mLevelsPerLocation;
  std::array<EffectTemplate, kEffectCount> mEffects;  // same order as kEffectNames
  Kivo::GameSaves mSaves;
  GameRandom mRandom;
  std::atomic<int> mLoadingState{LOADING_RUNNING};
  std::atomic<float> mLoadingValue{0.0f};
  int mPlayTimeMs = 0;  // see GetPlayTimeMs
  bool mFullScreen = true;
  bool mCustomCursor = true;
  bool mDataLoaded = false;
  bool mGameInitialized = false;  // Initialize got past the engine start-up
  std::string mStartError;
  std::string mEarlyDir;  // the "-changedir" folder already entered by the constructor
};

// The one game application, set at the start of Initialize; null before and after.
extern GameApp* gGameApp;
