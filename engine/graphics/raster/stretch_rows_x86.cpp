// AVX2 and AVX-512 row kernels of the filtered stretch, bit-identical to the portable
// ones (stretch_rows.cpp). Compiled for their instruction set function by function and
// chosen at run time, so the rest of the program keeps the baseline instruction set.
#include "engine/graphics/raster/stretch_filter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KIVO_STRETCH_AVX2 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers trip its own uninitialised-value warnings once inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace Kivo::raster::stretch {

#ifdef KIVO_STRETCH_AVX2
namespace {

#define KIVO_AVX2 __attribute__((target("avx2")))

constexpr int8_t Z = -128;  // pshufb: write zero

// 8 premultiplied pixels; blocks of only opaque and transparent pixels are copied with
// the transparent ones cleared, others go through (c * a + 127) / 255 with
// x / 255 == (x * 0x8081) >> 23 (exact for every x < 65536).
KIVO_AVX2 inline __m256i Premultiply8(__m256i v) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_and_si256(v, alphaMask);
  const __m256i transparent = _mm256_cmpeq_epi32(a, zero);
  const __m256i opaque = _mm256_cmpeq_epi32(a, alphaMask);
  if (_mm256_movemask_epi8(_mm256_or_si256(transparent, opaque)) == -1)
    return _mm256_andnot_si256(transparent, v);
  // 16-bit lanes (a0 x4, a1 x4) from pixels 0,1 and 2,3 of each 128-bit half.
  const __m256i spreadLo = _mm256_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3, Z, 3,
                                            Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z);
  const __m256i spreadHi = _mm256_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z,
                                            11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z);
  // The alpha lane is multiplied by 255, so (a * 255 + 127) / 255 keeps it.
  const __m256i alphaLane = _mm256_set1_epi64x(0x00FF000000000000ll);
  const __m256i k127 = _mm256_set1_epi16(127);
  const __m256i kDiv = _mm256_set1_epi16(static_cast<short>(0x8081));
  __m256i lo = _mm256_unpacklo_epi8(v, zero), hi = _mm256_unpackhi_epi8(v, zero);
  __m256i mlo = _mm256_or_si256(_mm256_shuffle_epi8(v, spreadLo), alphaLane);
  __m256i mhi = _mm256_or_si256(_mm256_shuffle_epi8(v, spreadHi), alphaLane);
  lo = _mm256_add_epi16(_mm256_mullo_epi16(lo, mlo), k127);
  hi = _mm256_add_epi16(_mm256_mullo_epi16(hi, mhi), k127);
  lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, kDiv), 7);
  hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, kDiv), 7);
  return _mm256_packus_epi16(lo, hi);
}

KIVO_AVX2 void PremultiplyRow(const uint32_t* s, uint32_t* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        Premultiply8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
  for (; i < n; ++i) out[i] = Premultiply(s[i]);
}

// Output order of the 8 elements of a window block: unpacking the low and high bytes
// of each 128-bit half then gives outputs 0..3 and 4..7 in order.
constexpr int kWindowOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// Two layouts. Window blocks: 8 outputs whose taps all lie within 16 pixels from
// mBlockBase[b] gather each tap with two permutes (mBlockPerm: per tap 8 pixel offsets
// 0..15 in kWindowOrder) and weight it in 16-bit lanes (mBlockWeights: per tap 32
// int16, outputs 0..7 times 4 lanes). Other blocks (mBlockBase[b] = -1) use pair
// vectors: per output and tap pair 8 int16 (w0, w1) x 4 for _mm256_madd_epi16 on the
// lanes (b0, b1, g0, g1, r0, r1, a0, a1) of two neighbouring pixels, stored per four
// outputs j..j+3 in the order j, j+2, j+1, j+3.
void PreparePairWeights(HorizontalPlan& plan) {
  const int taps = plan.mTaps, pairs = taps / 2;
  plan.mPairWeights.assign(static_cast<size_t>(plan.mOutCount) * pairs * 8, 0);
  static const int kPairOrder[4] = {0, 2, 1, 3};
  for (int b = 0; b < plan.mOutCount / 4; ++b)
    for (int q = 0; q < pairs; ++q)
      for (int slot = 0; slot < 4; ++slot) {
        int j = 4 * b + kPairOrder[slot];
        const uint16_t* w = plan.mWeights.data() + static_cast<size_t>(j) * taps + 2 * q;
        int16_t* dst =
            plan.mPairWeights.data() + ((static_cast<size_t>(b) * pairs + q) * 4 + slot) * 8;
        for (int c = 0; c < 4; ++c) {
          dst[2 * c] = static_cast<int16_t>(w[0]);
          dst[2 * c + 1] = static_cast<int16_t>(w[1]);
        }
      }
}

