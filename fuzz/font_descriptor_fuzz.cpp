// Fuzz target for the font descriptor language: parse and run arbitrary descriptor
// text (with one in-memory glyph sheet available), then measure and draw with the
// result, so that commands, defines and the layer data they build are all exercised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/graphics/fonts/font_data.h"
#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"

namespace {

class SheetHost : public Kivo::FontHost {
 public:
  SheetHost() : mSheet(std::make_shared<Kivo::DDImage>()) {
    mSheet->Create(64, 16);
    uint32_t* bits = mSheet->GetBits();
    for (int i = 0; i < 64 * 16; ++i) bits[i] = (i % 3) ? 0xFFFFFFFFu : 0x80FF0000u;
  }
  bool ReadFontFile(const std::string&, std::string*) override { return false; }
  Kivo::SharedImageRef GetSharedImage(const std::string& path, bool* isNew) override {
    *isNew = false;
    return path.find("missing") == std::string::npos ? mSheet : nullptr;
  }

 private:
  Kivo::SharedImageRef mSheet;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static SheetHost host;
  auto fontData = std::make_shared<Kivo::FontData>(&host);
  fontData->LoadFromText("fuzz/font.txt",
                         std::string(reinterpret_cast<const char*>(data), size));
  if (!fontData->mInitialized) return 0;
  Kivo::ImageFont font(fontData);
  // Point sizes and scales the descriptor may not expect, but bounded so a scaled
  // sheet stays small.
  font.SetPointSize(font.GetDefaultPointSize() > 0 && font.GetDefaultPointSize() < 64
                        ? font.GetDefaultPointSize()
                        : 12);
  font.AddTag("bold");
  const std::string text = "abc AB\x01\xff";
  font.StringWidth(text);
  static Kivo::MemoryImage canvas;
  if (canvas.GetWidth() == 0) canvas.Create(64, 32);
  Kivo::Graphics g(&canvas);
  font.DrawString(&g, 2, 20, text, Kivo::Color::White, g.GetClipRect());
  return 0;
}
