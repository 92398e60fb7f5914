// Transform: a 2D transform kept in a cheap form (pre-translation, scale or rotation,
// post-translation) until an operation forces the general matrix form. Drawing through
// a Transform picks the cheapest blit that the form allows (see Graphics).
#pragma once

#include "engine/graphics/matrix3.h"

namespace Kivo {

class Transform {
 public:
  Transform() = default;

  // Restores the defaults: identity, not general, no rotation or scale, dirty.
  void Reset();
  // Adds (tx, ty) px: to the pre-translation while there is neither scale nor rotation,
  // to the post-translation after one, to the matrix in the general form.
  void Translate(float tx, float ty);
  // Adds to the angle (radians) in the cheap form without a scale; otherwise goes general.
  void RotateRad(float angle);
  void RotateDeg(float degrees);
  // Multiplies the scale factors while the cheap form can hold them (no rotation, no
  // pre-translation, sx >= 0 or sx * scaleX == -1, sy >= 0); otherwise goes general.
  void Scale(float sx, float sy);
  // The matrix of the transform, built on demand (cached until the next change).
  const Matrix3& GetMatrix() const;

  bool mComplex = false;      // general (matrix) form
  bool mHaveRot = false;
  bool mHaveScale = false;
  float mTransX1 = 0, mTransY1 = 0;  // pre-translation, px
  float mTransX2 = 0, mTransY2 = 0;  // post-translation, px
  float mScaleX = 1, mScaleY = 1;
  float mRot = 0;  // radians

 private:
  void MakeComplex();
  mutable Matrix3 mMatrix;
  mutable bool mNeedCalcMatrix = true;
};

}  // namespace Kivo
