// PlacementEditor on the sources decompiled from the shipped game: selection, drags,
// nudges and resizes with their undo steps, layers, and saving (only the changed objects'
// lines change; the compile lands in the game's data folder).
#include "game/editor/placement_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "game/editor/editor_sources.h"

namespace Kivo::test {
namespace {

class PlacementEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSources.Make();
    // GTEST_SKIP and fatal assertions inside Make only return from Make itself. This check keeps
    // Open from running on a source folder that was never written.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(mEditor.Open(mSources.mSource.path(), "Level11", error)) << error;
  }
  // This is a linear search by mName. An unknown name records a failure and returns -1, which
  // QuadOf would turn into a huge size_t index, so only names present in the open scene may be
  // passed.
  int Index(const std::string& name) const {
    for (size_t i = 0; i < mEditor.Items().size(); ++i)
      if (mEditor.Items()[i].mName == name) return static_cast<int>(i);
    ADD_FAILURE() << "no object " << name;
    return -1;
  }
  const PlacementEditor::Quad& QuadOf(const std::string& name) const {
    return mEditor.Items()[static_cast<size_t>(Index(name))].mQuad;
  }
  // The item's centre in screen px (the content decides where items lie).
  std::pair<int, int> CentreOf(const std::string& name) const {
    const PlacementEditor::Quad& q = QuadOf(name);
    // Corner 0 (indices 0, 1) is the top-left and corner 2 (indices 4, 5) is the bottom-right, so
    // their mean is the centre. For example, x from 100 to 141 gives 120, because the cast
    // truncates 120.5.
    return {static_cast<int>((q[0] + q[4]) / 2), static_cast<int>((q[1] + q[5]) / 2)};
  }

  EditorSources mSources;
  PlacementEditor mEditor;
};

