// FontData: the parsed font descriptor shared by every ImageFont made from it — the
// layers (glyph sheets with rectangles, widths, offsets, kerning, colours and draw
// order), the default point size and the character map.
//
// Units: px in the glyph sheet's own size (the size it was drawn at, pointSize).
// Ownership: FontData owns its layers; layers hold shared references to their images.
// Threads: built once on one thread, then only read (shared by duplicates).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/graphics/fonts/desc_parser.h"
#include "engine/graphics/fonts/font_host.h"
#include "engine/base/rect.h"

namespace Kivo {

class FontData;

struct CharData {
  Rect mImageRect;                 // glyph in the sheet, px
  Point mOffset;                   // added to the glyph position, px
  std::array<int8_t, 256> mKerningOffsets{};  // extra advance when [next] follows
  int mWidth = 0;                  // advance, px
  int mOrder = 0;                  // draw order (added to the layer's base order)
};

struct FontLayer {
  FontData* mOwner = nullptr;               // not owned
  std::vector<std::string> mRequiredTags;   // upper case; all must be on the font
  std::vector<std::string> mExcludedTags;   // upper case; none may be on the font
  std::array<CharData, 256> mCharData;
  Color mColorMult{255, 255, 255, 255};
  Color mColorAdd{0, 0, 0, 0};
  std::shared_ptr<MemoryImage> mImage;      // glyph sheet, shared
  int mDrawMode = -1;                       // -1 keep the graphics' mode, else 0 / 1
  Point mOffset;
  int mSpacing = 0;
  int mMinPointSize = -1;
  int mMaxPointSize = -1;                   // -1 = no maximum
  int mPointSize = 0;                       // size the sheet was drawn at; 0 = unscaled
  int mAscent = 0;
  int mAscentPadding = 0;
  int mHeight = 0;                          // 0 = use mDefaultHeight
  int mDefaultHeight = 0;                   // largest glyph height + y offset
  int mLineSpacingOffset = 0;
  int mBaseOrder = 0;
};

class FontData : public DescParser {
 public:
  // host: not owned, must outlive the font data; may be null (no images, no pop-ups).
  explicit FontData(FontHost* host = nullptr);
  ~FontData() override;

  // Reads and runs the descriptor at path through the host. True when the whole file
  // ran without error (mInitialized); otherwise GetErrorText() holds the first error
  // and the host has shown it.
  bool Load(const std::string& path);
  // Runs descriptor text as if read from path (tests, fuzzing, tools).
  bool LoadFromText(const std::string& path, const std::string& text);

  // The simple form: one unnamed layer on image (shared, not copied) with widths read
  // from the disk file widthsPath ("space-advance ascent" then "char width" pairs).
  // False when the file cannot be read.
  bool LoadWidthsFile(std::shared_ptr<MemoryImage> image, const std::string& widthsPath);
  // Same from text already in memory.
  bool LoadWidthsText(std::shared_ptr<MemoryImage> image, const std::string& text);

  bool Error(const std::string& message) override;
  bool ExecuteCommand(ListDataElement* params) override;

  FontLayer* GetLayer(const std::string& name);  // by upper-cased name, or null

  bool mInitialized = false;
  FontHost* mHost = nullptr;                       // not owned
  std::vector<std::unique_ptr<FontLayer>> mLayers;  // creation order
  std::map<std::string, FontLayer*> mLayerMap;      // upper-cased name -> layer
  int mDefaultPointSize = 0;
  std::array<uint8_t, 256> mCharacterMap{};         // identity at start
  std::string mSourceFile;

 private:
  FontLayer* AddLayer(const std::string& name);
  bool RequireLayer(const DataElement* element, FontLayer** layer);
  bool DoLayerCommand(const std::string& cmd, ListDataElement* params, bool* handled);
};

}  // namespace Kivo