// Window blocks of `width` outputs (8 or 16) whose taps lie within 2 * width pixels
// from mBlockBase[b]; order gives the output of each gathered element.
void PrepareWindows(HorizontalPlan& plan, int width, const int* order) {
  const int taps = plan.mTaps, blocks = plan.mOutCount / width;
  plan.mBlockBase.assign(blocks, -1);
  plan.mBlockPerm.assign(static_cast<size_t>(blocks) * taps * width, 0);
  plan.mBlockWeights.assign(static_cast<size_t>(blocks) * taps * width * 4, 0);
  for (int b = 0; b < blocks; ++b) {
    const int32_t* index = plan.mIndex.data() + width * b;
    int lo = index[0], hi = index[0];
    for (int e = 1; e < width; ++e) {
      lo = std::min(lo, index[e]);
      hi = std::max(hi, index[e]);
    }
    if (hi + taps - lo > 2 * width) continue;
    plan.mBlockBase[b] = lo;
    for (int k = 0; k < taps; ++k) {
      int32_t* perm = plan.mBlockPerm.data() + (static_cast<size_t>(b) * taps + k) * width;
      int16_t* w = plan.mBlockWeights.data() + (static_cast<size_t>(b) * taps + k) * width * 4;
      for (int e = 0; e < width; ++e) {
        perm[e] = index[order[e]] + k - lo;
        const uint16_t weight = plan.mWeights[static_cast<size_t>(width * b + e) * taps + k];
        for (int c = 0; c < 4; ++c) w[4 * e + c] = static_cast<int16_t>(weight);
      }
    }
  }
}

// Premultiplying inside the windows pays when they barely overlap (shrinking or close
// to 1:1): at most 1.5 premultiplied pixels per source pixel, and no pair blocks.
void DecideFused(HorizontalPlan& plan, int width) {
  int span = 0;
  for (int32_t base : plan.mBlockBase) {
    if (base < 0) return;
    span += 2 * width;
  }
  int cols = 0;
  for (int j = 0; j < plan.mOutCount; ++j) cols = std::max(cols, plan.mIndex[j] + 1);
  plan.mFused = 2 * span <= 3 * cols;
}

void PrepareBlocks(HorizontalPlan& plan) {
  plan.mFused = false;
  PreparePairWeights(plan);
  PrepareWindows(plan, 8, kWindowOrder);
  DecideFused(plan, 8);
  const int blocks = plan.mOutCount / 8;
  plan.mBlockHalving.assign(blocks, 0);
  if (plan.mTaps != 2) return;
  for (int b = 0; b < blocks; ++b) {
    const int32_t* index = plan.mIndex.data() + 8 * b;
    bool halving = plan.mBlockBase[b] == index[0];
    for (int e = 1; e < 8 && halving; ++e) halving = index[e] == index[0] + 2 * e;
    plan.mBlockHalving[b] = halving ? 1 : 0;
  }
}

KIVO_AVX2 inline __m256i LoadPair(const uint32_t* lo, const uint32_t* hi) {
  __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo));
  __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Four outputs j..j+3 from pair vectors; kPairs > 0: that many tap pairs (unrolled),
// 0: taps / 2.
template <int kPairs>
KIVO_AVX2 inline void HorizontalPairs(const int32_t* index, const __m256i* w, int taps,
                                      const uint32_t* pre, uint16_t* out) {
  const int pairs = kPairs > 0 ? kPairs : taps / 2;
  const __m256i interleave = _mm256_setr_epi8(0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z, 0, Z,
                                              4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z);
  const uint32_t* p0 = pre + index[0];
  const uint32_t* p1 = pre + index[1];
  const uint32_t* p2 = pre + index[2];
  const uint32_t* p3 = pre + index[3];
  __m256i accA = _mm256_set1_epi32(128), accB = _mm256_set1_epi32(128);
  for (int q = 0; q < pairs; ++q) {
    __m256i a = _mm256_shuffle_epi8(LoadPair(p0 + 2 * q, p2 + 2 * q), interleave);
    __m256i b = _mm256_shuffle_epi8(LoadPair(p1 + 2 * q, p3 + 2 * q), interleave);
    accA = _mm256_add_epi32(accA, _mm256_madd_epi16(a, _mm256_loadu_si256(w + 2 * q)));
    accB = _mm256_add_epi32(accB, _mm256_madd_epi16(b, _mm256_loadu_si256(w + 2 * q + 1)));
  }
  // Halves: (j, j+1) and (j+2, j+3).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_packus_epi32(_mm256_srli_epi32(accA, 8), _mm256_srli_epi32(accB, 8)));
}

