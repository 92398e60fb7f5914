// Dialog: a modal or modeless message box with a header, a word-wrapped body, a footer
// and up to two buttons of its own (ids 1000 and 1001). The application keeps a table
// of open dialogs by id; the game's dialog base derives from it.
//
// Main thread only. The buttons are owned by the dialog but live in the manager beside
// it (kept in front of it), entering and leaving the tree with the dialog.
#pragma once

#include <climits>
#include <string>

#include "engine/base/color.h"
#include "engine/widgets/button_listener.h"
#include "engine/widgets/widget.h"

namespace Kivo {

class DialogButton;
class DialogListener;
class Font;
class Image;
class WidgetHost;

// Button ids of a dialog's own buttons.
inline constexpr int kDialogButtonYes = 1000;
inline constexpr int kDialogButtonNo = 1001;
// Result value while no answer was given.
inline constexpr int kDialogNoResult = INT_MAX;

class Dialog : public Widget, public ButtonListener {
 public:
  enum ButtonMode : int {
    BUTTONS_NONE = 0,
    BUTTONS_YES_NO = 1,     // "YES" 1000, "NO" 1001
    BUTTONS_OK_CANCEL = 2,  // "OK" 1000, "CANCEL" 1001
    BUTTONS_FOOTER = 3,     // one button 1000 labelled with the footer text
  };
  enum ColorIndex : int {
    COLOR_HEADER = 0,
    COLOR_LINES = 1,
    COLOR_FOOTER = 2,
    COLOR_BUTTON_TEXT = 3,
    COLOR_BUTTON_TEXT_HILITE = 4,
    COLOR_BKG = 5,
    COLOR_OUTLINE = 6,
  };

  // Images are not owned and may be null. `listener` (not owned, may be null) gets the
  // button events; the application passes itself. `host` (not owned) makes the default
  // fonts and cursors before the dialog enters a tree (GetPreferredHeight is asked
  // first); when null, a listener that is also a WidgetHost (the application) serves,
  // and otherwise the manager's host once the dialog is attached.
  Dialog(Image* componentImage, Image* buttonComponentImage, int id, bool isModal,
         const std::string& header, const std::string& lines, const std::string& footer,
         int buttonMode, DialogListener* listener = nullptr, WidgetHost* host = nullptr);
  ~Dialog() override;

  void OnAttached(WidgetManager* manager) override;
  void OnDetached(WidgetManager* manager) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void OnZOrderChanged() override;
  void SetColor(int index, const Color& color) override;
  using Widget::Resize;
  void Resize(int x, int y, int width, int height) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;

  // Fonts are copied (the dialog owns its copies); null is ignored.
  virtual void SetButtonFont(Font* font);
  virtual void SetTitleFont(Font* font);
  virtual void SetBodyFont(Font* font);
  // Height (px) that shows all texts and buttons at this width.
  virtual int GetPreferredHeight(int width);
  virtual bool IsModal();
  // Steps the application until the dialog is answered or leaves the tree; with
  // autoKill the application then kills it by id. Returns the result: the id of the
  // released button, or kDialogNoResult when there was no answer.
  virtual int RunUntilAnswered(bool autoKill);

  // ButtonListener (its own buttons).
  void OnButtonPressed(int id) override;
  void OnButtonReleased(int id) override;

  // --- State.
  DialogListener* mDialogListener = nullptr;  // not owned
  Image* mComponentImage = nullptr;           // not owned; nine-part frame
  DialogButton* mYesButton = nullptr;         // owned
  DialogButton* mNoButton = nullptr;          // owned
  std::string mDialogHeader;
  std::string mDialogLines;
  std::string mDialogFooter;
  int mButtonMode = BUTTONS_NONE;
  Font* mHeaderFont = nullptr;                // owned
  Font* mLinesFont = nullptr;                 // owned
  int mTextAlign = 0;
  int mLineSpacingOffset = 0;
  int mButtonHeight = 24;                     // px
  Insets mBackgroundInsets;
  Insets mContentInsets{24, 24, 24, 24};
  int mSpaceAfterHeader = 10;
  bool mDragging = false;
  int mDragMouseX = 0;
  int mDragMouseY = 0;
  int mId = 0;
  bool mIsModal = false;
  int mResult = kDialogNoResult;
  int mButtonHorzSpacing = 8;
  int mButtonSidePadding = 0;

 protected:
  void EnsureFonts();
  WidgetHost* mHost = nullptr;  // not owned; for cursors, fonts and stepping the loop
};

}  // namespace Kivo
