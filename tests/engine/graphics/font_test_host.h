// A FontHost over in-memory files and images for the font tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/graphics/fonts/font_host.h"

namespace Kivo::test {

class FakeFontHost : public FontHost {
 public:
  bool ReadFontFile(const std::string& path, std::string* bytes) override {
    auto it = mFiles.find(path);
    if (it == mFiles.end()) return false;
    *bytes = it->second;
    return true;
  }
  SharedImageRef GetSharedImage(const std::string& path, bool* isNew) override {
    mImageRequests.push_back(path);
    auto it = mImages.find(path);
    if (it == mImages.end()) return nullptr;
    *isNew = false;
    return it->second;
  }
  void ReportFontError(const std::string& text) override { mErrors.push_back(text); }

  // A w x h sheet; glyph i (0-based) occupies columns [i*cell, (i+1)*cell) and is
  // opaque white on rows [0, h - i) (so each glyph has a different height).
  static SharedImageRef MakeSheet(int glyphs, int cell, int h) {
    auto image = std::make_shared<DDImage>();
    image->Create(glyphs * cell, h);
    uint32_t* bits = image->GetBits();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < glyphs * cell; ++x) {
        int g = x / cell;
        bool ink = y < h - g && (x % cell) < cell - 1;
        bits[y * glyphs * cell + x] = ink ? 0xFFFFFFFFu : 0x00000000u;
      }
    image->MarkPixelsChanged();
    return image;
  }

  std::map<std::string, std::string> mFiles;
  std::map<std::string, SharedImageRef> mImages;
  std::vector<std::string> mErrors;
  std::vector<std::string> mImageRequests;
};

}  // namespace Kivo::test
