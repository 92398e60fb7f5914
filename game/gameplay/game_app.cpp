// [SECTION] index: transforms, construction and destruction, Initialize, loading thread,
// screens and transitions, music, game resources.
#include "game/gameplay/game_app.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/app/command_line.h"
#include "engine/app/display/dd_interface.h"
#include "engine/audio/music_interface.h"
#include "engine/base/alloc_tracker.h"
#include "engine/base/paths.h"
#include "engine/graphics/dd_image.h"
#include "engine/resources/manager/resource_manager.h"
#include "engine/resources/pak/pak_interface.h"
#include "engine/widgets/widget_manager.h"
#include "game/gameplay/game_folders.h"
#include "game/editor/c_editor_screen.h"
#include "game/editor/placement_editor.h"
#include "game/levels/c_game.h"
#include "game/levels/c_game_bonus.h"
#include "game/scene/data_tables.h"
#include "game/scene/scene_math.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_loading_menu_game.h"
#include "game/screens/c_main_menu.h"
#include "game/screens/c_map_menu.h"
#include "game/screens/c_menu_win.h"

const char* const kEffectNames[kEffectCount] = {
    "smogsmall", "son",      "bigfire", "somefire",  "rotate",     "magicwand", "recolor",
    "killhammer", "trismall", "smallfire", "figures", "platefly",  "fw1",       "magicrain",
    "candlefire", "fw2",      "fw3",     "magicrain2", "magicrain3"};

