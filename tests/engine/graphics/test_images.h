// Procedural test pictures shared by the graphics tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graphics/memory_image.h"

namespace Kivo::test {

// A round sprite with a soft edge: opaque inside, partial alpha on a 2 px rim,
// transparent outside; colour varies across the sprite so orientation is visible.
inline void MakeSprite(MemoryImage* image, int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  const double c = (size - 1) / 2.0, r = size * 0.45;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x - c, y - c);
      double cover = std::clamp((r - d) / 2.0 + 0.5, 0.0, 1.0);
      uint32_t a = static_cast<uint32_t>(cover * 255.0 + 0.5);
      uint32_t red = static_cast<uint32_t>(255 * x / (size - 1));
      uint32_t green = static_cast<uint32_t>(255 * y / (size - 1));
      uint32_t blue = (x < size / 2) ? 60u : 220u;
      px[y * size + x] = (a << 24) | (red << 16) | (green << 8) | blue;
    }
  }
  image->SetBits(px.data(), size, size, true);
}

// An opaque checkerboard of 8 px squares.
inline void MakeChecker(MemoryImage* image, int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = ((x / 8 + y / 8) & 1) ? 0xFF505860u : 0xFF9098A0u;
  image->SetBits(px.data(), w, h, true);
}

}  // namespace Kivo::test
