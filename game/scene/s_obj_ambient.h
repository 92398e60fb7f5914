// The ambient animated objects: sObjCloud (an image scrolling across its quad: clouds,
// mist), sObjWater (a texture scrolling through a mask: water surfaces) and sObjLeaf
// (chosen corners of a sprite swinging about a pivot with a decaying, randomly
// re-triggered swing). They advance once per update (100 updates per second) and draw
// through the perspective quad operations, moving their pictures in whole px only (a
// sub-px step would redraw the screen for a change nobody sees). Images are borrowed
// from the image table, never owned. Main thread only.
#pragma once

#include "game/scene/s_obj.h"
#include "game/scene/s_obj_sprite.h"

namespace Kivo {
class DDImage;
}

class sObjCloud : public sObjSprite {
 public:
  // The sprite keys ("_keyImg", "_colObj", "_iAlph", "_sModeDraw") plus "_fXVel",
  // "_fYVel"; then UpdateCenter.
  void ParseProperties() override;
  // The image with texture offset (offsetU, offsetV) on the quad, repeating.
  void Draw(Kivo::Graphics* g) override;
  // offset += velocity; no wrapping (texture coordinates repeat).
  void Update(int updateCount) override;
  // Adds the sprite's state and the drawn texture offset.
  void AddDrawState(DrawStamp& stamp) const override;
  // The offset as drawn: mOffsetU/V rounded to a whole px of the quad's top/left edge
  // (a slow drift redraws only when its picture has moved a px).
  float DrawnOffsetU() const;
  float DrawnOffsetV() const;

  float mXVel = 0, mYVel = 0;        // image widths / heights per update
  float mOffsetU = 0, mOffsetV = 0;  // image widths / heights, exact
};

class sObjWater : public sObj {
 public:
  // "_keyImgMask", "_keyImgTexture", "_colObj", "_iAlph", "_fXScale", "_fYScale",
  // "_fXVel", "_fYVel"; then UpdateCenter.
  void ParseProperties() override;
  // The quad becomes the axis-aligned box of one mask cell, top-left corner kept.
  void FitToImage() override;
  void ReleaseImages() override;
  // The mask stretched once over the quad; the texture from (offsetU, offsetV) at p1 to
  // (offsetU + xScale, offsetV + yScale) at p3, repeating. Needs both images.
  void Draw(Kivo::Graphics* g) override;
  void Update(int updateCount) override;
  // Adds both images, the texture scale and the drawn offset.
  void AddDrawState(DrawStamp& stamp) const override;
  // The offset as drawn: rounded to a whole px of the quad (the texture spans the top
  // edge xScale times, the left edge yScale times).
  float DrawnOffsetU() const;
  float DrawnOffsetV() const;

  Kivo::DDImage* mMask = nullptr;     // not owned
  Kivo::DDImage* mTexture = nullptr;  // not owned
  float mXScale = 0, mYScale = 0;     // texture repeats across the quad
  float mXVel = 0, mYVel = 0;         // texture widths / heights per update
  float mOffsetU = 0, mOffsetV = 0;

 private:
  TableImageBorrow mMaskBorrow, mTextureBorrow;
};

class sObjLeaf : public sObjSprite {
 public:
  // The sprite keys plus "_fAltitudeMax", "_fVelMax", "_fCenterX", "_fCenterY",
  // "_iLeft_up", "_iLeft_down", "_iRight_down", "_iRight_up" (flag = value not 0),
  // "_fTimeOne". cycleLength 5.0 and the flags cleared first; baseQuad = quad - pivot.
  void ParseProperties() override;
  // One step of the swing; a leaf without a positive, finite amplitudeMax and velMax
  // stays still (its swing speed would be undefined). The quad follows the swing in
  // steps of mAngleStep: it changes only when the farthest swinging corner would move
  // by about 1 px, so a slow swing redraws the screen only when its picture changes.
  void Update(int updateCount) override;

  float mPivotX = 0, mPivotY = 0;  // px, screen coordinates
  float mAmplitudeMax = 0;         // radians
  float mVelMax = 0;               // radians per update at full amplitude
  bool mHasAmplitudeMax = false, mHasVelMax = false;
  float mAmplitude = 0;            // radians, current swing
  float mPhase = 0;                // radians
  float mPhaseStep = 0;            // radians per update
  float mCycleLength = 5.0f;       // time units (0.01 per update)
  float mDuration = 0;
  float mTimeLeft = 0;
  float mTimeStep = 0;
  SceneQuad mBaseQuad;             // the record's quad relative to the pivot, px
  SceneQuad mRecordQuad;           // the record's quad; unflagged corners stay there
  bool mMoveLeftUp = false, mMoveLeftDown = false, mMoveRightDown = false, mMoveRightUp = false;
  // Radians that carry the farthest flagged corner 1 px along its arc (0 with no flagged
  // corner away from the pivot); the drawn angle is a whole multiple of it.
  float mAngleStep = 0;
  int mDrawnStep = 0;  // the multiple of mAngleStep the quad shows
};