// Outputs j..j+3 of a halving block from the 8 premultiplied pixels v (pairs in order):
// each 128-bit half holds the pairs of two outputs, interleaved per channel for
// _mm256_madd_epi16 with the pair weights w (layout of PreparePairWeights).
KIVO_AVX2 inline void HalvingQuad(__m256i v, const __m256i* w, uint16_t* out) {
  const __m256i first = _mm256_setr_epi8(0, Z, 4, Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z, 0, Z, 4,
                                         Z, 1, Z, 5, Z, 2, Z, 6, Z, 3, Z, 7, Z);
  const __m256i second = _mm256_setr_epi8(8, Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z, 8,
                                          Z, 12, Z, 9, Z, 13, Z, 10, Z, 14, Z, 11, Z, 15, Z);
  const __m256i k128 = _mm256_set1_epi32(128);
  // accA: outputs j, j+2; accB: j+1, j+3; packed halves (j, j+1) and (j+2, j+3).
  const __m256i accA = _mm256_add_epi32(
      k128, _mm256_madd_epi16(_mm256_shuffle_epi8(v, first), _mm256_loadu_si256(w)));
  const __m256i accB = _mm256_add_epi32(
      k128, _mm256_madd_epi16(_mm256_shuffle_epi8(v, second), _mm256_loadu_si256(w + 1)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_packus_epi32(_mm256_srli_epi32(accA, 8), _mm256_srli_epi32(accB, 8)));
}

template <int kTaps>
KIVO_AVX2 void HorizontalBlocks(const HorizontalPlan& plan, const uint32_t* pre, uint16_t* out) {
  const int taps = kTaps > 0 ? kTaps : plan.mTaps, pairs = taps / 2;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i* perm = reinterpret_cast<const __m256i*>(plan.mBlockPerm.data());
  const __m256i* weights = reinterpret_cast<const __m256i*>(plan.mBlockWeights.data());
  const __m256i* pairWeights = reinterpret_cast<const __m256i*>(plan.mPairWeights.data());
  const int blocks = plan.mOutCount / 8;
  for (int b = 0; b < blocks; ++b, perm += taps, weights += 2 * taps, pairWeights += 4 * pairs) {
    const int base = plan.mBlockBase[b];
    uint16_t* o = out + 32 * b;
    if (base < 0) {
      const int32_t* index = plan.mIndex.data() + 8 * b;
      HorizontalPairs<kTaps / 2>(index, pairWeights, taps, pre, o);
      HorizontalPairs<kTaps / 2>(index + 4, pairWeights + 2 * pairs, taps, pre, o + 16);
      continue;
    }
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre + base));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre + base + 8));
    if (kTaps == 2 && plan.mBlockHalving[b]) {
      HalvingQuad(lo, pairWeights, o);
      HalvingQuad(hi, pairWeights + 2, o + 16);
      continue;
    }
    __m256i acc0 = k128, acc1 = k128;
    for (int k = 0; k < taps; ++k) {
      const __m256i p = _mm256_loadu_si256(perm + k);
      const __m256i px =
          _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, p), _mm256_permutevar8x32_epi32(hi, p),
                             _mm256_cmpgt_epi32(p, seven));
      acc0 = _mm256_add_epi16(acc0, _mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero),
                                                       _mm256_loadu_si256(weights + 2 * k)));
      acc1 = _mm256_add_epi16(acc1, _mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero),
                                                       _mm256_loadu_si256(weights + 2 * k + 1)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_srli_epi16(acc0, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_srli_epi16(acc1, 8));
  }
}

// Pixels [0, count) of 8 from p (masked: nothing is read past the row).
KIVO_AVX2 inline __m256i LoadRowPart(const uint32_t* p, int count) {
  if (count >= 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i mask =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}

// Premultiply and horizontal pass in one for plans of window blocks only: each window's
// 16 source pixels are read and premultiplied in registers.
template <int kTaps>
KIVO_AVX2 void PremultiplyHorizontalBlocks(const HorizontalPlan& plan, const uint32_t* src,
                                           int cols, uint16_t* out) {
  const int taps = kTaps > 0 ? kTaps : plan.mTaps;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i* perm = reinterpret_cast<const __m256i*>(plan.mBlockPerm.data());
  const __m256i* weights = reinterpret_cast<const __m256i*>(plan.mBlockWeights.data());
  const __m256i* pairWeights = reinterpret_cast<const __m256i*>(plan.mPairWeights.data());
  const int blocks = plan.mOutCount / 8;
  for (int b = 0; b < blocks; ++b, perm += taps, weights += 2 * taps, pairWeights += 2 * taps) {
    const int base = plan.mBlockBase[b];
    const __m256i lo = Premultiply8(LoadRowPart(src + base, cols - base));
    const __m256i hi = Premultiply8(LoadRowPart(src + base + 8, cols - base - 8));
    if (kTaps == 2 && plan.mBlockHalving[b]) {
      uint16_t* o = out + 32 * b;
      HalvingQuad(lo, pairWeights, o);
      HalvingQuad(hi, pairWeights + 2, o + 16);
      continue;
    }
    __m256i acc0 = k128, acc1 = k128;
    for (int k = 0; k < taps; ++k) {
      const __m256i p = _mm256_loadu_si256(perm + k);
      const __m256i px = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, p),
                                            _mm256_permutevar8x32_epi32(hi, p),
                                            _mm256_cmpgt_epi32(p, seven));
      acc0 = _mm256_add_epi16(acc0, _mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero),
                                                       _mm256_loadu_si256(weights + 2 * k)));
      acc1 = _mm256_add_epi16(acc1, _mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero),
                                                       _mm256_loadu_si256(weights + 2 * k + 1)));
    }
    uint16_t* o = out + 32 * b;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_srli_epi16(acc0, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_srli_epi16(acc1, 8));
  }
}