namespace {

constexpr const char* kMusicPaths[kMusicTrackCount] = {
    "data/sound/menu.ogg", "data/sound/music1.ogg", "data/sound/music2.ogg",
    "data/sound/music3.ogg"};
// Font keys in lookup order, then sound keys in lookup order.
constexpr int kFontLookupOrder[] = {FONT_GENERAL, FONT_GENERAL_BLACK, FONT_STAGE, FONT_TEXT,
                                    FONT_TUTORIAL};
constexpr int kSoundLookupOrder[] = {SOUND_BTN_CLK,   SOUND_CARD_FLIP, SOUND_DEFEAT,
                                     SOUND_FIND,      SOUND_HINT_FULL, SOUND_HINT_USE,
                                     SOUND_LEVELUP,   SOUND_MISS,      SOUND_TIMEUP};

Kivo::Matrix4 Zero() {
  Kivo::Matrix4 m;
  for (auto& row : m.m)
    for (float& v : row) v = 0;
  return m;
}

void Normalize(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// [SECTION] Transforms

Kivo::Matrix4 MakeWindowProjection(int width, int height) {
  const float nearZ = 0.0f, farZ = 1.0f;
  Kivo::Matrix4 m = Zero();
  m.m[0][0] = width > 0 ? 2.0f / static_cast<float>(width) : 0.0f;
  m.m[1][1] = height > 0 ? 2.0f / static_cast<float>(height) : 0.0f;
  m.m[2][2] = 1.0f / (farZ - nearZ);
  m.m[3][2] = nearZ / (nearZ - farZ);
  m.m[3][3] = 1.0f;
  return m;
}

Kivo::Matrix4 MakeSceneProjection(int width, int height) {
  const float nearZ = 1.0f, farZ = 10.0f;
  Kivo::Matrix4 m = Zero();
  m.m[0][0] = width > 0 ? 2.0f * nearZ / static_cast<float>(width) : 0.0f;
  m.m[1][1] = height > 0 ? 2.0f * nearZ / static_cast<float>(height) : 0.0f;
  m.m[2][2] = farZ / (farZ - nearZ);
  m.m[3][2] = nearZ * farZ / (nearZ - farZ);
  m.m[2][3] = 1.0f;
  return m;
}

Kivo::Matrix4 MakeLookAt(const float eye[3], const float target[3], const float up[3]) {
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalize(z);
  float x[3];
  Cross(up, z, x);
  Normalize(x);
  float y[3];
  Cross(z, x, y);
  Kivo::Matrix4 m = Zero();
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
  }
  m.m[3][0] = -Dot(x, eye);
  m.m[3][1] = -Dot(y, eye);
  m.m[3][2] = -Dot(z, eye);
  m.m[3][3] = 1.0f;
  return m;
}

// [SECTION] Construction and destruction

GameApp::GameApp(Kivo::Platform& platform, int argc, const char* const* argv)
    : KivoAppBase(platform) {
  mSounds.fill(-1);
  // Leaves and particles draw from the game's one generator, so its sequence is the one
  // every draw of the run advances (given back to the scene layer's stand-in at
  // destruction).
  SetSceneRandomRange([this](float from, float to) { return mRandom.RandomRange(from, to); });
  if (argc > 0 && argv != nullptr) {
    SetCommandLine(argc, argv);
    // The tables live in the data folder: enter it now, and tell the engine not to
    // enter it a second time (a relative path would then fail).
    std::string dir;
    bool switchesOk = true;
    Kivo::SplitCommandLineText(Kivo::JoinCommandLineArguments(argc, argv),
                               [&](const std::string& key, const std::string& value) {
                                 if (key == "-changedir") dir = value;
                                 switchesOk = ParseLevelSwitch(key, value) && switchesOk;
                                 switchesOk = ParseEditSwitch(key, value) && switchesOk;
                               });
    if (!switchesOk) return;  // mStartError says which switch
    if (!dir.empty()) {
      if (chdir(dir.c_str()) == 0)
        mEarlyDir = dir;
      else
        fprintf(stderr, "Could not change into the application directory %s\n", dir.c_str());
    }
  }
  if (mEarlyDir.empty()) {
    // No "-changedir": the game installed beside the executable, or the build tree's.
    const std::string found =
        FindGameFolder(GameFolderCandidates(RunningExecutablePath(), KIVO_INSTALLED_GAME_DIR));
    if (!found.empty() && chdir(found.c_str()) == 0) {
      mEarlyDir = found;
      mAppDir = found;  // instead of the executable's folder, which the engine would enter
    }
  }

  // The tables and effects are read through the pak layer: mount main.pak now, before
  // the engine's initialisation would (it keeps this mount).
  if (Kivo::GetPakInterface() == nullptr) mPakInterface = std::make_unique<Kivo::PakInterface>();
  if (Kivo::PakInterface* pak = Kivo::GetPakInterface(); pak != nullptr && access("main.pak", R_OK) == 0) {
    if (!pak->MountArchive("main.pak")) fprintf(stderr, "main.pak is not used: %s\n", pak->GetErrorText().c_str());
  }
  if (!LoadDataTables()) {
    mStartError = "The game data could not be read: " + GetDataTables().GetLastError();
    return;
  }
  if (!LoadScene("Main", mMainObjects) || dynamic_cast<sObjMain*>(mMainObjects.front().get()) == nullptr) {
    mStartError = "The game data has no record \"Main\".";
    return;
  }
  mDeveloperKeys = false;
  mAutoAccelerate = true;
  const sObjMain* main = GetMainRecord();
  if (main->mXRes > 0 && main->mYRes > 0) {
    mWidth = main->mXRes;
    mHeight = main->mYRes;
  } else {
    fprintf(stderr, "The record \"Main\" has no usable resolution; using %d x %d.\n", mWidth,
            mHeight);
  }
  mProductName = main->mNameGame;
  mCompanyName = main->mCompany;
  mProductVersion = main->mVersion;
  mTitle = main->mNameGame + " - " + main->mVersion;
  mRegistryKey = main->mNameGame;
  mProjection = MakeWindowProjection(mWidth, mHeight);
  if (mLevelSwitch.mLocation > 0 && !mEditScene.empty()) {
    mStartError = "-edit cannot be combined with -level or -bonus";
    return;
  }
  if (mLevelSwitch.mLocation > 0) {
    PrepareLevelSwitch();
    if (!mStartError.empty()) return;
  }
  if (!mEditScene.empty() || !mEditSource.empty()) {
    PrepareEditSwitch();
    if (!mStartError.empty()) return;
  }
  mDataLoaded = true;
}

// [SECTION] Starting straight into a level (-level=L,N, -bonus=L,N)

bool GameApp::ParseLevelSwitch(const std::string& key, const std::string& value) {
  if (key != "-level" && key != "-bonus") return true;
  int location = 0, level = 0;
  char tail = 0;
  if (std::sscanf(value.c_str(), "%d,%d%c", &location, &level, &tail) != 2 || location < 1 || level < 1 ||
      location > 99 || level > 99) {
    mStartError = key + "=" + value + ": give the location and level as two numbers from 1, for example " + key +
                  "=1,2";
    return false;
  }
  mLevelSwitch = {key == "-bonus", location, level};
  return true;
}

void GameApp::ApplyCommandLineSwitch(const std::string& key, const std::string& value) {
  if (key == "-level" || key == "-bonus" || key == "-edit" || key == "--source" || key == "-source") return;
  KivoAppBase::ApplyCommandLineSwitch(key, value);
}

void GameApp::PrepareLevelSwitch() {
  const std::string scene = std::string(mLevelSwitch.mBonus ? "LevelBonus" : "Level") +
                            std::to_string(mLevelSwitch.mLocation) + std::to_string(mLevelSwitch.mLevel);
  if (!SceneExists(scene)) {
    mStartError = std::string(mLevelSwitch.mBonus ? "-bonus=" : "-level=") + std::to_string(mLevelSwitch.mLocation) +
                  "," + std::to_string(mLevelSwitch.mLevel) + ": the game data has no scene \"" + scene + "\"";
    return;
  }
  // A throwaway save folder with one player at that level: the player's own profile,
  // best times and log are never read or written.
  MakeThrowawaySaves(scene);  // its player is made once the saves are loaded
}

bool GameApp::MakeThrowawaySaves(const std::string& why) {
  char pattern[] = "/tmp/kivo-level-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) {
    mStartError = "cannot make a throwaway save folder in /tmp for " + why;
    return false;
  }
  mThrowawayDir = dir;
  mSaves = Kivo::GameSaves(mThrowawayDir);
  // Nor are the engine's settings (window mode, volumes, the crash marker) written.
  SetSettingsReadOnly(true);
  return true;
}

