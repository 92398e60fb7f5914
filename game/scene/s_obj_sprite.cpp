/*
 * Implements the image borrow and the three passive scene objects. ParseProperties reads every
 * property pair, takes at most one image borrow after the loop, and then calls UpdateCenter.
 * ReleaseImages gives that borrow back through TableImageBorrow, which checks the table generation
 * before returning it. Draw uses the image, colour and draw mode, and AddDrawState adds the image
 * and draw mode to the base stamp. sObjGameSprite adds the item hit test, and sObjText draws
 * wrapped text from a resolved font.
 */
#include "game/scene/s_obj_sprite.h"

#include <cmath>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/graphics.h"
#include "game/scene/data_tables.h"

// [SECTION] TableImageBorrow

Kivo::DDImage* TableImageBorrow::Acquire(const std::string& key) {
  // Releasing first means that reading the properties again never leaves two borrows open on the
  // tables.
  Release();
  Kivo::DDImage* image = GetDataTables().GetTableImage(key);
  // A failed lookup records nothing, so a later Release is a no-op and no key is given back that
  // was never borrowed.
  if (image) {
    mKey = key;
    mHeld = true;
    mGeneration = GetDataTables().GetGeneration();
  }
  return image;
}

void TableImageBorrow::Release() {
  if (!mHeld) return;
  mHeld = false;
  // Tables freed or reloaded since the borrow have forgotten it.
  if (mGeneration == GetDataTables().GetGeneration()) GetDataTables().ReleaseTableImage(mKey);
  mKey.clear();
}

// [SECTION] sObjSprite

bool sObjSprite::ParseSpriteProperty(const ScenePropertyPair& p, std::string* imageKey,
                                     bool* hasImageKey) {
  if (ParseColorProperty(p)) return true;
  if (p.first == "_keyImg") {
    *imageKey = p.second;
    *hasImageKey = true;
    return true;
  }
  if (p.first == "_sModeDraw") {
    mAdditive = p.second != "NORMAL";
    return true;
  }
  return false;
}

void sObjSprite::ParseProperties() {
  std::string imageKey;
  bool hasImageKey = false;
  // The return value is ignored here, so keys that are not sprite keys are skipped without error.
  for (const ScenePropertyPair& p : mProperties) ParseSpriteProperty(p, &imageKey, &hasImageKey);
  // One borrow for the key that wins, however often the key is repeated.
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  UpdateCenter();
}

void sObjSprite::FitToImage() {
  if (!mImage) return;
  const float width = static_cast<float>(mImage->mWidth);
  const float height = static_cast<float>(mImage->mHeight);
  // For example, a 256 px wide image with 4 columns gives a 64 px cell; a column count of 0 or 1
  // uses the full width.
  const float cellWidth = mImage->mNumCols > 1 ? width / static_cast<float>(mImage->mNumCols) : width;
  const float cellHeight =
      mImage->mNumRows > 1 ? height / static_cast<float>(mImage->mNumRows) : height;
  // Corner 1 stays fixed and the other three corners are rebuilt around it, so any rotation or
  // skew of the quad is lost.
  mQuad.x2 = mQuad.x3 = mQuad.x1 + cellWidth;
  mQuad.y3 = mQuad.y4 = mQuad.y1 + cellHeight;
  mQuad.x4 = mQuad.x1;
  mQuad.y2 = mQuad.y1;
}

void sObjSprite::ReleaseImages() {
  if (!mImage) return;
  mImageBorrow.Release();
  mImage = nullptr;
}

void sObjSprite::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mImage);
  stamp.Add(mAdditive);
}

void sObjSprite::Draw(Kivo::Graphics* g) {
  if (!mImage || !mVisible) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  // The mode is reset after every draw, so an additive sprite never leaves additive blending on
  // for the next object.
  if (mAdditive) g->SetDrawMode(Kivo::DRAW_MODE_ADDITIVE);
  Kivo::FPoint corners[4];
  mQuad.GetCorners(corners);
  g->DrawQuadCellPerspective(mImage, corners, 1, 1);
  g->SetDrawMode(Kivo::DRAW_MODE_NORMAL);
}

// [SECTION] sObjGameSprite

