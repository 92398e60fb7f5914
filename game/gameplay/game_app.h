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
//
// Screens, dialogs and levels see the application only as the GameServices it hands them
// when it creates them (game/screens/game_services.h); it outlives every one of them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/matrix3.h"
#include "game/gameplay/game_random.h"
#include "game/persistence/game_saves.h"
#include "game/scene/particle_system.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj.h"
#include "game/screens/game_services.h"

class CBaseMenu;
class CEditorScreen;
class CFade;
class PlacementEditor;
class sObjMain;

inline constexpr int kMusicTrackCount = 4;
inline constexpr int kEffectCount = 19;
// The effect files' names without folder and extension, in loading order.
extern const char* const kEffectNames[kEffectCount];

// Orthographic projection mapping window px one to one (near 0, far 1).
Kivo::Matrix4 MakeWindowProjection(int width, int height);
// Left-handed perspective projection for width x height px, near 1, far 10.
Kivo::Matrix4 MakeSceneProjection(int width, int height);
// Left-handed look-at view matrix (row-vector convention).
Kivo::Matrix4 MakeLookAt(const float eye[3], const float target[3], const float up[3]);

class GameApp : public Kivo::KivoAppBase, public GameFontSource, public GameServices {
 public:
  // argv: the process arguments (handed to the engine's command line). A "-changedir"
  // switch is applied here already, because the data tables are read from the data folder
  // before the engine starts; without it the game folder beside the executable is entered
  // (game_folders.h). `platform` is not owned and must outlive the application.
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
  // The engine's LoadDisplayImage runs on any thread (image library state per thread,
  // image registration under the display lock), so the table preload decodes in parallel.
  bool LoadsDisplayImagesConcurrently() const override { return true; }

  // [SECTION] Screens (GameServices)
  Kivo::KivoAppBase& Engine() override { return *this; }
  // Starts a fade: covers the window, then SwitchScreen(newSlot, closeSlot, param) at the
  // dark point, then reveals. closeSlot -1: close nothing. A request while another fade
  // runs replaces it, continuing from the current darkness.
  void RequestTransition(int newSlot, int closeSlot, int param) override;
  // Closes closeSlot (if filled: OnLeaveSlot at once, deleted after the current update),
  // creates the screen of newSlot when the slot is empty and brings the fade to the front.
  // Slot SCREEN_QUIT ends the application. When StartLevel finds no level for the
  // player's position, the map is shown instead of the level.
  void SwitchScreen(int newSlot, int closeSlot, int param) override;
  // The screen in a slot, or null (also for slots out of range).
  CBaseMenu* GetScreen(int slot) const override;
  CFade* GetFade() const override { return mFade; }
  // Builds the level of the current player into slot SCREEN_LEVEL and runs its Setup:
  // the hidden-object level "Level<location+1><level+1>", else the bonus level
  // "LevelBonus<location+1><level+1>". Every player's progress is first kept inside the
  // loaded catalogue (ClampProgress). False, with a line on stderr, when neither record
  // exists.
  bool StartLevel();
  // Alt+R (developer keys on): reads data.dtm and data.dtt again, drops every image,
  // effect and dialog that borrowed from the old tables, and rebuilds the screen that was
  // showing (a level starts again at its beginning), so a fresh compile shows without a
  // restart. Changes to "Main" (resolution, names, level counts), fonts and sounds need a
  // restart. Tables that do not read leave everything as it was, with a message.
  void ReloadContent() override;
  // "-level", "-bonus", "-edit" and "--source" are the game's own (read by the
  // constructor); the rest go to the engine.
  void ApplyCommandLineSwitch(const std::string& key, const std::string& value) override;
  // The placement editor asks about unsaved changes before the window closes; a close
  // from a SIGTERM is never held up (unsaved changes are then listed on stderr).
  bool ConfirmClose() override;
  // The placement editor's screen while "-edit" runs and it is showing; else null.
  CEditorScreen* GetEditorScreen() const;
  // One line about a fault in the game's content ("content fault: ..."), on stderr and
  // appended to the game log. Main thread or loading thread (start-up only).
  void ReportContentFault(const std::string& line);
  void PlayLevelMusic() override;
  void PlayMenuMusic() override;

  // [SECTION] Game resources
  // GameFontSource and GameServices: the font of a font key id 0..4, null when not
  // loaded. Not owned.
  Kivo::Font* GetGameFont(int id) override;
  // The sound id of a sound key id 5..13, -1 when not loaded.
  int GetGameSound(int id) const;
  // Plays a sound key (nothing when it is not loaded).
  void PlayGameSound(int id) override;
  // Image of "card%d" (index 0..7), borrowed from the image table; null when missing.
  Kivo::DDImage* GetCardImage(int index) const override;
  // The effect loaded from "data\\effect\\<name>.eff" ("fw1", "magicwand", ...); null for
  // an unknown name. Lives for the whole run; filled by the loading thread.
  EffectTemplate* GetEffect(const std::string& name) override;

