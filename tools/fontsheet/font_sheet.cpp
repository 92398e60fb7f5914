/*
 * Renders printable ASCII and the Windows-1251 Cyrillic bytes from a font face and packs the
 * glyphs into one white PNG whose alpha is the glyph coverage. It then writes a text descriptor of
 * character lists and layers that refers to that sheet. MakeFontSheet checks the options, renders
 * each character (plain and, with an outline width, outlined), picks a power-of-two sheet width,
 * then packs and paints the glyphs. After that it encodes the PNG, builds the descriptor and
 * writes both files in one atomic step. Pack fills in each PlacedGlyph's position, which painting
 * and RectText read, so packing must come first.
 */
#include "tools/fontsheet/font_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/platform/fonts/glyph_rasterizer.h"
#include "engine/resources/imagelib/image_lib.h"
#include "game/scene/formats/file_io.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

constexpr int kPadding = 1;        // px of transparent border around every glyph in the sheet
constexpr int kItemsPerLine = 12;  // list items per descriptor line

// Printable ASCII, then the code page's Cyrillic letters, in byte order.
std::vector<unsigned char> CharacterSet() {
  std::vector<unsigned char> set;
  for (int c = 0x20; c <= 0x7E; ++c) set.push_back(static_cast<unsigned char>(c));
  // Each high byte is decoded through Windows-1251 and kept only if it maps into U+0400 to U+04FF.
  // The set holds bytes, not code points, in ascending order.
  CodePage cp1251("WINDOWS-1251");
  for (int c = 0x80; c <= 0xFF; ++c) {
    const uint32_t cp = cp1251.DecodeByte(static_cast<uint8_t>(c));
    if (cp >= 0x0400 && cp <= 0x04FF) set.push_back(static_cast<unsigned char>(c));
  }
  return set;
}

// A quoted descriptor string: single quotes, with ' and \ escaped by a backslash.
std::string Quoted(const std::string& bytes) {
  // For example, the text it's becomes 'it\'s'. Characters and kerning pairs are written through
  // this.
  std::string out = "'";
  for (char c : bytes) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Hex(uint32_t rgb) {
  char buf[16];
  // Only the low 24 bits are printed, as six uppercase digits: 0x1ABCDEF gives "0xABCDEF".
  snprintf(buf, sizeof buf, "0x%06X", rgb & 0xFFFFFF);
  return buf;
}

// "Define NAME (item item ...);" with kItemsPerLine items per line.
std::string DefineList(const std::string& name, const std::vector<std::string>& items) {
  std::string out = "Define " + name + " (";
  for (size_t i = 0; i < items.size(); ++i) {
    // A line break and two spaces go before items 12, 24 and so on, so 13 items give a first line
    // of 12 and a second line of one. An empty list gives "Define NAME ();".
    if (i > 0) out += (i % kItemsPerLine == 0) ? "\n  " : " ";
    out += items[i];
  }
  return out + ");\n";
}

struct PlacedGlyph {
  GlyphCoverage mGlyph;
  int mX = 0, mY = 0;  // top-left in the sheet, px
};

// Shelf packing in the given order; returns the sheet height.
int Pack(std::vector<PlacedGlyph*>& glyphs, int sheetWidth) {
  // Rows fill left to right. A glyph whose width plus trailing padding would pass sheetWidth
  // starts a new row below the tallest glyph so far. On a 64 px sheet, 30 px glyphs land at x 1
  // and 32, and a third wraps since 63 + 30 + 1 > 64. Empty bitmaps take no space and keep
  // position (0, 0).
  int x = kPadding, y = kPadding, rowHeight = 0;
  for (PlacedGlyph* g : glyphs) {
    const int w = g->mGlyph.mBitmap.mWidth, h = g->mGlyph.mBitmap.mHeight;
    if (w == 0 || h == 0) continue;
    if (x + w + kPadding > sheetWidth) {
      y += rowHeight + kPadding;
      x = kPadding;
      rowHeight = 0;
    }
    g->mX = x;
    g->mY = y;
    x += w + kPadding;
    rowHeight = std::max(rowHeight, h);
  }
  // The height includes the last row and its bottom padding, and it is not rounded to a power of
  // two.
  return y + rowHeight + kPadding;
}

std::string RectText(const PlacedGlyph& g) {
  const CoverageBitmap& b = g.mGlyph.mBitmap;
  // Glyphs without pixels, such as the space, get an all-zero rectangle, so their position is
  // never written.
  if (b.mWidth == 0 || b.mHeight == 0) return "(0 0 0 0)";
  return "(" + std::to_string(g.mX) + " " + std::to_string(g.mY) + " " + std::to_string(b.mWidth) + " " +
         std::to_string(b.mHeight) + ")";
}

// Offset of a glyph whose layer ascent is `ascent`: the bitmap's top row sits
// mTop px above the baseline.
std::string OffsetText(const PlacedGlyph& g, int ascent) {
  // The y offset is measured down from the layer's top: with ascent 20 and mTop 15, the bitmap
  // starts 5 px down.
  return "(" + std::to_string(g.mGlyph.mLeft) + " " + std::to_string(ascent - g.mGlyph.mTop) + ")";
}

}  // namespace

