/*
 * Base Font: CharWidth and GlyphAdvance fall back to StringWidth, which returns 0, and DrawString
 * draws nothing.
 */
#include "engine/graphics/font.h"

namespace Kivo {

Font::~Font() = default;

int Font::StringWidth(const std::string&) { return 0; }

int Font::CharWidth(char c) { return StringWidth(std::string(1, c)); }

int Font::GlyphAdvance(char c, char) { return CharWidth(c); }

void Font::DrawString(Graphics*, int, int, const std::string&, const Color&, const Rect&) {}

}  // namespace Kivo
