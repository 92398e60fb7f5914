/*
 * Placement editor screen: it shows a scene's objects at the positions a PlacementEditor holds and
 * lets the user select, drag, nudge, resize and relayer them with mouse and keys, then save
 * through the editor. The constructor checks that the game's loaded objects pair one to one with
 * the editor's items, by count and by converted name. Any mismatch sets a start error that blocks
 * editing and leaves only Escape working. After every edit, SyncObjects copies each item's quad
 * into the matching scene object and marks the screen dirty, so the drawing follows the editor's
 * state. Level scenes also load a top panel: its count text is filled in, and its extent bounds
 * the outlined play area.
 */
#include "game/editor/c_editor_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app/kivo_app_base.h"
#include "engine/base/code_page.h"
#include "engine/graphics/graphics.h"
#include "engine/platform/window_messages.h"
#include "engine/widgets/widget_manager.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj_sprite.h"

namespace {


// %g prints whole values without a fraction (12, not 12.000000) and keeps six significant digits.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return text;
}

}  // namespace

CEditorScreen::CEditorScreen(GameServices& services, PlacementEditor editor, std::string dataDir, std::string gameDir)
    : CBaseMenu(services, editor.SceneName()),
      mEditor(std::move(editor)),
      mDataDir(std::move(dataDir)),
      mGameDir(std::move(gameDir)) {
  const std::vector<PlacementEditor::Item>& items = mEditor.Items();
  // Items and mObjects must pair by index, because SyncObjects and Draw both index the two lists
  // by the same number.
  if (mObjects.size() != items.size()) {
    mStartError = "the game's data has " + std::to_string(mObjects.size()) + " objects in scene \"" +
                  mEditor.SceneName() + "\" but " + mEditor.SceneFile() + " has " + std::to_string(items.size()) +
                  ": compile the sources into the game's data folder first";
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      std::string name;
      // Object names are held in Windows-1251, so they are converted to UTF-8 (unconvertible
      // characters replaced) before the comparison; the first mismatch stops the scan.
      Kivo::Windows1251().ToUtf8(mObjects[i]->mName, Kivo::Unconvertible::kReplace, &name, nullptr);
      if (name != items[i].mName) {
        mStartError = "object " + std::to_string(i) + " of scene \"" + mEditor.SceneName() + "\" is \"" + name +
                      "\" in the game's data but \"" + items[i].mName + "\" in " + mEditor.SceneFile() +
                      ": compile the sources into the game's data folder first";
        break;
      }
    }
  }
  const std::string& scene = mEditor.SceneName();
  // rfind(prefix, 0) == 0 is a starts-with test: "LevelBonus2" loads "mnTopGameBonus", "Level3"
  // loads "mnTopGame", and other scenes load no panel.
  if (scene.rfind("Level", 0) == 0) {
    const std::string panel = scene.rfind("LevelBonus", 0) == 0 ? "mnTopGameBonus" : "mnTopGame";
    if (SceneExists(panel)) LoadScene(panel, mPanel);
    // The panel's count shows how many findable items the scene places (all candidates: a
    // list level with "_iNumRnd" keeps a random share of them when it starts).
    if (auto* count = dynamic_cast<sObjText*>(FindObject(mPanel, "txtNumLeft"))) {
      // Only the first "%d" is replaced, by the number of findable items; text without one stays
      // as it is.
      const size_t at = count->mText.find("%d");
      if (at != std::string::npos) {
        const auto& all = mEditor.Items();
        const long findable = std::count_if(all.begin(), all.end(), [](const PlacementEditor::Item& item) {
          return item.mFindable;
        });
        count->mText.replace(at, 2, std::to_string(findable));
      }
    }
  }
  // With a start error the objects keep their loaded positions.
  if (mStartError.empty()) SyncObjects();
  mStatus = "Drag/arrows: move  Ctrl+arrows: size  L: layer  Ctrl+Z: undo  Ctrl+S: save";
}

CEditorScreen::~CEditorScreen() { DestroySceneObjects(mPanel); }