bool MakeFontSheet(const std::string& fontFile, const std::string& outPrefix,
                   const FontSheetOptions& o, Diagnostics& diags, FontSheetSummary* summary) {
  // All option checks run before the face is opened, so a rejected option writes nothing.
  if (o.mSize < 1 || o.mSize > 500) {
    diags.Error(fontFile, 0, "size " + std::to_string(o.mSize) + " px is out of range (1..500)");
    return false;
  }
  if (o.mOutline < 0 || o.mOutline > 32) {
    diags.Error(fontFile, 0, "outline width " + std::to_string(o.mOutline) + " px is out of range (0..32)");
    return false;
  }
  if (o.mShadow && (std::abs(o.mShadowDx) > 64 || std::abs(o.mShadowDy) > 64)) {
    diags.Error(fontFile, 0, "shadow offset is out of range (-64..64 px)");
    return false;
  }
  const fs::path prefix(outPrefix);
  // A prefix such as "out/" has no file name, and the descriptor needs one to name the sheet.
  if (prefix.filename().empty()) {
    diags.Error(outPrefix, 0, "the output prefix needs a file name part");
    return false;
  }
  GlyphRasterizer face;
  std::string error;
  if (!face.OpenFile(fontFile, o.mSize, &error)) {
    diags.Error(fontFile, 0, error);
    return false;
  }

  // [1] Glyphs.
  struct Entry {
    unsigned char mChar;
    PlacedGlyph mFill, mOutline;
  };
  std::vector<Entry> entries;
  int missing = 0;
  for (unsigned char c : CharacterSet()) {
    Entry e{c, {}, {}};
    // A character is left out and counted as missing when the face lacks it or either render
    // fails. The outlined render is tried only with an outline width, and the plain render uses
    // width 0.
    if (!face.HasGlyph(c) || !face.RenderGlyph(c, 0, &e.mFill.mGlyph) ||
        (o.mOutline > 0 && !face.RenderGlyph(c, o.mOutline, &e.mOutline.mGlyph))) {
      ++missing;
      continue;
    }
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    diags.Error(fontFile, 0, "the face has none of the characters a game font needs");
    return false;
  }

  // [2] Sheet: plain glyphs first, then the outline shapes, packed in rows.
  std::vector<PlacedGlyph*> order;
  long long area = 0;
  int widest = 0;
  // Pointers into entries are taken only after it stops growing, so they stay valid through
  // packing and painting.
  for (Entry& e : entries) order.push_back(&e.mFill);
  if (o.mOutline > 0)
    for (Entry& e : entries) order.push_back(&e.mOutline);
  for (PlacedGlyph* g : order) {
    area += static_cast<long long>(g->mGlyph.mBitmap.mWidth + kPadding) * (g->mGlyph.mBitmap.mHeight + kPadding);
    widest = std::max(widest, g->mGlyph.mBitmap.mWidth + 2 * kPadding);
  }
  int sheetWidth = 64;
  while (sheetWidth < widest || static_cast<long long>(sheetWidth) * sheetWidth < area * 5 / 4) sheetWidth *= 2;
  const int sheetHeight = Pack(order, sheetWidth);
  if (!ImageLib::CheckImageSize(sheetWidth, sheetHeight)) {
    diags.Error(fontFile, 0, "the glyph sheet would be too large (" + std::to_string(sheetWidth) + " x " +
                                 std::to_string(sheetHeight) + " px): " + ImageLib::LastError());
    return false;
  }
  ImageLib::Image sheet(sheetWidth, sheetHeight);
  // Every pixel starts as white with zero alpha, so padding and gaps are transparent and the
  // sheet's colour is white everywhere.
  std::fill_n(sheet.mBits.get(), static_cast<size_t>(sheetWidth) * sheetHeight, 0x00FFFFFFu);
  for (const PlacedGlyph* g : order) {
    const CoverageBitmap& b = g->mGlyph.mBitmap;
    for (int y = 0; y < b.mHeight; ++y)
      for (int x = 0; x < b.mWidth; ++x) {
        const uint32_t a = b.mPixels[static_cast<size_t>(y) * b.mWidth + x];
        // The coverage value becomes the alpha byte over white. Packed rectangles never overlap,
        // so no glyph overwrites another.
        sheet.mBits[static_cast<size_t>(g->mY + y) * sheetWidth + g->mX + x] = (a << 24) | 0xFFFFFFu;
      }
  }
  std::string png;
  if (!ImageLib::EncodePNGImage(sheet, &png)) {
    diags.Error(outPrefix + ".png", 0, "cannot encode the sheet: " + ImageLib::LastError());
    return false;
  }

  // [3] Descriptor.
  const int ascent = face.GetAscent() + o.mOutline;
  const int height = face.GetAscent() + face.GetDescent() + 2 * o.mOutline;
  std::vector<std::string> chars, widths, fillRects, fillOffsets, lineRects, lineOffsets;
  for (const Entry& e : entries) {
    chars.push_back(Quoted(std::string(1, static_cast<char>(e.mChar))));
    // Advances come from the plain glyphs only, and every layer shares this Widths list.
    widths.push_back(std::to_string(e.mFill.mGlyph.mAdvance));
    fillRects.push_back(RectText(e.mFill));
    fillOffsets.push_back(OffsetText(e.mFill, ascent));
    if (o.mOutline > 0) {
      lineRects.push_back(RectText(e.mOutline));
      lineOffsets.push_back(OffsetText(e.mOutline, ascent));
    }
  }
  std::vector<std::string> pairs, kerns;
  // Kerning is asked for every ordered pair, a character with itself included. Values are clamped
  // to -128..127 and zero pairs are dropped, so pairs and kerns stay the same length.
  for (const Entry& a : entries)
    for (const Entry& b : entries) {
      const int k = std::clamp(face.GetKerning(a.mChar, b.mChar), -128, 127);
      if (k == 0) continue;
      pairs.push_back(Quoted(std::string{static_cast<char>(a.mChar), static_cast<char>(b.mChar)}));
      kerns.push_back(std::to_string(k));
    }

  // Only the file name part is used, so the descriptor finds the sheet next to itself.
  const std::string sheetName = prefix.filename().string() + ".png";
  std::string d;
  d += "# Font descriptor made by kivo-tool font make from " + fs::path(fontFile).filename().string() +
       " at " + std::to_string(o.mSize) + " px";
  if (o.mOutline > 0) d += ", outline " + std::to_string(o.mOutline) + " px";
  if (o.mShadow) d += ", shadow " + std::to_string(o.mShadowDx) + "," + std::to_string(o.mShadowDy);
  d += ".\n# Characters are Windows-1251 bytes. Layers draw bottom to top by base order.\n";
  d += "SetDefaultPointSize " + std::to_string(o.mSize) + ";\n";
  d += DefineList("Chars", chars);
  d += DefineList("Widths", widths);
  d += DefineList("FillRects", fillRects);
  d += DefineList("FillOffsets", fillOffsets);
  if (o.mOutline > 0) {
    d += DefineList("OutlineRects", lineRects);
    d += DefineList("OutlineOffsets", lineOffsets);
  }
  if (!pairs.empty()) {
    d += DefineList("KerningPairs", pairs);
    d += DefineList("KerningValues", kerns);
  }
  // Appends one layer block. All layers share Chars, Widths, kerning, ascent, height and point
  // size. They differ only in rectangles, offsets, colour, base order and shift, and the shift is
  // written only when it is non-zero.
  auto layer = [&](const std::string& name, const char* rects, const char* offsets, uint32_t color,
                   int order, int dx, int dy) {
    d += "\nCreateLayer " + name + ";\n";
    d += "LayerSetImage " + name + " " + Quoted(sheetName) + ";\n";
    d += "LayerSetPointSize " + name + " " + std::to_string(o.mSize) + ";\n";
    d += "LayerSetImageMap " + name + " Chars " + rects + ";\n";
    d += "LayerSetCharOffsets " + name + " Chars " + offsets + ";\n";
    d += "LayerSetCharWidths " + name + " Chars Widths;\n";
    if (!pairs.empty()) d += "LayerSetKerningPairs " + name + " KerningPairs KerningValues;\n";
    d += "LayerSetAscent " + name + " " + std::to_string(ascent) + ";\n";
    d += "LayerSetHeight " + name + " " + std::to_string(height) + ";\n";
    d += "LayerSetColorMult " + name + " " + Hex(color) + ";\n";
    if (dx != 0 || dy != 0) d += "LayerSetOffset " + name + " (" + std::to_string(dx) + " " + std::to_string(dy) + ");\n";
    d += "LayerSetBaseOrder " + name + " " + std::to_string(order) + ";\n";
  };
  const bool outline = o.mOutline > 0;
  // The shadow reuses the outline shapes when there are any, else the plain ones. It gets base
  // order 0, so it draws first.
  if (o.mShadow) {
    layer("Shadow", outline ? "OutlineRects" : "FillRects", outline ? "OutlineOffsets" : "FillOffsets",
          o.mShadowColor, 0, o.mShadowDx, o.mShadowDy);
  }
  if (outline) layer("Outline", "OutlineRects", "OutlineOffsets", o.mOutlineColor, 1, 0, 0);
  layer("Main", "FillRects", "FillOffsets", o.mFillColor, 2, 0, 0);

  // The PNG and the descriptor go to WriteFilesAtomically together, so a failure leaves neither
  // file.
  std::vector<PendingFile> files(2);
  files[0].mPath = outPrefix + ".png";
  files[0].mBytes.assign(png.begin(), png.end());
  files[1].mPath = outPrefix + ".txt";
  files[1].mBytes.assign(d.begin(), d.end());
  if (!WriteFilesAtomically(files, error)) {
    diags.Error(fontFile, 0, "nothing written: " + error);
    return false;
  }
  // The summary is optional and filled only after both files are written.
  if (summary) {
    summary->mGlyphs = static_cast<int>(entries.size());
    summary->mMissing = missing;
    summary->mKerningPairs = static_cast<int>(pairs.size());
    summary->mSheetWidth = sheetWidth;
    summary->mSheetHeight = sheetHeight;
  }
  return true;
}

}  // namespace Kivo
