// DemoWindows: the two windows a viewer opens while a demo plays — "Jump To Time"
// ('J': an edit box with the time before the end, "Ok" and "Cancel") and "Marker List"
// ('L': the markers after the current update, choosing one jumps there).
//
// They are the viewer's, not the played run's: they live in a widget tree of their own
// (never the game's, whose hover, focus and input must stay exactly as recorded), take
// the real mouse and keys while open, and are drawn over the game's picture. While one
// is open the playback holds still (no updates), as the run would behind a modal box.
// Their answers change only the playback: the jump target, and the viewer's own
// "DemoJumpTime" setting, read and written directly in the settings store (never
// through the recorded reads, never blocked as a replayed run's writes are).
//
// Main thread only. Owned by the application (created at the first open).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/demo.h"
#include "engine/app/demo_file.h"
#include "engine/widgets/button_listener.h"
#include "engine/widgets/dialog_listener.h"
#include "engine/widgets/edit_listener.h"
#include "engine/widgets/list_listener.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

class Dialog;
class EditWidget;
class Image;
class KivoAppBase;
class ListWidget;

class DemoWindows final : public WidgetHost,
                          public DialogListener,
                          public EditListener,
                          public ListListener {
 public:
  enum class Kind { kNone, kJumpToTime, kMarkerList };
  // Ids of the widgets (dialog ids and the ids their listeners see).
  static constexpr int kJumpDialogId = 1;
  static constexpr int kMarkerDialogId = 2;
  static constexpr int kTimeEditId = 10;
  static constexpr int kMarkerListId = 11;

  // `app` is not owned and must outlive this object.
  explicit DemoWindows(KivoAppBase& app);
  ~DemoWindows() override;
  DemoWindows(const DemoWindows&) = delete;
  DemoWindows& operator=(const DemoWindows&) = delete;

  // Opens a window, closing one that is open. Jump To Time: the edit box holds the
  // stored "DemoJumpTime" text, all of it selected. Marker List: one line per marker
  // after the current update, "name (hh:mm:ss)" of its time from the start.
  void OpenJumpToTime();
  void OpenMarkerList();
  // Closes without an answer (nothing changes). The game's tree is marked dirty so
  // that the picture under the window is drawn again.
  void Close();
  Kind GetOpenKind() const { return mKind; }
  bool IsOpen() const { return mKind != Kind::kNone; }

  // The open window's answer. Ok of Jump To Time: the text (cut to kMaxJumpTimeText)
  // is stored as "DemoJumpTime"; a time gives the jump target (Demo::TargetForTimeText),
  // a text that is no time ("", letters) is refused with a message on stderr and no
  // jump, and the window closes either way. Marker List: the chosen marker's update
  // becomes the jump target. Returns whether a jump target was set.
  bool Accept();

  // The viewer's tree, fed the real input while a window is open (window coordinates
  // are mapped as the game's are).
  WidgetManager& GetTree() { return mTree; }
  // Real window input while a window is open: mouse messages (window px) and keys.
  // Main thread, from the application's queued-message processing.
  void MouseMessage(uint32_t message, int windowX, int windowY);
  void KeyDown(int key);
  void KeyUp(int key);
  void KeyChar(char character);
  void MouseWheel(int steps);

  // One update of the windows (hover fades of the buttons).
  void Update();
  // Before the game's tree draws: while a window is open and about to change, the game's
  // frame is redrawn whole under it (its partial redraw knows nothing of the window's
  // pixels, so a moved or shrunk window would otherwise leave traces).
  void PrepareGameFrame();
  // Draws the open window over the screen image; `screenDrew`: the game's tree drew
  // this frame (possibly over the window). True when anything was drawn.
  bool Draw(bool screenDrew);

  // The open window's parts (null while closed); for tests.
  Dialog* GetDialog() const { return mDialog.get(); }
  EditWidget* GetTimeEdit() const { return mEdit.get(); }
  ListWidget* GetMarkerList() const { return mList.get(); }
  // The markers the list shows, in its order.
  const std::vector<DemoMarker>& GetListedMarkers() const { return mMarkers; }

  // WidgetHost
  int GetUpdateCount() const override;
  bool GetHasFocus() const override { return true; }
  void SetCursorNumber(int cursorNumber) override;
  bool Is3DAccelerated() const override;
  Font* CreateSystemFont(const std::string& faceName, int pointSize, int charSet) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;

  // DialogListener, EditListener, ListListener
  void OnDialogButtonReleased(int dialogId, int buttonId) override;
  void OnEditEnter(int id, const std::string& text) override;
  void OnEditEscape(int id) override;
  void OnListChoose(int id, int index) override;
  void OnListEscape(int id) override;

 private:
  // Makes the dialog of a window, sized and centred on the screen.
  void MakeDialog(int id, const std::string& title, const std::string& lines, int extraHeight);
  // Takes the mapping and the screen image from the game's tree.
  void SyncWithScreen();
  // A window closed from inside its own callbacks goes at the next safe point.
  void FinishPendingClose();

  KivoAppBase& mApp;
  WidgetManager mTree{this};
  Kind mKind = Kind::kNone;
  bool mClosePending = false;
  std::unique_ptr<Dialog> mDialog;
  std::unique_ptr<EditWidget> mEdit;
  std::unique_ptr<ListWidget> mList;
  std::vector<DemoMarker> mMarkers;
};

}  // namespace Kivo
