/*
 * Loads a game's data sources, finds one scene and flattens its record tree into pre-order items
 * that record depth and parent, so every subtree is a contiguous index range. Edits change only
 * the items' quads and mRootOrder, the draw order of the root's children. Each change first pushes
 * a full snapshot of both onto mUndo. mSavedItems and mSavedRootOrder hold the state as the source
 * file last held it, for IsModified and Save. Open must succeed before any other call, and a drag
 * runs BeginDrag, then DragTo any number of times, then EndDrag.
 */
#include "game/editor/placement_editor.h"

#include <algorithm>
#include <cassert>
#include <functional>

#include "engine/base/code_page.h"
#include "game/scene/formats/data_check.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/source_edit.h"

namespace {

// Record names are stored as Windows-1251 bytes; characters with no UTF-8 equivalent become
// replacement characters rather than failing.
std::string Utf8(const std::string& codePageBytes) {
  std::string out;
  Kivo::Windows1251().ToUtf8(codePageBytes, Kivo::Unconvertible::kReplace, &out, nullptr);
  return out;
}

// A quad interleaves x and y, so axis 0 reads the even entries and axis 1 the odd ones; for
// TL(10,20) TR(50,20) BR(50,60) BL(10,60), MinOf(q, 0) is 10 and MaxOf(q, 1) is 60.
float MinOf(const PlacementEditor::Quad& q, int axis) {
  return std::min({q[axis], q[2 + axis], q[4 + axis], q[6 + axis]});
}
float MaxOf(const PlacementEditor::Quad& q, int axis) {
  return std::max({q[axis], q[2 + axis], q[4 + axis], q[6 + axis]});
}

// Hit test against the quad's axis-aligned bounding box, edges included, so the empty corners of a
// rotated quad also count as hits.
bool Inside(const PlacementEditor::Quad& q, float x, float y) {
  return x >= MinOf(q, 0) && x <= MaxOf(q, 0) && y >= MinOf(q, 1) && y <= MaxOf(q, 1);
}

}  // namespace

// [SECTION] Opening

bool PlacementEditor::Open(const std::string& sourceDir, const std::string& scene, std::string& error) {
  Kivo::Diagnostics diags;
  mData = Kivo::DataSet();
  mMap = Kivo::DataSourceMap();
  if (!Kivo::LoadDataSources(sourceDir, mData, mMap, diags)) {
    // Only the first diagnostic is reported; the fallback message covers a failed load that left
    // none.
    error = diags.Items().empty() ? sourceDir + ": the sources do not read" : diags.Items().front().Format();
    return false;
  }
  std::string sceneBytes;
  // The name is converted to the records' code page so the comparison is byte-exact, and so
  // case-sensitive.
  Kivo::Windows1251().FromUtf8(scene, Kivo::Unconvertible::kReplace, &sceneBytes, nullptr);
  std::string known;
  // Names of non-matching scenes are gathered only for the error message below; the loop returns
  // at the first match.
  for (size_t s = 0; s < mData.mTable.mScenes.size(); ++s) {
    const std::string name = Utf8(mData.mTable.mScenes[s].mName);
    if (mData.mTable.mScenes[s].mName != sceneBytes) {
      known += (known.empty() ? "" : ", ") + name;
      continue;
    }
    mSourceDir = sourceDir;
    mSceneName = scene;
    mSceneIndex = s;
    // mMap.mScenes is indexed in parallel with the table's scenes, so the same s finds the scene's
    // file and per-record source lines.
    mSceneFile = mMap.mScenes[s].mFile;
    mLines = mMap.mScenes[s].mRecords;
    mItems.clear();
    // Pre-order walk, the order of the map's records and of a built object list.
    std::function<void(const Kivo::SceneRecord&, int, int)> walk = [&](const Kivo::SceneRecord& rec, int depth,
                                                                      int parent) {
      // The item's index is mItems.size() before the push, which is its pre-order index; children
      // receive it as their parent.
      Item item;
      item.mName = Utf8(rec.mName);
      const char* cls = Kivo::SceneClassName(rec.mTypeCode);
      item.mClass = cls != nullptr ? cls : "";
      item.mQuad = rec.mQuad;
      item.mDepth = depth;
      item.mParent = parent;
      item.mFindable = item.mClass == "sObjGameSprite";
      const size_t index = mItems.size();
      // The guard allows mLines to be shorter than the walk; the count check below then rejects
      // the scene, and a quad line number of 0 means there is nothing to rewrite.
      item.mHasQuadLine = index < mLines.size() && mLines[index].mQuadLine > 0;
      mItems.push_back(item);
      for (const Kivo::SceneRecord& child : rec.mChildren) walk(child, depth + 1, static_cast<int>(index));
    };
    walk(mData.mTable.mScenes[s].mRoot, 0, -1);
    if (mLines.size() != mItems.size()) {
      error = mSceneFile + ": the source map of scene \"" + scene + "\" does not match its objects";
      return false;
    }
    // Root children, collected in pre-order and so in source order; index 0 is the root itself.
    mRootOrder.clear();
    for (size_t i = 1; i < mItems.size(); ++i)
      if (mItems[i].mParent == 0) mRootOrder.push_back(static_cast<int>(i));
    // The baseline for IsModified and Save; the undo history and the selection start empty.
    mSavedItems = mItems;
    mSavedRootOrder = mRootOrder;
    mUndo.clear();
    mSelected = -1;
    mDragging = false;
    return true;
  }
  error = mMap.mMainFile + ": no scene \"" + scene + "\" (names are case-sensitive; the sources hold: " +
          (known.empty() ? "nothing" : known) + ")";
  return false;
}

