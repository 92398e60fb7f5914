// The player and options dialogs on the built default content (<build>/game), in-process on
// the null platform with a fake clock: the name dialog a first start opens, the player
// list (create, duplicate name, delete, the list that cannot be left empty), the options
// dialog's sliders and check boxes, and what reaches "profile.dat" when the game ends.
// Skipped when the content has not been built.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/null/null_platform.h"
#include "engine/platform/registry_store.h"
#include "engine/widgets/widget_manager.h"
#include "game/gameplay/game_app.h"
#include "game/persistence/player_profiles.h"
#include "game/scene/data_tables.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/c_fade.h"
#include "game/screens/c_game_dialogs.h"
#include "game/screens/c_player_dialogs.h"
#include "game/game_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

class TestGameApp : public GameTestApp {
 public:
  using GameTestApp::GameTestApp;
  void PutLevel(CBaseMenu* screen) {
    mScreens[SCREEN_LEVEL] = screen;
    screen->Resize(0, 0, GetWidth(), GetHeight());
    GetWidgetManager()->AddWidget(screen);
  }
};

class DialogsTest : public GameFixture<TestGameApp> {
 protected:
  void WriteProfile(const std::vector<std::string>& names) {
    PlayerProfiles profiles;
    profiles.ReadProfiles(mSaveDir.File("profile.dat"));
    for (const std::string& name : names) ASSERT_TRUE(profiles.CreatePlayer(name, false, true));
    ASSERT_TRUE(profiles.WriteProfiles());
  }

  // Ends the game (which writes "profile.dat") and reads the file back.
  PlayerProfiles EndAndReadProfile() {
    mApp.reset();
    PlayerProfiles profiles;
    profiles.ReadProfiles(mSaveDir.File("profile.dat"));
    return profiles;
  }

  void Start() {
    ASSERT_TRUE(StartGame(mNullPlatform));
    ASSERT_TRUE(RunUntil([&] {
      return mApp->GetLoadingState() == LOADING_SHOWN && mApp->GetFade()->IsFinished();
    }));
    ClickObject(mApp->GetScreen(SCREEN_LOADING), "btnClickHere");
    ASSERT_TRUE(RunUntil([&] {
      return mApp->GetScreen(SCREEN_MAIN_MENU) != nullptr && mApp->GetFade()->IsFinished();
    }));
  }

  // The dialog shown under `id`, once its opening fade has ended (input accepted).
  template <class T>
  T* OpenDialog(int id) {
    T* dialog = nullptr;
    bool ready = RunUntil([&] {
      dialog = dynamic_cast<T*>(mApp->FindDialog(id));
      return dialog != nullptr && dialog->GetAnimation().mDirection == 0;
    });
    return ready ? dialog : nullptr;
  }
  bool DialogGone(int id) {
    return RunUntil([&] { return mApp->FindDialog(id) == nullptr; });
  }
  void Type(CBaseDialog* dialog, const std::string& text) {
    for (char c : text) dialog->KeyChar(c);
  }
  std::string Welcome() {
    auto* welcome = dynamic_cast<sObjText*>(mApp->GetScreen(SCREEN_MAIN_MENU)->Find("welcome"));
    return welcome != nullptr ? welcome->mText : "<no welcome>";
  }
  std::string WelcomeFormat() {
    auto* welcome = dynamic_cast<sObjText*>(mApp->GetScreen(SCREEN_MAIN_MENU)->Find("welcome"));
    return welcome != nullptr ? GetText(GetProperty(welcome, "_keyText")) : "";
  }

};

