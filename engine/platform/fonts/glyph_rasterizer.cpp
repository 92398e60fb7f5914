/*
 * Finds a scalable font face through fontconfig by family, weight and slant, or opens a font file
 * directly, then uses FreeType to turn single-byte code-page text into 8-bit coverage bitmaps.
 * Open or OpenFile builds a fresh Impl that owns the FreeType library, the face, the code page and
 * the metrics; each first drops the previous font, and the object counts as open only after one of
 * them succeeds. Every byte goes through the code page to a Unicode code point and then to a glyph
 * index. RenderGlyph renders one glyph, optionally grown by a stroke, while MeasureString and
 * RenderString lay out a whole string with kerning; RenderString can also draw an underline.
 */
#include "engine/platform/fonts/glyph_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "engine/base/code_page.h"

namespace Kivo {

namespace {

// fontconfig's configuration is process-wide; FcInit and pattern matching are guarded
// so that fonts may be opened from the loading thread and the main thread.
std::mutex& FontConfigLock() {
  // One mutex for the whole process, created on first use and shared by every rasterizer.
  static std::mutex lock;
  return lock;
}

// 26.6 fixed point has 64 units per pixel: 95 gives (95+32)>>6 = 1 and 96 gives 2; CeilF26(65)
// gives 2.
int RoundF26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }
int CeilF26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

struct GlyphRasterizer::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  std::string family;         // the chosen face's first family name
  bool familyMatched = false;  // the chosen face lists the requested family
  std::unique_ptr<CodePage> codePage;
  bool emboldenSynth = false;
  bool slantSynth = false;
  bool underline = false;
  int ascent = 0, descent = 0;
  int underlinePos = 0, underlineThickness = 1;  // px below baseline, px

  // The face belongs to the library, so it is released first.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Returns 0 both for a byte the code page leaves undefined and for a character the face lacks,
  // so byte 0 never gets a glyph; callers treat index 0 as "no glyph".
  FT_UInt GlyphOf(unsigned char byte) const {
    uint32_t cp = codePage->DecodeByte(byte);
    if (cp == 0) return 0;
    return FT_Get_Char_Index(face, cp);
  }

  // Loads the glyph into the slot with the synthetic styles applied; false when the
  // face has no such glyph.
  bool Load(FT_UInt index) {
    // FT_LOAD_NO_BITMAP forces an outline even when the face has embedded bitmaps, so the
    // synthetic styles and the stroker always have an outline to work on.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (slantSynth) FT_GlyphSlot_Oblique(face->glyph);
    if (emboldenSynth) FT_GlyphSlot_Embolden(face->glyph);
    return true;
  }

  FT_Pos Kerning(FT_UInt left, FT_UInt right) const {
    // The result is in 26.6 units; the first glyph of a string has left 0 and so gets no kerning.
    if (!left || !right || !FT_HAS_KERNING(face)) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &k) != 0) return 0;
    return k.x;
  }
};

GlyphRasterizer::GlyphRasterizer() = default;
GlyphRasterizer::~GlyphRasterizer() = default;

// A failed Open leaves mImpl null, because it is reset at the start and only assigned at the end.
bool GlyphRasterizer::IsOpen() const { return mImpl && mImpl->face; }

const std::string& GlyphRasterizer::GetFilePath() const {
  // The static empty strings keep the returned references valid while no font is open.
  static const std::string kEmpty;
  return mImpl ? mImpl->path : kEmpty;
}

const std::string& GlyphRasterizer::GetFamilyName() const {
  static const std::string kEmpty;
  return mImpl ? mImpl->family : kEmpty;
}

bool GlyphRasterizer::MatchedRequestedFamily() const { return mImpl && mImpl->familyMatched; }

