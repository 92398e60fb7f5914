/*
 * Implements three ambient scene objects: a scrolling cloud, water drawn from a mask and a
 * scrolling texture, and a leaf whose flagged corners swing around a pivot. Cloud and water add
 * their velocities to texture offsets each update. Draw and the draw stamp read those offsets only
 * through SnapToWholePixels with an edge length, so both see the same value. ParseProperties must
 * run before the others: it borrows the images, sets the centre, and for the leaf builds the
 * record quad, the pivot-relative quad and the angle step that Update needs.
 */
#include "game/scene/s_obj_ambient.h"

#include <cmath>
#include <string>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/graphics.h"
#include "game/scene/scene_math.h"

namespace {

// Lengths in px of the quad's top edge (TL -> TR) and left edge (TL -> BL).
float TopEdge(const SceneQuad& q) { return std::hypot(q.x2 - q.x1, q.y2 - q.y1); }
float LeftEdge(const SceneQuad& q) { return std::hypot(q.x4 - q.x1, q.y4 - q.y1); }

}  // namespace

// [SECTION] sObjCloud

void sObjCloud::ParseProperties() {
  std::string imageKey;
  bool hasImageKey = false;
  for (const ScenePropertyPair& p : mProperties) {
    // Keys that ParseSpriteProperty takes are not checked against the velocity keys.
    if (ParseSpriteProperty(p, &imageKey, &hasImageKey)) continue;
    if (p.first == "_fXVel") mXVel = ScenePropertyFloat(p.second);
    else if (p.first == "_fYVel") mYVel = ScenePropertyFloat(p.second);
  }
  // The image is borrowed once, after the loop, with the last image key seen.
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  UpdateCenter();
}

float sObjCloud::DrawnOffsetU() const { return SnapToWholePixels(mOffsetU, TopEdge(mQuad)); }
float sObjCloud::DrawnOffsetV() const { return SnapToWholePixels(mOffsetV, LeftEdge(mQuad)); }

void sObjCloud::AddDrawState(DrawStamp& stamp) const {
  sObjSprite::AddDrawState(stamp);
  stamp.Add(DrawnOffsetU());
  stamp.Add(DrawnOffsetV());
}

// Normal draw mode is restored even when additive was never set. The colour set here stays on the
// graphics.
void sObjCloud::Draw(Kivo::Graphics* g) {
  if (!mImage || !mVisible) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  if (mAdditive) g->SetDrawMode(Kivo::DRAW_MODE_ADDITIVE);
  Kivo::FPoint corners[4];
  mQuad.GetCorners(corners);
  g->DrawQuadOffsetPerspective(mImage, corners, DrawnOffsetU(), DrawnOffsetV());
  g->SetDrawMode(Kivo::DRAW_MODE_NORMAL);
}

void sObjCloud::Update(int updateCount) {
  (void)updateCount;
  // The offsets accumulate without bound; only the snapped value is drawn.
  mOffsetU += mXVel;
  mOffsetV += mYVel;
}

// [SECTION] sObjWater

void sObjWater::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    // Each image key borrows its image as soon as it is met in the loop.
    if (p.first == "_keyImgMask") mMask = mMaskBorrow.Acquire(p.second);
    else if (p.first == "_keyImgTexture") mTexture = mTextureBorrow.Acquire(p.second);
    else if (p.first == "_fXScale") mXScale = ScenePropertyFloat(p.second);
    else if (p.first == "_fYScale") mYScale = ScenePropertyFloat(p.second);
    else if (p.first == "_fXVel") mXVel = ScenePropertyFloat(p.second);
    else if (p.first == "_fYVel") mYVel = ScenePropertyFloat(p.second);
  }
  UpdateCenter();
}

void sObjWater::FitToImage() {
  if (!mMask) return;
  const float width = static_cast<float>(mMask->mWidth);
  const float height = static_cast<float>(mMask->mHeight);
  // A mask with 256x128 px and 4 columns, 1 row gives a 64x128 cell.
  const float cellWidth = mMask->mNumCols > 1 ? width / static_cast<float>(mMask->mNumCols) : width;
  const float cellHeight = mMask->mNumRows > 1 ? height / static_cast<float>(mMask->mNumRows) : height;
  // The quad becomes an axis-aligned rectangle the size of one cell, anchored at the top-left
  // corner; the other three corners are discarded.
  mQuad.x2 = mQuad.x3 = mQuad.x1 + cellWidth;
  mQuad.y3 = mQuad.y4 = mQuad.y1 + cellHeight;
  mQuad.x4 = mQuad.x1;
  mQuad.y2 = mQuad.y1;
}

