// ImageFont: a font whose glyphs are cut from images, described by a font descriptor
// (FontData). Layers switch on and off by point size and tags; active layers whose
// sheet was drawn at another point size (or any layer when a scale is set) draw from
// a rescaled copy built by BuildActiveLayers.
//
// Units: px; point sizes as in the descriptor. Text is single-byte, mapped through the
// descriptor's character map. y of DrawString is the baseline.
// Ownership: the FontData is shared by duplicates; scaled sheets are owned per font.
// Threads: a font object is used by one thread at a time; DrawStringEx of every
// ImageFont shares one process-wide glyph list under one lock, so fonts may be drawn
// from the loading thread and the main thread at once.
// Failures: a descriptor that did not load leaves the font empty: widths 0, no drawing.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/font.h"
#include "engine/graphics/fonts/font_data.h"

namespace Kivo {

struct ActiveFontLayer {
  FontLayer* mBaseLayer = nullptr;          // not owned (lives in the FontData)
  MemoryImage* mImage = nullptr;            // the layer's sheet or mScaledImage
  std::unique_ptr<MemoryImage> mScaledImage;  // owned rescaled sheet, may be null
  std::array<Rect, 256> mRects{};           // glyph rectangles in mImage
  double mScale = 1.0;                      // k: sheet px -> drawn px
  bool mScaled = false;
};

class ImageFont : public Font {
 public:
  // Loads the descriptor at path through host (not owned; must outlive the font data).
  ImageFont(FontHost* host, const std::string& descriptorPath);
  // The simple form: glyphs side by side in image (not owned; must outlive the font),
  // widths from the disk file widthsPath.
  ImageFont(MemoryImage* image, const std::string& widthsPath);
  // A font over already loaded data (tests, tools).
  explicit ImageFont(std::shared_ptr<FontData> data);
  ImageFont(const ImageFont& other);
  ~ImageFont() override;

  int StringWidth(const std::string& text) override;
  int CharWidth(char c) override;
  int GlyphAdvance(char c, char previous) override;
  void DrawString(Graphics* graphics, int x, int y, const std::string& text,
                  const Color& color, const Rect& clip) override;
  Font* Duplicate() const override;

  virtual void BuildActiveLayers();
  // glyphRects (may be null) receives (x, y, w, h) of every glyph in untranslated px;
  // width (may be null) the advance of the whole string.
  virtual void DrawStringEx(Graphics* graphics, int x, int y, const std::string& text,
                            const Color& color, const Rect& clip,
                            std::vector<Rect>* glyphRects, int* width);
  virtual void SetPointSize(int size);
  virtual int GetPointSize();
  virtual void SetScale(double scale);
  virtual int GetDefaultPointSize();
  // Tags compare upper-cased. AddTag is false when present, RemoveTag when absent.
  virtual bool AddTag(const std::string& tag);
  virtual bool RemoveTag(const std::string& tag);
  virtual bool HasTag(const std::string& tag);
  // Text of a name defined in the descriptor (quotes removed); "" when undefined.
  virtual std::string GetDefine(const std::string& name);
  virtual void Prepare();

  bool IsLoaded() const { return mFontData && mFontData->mInitialized; }
  const std::shared_ptr<FontData>& GetFontData() const { return mFontData; }
  // Entries one DrawStringEx call can hold (glyphs x active layers); more are dropped.
  static constexpr int kMaxGlyphEntries = 4096;

 private:
  std::shared_ptr<FontData> mFontData;
  int mPointSize = 0;
  std::vector<std::string> mTags;
  bool mPrepared = false;
  std::vector<std::unique_ptr<ActiveFontLayer>> mActiveLayers;
  double mScale = 1.0;
};

}  // namespace Kivo
