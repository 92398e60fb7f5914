// GlyphRasterizer: a system face at one pixel size, turned into 8-bit coverage.
//
// Runs on FreeType (outline rendering, antialiased) with faces found through
// fontconfig, so a family such as "Arial" resolves to the installed metric-compatible
// face. This header is the only font interface the rest of the engine sees; no
// FreeType or fontconfig type leaves engine/platform/fonts/.
//
// Text is one byte per character in the code page given at Open (the game's single-byte
// code page, Windows-1251 by default); bytes the code page leaves undefined draw
// nothing and advance 0.
//
// Threads: one object per thread at a time (FreeType faces are not shared between
// objects, so separate objects may be used on separate threads).
// Errors: Open returns false with a readable text; everything else does nothing on a
// closed object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {

// 8-bit coverage (0 = empty, 255 = fully covered), rows top to bottom, no padding.
struct CoverageBitmap {
  int mWidth = 0;   // px
  int mHeight = 0;  // px
  std::vector<uint8_t> mPixels;  // mWidth * mHeight
};

// One character's glyph for a glyph sheet: coverage plus its placement relative to the
// pen on the baseline.
struct GlyphCoverage {
  CoverageBitmap mBitmap;  // empty for blank glyphs (space)
  int mLeft = 0;           // px from the pen to the bitmap's left column
  int mTop = 0;            // px from the baseline up to the bitmap's top row
  int mAdvance = 0;        // px, rounded
};

class GlyphRasterizer {
 public:
  GlyphRasterizer();
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // Finds the face best matching family / bold / italic and sets its em size to
  // pixelHeight px (1..1000). A face without a real bold or italic style is emboldened
  // or slanted in software. codePage: iconv name of the text's code page. False with
  // *error filled when no face could be opened.
  bool Open(const std::string& family, bool bold, bool italic, bool underline,
            int pixelHeight, std::string* error,
            const std::string& codePage = "WINDOWS-1251");
  // Opens face 0 of the font file at path (no fontconfig lookup, no synthetic styles)
  // at an em size of pixelHeight px. Same failure contract as Open.
  bool OpenFile(const std::string& path, int pixelHeight, std::string* error,
                const std::string& codePage = "WINDOWS-1251");
  bool IsOpen() const;
  // The file fontconfig chose (for diagnostics); empty when closed.
  const std::string& GetFilePath() const;
  // The chosen face's family name; empty when closed or opened from a file.
  const std::string& GetFamilyName() const;
  // True when Open found a face of the family asked for, false when fontconfig
  // substituted another (or the rasterizer is closed or opened from a file).
  bool MatchedRequestedFamily() const;

  // Rounded face metrics at the opened size, px. Height = ascent + descent.
  int GetAscent() const;
  int GetDescent() const;
  int GetHeight() const;

  // Advance width of the text in px (kerning from the face included).
  int MeasureString(const std::string& text);
  // Renders the text with the pen starting at x = 0 and the baseline at GetAscent() into
  // a bitmap GetHeight() px tall and wide enough for every inked pixel right of x = 0
  // (at least MeasureString px). Ink left of x = 0 is cut off. Underline included when
  // opened with it. An empty or unopened rasterizer gives an empty bitmap.
  void RenderString(const std::string& text, CoverageBitmap* out);

  // [SECTION] Single glyphs, for glyph sheets. Results depend only on the face file, the
  // size and the arguments, so equal inputs give equal bytes.
  // True when the face has a glyph for the byte (undefined bytes have none).
  bool HasGlyph(unsigned char byte) const;
  // Renders one glyph. strokeRadius > 0 grows the glyph by that many px on every side
  // (round joins): the shape of an outline drawn under the plain glyph. False when the
  // face has no glyph for the byte or it cannot be rendered.
  bool RenderGlyph(unsigned char byte, int strokeRadius, GlyphCoverage* out);
  // Extra advance in px (rounded, usually negative) when `right` follows `left`, from the
  // face's kerning table; 0 when the face has none.
  int GetKerning(unsigned char left, unsigned char right) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace Kivo