KIVO_AVX2 void PremultiplyHorizontalRow(const HorizontalPlan& plan, const uint32_t* src, int cols,
                                        uint16_t* out) {
  switch (plan.mTaps) {
    case 2: PremultiplyHorizontalBlocks<2>(plan, src, cols, out); break;
    case 4: PremultiplyHorizontalBlocks<4>(plan, src, cols, out); break;
    default: PremultiplyHorizontalBlocks<0>(plan, src, cols, out); break;
  }
}

KIVO_AVX2 void HorizontalRow(const HorizontalPlan& plan, const uint32_t* pre, uint16_t* out) {
  switch (plan.mTaps) {
    case 2:
      HorizontalBlocks<2>(plan, pre, out);
      break;
    case 4:
      HorizontalBlocks<4>(plan, pre, out);
      break;
    default:
      HorizontalBlocks<0>(plan, pre, out);
      break;
  }
}

// kCount > 0: that many rows (unrolled); 0: count.
template <int kCount>
KIVO_AVX2 void VerticalRows(const uint16_t* const* rows, const uint16_t* weights, int countIn,
                            int n, uint32_t* out) {
  const int count = kCount > 0 ? kCount : countIn;
  const __m256i k128 = _mm256_set1_epi16(128);
  for (int j = 0; j < n; j += 8) {
    __m256i acc0 = k128, acc1 = k128;
    for (int k = 0; k < count; ++k) {
      const __m256i wk = _mm256_set1_epi16(static_cast<short>(weights[k]));
      const __m256i* r = reinterpret_cast<const __m256i*>(rows[k] + 4 * j);
      acc0 = _mm256_add_epi16(acc0, _mm256_mullo_epi16(_mm256_loadu_si256(r), wk));
      acc1 = _mm256_add_epi16(acc1, _mm256_mullo_epi16(_mm256_loadu_si256(r + 1), wk));
    }
    __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(acc0, 8), _mm256_srli_epi16(acc1, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
}

KIVO_AVX2 void VerticalRow(const uint16_t* const* rows, const uint16_t* weights, int count, int n,
                           uint32_t* out) {
  switch (count) {
    case 1: VerticalRows<1>(rows, weights, count, n, out); break;
    case 2: VerticalRows<2>(rows, weights, count, n, out); break;
    default: VerticalRows<0>(rows, weights, count, n, out); break;
  }
}

// One channel per 32-bit lane: min(255, (c * m + 32768) >> 16).
KIVO_AVX2 inline __m256i Unpremultiply8(__m256i c, __m256i m) {
  c = _mm256_add_epi32(_mm256_mullo_epi32(c, m), _mm256_set1_epi32(32768));
  return _mm256_min_epi32(_mm256_srli_epi32(c, 16), _mm256_set1_epi32(255));
}

// One channel per 32-bit lane: (cd * (256 - w) + cs * w) >> 8. Products and sums stay
// below 65536, so 16-bit multiplies are exact.
KIVO_AVX2 inline __m256i Mix8(__m256i cd, __m256i cs, __m256i w, __m256i iw) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi16(cd, iw), _mm256_mullo_epi16(cs, w)),
                           8);
}

