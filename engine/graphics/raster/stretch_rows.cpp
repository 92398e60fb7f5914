// Portable row kernels of the filtered stretch: plain loops over the formulas of
// stretch_filter.h, used where AVX2 is missing.
#include "engine/graphics/raster/stretch_filter.h"

namespace Kivo::raster::stretch {

namespace {

void PremultiplyRow(const uint32_t* s, uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Premultiply(s[i]);
}

// A pixel spread to four 16-bit lanes of one word (blue lowest).
inline uint64_t Lanes(uint32_t p) {
  // Each channel gets its own 16-bit lane, so one 64-bit multiply-add weights all four at once;
  // sums stay below 65536, so no lane carries into the next.
  return static_cast<uint64_t>(p >> 24) << 48 | static_cast<uint64_t>((p >> 16) & 0xFF) << 32 |
         static_cast<uint64_t>((p >> 8) & 0xFF) << 16 | (p & 0xFF);
}

void HorizontalRow(const HorizontalPlan& plan, const uint32_t* pre, uint16_t* out) {
  const int taps = plan.mTaps;
  for (int j = 0; j < plan.mOutCount; ++j) {
    const uint32_t* p = pre + plan.mIndex[j];
    const uint16_t* w = plan.mWeights.data() + static_cast<size_t>(j) * taps;
    uint64_t acc = 0;
    // Example: blue 200 and 100 with weights 128 and 128 give 25600 + 12800 = 38400 in the blue
    // lane.
    for (int k = 0; k < taps; ++k) acc += Lanes(p[k]) * w[k];
    // Adds the rounding 128 to every lane. After the shift, each lane's low byte spills into the
    // top of the lane below, so the masks keep only bits 0..7. In the example, 38528 >> 8 = 150.
    acc = (acc + 0x0080008000800080ull) >> 8;
    out[4 * j + 0] = static_cast<uint16_t>(acc & 0xFF);
    out[4 * j + 1] = static_cast<uint16_t>((acc >> 16) & 0xFF);
    out[4 * j + 2] = static_cast<uint16_t>((acc >> 32) & 0xFF);
    out[4 * j + 3] = static_cast<uint16_t>((acc >> 48) & 0xFF);
  }
}

void VerticalRow(const uint16_t* const* rows, const uint16_t* weights, int count, int n,
                 uint32_t* out) {
  for (int j = 0; j < n; ++j) {
    // Starts at the rounding bias, so the >> 8 below rounds to nearest.
    uint32_t lane[4] = {128, 128, 128, 128};
    for (int k = 0; k < count; ++k) {
      const uint16_t* r = rows[k] + 4 * j;
      for (int c = 0; c < 4; ++c) lane[c] += r[c] * static_cast<uint32_t>(weights[k]);
    }
    out[j] = (lane[3] >> 8) << 24 | (lane[2] >> 8) << 16 | (lane[1] >> 8) << 8 | (lane[0] >> 8);
  }
}

void WriteNormalRow(uint32_t* d, const uint32_t* v, int n, const BlendWeights& bw) {
  const Reciprocals& recip = GetReciprocals();
  for (int j = 0; j < n; ++j)
    if (v[j] >> 24) d[j] = BlendNormal(d[j], Unpremultiply(v[j], recip), bw);
}

// The plain loops read mWeights directly, so they need no prepare step and have no fused steps.
const RowKernels kPortable = {nullptr,        PremultiplyRow, HorizontalRow, VerticalRow,
                              WriteNormalRow, nullptr,        nullptr};

}  // namespace

const RowKernels& PortableKernels() { return kPortable; }

}  // namespace Kivo::raster::stretch
