/*
 * Builds the normal-blend lookup table once, on first request, and gives every caller the same
 * constant copy.
 */
#include "engine/graphics/raster/blend.h"

#include <memory>

namespace Kivo::raster {

namespace {
std::unique_ptr<BlendWeights> BuildBlendWeights() {
  auto bw = std::make_unique<BlendWeights>();
  for (uint32_t ad = 0; ad < 256; ++ad) {
    for (uint32_t as = 0; as < 256; ++as) {
      uint32_t an = ad + (255 - ad) * as / 255;
      bw->mAlpha[ad][as] = static_cast<uint8_t>(an);
      // an is never below as, so w stays in 0..256. For example, ad=255 and as=128 give an=255 and
      // w=128*256/255=128. an is 0 only when both alphas are 0.
      bw->mWeight[ad][as] = static_cast<uint16_t>(an == 0 ? 0 : as * 256 / an);
    }
  }
  return bw;
}
}  // namespace

const BlendWeights& GetBlendWeights() {
  // Constant data built on first use (thread-safe static initialisation).
  static const std::unique_ptr<BlendWeights> kWeights = BuildBlendWeights();
  return *kWeights;
}

}  // namespace Kivo::raster