TEST_F(DialogsTest, FirstStartAsksForANameAndThePlayerListManagesProfiles) {
  Start();
  if (IsSkipped()) return;
  PlayerProfiles& profiles = mApp->Saves().Profiles();
  // No player: the name dialog opens by itself; an empty Enter does nothing.
  auto* name = OpenDialog<CDialogName>(kDialogNameId);
  ASSERT_NE(name, nullptr) << "the main menu opens the name dialog";
  for (const auto& object : name->Objects()) {
    EXPECT_EQ(object->mAlpha, 255) << object->mName << ": an open dialog is opaque";
  }
  Type(name, "\r");
  ClickAt(name->Find("btnYes"), "btnYes");
  EXPECT_TRUE(name->GetResultName().empty());
  EXPECT_EQ(profiles.PlayerCount(), 0u);
  Type(name, "Ann\r");
  ASSERT_TRUE(DialogGone(kDialogNameId));
  ASSERT_EQ(profiles.PlayerCount(), 1u);
  EXPECT_EQ(Welcome(), WelcomeFormat() + " Ann");

  // The player list: a taken name shows the duplicate message over the name dialog, which
  // keeps its text.
  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnWelcome");
  auto* list = OpenDialog<CDialogPlayer>(kDialogPlayerId);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->mList, nullptr);
  EXPECT_EQ(list->mList->mItems, (std::vector<std::string>{"Ann"}));
  ClickAt(list->Find("btnCreate"), "btnCreate");
  name = OpenDialog<CDialogName>(kDialogNameId);
  ASSERT_NE(name, nullptr);
  Type(name, "Ann\r");
  auto* dup = OpenDialog<CDialogDublicate>(kDialogDublicateId);
  ASSERT_NE(dup, nullptr) << "a taken name opens the duplicate message";
  ClickAt(dup->Find("btnOk"), "btnOk");
  ASSERT_TRUE(DialogGone(kDialogDublicateId));
  ASSERT_EQ(mApp->FindDialog(kDialogNameId), name);
  EXPECT_EQ(name->mEdit->GetText(), "Ann");
  EXPECT_EQ(profiles.PlayerCount(), 1u);
  name->mEdit->SetText("Bob");
  ClickAt(name->Find("btnYes"), "btnYes");
  ASSERT_TRUE(DialogGone(kDialogNameId));
  EXPECT_EQ(list->mList->mItems, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(list->mList->GetSelectedText(), "Bob") << "the new player is current";

  // Selecting a row makes that player current at once.
  list->OnSelect("listPlayers", "Ann");
  ASSERT_NE(profiles.CurrentPlayer(), nullptr);
  EXPECT_EQ(profiles.CurrentPlayer()->Name(), "Ann");
  list->OnSelect("listPlayers", "Bob");

  // Delete: "btnNo" keeps the player, "btnYes" deletes the current one; the list follows.
  ClickAt(list->Find("btnDelete"), "btnDelete");
  auto* del = OpenDialog<CDialogDelete>(kDialogDeleteId);
  ASSERT_NE(del, nullptr);
  ClickAt(del->Find("btnNo"), "btnNo");
  ASSERT_TRUE(DialogGone(kDialogDeleteId));
  EXPECT_EQ(profiles.PlayerCount(), 2u);
  for (const char* expectedCurrent : {"Ann", ""}) {
    ClickAt(list->Find("btnDelete"), "btnDelete");
    del = OpenDialog<CDialogDelete>(kDialogDeleteId);
    ASSERT_NE(del, nullptr);
    ClickAt(del->Find("btnYes"), "btnYes");
    ASSERT_TRUE(DialogGone(kDialogDeleteId));
    EXPECT_EQ(list->mList->GetSelectedText(), expectedCurrent);
  }
  EXPECT_EQ(profiles.PlayerCount(), 0u);
  EXPECT_TRUE(list->mList->mItems.empty());
  EXPECT_EQ(profiles.CurrentPlayer(), nullptr);

  // With nobody left the list cannot be closed and delete does nothing.
  ClickAt(list->Find("btnOk"), "btnOk");
  ClickAt(list->Find("btnDelete"), "btnDelete");
  for (int i = 0; i < 60; ++i) mApp->UpdateApp();
  EXPECT_EQ(mApp->FindDialog(kDialogPlayerId), list);
  EXPECT_TRUE(list->GetResultName().empty());
  EXPECT_EQ(mApp->FindDialog(kDialogDeleteId), nullptr);

  ClickAt(list->Find("btnCreate"), "btnCreate");
  name = OpenDialog<CDialogName>(kDialogNameId);
  ASSERT_NE(name, nullptr);
  Type(name, "Cy\r");
  ASSERT_TRUE(DialogGone(kDialogNameId));
  ClickAt(list->Find("btnOk"), "btnOk");
  ASSERT_TRUE(DialogGone(kDialogPlayerId));
  EXPECT_EQ(Welcome(), WelcomeFormat() + " Cy");

  PlayerProfiles saved = EndAndReadProfile();
  ASSERT_EQ(saved.PlayerCount(), 1u);
  EXPECT_EQ(saved.Players()[0].Name(), "Cy");
  ASSERT_NE(saved.CurrentPlayer(), nullptr);
  EXPECT_EQ(saved.CurrentPlayer()->Name(), "Cy");
}

