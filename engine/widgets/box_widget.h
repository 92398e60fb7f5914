// BoxWidget: the common part of the engine's text boxes (EditWidget, ListWidget): a
// filled box with a 1 px frame, and an owned font made through the host on first need.
//
// Main thread only.
#pragma once

#include <string>

#include "engine/widgets/widget.h"

namespace Kivo {

class Font;
class Graphics;

class BoxWidget : public Widget {
 public:
  // `faceName` and `pointSize`: the font asked of the host when none was set.
  BoxWidget(std::string faceName, int pointSize);
  ~BoxWidget() override;

  void GotFocus() override;  // both mark the box dirty (focus changes its look)
  void LostFocus() override;

  // Stores a copy of `font` (the box owns it); null clears it. Calls OnFontChanged.
  void SetFont(Font* font);
  // The font in use (owned): the one set, else the host's system font (made once the
  // box is in a tree). Null when none could be made.
  Font* GetFont();

 protected:
  // The text metrics changed; layouts that depend on them update here.
  virtual void OnFontChanged() {}
  // Fills the whole box with `face` and draws the 1 px `frame` colour around it.
  void DrawBox(Graphics* g, const Color& face, const Color& frame);

 private:
  std::string mFaceName;
  int mPointSize = 0;
  Font* mFont = nullptr;  // owned
};

}  // namespace Kivo