// Eight premultiplied pixels (in s, and in memory at v) written to d with the normal
// blend: transparent blocks are skipped and opaque ones copied (weight 256); mixed
// blocks over an opaque destination are unpremultiplied and blended in 32-bit lanes
// (A' = 255, w = a * 256 / 255); the rest take the scalar formulas.
KIVO_AVX2 inline void WriteNormal8(uint32_t* d, __m256i s, const uint32_t* v,
                                   const Reciprocals& recip, const BlendWeights& bw) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  if (_mm256_testz_si256(s, alphaMask)) return;
  __m256i* dp = reinterpret_cast<__m256i*>(d);
  __m256i sa = _mm256_and_si256(s, alphaMask);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaMask)) == -1) {
    _mm256_storeu_si256(dp, s);
    return;
  }
  __m256i dv = _mm256_loadu_si256(dp);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(dv, alphaMask), alphaMask)) != -1) {
    for (int k = 0; k < 8; ++k)
      if (v[k] >> 24) d[k] = BlendNormal(d[k], Unpremultiply(v[k], recip), bw);
    return;
  }
  __m256i a = _mm256_srli_epi32(s, 24);
  // a = 255 gives 65536: identity
  __m256i m = _mm256_i32gather_epi32(reinterpret_cast<const int*>(recip.mValue), a, 4);
  __m256i sr = Unpremultiply8(_mm256_and_si256(_mm256_srli_epi32(s, 16), byteMask), m);
  __m256i sg = Unpremultiply8(_mm256_and_si256(_mm256_srli_epi32(s, 8), byteMask), m);
  __m256i sb = Unpremultiply8(_mm256_and_si256(s, byteMask), m);
  __m256i w = _mm256_sub_epi32(a, _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));  // 255 -> 256
  __m256i iw = _mm256_sub_epi32(_mm256_set1_epi32(256), w);
  __m256i r = Mix8(_mm256_and_si256(_mm256_srli_epi32(dv, 16), byteMask), sr, w, iw);
  __m256i g = Mix8(_mm256_and_si256(_mm256_srli_epi32(dv, 8), byteMask), sg, w, iw);
  __m256i b = Mix8(_mm256_and_si256(dv, byteMask), sb, w, iw);
  __m256i result = _mm256_or_si256(_mm256_or_si256(alphaMask, _mm256_slli_epi32(r, 16)),
                                   _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
  __m256i transparent = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
  _mm256_storeu_si256(dp, _mm256_blendv_epi8(result, dv, transparent));
}

KIVO_AVX2 void WriteNormalRow(uint32_t* d, const uint32_t* v, int n, const BlendWeights& bw) {
  const Reciprocals& recip = GetReciprocals();
  int j = 0;
  for (; j + 8 <= n; j += 8)
    WriteNormal8(d + j, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + j)), v + j, recip,
                 bw);
  for (; j < n; ++j)
    if (v[j] >> 24) d[j] = BlendNormal(d[j], Unpremultiply(v[j], recip), bw);
}

// VerticalRows and WriteNormalRow in one pass, 8 pixels at a time, without the line
// buffer. kCount > 0: that many rows (unrolled); 0: count.
template <int kCount>
KIVO_AVX2 void VerticalWriteNormalRows(const uint16_t* const* rows, const uint16_t* weights,
                                       int countIn, int n, uint32_t* d, const BlendWeights& bw) {
  const int count = kCount > 0 ? kCount : countIn;
  const Reciprocals& recip = GetReciprocals();
  const __m256i k128 = _mm256_set1_epi16(128);
  alignas(32) uint32_t block[8];
  for (int j = 0; j < n; j += 8) {
    __m256i acc0 = k128, acc1 = k128;
    for (int k = 0; k < count; ++k) {
      const __m256i wk = _mm256_set1_epi16(static_cast<short>(weights[k]));
      const __m256i* r = reinterpret_cast<const __m256i*>(rows[k] + 4 * j);
      acc0 = _mm256_add_epi16(acc0, _mm256_mullo_epi16(_mm256_loadu_si256(r), wk));
      acc1 = _mm256_add_epi16(acc1, _mm256_mullo_epi16(_mm256_loadu_si256(r + 1), wk));
    }
    const __m256i s = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srli_epi16(acc0, 8), _mm256_srli_epi16(acc1, 8)),
        _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(block), s);
    if (n - j >= 8) {
      WriteNormal8(d + j, s, block, recip, bw);
    } else {
      for (int k = 0; k < n - j; ++k)
        if (block[k] >> 24) d[j + k] = BlendNormal(d[j + k], Unpremultiply(block[k], recip), bw);
    }
  }
}

KIVO_AVX2 void VerticalWriteNormal(const uint16_t* const* rows, const uint16_t* weights, int count,
                                   int n, uint32_t* d, const BlendWeights& bw) {
  switch (count) {
    case 1: VerticalWriteNormalRows<1>(rows, weights, count, n, d, bw); break;
    case 2: VerticalWriteNormalRows<2>(rows, weights, count, n, d, bw); break;
    default: VerticalWriteNormalRows<0>(rows, weights, count, n, d, bw); break;
  }
}

const RowKernels kAvx2 = {PrepareBlocks,  PremultiplyRow,      HorizontalRow,           VerticalRow,
                          WriteNormalRow, VerticalWriteNormal, PremultiplyHorizontalRow};

// [SECTION] AVX-512: premultiply and horizontal pass 16 pixels wide; the vertical pass
// and the write are the AVX2 ones.