void CEditorScreen::OnAttached(Kivo::WidgetManager* manager) {
  CBaseMenu::OnAttached(manager);
  // Panel objects are activated once the screen is attached, after the base class has done its own
  // attaching.
  ActivateObjects(mPanel);
}

void CEditorScreen::SyncObjects() {
  const std::vector<PlacementEditor::Item>& items = mEditor.Items();
  // Bounding the loop by both sizes keeps it from indexing past the shorter list.
  for (size_t i = 0; i < items.size() && i < mObjects.size(); ++i) {
    const PlacementEditor::Quad& q = items[i].mQuad;
    // The editor's quad is eight floats, x then y for each of four corners, in the same order as
    // the SceneQuad fields; UpdateCenter runs after each copy.
    mObjects[i]->mQuad = SceneQuad{q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]};
    mObjects[i]->UpdateCenter();
  }
  MarkDirty();
}

// Before the screen is attached (null manager), every key counts as up.
bool CEditorScreen::Held(int key) const { return mWidgetManager != nullptr && mWidgetManager->IsKeyDown(key); }

// out holds left, top, right and bottom; right and bottom double as width and height because left
// and top are 0. The size falls back to 800 x 600 when unset. For example, with width 800, a panel
// spanning x 0..800 at y 520 makes the bottom 520, while a narrower panel starting at x 600 makes
// the right edge 600.
void CEditorScreen::PlayArea(float out[4]) const {
  float width = static_cast<float>(mWidth > 0 ? mWidth : 800), height = static_cast<float>(mHeight > 0 ? mHeight : 600);
  out[0] = 0, out[1] = 0, out[2] = width, out[3] = height;
  if (mPanel.empty()) return;
  const SceneQuad& q = mPanel.front()->mQuad;
  const float x0 = std::min({q.x1, q.x2, q.x3, q.x4}), y0 = std::min({q.y1, q.y2, q.y3, q.y4});
  const float x1 = std::max({q.x1, q.x2, q.x3, q.x4});
  if (x1 - x0 >= width - 1) {
    if (y0 > 0) out[3] = y0;  // a panel across the bottom
  } else if (x0 > 0) {
    out[2] = x0;  // a panel down the right side
  }
}

// [SECTION] Drawing

void CEditorScreen::Update() {
  CBaseMenu::Update();
  // Panel objects are stepped with the screen's own update count.
  for (auto& object : mPanel) object->Update(mUpdateCnt);
}

// The selection index and the status counter go into the stamp so that a new selection or a new
// status message counts as a change in what is drawn; the status text itself is not added, which
// is why the counter is bumped whenever the status changes.
void CEditorScreen::AddDrawState(DrawStamp& stamp) const {
  CBaseMenu::AddDrawState(stamp);
  AddSceneDrawState(mPanel, stamp);
  stamp.Add(mEditor.Selected());
  stamp.Add(mStatusCounter);
}