bool GlyphRasterizer::Open(const std::string& family, bool bold, bool italic, bool underline,
                           int pixelHeight, std::string* error, const std::string& codePage) {
  // Resetting first means a failed Open leaves the object closed rather than keeping the previous
  // font.
  mImpl.reset();
  if (pixelHeight < 1 || pixelHeight > 1000) {
    if (error) *error = "Font pixel height out of range: " + std::to_string(pixelHeight);
    return false;
  }
  auto impl = std::make_unique<Impl>();
  int wantWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  int wantSlant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  // These keep regular and roman when the match does not report a weight or slant.
  int gotWeight = FC_WEIGHT_REGULAR, gotSlant = FC_SLANT_ROMAN, index = 0;
  {
    std::lock_guard<std::mutex> hold(FontConfigLock());
    if (!FcInit()) {
      if (error) *error = "fontconfig could not be initialised";
      return false;
    }
    // The configuration lives for the process; hand it back at exit so that leak
    // checkers see a clean process.
    static const bool kFinishAtExit = [] { return std::atexit(FcFini) == 0; }();
    (void)kFinishAtExit;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, wantWeight);
    FcPatternAddInteger(pattern, FC_SLANT, wantSlant);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration substitution has to run before default substitution and matching. FcFontMatch
    // may return a face of another family, which is why familyMatched is worked out below.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) {
      FcChar8* file = nullptr;
      // The path is copied into a std::string before the match pattern is destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        impl->path = reinterpret_cast<const char*>(file);
      // Family names compare as fontconfig does: case and spaces ignored.
      auto folded = [](const std::string& name) {
        std::string out;
        for (char c : name) {
          if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
      };
      FcChar8* name = nullptr;
      // Walks every family name of the match: "DejaVu Sans" and "dejavusans" count as equal after
      // folding.
      for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch && name; ++n) {
        const std::string got = reinterpret_cast<const char*>(name);
        if (n == 0) impl->family = got;
        impl->familyMatched = impl->familyMatched || folded(got) == folded(family);
      }
      // The face index picks a face inside a collection file; it stays 0 when the match gives
      // none.
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &gotWeight);
      FcPatternGetInteger(match, FC_SLANT, 0, &gotSlant);
      FcPatternDestroy(match);
    }
  }
  if (impl->path.empty()) {
    if (error) *error = "No font face found for \"" + family + "\"";
    return false;
  }
  if (FT_Init_FreeType(&impl->library) != 0) {
    if (error) *error = "FreeType could not be initialised";
    return false;
  }
  if (FT_New_Face(impl->library, impl->path.c_str(), index, &impl->face) != 0) {
    // With face left null, the Impl destructor releases only the library.
    impl->face = nullptr;
    if (error) *error = "Unable to open font file " + impl->path;
    return false;
  }
  if (!FT_IS_SCALABLE(impl->face) || FT_Set_Pixel_Sizes(impl->face, 0, pixelHeight) != 0) {
    if (error) *error = "Font file " + impl->path + " cannot be scaled";
    return false;
  }
  // Bold is synthesized only when the matched face is lighter than demibold, for example a regular
  // face returned for a bold request. Italic is synthesized only for a roman face, so an oblique
  // face is not slanted again.
  impl->emboldenSynth = bold && gotWeight < FC_WEIGHT_DEMIBOLD;
  impl->slantSynth = italic && gotSlant == FC_SLANT_ROMAN;
  impl->underline = underline;
  impl->codePage = std::make_unique<CodePage>(codePage);
  const FT_Size_Metrics& m = impl->face->size->metrics;
  impl->ascent = RoundF26(m.ascender);
  // The descender is negative (below the baseline), so it is negated and then clamped at 0.
  impl->descent = std::max(0, RoundF26(-m.descender));
  long yScale = m.y_scale;
  // The underline position is in font units and negative below the baseline; scaling with y_scale
  // gives 26.6 pixels. Both position and thickness are kept at least 1 px.
  impl->underlinePos =
      std::max(1, RoundF26(-FT_MulFix(impl->face->underline_position, yScale)));
  impl->underlineThickness =
      std::max(1, RoundF26(FT_MulFix(impl->face->underline_thickness, yScale)));
  mImpl = std::move(impl);
  return true;
}

