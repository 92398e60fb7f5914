// ButtonListener: receives the events of ButtonWidgets (and of a dialog's own buttons).
// Main thread only. Every operation is empty by default except OnButtonPressedCount,
// which forwards to OnButtonPressed.
#pragma once

namespace Kivo {

class ButtonListener {
 public:
  virtual ~ButtonListener() = default;
  // A press; clickCount 1 single, 2 double.
  virtual void OnButtonPressedCount(int id, int clickCount) {
    (void)clickCount;
    OnButtonPressed(id);
  }
  virtual void OnButtonPressed(int id) { (void)id; }
  // A release while the mouse is still over the button and the application has focus.
  virtual void OnButtonReleased(int id) { (void)id; }
  // Every update while the button is held down with the mouse over it.
  virtual void OnButtonHeld(int id) { (void)id; }
  virtual void OnButtonHoverStart(int id) { (void)id; }
  virtual void OnButtonHoverEnd(int id) { (void)id; }
  // Mouse moved over the button; (x, y) relative to the button, px.
  virtual void OnButtonHoverMove(int id, int x, int y) {
    (void)id;
    (void)x;
    (void)y;
  }
};

}  // namespace Kivo
