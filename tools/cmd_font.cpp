// kivo-tool font render: draws a text with an image font (descriptor file) or a system
// face into a PNG, to check a font sheet or a face without running the game.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/base/code_page.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/manager/file_image_loader.h"
#include "engine/resources/manager/pak_font_host.h"
#include "engine/resources/pak/pak_interface.h"
#include "tools/fontsheet/font_sheet.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// The border is added on both sides, so it counts twice in the canvas size. The draw origin is
// moved in by it.
constexpr int kPadding = 2;  // px around the text

// Only a path that stat can read and that is a regular file counts as an image-font descriptor. A
// directory or a missing path falls through to the system-face branch, where it is treated as a
// family name.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The end pointer must reach the terminator, so trailing text such as "12px" is rejected. Anything
// outside 1..500 fails too, and *out is left untouched on failure.
bool ParseSize(const std::string& text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 500) return false;
  *out = static_cast<int>(v);
  return true;
}

// Exits 2 on bad usage and 1 on font, size or write errors. On success it prints the picture size
// and font metrics.
int RunFontRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("font render");
    return 0;
  }
  std::vector<std::string> positional;
  int size = -1;
  std::vector<std::string> tags;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing "--size" with no value does not match here. It falls to the unknown-option
    // branch, because it starts with '-'.
    if (args[i] == "--size" && i + 1 < args.size()) {
      if (!ParseSize(args[++i], &size)) {
        fprintf(stderr, "font render: --size needs a point size from 1 to 500\n");
        return 2;
      }
    } else if (args[i] == "--tags" && i + 1 < args.size()) {
      // Splits on commas and skips empty pieces. For "a,,b" the loop pushes "a", skips the empty
      // piece between the commas, then pushes "b" and stops once pos passes the end. An empty list
      // adds nothing.
      std::string list = args[++i];
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = std::min(list.find(',', pos), list.size());
        if (comma > pos) tags.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
      }
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
      fprintf(stderr, "font render: unknown option %s\n", args[i].c_str());
      PrintUsage("font render");
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  // The three positionals are, in order, the font, the text and the output path.
  if (positional.size() != 3) {
    PrintUsage("font render");
    return 2;
  }
  const std::string& fontName = positional[0];
  // The shell hands over UTF-8; fonts draw the game's single-byte code page.
  const std::string text = Windows1251().FromUtf8Dropping(positional[1]);
  const std::string& outPath = positional[2];

  FileImageLoader images;
  PakFontHost host(&images, nullptr);
  std::unique_ptr<Font> font;
  if (IsFile(fontName)) {
    auto imageFont = std::make_unique<ImageFont>(&host, fontName);
    if (!imageFont->IsLoaded()) {
      // Carriage returns in the loader's error text become spaces, so the message prints as one
      // readable line.
      std::string error = imageFont->GetFontData()->GetErrorText();
      for (char& c : error)
        if (c == '\r') c = ' ';
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // The descriptor's own point size stays unless --size was given; ParseSize never yields a
    // value below 1.
    if (size > 0) imageFont->SetPointSize(size);
    for (const std::string& t : tags) imageFont->AddTag(t);
    font = std::move(imageFont);
  } else {
    // The tags are only warned about and then ignored; rendering with the system face still goes
    // ahead.
    if (!tags.empty()) fprintf(stderr, "font render: --tags applies to image fonts only\n");
    auto sysFont = std::make_unique<SysFont>(size > 0 ? size : 12, fontName);
    if (!sysFont->IsValid()) {
      fprintf(stderr, "%s: %s\n", fontName.c_str(), sysFont->GetErrorText().c_str());
      return 1;
    }
    if (!sysFont->IsRequestedFace()) {
      // Drawing with a stand-in would look like success; name what the system offered.
      fprintf(stderr,
              "font render: error: no installed face is named \"%s\" (the system would use \"%s\"); "
              "name an installed family (see fc-list : family) or a font descriptor file\n",
              fontName.c_str(), sysFont->SubstituteFamily().c_str());
      return 1;
    }
    font = std::move(sysFont);
  }

  // The picture spans the advance and the line height, grown to every glyph's rectangle
  // (an image font's shadow or outline may reach past the advance or above the line).
  long long left = 0, top = 0, right = font->StringWidth(text), bottom = font->GetHeight();
  // The bounds start as the advance width by the line height. For an image font, the string is
  // also drawn onto a 1x1 scratch image with the baseline at the ascent, only to collect each
  // glyph's rectangle, and the bounds grow to cover them. Example: width 50, height 18 and a
  // shadow rect at x -1, y -2, 10x20 give left -1, top -2, right 50, bottom 18.
  if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
    MemoryImage probe;
    probe.Create(1, 1);
    Graphics pg(&probe);
    std::vector<Rect> rects;
    imageFont->DrawStringEx(&pg, 0, imageFont->GetAscent(), text, Color::White, pg.GetClipRect(),
                            &rects, nullptr);
    for (const Rect& r : rects) {
      // Empty glyph rectangles, such as spaces, would otherwise pull the bounds toward their
      // position without covering any pixels.
      if (r.mWidth <= 0 || r.mHeight <= 0) continue;
      left = std::min<long long>(left, r.mX);
      top = std::min<long long>(top, r.mY);
      right = std::max<long long>(right, static_cast<long long>(r.mX) + r.mWidth);
      bottom = std::max<long long>(bottom, static_cast<long long>(r.mY) + r.mHeight);
    }
  }
  // The sizes are computed in long long so that huge text measures cannot overflow before
  // CheckImageSize sees them. The floor of 1 keeps empty text at a valid size. For the bounds
  // above, this gives 51+4 = 55 by 20+4 = 24 px.
  const long long wideWidth = std::max<long long>(1, right - left + 2 * kPadding);
  const long long wideHeight = std::max<long long>(1, bottom - top + 2 * kPadding);
  if (!ImageLib::CheckImageSize(wideWidth, wideHeight)) {
    fprintf(stderr, "font render: the text is too large to render (%lld x %lld px)\n", wideWidth,
            wideHeight);
    return 1;
  }
  // These values have passed CheckImageSize, so they are narrowed to int here.
  const int width = static_cast<int>(wideWidth), height = static_cast<int>(wideHeight);
  MemoryImage canvas;
  canvas.Create(width, height);
  canvas.Clear();
  Graphics g(&canvas);
  // Shifting by kPadding minus left and top puts the leftmost and topmost glyph pixels exactly at
  // the border. With left -1 the pen starts at x 3; the baseline then sits at the ascent below the
  // shifted top.
  font->DrawString(&g, kPadding - static_cast<int>(left),
                   kPadding - static_cast<int>(top) + font->GetAscent(), text, Color::White,
                   g.GetClipRect());

  ImageLib::Image out(width, height);
  const uint32_t* bits = canvas.GetBits();
  // The canvas pixels are copied straight into the PNG image buffer. The element count is computed
  // in size_t.
  std::copy(bits, bits + static_cast<size_t>(width) * height, out.mBits.get());
  if (!ImageLib::WritePNGImage(outPath, out)) {
    fprintf(stderr, "%s: %s\n", outPath.c_str(), ImageLib::LastError().c_str());
    return 1;
  }
  printf("%s: %d x %d px, text width %d px, ascent %d, height %d\n", outPath.c_str(), width,
         height, font->StringWidth(text), font->GetAscent(), font->GetHeight());
  return 0;
}

