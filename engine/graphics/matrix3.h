// Matrix3: 3x3 floats, row major, identity by default. The operations multiply the
// matrix on the left (M' = Op * M), so the last operation applied acts last on points.
// A point (x, y) maps to (m00*x + m01*y + m02, m10*x + m11*y + m12).
#pragma once

namespace Kivo {

struct Matrix3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  void LoadIdentity();
  // Left-multiplies by a translation with (tx, ty) in the last column (px).
  void Translate(float tx, float ty);
  // Left-multiplies by diag(sx, sy, 1).
  void Scale(float sx, float sy);
  // Left-multiplies by rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1); a in radians.
  void Rotate(float angle);
  // Returns this * other.
  Matrix3 operator*(const Matrix3& other) const;
  void TransformPoint(float x, float y, float* outX, float* outY) const;
  bool operator==(const Matrix3& other) const;
};

// 4x4 floats, row major, identity by default; the world, view and projection
// transforms of the perspective drawing operations (row-vector convention v * M).
struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

}  // namespace Kivo