// [SECTION] The placement editor (-edit=SCENE --source=DIR)

bool GameApp::ParseEditSwitch(const std::string& key, const std::string& value) {
  if (key != "-edit" && key != "--source" && key != "-source") return true;
  if (value.empty()) {
    mStartError = key + ": give a value, for example -edit=Level11 --source=DIR";
    return false;
  }
  (key == "-edit" ? mEditScene : mEditSource) = value;
  return true;
}

void GameApp::PrepareEditSwitch() {
  if (mEditScene.empty() || mEditSource.empty()) {
    mStartError = "the placement editor needs both -edit=SCENE and --source=DIR (the folder of JSON sources the "
                  "game's data is compiled from)";
    return;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(mEditSource, ec)) {
    mStartError = "--source=" + mEditSource + ": no such folder of sources";
    return;
  }
  auto editor = std::make_unique<PlacementEditor>();
  std::string error;
  if (!editor->Open(mEditSource, mEditScene, error)) {
    mStartError = "-edit=" + mEditScene + ": " + error;
    return;
  }
  if (!SceneExists(mEditScene)) {
    mStartError = "-edit=" + mEditScene + ": the game's data has no scene \"" + mEditScene + "\"; compile " +
                  mEditSource + " into its data folder first";
    return;
  }
  mPendingEditor = std::move(editor);
  MakeThrowawaySaves("the placement editor");
}

CEditorScreen* GameApp::GetEditorScreen() const {
  return mEditScene.empty() ? nullptr : dynamic_cast<CEditorScreen*>(mScreens[SCREEN_LEVEL]);
}

bool GameApp::ConfirmClose() {
  CEditorScreen* editor = GetEditorScreen();
  if (editor == nullptr) return true;
  if (IsCloseSignalled()) {
    if (editor->Editor().IsModified())
      fprintf(stderr, "kivo: the placement editor ends on a signal; unsaved changes to %s are not written\n",
              mEditScene.c_str());
    return true;
  }
  return editor->ConfirmQuit();
}

void GameApp::AddLevelSwitchPlayer() {
  Kivo::PlayerProfiles& profiles = mSaves.Profiles();
  profiles.CreatePlayer("Test", false, false);
  if (Kivo::PlayerRecord* player = profiles.CurrentPlayer()) {
    player->location = player->reachedLocation = mLevelSwitch.mLocation - 1;
    player->level = player->reachedLevel = mLevelSwitch.mLevel - 1;
  }
}

