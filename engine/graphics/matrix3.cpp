/*
 * Affine 3x3 matrix stored as m[row][col] that acts on column vectors. Translate, Scale and Rotate
 * each multiply on the left, so every new operation applies after those already in the matrix.
 */
#include "engine/graphics/matrix3.h"

#include <cmath>

namespace Kivo {

void Matrix3::LoadIdentity() { *this = Matrix3(); }

void Matrix3::Translate(float tx, float ty) {
  Matrix3 t;
  t.m[0][2] = tx;
  t.m[1][2] = ty;
  *this = t * *this;
}

void Matrix3::Scale(float sx, float sy) {
  Matrix3 s;
  s.m[0][0] = sx;
  s.m[1][1] = sy;
  *this = s * *this;
}

void Matrix3::Rotate(float angle) {
  Matrix3 r;
  float c = std::cos(angle);
  float s = std::sin(angle);
  r.m[0][0] = c;
  // With angle π/2, the point (1,0) maps to (0,-1).
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  *this = r * *this;
}

Matrix3 Matrix3::operator*(const Matrix3& o) const {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
  return r;
}

// The bottom row is never read, so there is no projective divide.
void Matrix3::TransformPoint(float x, float y, float* outX, float* outY) const {
  *outX = m[0][0] * x + m[0][1] * y + m[0][2];
  *outY = m[1][0] * x + m[1][1] * y + m[1][2];
}

bool Matrix3::operator==(const Matrix3& o) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (m[i][j] != o.m[i][j]) return false;
  return true;
}

}  // namespace Kivo