void CEditorScreen::Draw(Kivo::Graphics* g) {
  g->SetColorizeImages(true);
  g->SetPerspective(mServices.GetWorld(), mServices.GetProjection(), mServices.GetView());
  if (mStartError.empty()) {
    // DrawOrder yields indices into mObjects, so objects draw in the editor's layer order rather
    // than in list order.
    for (int index : mEditor.DrawOrder()) mObjects[static_cast<size_t>(index)]->Draw(g);
  } else {
    for (auto& object : mObjects) object->Draw(g);
  }
  for (auto& object : mPanel) object->Draw(g);
  g->ResetPerspective();
  g->SetColorizeImages(false);

  float area[4];
  PlayArea(area);
  g->SetColorARGB(255, 255, 255, 0);
  g->DrawRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]) - 1,
              static_cast<int>(area[3]) - 1);

  Kivo::Font* font = mServices.GetGameFont(FONT_TEXT);
  if (font == nullptr) font = mServices.GetGameFont(FONT_GENERAL);
  g->SetColorARGB(170, 0, 0, 0);
  // The dark band is two text lines plus 8 px tall, or 40 px when there is no font.
  g->FillRect(0, 0, mWidth, font != nullptr ? 2 * font->GetHeight() + 8 : 40);  // behind the readout
  std::string readout = "Editing " + mEditor.SceneName() + (mEditor.IsModified() ? " (unsaved)" : "");
  const int selected = mEditor.Selected();
  if (selected >= 0) {
    const PlacementEditor::Item& item = mEditor.Items()[static_cast<size_t>(selected)];
    const PlacementEditor::Quad& q = item.mQuad;
    // Quad entries alternate x and y, so the even indices are x and the odd ones y; the box is the
    // axis-aligned bounds of the four corners.
    const float left = std::min({q[0], q[2], q[4], q[6]}), top = std::min({q[1], q[3], q[5], q[7]});
    const float right = std::max({q[0], q[2], q[4], q[6]}), bottom = std::max({q[1], q[3], q[5], q[7]});
    g->SetColorARGB(255, 0, 255, 255);
    // floor and ceil let the outline cover fractional edges, and the minimum of 1 keeps a
    // zero-size item visible.
    g->DrawRect(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                std::max(1, static_cast<int>(std::ceil(right - left))), std::max(1, static_cast<int>(std::ceil(bottom - top))));
    readout += ":  " + item.mName + " (" + (item.mClass.empty() ? "plain" : item.mClass) + ")  x " + Number(left) +
               ", y " + Number(top) + ", " + Number(right - left) + " x " + Number(bottom - top);
    const int layer = mEditor.LayerOf(selected);
    // The layer is shown 1-based, and only for findable items that have one (LayerOf returns at
    // least 0).
    if (layer >= 0 && item.mFindable)
      readout += ", layer " + std::to_string(layer + 1) + " of " + std::to_string(mEditor.LayerCount());
  }
  if (font != nullptr) {
    std::string line1, line2;
    // Text is converted from UTF-8 to Windows-1251 before drawing, replacing characters that don't
    // fit.
    Kivo::Windows1251().FromUtf8(readout, Kivo::Unconvertible::kReplace, &line1, nullptr);
    Kivo::Windows1251().FromUtf8(mStartError.empty() ? mStatus : mStartError, Kivo::Unconvertible::kReplace, &line2,
                                 nullptr);
    g->SetFont(font);
    g->SetColorARGB(255, 255, 255, 255);
    g->DrawString(line1, 6, 4 + font->GetAscent());
    g->DrawString(line2, 6, 4 + font->GetHeight() + font->GetAscent() - 2);
  }
}

// [SECTION] Input

void CEditorScreen::MouseDown(int x, int y, int clickCount) {
  // Right-button clicks carry negative counts and are ignored; a press selects at the point and
  // starts a drag from it.
  if (!mStartError.empty() || clickCount <= 0) return;
  mEditor.SelectAt(static_cast<float>(x), static_cast<float>(y));
  mEditor.BeginDrag(static_cast<float>(x), static_cast<float>(y));
  MarkDirty();
}

void CEditorScreen::MouseDrag(int x, int y) {
  if (!mEditor.IsDragging()) return;
  mEditor.DragTo(static_cast<float>(x), static_cast<float>(y));
  SyncObjects();
}

void CEditorScreen::MouseUp(int x, int y, int clickCount) {
  (void)clickCount;
  // The release point is applied as a final drag step, so the item ends up where the button went
  // up.
  if (!mEditor.IsDragging()) return;
  mEditor.DragTo(static_cast<float>(x), static_cast<float>(y));
  mEditor.EndDrag();
  SyncObjects();
}

void CEditorScreen::MouseMove(int x, int y) { (void)x, (void)y; }
void CEditorScreen::MouseWheel(int delta) { (void)delta; }
void CEditorScreen::KeyChar(char character) { (void)character; }
void CEditorScreen::KeyUp(int key) { (void)key; }

