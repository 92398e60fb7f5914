// A monospaced test font: every glyph advances kAdvance px; drawing records each run
// and fills one box per glyph through the Graphics, so runs show up in golden images
// in their colour.
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"

namespace Kivo::test {

class FakeFont : public Font {
 public:
  static constexpr int kAdvance = 6;
  struct Run {
    int mX, mY;
    std::string mText;
    Color mColor;
  };

  FakeFont() {
    mAscent = 8;
    mHeight = 10;
    mLineSpacingOffset = 2;
  }
  int StringWidth(const std::string& text) override {
    return static_cast<int>(text.size()) * kAdvance;
  }
  void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                  const Rect&) override {
    mRuns.push_back({x, y, text, color});
    Color saved = g->GetColor();
    g->SetColor(color);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != ' ') g->FillRect(x + static_cast<int>(i) * kAdvance, y - mAscent, kAdvance - 1, mAscent);
    g->SetColor(saved);
  }
  Font* Duplicate() const override { return new FakeFont(*this); }

  std::vector<Run> mRuns;
};

}  // namespace Kivo::test