// "RRGGBB" (an optional leading '#' or "0x") to 0xRRGGBB.
bool ParseColor(const std::string& text, uint32_t* out) {
  // "#FF8800" and "0xFF8800" both reduce to "FF8800", giving 0xFF8800. Exactly six hex digits must
  // remain.
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
  if (hex.size() != 6) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(hex.c_str(), &end, 16);
  // The parse must consume all six characters, so "GG0000" fails.
  if (*end != '\0') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Same whole-string check as ParseSize, but with the range given by the caller. On failure *out is
// left unchanged.
bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Parses options into FontSheetOptions and passes the face file and output prefix to
// MakeFontSheet. Exits 2 on bad usage and 1 when MakeFontSheet fails.
int RunFontMake(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("font make");
    return 0;
  }
  std::vector<std::string> positional;
  FontSheetOptions options;
  // Printing and returning 2 in one call lets each option branch end with "return bad(...)".
  auto bad = [](const char* message) {
    fprintf(stderr, "kivo-tool font make: %s\n", message);
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option given as the last argument has no value. It then reaches the unknown-option
    // branch, whose message also mentions a missing value.
    const bool hasValue = i + 1 < args.size();
    if (a == "--size" && hasValue) {
      if (!ParseInt(args[++i], 1, 500, &options.mSize)) return bad("--size needs a size from 1 to 500 px");
    } else if (a == "--outline" && hasValue) {
      if (!ParseInt(args[++i], 0, 32, &options.mOutline)) return bad("--outline needs a width from 0 to 32 px");
    } else if (a == "--shadow" && hasValue) {
      const std::string& v = args[++i];
      // For "3,-2", the part before the comma gives DX 3 and the rest gives DY -2. mShadow is
      // switched on only after both halves parse.
      const size_t comma = v.find(',');
      if (comma == std::string::npos || !ParseInt(v.substr(0, comma), -64, 64, &options.mShadowDx) ||
          !ParseInt(v.substr(comma + 1), -64, 64, &options.mShadowDy))
        return bad("--shadow needs DX,DY in px (-64..64)");
      options.mShadow = true;
    } else if (a == "--fill" && hasValue) {
      if (!ParseColor(args[++i], &options.mFillColor)) return bad("--fill needs a colour RRGGBB");
    } else if (a == "--outline-color" && hasValue) {
      if (!ParseColor(args[++i], &options.mOutlineColor)) return bad("--outline-color needs a colour RRGGBB");
    } else if (a == "--shadow-color" && hasValue) {
      if (!ParseColor(args[++i], &options.mShadowColor)) return bad("--shadow-color needs a colour RRGGBB");
    } else if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "kivo-tool font make: unknown option or missing value '%s'\n", a.c_str());
      PrintUsage("font make");
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  // ParseInt only stores 1..500 into mSize, so a zero here means --size never set it.
  if (positional.size() != 2 || options.mSize == 0) {
    PrintUsage("font make");
    return 2;
  }
  Diagnostics diags;
  FontSheetSummary summary;
  const bool ok = MakeFontSheet(positional[0], positional[1], options, diags, &summary);
  diags.Print(stderr);
  if (!ok) return 1;
  // The reported file names are the prefix with ".png" and ".txt" appended.
  printf("%s.png: %d x %d px, %d glyphs (%d missing from the face), %d kerning pairs; descriptor %s.txt\n",
         positional[1].c_str(), summary.mSheetWidth, summary.mSheetHeight, summary.mGlyphs, summary.mMissing,
         summary.mKerningPairs, positional[1].c_str());
  return 0;
}