// A subtree ends at the first later item that is not deeper; with depths [0,1,2,2,1], Subtree(1)
// is 4.
int PlacementEditor::Subtree(int index) const {
  int end = index + 1;
  while (end < static_cast<int>(mItems.size()) && mItems[static_cast<size_t>(end)].mDepth > mItems[static_cast<size_t>(index)].mDepth)
    ++end;
  return end;
}

// With depths [0,1,2,2,1] and mRootOrder [4,1], this yields [0,4,1,2,3]: each root child carries
// its whole subtree range.
std::vector<int> PlacementEditor::DrawOrder() const {
  std::vector<int> order;
  if (mItems.empty()) return order;
  order.push_back(0);
  for (int child : mRootOrder)
    for (int i = child; i < Subtree(child); ++i) order.push_back(i);
  return order;
}

// [SECTION] Selection

int PlacementEditor::SelectAt(float x, float y) {
  // Walking backwards checks the topmost object first; a findable hit ends the search at once, so
  // an item drawn under a scenery overlay still wins over it, and otherwise the topmost other hit
  // is kept.
  const std::vector<int> order = DrawOrder();
  int best = -1;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {  // topmost first
    const Item& item = mItems[static_cast<size_t>(*it)];
    if (*it == 0 || !Inside(item.mQuad, x, y)) continue;
    if (item.mFindable) {
      best = *it;
      break;
    }
    if (best < 0) best = *it;
  }
  mSelected = best;
  return mSelected;
}

void PlacementEditor::Select(int index) {
  assert(index >= -1 && index < static_cast<int>(mItems.size()) && "Select: index must be -1 or an item index");
  mSelected = index;
}

// [SECTION] Changes

void PlacementEditor::PushUndo() {
  // At kUndoDepth the oldest step is dropped; each step is a full copy of the items and the root
  // order.
  if (mUndo.size() >= kUndoDepth) mUndo.erase(mUndo.begin());
  mUndo.push_back(Step{mItems, mRootOrder, mSelected});
}

// Every corner of the object and of every descendant moves by the same amount, so children keep
// their places relative to it.
void PlacementEditor::Offset(int index, float dx, float dy) {
  for (int i = index; i < Subtree(index); ++i) {
    Quad& q = mItems[static_cast<size_t>(i)].mQuad;
    for (int k = 0; k < 4; ++k) {
      q[static_cast<size_t>(2 * k)] += dx;
      q[static_cast<size_t>(2 * k + 1)] += dy;
    }
  }
}

// The undo step is taken before anything moves; the offset is from the pointer to the TL corner:
// TL at (100,50) pressed at (110,60) gives (-10,-10).
void PlacementEditor::BeginDrag(float x, float y) {
  if (mSelected < 0) return;
  PushUndo();
  const Quad& q = mItems[static_cast<size_t>(mSelected)].mQuad;
  mDragDX = q[0] - x;
  mDragDY = q[1] - y;
  mDragging = true;
}

