// Row operations in three instruction-set versions (baseline SSE2, AVX2, AVX-512 BW),
// chosen per call by the kernel level (kernel_level.h). All give the bytes of the scalar
// formulas in blend.h. The wider versions are compiled for their instruction set
// function by function, so the rest of the program keeps the baseline.
//
// Index: [SECTION] Baseline  [SECTION] AVX2  [SECTION] AVX-512  [SECTION] Dispatch
//
// The blends multiply 8-bit channels by weights 0..256 and keep (c * w) >> 8. With the
// channel unpacked into the high byte of a 16-bit lane (c << 8), the unsigned high
// multiply gives ((c << 8) * w) >> 16 == (c * w) >> 8 exactly, with no shift.
#include "engine/graphics/raster/row_ops.h"

#include "engine/graphics/raster/blend.h"
#include "engine/graphics/raster/kernel_level.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Marks an x86 build and enables the AVX2 and AVX-512 sections and their kRowOps entries.
// Elsewhere only the baseline entry exists, and the kernel level there is always baseline, so the
// table index stays in range.
#define KIVO_ROW_OPS_X86 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers trip its own uninitialised-value warnings once inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace Kivo::raster {

namespace {
// Saturation by min(): the same values as the 512-entry table.
struct MinTable {
  // T[i] = min(i, 255); indices reach 510, the largest sum of two channels.
  uint8_t mT[512];
  MinTable() {
    for (int i = 0; i < 512; ++i) mT[i] = static_cast<uint8_t>(i < 255 ? i : 255);
  }
};
// Built once on the first call. The scalar tails use it, so they saturate exactly as the vector
// adds_epu8 does.
const uint8_t* Saturation() {
  static const MinTable kTable;
  return kTable.mT;
}

// Fills of at least this many pixels use the CPU's string store, which writes whole
// cache lines without reading them first (as memset does); below it its start-up cost
// is more than the stores it saves.
constexpr int kStringFillPixels = 512;

// [SECTION] Baseline

#if defined(__SSE2__)
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Unaligned loads and stores, so rows need no particular alignment.
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Each pixel's alpha (16-bit lane 3 of its 4) copied to its four lanes.
inline __m128i SpreadAlpha(__m128i px16) {
  // After unpacking, each 64-bit half holds one pixel as B, G, R, A in 16-bit lanes; the two
  // shuffles copy lane 3 (alpha) across its half.
  px16 = _mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_shufflehi_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

// Fills n pixels with c; n <= 0 writes nothing.
void FillRowBase(uint32_t* d, uint32_t c, int n) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (n >= kStringFillPixels) {
    size_t count = static_cast<size_t>(n);
    // rep stosl stores the 32-bit c count times from d onward and advances both registers, hence
    // the read-write operands; the memory clobber tells the compiler that the row changed.
    asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(c) : "memory");
    // The string store has written all n pixels, so the SIMD and scalar loops are skipped.
    return;
  }
#endif
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(c));
  // Four stores per step, then single stores while at least 4 pixels remain, then the last n % 4
  // pixels one by one.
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

// Blends source pixels onto a destination row taken as opaque, four pixels per SSE2 step.
void BlendRowOntoOpaqueBase(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i), dv = Load(d + i);
    // alo holds pixels 0 and 1 and ahi holds pixels 2 and 3, each with its alpha spread to all
    // four channel lanes.
    __m128i alo = SpreadAlpha(_mm_unpacklo_epi8(sv, zero));
    __m128i ahi = SpreadAlpha(_mm_unpackhi_epi8(sv, zero));
    // Unpacking with zero first puts each channel in the high byte, so mulhi gives (c * w) >> 8 as
    // in BlendOntoOpaque. The two terms sum to at most 255; for example, cd 200, cs 100 and a 128
    // give 100 + 50 = 150.
    __m128i rlo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, dv), _mm_sub_epi16(k256, alo)),
                                _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, sv), alo));
    __m128i rhi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, dv), _mm_sub_epi16(k256, ahi)),
                                _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, sv), ahi));
    // The OR overwrites the alpha lane's result, so every output pixel is opaque.
    Store(d + i, _mm_or_si128(_mm_packus_epi16(rlo, rhi), opaque));
  }
#endif
  // Scalar tail for the last n % 4 pixels, or for all of them without SSE2.
  for (; i < n; ++i) d[i] = BlendOntoOpaque(d[i], s[i]);
}

