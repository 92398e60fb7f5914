/*
 * Runs the viewer's two modal windows over a playing demo, each a Dialog with one extra child (an
 * edit box or a list) inside a private widget tree, mTree. An Open call closes any open window,
 * builds the dialog, adds it to mTree and records mKind. The application then feeds real input
 * through the mouse and key methods and calls Update, PrepareGameFrame and Draw each frame. The
 * listener callbacks only call Accept or set mClosePending, and FinishPendingClose tears the
 * window down once the tree has finished the call that fired them. Accept writes only the demo's
 * jump target and the stored setting.
 */
#include "engine/app/demo_windows.h"

#include <cstdio>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/registry_store.h"
#include "engine/platform/window_messages.h"
#include "engine/widgets/dialog.h"
#include "engine/widgets/dialog_button.h"
#include "engine/widgets/edit_widget.h"
#include "engine/widgets/list_widget.h"

namespace Kivo {

namespace {
// Settings key read when Jump To Time opens and written by Accept, so the last typed text
// reappears in the edit box next time.
constexpr const char* kJumpTimeSetting = "DemoJumpTime";
constexpr const char* kWindowFace = "Tahoma";
constexpr int kWindowWidth = 360;     // px, both windows
constexpr int kEditHeight = 24;       // px
constexpr int kListLines = 8;         // marker lines shown without scrolling
constexpr int kBoxPoints = 10;        // text size of the edit box and the list, pt
}  // namespace

DemoWindows::DemoWindows(KivoAppBase& app) : mApp(app) {}

DemoWindows::~DemoWindows() {
  // The widgets leave the tree before any of them is deleted.
  if (mDialog) mTree.RemoveWidget(mDialog.get());
  // The edit box and the list were added to the dialog, so they are deleted before it.
  mEdit.reset();
  mList.reset();
  mDialog.reset();
}

// [SECTION] Opening and closing

void DemoWindows::MakeDialog(int id, const std::string& title, const std::string& lines,
                             int extraHeight) {
  mDialog = std::make_unique<Dialog>(nullptr, nullptr, id, true, title, lines, "",
                                     Dialog::BUTTONS_OK_CANCEL, this, this);
  mDialog->mYesButton->mLabel = "Ok";
  mDialog->mNoButton->mLabel = "Cancel";
  // Synced before mTree's size is read, so the centring below uses the tree as it stands for the
  // current screen.
  SyncWithScreen();
  // extraHeight reserves the room for the child widget that the Open methods place above the
  // buttons.
  const int height = mDialog->GetPreferredHeight(kWindowWidth) + extraHeight;
  // Centred on the tree: on an 800x600 tree with a 150 px tall dialog, x = (800 - 360) / 2 = 220
  // and y = (600 - 150) / 2 = 225.
  mDialog->Resize((mTree.mWidth - kWindowWidth) / 2, (mTree.mHeight - height) / 2, kWindowWidth,
                  height);
}

void DemoWindows::OpenJumpToTime() {
  // Closing first drops any open window and clears a pending close before the new one is built.
  Close();
  std::string stored;
  // Without a settings store the edit box starts empty.
  if (RegistryStore* store = mApp.GetSettingsStore()) store->ReadString(kJumpTimeSetting, &stored);
  MakeDialog(kJumpDialogId, "Jump To Time",
             "Time before the end of the demo: seconds, m:s or h:m:s.", kEditHeight + 8);
  mEdit = std::make_unique<EditWidget>(kTimeEditId, this);
  std::unique_ptr<Font> font(CreateSystemFont(kWindowFace, kBoxPoints, 0));
  mEdit->SetFont(font.get());
  mEdit->SetMaxChars(kMaxJumpTimeText);
  const Insets& ct = mDialog->mContentInsets;
  // Puts the edit box 8 px above the buttons, inside the kEditHeight + 8 px MakeDialog added: with
  // a 200 px dialog, a 10 px bottom inset and 30 px buttons, editY = 200 - 10 - 30 - 8 - 24 = 128.
  const int editY = mDialog->mHeight - ct.mBottom - mDialog->mButtonHeight - 8 - kEditHeight;
  mEdit->Resize(ct.mLeft, editY, kWindowWidth - ct.mLeft - ct.mRight, kEditHeight);
  mEdit->SetText(stored);
  mEdit->SelectAll();
  mDialog->AddWidget(mEdit.get());
  mTree.AddWidget(mDialog.get());
  // Keys go to the edit box from the first press.
  mTree.SetFocus(mEdit.get());
  mKind = Kind::kJumpToTime;
}

void DemoWindows::OpenMarkerList() {
  Close();
  const Demo& demo = mApp.GetDemo();
  const int frameTime = mApp.GetFrameTime();
  // Accept indexes this copy by the list's selection, so it must stay in the same order as the
  // lines built from it.
  mMarkers = demo.MarkersAfter(mApp.GetUpdateCount());
  std::vector<std::string> lines;
  for (const DemoMarker& marker : mMarkers)
    lines.push_back(marker.mName + " (" + FormatDemoTime(marker.mUpdate, frameTime) + ")");
  mList = std::make_unique<ListWidget>(kMarkerListId, this);
  std::unique_ptr<Font> font(CreateSystemFont(kWindowFace, kBoxPoints, 0));
  mList->SetFont(font.get());
  mList->SetLines(lines);
  // Room for kListLines lines plus padding on both sides; with padding 2 and 14 px lines, 4 + 8 *
  // 14 = 116 px.
  const int listHeight = 2 * ListWidget::kPadding + kListLines * mList->GetLineHeight();
  MakeDialog(kMarkerDialogId, "Marker List",
             mMarkers.empty() ? "No markers after this point of the demo." : "", listHeight + 8);
  const Insets& ct = mDialog->mContentInsets;
  const int listY = mDialog->mHeight - ct.mBottom - mDialog->mButtonHeight - 8 - listHeight;
  mList->Resize(ct.mLeft, listY, kWindowWidth - ct.mLeft - ct.mRight, listHeight);
  // With no markers nothing is selected, and Accept then finds no valid index.
  if (!mMarkers.empty()) mList->SetSelection(0);
  mDialog->AddWidget(mList.get());
  mTree.AddWidget(mDialog.get());
  mTree.SetFocus(mList.get());
  mKind = Kind::kMarkerList;
}

void DemoWindows::Close() {
  // Cleared before the early return, so a close requested while nothing is open cannot close the
  // next window opened.
  mClosePending = false;
  if (mKind == Kind::kNone && !mDialog) return;
  // The dialog leaves the tree before the widgets are deleted, so mTree holds no pointer to a
  // deleted widget.
  if (mDialog) mTree.RemoveWidget(mDialog.get());
  mEdit.reset();
  mList.reset();
  mDialog.reset();
  mMarkers.clear();
  mKind = Kind::kNone;
  // What the window covered is the game's again.
  if (WidgetManager* game = mApp.GetWidgetManager()) game->MarkTreeDirty();
  // The cursor goes back to whatever the application sets, since the window's pointer is gone.
  mApp.ApplyCursor();
}

void DemoWindows::FinishPendingClose() {
  if (mClosePending) Close();
}

bool DemoWindows::Accept() {
  bool jumped = false;
  Demo& demo = mApp.GetDemo();
  if (mKind == Kind::kJumpToTime && mEdit) {
    // Cut to kMaxJumpTimeText again, so both the stored text and the parsed text are at most that
    // long.
    std::string text = mEdit->GetText().substr(0, kMaxJumpTimeText);
    if (RegistryStore* store = mApp.GetSettingsStore()) {
      // A failed write is only reported; the jump below still goes ahead.
      if (!store->WriteString(kJumpTimeSetting, text))
        fprintf(stderr, "The jump time was not stored: %s\n", store->GetLastError().c_str());
    }
    // A negative target marks text that is no time; the text was stored anyway, so even refused
    // text reappears at the next open.
    const int target = demo.TargetForTimeText(text, mApp.GetFrameTime());
    if (target >= 0) {
      demo.mJumpTarget = target;
      jumped = true;
    } else {
      fprintf(stderr, "Jump To Time: '%s' is not a time (seconds, m:s or h:m:s); no jump\n",
              text.c_str());
    }
  } else if (mKind == Kind::kMarkerList && mList) {
    const int index = mList->GetSelection();
    // Covers a selection of -1 and an empty marker list.
    if (index >= 0 && index < static_cast<int>(mMarkers.size())) {
      demo.mJumpTarget = mMarkers[index].mUpdate;
      jumped = true;
    }
  }
  // Set whatever the outcome, so Ok closes the window even with no jump; the close waits for
  // FinishPendingClose because Accept runs from the widgets' callbacks.
  mClosePending = true;
  return jumped;
}

// [SECTION] Listeners

void DemoWindows::OnDialogButtonReleased(int, int buttonId) {
  // Any button other than Ok counts as Cancel.
  if (buttonId == kDialogButtonYes) Accept();
  else mClosePending = true;
}

void DemoWindows::OnEditEnter(int, const std::string&) { Accept(); }

void DemoWindows::OnEditEscape(int) { mClosePending = true; }

void DemoWindows::OnListChoose(int, int) { Accept(); }

void DemoWindows::OnListEscape(int) { mClosePending = true; }

// [SECTION] Input, update and drawing

void DemoWindows::SyncWithScreen() {
  if (WidgetManager* game = mApp.GetWidgetManager()) {
    // Remapped only when the game's rectangles changed, so the real mouse lands on the window
    // where it would in the game's tree.
    if (mTree.mMouseSourceRect != game->mMouseSourceRect ||
        mTree.mMouseDestRect != game->mMouseDestRect)
      mTree.SetMouseMapping(game->mMouseSourceRect, game->mMouseDestRect);
  }
  Image* screen = mApp.GetScreenImage();
  // A different screen image has none of the window's pixels yet, hence the full redraw.
  if (screen != mTree.mImage) {
    mTree.SetScreenImage(screen);
    mTree.MarkTreeDirty();
  }
}

void DemoWindows::MouseMessage(uint32_t message, int windowX, int windowY) {
  if (!IsOpen()) return;
  SyncWithScreen();
  // Window pixels are mapped into tree coordinates, and the move goes first so hover is current
  // for a click.
  const Point p = mTree.RemapMouse(windowX, windowY);
  mTree.MouseMove(p.mX, p.mY);
  // Click counts passed on: 1 and 2 for left single and double, -1 and -2 for right, 3 for middle;
  // other messages are moves only.
  switch (message) {
    case WM_LBUTTONDOWN: mTree.MouseDown(p.mX, p.mY, 1); break;
    case WM_LBUTTONDBLCLK: mTree.MouseDown(p.mX, p.mY, 2); break;
    case WM_RBUTTONDOWN: mTree.MouseDown(p.mX, p.mY, -1); break;
    case WM_RBUTTONDBLCLK: mTree.MouseDown(p.mX, p.mY, -2); break;
    case WM_MBUTTONDOWN: mTree.MouseDown(p.mX, p.mY, 3); break;
    case WM_LBUTTONUP: mTree.MouseUp(p.mX, p.mY, 1); break;
    case WM_RBUTTONUP: mTree.MouseUp(p.mX, p.mY, -1); break;
    case WM_MBUTTONUP: mTree.MouseUp(p.mX, p.mY, 3); break;
    default: break;
  }
  // After dispatch, so a close asked for by a callback waits until the tree is done with the
  // widgets.
  FinishPendingClose();
}

void DemoWindows::KeyDown(int key) {
  if (!IsOpen()) return;
  mTree.KeyDown(key);
  FinishPendingClose();
}

void DemoWindows::KeyUp(int key) {
  if (!IsOpen()) return;
  mTree.KeyUp(key);
  FinishPendingClose();
}

void DemoWindows::KeyChar(char character) {
  if (!IsOpen()) return;
  mTree.KeyChar(character);
  FinishPendingClose();
}

void DemoWindows::MouseWheel(int steps) {
  if (!IsOpen()) return;
  mTree.MouseWheel(steps);
  FinishPendingClose();
}

void DemoWindows::Update() {
  // Before the open check, so a requested close still happens on a frame with no input.
  FinishPendingClose();
  if (!IsOpen()) return;
  mTree.UpdateFrame();
}

void DemoWindows::PrepareGameFrame() {
  if (!IsOpen()) return;
  WidgetManager* game = mApp.GetWidgetManager();
  if (game == nullptr) return;
  bool windowDirty = false;
  // True when any top-level widget of mTree is dirty.
  for (Widget* w : mTree.mWidgets) windowDirty = windowDirty || w->mDirty;
  // The game then redraws its whole frame, covering pixels the window is about to leave.
  if (windowDirty) game->MarkTreeDirty();
}

bool DemoWindows::Draw(bool screenDrew) {
  FinishPendingClose();
  if (!IsOpen()) return false;
  SyncWithScreen();
  if (mTree.mImage == nullptr) return false;
  // The window's pixels lie over the game's frame: the game's next draw is whole.
  if (WidgetManager* game = mApp.GetWidgetManager()) game->ForgetDrawnFrame();
  // The game drew over the window this frame, so the window is repainted whole.
  if (screenDrew) mTree.MarkTreeDirty();
  return mTree.DrawScreen();
}

// [SECTION] Widget host

int DemoWindows::GetUpdateCount() const { return mApp.GetUpdateCount(); }

void DemoWindows::SetCursorNumber(int cursorNumber) {
  // The viewer's own pointer: the OS shape only, never the game's cursor number.
  if (mApp.GetPlatform().HasMainWindow()) mApp.GetPlatform().ShowCursorNumber(cursorNumber);
}

bool DemoWindows::Is3DAccelerated() const { return mApp.Is3DAccelerated(); }

Font* DemoWindows::CreateSystemFont(const std::string&, int pointSize, int) {
  // The requested face and char set are ignored: each font is kWindowFace at the asked size, and
  // the caller owns it (the Open methods hold it in a unique_ptr).
  return new SysFont(pointSize, kWindowFace);
}

bool DemoWindows::SetClipboardText(const std::string& text) {
  return mApp.GetPlatform().SetClipboardText(text);
}

std::string DemoWindows::GetClipboardText() { return mApp.GetPlatform().GetClipboardText(); }

}  // namespace Kivo