void PlacementEditor::DragTo(float x, float y) {
  if (!mDragging || mSelected < 0) return;
  const Quad& q = mItems[static_cast<size_t>(mSelected)].mQuad;
  // The move is computed from the absolute pointer position, so no error accumulates; continuing
  // the example, pointer (130,90) puts TL at (120,80), an offset of (20,30).
  Offset(mSelected, x + mDragDX - q[0], y + mDragDY - q[1]);
}

// Only the selected item's quad is compared, so a drag that ends where it started also leaves no
// step.
void PlacementEditor::EndDrag() {
  if (!mDragging) return;
  mDragging = false;
  // A click without movement leaves no undo step behind.
  if (!mUndo.empty() && mUndo.back().mItems[static_cast<size_t>(mSelected)].mQuad == mItems[static_cast<size_t>(mSelected)].mQuad)
    mUndo.pop_back();
}

// Ignored during a drag; each nudge is its own undo step.
void PlacementEditor::Nudge(float dx, float dy) {
  if (mSelected < 0 || mDragging) return;
  PushUndo();
  Offset(mSelected, dx, dy);
}

// The size comes from the bounding box and only the selected item changes, not its children; for a
// box 10..50 wide and dw = -45, width clamps to 1, dx = 10 + 1 - 50 = -39, and the right corners
// move to x = 11.
void PlacementEditor::Resize(float dw, float dh) {
  if (mSelected < 0 || mDragging) return;
  Quad& q = mItems[static_cast<size_t>(mSelected)].mQuad;
  const float left = MinOf(q, 0), top = MinOf(q, 1);
  const float width = std::max(1.0f, MaxOf(q, 0) - left + dw);
  const float height = std::max(1.0f, MaxOf(q, 1) - top + dh);
  PushUndo();
  // The right corners (TR, BR) and the bottom ones (BR, BL) follow the new size.
  const float dx = left + width - MaxOf(q, 0), dy = top + height - MaxOf(q, 1);
  q[2] += dx;
  q[4] += dx;
  q[5] += dy;
  q[7] += dy;
}

// One layer per scenery object, that is per root child that is not findable.
int PlacementEditor::LayerCount() const {
  int count = 0;
  for (int child : mRootOrder) count += mItems[static_cast<size_t>(child)].mFindable ? 0 : 1;
  return count;
}

// Counts the scenery seen before the child; anything before the first scenery falls into layer 0.
// For root order [S0, A, S1, B], A is in layer 0 and B in layer 1.
int PlacementEditor::LayerOf(int index) const {
  if (index <= 0 || index >= static_cast<int>(mItems.size()) || mItems[static_cast<size_t>(index)].mParent != 0)
    return -1;
  int layer = -1;
  for (int child : mRootOrder) {
    if (child == index) return std::max(0, layer);
    if (!mItems[static_cast<size_t>(child)].mFindable) ++layer;
  }
  return -1;
}

// Only findable root children can move between layers, and target wraps from the last layer to 0.
bool PlacementEditor::ToggleLayer() {
  if (mDragging || mSelected <= 0 || mItems[static_cast<size_t>(mSelected)].mParent != 0 ||
      mItems[static_cast<size_t>(mSelected)].mFindable == false)
    return false;
  const int layers = LayerCount();
  if (layers < 2) return false;
  const int target = (LayerOf(mSelected) + 1) % layers;
  PushUndo();
  // Example: [S0, A, S1, B] with A selected gives target 1; with A removed, no third scenery
  // exists, so A goes to the end: [S0, S1, B, A]. With B selected, target 0 inserts it before S1:
  // [S0, A, B, S1].
  mRootOrder.erase(std::find(mRootOrder.begin(), mRootOrder.end(), mSelected));
  // The end of layer `target`: just before the scenery object that opens layer target+1.
  int scenery = -1;
  auto at = mRootOrder.end();
  for (auto it = mRootOrder.begin(); it != mRootOrder.end(); ++it) {
    if (mItems[static_cast<size_t>(*it)].mFindable) continue;
    if (++scenery == target + 1) {
      at = it;
      break;
    }
  }
  mRootOrder.insert(at, mSelected);
  return true;
}

// Refused during a drag because EndDrag reads the drag's step at the top of mUndo.
bool PlacementEditor::Undo() {
  if (mUndo.empty() || mDragging) return false;
  mItems = std::move(mUndo.back().mItems);
  mRootOrder = std::move(mUndo.back().mRootOrder);
  mSelected = mUndo.back().mSelected;
  mUndo.pop_back();
  return true;
}

