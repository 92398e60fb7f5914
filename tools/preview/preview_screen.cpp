#include "tools/preview/preview_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/graphics/draw_mode.h"
#include "engine/graphics/tex_vertex.h"

namespace Kivo {
namespace {

// Largest side of a texture tiled for a wrapping strip, px; a strip that would need more
// draws nothing (scene objects wrap at most a few times).
constexpr int kMaxTiledSide = 8192;

using Triangles = std::unique_ptr<TexVertex[][3]>;

// The strip's triangles (i, i+1, i+2) in screen px, with the texture coordinates of the
// first texture scaled by (scaleU, scaleV) after subtracting (shiftU, shiftV).
Triangles StripTriangles(const Vertex3D* v, int count, float tx, float ty, float shiftU,
                         float shiftV, float scaleU, float scaleV) {
  Triangles tris(new TexVertex[static_cast<size_t>(count)][3]);
  for (int t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      const Vertex3D& p = v[t + k];
      tris[t][k] = TexVertex{p.mX + tx, -p.mY - ty, (p.mU - shiftU) * scaleU,
                             (p.mV - shiftV) * scaleV, p.mColor};
    }
  }
  return tris;
}

// Draws the triangles onto `screen` inside `clip`; additive drawing goes through a
// transparent scratch image over their bounding box, added afterwards.
void DrawTriangles(MemoryImage& screen, Image* texture, const TexVertex (*tris)[3], int count,
                   const Rect& clip, const Color& color, int drawMode) {
  if (!texture || texture->mWidth <= 0 || texture->mHeight <= 0 || count <= 0) return;
  if (drawMode != DRAW_MODE_ADDITIVE) {
    screen.BltTrianglesTex(texture, tris, count, clip, color, drawMode, 0, 0, true);
    return;
  }
  float minX = tris[0][0].mX, maxX = minX, minY = tris[0][0].mY, maxY = minY;
  for (int t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, tris[t][k].mX);
      maxX = std::max(maxX, tris[t][k].mX);
      minY = std::min(minY, tris[t][k].mY);
      maxY = std::max(maxY, tris[t][k].mY);
    }
  }
  if (!(minX < maxX && minY < maxY) || !std::isfinite(minX) || !std::isfinite(maxX) ||
      !std::isfinite(minY) || !std::isfinite(maxY))
    return;
  const Rect area = clip.Intersection(Rect(0, 0, screen.mWidth, screen.mHeight));
  // Limited in float first: a corner far off screen must not overflow the int cast.
  auto limit = [](float v, int lo, int hi) {
    return static_cast<int>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
  };
  const int x0 = limit(std::floor(minX), area.mX, area.mX + area.mWidth);
  const int y0 = limit(std::floor(minY), area.mY, area.mY + area.mHeight);
  const int x1 = limit(std::ceil(maxX) + 1, area.mX, area.mX + area.mWidth);
  const int y1 = limit(std::ceil(maxY) + 1, area.mY, area.mY + area.mHeight);
  if (x1 <= x0 || y1 <= y0) return;
  MemoryImage scratch;
  scratch.Create(x1 - x0, y1 - y0);
  scratch.Clear();
  scratch.BltTrianglesTex(texture, tris, count, Rect(0, 0, x1 - x0, y1 - y0), color,
                          DRAW_MODE_NORMAL, static_cast<float>(-x0), static_cast<float>(-y0),
                          true);
  screen.MemoryImage::Blt(&scratch, x0, y0, Rect(0, 0, x1 - x0, y1 - y0), Color::White,
                          DRAW_MODE_ADDITIVE);
}

// `texture` repeated tilesX x tilesY times in one image; null when it has no pixels.
std::unique_ptr<MemoryImage> Tiled(MemoryImage& texture, int tilesX, int tilesY) {
  const uint32_t* src = texture.GetBits();
  if (!src) return nullptr;
  const int w = texture.mWidth, h = texture.mHeight;
  auto tiled = std::make_unique<MemoryImage>();
  tiled->Create(w * tilesX, h * tilesY);
  uint32_t* out = tiled->GetBits();
  if (!out) return nullptr;
  for (int y = 0; y < h * tilesY; ++y) {
    const uint32_t* row = src + static_cast<size_t>(y % h) * w;
    for (int tile = 0; tile < tilesX; ++tile)
      std::memcpy(out + static_cast<size_t>(y) * w * tilesX + static_cast<size_t>(tile) * w, row,
                  sizeof(uint32_t) * w);
  }
  tiled->MarkPixelsChanged();
  return tiled;
}

