// CEditorScreen: the placement editor's screen (`kivo -edit=SCENE --source=DIR`). It
// builds the scene record SCENE as a screen does and draws it with the game's own scene
// objects; for a level ("Level..." / "LevelBonus...") it also shows the panel the level
// draws over the scene ("mnTopGame" / "mnTopGameBonus") and outlines the play area (the
// screen minus the panel's box) in yellow. The selected object is outlined in cyan with
// a readout (name, class, x, y, width x height px, layer) at the top; the last save's
// result shows below it.
//
// Input (nothing reaches the scene's own controls):
//   left click        selects the topmost object there (findable items first) and
//                     starts a drag; the drag moves it, one undo step per drag
//   arrows            move the selection 1 px (Shift: 10 px)
//   Ctrl+arrows       resize it at its right / bottom edge (Shift: 10 px)
//   L                 moves the selected item to the next play-area layer
//                     (PlacementEditor: after which scenery object it draws)
//   Ctrl+Z            undo;  Ctrl+S  save and compile (PlacementEditor::Save)
//   Escape            quit (as the window's close: unsaved changes are asked about)
//
// The editing state lives in the PlacementEditor it owns; the scene objects only show it
// (their quads are set from it after every change). Main thread only.
#pragma once

#include <string>

#include "game/editor/placement_editor.h"
#include "game/screens/c_base_menu.h"

class CEditorScreen : public CBaseMenu {
 public:
  // `editor` must have opened the scene `editor.SceneName()` of the sources the game's
  // data was compiled from (the objects are matched by pre-order index and name);
  // dataDir / gameDir: where Save compiles to and what image paths are relative to.
  CEditorScreen(GameServices& services, PlacementEditor editor, std::string dataDir, std::string gameDir);
  ~CEditorScreen() override;

  void OnAttached(Kivo::WidgetManager* manager) override;
  void Update() override;
  void Draw(Kivo::Graphics* g) override;
  void KeyDown(int key) override;
  void KeyChar(char character) override;
  void KeyUp(int key) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseWheel(int delta) override;

  // Saves and compiles; the result shows on screen and goes to stderr. False on failure.
  bool Save();
  // Asks (a yes / no / cancel box) whether to save unsaved changes before quitting; true
  // when the editor may close (saved, or the changes given up). Without changes: true.
  bool ConfirmQuit();
  // False when the scene's objects do not match the sources (StartError says why): the
  // data folder was not compiled from those sources.
  bool IsUsable() const { return mStartError.empty(); }
  const std::string& StartError() const { return mStartError; }
  const PlacementEditor& Editor() const { return mEditor; }
  const std::string& Status() const { return mStatus; }
  // The play area in px (x, y, width, height): the screen minus the panel's box.
  void PlayArea(float out[4]) const;

 protected:
  void AddDrawState(DrawStamp& stamp) const override;

 private:
  void SyncObjects();  // the objects' quads and order from the editor
  bool Held(int key) const;

  PlacementEditor mEditor;
  std::string mDataDir, mGameDir;
  SceneObjectList mPanel;  // owned; the level's panel, empty for other scenes
  std::string mStatus;     // last save's result (UTF-8)
  std::string mStartError;
  int mStatusCounter = 0;  // changes on every status, for the draw state
};