void AddRowAlphaBase(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i), dv = Load(d + i);
    __m128i alo = SpreadAlpha(_mm_unpacklo_epi8(sv, zero));
    __m128i ahi = SpreadAlpha(_mm_unpackhi_epi8(sv, zero));
    __m128i sc = _mm_and_si128(sv, rgb);  // alpha lane adds nothing
    // Each channel is multiplied by its pixel's alpha and shifted right by 8. An alpha of 0 gives
    // 0, so transparent pixels add nothing, as in the scalar form.
    __m128i plo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, sc), alo);
    __m128i phi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, sc), ahi);
    // The saturating byte add equals T[cd + x] with T = min(i, 255); the masked alpha byte adds 0,
    // so the destination alpha is kept.
    Store(d + i, _mm_adds_epu8(dv, _mm_packus_epi16(plo, phi)));
  }
#endif
  const uint8_t* T = Saturation();
  for (; i < n; ++i) d[i] = BlendAdditiveAlpha(d[i], s[i], T);
}

void AddRowAlphaOpaquePixelsBase(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i one = _mm_set1_epi32(0x00010101);
  for (; i + 8 <= n; i += 8) {
    // For alpha 255, cs * 255 >> 8 equals cs - 1, and 0 stays 0. That is a saturating subtract of
    // one (200 becomes 199). The vector steps match BlendAdditiveAlpha only for such pixels; the
    // scalar tail uses the real alpha.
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

// Additive blend that ignores partial alpha: any visible source pixel adds its full colour.
void AddRowOpaqueBase(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i sv = Load(s + i);
    // All ones for pixels whose alpha byte is 0. andnot then zeroes their colour, so they add
    // nothing, as in BlendAdditiveOpaque.
    __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(sv, alpha), zero);
    __m128i add = _mm_andnot_si128(transparent, _mm_and_si128(sv, rgb));
    Store(d + i, _mm_adds_epu8(Load(d + i), add));
  }
#endif
  const uint8_t* T = Saturation();
  for (; i < n; ++i) d[i] = BlendAdditiveOpaque(d[i], s[i], T);
}

#ifdef KIVO_ROW_OPS_X86

// [SECTION] AVX2: 8 pixels per step; the last n % 8 go through the baseline.

#define KIVO_AVX2 __attribute__((target("avx2")))

// A pshufb index with the high bit set writes a zero byte.
constexpr int8_t Z = -128;  // pshufb: write zero

KIVO_AVX2 inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
KIVO_AVX2 inline void Store8(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// Alpha of pixels 0, 1 (lo) or 2, 3 (hi) of each 128-bit half in all four 16-bit lanes
// of the pixel, in the order unpacklo/unpackhi_epi8 put the channels.
KIVO_AVX2 inline __m256i AlphaLo8(__m256i v) {
  // pshufb works within each 128-bit half. Bytes 3 and 7 are the alphas of that half's pixels 0
  // and 1, each copied to the low byte of four 16-bit lanes with a zero high byte.
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3,
                                                 Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z));
}
// Bytes 11 and 15 are the alphas of pixels 2 and 3 of each half.
KIVO_AVX2 inline __m256i AlphaHi8(__m256i v) {
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z,
                                                 15, Z, 11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z,
                                                 15, Z, 15, Z));
}

// AVX2 unpack and pack both work per 128-bit half, so after unpacking and packing the eight pixels
// come back in their original order.
KIVO_AVX2 void BlendRowOntoOpaqueAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k256 = _mm256_set1_epi16(256);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i), dv = Load8(d + i);
    const __m256i alo = AlphaLo8(sv), ahi = AlphaHi8(sv);
    const __m256i rlo =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, dv), _mm256_sub_epi16(k256, alo)),
                         _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, sv), alo));
    const __m256i rhi =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, dv), _mm256_sub_epi16(k256, ahi)),
                         _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, sv), ahi));
    Store8(d + i, _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), opaque));
  }
  if (i < n) BlendRowOntoOpaqueBase(d + i, s + i, n - i);
}

KIVO_AVX2 void AddRowAlphaAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    const __m256i sc = _mm256_and_si256(sv, rgb);  // alpha lane adds nothing
    const __m256i plo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, sc), AlphaLo8(sv));
    const __m256i phi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, sc), AlphaHi8(sv));
    Store8(d + i, _mm256_adds_epu8(Load8(d + i), _mm256_packus_epi16(plo, phi)));
  }
  if (i < n) AddRowAlphaBase(d + i, s + i, n - i);
}