// Only quads and the root order count; mSavedItems always has the same size as mItems, since both
// are set together.
bool PlacementEditor::IsModified() const {
  if (mRootOrder != mSavedRootOrder) return true;
  for (size_t i = 0; i < mItems.size(); ++i)
    if (mItems[i].mQuad != mSavedItems[i].mQuad) return true;
  return false;
}

// [SECTION] Saving

namespace {

// Each piece keeps its '\n', so joining the pieces restores the text byte for byte; "a\nb" gives
// ["a\n", "b"], and empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));  // with its '\n' (the last may lack one)
    start = end + 1;
  }
  return lines;
}

// The 0-based line of the brace closing the object whose '{' is the first non-blank
// character of line `open`; -1 when there is none or the opening line holds more.
int ClosingLine(const std::vector<std::string>& lines, size_t open) {
  const size_t first = lines[open].find_first_not_of(" \t");
  if (first == std::string::npos || lines[open][first] != '{') return -1;
  // Braces and brackets share one depth counter, and those inside strings or comments are skipped;
  // the '\r' allowed after the closing brace accepts CRLF lines.
  int depth = 0;
  bool inString = false, escaped = false, blockComment = false;
  for (size_t l = open; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    for (size_t c = l == open ? first : 0; c < line.size(); ++c) {
      const char ch = line[c];
      if (blockComment) {
        if (ch == '*' && c + 1 < line.size() && line[c + 1] == '/') blockComment = false, ++c;
      } else if (inString) {
        if (escaped) escaped = false;
        else if (ch == '\\') escaped = true;
        else if (ch == '"') inString = false;
      } else if (ch == '"') {
        inString = true;
      } else if (ch == '/' && c + 1 < line.size() && line[c + 1] == '/') {
        break;
      } else if (ch == '/' && c + 1 < line.size() && line[c + 1] == '*') {
        blockComment = true, ++c;
      } else if (ch == '{' || ch == '[') {
        ++depth;
      } else if (ch == '}' || ch == ']') {
        if (--depth == 0) {
          // Only an optional comma may follow on the closing line.
          const size_t rest = line.find_first_not_of(" \t\r\n,", c + 1);
          return rest == std::string::npos ? static_cast<int>(l) : -1;
        }
      }
    }
  }
  return -1;
}

// `line` without a comma after its last '}' (and with one when `comma`).
std::string WithComma(std::string line, bool comma) {
  const size_t brace = line.rfind('}');
  size_t end = brace + 1;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t' || line[end] == ',')) ++end;
  line.erase(brace + 1, end - brace - 1);
  if (comma) line.insert(brace + 1, ",");
  return line;
}

}  // namespace

// Every shift is 0 when the order is unchanged, and the text is then left as read.
bool PlacementEditor::ReorderSource(std::string& text, std::vector<int>& lineShift, std::string& error) const {
  lineShift.assign(mItems.size(), 0);
  if (mRootOrder == mSavedRootOrder) return true;
  std::vector<std::string> lines = SplitLines(text);
  // The blocks of the root children in source order (= increasing index).
  std::vector<int> children = mSavedRootOrder;
  std::vector<std::pair<int, int>> spans;  // 0-based first and last line
  for (int child : children) {
    // mLine is 1-based; a block must close on its own line and start after the previous one ends.
    const int open = mLines[static_cast<size_t>(child)].mLine - 1;
    const int close = open >= 0 && open < static_cast<int>(lines.size()) ? ClosingLine(lines, static_cast<size_t>(open)) : -1;
    if (close < 0 || (!spans.empty() && open <= spans.back().second)) {
      error = mSceneFile + ":" + std::to_string(open + 1) + ": the object \"" + mItems[static_cast<size_t>(child)].mName +
              "\" must start and end on lines of its own to change its layer";
      return false;
    }
    spans.emplace_back(open, close);
  }
  std::string out;
  // The lines before the first block are copied unchanged.
  for (int l = 0; l < spans.front().first; ++l) out += lines[static_cast<size_t>(l)];
  int outLine = spans.front().first;
  for (size_t slot = 0; slot < spans.size(); ++slot) {
    const int child = mRootOrder[slot];
    const size_t from = static_cast<size_t>(std::find(children.begin(), children.end(), child) - children.begin());
    const auto [first, last] = spans[from];
    const int shift = outLine - first;
    for (int i = child; i < Subtree(child); ++i) lineShift[static_cast<size_t>(i)] = shift;
    for (int l = first; l <= last; ++l) {
      // Every block but the last gets a trailing comma, as JSON list elements need.
      out += l == last ? WithComma(lines[static_cast<size_t>(l)], slot + 1 < spans.size()) : lines[static_cast<size_t>(l)];
      ++outLine;
    }
    // What stood between this slot's block and the next (blank lines, comments) stays.
    const int gapEnd = slot + 1 < spans.size() ? spans[slot + 1].first : static_cast<int>(lines.size());
    // The gaps keep their original positions, whichever block now fills the slot.
    for (int l = spans[slot].second + 1; l < gapEnd; ++l) {
      out += lines[static_cast<size_t>(l)];
      ++outLine;
    }
  }
  text = std::move(out);
  return true;
}