// The player list writes "profile.dat" as soon as a player is created or deleted (a lost
// process keeps the change); the name dialog opened from it can be left with "btnCancel"
// or Escape without creating anyone; the delete question names the player.
TEST_F(DialogsTest, NameDialogCancelsAndPlayerChangesReachTheFileAtOnce) {
  WriteProfile({"Ann"});
  Start();
  if (IsSkipped()) return;
  PlayerProfiles& profiles = mApp->Saves().Profiles();
  auto onDisk = [&] {
    PlayerProfiles stored;
    stored.ReadProfiles(mSaveDir.File("profile.dat"));
    std::vector<std::string> names;
    for (const PlayerRecord& player : stored.Players()) names.emplace_back(player.Name());
    return names;
  };
  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnWelcome");
  auto* list = OpenDialog<CDialogPlayer>(kDialogPlayerId);
  ASSERT_NE(list, nullptr);

  struct Way { const char* what; bool escape; };
  for (const Way& way : {Way{"btnCancel", false}, Way{"Escape", true}}) {
    ClickAt(list->Find("btnCreate"), "btnCreate");
    auto* name = OpenDialog<CDialogName>(kDialogNameId);
    ASSERT_NE(name, nullptr) << way.what;
    sObj* cancel = name->Find(CDialogName::kCancelName);
    ASSERT_NE(cancel, nullptr) << "dlgName has a cancel button";
    EXPECT_TRUE(cancel->mVisible) << "with a list to return to, the dialog can be left";
    Type(name, "Zed");
    if (way.escape)
      name->KeyDown(0x1B);
    else
      ClickAt(cancel, "btnCancel");
    ASSERT_TRUE(DialogGone(kDialogNameId)) << way.what << " closes the name dialog";
    EXPECT_EQ(profiles.PlayerCount(), 1u) << way.what << " creates nobody";
    EXPECT_EQ(list->mList->mItems, (std::vector<std::string>{"Ann"})) << way.what;
    EXPECT_EQ(mApp->FindDialog(kDialogPlayerId), list) << "the list stays open";
  }

  ClickAt(list->Find("btnCreate"), "btnCreate");
  auto* name = OpenDialog<CDialogName>(kDialogNameId);
  ASSERT_NE(name, nullptr);
  Type(name, "Bob\r");
  ASSERT_TRUE(DialogGone(kDialogNameId));
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Ann", "Bob"})) << "written when created";

  ClickAt(list->Find("btnDelete"), "btnDelete");
  auto* del = OpenDialog<CDialogDelete>(kDialogDeleteId);
  ASSERT_NE(del, nullptr);
  auto* question = dynamic_cast<sObjText*>(del->Find("txtText"));
  ASSERT_NE(question, nullptr);
  EXPECT_NE(question->mText.find("Bob"), std::string::npos)
      << "the question names the player it deletes: " << question->mText;
  EXPECT_EQ(question->mText.find("%s"), std::string::npos) << question->mText;
  ClickAt(del->Find("btnYes"), "btnYes");
  ASSERT_TRUE(DialogGone(kDialogDeleteId));
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"Ann"})) << "written when deleted";
}

// At the first start a name is required: the cancel button is hidden and Escape does
// nothing.
TEST_F(DialogsTest, FirstStartNameDialogCannotBeLeftWithoutAName) {
  Start();
  if (IsSkipped()) return;
  auto* name = OpenDialog<CDialogName>(kDialogNameId);
  ASSERT_NE(name, nullptr);
  sObj* cancel = name->Find(CDialogName::kCancelName);
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->mVisible);
  name->KeyDown(0x1B);
  name->OnClick(CDialogName::kCancelName);
  for (int i = 0; i < 60; ++i) mApp->UpdateApp();
  EXPECT_EQ(mApp->FindDialog(kDialogNameId), name);
  EXPECT_TRUE(name->GetResultName().empty());
  EXPECT_EQ(mApp->Saves().Profiles().PlayerCount(), 0u);
}