GameApp::~GameApp() {
  // Screens first: their objects give their table images back before the tables go.
  Kivo::WidgetManager* manager = GetWidgetManager();
  CloseAllDialogs();
  ProcessDeferredDeletes();
  for (CBaseMenu*& screen : mScreens) {
    if (screen == nullptr) continue;
    screen->OnLeaveSlot();
    if (manager != nullptr) manager->RemoveWidget(screen);
    delete screen;
    screen = nullptr;
  }
  if (mFade != nullptr) {
    if (manager != nullptr) manager->RemoveWidget(mFade);
    delete mFade;
    mFade = nullptr;
  }
  for (size_t i = 0; i < mCardImages.size(); ++i) {
    if (mCardImages[i] != nullptr) ReleaseTableImage("card" + std::to_string(i + 1));
    mCardImages[i] = nullptr;
  }
  for (int n = 0; n < Kivo::kCursorCount; ++n) SetCursorImage(n, nullptr);
  DestroySceneObjects(mMainObjects);
  SetSceneRandomRange(nullptr);
  GetDataTables().SetFontSource(nullptr);
  GetDataTables().SetImageLoader(nullptr);
  FreeDataTables();

  Kivo::PlayerProfiles& profiles = mSaves.Profiles();
  if (mGameInitialized && profiles.PlayerCount() > 0) {
    if (Kivo::PlayerRecord* player = profiles.CurrentPlayer()) {
      // The screen mode the player chose (fallbacks included), not the window of this
      // run: a played demo runs in a window whatever the recorded run used.
      bool fullScreen = !IsWindowed();
      if ((player->fullScreen != 0) != fullScreen) player->fullScreen = fullScreen ? 1 : 0;
    }
  }
  if (mGameInitialized && mThrowawayDir.empty() && !mSaves.SaveProfiles()) {
    for (const std::string& message : mSaves.TakeMessages()) fprintf(stderr, "%s\n", message.c_str());
  }
  if (!mThrowawayDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(mThrowawayDir, ec);
  }
}

const sObjMain* GameApp::GetMainRecord() const {
  return mMainObjects.empty() ? nullptr : dynamic_cast<const sObjMain*>(mMainObjects.front().get());
}

bool GameApp::ShouldSkipChangeDir(const std::string& path) {
  return !mEarlyDir.empty() && path == mEarlyDir;
}

void GameApp::OpenSaveFolder() {
  // A -level/-bonus run keeps its throwaway folder: the player's saves are neither read,
  // migrated nor written.
  if (!mThrowawayDir.empty()) return;
  const std::string folder = GetUserDataFolder();
  if (folder.empty()) {
    fprintf(stderr, "Neither XDG_DATA_HOME nor HOME is set: progress is kept in the game folder\n");
    return;
  }
  for (const std::string& line : MigrateOldSaves(std::string(), folder))
    fprintf(stderr, "%s\n", line.c_str());
  if (!Kivo::MakeDirectories(folder))
    fprintf(stderr, "Could not create the save folder %s: progress cannot be saved\n", folder.c_str());
  mSaves = Kivo::GameSaves(folder);
}

void GameApp::FailStart(const std::string& text) {
  mShutdownRequested.store(true);
  ShowError(text);
}

// [SECTION] Initialize

