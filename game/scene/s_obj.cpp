/*
 * Implements the scene object base: the quad hit test, the do-nothing defaults of the virtual
 * operations, handing the active-child role between siblings, the centre computation, property
 * lookup and colour parsing, plus the root settings record and the property value helpers.
 * Activation runs through the parent's mActiveChild: RequestActivation asks the current holder's
 * PassActivation, which succeeds only between siblings and ends in Activate setting the parent's
 * pointer. The list helpers walk a screen's object list in order and skip null entries.
 */
#include "game/scene/s_obj.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "game/scene/formats/scene_table.h"

// Each edge gives a cross product whose sign says which side the point is on. With clockwise
// corners and y downwards, inside gives >= 0. For the square (0,0),(10,0),(10,10),(0,10): point
// (5,5) gives 50 on the top edge, but (5,-1) gives -10 and is outside.
bool PointInQuad(const SceneQuad& q, float px, float py) {
  const float xs[4] = {q.x1, q.x2, q.x3, q.x4};
  const float ys[4] = {q.y1, q.y2, q.y3, q.y4};
  for (int i = 0; i < 4; ++i) {
    // The & 3 wraps 3 to 0, so the last edge closes p4 back to p1.
    const int j = (i + 1) & 3;
    const float ax = xs[i], ay = ys[i], bx = xs[j], by = ys[j];
    const float edge = (py - ay) * (bx - ax) - (by - ay) * (px - ax);
    if (edge < 0.0f) return false;
  }
  return true;
}

// [SECTION] sObj virtual operations

int sObj::GetIndex() { return mIndex; }
void sObj::SetIndex(int index) { mIndex = index; }
void sObj::ParseProperties() {}
void sObj::FitToImage() {}
void sObj::OnBuilt() {}
void sObj::ReleaseImages() {}
void sObj::SetListener(sListener* listener) { mListener = listener; }
void sObj::Draw(Kivo::Graphics* g) { (void)g; }
void sObj::Update(int updateCount) { (void)updateCount; }
void sObj::MouseMove(int x, int y) { (void)x, (void)y; }
void sObj::AddDrawState(DrawStamp& stamp) const {
  stamp.Add(mQuad);
  stamp.Add(mCenterX);
  stamp.Add(mCenterY);
  stamp.Add(mVisible);
  stamp.Add(mRed);
  stamp.Add(mGreen);
  stamp.Add(mBlue);
  stamp.Add(mAlpha);
  stamp.Add(mActiveChild);
}
bool sObj::MouseDown(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  return false;
}
bool sObj::MouseUp(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  return false;
}
void sObj::MouseWheel(int x, int y, int delta) { (void)x, (void)y, (void)delta; }
void sObj::KeyUp(int key) { (void)key; }
void sObj::KeyDown(int key) { (void)key; }
void sObj::KeyChar(char c) { (void)c; }
void sObj::SetVisible(bool visible) { mVisible = visible; }

bool sObj::Activate() {
  if (!mParent) return false;
  // The previous holder is replaced without being told.
  mParent->mActiveChild = this;
  return true;
}

bool sObj::PassActivation(sObj* other) {
  // Refusing a null target or one with another parent keeps the role among children of the same
  // parent.
  if (!other || other->mParent != mParent) return false;
  return other->Activate();
}

void sObj::UpdateCenter() {
  const SceneQuad& q = mQuad;
  // The midpoint of the two edge midpoints equals the corner mean for any quad. For
  // (0,0),(10,0),(10,20),(0,20): (5,0) and (5,20) give (5,10).
  const float mx12 = q.x1 + (q.x2 - q.x1) * 0.5f, my12 = q.y1 + (q.y2 - q.y1) * 0.5f;
  const float mx34 = q.x4 + (q.x3 - q.x4) * 0.5f, my34 = q.y4 + (q.y3 - q.y4) * 0.5f;
  mCenterX = mx12 + (mx34 - mx12) * 0.5f;
  mCenterY = my12 + (my34 - my12) * 0.5f;
}

void sObj::SetAlpha(int alpha) { mAlpha = alpha; }
void sObj::MouseLeave(int x, int y) { (void)x, (void)y; }
sObj::~sObj() = default;

const std::string& sObj::GetProperty(const std::string& key) const {
  // A static, so the reference returned for a missing key stays valid after return.
  static const std::string kEmpty;
  for (const ScenePropertyPair& p : mProperties)
    if (p.first == key) return p.second;
  return kEmpty;
}

bool sObj::RequestActivation() {
  if (!mParent) return false;
  // The holder decides, and a subclass's PassActivation may refuse. When this object already holds
  // the role, it passes to itself and gets true.
  if (mParent->mActiveChild) return mParent->mActiveChild->PassActivation(this);
  return Activate();
}

bool sObj::ParseColorProperty(const ScenePropertyPair& property) {
  if (property.first == "_colObj") {
    // For example 65280 gives red 0, green 255, blue 0; bits above the third byte are dropped.
    const int value = ScenePropertyInt(property.second);
    mRed = value & 0xFF;
    mGreen = (value >> 8) & 0xFF;
    mBlue = (value >> 16) & 0xFF;
    return true;
  }
  if (property.first == "_iAlph") {
    // Alpha reaches blend tables indexed by it: keep it a byte.
    const int value = ScenePropertyInt(property.second);
    // For example 300 gives 255 and -5 gives 0.
    mAlpha = value < 0 ? 0 : (value > 255 ? 255 : value);
    return true;
  }
  return false;
}

// [SECTION] sObjMain

void sObjMain::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    // Each match assigns, so with a duplicate key the last one in file order wins.
    if (p.first == "_sNameGame") mNameGame = p.second;
    else if (p.first == "_sCompany") mCompany = p.second;
    else if (p.first == "_sVersion") mVersion = p.second;
    else if (p.first == "_sPathData") mPathData = p.second;
    else if (p.first == "_iXRes") mXRes = ScenePropertyInt(p.second);
    else if (p.first == "_iYRes") mYRes = ScenePropertyInt(p.second);
  }
}

// [SECTION] Helpers

int ScenePropertyInt(const std::string& value) { return Kivo::ParseDecimal(value); }

float ScenePropertyFloat(const std::string& value) {
  // Text with no number yields 0 from strtof.
  const float f = std::strtof(value.c_str(), nullptr);
  return std::isfinite(f) ? f : 0.0f;
}

int SceneTrunc(float value) {
  if (std::isnan(value)) return 0;
  // 2147483520 is the largest float below 2^31, so every value that reaches the cast fits an int.
  // The cast truncates toward zero: 3.7 gives 3, -3.7 gives -3.
  if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void DestroySceneObjects(SceneObjectList& list) {
  // Every object gives back its images before clear destroys any object, so parents still exist
  // while children release.
  for (auto& object : list)
    if (object) object->ReleaseImages();
  list.clear();
}

void AddSceneDrawState(const SceneObjectList& list, DrawStamp& stamp) {
  // The count goes in first, so a list that gained or lost an object adds a different sequence.
  // Null entries are counted but add no state.
  stamp.Add(list.size());
  for (const auto& object : list)
    if (object) object->AddDrawState(stamp);
}