void sObjWater::ReleaseImages() {
  // Only images that were acquired are released. Nulling both pointers makes Draw skip afterwards
  // and keeps a second call from releasing again.
  if (mMask) mMaskBorrow.Release();
  if (mTexture) mTextureBorrow.Release();
  mMask = mTexture = nullptr;
}

void sObjWater::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  // Stamping the image pointers makes an image swap count as a change.
  stamp.Add(mMask);
  stamp.Add(mTexture);
  stamp.Add(mXScale);
  stamp.Add(mYScale);
  stamp.Add(DrawnOffsetU());
  stamp.Add(DrawnOffsetV());
}

// The texture repeats xScale times across the top edge: one texture width is
// edge / xScale px.
float sObjWater::DrawnOffsetU() const {
  // For example a 200 px top edge and xScale 4 give a 50 px texture width. A zero scale skips the
  // division and returns the raw offset, and a negative scale uses its magnitude.
  return mXScale != 0 ? SnapToWholePixels(mOffsetU, TopEdge(mQuad) / std::fabs(mXScale)) : mOffsetU;
}
float sObjWater::DrawnOffsetV() const {
  return mYScale != 0 ? SnapToWholePixels(mOffsetV, LeftEdge(mQuad) / std::fabs(mYScale)) : mOffsetV;
}

void sObjWater::Draw(Kivo::Graphics* g) {
  // Both images are needed. The texture range u..u+xScale tiles the texture xScale times across
  // the quad. The draw mode is left as it is.
  if (!mVisible || !mMask || !mTexture) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  Kivo::FPoint corners[4];
  mQuad.GetCorners(corners);
  const float u = DrawnOffsetU(), v = DrawnOffsetV();
  g->DrawQuadTwoTexturesPerspective(mMask, mTexture, corners, u, v, u + mXScale, v + mYScale);
}

void sObjWater::Update(int updateCount) {
  (void)updateCount;
  mOffsetU += mXVel;
  mOffsetV += mYVel;
}

// [SECTION] sObjLeaf

void sObjLeaf::ParseProperties() {
  // Defaults are reset on each parse: a cycle of 5.0 time and no swinging corners.
  mCycleLength = 5.0f;
  mMoveLeftUp = mMoveLeftDown = mMoveRightDown = mMoveRightUp = false;
  std::string imageKey;
  bool hasImageKey = false;
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseSpriteProperty(p, &imageKey, &hasImageKey)) continue;
    const std::string& v = p.second;
    // The Has flags record that the key appeared; without both, Update leaves the leaf still.
    if (p.first == "_fAltitudeMax") mAmplitudeMax = ScenePropertyFloat(v), mHasAmplitudeMax = true;
    else if (p.first == "_fVelMax") mVelMax = ScenePropertyFloat(v), mHasVelMax = true;
    else if (p.first == "_fCenterX") mPivotX = ScenePropertyFloat(v);
    else if (p.first == "_fCenterY") mPivotY = ScenePropertyFloat(v);
    else if (p.first == "_iLeft_up") mMoveLeftUp = ScenePropertyInt(v) != 0;
    else if (p.first == "_iLeft_down") mMoveLeftDown = ScenePropertyInt(v) != 0;
    else if (p.first == "_iRight_down") mMoveRightDown = ScenePropertyInt(v) != 0;
    else if (p.first == "_iRight_up") mMoveRightUp = ScenePropertyInt(v) != 0;
    else if (p.first == "_fTimeOne") mCycleLength = ScenePropertyFloat(v);
  }
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  UpdateCenter();
  // mRecordQuad keeps the file corners for unflagged corners. mBaseQuad holds corners relative to
  // the pivot: TL (110,50) with pivot (100,50) becomes (10,0).
  mRecordQuad = mQuad;
  mBaseQuad = SceneQuad{mQuad.x1 - mPivotX, mQuad.y1 - mPivotY, mQuad.x2 - mPivotX,
                        mQuad.y2 - mPivotY, mQuad.x3 - mPivotX, mQuad.y3 - mPivotY,
                        mQuad.x4 - mPivotX, mQuad.y4 - mPivotY};
  const SceneQuad& b = mBaseQuad;
  float reach = 0;  // px, the farthest swinging corner's distance from the pivot
  if (mMoveLeftUp) reach = std::fmax(reach, std::hypot(b.x1, b.y1));
  if (mMoveRightUp) reach = std::fmax(reach, std::hypot(b.x2, b.y2));
  if (mMoveRightDown) reach = std::fmax(reach, std::hypot(b.x3, b.y3));
  if (mMoveLeftDown) reach = std::fmax(reach, std::hypot(b.x4, b.y4));
  // One step is the angle, in radians, at which the farthest swinging corner moves about 1 px
  // along its arc: a reach of 50 px gives 0.02. A reach below 1 px or a non-finite reach gives 0,
  // which turns quantising off.
  mAngleStep = reach >= 1 && std::isfinite(reach) ? 1.0f / reach : 0.0f;
  mDrawnStep = 0;
}

