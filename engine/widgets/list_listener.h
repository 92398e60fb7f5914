// ListListener: receives the events of a ListWidget. Main thread only. Every operation
// does nothing by default.
#pragma once

namespace Kivo {

class ListListener {
 public:
  virtual ~ListListener() = default;
  // The user moved the selection (click, arrow keys) to line `index`.
  virtual void OnListSelect(int id, int index) {
    (void)id;
    (void)index;
  }
  // The user chose line `index`: Enter on the selected line or a double click on a line.
  virtual void OnListChoose(int id, int index) {
    (void)id;
    (void)index;
  }
  // Escape was pressed in the list.
  virtual void OnListEscape(int id) { (void)id; }
};

}  // namespace Kivo
