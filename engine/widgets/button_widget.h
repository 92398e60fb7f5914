// ButtonWidget: a push button drawn from images (normal, over, down, disabled looks,
// either separate images or source rectangles of one main image) or as a plain bevelled
// box, with a text label and an optional cross-fade of the hover look.
//
// Main thread only. Reports to its ButtonListener (not owned): the press at once, the
// release only when the mouse is still over the button.
#pragma once

#include <string>

#include "engine/base/color.h"
#include "engine/base/rect.h"
#include "engine/widgets/widget.h"

namespace Kivo {

class ButtonListener;
class Font;
class Graphics;
class Image;

class ButtonWidget : public Widget {
 public:
  // Colour table entries.
  enum ColorIndex : int {
    COLOR_LABEL = 0,
    COLOR_LABEL_HILITE = 1,
    COLOR_DARK_OUTLINE = 2,
    COLOR_LIGHT_OUTLINE = 3,
    COLOR_MEDIUM_OUTLINE = 4,
    COLOR_BKG = 5,
  };
  // Label justification.
  enum : int { BUTTON_LABEL_CENTER = 0, BUTTON_LABEL_RIGHT = 1, BUTTON_LABEL_LEFT = -1 };

  ButtonWidget(int id, ButtonListener* listener);
  ~ButtonWidget() override;

  void Update() override;
  void Draw(Graphics* g) override;
  void SetDisabled(bool disabled) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;

  // Draws `sourceRect` of the main image when its width is non-zero, else the whole
  // `image`, at (x, y). Nothing when that image is missing.
  virtual void DrawButtonImage(Graphics* g, Image* image, const Rect& sourceRect, int x, int y);
  // Stores a copy of `font` (deleting the previous one); null clears it.
  virtual void SetFont(Font* font);
  // Down, over and not disabled.
  virtual bool IsButtonDown();

  // Whether a look has an image or a source rectangle.
  bool HaveButtonImage(Image* image, const Rect& rect) const;
  // Creates the default label font through the host when none is set and the label is
  // not empty. Null when no font could be made.
  Font* EnsureFont(const std::string& faceName, int pointSize, int charSet);

  // --- State.
  int mId = 0;
  std::string mLabel;
  int mLabelJustify = BUTTON_LABEL_CENTER;
  Font* mFont = nullptr;                 // owned
  Image* mButtonImage = nullptr;         // not owned
  Image* mOverImage = nullptr;           // not owned
  Image* mDownImage = nullptr;           // not owned
  Image* mDisabledImage = nullptr;       // not owned
  Rect mNormalRect;                      // into mButtonImage, px
  Rect mOverRect;
  Rect mDownRect;
  Rect mDisabledRect;
  bool mInverted = false;                // swaps the pressed look
  bool mBtnNoDraw = false;               // draws nothing
  bool mFrameNoDraw = false;             // the plain look draws no bevel and no face
  ButtonListener* mButtonListener = nullptr;  // not owned
  double mOverAlpha = 0;                 // 0..1, cross-fade towards the over look
  double mOverAlphaSpeed = 0;            // fade-out per update (0 = at once)
  double mOverAlphaFadeInSpeed = 0;      // fade-in per update (0 = none)
  int mLabelOffsetX = 0;
  int mLabelOffsetY = 0;
  Color mImageColor = Color::White;
  bool mUseImageColor = false;           // images drawn colourised with mImageColor

 protected:
  // The label's top-left for the current font (baseline y), px.
  Point LabelPosition(Font* font) const;
  void DrawPlain(Graphics* g, bool pressed, Font* font);
  void DrawImages(Graphics* g, bool pressed, Font* font);
};

}  // namespace Kivo