void sObjLeaf::Update(int updateCount) {
  (void)updateCount;
  // phaseStep divides by amplitudeMax: without a usable amplitude or speed the leaf is
  // a still sprite.
  if (!mHasAmplitudeMax || !mHasVelMax || !(mAmplitudeMax > 0) || !std::isfinite(mAmplitudeMax) ||
      !std::isfinite(mVelMax))
    return;
  // The time counts down by mTimeStep and stops at 0.
  mTimeLeft = std::fmax(mTimeLeft - mTimeStep, 0.0f);
  // The end of a cycle, or a zero duration, starts a new cycle with a random amplitude, and that
  // update moves nothing. With amplitudeMax 0.4, velMax 0.1 and amplitude 0.2, phaseStep is 0.05
  // per update, so larger swings also swing faster. A 5.0 cycle at 0.01 lasts 500 updates.
  if (mTimeLeft == 0 || mDuration == 0) {
    mAmplitude = SceneRandomRange(0, mAmplitudeMax);
    mPhase = 0;
    mPhaseStep = mAmplitude * mVelMax / mAmplitudeMax;
    mDuration = mCycleLength;
    mTimeStep = 0.01f;
    mTimeLeft = mDuration;
    return;
  }
  SceneQuad q = mBaseQuad;
  // The swing fades linearly over the cycle: with half the time left, at most half the amplitude.
  float angle = std::sin(mPhase) * mAmplitude * (mTimeLeft / mDuration);
  mPhase -= mPhaseStep;
  // The angle is rounded to whole steps, half away from zero: 0.05 with step 0.02 gives 3 steps,
  // drawn as 0.06. If the step count is unchanged the quad is kept, but the phase has already
  // advanced.
  const double units = mAngleStep > 0 ? std::round(static_cast<double>(angle) / mAngleStep) : 0.0;
  if (mAngleStep > 0 && std::fabs(units) < 1e9) {  // a NaN or absurd swing is drawn as computed
    const int step = static_cast<int>(units);
    if (step == mDrawnStep) return;  // the picture would move less than 1 px
    mDrawnStep = step;
    angle = static_cast<float>(step) * mAngleStep;
  }
  const float c = std::cos(angle), s = std::sin(angle);
  // A positive angle turns (10,0) into about (9.95,-1.0) at 0.1 rad, which is upwards on screen.
  auto rotate = [c, s](float& x, float& y) {
    const float rx = x * c + y * s;
    const float ry = -x * s + y * c;
    x = rx;
    y = ry;
  };
  // Unflagged corners are taken from the record itself, so that (x - pivot) + pivot
  // rounding never moves them.
  auto place = [&](bool flagged, float x, float y, float& outX, float& outY, float recX, float recY) {
    if (!flagged) {
      outX = recX, outY = recY;
      return;
    }
    rotate(x, y);
    outX = x + mPivotX, outY = y + mPivotY;
  };
  const SceneQuad& r = mRecordQuad;
  place(mMoveLeftUp, q.x1, q.y1, mQuad.x1, mQuad.y1, r.x1, r.y1);
  place(mMoveRightUp, q.x2, q.y2, mQuad.x2, mQuad.y2, r.x2, r.y2);
  place(mMoveRightDown, q.x3, q.y3, mQuad.x3, mQuad.y3, r.x3, r.y3);
  place(mMoveLeftDown, q.x4, q.y4, mQuad.x4, mQuad.y4, r.x4, r.y4);
}