TEST_F(PlacementEditorTest, OpenRefusesAMissingSceneOrFolderNamingWhatThereIs) {
  struct Case {
    const char* what;
    std::string dir, scene, expected;
  };
  // Each expected text only has to appear somewhere in the error, so the wording around it is free
  // to change.
  const Case cases[] = {
      {"misspelt scene", mSources.mSource.path(), "Level1l", "Level11"},  // the list names the real one
      {"wrong case", mSources.mSource.path(), "level11", "case-sensitive"},
      {"no such folder", mSources.mSource.File("missing"), "Level11", "main.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacementEditor editor;
    std::string error;
    EXPECT_FALSE(editor.Open(c.dir, c.scene, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << "error: " << error;
  }
}

TEST_F(PlacementEditorTest, AClickSelectsTheTopmostFindableItemBeforeTheBackground) {
  // it_basket lies over the full-screen background, under no foreground piece.
  const auto [x, y] = CentreOf("it_basket");
  // SelectAt returns the chosen item's index, or -1 when nothing is under the point.
  EXPECT_EQ(mEditor.SelectAt(x, y), Index("it_basket"));
  EXPECT_EQ(mEditor.SelectAt(5, 595), Index("sprBack")) << "only the background is there";
  EXPECT_EQ(mEditor.SelectAt(900, 700), -1) << "off screen nothing is there";
}

TEST_F(PlacementEditorTest, DragsNudgesAndResizesAreUndoneStepByStep) {
  const PlacementEditor::Quad start = QuadOf("it_basket");
  const float x = start[0], y = start[1], w = start[4] - start[0], h = start[5] - start[1];
  // The expected quads below are written from x, y, w and h, which only holds for an axis-aligned
  // rect in this corner order.
  ASSERT_EQ(start, (PlacementEditor::Quad{x, y, x + w, y, x + w, y + h, x, y + h})) << "an upright rect";
  const auto [cx, cy] = CentreOf("it_basket");
  mEditor.SelectAt(cx, cy);
  mEditor.BeginDrag(cx, cy);
  mEditor.DragTo(cx + 10, cy + 10);
  // The item follows the pointer's total offset from BeginDrag, (+31, -20), not the sum of the two
  // moves.
  mEditor.DragTo(cx + 31, cy - 20);  // the item keeps its offset from the pointer
  mEditor.EndDrag();
  const PlacementEditor::Quad dragged{x + 31, y - 20, x + w + 31, y - 20, x + w + 31, y + h - 20, x + 31, y + h - 20};
  EXPECT_EQ(QuadOf("it_basket"), dragged);
  mEditor.Nudge(-10, 0);
  // The width grows by 6. The height would become h - h - 6 = -6 and is held at 1, so the bottom
  // is y - 20 + 1 = y - 19. The nudge of -10 plus the drag of +31 gives x + 21 on the left and x +
  // w + 27 on the right.
  mEditor.Resize(6, -static_cast<int>(h) - 6);  // the height never goes below 1 px
  EXPECT_EQ(QuadOf("it_basket"), (PlacementEditor::Quad{x + 21, y - 20, x + w + 27, y - 20, x + w + 27, y - 19, x + 21, y - 19}));
  EXPECT_TRUE(mEditor.IsModified());

  ASSERT_TRUE(mEditor.Undo());
  EXPECT_EQ(QuadOf("it_basket"), (PlacementEditor::Quad{x + 21, y - 20, x + w + 21, y - 20, x + w + 21, y + h - 20, x + 21, y + h - 20})) << "resize undone";
  ASSERT_TRUE(mEditor.Undo());
  EXPECT_EQ(QuadOf("it_basket"), dragged) << "nudge undone";
  ASSERT_TRUE(mEditor.Undo());
  EXPECT_EQ(QuadOf("it_basket"), start) << "the whole drag is one step";
  EXPECT_FALSE(mEditor.Undo()) << "nothing left to undo";
  // With every step undone, the editor reports no change again, so IsModified follows the undo
  // history rather than whether any edit ever happened.
  EXPECT_FALSE(mEditor.IsModified());

  // A click without movement leaves no step behind.
  mEditor.BeginDrag(cx, cy);
  mEditor.EndDrag();
  EXPECT_FALSE(mEditor.Undo());
}

TEST_F(PlacementEditorTest, SavingChangesExactlyTheMovedObjectsLinesAndCompiles) {
  const std::string file = mSources.SceneFile("Level11");
  const std::string before = ReadAll(file);
  const std::string dtmBefore = ReadAll(mSources.DataDir() + "/data.dtm");
  // These rect texts are taken before the edits, with the edit's offsets added, so they match what
  // the source file should read before and after saving.
  const std::string frameBefore = RectText(QuadOf("it_frame"), 0, 0, 0, 0);
  const std::string frameAfter = RectText(QuadOf("it_frame"), 5, 7, 0, 0);
  const std::string appleBefore = RectText(QuadOf("it_apple"), 0, 0, 0, 0);
  const std::string appleAfter = RectText(QuadOf("it_apple"), 0, 0, 4, 0);
  mEditor.Select(Index("it_frame"));
  mEditor.Nudge(5, 7);
  mEditor.Select(Index("it_apple"));
  mEditor.Resize(4, 0);
  Diagnostics diags;
  std::string report;
  ASSERT_TRUE(mEditor.Save(mSources.DataDir(), mSources.mGame.path(), report, diags)) << report;
  EXPECT_FALSE(mEditor.IsModified());
  const std::vector<std::string> changes = ChangedLines(before, ReadAll(file));
  std::vector<std::string> expected = {
      "line " + std::to_string(LineOf(before, frameBefore)) + ":         \"rect\": " + frameBefore +
          ", ->         \"rect\": " + frameAfter + ",",
      "line " + std::to_string(LineOf(before, appleBefore)) + ":         \"rect\": " + appleBefore +
          ", ->         \"rect\": " + appleAfter + ",",
  };
  // substr(5) drops "line " so stoi reads the line number. ChangedLines reports in file order, so
  // the expected list must be in that order too.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(5)) < std::stoi(b.substr(5));
  });
  EXPECT_EQ(changes, expected);
  // Make copied data.dtm into the game folder instead of linking it, so this compile leaves the
  // built content untouched.
  EXPECT_NE(ReadAll(mSources.DataDir() + "/data.dtm"), dtmBefore) << "the data was not compiled";

  // The compiled data holds the new place.
  TempDir decompiled;
  ASSERT_TRUE(DecompileData(mSources.DataDir(), decompiled.path(), diags));
  EXPECT_NE(LineOf(ReadAll(decompiled.File("scenes/Level11.json")), frameAfter), 0);
}

TEST_F(PlacementEditorTest, ASaveThatFailsTheChecksKeepsTheSourceButWritesNoData) {
  const std::string dtmBefore = ReadAll(mSources.DataDir() + "/data.dtm");
  const std::string farOff = RectText(QuadOf("it_frame"), 2000, 0, 0, 0);
  mEditor.Select(Index("it_frame"));
  mEditor.Nudge(2000, 0);  // far off screen: the level could never be won
  Diagnostics diags;
  std::string report;
  // Save fails on the checks, yet the source file below still takes the edit. Only the compile
  // step is held back.
  EXPECT_FALSE(mEditor.Save(mSources.DataDir(), mSources.mGame.path(), report, diags));
  EXPECT_TRUE(diags.HasErrors());
  EXPECT_NE(report.find("NOT compiled"), std::string::npos) << report;
  EXPECT_NE(ReadAll(mSources.SceneFile("Level11")).find(farOff), std::string::npos)
      << "the source keeps what is on screen";
  EXPECT_EQ(ReadAll(mSources.DataDir() + "/data.dtm"), dtmBefore) << "a failed check must not write the data";
}

TEST_F(PlacementEditorTest, LayersAreThePlacesBetweenTheScenery) {
  std::string error;
  ASSERT_TRUE(mEditor.Open(mSources.mSource.path(), "Level22", error)) << error;
  // Level22: sprBack, cldMist, then the items (drawn over the mist).
  ASSERT_EQ(mEditor.LayerCount(), 2);
  const int guitar = Index("it_guitar"), mist = Index("cldMist");
  EXPECT_EQ(mEditor.LayerOf(guitar), 1);
  mEditor.Select(mist);
  EXPECT_FALSE(mEditor.ToggleLayer()) << "scenery has no layer to change";
  mEditor.Select(guitar);
  ASSERT_TRUE(mEditor.ToggleLayer());
  EXPECT_EQ(mEditor.LayerOf(guitar), 0);
  std::vector<int> order = mEditor.DrawOrder();
  // This gives the index's position in the current draw order, or order.size() when the index is
  // absent.
  auto at = [&](int index) { return std::find(order.begin(), order.end(), index) - order.begin(); };
  EXPECT_LT(at(guitar), at(mist)) << "behind the mist now";
  ASSERT_TRUE(mEditor.ToggleLayer());
  order = mEditor.DrawOrder();
  // Toggling back does not restore the old position. The item goes to the end of the draw order.
  EXPECT_GT(at(guitar), at(mist)) << "back over the mist, after the last item";
  EXPECT_EQ(order.back(), guitar);
  ASSERT_TRUE(mEditor.Undo());
  // Two undos revert both toggles, so no layer change is left to save.
  ASSERT_TRUE(mEditor.Undo());
  EXPECT_FALSE(mEditor.LayersChanged());

  // Saved: the item's lines move before the mist; nothing else changes.
  const std::string file = mSources.SceneFile("Level22");
  const std::string before = ReadAll(file);
  mEditor.Select(guitar);
  ASSERT_TRUE(mEditor.ToggleLayer());
  Diagnostics diags;
  std::string report;
  ASSERT_TRUE(mEditor.Save(mSources.DataDir(), mSources.mGame.path(), report, diags)) << report;
  const std::string after = ReadAll(file);
  EXPECT_LT(LineOf(after, "\"it_guitar\""), LineOf(after, "\"cldMist\""));
  // Sorted line lists compare the files as multisets of lines: moving lines passes, but any edited
  // or added line fails.
  std::vector<std::string> sortedBefore = Lines(before), sortedAfter = Lines(after);
  std::sort(sortedBefore.begin(), sortedBefore.end());
  std::sort(sortedAfter.begin(), sortedAfter.end());
  EXPECT_EQ(sortedBefore, sortedAfter) << "only the order of lines may change";
  // The sources read again are the order on screen, and compile.
  PlacementEditor reread;
  // A new editor reads the saved file, so the item's index and layer come from the new line order,
  // not from mEditor's memory.
  ASSERT_TRUE(reread.Open(mSources.mSource.path(), "Level22", error)) << error;
  EXPECT_EQ(reread.Items()[2].mName, "it_guitar");
  EXPECT_EQ(reread.LayerOf(2), 0);
}

}  // namespace
}  // namespace Kivo::test
