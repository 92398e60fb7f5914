// Font: the abstract text face that Graphics and the widgets measure and draw with.
// Strings are single-byte text (the game's code page). Metrics are in px. Derived
// fonts (image fonts, system fonts) override the width and drawing operations.
#pragma once

#include <string>

#include "engine/base/color.h"
#include "engine/base/rect.h"

namespace Kivo {

class Graphics;

class Font {
 public:
  Font() = default;
  Font(const Font&) = default;
  Font& operator=(const Font&) = default;
  virtual ~Font();

  virtual int GetAscent() { return mAscent; }
  virtual int GetAscentPadding() { return mAscentPadding; }
  virtual int GetDescent() { return mHeight - mAscent; }
  virtual int GetHeight() { return mHeight; }
  virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
  virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }
  // Advance width of the text in px; 0 in the base.
  virtual int StringWidth(const std::string& text);
  // Base: StringWidth of the one-character string.
  virtual int CharWidth(char c);
  // Advance of c following previous ('\0' = none); base: CharWidth(c).
  virtual int GlyphAdvance(char c, char previous);
  // Draws text with its baseline at y, left edge at x (untranslated px; the font adds
  // the graphics' translation), clipped to clip (device px). Base: nothing.
  virtual void DrawString(Graphics* graphics, int x, int y, const std::string& text,
                          const Color& color, const Rect& clip);
  // A new font of the same face and settings; owned by the caller.
  virtual Font* Duplicate() const = 0;

  int mAscent = 0;
  int mAscentPadding = 0;
  int mHeight = 0;
  int mLineSpacingOffset = 0;
};

}  // namespace Kivo