// Opens the file's first face with no fontconfig lookup, no synthetic styles and no underline; the
// family stays empty and MatchedRequestedFamily false.
bool GlyphRasterizer::OpenFile(const std::string& path, int pixelHeight, std::string* error,
                               const std::string& codePage) {
  mImpl.reset();
  if (pixelHeight < 1 || pixelHeight > 1000) {
    if (error) *error = "Font pixel height out of range: " + std::to_string(pixelHeight);
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  if (FT_Init_FreeType(&impl->library) != 0) {
    if (error) *error = "FreeType could not be initialised";
    return false;
  }
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) {
    impl->face = nullptr;
    if (error) *error = "Unable to open font file " + path;
    return false;
  }
  if (!FT_IS_SCALABLE(impl->face) || FT_Set_Pixel_Sizes(impl->face, 0, pixelHeight) != 0) {
    if (error) *error = "Font file " + path + " cannot be scaled";
    return false;
  }
  impl->codePage = std::make_unique<CodePage>(codePage);
  const FT_Size_Metrics& m = impl->face->size->metrics;
  impl->ascent = RoundF26(m.ascender);
  impl->descent = std::max(0, RoundF26(-m.descender));
  mImpl = std::move(impl);
  return true;
}

bool GlyphRasterizer::HasGlyph(unsigned char byte) const {
  return IsOpen() && mImpl->GlyphOf(byte) != 0;
}

bool GlyphRasterizer::RenderGlyph(unsigned char byte, int strokeRadius, GlyphCoverage* out) {
  *out = GlyphCoverage();
  if (!IsOpen()) return false;
  Impl& im = *mImpl;
  FT_UInt index = im.GlyphOf(byte);
  if (!index || !im.Load(index)) return false;
  FT_GlyphSlot slot = im.face->glyph;
  // The advance is set before the format and point checks, so a blank glyph such as a space still
  // reports its advance.
  out->mAdvance = RoundF26(slot->advance.x);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (slot->outline.n_points == 0) return true;  // blank glyph: advance only
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(slot, &glyph) != 0) return false;
  bool ok = true;
  if (strokeRadius > 0) {
    FT_Stroker stroker = nullptr;
    ok = FT_Stroker_New(im.library, &stroker) == 0;
    if (ok) {
      // The radius is converted from pixels to 26.6 units: radius 2 becomes 128.
      FT_Stroker_Set(stroker, static_cast<FT_Fixed>(strokeRadius) * 64, FT_STROKER_LINECAP_ROUND,
                     FT_STROKER_LINEJOIN_ROUND, 0);
      // The outside border of every contour, filled: the glyph grown by the radius.
      ok = FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0;
      FT_Stroker_Done(stroker);
    }
  }
  // With destroy set to 1, the bitmap glyph replaces the outline glyph, so the single
  // FT_Done_Glyph below frees whichever glyph is current.
  if (ok) ok = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
  if (ok) {
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& b = bitmapGlyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY) {
      ok = false;
    } else {
      out->mLeft = bitmapGlyph->left;
      out->mTop = bitmapGlyph->top;
      out->mBitmap.mWidth = static_cast<int>(b.width);
      out->mBitmap.mHeight = static_cast<int>(b.rows);
      // The pitch can be larger than the width, so the rows are copied one at a time into a
      // tightly packed width*rows buffer.
      out->mBitmap.mPixels.resize(static_cast<size_t>(b.width) * b.rows);
      for (unsigned row = 0; row < b.rows; ++row) {
        const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
        std::copy(src, src + b.width,
                  out->mBitmap.mPixels.begin() + static_cast<ptrdiff_t>(row) * b.width);
      }
    }
  }
  FT_Done_Glyph(glyph);
  return ok;
}

int GlyphRasterizer::GetKerning(unsigned char left, unsigned char right) const {
  if (!IsOpen()) return 0;
  return RoundF26(mImpl->Kerning(mImpl->GlyphOf(left), mImpl->GlyphOf(right)));
}

int GlyphRasterizer::GetAscent() const { return IsOpen() ? mImpl->ascent : 0; }
int GlyphRasterizer::GetDescent() const { return IsOpen() ? mImpl->descent : 0; }
int GlyphRasterizer::GetHeight() const {
  return IsOpen() ? mImpl->ascent + mImpl->descent : 0;
}