// (a, b, c) with value = a * u + b * v + c at the strip's vertices, for value = u2 (which
// 0) or v2 (which 1); false when the strip has no area in (u, v) or the values are not
// affine in (u, v).
bool AffineInUv(const Vertex3D* v, int vertexCount, int which, float* a, float* b, float* c) {
  auto value = [which](const Vertex3D& p) { return which == 0 ? p.mU2 : p.mV2; };
  for (int i = 0; i + 2 < vertexCount; ++i) {
    const Vertex3D &p0 = v[i], &p1 = v[i + 1], &p2 = v[i + 2];
    const float du1 = p1.mU - p0.mU, dv1 = p1.mV - p0.mV;
    const float du2 = p2.mU - p0.mU, dv2 = p2.mV - p0.mV;
    const float det = du1 * dv2 - du2 * dv1;
    if (det == 0) continue;
    const float ds1 = value(p1) - value(p0), ds2 = value(p2) - value(p0);
    *a = (ds1 * dv2 - ds2 * dv1) / det;
    *b = (du1 * ds2 - du2 * ds1) / det;
    *c = value(p0) - *a * p0.mU - *b * p0.mV;
    for (int k = 0; k < vertexCount; ++k) {
      const float expected = *a * v[k].mU + *b * v[k].mV + *c;
      if (std::fabs(expected - value(v[k])) > 1e-3f * (1.0f + std::fabs(value(v[k])))) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

void PreviewScreen::DrawStrip3D(Image* texture, const Vertex3D* vertices, int vertexCount,
                                const Rect& clip, const Color& color, int drawMode, float tx,
                                float ty, bool linearBlend, bool wrap) {
  (void)linearBlend;
  if (!texture || !vertices || vertexCount < 3) return;
  const int count = vertexCount - 2;
  float minU = vertices[0].mU, maxU = minU, minV = vertices[0].mV, maxV = minV;
  for (int i = 0; i < vertexCount; ++i) {
    minU = std::min(minU, vertices[i].mU);
    maxU = std::max(maxU, vertices[i].mU);
    minV = std::min(minV, vertices[i].mV);
    maxV = std::max(maxV, vertices[i].mV);
  }
  const bool inside = minU >= 0 && maxU <= 1 && minV >= 0 && maxV <= 1;
  if (!wrap || inside) {
    Triangles tris = StripTriangles(vertices, count, tx, ty, 0, 0, 1, 1);
    DrawTriangles(*this, texture, tris.get(), count, clip, color, drawMode);
    return;
  }
  // Repeating coordinates: the texture tiled as often as the strip's span needs, the
  // coordinates moved to start in the first tile.
  auto* memory = dynamic_cast<MemoryImage*>(texture);
  if (!memory || memory->mWidth <= 0 || memory->mHeight <= 0) return;
  if (!std::isfinite(minU) || !std::isfinite(maxU) || !std::isfinite(minV) || !std::isfinite(maxV))
    return;
  const float shiftU = std::floor(minU), shiftV = std::floor(minV);
  const float spanU = std::max(1.0f, std::ceil(maxU - shiftU));
  const float spanV = std::max(1.0f, std::ceil(maxV - shiftV));
  if (spanU * static_cast<float>(memory->mWidth) > kMaxTiledSide ||
      spanV * static_cast<float>(memory->mHeight) > kMaxTiledSide)
    return;
  const int tilesX = static_cast<int>(spanU), tilesY = static_cast<int>(spanV);
  std::unique_ptr<MemoryImage> tiled = Tiled(*memory, tilesX, tilesY);
  if (!tiled) return;
  Triangles tris = StripTriangles(vertices, count, tx, ty, shiftU, shiftV, 1.0f / spanU, 1.0f / spanV);
  DrawTriangles(*this, tiled.get(), tris.get(), count, clip, color, drawMode);
}

void PreviewScreen::DrawStripTwoTextures3D(Image* mask, Image* texture, const Vertex3D* vertices,
                                           int vertexCount, const Rect& clip, const Color& color,
                                           int drawMode, float tx, float ty, bool linearBlend) {
  (void)linearBlend;
  auto* maskMemory = dynamic_cast<MemoryImage*>(mask);
  auto* texMemory = dynamic_cast<MemoryImage*>(texture);
  if (!maskMemory || !texMemory || !vertices || vertexCount < 3) return;
  float au = 0, bu = 0, cu = 0, av = 0, bv = 0, cv = 0;
  if (!AffineInUv(vertices, vertexCount, 0, &au, &bu, &cu) ||
      !AffineInUv(vertices, vertexCount, 1, &av, &bv, &cv))
    return;
  const int w = maskMemory->mWidth, h = maskMemory->mHeight;
  const int tw = texMemory->mWidth, th = texMemory->mHeight;
  const uint32_t* maskBits = maskMemory->GetBits();
  const uint32_t* texBits = texMemory->GetBits();
  if (!maskBits || !texBits || tw <= 0 || th <= 0) return;
  // The second texture repeated over the mask's pixel centres (nearest texel), its alpha
  // multiplied by the mask's; then that surface goes through the strip like one texture.
  MemoryImage surface;
  surface.Create(w, h);
  uint32_t* out = surface.GetBits();
  if (!out) return;
  auto texel = [](float s, int size) {
    if (!std::isfinite(s)) return 0;
    return std::clamp(static_cast<int>(std::floor((s - std::floor(s)) * static_cast<float>(size))), 0,
                      size - 1);
  };
  for (int y = 0; y < h; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    for (int x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
      const int sx = texel(au * u + bu * v + cu, tw);
      const int sy = texel(av * u + bv * v + cv, th);
      const uint32_t t = texBits[static_cast<size_t>(sy) * tw + sx];
      const uint32_t m = maskBits[static_cast<size_t>(y) * w + x];
      const uint32_t alpha = ((t >> 24) * (m >> 24) + 127) / 255;
      out[static_cast<size_t>(y) * w + x] = (alpha << 24) | (t & 0xFFFFFF);
    }
  }
  surface.MarkPixelsChanged();
  const int count = vertexCount - 2;
  Triangles tris = StripTriangles(vertices, count, tx, ty, 0, 0, 1, 1);
  DrawTriangles(*this, &surface, tris.get(), count, clip, Color(255, 255, 255, color.mAlpha),
                drawMode);
}

void PreviewScreen::FillRect3D(const Rect& rect, const Color& color, int drawMode) {
  MemoryImage::FillRect(rect, color, drawMode);
}

}  // namespace Kivo