void GameApp::Initialize() {
  if (!mDataLoaded) {
    fprintf(stderr, "%s\n", mStartError.c_str());
    mShutdown = true;
    return;
  }
  KivoAppBase::Initialize();
  if (mShutdown) return;
  mGameInitialized = true;

  DataTables& tables = GetDataTables();
  tables.SetImageLoader(this);
  tables.SetFontSource(this);
  tables.SetMessageHandler([this](const std::string& text, const std::string& caption) {
    ShowMessageBox(text, caption, 0);
  });
  // Faults in the content never stop the game behind a message box: each is one line on
  // stderr and in the game log, and a missing image is drawn as a placeholder.
  tables.SetContentFaultHandler([this](const std::string& line) { ReportContentFault(line); },
                                [this] { return std::make_unique<Kivo::DDImage>(this, GetDisplay()); });

  OpenSaveFolder();
  // Save files: best times and profiles; the current player's settings win.
  bool havePlayers = mSaves.Load();
  for (const std::string& message : mSaves.TakeMessages()) fprintf(stderr, "%s\n", message.c_str());
  if (mLevelSwitch.mLocation > 0) {
    AddLevelSwitchPlayer();  // the throwaway folder had none; its settings (windowed) apply
    havePlayers = true;
  }
  if (havePlayers && mSaves.Profiles().CurrentPlayer() != nullptr) {
    const Kivo::PlayerRecord* player = mSaves.Profiles().CurrentPlayer();
    mFullScreen = player->fullScreen != 0;
    mCustomCursor = player->customCursor != 0;
    SetMusicVolume(player->musicVolume);
    SetSfxVolume(player->soundVolume);
  } else {
    mFullScreen = mEditScene.empty();  // the placement editor opens in a window
    mCustomCursor = true;
    SetMusicVolume(0.5);
    SetSfxVolume(0.7);
  }
  ChangeScreenMode(!mFullScreen, true, false);
  // The engine's seed of this run (a played demo's recorded one), so a replay repeats it.
  mRandom.Seed(GetRandomSeed() * 12345u);

  mFade = new CFade(*this);
  mFade->Resize(0, 0, mWidth, mHeight);
  GetWidgetManager()->AddWidget(mFade);

  if (!mResourceManager->LoadManifest("data/data.xml")) {
    ShowError(mResourceManager->GetErrorText());
    EndProcess(0);
    return;
  }
  LoadResourceGroup("Loading");
  if (mShutdown) return;
  try {
    for (int id : kFontLookupOrder) mFonts[id] = mResourceManager->RequireFont(GameResourceName(id));
  } catch (const Kivo::ResourceManagerException& error) {
    FailStart(error.what());
    EndProcess(0);
    return;
  }

  mFade->StartRevealing(SCREEN_LOADING);
  mFade->mFadeAlpha = 255;
  auto* loading = new CLoadingMenuGame(*this, "mnLoading");
  mScreens[SCREEN_LOADING] = loading;
  loading->Resize(0, 0, mWidth, mHeight);
  GetWidgetManager()->AddWidget(loading);
  GetWidgetManager()->BringToFront(mFade);

  const float eye[3] = {0, 0, -1}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  mSceneView = MakeLookAt(eye, target, up);
  mSceneProjection = MakeSceneProjection(mWidth, mHeight);
  mSceneWorld = Kivo::Matrix4();
}

// [SECTION] Loading thread

void GameApp::LoadingThreadBody() {
  SetLoadingValue(0.2f);
  const sObjMain* main = GetMainRecord();
  int locations = main != nullptr ? ScenePropertyInt(main->GetProperty("_iNumLocations")) : 0;
  if (locations < 0) locations = 0;
  if (locations > 1000) locations = 1000;  // a bad count never allocates without bound
  std::vector<int> levels(static_cast<size_t>(locations), 0);
  for (int d = 0; d < locations; ++d) {
    const std::string& value = main->GetProperty("_iNumLev" + std::to_string(d + 1));
    if (!value.empty()) levels[static_cast<size_t>(d)] = ScenePropertyInt(value);
  }
  mLevelsPerLocation = std::move(levels);

  // A run straight into a level or the editor loads that scene's images when it is
  // built; the menus' and other levels' images load on demand if they are ever shown.
  if (!IsQuickStart()) PreloadImages(0.2f, 0.4f);
  SetLoadingValue(0.5f);
  SetLoadingValue(0.55f);

  mResourceManager->BeginGroupLoad("Game");
  int total = mResourceManager->CountGroupResources("Game");
  int loaded = 0;
  while (mResourceManager->LoadNextInGroup()) {
    ++loaded;
    AddLoadingProgressDone(1);
    if (mShutdownRequested.load() || mShutdown) return;
    if (total > 0) SetLoadingValue(0.5f + 0.3f * static_cast<float>(loaded) / static_cast<float>(total));
  }
  std::string soundError;
  try {
    for (int id : kSoundLookupOrder)
      mSounds[id - SOUND_BTN_CLK] = mResourceManager->RequireSound(GameResourceName(id));
  } catch (const Kivo::ResourceManagerException& error) {
    soundError = error.what();
  }
  if (mResourceManager->HadError() || !soundError.empty()) {
    FailStart(mResourceManager->HadError() ? mResourceManager->GetErrorText() : soundError);
    return;
  }

  for (int i = 0; i < kCardImageCount; ++i)
    mCardImages[static_cast<size_t>(i)] = GetTableImage("card" + std::to_string(i + 1));

  InitParticleSystem(4000, 300);
  for (int i = 0; i < kEffectCount; ++i) {
    std::string path = std::string("data\\effect\\") + kEffectNames[i] + ".eff";
    if (!LoadEffect(mEffects[static_cast<size_t>(i)], path))
      fprintf(stderr, "Effect %s could not be loaded\n", path.c_str());
  }

  if (Kivo::MusicInterface* music = GetMusicInterface()) {
    for (int track = 0; track < kMusicTrackCount; ++track) music->LoadMusic(track, kMusicPaths[track]);
  }
  SetLoadingValue(1.0f);
  if (Kivo::MusicInterface* music = GetMusicInterface()) music->FadeIn(0, 0, 0.02, false);
}

