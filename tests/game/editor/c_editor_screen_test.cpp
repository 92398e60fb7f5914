// The placement editor run as the game runs it (GameApp with -edit and --source) on the
// null platform: the mouse and keys go through the widget tree, saving rewrites the
// scene's source and compiles into the game's own data folder.
#include "game/editor/c_editor_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "engine/platform/window_messages.h"
#include "game/editor/editor_sources.h"
#include "game/game_fixture.h"

namespace Kivo::test {
namespace {

// Adds to GameFixture a way to start the game with chosen switches, plus helpers that send mouse
// and keys through the widget tree and then run the app.
class EditorScreenTest : public GameFixture<> {
 protected:
  // Starts the game in mSources.mGame with `switches`; false when the start failed.
  bool Start(const std::vector<std::string>& switches) {
    // -changedir points the game at the generated game folder; mArgs keeps the strings alive,
    // because argv holds only their c_str pointers.
    mArgs = {"kivo", "-changedir=" + mSources.mGame.path()};
    mArgs.insert(mArgs.end(), switches.begin(), switches.end());
    std::vector<const char*> argv;
    for (const std::string& a : mArgs) argv.push_back(a.c_str());
    mApp = std::make_unique<GameTestApp>(mNullPlatform, static_cast<int>(argv.size()), argv.data(), &mStore);
    // User data goes to the fixture's own save folder, so the last check can see whether a profile
    // was written.
    mApp->mUserDataDir = mSaveDir.path();
    // A bad set of switches leaves the data unloaded, and the test then reads GetStartError.
    if (!mApp->IsDataLoaded()) return false;
    mApp->Initialize();
    if (mApp->IsShutDown()) return false;
    mApp->StartLoadingThread();
    return true;
  }
  // Runs until the editor shows and has the keyboard.
  CEditorScreen* WaitForEditor() {
    CEditorScreen* screen = nullptr;
    RunUntil([&] {
      screen = mApp->GetEditorScreen();
      // Waiting for the editor to have focus as well as to exist means the keys sent next reach
      // the editor.
      return screen != nullptr && mApp->GetWidgetManager()->mFocusWidget == screen;
    }, std::chrono::seconds(120));
    return screen;
  }
  // Moves over the start point first so the press lands on the item, drags through the midpoint to
  // the end, releases, then runs the app once.
  void Drag(int fromX, int fromY, int toX, int toY) {
    mApp->TreeMouseMove(fromX, fromY);
    mApp->TreeMouseDown(fromX, fromY, 1);
    mApp->TreeMouseMove((fromX + toX) / 2, (fromY + toY) / 2);
    mApp->TreeMouseMove(toX, toY);
    mApp->TreeMouseUp(toX, toY, 1);
    mApp->UpdateApp();
  }
  // Control is held around the key and released after it, so the editor receives a Ctrl chord.
  void CtrlKey(int key) {
    WidgetManager* manager = mApp->GetWidgetManager();
    manager->KeyDown(static_cast<int>(VK_CONTROL));
    manager->KeyDown(key);
    manager->KeyUp(key);
    manager->KeyUp(static_cast<int>(VK_CONTROL));
    mApp->UpdateApp();
  }