  // [SECTION] Game-wide state
  Kivo::GameSaves& Saves() override { return mSaves; }
  const sObjMain* GetMainRecord() const;
  // One level count per location, from "_iNumLocations" and "_iNumLev%d" (loading thread).
  const std::vector<int>& GetLevelsPerLocation() const override { return mLevelsPerLocation; }
  GameRandom& Random() { return mRandom; }
  uint32_t RandomBelow(uint32_t n) override { return mRandom.Random(n); }
  float RandomRange(float lo, float hi) override { return mRandom.RandomRange(lo, hi); }
  int GetLoadingState() const override { return mLoadingState.load(); }
  void SetLoadingState(int state) override { mLoadingState.store(state); }
  // Loading progress 0..1, written by the loading thread, read by the loading screen.
  float GetLoadingValue() const override { return mLoadingValue.load(); }
  void SetLoadingValue(float value) override { mLoadingValue.store(value); }
  // ms of play in the current level: the level resets and advances it, the map reads it
  // when it is entered after a win.
  int GetPlayTimeMs() const override { return mPlayTimeMs; }
  void SetPlayTimeMs(int ms) override { mPlayTimeMs = ms; }
  bool FirstTutorialOffer(const std::string& page) override;
  bool IsFullScreenSetting() const override { return mFullScreen; }
  bool IsCustomCursorSetting() const override { return mCustomCursor; }
  // The options dialog changes both; the engine's mode and cursors are switched by the caller.
  void SetFullScreenSetting(bool on) override { mFullScreen = on; }
  void SetCustomCursorSetting(bool on) override { mCustomCursor = on; }

  // Transforms for SetPerspective (world, projection, view): window px one to one.
  const Kivo::Matrix4& GetWorld() const override { return mWorld; }
  const Kivo::Matrix4& GetProjection() const override { return mProjection; }
  const Kivo::Matrix4& GetView() const override { return mView; }
  // The perspective transforms of the level, bonus and map screens.
  const Kivo::Matrix4& GetSceneWorld() const override { return mSceneWorld; }
  const Kivo::Matrix4& GetSceneProjection() const override { return mSceneProjection; }
  const Kivo::Matrix4& GetSceneView() const override { return mSceneView; }

 protected:
  // Creates the screen of a slot (not yet added to the tree); null for slots without one.
  virtual CBaseMenu* CreateScreen(int slot, int param);
  // Shows a content error to the user and raises the shut-down request.
  void FailStart(const std::string& text);
  // Points the save files at the per-user data folder (GetUserDataFolder), creating it
  // and first copying saves an older build left in the game folder (game_folders.h);
  // what happened goes to stderr. Without a per-user folder the saves stay in the game
  // folder, as before.
  void OpenSaveFolder();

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
  std::set<std::string> mTutorialsOffered;  // "<player>\n<page>", for FirstTutorialOffer
  bool mFullScreen = true;
  bool mCustomCursor = true;
  bool mDataLoaded = false;
  bool mGameInitialized = false;  // Initialize got past the engine start-up
  std::string mStartError;
  std::string mEarlyDir;  // the "-changedir" folder already entered by the constructor
  // "-level=L,N" / "-bonus=L,N": start straight into that level (1-based location L,
  // level N) with a throwaway profile in mThrowawayDir (made by the constructor, removed
  // with its files at destruction), so the player's saves are never read or written.
  struct LevelSwitch {
    bool mBonus = false;
    int mLocation = 0;  // 1-based; 0 = no switch
    int mLevel = 0;     // 1-based
  };
  LevelSwitch mLevelSwitch;
  std::string mThrowawayDir;
  // "-edit=SCENE --source=DIR": the placement editor on SCENE of the sources in DIR
  // (game/editor), opened by the constructor, shown after loading in slot SCREEN_LEVEL.
  // Like -level it runs with a throwaway profile.
  std::string mEditScene, mEditSource;
  std::unique_ptr<PlacementEditor> mPendingEditor;  // owned until the screen takes it
  bool ParseEditSwitch(const std::string& key, const std::string& value);
  // -level, -bonus or -edit: no image preloading, no fade out of the loading screen.
  // Fixed by the constructor (read by the loading thread too).
  bool IsQuickStart() const { return mLevelSwitch.mLocation > 0 || !mEditScene.empty(); }
  void PrepareEditSwitch();
  bool MakeThrowawaySaves(const std::string& why);
  bool ParseLevelSwitch(const std::string& key, const std::string& value);
  void PrepareLevelSwitch();
  void AddLevelSwitchPlayer();
};