#define KIVO_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// 16 pixels premultiplied (see PremultiplyRow).
KIVO_AVX512 inline __m512i Premultiply16(__m512i v) {
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i a = _mm512_and_si512(v, alphaMask);
  const __mmask16 transparent = _mm512_cmpeq_epi32_mask(a, zero);
  const __mmask16 opaque = _mm512_cmpeq_epi32_mask(a, alphaMask);
  if (static_cast<__mmask16>(transparent | opaque) == 0xFFFF)
    return _mm512_maskz_mov_epi32(static_cast<__mmask16>(~transparent), v);
  // The AVX2 shuffle patterns, repeated for each 128-bit lane.
  alignas(64) static const int8_t kSpread[2][64] = {
      {3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3, Z, 3, Z, 3, Z,
       3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z,
       7, Z, 7, Z, 3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z},
      {11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z, 11, Z, 11, Z, 11, Z,
       11, Z, 15, Z, 15, Z, 15, Z, 15, Z, 11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z,
       15, Z, 15, Z, 11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z}};
  const __m512i alphaLane = _mm512_set1_epi64(0x00FF000000000000ll);
  const __m512i k127 = _mm512_set1_epi16(127);
  const __m512i kDiv = _mm512_set1_epi16(static_cast<short>(0x8081));
  __m512i lo = _mm512_unpacklo_epi8(v, zero), hi = _mm512_unpackhi_epi8(v, zero);
  __m512i mlo = _mm512_or_si512(_mm512_shuffle_epi8(v, _mm512_load_si512(kSpread[0])), alphaLane);
  __m512i mhi = _mm512_or_si512(_mm512_shuffle_epi8(v, _mm512_load_si512(kSpread[1])), alphaLane);
  lo = _mm512_add_epi16(_mm512_mullo_epi16(lo, mlo), k127);
  hi = _mm512_add_epi16(_mm512_mullo_epi16(hi, mhi), k127);
  lo = _mm512_srli_epi16(_mm512_mulhi_epu16(lo, kDiv), 7);
  hi = _mm512_srli_epi16(_mm512_mulhi_epu16(hi, kDiv), 7);
  return _mm512_packus_epi16(lo, hi);
}

KIVO_AVX512 void PremultiplyRow16(const uint32_t* s, uint32_t* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16)
    _mm512_storeu_si512(out + i, Premultiply16(_mm512_loadu_si512(s + i)));
  for (; i < n; ++i) out[i] = Premultiply(s[i]);
}

// Output order of the 16 elements of a 16-wide window block: the low and high bytes
// of the four 128-bit lanes unpack to outputs 0..7 and 8..15 in order.
constexpr int kWindowOrder16[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

void PrepareBlocks16(HorizontalPlan& plan) {
  plan.mFused = false;
  PreparePairWeights(plan);
  PrepareWindows(plan, 16, kWindowOrder16);
  DecideFused(plan, 16);
}

// 16 outputs per block; a window of 32 pixels is gathered per tap with one
// two-register permute. Blocks whose taps spread wider use the pair vectors.
template <int kTaps>
KIVO_AVX512 void HorizontalBlocks16(const HorizontalPlan& plan, const uint32_t* pre,
                                    uint16_t* out) {
  const int taps = kTaps > 0 ? kTaps : plan.mTaps, pairs = taps / 2;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i k128 = _mm512_set1_epi16(128);
  const int32_t* perm = plan.mBlockPerm.data();
  const int16_t* weights = plan.mBlockWeights.data();
  const __m256i* pairWeights = reinterpret_cast<const __m256i*>(plan.mPairWeights.data());
  const int blocks = plan.mOutCount / 16;
  for (int b = 0; b < blocks;
       ++b, perm += 16 * taps, weights += 64 * taps, pairWeights += 8 * pairs) {
    const int base = plan.mBlockBase[b];
    uint16_t* o = out + 64 * b;
    if (base < 0) {
      const int32_t* index = plan.mIndex.data() + 16 * b;
      for (int g = 0; g < 4; ++g)
        HorizontalPairs<kTaps / 2>(index + 4 * g, pairWeights + 2 * pairs * g, taps, pre,
                                   o + 16 * g);
      continue;
    }
    const __m512i lo = _mm512_loadu_si512(pre + base);
    const __m512i hi = _mm512_loadu_si512(pre + base + 16);
    __m512i acc0 = k128, acc1 = k128;
    for (int k = 0; k < taps; ++k) {
      const __m512i px = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(perm + 16 * k), hi);
      acc0 = _mm512_add_epi16(acc0, _mm512_mullo_epi16(_mm512_unpacklo_epi8(px, zero),
                                                       _mm512_loadu_si512(weights + 64 * k)));
      acc1 = _mm512_add_epi16(acc1, _mm512_mullo_epi16(_mm512_unpackhi_epi8(px, zero),
                                                       _mm512_loadu_si512(weights + 64 * k + 32)));
    }
    _mm512_storeu_si512(o, _mm512_srli_epi16(acc0, 8));
    _mm512_storeu_si512(o + 32, _mm512_srli_epi16(acc1, 8));
  }
}