ToolCommand gFontMake{
    "font make",
    "FONT_FILE OUT_PREFIX --size N [--outline W] [--shadow DX,DY] [--fill RRGGBB]\n"
    "       [--outline-color RRGGBB] [--shadow-color RRGGBB]",
    "Render a TrueType/OpenType face at N px into a glyph sheet OUT_PREFIX.png and a font\n"
    "descriptor OUT_PREFIX.txt for image fonts: printable ASCII plus the Windows-1251\n"
    "letters, widths, offsets and the face's kerning pairs. Layers, bottom to top:\n"
    "\"Shadow\" (with --shadow, moved by DX,DY px), \"Outline\" (with --outline, W px\n"
    "wide), \"Main\". Colours default to white fill, black outline and shadow; they are\n"
    "the layers' colour multipliers, so the sheet itself is white. Equal inputs give\n"
    "byte-identical files; on error nothing is written.",
    &RunFontMake};

ToolCommand gFontRender{
    "font render", "FONT TEXT OUT.png [--size N] [--tags A,B]",
    "Draw TEXT (UTF-8, drawn in the game's code page, Windows-1251) in white on a "
    "transparent background into OUT.png. FONT is a font "
    "descriptor file (glyph sheets resolve against its folder) or a system face name "
    "such as \"Arial\". --size sets the point size (system fonts: default 12; image "
    "fonts: default the descriptor's); --tags switches on tagged layers of an image font.",
    &RunFontRender};

}  // namespace
}  // namespace Kivo::tool
