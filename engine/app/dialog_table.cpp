/*
 * Keeps open dialogs both in a map by id and in a list by opening order, and keeps these in step
 * with the widget tree and the host. Add always runs Close on the id first, so an id never holds
 * two dialogs. Close reverses Add's steps.
 */
#include "engine/app/dialog_table.h"

#include "engine/widgets/dialog.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

DialogTable::DialogTable(WidgetManager& widgets, DialogTableHost& host)
    : mWidgets(widgets), mHost(host) {}

Dialog* DialogTable::Find(int id) const {
  auto it = mById.find(id);
  return it == mById.end() ? nullptr : it->second;
}

void DialogTable::Add(int id, Dialog* dialog, int screenWidth, int screenHeight) {
  // Closing with both flags takes an earlier dialog under this id out of the tree and defers its
  // deletion before its map entry is overwritten.
  Close(id, true, true);
  if (dialog->mWidth == 0 && dialog->mHeight == 0) {
    // Half the screen wide, centred, a fifth of the way down, as tall as its text needs.
    int width = screenWidth / 2;
    // For an 800x600 screen: width 400, x (800 - 400) / 2 = 200, y 600 / 5 = 120.
    dialog->Resize((screenWidth - width) / 2, screenHeight / 5, width,
                   dialog->GetPreferredHeight(width));
  }
  mById[id] = dialog;
  mInOrder.push_back(dialog);
  mWidgets.AddWidget(dialog);
  if (dialog->IsModal()) {
    mWidgets.AddModalFloor(dialog);
    mHost.OnModalOpened();
  }
}

bool DialogTable::Close(int id, bool removeWidget, bool deleteWidget) {
  auto it = mById.find(id);
  if (it == mById.end()) return false;
  Dialog* dialog = it->second;
  // A dialog killed without an answer reports 0.
  if (dialog->mResult == -1) dialog->mResult = 0;
  mInOrder.remove(dialog);
  mById.erase(it);
  if (removeWidget || deleteWidget) mWidgets.RemoveWidget(dialog);
  // The host hears of the modal close before the floor is removed, the opposite order to Add.
  if (dialog->IsModal()) {
    mHost.OnModalClosed();
    mWidgets.RemoveModalFloor(dialog);
  }
  if (deleteWidget) mHost.DeferDelete(dialog);
  return true;
}

void DialogTable::CloseAll() {
  while (!mInOrder.empty()) Close(mInOrder.front()->mId, true, true);
}

}  // namespace Kivo
