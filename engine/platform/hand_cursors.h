// The two built-in cursor drawings: a pointing hand and a grabbing hand,
// 32 x 32 px, black outline on white, transparent around.
#pragma once

#include <cstdint>
#include <vector>

namespace Kivo {

struct CursorImage {
  int mWidth = 0;
  int mHeight = 0;
  int mHotX = 0;  // hot spot, image px
  int mHotY = 0;
  std::vector<uint32_t> mPixels;  // ARGB, straight alpha, rows top to bottom
};

// Hot spot (11, 4): the tip of the index finger.
CursorImage MakePointingHandCursor();
// Hot spot (15, 10): the top of the closed fist.
CursorImage MakeGrabbingHandCursor();

}  // namespace Kivo