void CEditorScreen::KeyDown(int key) {
  if (!mStartError.empty()) {
    // With a start error there is nothing to save, so Escape quits at once.
    if (key == static_cast<int>(Kivo::VK_ESCAPE)) mServices.RequestTransition(SCREEN_QUIT, -1, 0);
    return;
  }
  const bool ctrl = Held(static_cast<int>(Kivo::VK_CONTROL));
  // Shift makes the arrow step 10 instead of 1.
  const float step = Held(static_cast<int>(Kivo::VK_SHIFT)) ? 10.0f : 1.0f;
  float dx = 0, dy = 0;
  switch (key) {
    case static_cast<int>(Kivo::VK_LEFT): dx = -step; break;
    case static_cast<int>(Kivo::VK_RIGHT): dx = step; break;
    case static_cast<int>(Kivo::VK_UP): dy = -step; break;
    case static_cast<int>(Kivo::VK_DOWN): dy = step; break;
    case 'Z':
      if (ctrl) mEditor.Undo();
      break;
    case 'S':
      if (ctrl) Save();
      break;
    case 'L':
      // The counter is bumped whether or not the toggle succeeds, so a changed layer or a new
      // message redraws either way.
      if (!ctrl && !mEditor.ToggleLayer())
        mStatus = mEditor.Selected() < 0 ? "Select an item first"
                                         : "This item has no other layer (the scene has " +
                                               std::to_string(mEditor.LayerCount()) + ")";
      ++mStatusCounter;
      break;
    case static_cast<int>(Kivo::VK_ESCAPE):
      if (ConfirmQuit()) mServices.RequestTransition(SCREEN_QUIT, -1, 0);
      break;
    default:
      break;
  }
  // With Ctrl, the same step resizes the item instead of moving it.
  if (dx != 0 || dy != 0) {
    if (ctrl)
      mEditor.Resize(dx, dy);
    else
      mEditor.Nudge(dx, dy);
  }
  // Every key, handled or not, resyncs the objects and marks the screen dirty.
  SyncObjects();
}

// [SECTION] Saving and quitting

bool CEditorScreen::Save() {
  // The draw order and the layer-change state are taken before saving, because the save may clear
  // LayersChanged and the old order is needed to rebuild mObjects.
  const std::vector<int> drawOrder = mEditor.DrawOrder();
  const bool layersChanged = mEditor.LayersChanged();
  Kivo::Diagnostics diags;
  std::string report;
  const bool saved = mEditor.Save(mDataDir, mGameDir, report, diags);
  if (layersChanged && !mEditor.LayersChanged()) {
    // The layers were written: the sources list the objects in the order they drew, and
    // so does the screen's list from now on.
    SceneObjectList reordered;
    // Afterwards mObjects[i] is the object that drew i-th before the save, and ActivateObjects
    // runs over the rebuilt list.
    for (int index : drawOrder) reordered.push_back(std::move(mObjects[static_cast<size_t>(index)]));
    mObjects = std::move(reordered);
    ActivateObjects(mObjects);
  }
  diags.Print(stderr);
  // The report is shown when there is one; with no report and errors, the first diagnostic is
  // shown instead. A failed save appends the first diagnostic.
  mStatus = report.empty() && diags.HasErrors() ? diags.Items().front().Format() : report;
  if (!saved && !diags.Items().empty()) mStatus += "  " + diags.Items().front().Format();
  std::fprintf(stderr, "kivo: %s\n", mStatus.c_str());
  ++mStatusCounter;
  SyncObjects();
  return saved;
}

bool CEditorScreen::ConfirmQuit() {
  // An unmodified scene quits without asking.
  if (!mEditor.IsModified()) return true;
  const int answer = mServices.Engine().ShowMessageBox(
      "Save the changes to " + mEditor.SceneName() + " before quitting?", "Placement editor", Kivo::MB_YESNOCANCEL);
  // Yes quits only if the save succeeds, No quits without saving, and any other answer stays.
  if (answer == Kivo::IDYES) return Save();
  return answer == Kivo::IDNO;
}