TEST_F(DialogsTest, OptionsApplyAtOnceAndAreStoredInTheCurrentPlayer) {
  WriteProfile({"Ann", "Bob"});
  Start();
  if (IsSkipped()) return;
  PlayerRecord* bob = mApp->Saves().Profiles().CurrentPlayer();
  ASSERT_NE(bob, nullptr);
  ASSERT_EQ(bob->Name(), "Bob");
  bool windowed = mApp->IsWindowed();

  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnOptions");
  auto* options = OpenDialog<CDialogOptions>(kDialogOptionsId);
  ASSERT_NE(options, nullptr);
  ASSERT_NE(options->mSound, nullptr);
  ASSERT_NE(options->mMusic, nullptr);
  EXPECT_FLOAT_EQ(options->mSound->mTarget, 0.7f);
  EXPECT_FLOAT_EQ(options->mMusic->mTarget, 0.5f);
  EXPECT_TRUE(options->mSound->mInteractive);
  auto* full = dynamic_cast<sObjCheck*>(options->Find(kCheckFullScreen));
  auto* cursor = dynamic_cast<sObjCheck*>(options->Find(kCheckCustomCursor));
  ASSERT_NE(full, nullptr);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(full->mState == sObjCheck::kOn, !windowed) << "the box shows the window's mode";
  EXPECT_EQ(cursor->mState == sObjCheck::kOn, mApp->IsCustomCursorSetting());

  // Dragging the music knob past the bar's left end sets the volume to 0 at once, before
  // the button is released.
  sObjProgress* music = options->mMusic;
  music->UpdateCenter();
  int x = static_cast<int>(music->mCenterX), y = static_cast<int>(music->mCenterY);
  mApp->TreeMouseMove(x, y);
  mApp->UpdateApp();
  mApp->TreeMouseDown(x, y, 1);
  EXPECT_NEAR(bob->musicVolume, 0.5f, 0.05f) << "a press in the middle";
  mApp->TreeMouseMove(static_cast<int>(music->mStartX) - 40, y);
  EXPECT_EQ(bob->musicVolume, 0.0f);
  EXPECT_NEAR(mApp->GetMusicVolume(), 0.0, 1e-6);
  mApp->TreeMouseUp(static_cast<int>(music->mStartX) - 40, y, 1);
  mApp->UpdateApp();

  // Each box toggles the mode or the cursors and stores the choice in the player.
  ClickAt(full, "full screen box");
  EXPECT_EQ(bob->fullScreen, windowed ? 1 : 0);
  EXPECT_EQ(mApp->IsFullScreenSetting(), windowed);
  EXPECT_EQ(mApp->IsWindowed(), !windowed) << "the mode changes at once";
  bool cursorBefore = mApp->IsCustomCursorSetting();
  ClickAt(cursor, "cursor box");
  EXPECT_EQ(mApp->IsCustomCursorSetting(), !cursorBefore);
  EXPECT_EQ(bob->customCursor, cursorBefore ? 0 : 1);

  ClickAt(options->Find("btnOk"), "btnOk");
  ASSERT_TRUE(DialogGone(kDialogOptionsId));
  EXPECT_EQ(bob->musicVolume, 0.0f) << "closing undoes nothing";

  PlayerProfiles saved = EndAndReadProfile();
  ASSERT_EQ(saved.PlayerCount(), 2u);
  const PlayerRecord& savedBob = saved.Players()[1];
  EXPECT_EQ(savedBob.musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(savedBob.soundVolume, 0.7f);
  EXPECT_EQ(savedBob.customCursor, cursorBefore ? 0 : 1);
  EXPECT_FLOAT_EQ(saved.Players()[0].musicVolume, 0.5f) << "other players keep theirs";
}

TEST_F(DialogsTest, ExitDialogQuitsOnlyOnYes) {
  WriteProfile({"Ann"});
  Start();
  if (IsSkipped()) return;
  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnExit");
  auto* exitDialog = OpenDialog<CDialogExit>(kDialogExitId);
  ASSERT_NE(exitDialog, nullptr);
  ClickAt(exitDialog->Find("btnNo"), "btnNo");
  ASSERT_TRUE(DialogGone(kDialogExitId));
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); }));
  EXPECT_FALSE(mApp->IsShutDown());
  EXPECT_NE(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr);

  ClickObject(mApp->GetScreen(SCREEN_MAIN_MENU), "btnExit");
  exitDialog = OpenDialog<CDialogExit>(kDialogExitId);
  ASSERT_NE(exitDialog, nullptr);
  ClickAt(exitDialog->Find("btnYes"), "btnYes");
  ASSERT_TRUE(RunUntil([&] { return mApp->IsShutDown(); }));
}

