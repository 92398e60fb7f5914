// Font sheets: a TrueType/OpenType face rendered into one glyph sheet (PNG) plus a font
// descriptor that ImageFont loads, for `kivo-tool font make`.
//
// Characters: printable ASCII (0x20..0x7E) and every byte of the game's code page
// (Windows-1251) that holds a Cyrillic letter; characters the face lacks are left out.
// The sheet is white with the glyph coverage as alpha (ARGB, not premultiplied), so the
// descriptor's colour multipliers give each layer its colour. It holds the plain glyphs
// and, with an outline, the glyphs grown by the outline width.
//
// Descriptor layers, drawn bottom to top through their base orders: "Shadow" (only with
// a shadow offset; the outline shapes, or the plain ones without an outline, moved by
// the offset), "Outline" (only with an outline width), "Main" (the plain glyphs). Every
// layer carries the same widths and the face's kerning pairs, and its sheet was drawn at
// the default point size (= the em size in px), so other point sizes scale the sheet.
//
// Reproducible: equal inputs give byte-identical files. Errors never leave a half file:
// both files are written to temporary names and renamed together.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/diagnostics.h"

namespace Kivo {

struct FontSheetOptions {
  int mSize = 0;           // em size in px (1..500); also the descriptor's default point size
  int mOutline = 0;        // outline width in px (0 = no outline layer), at most 32
  bool mShadow = false;    // add the shadow layer
  int mShadowDx = 0;       // shadow offset in px (right, down)
  int mShadowDy = 0;
  uint32_t mFillColor = 0xFFFFFF;     // 0xRRGGBB
  uint32_t mOutlineColor = 0x000000;  // 0xRRGGBB
  uint32_t mShadowColor = 0x000000;   // 0xRRGGBB
};

struct FontSheetSummary {
  int mGlyphs = 0;        // characters in the descriptor
  int mMissing = 0;       // characters of the set the face has no glyph for
  int mKerningPairs = 0;  // non-zero pairs written
  int mSheetWidth = 0;    // px
  int mSheetHeight = 0;   // px
};

// Renders `fontFile` and writes OUT_PREFIX.png and OUT_PREFIX.txt (the descriptor names
// the sheet by its file name, relative to the descriptor's folder). False with errors
// in `diags` (nothing written) when the face cannot be opened, an option is out of
// range or a file cannot be written.
bool MakeFontSheet(const std::string& fontFile, const std::string& outPrefix,
                   const FontSheetOptions& options, Diagnostics& diags,
                   FontSheetSummary* summary = nullptr);

}  // namespace Kivo