// Adds kerning and advances in 26.6 units and rounds only once: three advances of 5.5 px (352
// each) give 1056, which rounds to 17 px rather than 18. A byte with no glyph adds nothing and
// resets prev, so no kerning is applied across it.
int GlyphRasterizer::MeasureString(const std::string& text) {
  if (!IsOpen()) return 0;
  FT_Pos pen = 0;
  FT_UInt prev = 0;
  for (unsigned char c : text) {
    FT_UInt g = mImpl->GlyphOf(c);
    pen += mImpl->Kerning(prev, g);
    if (g && mImpl->Load(g)) pen += mImpl->face->glyph->advance.x;
    prev = g;
  }
  return std::max(0, RoundF26(pen));
}

// Works in two passes: it renders and positions every glyph and tracks the rightmost pixel, then
// allocates the line and composites into it. Unlike RenderGlyph, it does no stroking.
void GlyphRasterizer::RenderString(const std::string& text, CoverageBitmap* out) {
  *out = CoverageBitmap();
  if (!IsOpen() || text.empty()) return;
  Impl& im = *mImpl;
  struct Placed {
    int x, y;  // top-left of the glyph bitmap, px from pen origin / top of the line
    int w, h;
    std::vector<uint8_t> bits;
  };
  std::vector<Placed> placed;
  FT_Pos pen = 0;
  FT_UInt prev = 0;
  int right = 0;
  for (unsigned char c : text) {
    FT_UInt g = im.GlyphOf(c);
    pen += im.Kerning(prev, g);
    prev = g;
    // prev is updated before the skip, so kerning follows the same rule as MeasureString.
    if (!g || !im.Load(g)) continue;
    FT_GlyphSlot slot = im.face->glyph;
    FT_Pos advance = slot->advance.x;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 &&
        slot->bitmap.rows > 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      Placed p;
      // The pen is rounded before bitmap_left is added: pen 330 (5.16 px) with bitmap_left 1 gives
      // x = 6. y is measured down from the line top, which lies ascent pixels above the baseline.
      p.x = RoundF26(pen) + slot->bitmap_left;
      p.y = im.ascent - slot->bitmap_top;
      p.w = static_cast<int>(slot->bitmap.width);
      p.h = static_cast<int>(slot->bitmap.rows);
      p.bits.resize(static_cast<size_t>(p.w) * p.h);
      for (int row = 0; row < p.h; ++row) {
        const unsigned char* src = slot->bitmap.buffer + static_cast<ptrdiff_t>(row) *
                                                             slot->bitmap.pitch;
        std::copy(src, src + p.w, p.bits.begin() + static_cast<ptrdiff_t>(row) * p.w);
      }
      right = std::max(right, p.x + p.w);
      placed.push_back(std::move(p));
    }
    // Glyphs that yield no bitmap still move the pen.
    pen += advance;
  }
  // The width covers both the inked pixels and the rounded-up pen: pen 1030 gives 17, but a glyph
  // reaching 18 makes it 18.
  int width = std::max(right, CeilF26(pen));
  int height = im.ascent + im.descent;
  if (width <= 0 || height <= 0) return;
  out->mWidth = width;
  out->mHeight = height;
  out->mPixels.assign(static_cast<size_t>(width) * height, 0);
  for (const Placed& p : placed) {
    for (int row = 0; row < p.h; ++row) {
      int y = p.y + row;
      // Ink above the line top, below the descent or left of x = 0 is clipped.
      if (y < 0 || y >= height) continue;
      for (int col = 0; col < p.w; ++col) {
        int x = p.x + col;
        if (x < 0 || x >= width) continue;
        uint8_t& dst = out->mPixels[static_cast<size_t>(y) * width + x];
        // Overlapping glyphs take the maximum coverage, so sums never pass 255.
        dst = std::max(dst, p.bits[static_cast<size_t>(row) * p.w + col]);
      }
    }
  }
  if (im.underline) {
    // RoundF26(pen) never exceeds CeilF26(pen), which is at most width, so the fill stays within
    // its row. With ascent 12, position 2 and thickness 3, rows 13 to 15 are filled.
    int lineWidth = std::max(0, RoundF26(pen));
    for (int t = 0; t < im.underlineThickness; ++t) {
      int y = im.ascent + im.underlinePos - im.underlineThickness / 2 + t;
      if (y < 0 || y >= height) continue;
      std::fill_n(out->mPixels.begin() + static_cast<ptrdiff_t>(y) * width, lineWidth, 255);
    }
  }
}

}  // namespace Kivo