void GameApp::OnLoadingFinished() {
  if (mShutdownRequested.load() || mShutdown) return;
  // The cursor image stays borrowed from the table for the rest of the run.
  if (Kivo::DDImage* cursor = GetTableImage("cust_cursor")) {
    for (int n = 0; n < Kivo::kCursorCount; ++n) SetCursorImage(n, cursor);
  }
  SetCustomCursors(mCustomCursor);
  SetLoadingState(LOADING_FINISHED);
  if (mLevelSwitch.mLocation > 0 || mPendingEditor != nullptr) {
    // Straight into the level (or the editor), past the loading screen's "click here"
    // and the menus, without fading the loading screen out first.
    if (mFade != nullptr) mFade->mFadeAlpha = 255;
    RequestTransition(SCREEN_LEVEL, SCREEN_LOADING, 0);
  }
}

void GameApp::OnActivated() {
  if (mScreens[SCREEN_LEVEL] != nullptr) mScreens[SCREEN_LEVEL]->SetPaused(false);
}

void GameApp::OnDeactivated() {
  if (mScreens[SCREEN_LEVEL] != nullptr) mScreens[SCREEN_LEVEL]->SetPaused(true);
}

// [SECTION] Screens and transitions

CBaseMenu* GameApp::GetScreen(int slot) const {
  if (slot < 0 || slot >= kScreenSlotCount) return nullptr;
  return mScreens[static_cast<size_t>(slot)];
}

void GameApp::RequestTransition(int newSlot, int closeSlot, int param) {
  if (mFade == nullptr) return;
  mFade->StartCovering(newSlot, closeSlot, param);
  GetWidgetManager()->BringToFront(mFade);
}

CBaseMenu* GameApp::CreateScreen(int slot, int param) {
  switch (slot) {
    case SCREEN_LOADING: return KIVO_NEW CLoadingMenuGame(*this, "mnLoading");
    case SCREEN_MAIN_MENU: return KIVO_NEW CMainMenu(*this, "mnMainMenu");
    // param 1: a level was won
    case SCREEN_MAP: return KIVO_NEW CMapMenu(*this, "mnMapMenu", param != 0);
    case SCREEN_WIN: return KIVO_NEW CMenuWin(*this, "mnWin");
    default: return nullptr;
  }
}

void GameApp::SwitchScreen(int newSlot, int closeSlot, int param) {
  Kivo::WidgetManager* manager = GetWidgetManager();
  if (closeSlot >= 0 && closeSlot < kScreenSlotCount && mScreens[static_cast<size_t>(closeSlot)] != nullptr) {
    CBaseMenu* old = mScreens[static_cast<size_t>(closeSlot)];
    mScreens[static_cast<size_t>(closeSlot)] = nullptr;
    // Before the next screen is built: what it starts (effects) must outlive this one.
    old->OnLeaveSlot();
    manager->RemoveWidget(old);
    DeferDelete(old);  // the screen may be inside its own handler right now
  }
  if (newSlot == SCREEN_QUIT) {
    Shutdown();
    return;
  }
  if (newSlot < 0 || newSlot >= kScreenSlotCount) newSlot = SCREEN_MAIN_MENU;
  if (mScreens[static_cast<size_t>(newSlot)] == nullptr) {
    CBaseMenu* screen = nullptr;
    if (newSlot == SCREEN_LEVEL && mPendingEditor != nullptr) {
      char cwd[4096];
      const std::string gameDir = getcwd(cwd, sizeof(cwd)) != nullptr ? std::string(cwd) : std::string(".");
      auto* editor = new CEditorScreen(*this, std::move(*mPendingEditor), gameDir + "/data", gameDir);
      mPendingEditor.reset();
      if (!editor->IsUsable()) fprintf(stderr, "kivo: -edit=%s: %s\n", mEditScene.c_str(), editor->StartError().c_str());
      screen = editor;
    } else if (newSlot == SCREEN_LEVEL) {
      if (StartLevel()) {
        // StartLevel fills the slot; it is filled again below, with the widget added.
        screen = mScreens[SCREEN_LEVEL];
        mScreens[SCREEN_LEVEL] = nullptr;
      } else {
        // The content lacks the player's level (StartLevel said which): the map lets the
        // player choose another one instead of dropping them to the main menu.
        newSlot = SCREEN_MAP;
        mFade->mNewSlot = newSlot;
        if (mScreens[SCREEN_MAP] == nullptr) screen = CreateScreen(SCREEN_MAP, 0);
      }
    } else {
      screen = CreateScreen(newSlot, param);
    }
    if (screen == nullptr && newSlot != SCREEN_MAIN_MENU) {
      // No screen of that kind exists: the main menu takes its place.
      newSlot = SCREEN_MAIN_MENU;
      mFade->mNewSlot = newSlot;
      if (mScreens[SCREEN_MAIN_MENU] == nullptr) screen = CreateScreen(SCREEN_MAIN_MENU, 0);
    }
    if (screen != nullptr && mScreens[static_cast<size_t>(newSlot)] == nullptr) {
      mScreens[static_cast<size_t>(newSlot)] = screen;
      screen->Resize(0, 0, mWidth, mHeight);
      manager->AddWidget(screen);
    }
  }
  manager->BringToFront(mFade);
}