// Premultiply and horizontal pass in one: every block is a window block, and each
// window's 32 source pixels are read (masked at the row end) and premultiplied in
// registers.
template <int kTaps>
KIVO_AVX512 void PremultiplyHorizontalBlocks16(const HorizontalPlan& plan, const uint32_t* src,
                                               int cols, uint16_t* out) {
  const int taps = kTaps > 0 ? kTaps : plan.mTaps;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i k128 = _mm512_set1_epi16(128);
  const int32_t* perm = plan.mBlockPerm.data();
  const int16_t* weights = plan.mBlockWeights.data();
  const int blocks = plan.mOutCount / 16;
  auto rowMask = [](int count) {
    return static_cast<__mmask16>(count >= 16 ? 0xFFFF : count <= 0 ? 0 : (1u << count) - 1);
  };
  for (int b = 0; b < blocks; ++b, perm += 16 * taps, weights += 64 * taps) {
    const int base = plan.mBlockBase[b];
    const __m512i lo = Premultiply16(_mm512_maskz_loadu_epi32(rowMask(cols - base), src + base));
    const __m512i hi =
        Premultiply16(_mm512_maskz_loadu_epi32(rowMask(cols - base - 16), src + base + 16));
    __m512i acc0 = k128, acc1 = k128;
    for (int k = 0; k < taps; ++k) {
      const __m512i px = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(perm + 16 * k), hi);
      acc0 = _mm512_add_epi16(acc0, _mm512_mullo_epi16(_mm512_unpacklo_epi8(px, zero),
                                                       _mm512_loadu_si512(weights + 64 * k)));
      acc1 = _mm512_add_epi16(acc1, _mm512_mullo_epi16(_mm512_unpackhi_epi8(px, zero),
                                                       _mm512_loadu_si512(weights + 64 * k + 32)));
    }
    uint16_t* o = out + 64 * b;
    _mm512_storeu_si512(o, _mm512_srli_epi16(acc0, 8));
    _mm512_storeu_si512(o + 32, _mm512_srli_epi16(acc1, 8));
  }
}

KIVO_AVX512 void PremultiplyHorizontalRow16(const HorizontalPlan& plan, const uint32_t* src,
                                            int cols, uint16_t* out) {
  switch (plan.mTaps) {
    case 2:
      PremultiplyHorizontalBlocks16<2>(plan, src, cols, out);
      break;
    case 4:
      PremultiplyHorizontalBlocks16<4>(plan, src, cols, out);
      break;
    default:
      PremultiplyHorizontalBlocks16<0>(plan, src, cols, out);
      break;
  }
}

KIVO_AVX512 void HorizontalRow16(const HorizontalPlan& plan, const uint32_t* pre, uint16_t* out) {
  switch (plan.mTaps) {
    case 2:
      HorizontalBlocks16<2>(plan, pre, out);
      break;
    case 4:
      HorizontalBlocks16<4>(plan, pre, out);
      break;
    default:
      HorizontalBlocks16<0>(plan, pre, out);
      break;
  }
}

// Low byte of each 32-bit lane c unpremultiplied: min(255, (c * m + 32768) >> 16).
KIVO_AVX512 inline __m512i Unpremultiply16(__m512i c, __m512i m) {
  c = _mm512_and_si512(c, _mm512_set1_epi32(0xFF));
  c = _mm512_add_epi32(_mm512_mullo_epi32(c, m), _mm512_set1_epi32(32768));
  return _mm512_min_epu32(_mm512_srli_epi32(c, 16), _mm512_set1_epi32(255));
}

// Low byte of each 32-bit lane cd mixed with cs: (cd * (256 - w) + cs * w) >> 8, exact
// in 16-bit multiplies (see Mix8).
KIVO_AVX512 inline __m512i Mix16(__m512i cd, __m512i cs, __m512i w, __m512i iw) {
  cd = _mm512_and_si512(cd, _mm512_set1_epi32(0xFF));
  return _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi16(cd, iw), _mm512_mullo_epi16(cs, w)),
                           8);
}

