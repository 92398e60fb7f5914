/*
 * Keeps a 2D transform in a cheap form (pre-translation, then either a scale or a rotation, then
 * post-translation) until an operation cannot be expressed that way, and then switches to an
 * explicit matrix. GetMatrix builds the matrix lazily from the cheap fields, and MakeComplex
 * builds it once more just before the general form starts editing it directly.
 */
#include "engine/graphics/transform.h"

#include <numbers>

namespace Kivo {

void Transform::Reset() { *this = Transform(); }

void Transform::MakeComplex() {
  if (mComplex) return;
  GetMatrix();  // built once from the cheap form
  mComplex = true;
}

void Transform::Translate(float tx, float ty) {
  if (mComplex) {
    mMatrix.Translate(tx, ty);
  } else if (mHaveRot || mHaveScale) {
    mTransX2 += tx;
    mTransY2 += ty;
  } else {
    mTransX1 += tx;
    mTransY1 += ty;
  }
  // Only the cheap form marks the matrix dirty; in the general form the matrix itself was just
  // edited.
  mNeedCalcMatrix = !mComplex;
}

void Transform::RotateRad(float angle) {
  if (!mComplex && !mHaveScale) {
    mHaveRot = true;
    mRot += angle;
    mNeedCalcMatrix = true;
    return;
  }
  MakeComplex();
  mMatrix.Rotate(angle);
}

void Transform::RotateDeg(float degrees) {
  RotateRad(degrees * static_cast<float>(std::numbers::pi) / 180.0f);
}

void Transform::Scale(float sx, float sy) {
  if (!mComplex && !mHaveRot && mTransX1 == 0 && mTransY1 == 0 &&
      (sx >= 0 || sx * mScaleX == -1) && sy >= 0) {
    mHaveScale = true;
    mScaleX *= sx;
    mScaleY *= sy;
    mNeedCalcMatrix = true;
    return;
  }
  MakeComplex();
  mMatrix.Scale(sx, sy);
}

const Matrix3& Transform::GetMatrix() const {
  if (mComplex || !mNeedCalcMatrix) return mMatrix;
  mMatrix.LoadIdentity();
  mMatrix.m[0][2] = mTransX1;
  mMatrix.m[1][2] = mTransY1;
  if (mHaveScale) {
    mMatrix.m[0][0] = mScaleX;
    mMatrix.m[1][1] = mScaleY;
  } else if (mHaveRot) {
    mMatrix.Rotate(mRot);
  }
  if (mTransX2 != 0 || mTransY2 != 0) mMatrix.Translate(mTransX2, mTransY2);
  mNeedCalcMatrix = false;
  return mMatrix;
}

}  // namespace Kivo