void GameApp::ReportContentFault(const std::string& line) {
  fprintf(stderr, "content fault: %s\n", line.c_str());
  // Appended whole, one line per fault; a log that cannot be opened loses only the copy.
  const std::string path = mSaves.PathOf(Kivo::kGameLogFileName);
  if (FILE* log = std::fopen(Kivo::ToDiskPath(path).c_str(), "ab")) {
    std::fprintf(log, "content fault: %s\n", line.c_str());
    std::fclose(log);
  }
}

void GameApp::ReloadContent() {
  if (GetLoadingState() == LOADING_RUNNING) {
    fprintf(stderr, "Reload: not before the game has finished loading\n");
    return;
  }
  {
    // Read the new tables aside first: a broken compile must not take the game down.
    DataTables probe;
    if (!probe.Load("data\\data.dtm", "data\\data.dtt")) {
      fprintf(stderr, "Reload: nothing changed, the data does not read: %s\n", probe.GetLastError().c_str());
      return;
    }
  }
  int slot = -1;
  for (int candidate : {SCREEN_LEVEL, SCREEN_WIN, SCREEN_MAP, SCREEN_MAIN_MENU}) {
    if (mScreens[static_cast<size_t>(candidate)] != nullptr) {
      slot = candidate;
      break;
    }
  }
  // Everything that borrows from the old tables goes first.
  Kivo::WidgetManager* manager = GetWidgetManager();
  CloseAllDialogs();
  for (CBaseMenu*& screen : mScreens) {
    if (screen == nullptr) continue;
    screen->OnLeaveSlot();
    manager->RemoveWidget(screen);
    DeferDelete(screen);
    screen = nullptr;
  }
  ProcessDeferredDeletes();
  StopAllParticles();
  for (int n = 0; n < Kivo::kCursorCount; ++n) SetCursorImage(n, nullptr);
  for (size_t i = 0; i < mCardImages.size(); ++i) mCardImages[i] = nullptr;  // freed with the tables

  DataTables& tables = GetDataTables();
  if (!tables.Load("data\\data.dtm", "data\\data.dtt")) {
    fprintf(stderr, "Reload: %s\n", tables.GetLastError().c_str());  // read a moment ago: a race with a compile
  }
  for (int i = 0; i < kCardImageCount; ++i)
    mCardImages[static_cast<size_t>(i)] = GetTableImage("card" + std::to_string(i + 1));
  for (int i = 0; i < kEffectCount; ++i) {
    const std::string path = std::string("data\\effect\\") + kEffectNames[i] + ".eff";
    if (!LoadEffect(mEffects[static_cast<size_t>(i)], path)) fprintf(stderr, "Effect %s could not be loaded\n", path.c_str());
  }
  if (Kivo::DDImage* cursor = GetTableImage("cust_cursor")) {
    for (int n = 0; n < Kivo::kCursorCount; ++n) SetCursorImage(n, cursor);
  }
  SetCustomCursors(mCustomCursor);

  CBaseMenu* screen = nullptr;
  if (slot == SCREEN_LEVEL && StartLevel()) {
    screen = mScreens[SCREEN_LEVEL];
    mScreens[SCREEN_LEVEL] = nullptr;
  } else {
    if (slot == SCREEN_LEVEL || slot < 0) slot = SCREEN_MAP;
    screen = CreateScreen(slot, 0);
  }
  if (screen != nullptr) {
    mScreens[static_cast<size_t>(slot)] = screen;
    screen->Resize(0, 0, mWidth, mHeight);
    manager->AddWidget(screen);
  }
  if (mFade != nullptr) manager->BringToFront(mFade);
  fprintf(stderr, "Reload: data tables, texts, images and effects read again\n");
}

