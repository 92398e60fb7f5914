// SysFont: text drawn with an installed system face.
//
// Runs on the platform glyph rasterizer (FreeType, faces found through fontconfig;
// "Arial" resolves to the metric-compatible face installed). The point size becomes a
// pixel height of size * 96 / 72 (rounded half away from zero); glyphs are antialiased.
// Text is single-byte in the game's code page. y of DrawString is the baseline; the
// text's top row is drawn at y - ascent + 1.
//
// Threads: measuring and drawing lock the font's own mutex, so one font may be used
// from the loading thread and the main thread.
// Failures: a face that cannot be opened leaves the font empty (IsValid false, widths
// 0, nothing drawn); GetErrorText tells why.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/graphics/font.h"

namespace Kivo {

class GlyphRasterizer;

class SysFont : public Font {
 public:
  SysFont(int pointSize, const std::string& face, bool bold = false, bool italic = false,
          bool underline = false);
  SysFont(const SysFont&) = delete;
  SysFont& operator=(const SysFont&) = delete;
  ~SysFont() override;

  int StringWidth(const std::string& text) override;
  void DrawString(Graphics* graphics, int x, int y, const std::string& text,
                  const Color& color, const Rect& clip) override;
  // Recreated from the same description, shadow and bold flags copied.
  Font* Duplicate() const override;

  // size * 96 / 72, rounded half away from zero.
  static int PointsToPixels(int pointSize);

  bool IsValid() const;
  // True when the face drawn is of the family asked for; false when the system
  // substituted another one (SubstituteFamily() names it) or nothing was opened.
  bool IsRequestedFace() const;
  const std::string& SubstituteFamily() const;
  const std::string& GetErrorText() const { return mErrorText; }
  int GetPixelHeight() const { return mPixelHeight; }

  bool mShadow = false;         // black copy one px right and down, drawn first
  bool mSimulatedBold = false;  // every pass drawn twice, one px apart

 private:
  int mPointSize;
  std::string mFace;
  bool mBold, mItalic, mUnderline;
  int mPixelHeight = 0;
  std::string mErrorText;
  std::unique_ptr<GlyphRasterizer> mRasterizer;  // owned
  std::mutex mLock;
};

}  // namespace Kivo