KIVO_AVX2 void AddRowAlphaOpaquePixelsAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i one = _mm256_set1_epi32(0x00010101);
  int i = 0;
  // Two vectors (16 pixels) per step, then one vector of 8, then the baseline for the rest; the
  // same alpha-255 rule as the baseline applies.
  for (; i + 16 <= n; i += 16) {
    const __m256i a0 = _mm256_subs_epu8(_mm256_and_si256(Load8(s + i), rgb), one);
    const __m256i a1 = _mm256_subs_epu8(_mm256_and_si256(Load8(s + i + 8), rgb), one);
    Store8(d + i, _mm256_adds_epu8(Load8(d + i), a0));
    Store8(d + i + 8, _mm256_adds_epu8(Load8(d + i + 8), a1));
  }
  for (; i + 8 <= n; i += 8)
    Store8(d + i, _mm256_adds_epu8(Load8(d + i), _mm256_subs_epu8(_mm256_and_si256(Load8(s + i), rgb), one)));
  if (i < n) AddRowAlphaOpaquePixelsBase(d + i, s + i, n - i);
}

KIVO_AVX2 void AddRowOpaqueAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    // Per-pixel mask of transparent sources, as in the baseline.
    const __m256i transparent = _mm256_cmpeq_epi32(_mm256_and_si256(sv, alpha), zero);
    const __m256i add = _mm256_andnot_si256(transparent, _mm256_and_si256(sv, rgb));
    Store8(d + i, _mm256_adds_epu8(Load8(d + i), add));
  }
  if (i < n) AddRowOpaqueBase(d + i, s + i, n - i);
}

// [SECTION] AVX-512: 16 pixels per step; the last n % 16 with masked loads and stores
// (nothing outside [0, n) is read or written).

#define KIVO_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

KIVO_AVX512 inline __mmask16 Head(int count) {
  // Sets the low count bits, so count 5 gives 0x1F; 16 or more selects all lanes.
  return static_cast<__mmask16>(count >= 16 ? 0xFFFF : (1u << count) - 1);
}
// See AlphaLo8/AlphaHi8, for each of the four 128-bit lanes.
KIVO_AVX512 inline __m512i AlphaLo16(__m512i v) {
  // Broadcasting the 128-bit pattern repeats the AlphaLo8 selection in each of the four 128-bit
  // lanes, where the AVX-512 unpacks also work.
  return _mm512_shuffle_epi8(
      v, _mm512_broadcast_i32x4(_mm_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z)));
}
KIVO_AVX512 inline __m512i AlphaHi16(__m512i v) {
  return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15,
                                                                       Z, 15, Z, 15, Z, 15, Z)));
}

KIVO_AVX512 inline __m512i BlendOntoOpaque16(__m512i dv, __m512i sv) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i k256 = _mm512_set1_epi16(256);
  const __m512i alo = AlphaLo16(sv), ahi = AlphaHi16(sv);
  const __m512i rlo =
      _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, dv), _mm512_sub_epi16(k256, alo)),
                       _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, sv), alo));
  const __m512i rhi =
      _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, dv), _mm512_sub_epi16(k256, ahi)),
                       _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, sv), ahi));
  // The unpack and pack keep the same lane-local order as the AVX2 version; the OR forces alpha to
  // 255.
  return _mm512_or_si512(_mm512_packus_epi16(rlo, rhi),
                         _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
}

KIVO_AVX512 void BlendRowOntoOpaqueAvx512(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16)
    _mm512_storeu_si512(d + i, BlendOntoOpaque16(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s + i)));
  if (i < n) {
    // Masked tail: maskz loads zero the inactive lanes without touching their memory, the math
    // runs on all 16 lanes, and the masked store writes back only the first n - i pixels.
    const __mmask16 m = Head(n - i);
    _mm512_mask_storeu_epi32(d + i, m,
                             BlendOntoOpaque16(_mm512_maskz_loadu_epi32(m, d + i),
                                               _mm512_maskz_loadu_epi32(m, s + i)));
  }
}

KIVO_AVX512 inline __m512i AddAlpha16(__m512i dv, __m512i sv) {
  const __m512i zero = _mm512_setzero_si512();
  // Masks the alpha byte out of the source so that the destination alpha is kept, as in
  // AddRowAlphaBase.
  const __m512i sc = _mm512_and_si512(sv, _mm512_set1_epi32(0x00FFFFFF));
  const __m512i plo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, sc), AlphaLo16(sv));
  const __m512i phi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, sc), AlphaHi16(sv));
  return _mm512_adds_epu8(dv, _mm512_packus_epi16(plo, phi));
}

KIVO_AVX512 void AddRowAlphaAvx512(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16)
    _mm512_storeu_si512(d + i, AddAlpha16(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s + i)));
  if (i < n) {
    const __mmask16 m = Head(n - i);
    _mm512_mask_storeu_epi32(
        d + i, m, AddAlpha16(_mm512_maskz_loadu_epi32(m, d + i), _mm512_maskz_loadu_epi32(m, s + i)));
  }
}

