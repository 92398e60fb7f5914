// Row operations of the plain blit and fill paths, vectorised where the CPU allows
// (SSE2, AVX2, AVX-512 BW; chosen by the kernel level, kernel_level.h) and bit-identical
// to the scalar formulas in blend.h. Each call reads and writes exactly pixels [0, n) of
// its rows, at any alignment; any thread.
#pragma once

#include <cstdint>

namespace Kivo::raster {

// d[i] = c for n pixels.
void FillRow(uint32_t* d, uint32_t c, int n);
// Partial-alpha source onto an opaque destination: channel' = (cd * (256 - a) >> 8) +
// (cs * a >> 8), alpha 255 (BlendOntoOpaque).
void BlendRowOntoOpaque(uint32_t* d, const uint32_t* s, int n);
// Additive, source with partial alpha: channel' = min(255, cd + (cs * As >> 8)), the
// destination alpha kept (BlendAdditiveAlpha).
void AddRowAlpha(uint32_t* d, const uint32_t* s, int n);
// AddRowAlpha for pixels that all have alpha 255: cs * 255 >> 8 is cs - 1 (0 stays 0),
// so no multiply is needed.
void AddRowAlphaOpaquePixels(uint32_t* d, const uint32_t* s, int n);
// Additive, source without partial alpha: channel' = min(255, cd + cs) where As != 0
// (BlendAdditiveOpaque).
void AddRowOpaque(uint32_t* d, const uint32_t* s, int n);

// The blend operations above at one kernel level, for loops that make many calls: take
// ActiveRowOps() once, outside the loop.
struct RowOps {
  void (*mBlendOntoOpaque)(uint32_t* d, const uint32_t* s, int n);
  void (*mAddAlpha)(uint32_t* d, const uint32_t* s, int n);
  void (*mAddAlphaOpaquePixels)(uint32_t* d, const uint32_t* s, int n);
  void (*mAddOpaque)(uint32_t* d, const uint32_t* s, int n);
};
// The operations of the level running now (ActiveKernelLevel()); static storage.
const RowOps& ActiveRowOps();

}  // namespace Kivo::raster
