// DialogListener: receives the events of a Dialog's own buttons (ids 1000 and 1001).
// Main thread only. Both operations are empty by default.
#pragma once

namespace Kivo {

class DialogListener {
 public:
  virtual ~DialogListener() = default;
  virtual void OnDialogButtonPressed(int dialogId, int buttonId) {
    (void)dialogId;
    (void)buttonId;
  }
  virtual void OnDialogButtonReleased(int dialogId, int buttonId) {
    (void)dialogId;
    (void)buttonId;
  }
};

}  // namespace Kivo