// Vector step of AddRowAlphaOpaquePixelsBase, under the same alpha-255 rule.
KIVO_AVX512 inline __m512i AddOpaquePixels16(__m512i dv, __m512i sv) {
  return _mm512_adds_epu8(dv, _mm512_subs_epu8(_mm512_and_si512(sv, _mm512_set1_epi32(0x00FFFFFF)),
                                               _mm512_set1_epi32(0x00010101)));
}

KIVO_AVX512 void AddRowAlphaOpaquePixelsAvx512(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
  // Two independent vectors (32 pixels) per step, then masked 16-pixel steps.
  for (; i + 32 <= n; i += 32) {
    const __m512i r0 = AddOpaquePixels16(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s + i));
    const __m512i r1 =
        AddOpaquePixels16(_mm512_loadu_si512(d + i + 16), _mm512_loadu_si512(s + i + 16));
    _mm512_storeu_si512(d + i, r0);
    _mm512_storeu_si512(d + i + 16, r1);
  }
  // Runs while pixels remain; Head(n - i) gives a full mask on every step except a partial last
  // one.
  for (; i < n; i += 16) {
    const __mmask16 m = Head(n - i);
    _mm512_mask_storeu_epi32(d + i, m,
                             AddOpaquePixels16(_mm512_maskz_loadu_epi32(m, d + i),
                                               _mm512_maskz_loadu_epi32(m, s + i)));
  }
}

KIVO_AVX512 inline __m512i AddOpaque16(__m512i dv, __m512i sv) {
  // Sets a bit for each pixel whose alpha byte is not zero; maskz_and zeroes the colour of the
  // others, so transparent pixels add nothing.
  const __mmask16 visible =
      _mm512_test_epi32_mask(sv, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm512_adds_epu8(dv, _mm512_maskz_and_epi32(visible, sv, _mm512_set1_epi32(0x00FFFFFF)));
}

KIVO_AVX512 void AddRowOpaqueAvx512(uint32_t* d, const uint32_t* s, int n) {
  // Every step is masked; all but the last get a full mask from Head.
  for (int i = 0; i < n; i += 16) {
    const __mmask16 m = Head(n - i);
    _mm512_mask_storeu_epi32(
        d + i, m, AddOpaque16(_mm512_maskz_loadu_epi32(m, d + i), _mm512_maskz_loadu_epi32(m, s + i)));
  }
}

#endif  // KIVO_ROW_OPS_X86

// [SECTION] Dispatch

const RowOps kRowOps[] = {
    {BlendRowOntoOpaqueBase, AddRowAlphaBase, AddRowAlphaOpaquePixelsBase, AddRowOpaqueBase},
#ifdef KIVO_ROW_OPS_X86
    {BlendRowOntoOpaqueAvx2, AddRowAlphaAvx2, AddRowAlphaOpaquePixelsAvx2, AddRowOpaqueAvx2},
    {BlendRowOntoOpaqueAvx512, AddRowAlphaAvx512, AddRowAlphaOpaquePixelsAvx512,
     AddRowOpaqueAvx512},
#endif
};

}  // namespace

// Indexes the table by the current level. The level is read on every call, so a new limit takes
// effect on the next row, while a running call keeps the kernels it picked.
const RowOps& ActiveRowOps() { return kRowOps[static_cast<int>(ActiveKernelLevel())]; }

// Fills are bound by store bandwidth, which wider registers do not raise: one version.
void FillRow(uint32_t* d, uint32_t c, int n) { FillRowBase(d, c, n); }

// Each entry point below runs one row through the active level's kernel; every level gives the
// same bytes.
void BlendRowOntoOpaque(uint32_t* d, const uint32_t* s, int n) { ActiveRowOps().mBlendOntoOpaque(d, s, n); }

// The source alpha weights each channel, and the destination alpha is kept.
void AddRowAlpha(uint32_t* d, const uint32_t* s, int n) { ActiveRowOps().mAddAlpha(d, s, n); }

// Gives AddRowAlpha's bytes when every source pixel has alpha 255; the vector steps rely on that.
void AddRowAlphaOpaquePixels(uint32_t* d, const uint32_t* s, int n) {
  ActiveRowOps().mAddAlphaOpaquePixels(d, s, n);
}

// Adds the full colour for any nonzero source alpha; pixels with alpha 0 add nothing.
void AddRowOpaque(uint32_t* d, const uint32_t* s, int n) { ActiveRowOps().mAddOpaque(d, s, n); }

}  // namespace Kivo::raster
