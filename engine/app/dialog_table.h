// DialogTable: the application's open dialogs by id, in opening order. Adding a dialog
// under an id that is open replaces (closes) the old one; a modal dialog becomes the
// widget tree's modal floor while it is open. Dialogs are owned by the table from Add
// until Close, which hands deletion to the host (deferred to the end of the step).
// Main thread.
#pragma once

#include <list>
#include <map>

namespace Kivo {

class Dialog;
class Widget;
class WidgetManager;

// What the table asks of the application.
class DialogTableHost {
 public:
  virtual ~DialogTableHost() = default;
  virtual void OnModalOpened() = 0;
  virtual void OnModalClosed() = 0;
  // Deletes the widget once the current step returned; ownership passes on.
  virtual void DeferDelete(Widget* widget) = 0;
};

class DialogTable {
 public:
  // Neither is owned; both must outlive the table.
  DialogTable(WidgetManager& widgets, DialogTableHost& host);
  DialogTable(const DialogTable&) = delete;
  DialogTable& operator=(const DialogTable&) = delete;

  // The open dialog with this id, or null.
  Dialog* Find(int id) const;
  // Closes any dialog open under `id`, then adds `dialog` (ownership passes) to the
  // table and the tree. A dialog without a size is made half the screen wide, centred,
  // a fifth of the way down, as tall as its text needs (screen size in px).
  void Add(int id, Dialog* dialog, int screenWidth, int screenHeight);
  // Takes the dialog out of the table; false when no dialog has this id. A dialog closed
  // without an answer (result -1) reports 0. removeWidget takes it out of the tree;
  // deleteWidget also does, and deletes it at the end of the step.
  bool Close(int id, bool removeWidget, bool deleteWidget);
  // Closes every open dialog, oldest first, and deletes each at the end of the step.
  void CloseAll();
  int GetCount() const { return static_cast<int>(mById.size()); }

 private:
  WidgetManager& mWidgets;
  DialogTableHost& mHost;
  std::map<int, Dialog*> mById;  // owned (see the top of the file)
  std::list<Dialog*> mInOrder;   // the same dialogs, oldest first
};

}  // namespace Kivo