bool GameApp::StartLevel() {
  // A profile from an older or larger catalogue plays the nearest level that exists.
  if (!mLevelsPerLocation.empty()) mSaves.Profiles().ClampProgress(mLevelsPerLocation);
  const Kivo::PlayerRecord* player = mSaves.Profiles().CurrentPlayer();
  int location = player != nullptr ? std::max(0, player->location) : 0;
  int level = player != nullptr ? std::max(0, player->level) : 0;
  char name[32];
  std::snprintf(name, sizeof(name), "Level%d%d", location + 1, level + 1);
  // "-bonus=L,N" plays the bonus scene of its position even where a hidden-object one exists.
  const bool bonusFirst = mLevelSwitch.mBonus && location + 1 == mLevelSwitch.mLocation &&
                          level + 1 == mLevelSwitch.mLevel;
  if (bonusFirst || !SceneExists(name)) {
    std::snprintf(name, sizeof(name), "LevelBonus%d%d", location + 1, level + 1);
    if (!SceneExists(name)) {
      GetDataTables().ReportContentFault("\"Main\" counts location " + std::to_string(location + 1) + ", level " +
                                         std::to_string(level + 1) + ", but there is no scene \"Level" +
                                         std::to_string(location + 1) + std::to_string(level + 1) + "\" or \"" +
                                         name + "\"; the map is shown instead");
      return false;
    }
    auto* bonus = new CGameBonus(*this, name, location, level);
    mScreens[SCREEN_LEVEL] = bonus;
    bonus->Setup();
  } else {
    auto* game = new CGame(*this, name, location, level);
    mScreens[SCREEN_LEVEL] = game;
    game->Setup();
  }
  if (mLevelSwitch.mLocation > 0) {
    printf("kivo: level \"%s\" started\n", name);
    fflush(stdout);  // a script waiting for the line reads it now
  }
  if (Kivo::MusicInterface* music = GetMusicInterface()) music->FadeOut(0, true, 0.1);
  return true;
}

// [SECTION] Music

namespace {
int LevelTrack(const Kivo::PlayerRecord* player) {
  int location = player != nullptr ? player->location : 0;
  if (location < 0) location = 0;
  return 1 + location % 3;
}
}  // namespace

void GameApp::PlayLevelMusic() {
  if (Kivo::MusicInterface* music = GetMusicInterface())
    music->FadeIn(LevelTrack(mSaves.Profiles().CurrentPlayer()), 0, 0.005, false);
}

void GameApp::PlayMenuMusic() {
  if (Kivo::MusicInterface* music = GetMusicInterface()) {
    music->FadeOut(LevelTrack(mSaves.Profiles().CurrentPlayer()), true, 0.1);
    music->FadeIn(0, 0, 0.02, false);
  }
}

// [SECTION] Game resources

Kivo::Font* GameApp::GetGameFont(int id) {
  return IsGameFontId(id) ? mFonts[static_cast<size_t>(id)] : nullptr;
}

int GameApp::GetGameSound(int id) const {
  if (id < SOUND_BTN_CLK || id > SOUND_CARD_FLIP) return -1;
  return mSounds[static_cast<size_t>(id - SOUND_BTN_CLK)];
}

bool GameApp::FirstTutorialOffer(const std::string& page) {
  const Kivo::PlayerRecord* player = mSaves.Profiles().CurrentPlayer();
  std::string key = player != nullptr ? std::string(player->Name()) : std::string();
  key += '\n';
  key += page;
  return mTutorialsOffered.insert(std::move(key)).second;
}

void GameApp::PlayGameSound(int id) {
  int sound = GetGameSound(id);
  if (sound >= 0) PlaySound(sound);
}

EffectTemplate* GameApp::GetEffect(const std::string& name) {
  for (int i = 0; i < kEffectCount; ++i)
    if (name == kEffectNames[i]) return &mEffects[static_cast<size_t>(i)];
  return nullptr;
}

Kivo::DDImage* GameApp::GetCardImage(int index) const {
  if (index < 0 || index >= kCardImageCount) return nullptr;
  return mCardImages[static_cast<size_t>(index)];
}