  EditorSources mSources;
  std::vector<std::string> mArgs;
};

TEST_F(EditorScreenTest, DragTwoUndoOneSaveChangesExactlyOneRectLineAndCompiles) {
  mSources.Make();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string file = mSources.SceneFile("Level11");
  const std::string before = ReadAll(file);
  const std::string dtmBefore = ReadAll(mSources.DataDir() + "/data.dtm");
  ASSERT_TRUE(Start({"-edit=Level11", "--source=" + mSources.mSource.path()})) << mApp->GetStartError() << Messages();
  CEditorScreen* editor = WaitForEditor();
  ASSERT_NE(editor, nullptr) << "the editor never showed: " << Messages();
  ASSERT_TRUE(editor->IsUsable()) << editor->StartError();

  // The content decides where the items lie: drag each from its centre.
  const auto& items = editor->Editor().Items();
  auto quadOf = [&](const std::string& name) {
    for (const auto& item : items)
      if (item.mName == name) return item.mQuad;
    ADD_FAILURE() << "no object " << name;
    return PlacementEditor::Quad{};
  };
  auto centre = [](const PlacementEditor::Quad& q) {
    // The centre is the midpoint of the points (q[0],q[1]) and (q[4],q[5]).
    return std::pair<int, int>{static_cast<int>((q[0] + q[4]) / 2), static_cast<int>((q[1] + q[5]) / 2)};
  };
  const PlacementEditor::Quad basket = quadOf("it_basket"), frameQuad = quadOf("it_frame");
  const auto [bx, by] = centre(basket);
  const auto [fx, fy] = centre(frameQuad);
  Drag(bx, by, bx + 30, by + 40);  // it_basket by (30, 40)
  Drag(fx, fy, fx + 20, fy - 10);  // it_frame by (20, -10)
  // The last drag leaves the frame selected; its index is kept to check the undo.
  const int frame = editor->Editor().Selected();
  ASSERT_GE(frame, 0);
  EXPECT_EQ(items[static_cast<size_t>(frame)].mName, "it_frame");
  CtrlKey('Z');  // the frame goes back
  // Only the frame's drag is undone, and the basket keeps its move, so the save should change
  // exactly one line.
  EXPECT_EQ(items[static_cast<size_t>(frame)].mQuad[0], frameQuad[0]);
  CtrlKey('S');

  // RectText gives the basket's rect as the source writes it, shifted by the given offsets; the
  // diff must be that single rect line.
  const std::string basketBefore = RectText(basket, 0, 0, 0, 0), basketAfter = RectText(basket, 30, 40, 0, 0);
  EXPECT_EQ(ChangedLines(before, ReadAll(file)),
            std::vector<std::string>{"line " + std::to_string(LineOf(before, basketBefore)) + ":         \"rect\": " +
                                     basketBefore + ", ->         \"rect\": " + basketAfter + ","});
  // Saving compiles into the game's data folder, so data.dtm must differ from before.
  EXPECT_NE(ReadAll(mSources.DataDir() + "/data.dtm"), dtmBefore) << "the data was not compiled";
  EXPECT_NE(editor->Status().find("compiled"), std::string::npos) << "status: " << editor->Status();
  EXPECT_FALSE(editor->Editor().IsModified());
  // The scene's object shows the saved place.
  EXPECT_EQ(editor->Find("it_basket")->mQuad.x1, basket[0] + 30);

  // Quitting with unsaved changes asks first; the test's box answers neither yes nor no.
  mApp->GetWidgetManager()->KeyDown(static_cast<int>(VK_RIGHT));
  // The save cleared the modified state, so the prompt comes from the change made by the
  // right-arrow key pressed just before Escape.
  mApp->GetWidgetManager()->KeyDown(static_cast<int>(VK_ESCAPE));
  mApp->UpdateApp();
  ASSERT_FALSE(mApp->mMessages.empty());
  EXPECT_NE(mApp->mMessages.back().find("Save the changes"), std::string::npos) << Messages();
  EXPECT_FALSE(mApp->IsShutDown()) << "a cancelled quit keeps the editor open";

  // The app is destroyed before checking that no profile file appeared in the save folder.
  mApp.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mSaveDir.path()) / "profile.dat"))
      << "the editor touched the player's saves";
}

TEST_F(EditorScreenTest, ABadSceneOrSourceFolderIsAStartError) {
  mSources.Make();
  if (IsSkipped() || HasFatalFailure()) return;
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    const char* expected;
  };
  // "Level1l" ends in a lowercase l, and the error must quote the scene name as it was given.
  const Case cases[] = {
      {"unknown scene", {"-edit=Level1l", "--source=" + mSources.mSource.path()}, "no scene \"Level1l\""},
      {"missing folder", {"-edit=Level11", "--source=" + mSources.mSource.File("nowhere")}, "no such folder"},
      {"no source", {"-edit=Level11"}, "needs both"},
      {"no scene", {"--source=" + mSources.mSource.path()}, "needs both"},
      {"with -level", {"-edit=Level11", "--source=" + mSources.mSource.path(), "-level=1,1"}, "cannot be combined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must fail before the data loads, and the start error must contain the expected
    // text.
    EXPECT_FALSE(Start(c.switches));
    EXPECT_FALSE(mApp->IsDataLoaded());
    EXPECT_NE(mApp->GetStartError().find(c.expected), std::string::npos) << "error: " << mApp->GetStartError();
    // The app is destroyed between cases, so each Start builds a fresh one.
    mApp.reset();
  }
}

}  // namespace
}  // namespace Kivo::test
