// ResourceImageLoader: how the resource manager obtains images. The application's
// shared-image loader implements it in the game; FileImageLoader is a ready-made one
// over the image library; tests pass a fake.
//
// Threads: called from the thread that loads a resource group (main or loading thread);
// LoadDisplayImage also from several threads at once where the loader says it may.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/fonts/font_host.h"

namespace Kivo {

class ResourceImageLoader {
 public:
  virtual ~ResourceImageLoader() = default;
  // The image shared by every holder of (path, variant); *isNew is true when this call
  // loaded it. Null when nothing loads.
  virtual SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                            bool* isNew) = 0;
  // A fresh image owned by the caller (font sheets of the simple form). Null on failure.
  virtual std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path,
                                                    bool commitBits) = 0;
  // An image used only for its pixels (alpha companions), with alpha-companion lookup.
  virtual std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) = 0;
  // Colour (0xRRGGBB) given to images that carry only alpha, for the next loads;
  // 0xFFFFFF is the default the manager restores after each image.
  virtual void SetAlphaColor(uint32_t rgb) { (void)rgb; }
  // True when LoadDisplayImage may run on two threads at the same time (with the default
  // alpha colour), so a caller may decode a batch of images in parallel.
  virtual bool LoadsDisplayImagesConcurrently() const { return false; }
};

}  // namespace Kivo
