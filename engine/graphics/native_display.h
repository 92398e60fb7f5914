// NativeDisplay: the display's native pixel layout, as the software caches need it.
// All fields are 0 until the display is set up. The display back-end derives from it.
#pragma once

namespace Kivo {

class NativeDisplay {
 public:
  virtual ~NativeDisplay() = default;

  int mRedMask = 0;
  int mGreenMask = 0;
  int mBlueMask = 0;
  int mRedBits = 0;
  int mGreenBits = 0;
  int mBlueBits = 0;
  int mRedShift = 0;
  int mGreenShift = 0;
  int mBlueShift = 0;
};

}  // namespace Kivo