bool PlacementEditor::Save(const std::string& dataDir, const std::string& gameDir, std::string& report,
                           Kivo::Diagnostics& diags) {
  report.clear();
  std::string text, error;
  if (!Kivo::ReadFileText(mSceneFile, text, error)) {
    diags.Error(mSceneFile, 0, error);
    return false;
  }
  std::vector<int> shift;
  if (!ReorderSource(text, shift, error)) {
    diags.Error(mSceneFile, 0, error);
    return false;
  }
  int changed = 0;
  // From the bottom up, so that a rewrite cannot move the lines still to be rewritten.
  std::vector<std::pair<int, size_t>> edits;
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i].mQuad == mSavedItems[i].mQuad) continue;
    if (!mItems[i].mHasQuadLine) {
      diags.Error(mSceneFile, mLines[i].mLine,
                  "object \"" + mItems[i].mName + "\" has no \"rect\" or \"quad\" to change; add one");
      return false;
    }
    // The quad line is shifted by where its block moved during reordering.
    edits.emplace_back(mLines[i].mQuadLine + shift[i], i);
  }
  std::sort(edits.rbegin(), edits.rend());
  for (const auto& [line, i] : edits) {
    if (!Kivo::ReplaceQuadInSource(text, line, mItems[i].mQuad, error)) {
      diags.Error(mSceneFile, line, error);
      return false;
    }
    ++changed;
  }
  if (!Kivo::WriteFilesAtomically({{mSceneFile, std::vector<uint8_t>(text.begin(), text.end())}}, error)) {
    diags.Error(mSceneFile, 0, error);
    return false;
  }
  // After a reorder the file's pre-order differs from the item indices, so the sources are read
  // again.
  const bool reordered = mRootOrder != mSavedRootOrder;
  const size_t slash = mSceneFile.find_last_of('/');
  report = "Saved " + (slash == std::string::npos ? mSceneFile : mSceneFile.substr(slash + 1)) + " (" +
           std::to_string(changed) + " moved" + (reordered ? ", layers changed" : "") + ")";
  // The file now holds what is on screen. After a layer change the objects are numbered
  // anew: read the sources again.
  if (reordered) {
    const std::vector<int> order = DrawOrder();  // the new source order
    // The rewritten source's pre-order equals the current draw order, so the selection's new index
    // is its position there.
    const int selected =
        mSelected >= 0 ? static_cast<int>(std::find(order.begin(), order.end(), mSelected) - order.begin()) : -1;
    std::string reopenError;
    // Open also clears the undo history.
    if (!Open(mSourceDir, mSceneName, reopenError)) {
      diags.Error(mSceneFile, 0, reopenError);
      return false;
    }
    mSelected = selected;
  } else {
    // The undo history is kept here, so it can lead back past the saved state.
    mSavedItems = mItems;
  }

  // The compile, as `kivo-tool data compile SRC DATA --root GAME` does it.
  Kivo::DataSet data;
  Kivo::DataSourceMap map;
  Kivo::DataCheckOptions options;
  options.mGameDir = gameDir;
  options.mScreens = false;
  if (!Kivo::LoadDataSources(mSourceDir, data, map, diags) || !Kivo::CheckDataSet(data, &map, dataDir, options, diags) ||
      !Kivo::WriteCompiledData(data, dataDir, diags)) {
    report += "; NOT compiled: " + std::to_string(diags.ErrorCount()) + " error(s), see the log";
    return false;
  }
  report += "; data compiled";
  return true;
}
