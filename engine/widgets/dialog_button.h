// DialogButton: the button of an engine Dialog. Drawn as a nine-part box from its
// component image (or as a plain ButtonWidget without one). Shows the hand cursor.
// Main thread only.
#pragma once

#include "engine/widgets/button_widget.h"

namespace Kivo {

class DialogButton : public ButtonWidget {
 public:
  // `componentImage` is not owned and may be null.
  DialogButton(Image* componentImage, int id, ButtonListener* listener);

  void Draw(Graphics* g) override;

  Image* mComponentImage = nullptr;  // not owned
  int mTranslateX = 1;               // label shift while pressed, px
  int mTranslateY = 1;
  int mTextOffsetX = 0;
  int mTextOffsetY = 0;
};

}  // namespace Kivo