void sObjGameSprite::ParseProperties() {
  // These fields are reset because a key missing from this pass must not keep its value from an
  // earlier parse.
  mGroup = 0;
  mMirrored = false;
  mQuadHit = false;
  std::string imageKey;
  bool hasImageKey = false;
  for (const ScenePropertyPair& p : mProperties) {
    // A property that is consumed as a sprite key never reaches the item keys below.
    if (ParseSpriteProperty(p, &imageKey, &hasImageKey)) continue;
    if (p.first == "_keyText") mText = GetDataTables().GetText(p.second);
    else if (p.first == "_iGroup") mGroup = ScenePropertyInt(p.second);
    else if (p.first == "_iVertex") mQuadHit = p.second != "0";
  }
  if (hasImageKey) mImage = mImageBorrow.Acquire(imageKey);
  UpdateCenter();
}

bool sObjGameSprite::HitTest(int px, int py) const {
  if (!mVisible) return false;
  // The quad test does not look at the image, so an object with quadHit set can be hit even
  // without an image.
  if (mQuadHit) return PointInQuad(mQuad, static_cast<float>(px), static_cast<float>(py));
  if (!mImage) return false;
  const float localX = static_cast<float>(px) - mQuad.x1;
  const float localY = static_cast<float>(py) - mQuad.y1;
  const int width = mImage->mWidth, height = mImage->mHeight;
  constexpr float kSlop = static_cast<float>(kItemHitSlop);
  // The negated form also refuses NaN corners.
  if (!(localX >= -kSlop && localY >= -kSlop)) return false;
  // For an image 40 px wide with a slop of 3, localX must lie in [-3, 43).
  if (!(localX < static_cast<float>(width) + kSlop && localY < static_cast<float>(height) + kSlop))
    return false;
  const uint32_t* bits = mImage->IsPalettized() ? nullptr : mImage->GetBits();
  // A palettized image is read through its colour table; any other image without a pixel buffer
  // cannot be hit.
  if (!mImage->IsPalettized() && bits == nullptr) return false;
  auto opaque = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // The index is computed in size_t so that large images do not overflow int arithmetic.
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    const uint32_t pixel = bits != nullptr ? bits[index]
                                           : mImage->GetColorTable()[mImage->GetColorIndices()[index]];
    return (pixel >> 24) != 0;
  };
  // Floor, not truncation: the slop reaches left of and above the image.
  const int cx = static_cast<int>(std::floor(localX)), cy = static_cast<int>(std::floor(localY));
  if (opaque(cx, cy)) return true;
  // The pixel under the pointer is checked first, then a disc of radius kItemHitSlop; for example
  // (2, 2) is tested because 8 <= 9, while (3, 1) is skipped because 10 > 9.
  for (int dy = -kItemHitSlop; dy <= kItemHitSlop; ++dy)
    for (int dx = -kItemHitSlop; dx <= kItemHitSlop; ++dx)
      if (dx * dx + dy * dy <= kItemHitSlop * kItemHitSlop && opaque(cx + dx, cy + dy)) return true;
  return false;
}

// [SECTION] sObjText

void sObjText::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    if (p.first == "_keyText") mText = GetDataTables().GetText(p.second);
    else if (p.first == "_sFont") mFontName = p.second;
    else if (p.first == "_iAlign") mAlign = ScenePropertyInt(p.second);
    else if (p.first == "_iLineSpacing") mLineSpacing = ScenePropertyInt(p.second);
  }
  // An unknown font name leaves mFont as it was, which may be null, and Draw then draws nothing.
  if (Kivo::Font* font = GetDataTables().ResolveFont(mFontName)) mFont = font;
}

void sObjText::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mText);
  stamp.Add(mFont);
  stamp.Add(mAlign);
  stamp.Add(mLineSpacing);
}

void sObjText::Draw(Kivo::Graphics* g) {
  if (!mVisible || mText.empty() || !mFont) return;
  g->SetFont(mFont);
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  const Kivo::Rect rect(SceneTrunc(mQuad.x1), SceneTrunc(mQuad.y1), SceneTrunc(mQuad.x2 - mQuad.x1),
                        SceneTrunc(mQuad.y4 - mQuad.y1));
  g->DrawTextWrapped(rect, mText, mLineSpacing, mAlign, nullptr, -1, nullptr);
}

sObjText::~sObjText() = default;