// A level stand-in in the level slot: the dialogs pause it, let it play on, and stack the
// tutorial page and the options above it.
TEST_F(DialogsTest, LevelDialogsPauseTheLevelAndOfferTheTutorial) {
  WriteProfile({"Ann"});
  Start();
  if (IsSkipped()) return;
  auto* level = new CBaseMenu(*mApp, "mnTopGame");
  mApp->PutLevel(level);
  int levelState = 0;
  LevelLink link{level, &levelState};
  PlayerRecord* ann = mApp->Saves().Profiles().CurrentPlayer();
  ASSERT_NE(ann, nullptr);

  // Location 0, level 0: closing the intro message opens the first tutorial page.
  auto* intro = new CDialogGame(*mApp, "dlgGame", kDialogGameId, link, "Find them all");
  intro->mOfferTutorial = true;
  EXPECT_EQ(levelState, kLevelStateDialog);
  auto* text = dynamic_cast<sObjText*>(intro->Find("txtDlg"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->mText, "Find them all");
  intro->Show();
  ASSERT_EQ(OpenDialog<CDialogGame>(kDialogGameId), intro);
  ClickAt(intro->Find("btnOk"), "btnOk");
  auto* tutor = OpenDialog<CDialogTutor>(kDialogTutorId);
  ASSERT_NE(tutor, nullptr) << "the tutorial page follows the intro of level 0";
  EXPECT_EQ(mApp->FindDialog(kDialogGameId), nullptr);
  EXPECT_EQ(tutor->GetFadeSteps(), 0);
  EXPECT_EQ(tutor->GetAnimation().mBackdrop, 0) << "no darkening behind the page";
  EXPECT_EQ(levelState, kLevelStateDialog) << "the page pauses the level again";
  ClickAt(tutor->Find("btnOk"), "btnOk");
  ASSERT_TRUE(DialogGone(kDialogTutorId));
  EXPECT_EQ(levelState, kLevelStatePlaying);

  // No page: in location 1, and back at location 0, level 0 (a retry) because the page
  // was shown in this run. The intro closes straight into play.
  struct NoPage { int location; const char* why; };
  for (const NoPage& c : {NoPage{1, "location 1 has no tutorial"},
                          NoPage{0, "a tutorial page is shown once per run"}}) {
    ann->location = c.location;
    intro = new CDialogGame(*mApp, "dlgGame", kDialogGameId, link, "Again");
    intro->mOfferTutorial = true;
    intro->Show();
    ASSERT_NE(OpenDialog<CDialogGame>(kDialogGameId), nullptr) << c.why;
    ClickAt(intro->Find("btnOk"), "btnOk");
    ASSERT_TRUE(DialogGone(kDialogGameId)) << c.why;
    for (int i = 0; i < 3; ++i) mApp->UpdateApp();
    EXPECT_EQ(mApp->FindDialog(kDialogTutorId), nullptr) << c.why;
    EXPECT_EQ(levelState, kLevelStatePlaying) << c.why;
  }

  // The in-game menu: its options stack above it and leave it open and the level paused.
  auto* menu = new CDialogGameMenu(*mApp, "dlgGameMenu", kDialogGameMenuId, link);
  menu->Show();
  ASSERT_EQ(OpenDialog<CDialogGameMenu>(kDialogGameMenuId), menu);
  EXPECT_EQ(levelState, kLevelStateDialog);
  ClickAt(menu->Find(kBtnSettings), "settings");
  auto* options = OpenDialog<CDialogOptions>(kDialogOptionsId);
  ASSERT_NE(options, nullptr);
  ClickAt(options->Find("btnOk"), "btnOk");
  ASSERT_TRUE(DialogGone(kDialogOptionsId));
  EXPECT_EQ(mApp->FindDialog(kDialogGameMenuId), menu);
  EXPECT_TRUE(menu->GetResultName().empty());
  EXPECT_EQ(levelState, kLevelStateDialog);

  // Quit: the menu fades out while the transition replaces the level by the main menu; the
  // deleted level is never written to, and a second click starts nothing more.
  ClickAt(menu->Find(kBtnQuitLevel), "quit");
  EXPECT_EQ(menu->GetResultName(), kBtnQuitLevel);
  menu->OnClick(kBtnReplay);
  EXPECT_EQ(mApp->GetFade()->mNewSlot, SCREEN_MAIN_MENU);
  ASSERT_TRUE(DialogGone(kDialogGameMenuId));
  ASSERT_TRUE(RunUntil([&] { return mApp->GetFade()->IsFinished(); }));
  EXPECT_EQ(mApp->GetScreen(SCREEN_LEVEL), nullptr);
  EXPECT_NE(mApp->GetScreen(SCREEN_MAIN_MENU), nullptr);
}

TEST(TutorialPages, FirstLocationLevelsZeroToThreeOnly) {
  struct Case { int location, level; const char* page; };
  const Case cases[] = {{0, 0, "dlgTutHint"}, {0, 1, "dlgTutPurpose"}, {0, 2, "dlgTutStay"},
                        {0, 3, "dlgTutTime"}, {0, 4, ""}, {0, -1, ""}, {1, 0, ""}, {-1, 0, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(TutorialPageFor(c.location, c.level), c.page) << c.location << "/" << c.level;
}

}  // namespace
}  // namespace Kivo::test
