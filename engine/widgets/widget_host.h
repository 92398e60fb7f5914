// WidgetHost: what the widget tree needs from the application that owns it.
//
// The application object implements this interface; tests hand a small fake. Every
// call is made on the main thread.
#pragma once

#include <string>

namespace Kivo {

class Font;
class Image;

class WidgetHost {
 public:
  virtual ~WidgetHost() = default;

  // The application's update count (updates since start). Recorded as the time of the
  // last input.
  virtual int GetUpdateCount() const = 0;
  // Whether the application window is active. Buttons report a release only then.
  virtual bool GetHasFocus() const = 0;
  // Selects the mouse cursor: 0 arrow, 1 pointing hand, 2 grabbing hand.
  virtual void SetCursorNumber(int cursorNumber) = 0;

  // Whether the display draws with 3D acceleration; picks filtered stretching and
  // linear blending for widget drawing when true, nearest and unblended when false.
  virtual bool Is3DAccelerated() const { return false; }
  // Bracket one DrawScreen: a display surface locks here once for the whole draw.
  // `screen` is the image handed to SetScreenImage (never null in these calls).
  virtual void BeginScreenDraw(Image* screen) { (void)screen; }
  virtual void EndScreenDraw(Image* screen) { (void)screen; }

  // Runs one step of the application's loop (input, updates, drawing). Returns false
  // when the application is shutting down and stepping makes no more progress.
  virtual bool StepApp() { return false; }
  // Removes the dialog with this id from the tree and deletes it later.
  virtual void KillDialog(int dialogId) { (void)dialogId; }
  // Creates a system font (face name, size in points, character set; 0 = ANSI,
  // 1 = default). The caller owns the result. Null when no font can be made.
  virtual Font* CreateSystemFont(const std::string& faceName, int pointSize, int charSet) {
    (void)faceName;
    (void)pointSize;
    (void)charSet;
    return nullptr;
  }
  // The system clipboard as single-byte text (the game's code page). Setting returns
  // false when the clipboard could not take the text; getting returns "" when it holds
  // no text. Without a clipboard both do nothing.
  virtual bool SetClipboardText(const std::string& text) {
    (void)text;
    return false;
  }
  virtual std::string GetClipboardText() { return std::string(); }
};

}  // namespace Kivo
