// Vertex types handed to the textured-triangle and perspective drawing operations.
#pragma once

#include <cstdint>

namespace Kivo {

// A 2D textured vertex: position in px, texture coordinates 0..1 of the texture, and a
// packed ARGB colour (0 = none). A triangle is three of them.
struct TexVertex {
  float mX = 0, mY = 0;
  float mU = 0, mV = 0;
  uint32_t mColor = 0;
};

// A world-space vertex of the perspective operations: x, y (already negated), z,
// texture coordinates of the first and second texture, packed ARGB colour (0 = use the
// operation's colour).
struct Vertex3D {
  float mX = 0, mY = 0, mZ = 0;
  float mU = 0, mV = 0;
  float mU2 = 0, mV2 = 0;
  uint32_t mColor = 0;
};

// A corner point in px with fractions.
struct FPoint {
  float mX = 0, mY = 0;
};

}  // namespace Kivo
