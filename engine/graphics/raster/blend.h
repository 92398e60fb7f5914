// Pixel blend formulas shared by every software drawing path. All pixels are 32-bit
// ARGB, not premultiplied. Integer arithmetic throughout; divisions truncate.
//
// Normal blend weight: w = As * 256 / A' (1..256), so an opaque source pixel replaces
// the destination exactly and a pixel onto a transparent destination keeps its colour.
#pragma once

#include <cstdint>

namespace Kivo::raster {

// Per-(destination alpha, source alpha) result alpha and colour weight of the normal
// blend: A' = Ad + (255 - Ad) * As / 255, w = As * 256 / A'. Built once (constant).
struct BlendWeights {
  uint8_t mAlpha[256][256];
  uint16_t mWeight[256][256];
};
const BlendWeights& GetBlendWeights();

// Mixes the colour channels of s into d with weight w (0..256), alpha byte cleared.
inline uint32_t MixRGB(uint32_t d, uint32_t s, uint32_t w) {
  uint32_t iw = 256 - w;
  uint32_t rb = (((d & 0xFF00FFu) * iw + (s & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  uint32_t g = (((d & 0x00FF00u) * iw + (s & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

// Opaque-destination blend of a partial pixel (alpha a = As): channel' =
// (cd * (256 - a) >> 8) + (a * cs >> 8); result alpha 255.
inline uint32_t BlendOntoOpaque(uint32_t d, uint32_t s) {
  uint32_t a = s >> 24;
  uint32_t rb = (((d & 0xFF00FFu) * (256 - a) >> 8) & 0xFF00FFu) +
                (((s & 0xFF00FFu) * a >> 8) & 0xFF00FFu);
  uint32_t g = (((d & 0x00FF00u) * (256 - a) >> 8) & 0x00FF00u) +
               (((s & 0x00FF00u) * a >> 8) & 0x00FF00u);
  return 0xFF000000u | rb | g;
}

// Normal blend of s (its own alpha) onto d; d unchanged when s has alpha 0.
inline uint32_t BlendNormal(uint32_t d, uint32_t s, const BlendWeights& bw) {
  uint32_t as = s >> 24;
  if (as == 0) return d;
  uint32_t ad = d >> 24;
  return (static_cast<uint32_t>(bw.mAlpha[ad][as]) << 24) | MixRGB(d, s, bw.mWeight[ad][as]);
}

// Normal blend where the colour of s is used with alpha a (0..255) instead of its own.
inline uint32_t BlendNormalAlpha(uint32_t d, uint32_t s, uint32_t a, const BlendWeights& bw) {
  if (a == 0) return d;
  uint32_t ad = d >> 24;
  return (static_cast<uint32_t>(bw.mAlpha[ad][a]) << 24) | MixRGB(d, s, bw.mWeight[ad][a]);
}

// Modulation colour prepared for the modulated paths.
struct Modulation {
  uint32_t mR = 255, mG = 255, mB = 255, mA = 255;
  bool mWhite = true;  // opaque white: no modulation
};

// Modulated normal blend: a = Am * As / 255; source channels scaled by (c * Mc) >> 8.
inline uint32_t BlendNormalModulated(uint32_t d, uint32_t s, const Modulation& m,
                                     const BlendWeights& bw) {
  uint32_t a = m.mA * (s >> 24) / 255;
  if (a == 0) return d;
  uint32_t sr = ((s >> 16) & 0xFF) * m.mR >> 8;
  uint32_t sg = ((s >> 8) & 0xFF) * m.mG >> 8;
  uint32_t sb = (s & 0xFF) * m.mB >> 8;
  return BlendNormalAlpha(d, (sr << 16) | (sg << 8) | sb, a, bw);
}

// Additive blends; destination alpha is kept. T is the 512-entry saturation table.
// Source with partial alpha: channel' = T[cd + (cs * As >> 8)].
inline uint32_t BlendAdditiveAlpha(uint32_t d, uint32_t s, const uint8_t* T) {
  uint32_t as = s >> 24;
  if (as == 0) return d;
  uint32_t r = T[((d >> 16) & 0xFF) + (((s >> 16) & 0xFF) * as >> 8)];
  uint32_t g = T[((d >> 8) & 0xFF) + (((s >> 8) & 0xFF) * as >> 8)];
  uint32_t b = T[(d & 0xFF) + ((s & 0xFF) * as >> 8)];
  return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Source without partial alpha: channel' = T[cd + cs]; transparent pixels add nothing.
inline uint32_t BlendAdditiveOpaque(uint32_t d, uint32_t s, const uint8_t* T) {
  if ((s >> 24) == 0) return d;
  uint32_t r = T[((d >> 16) & 0xFF) + ((s >> 16) & 0xFF)];
  uint32_t g = T[((d >> 8) & 0xFF) + ((s >> 8) & 0xFF)];
  uint32_t b = T[(d & 0xFF) + (s & 0xFF)];
  return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Modulated additive: scaled = ((Mc * Am / 255) * cs) >> 8, times As >> 8 when the
// source has alpha (useAlpha).
inline uint32_t BlendAdditiveModulated(uint32_t d, uint32_t s, const Modulation& m,
                                       bool useAlpha, const uint8_t* T) {
  uint32_t as = s >> 24;
  if (as == 0) return d;
  uint32_t mr = m.mR * m.mA / 255, mg = m.mG * m.mA / 255, mb = m.mB * m.mA / 255;
  uint32_t sr = mr * ((s >> 16) & 0xFF) >> 8;
  uint32_t sg = mg * ((s >> 8) & 0xFF) >> 8;
  uint32_t sb = mb * (s & 0xFF) >> 8;
  if (useAlpha) {
    sr = sr * as >> 8;
    sg = sg * as >> 8;
    sb = sb * as >> 8;
  }
  uint32_t r = T[((d >> 16) & 0xFF) + sr];
  uint32_t g = T[((d >> 8) & 0xFF) + sg];
  uint32_t b = T[(d & 0xFF) + sb];
  return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

inline Modulation MakeModulation(int r, int g, int b, int a) {
  Modulation m;
  m.mR = static_cast<uint32_t>(r & 0xFF);
  m.mG = static_cast<uint32_t>(g & 0xFF);
  m.mB = static_cast<uint32_t>(b & 0xFF);
  m.mA = static_cast<uint32_t>(a & 0xFF);
  m.mWhite = m.mR == 255 && m.mG == 255 && m.mB == 255 && m.mA == 255;
  return m;
}

}  // namespace Kivo::raster
