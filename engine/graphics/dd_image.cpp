#include "engine/graphics/dd_image.h"

namespace Kivo {

DDImage::DDImage(ImageHost* host, NativeDisplay* display) : MemoryImage(host), mDisplay(display) {}

DDImage::DDImage(const DDImage& other)
    : MemoryImage(other),
      mDisplay(other.mDisplay),
      mWantVideoMemory(other.mWantVideoMemory) {}

DDImage::~DDImage() = default;

void DDImage::SetScreenImage(bool isScreen, bool accelerated) {
  mIsScreen = isScreen;
  mAccelerated = accelerated;
}

void DDImage::SetVideoMemory(bool wantVideoMemory) { mWantVideoMemory = wantVideoMemory; }

// No display surfaces yet: every DDImage keeps its pixels in memory, so drawing takes
// the MemoryImage paths and these hooks report "no surface".
bool DDImage::BuildSurface() { return false; }

bool DDImage::LockSurface() { return false; }

void DDImage::UnlockSurface() {
  if (mLockCount > 0) --mLockCount;
}

}  // namespace Kivo