// The vertical pass and the normal write of 16 pixels at a time (see VerticalRow and
// WriteNormalRow for the formulas and the block cases).
// kCount > 0: that many rows (unrolled); 0: count.
template <int kCount>
KIVO_AVX512 void VerticalWriteNormalRows16(const uint16_t* const* rows, const uint16_t* weights,
                                           int countIn, int n, uint32_t* d,
                                           const BlendWeights& bw) {
  const int count = kCount > 0 ? kCount : countIn;
  const Reciprocals& recip = GetReciprocals();
  const __m512i k128 = _mm512_set1_epi16(128);
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i k255 = _mm512_set1_epi32(255);
  const __m512i k256 = _mm512_set1_epi32(256);
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  alignas(64) uint32_t block[16];
  for (int j = 0; j < n; j += 16) {
    __m512i acc0 = k128, acc1 = k128;
    for (int k = 0; k < count; ++k) {
      const __m512i wk = _mm512_set1_epi16(static_cast<short>(weights[k]));
      const uint16_t* r = rows[k] + 4 * j;
      acc0 = _mm512_add_epi16(acc0, _mm512_mullo_epi16(_mm512_loadu_si512(r), wk));
      acc1 = _mm512_add_epi16(acc1, _mm512_mullo_epi16(_mm512_loadu_si512(r + 32), wk));
    }
    // packus interleaves the 128-bit lanes of the two halves: put them back in order.
    const __m512i s = _mm512_permutexvar_epi64(
        order, _mm512_packus_epi16(_mm512_srli_epi16(acc0, 8), _mm512_srli_epi16(acc1, 8)));
    const int len = std::min(16, n - j);
    const __mmask16 live = static_cast<__mmask16>((1u << len) - 1);
    const __m512i a = _mm512_srli_epi32(s, 24);
    const __mmask16 transparent = _mm512_cmpeq_epi32_mask(a, _mm512_setzero_si512());
    const __mmask16 opaque = _mm512_cmpeq_epi32_mask(a, k255);
    if (((transparent | opaque) & live) == live) {  // copy the opaque, keep the rest
      _mm512_mask_storeu_epi32(d + j, static_cast<__mmask16>(live & opaque), s);
      continue;
    }
    const __m512i dv = _mm512_maskz_loadu_epi32(live, d + j);
    const __mmask16 destOpaque =
        _mm512_cmpeq_epi32_mask(_mm512_and_si512(dv, alphaMask), alphaMask);
    if ((destOpaque & live) != live) {
      _mm512_store_si512(block, s);
      for (int k = 0; k < len; ++k)
        if (block[k] >> 24) d[j + k] = BlendNormal(d[j + k], Unpremultiply(block[k], recip), bw);
      continue;
    }
    const __m512i m = _mm512_i32gather_epi32(a, reinterpret_cast<const int*>(recip.mValue), 4);
    const __m512i w = _mm512_mask_add_epi32(a, opaque, a, _mm512_set1_epi32(1));  // 255 -> 256
    const __m512i iw = _mm512_sub_epi32(k256, w);
    const __m512i r =
        Mix16(_mm512_srli_epi32(dv, 16), Unpremultiply16(_mm512_srli_epi32(s, 16), m), w, iw);
    const __m512i g =
        Mix16(_mm512_srli_epi32(dv, 8), Unpremultiply16(_mm512_srli_epi32(s, 8), m), w, iw);
    const __m512i b = Mix16(dv, Unpremultiply16(s, m), w, iw);
    const __m512i result = _mm512_or_si512(_mm512_or_si512(alphaMask, _mm512_slli_epi32(r, 16)),
                                           _mm512_or_si512(_mm512_slli_epi32(g, 8), b));
    _mm512_mask_storeu_epi32(d + j, static_cast<__mmask16>(live & ~transparent), result);
  }
}

KIVO_AVX512 void VerticalWriteNormal16(const uint16_t* const* rows, const uint16_t* weights,
                                       int count, int n, uint32_t* d, const BlendWeights& bw) {
  switch (count) {
    case 1: VerticalWriteNormalRows16<1>(rows, weights, count, n, d, bw); break;
    case 2: VerticalWriteNormalRows16<2>(rows, weights, count, n, d, bw); break;
    default: VerticalWriteNormalRows16<0>(rows, weights, count, n, d, bw); break;
  }
}

const RowKernels kAvx512 = {
    PrepareBlocks16, PremultiplyRow16,      HorizontalRow16,           VerticalRow,
    WriteNormalRow,  VerticalWriteNormal16, PremultiplyHorizontalRow16};

}  // namespace

const RowKernels* Avx2Kernels() {
  static const bool kSupported = __builtin_cpu_supports("avx2");
  return kSupported ? &kAvx2 : nullptr;
}

const RowKernels* Avx512Kernels() {
  static const bool kSupported =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return kSupported ? &kAvx512 : nullptr;
}

#else

const RowKernels* Avx2Kernels() { return nullptr; }
const RowKernels* Avx512Kernels() { return nullptr; }

#endif

}  // namespace Kivo::raster::stretch
