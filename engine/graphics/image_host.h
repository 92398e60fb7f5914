// ImageHost: what a MemoryImage needs from the application that owns it. The
// application implements it; tests pass a fake or nothing (nullptr = standalone image
// with the built-in saturation table and no display).
#pragma once

#include <cstdint>

namespace Kivo {

class MemoryImage;
class NativeDisplay;

class ImageHost {
 public:
  virtual ~ImageHost() = default;

  // Called by every MemoryImage constructor / destructor, from the main thread or the
  // loading thread; the host guards its set of live images itself (display lock).
  virtual void RegisterImage(MemoryImage* image) = 0;
  virtual void UnregisterImage(MemoryImage* image) = 0;

  // 512 entries: i for i < 256, 255 above (the vectorised paths saturate the same
  // way). Must outlive every registered image.
  virtual const uint8_t* GetSaturationTable() const;
  // The display's pixel layout, or nullptr before a display exists.
  virtual const NativeDisplay* GetNativeDisplay() const { return nullptr; }
  // True when the display draws with 3D acceleration (images then live as textures).
  virtual bool Is3DAccelerated() const { return false; }
};

// The saturation table used when no host gives one (constant data).
const uint8_t* DefaultSaturationTable();

}  // namespace Kivo
