// PlacementEditor: the editing state of `kivo -edit=SCENE --source=DIR`, without drawing.
// It reads the JSON sources of a game (DIR/main.json and the files it names), keeps the
// position of every object of one scene, changes them (select, drag, nudge, resize, move
// between play-area layers) with an undo history, and saves: the changed objects' "rect"
// or "quad" lines are rewritten in the scene's source file (every other line, comment
// and order kept byte for byte), a layer change moves the object's lines among its
// siblings, and then the whole source folder is compiled into the game's data folder, as
// `kivo-tool data compile` does (checks first; nothing is written when one fails).
//
// Play-area layers: a scene draws its objects in list order, so what covers an item is
// decided by where the item stands among the root's other children. The root's children
// that are not findable items (class sObjGameSprite) are the scenery (the background
// first, then mist, foliage and the like); layer k is "drawn after the k-th scenery
// object" (0-based). A scene with one scenery object has one layer. ToggleLayer moves the
// selected item to the end of the next layer (after the last layer: the first).
//
// Positions are screen px (floats, as the sources hold them). Objects are numbered in
// pre-order (root first, parents before children, siblings in file order): the order in
// which a screen's object list holds the built scene. Main thread only; nothing throws.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/data_sources.h"

class PlacementEditor {
 public:
  using Quad = std::array<float, 8>;  // x1, y1 ... x4, y4: TL, TR, BR, BL

  struct Item {
    std::string mName;       // UTF-8
    std::string mClass;      // class name ("sObjGameSprite"), or "" for a plain record
    Quad mQuad{};
    int mDepth = 0;          // 0 = the root
    int mParent = -1;        // pre-order index of the parent; -1 for the root
    bool mFindable = false;  // class sObjGameSprite: a hidden-object item
    bool mHasQuadLine = false;  // the source gives a "rect" or "quad" that can be rewritten
  };

  // Reads `sourceDir` and finds `scene` (UTF-8, exact). False with a message naming the
  // file and line, or the scenes there are, in `error`.
  bool Open(const std::string& sourceDir, const std::string& scene, std::string& error);

  const std::string& SceneName() const { return mSceneName; }
  const std::string& SceneFile() const { return mSceneFile; }
  // Every object of the scene, numbered in the pre-order the sources were read in (the
  // order of a screen's object list built from them); indices stay fixed while editing.
  const std::vector<Item>& Items() const { return mItems; }
  // The item indices in the order they draw now (layer changes included): the root,
  // then each root child in mRootOrder with its own children.
  std::vector<int> DrawOrder() const;

  // [SECTION] Selection
  // Selects the topmost object under (x, y) px that may be moved: a findable item before
  // anything else, then the topmost other object except the root. -1 (nothing selected)
  // when none is there. Returns the selection.
  int SelectAt(float x, float y);
  void Select(int index);  // -1: none; out of range asserts
  int Selected() const { return mSelected; }

  // [SECTION] Changes (each one undo step; nothing happens without a selection)
  // Drag: BeginDrag at the press, DragTo with the pointer, EndDrag at the release; the
  // whole drag is one step. The item keeps its offset from the pointer.
  void BeginDrag(float x, float y);
  void DragTo(float x, float y);
  void EndDrag();
  bool IsDragging() const { return mDragging; }
  // Moves the selection by (dx, dy) px.
  void Nudge(float dx, float dy);
  // Grows the selection by (dw, dh) px at its right and bottom edges; a size never
  // goes below 1 px.
  void Resize(float dw, float dh);
  // Moves the selected root child to the next play-area layer. False (nothing changed)
  // when the selection is not a child of the root or the scene has fewer than two layers.
  bool ToggleLayer();
  // The layer of a root child (see above); -1 for others.
  int LayerOf(int index) const;
  int LayerCount() const;
  // Undoes the last change; false when there is none. Keeps up to kUndoDepth steps.
  bool Undo();
  static constexpr size_t kUndoDepth = 200;

  // True when the objects differ from the sources as last read or saved.
  bool IsModified() const;
  // True when an item changed its layer since the sources were read or saved.
  bool LayersChanged() const { return mRootOrder != mSavedRootOrder; }

  // [SECTION] Saving
  // Writes the changes into the scene's source file (all-or-nothing), then compiles the
  // source folder into `dataDir` (data.dtm, data.dtt, effect/) after the checks, with
  // `gameDir` as the folder image paths are relative to. `report` gets one line per
  // step for the screen. False when the source could not be written (nothing written)
  // or the compile failed (the sources are saved; `diags` says why).
  bool Save(const std::string& dataDir, const std::string& gameDir, std::string& report, Kivo::Diagnostics& diags);

 private:
  struct Step {
    std::vector<Item> mItems;
    std::vector<int> mRootOrder;
    int mSelected = -1;
  };
  void PushUndo();
  void Offset(int index, float dx, float dy);  // the object and its children
  // Rewrites `text` so the root children appear in mRootOrder's order (each child's
  // lines moved whole); `lineShift` gets, per item, how many lines its object moved.
  // False with `error` (text unchanged) when a child does not start and end on lines of
  // its own.
  bool ReorderSource(std::string& text, std::vector<int>& lineShift, std::string& error) const;
  int Subtree(int index) const;  // one past the last pre-order index of index's subtree

  std::string mSourceDir, mSceneName, mSceneFile;
  Kivo::DataSet mData;
  Kivo::DataSourceMap mMap;
  size_t mSceneIndex = 0;
  std::vector<Item> mItems;
  std::vector<Item> mSavedItems;        // as the sources hold them
  std::vector<int> mRootOrder;          // the root's children, in draw order
  std::vector<int> mSavedRootOrder;     // ... as the sources hold them
  std::vector<Kivo::RecordSource> mLines;     // per item
  std::vector<Step> mUndo;
  int mSelected = -1;
  bool mDragging = false;
  float mDragDX = 0, mDragDY = 0;
};
