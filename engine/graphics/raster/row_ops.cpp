#include "engine/graphics/raster/row_ops.h"

#include "engine/graphics/raster/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kivo::raster {

namespace {
// Saturation by min(): the same values as the 512-entry table.
struct MinTable {
  uint8_t mT[512];
  MinTable() {
    for (int i = 0; i < 512; ++i) mT[i] = static_cast<uint8_t>(i < 255 ? i : 255);
  }
};
const uint8_t* Saturation() {
  static const MinTable kTable;
  return kTable.mT;
}

#if defined(__SSE2__)
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Each pixel's alpha (16-bit lane 3 of its 4) copied to its four lanes.
inline __m128i SpreadAlpha(__m128i px16) {
  px16 = _mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_shufflehi_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3));
}
#endif
}  // namespace

void FillRow(uint32_t* d, uint32_t c, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(c));
  for (; i + 16 <= n; i += 16) {
    Store(d + i, v);
    Store(d + i + 4, v);
    Store(d + i + 8, v);
    Store(d + i + 12, v);
  }
  for (; i + 4 <= n; i += 4) Store(d + i, v);
#endif
  for (; i < n; ++i) d[i] = c;
}

void BlendRowOntoOpaque(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i), dv = Load(d + i);
    __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
    __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
    __m128i alo = SpreadAlpha(slo), ahi = SpreadAlpha(shi);
    __m128i rlo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(dlo, _mm_sub_epi16(k256, alo)), 8),
                                _mm_srli_epi16(_mm_mullo_epi16(slo, alo), 8));
    __m128i rhi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(dhi, _mm_sub_epi16(k256, ahi)), 8),
                                _mm_srli_epi16(_mm_mullo_epi16(shi, ahi), 8));
    Store(d + i, _mm_or_si128(_mm_packus_epi16(rlo, rhi), opaque));
  }
#endif
  for (; i < n; ++i) d[i] = BlendOntoOpaque(d[i], s[i]);
}

void AddRowAlpha(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i), dv = Load(d + i);
    __m128i alo = SpreadAlpha(_mm_unpacklo_epi8(sv, zero));
    __m128i ahi = SpreadAlpha(_mm_unpackhi_epi8(sv, zero));
    __m128i sc = _mm_and_si128(sv, rgb);  // alpha lane adds nothing
    __m128i plo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sc, zero), alo), 8);
    __m128i phi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sc, zero), ahi), 8);
    Store(d + i, _mm_adds_epu8(dv, _mm_packus_epi16(plo, phi)));
  }
#endif
  const uint8_t* T = Saturation();
  for (; i < n; ++i) d[i] = BlendAdditiveAlpha(d[i], s[i], T);
}

void AddRowAlphaOpaquePixels(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i one = _mm_set1_epi32(0x00010101);
  for (; i + 8 <= n; i += 8) {
    __m128i a0 = _mm_subs_epu8(_mm_and_si128(Load(s + i), rgb), one);
    __m128i a1 = _mm_subs_epu8(_mm_and_si128(Load(s + i + 4), rgb), one);
    Store(d + i, _mm_adds_epu8(Load(d + i), a0));
    Store(d + i + 4, _mm_adds_epu8(Load(d + i + 4), a1));
  }
  for (; i + 4 <= n; i += 4) {
    __m128i add = _mm_subs_epu8(_mm_and_si128(Load(s + i), rgb), one);
    Store(d + i, _mm_adds_epu8(Load(d + i), add));
  }
#endif
  const uint8_t* T = Saturation();
  for (; i < n; ++i) d[i] = BlendAdditiveAlpha(d[i], s[i], T);
}

void AddRowOpaque(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i);
    __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(sv, alpha), zero);
    __m128i add = _mm_andnot_si128(transparent, _mm_and_si128(sv, rgb));
    Store(d + i, _mm_adds_epu8(Load(d + i), add));
  }
#endif
  const uint8_t* T = Saturation();
  for (; i < n; ++i) d[i] = BlendAdditiveOpaque(d[i], s[i], T);
}

}  // namespace Kivo::raster
