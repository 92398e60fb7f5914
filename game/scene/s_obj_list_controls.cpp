/*
 * Implements the list box, the progress bar and the slide bar. The list box draws its items as
 * font-height rows under a px scroll offset, with a selected row and a hovered row tinted over
 * them. The progress bar eases mValue toward mTarget by mSpeed each update and draws the fill,
 * plus a knob placed along the line between the midpoints of its left and right edges; a drag
 * projects the pointer onto that line. The slide bar owns item objects laid out in a row, acts as
 * their listener and forwards their events as OnSlide. JumpTo moves the row at once, while SlideTo
 * hands a distance to Update to cover with acceleration and braking.
 */
#include "game/scene/s_obj_list_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "game/scene/data_tables.h"
#include "game/scene/scene_math.h"

namespace {

void ParseRgb(const std::string& value, int* red, int* green, int* blue) {
  // Red is the low byte, then green, then blue. Example: 0x00FF8040 gives red 0x40, green 0x80,
  // blue 0xFF.
  const int packed = ScenePropertyInt(value);
  *red = packed & 0xFF;
  *green = (packed >> 8) & 0xFF;
  *blue = (packed >> 16) & 0xFF;
}

}  // namespace

// [SECTION] sObjListbox

void sObjListbox::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    // Only "_iAlph" goes through ParseColorProperty; each of the three colour keys fills its own
    // set of fields.
    if (p.first == "_colObjNorm") ParseRgb(p.second, &mRed, &mGreen, &mBlue);
    else if (p.first == "_iAlph") ParseColorProperty(p);
    else if (p.first == "_colObjSel") ParseRgb(p.second, &mHoverRed, &mHoverGreen, &mHoverBlue);
    else if (p.first == "_colObjPress")
      ParseRgb(p.second, &mSelectRed, &mSelectGreen, &mSelectBlue);
    else if (p.first == "_sFont") mFontName = p.second;
  }
  // Assigned unconditionally, so a name that does not resolve leaves the box without a font, and
  // Draw then returns early.
  mFont = GetDataTables().ResolveFont(mFontName);
  if (!mFont) return;
  // Each row is one font height tall; with no font mItemHeight keeps its value and no rows can be
  // pointed at.
  mItemHeight = mFont->GetHeight();
  UpdateCenter();
}

void sObjListbox::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mFont);
  stamp.Add(mItems.size());
  for (const std::string& item : mItems) stamp.Add(item);
  stamp.Add(mSelected);
  stamp.Add(mHover);
  stamp.Add(mScroll);
  stamp.Add(mItemHeight);
  // The six highlight channels enter the stamp as one array.
  const int colours[6] = {mHoverRed, mHoverGreen, mHoverBlue, mSelectRed, mSelectGreen, mSelectBlue};
  stamp.Add(colours);
}

void sObjListbox::Draw(Kivo::Graphics* g) {
  if (!mVisible || !mFont) return;
  const int x = SceneTrunc(mQuad.x1);
  const int y = SceneTrunc(mQuad.y1);
  const int width = SceneTrunc(mQuad.x2 - mQuad.x1);
  // The clip cuts off rows that are scrolled past the box's edges.
  g->SetClipRect(x, y, width, SceneTrunc(mQuad.y4 - mQuad.y1));
  g->SetFont(mFont);
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  // mScroll is at most 0 once a later row has been brought into view. Example: height 20 and
  // scroll -30 put row 2's top at y + 10.
  auto rowTop = [&](int i) { return y + i * mItemHeight + mScroll; };
  // Every row is drawn in the normal colour first; the highlighted rows are then painted over it.
  for (size_t i = 0; i < mItems.size(); ++i)
    g->DrawTextWrapped(Kivo::Rect(x, rowTop(static_cast<int>(i)), width, 0), mItems[i], mItemHeight, 0);
  // The row fill is 100 alpha fainter than the text, but never below 0.
  const int dim = std::max(mAlpha - 100, 0);
  auto highlight = [&](int i, int red, int green, int blue) {
    g->SetColor(Kivo::Color(red, green, blue, dim));
    g->FillRect(x, rowTop(i), width, mItemHeight);
    g->SetColor(Kivo::Color(red, green, blue, mAlpha));
    g->DrawTextWrapped(Kivo::Rect(x, rowTop(i), width, 0), mItems[static_cast<size_t>(i)],
                       mItemHeight, 0);
  };
  const int count = static_cast<int>(mItems.size());
  if (mSelected >= 0 && mSelected < count) highlight(mSelected, mSelectRed, mSelectGreen, mSelectBlue);
  // A row that is both selected and hovered shows only the selection colour.
  if (mHover >= 0 && mHover < count && mHover != mSelected)
    highlight(mHover, mHoverRed, mHoverGreen, mHoverBlue);
  g->ClearClipRect();
}

void sObjListbox::MouseMove(int x, int y) {
  // Any point outside a visible box clears the hover.
  if (!mVisible || !PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) {
    mHover = -1;
    return;
  }
  SetHoverFromY(y);
  RequestActivation();
}

bool sObjListbox::MouseDown(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  if (mHover < 0) return false;
  Select(mHover);
  // Select ignores an index past the list, so mSelected can still be -1 here.
  if (mSelected < 0) return false;
  if (mListener) mListener->OnSelect(mName, GetSelectedText());
  return true;
}

void sObjListbox::MouseWheel(int x, int y, int delta) {
  (void)x, (void)y;
  // Negating INT32_MIN would overflow, so it is turned into INT32_MAX instead.
  if (delta > 0) ScrollUp(delta);
  else if (delta < 0) ScrollDown(delta == INT32_MIN ? INT32_MAX : -delta);
}

void sObjListbox::AddItem(std::string text) {
  // Empty strings are never added, and each new item is selected and scrolled into view.
  if (text.empty()) return;
  mItems.push_back(std::move(text));
  Select(static_cast<int>(mItems.size()) - 1);
}

void sObjListbox::RemoveItemAt(int index) {
  // An index outside the list removes nothing, but the last item is still selected below.
  if (index >= 0 && index < static_cast<int>(mItems.size()))
    mItems.erase(mItems.begin() + index);
  if (!mItems.empty()) {
    Select(static_cast<int>(mItems.size()) - 1);
    // A hover left past the shortened list is cleared.
    if (mHover >= static_cast<int>(mItems.size())) mHover = -1;
  } else {
    mSelected = mHover = -1;
  }
}

void sObjListbox::RemoveItem(std::string text) { RemoveItemAt(FindItem(text)); }

void sObjListbox::ScrollUp(int pixels) {
  // Scrolls only while row 0's top lies above the box; the step is not capped at the overflow.
  if (!mItems.empty() && Overflow(0) < 0) mScroll += pixels;
}

void sObjListbox::ScrollDown(int pixels) {
  // Scrolls only while the last row's bottom lies below the box.
  if (!mItems.empty() && Overflow(static_cast<int>(mItems.size()) - 1) > 0) mScroll -= pixels;
}

void sObjListbox::Select(int index) {
  if (index < 0 || index >= static_cast<int>(mItems.size())) return;
  mSelected = index;
  EnsureVisible(index);
}

void sObjListbox::SelectItem(std::string text) { Select(FindItem(text)); }

std::string sObjListbox::GetSelectedText() {
  if (mSelected < 0 || mSelected >= static_cast<int>(mItems.size())) return std::string();
  return mItems[static_cast<size_t>(mSelected)];
}

void sObjListbox::SetHoverFromY(int y) {
  // Without a font there are no rows to point at.
  if (mItemHeight <= 0) {
    mHover = -1;
    return;
  }
  // Worked in 64 bits so a large scroll or y cannot overflow the subtraction.
  const int64_t offset = static_cast<int64_t>(y) - SceneTrunc(mQuad.y1) - mScroll;
  const int64_t i = offset / mItemHeight;
  // Integer division truncates toward zero: a point just above the first row gives 0
  // there, so a negative offset is no row.
  mHover = (offset >= 0 && i < static_cast<int64_t>(mItems.size())) ? static_cast<int>(i) : -1;
}

int sObjListbox::EnsureVisible(int index) {
  // Example: row height 20, box from y 0 to 100, scroll 0 and index 6 give an overflow of 140 -
  // 100 = 40, so scroll becomes -40 and row 6 spans 80..100.
  mScroll -= Overflow(index);
  return mScroll;
}

int sObjListbox::Overflow(int index) {
  // top is relative to the box's top edge; a negative value is the distance the row sits above it.
  const int top = index * mItemHeight + mScroll;
  if (top < 0) return top;
  const int bottom = SceneTrunc(mQuad.y1) + top + mItemHeight;
  return std::max(bottom - SceneTrunc(mQuad.y4), 0);
}

int sObjListbox::FindItem(std::string text) {
  // Duplicates resolve to the first match; no match gives -1.
  auto it = std::find(mItems.begin(), mItems.end(), text);
  return it == mItems.end() ? -1 : static_cast<int>(it - mItems.begin());
}

void sObjListbox::Clear() {
  mItems.clear();
  // The scroll offset is kept.
  mSelected = mHover = -1;
}

sObjListbox::~sObjListbox() = default;

// [SECTION] sObjProgress

void sObjProgress::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    // Images are acquired inside the loop, one borrow per key.
    if (p.first == "_keyImg") mFill = mFillBorrow.Acquire(p.second);
    else if (p.first == "_keyImgBack") mBack = mBackBorrow.Acquire(p.second);
    else if (p.first == "_keyImgCenter") {
      mKnob.mImage = mKnobBorrow.Acquire(p.second);
      if (mKnob.mImage) {
        // The knob starts white; Draw overwrites its colour with the bar's own on every draw.
        mKnob.mRed = mKnob.mGreen = mKnob.mBlue = 255;
        mKnob.mAlpha = 255;
      }
    } else if (p.first == "_fSpeed") mSpeed = ScenePropertyFloat(p.second);
  }
  UpdateCenter();
}

void sObjProgress::ReleaseImages() {
  // Only borrows that hold an image are released.
  if (mFill) mFillBorrow.Release();
  if (mBack) mBackBorrow.Release();
  if (mKnob.mImage) mKnobBorrow.Release();
  mFill = mBack = nullptr;
  mKnob.mImage = nullptr;
}

void sObjProgress::UpdateCenter() {
  sObj::UpdateCenter();
  // Start is the midpoint of the left edge (p1–p4) and end the midpoint of the right edge (p2–p3).
  mStartX = mQuad.x1 + (mQuad.x4 - mQuad.x1) * 0.5f;
  mStartY = mQuad.y1 + (mQuad.y4 - mQuad.y1) * 0.5f;
  mEndX = mQuad.x2 + (mQuad.x3 - mQuad.x2) * 0.5f;
  mEndY = mQuad.y2 + (mQuad.y3 - mQuad.y2) * 0.5f;
}

void sObjProgress::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mBack);
  stamp.Add(mFill);
  stamp.Add(mKnob.mImage);
  // The stamp takes the px-snapped value, so easing below one px of travel leaves it unchanged.
  stamp.Add(DrawnValue());
  stamp.Add(mStartX);
  stamp.Add(mStartY);
  stamp.Add(mEndX);
  stamp.Add(mEndY);
}

void sObjProgress::Draw(Kivo::Graphics* g) {
  if (!mVisible) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  Kivo::FPoint corners[4];
  mQuad.GetCorners(corners);
  const float value = DrawnValue();
  // Back, then fill, then knob, each drawn over the one before.
  if (mBack) g->DrawQuadCellPerspective(mBack, corners, 1, 1);
  if (mFill) g->DrawQuadPerspective(mFill, corners, value);
  if (mKnob.mImage) {
    // Centres the knob on the point at value along the bar. Example: start (0,10), end (200,10),
    // value 0.25 and a 16 px wide knob give x1 = 50 - 8 = 42.
    mKnob.mQuad.x1 = mStartX + (mEndX - mStartX) * value - static_cast<float>(mKnob.mImage->mWidth >> 1);
    mKnob.mQuad.y1 = mStartY + (mEndY - mStartY) * value - static_cast<float>(mKnob.mImage->mHeight >> 1);
    // FitToImage sizes the knob's quad to its image from the new top-left corner.
    mKnob.FitToImage();
    mKnob.mRed = mRed;
    mKnob.mGreen = mGreen;
    mKnob.mBlue = mBlue;
    mKnob.mAlpha = mAlpha;
    mKnob.Draw(g);
  }
}

float sObjProgress::DrawnValue() const {
  // steps is the bar's length in whole px, so the value is snapped to a px position along it.
  const float steps = std::round(std::hypot(mEndX - mStartX, mEndY - mStartY));
  // The negated test also sends a NaN length to the unsnapped value.
  if (!(steps >= 1.0f)) return mValue;
  return std::clamp(SnapToWholePixels(mValue, steps), 0.0f, 1.0f);
}

void sObjProgress::Update(int updateCount) {
  (void)updateCount;
  // mValue moves mSpeed per update and stops exactly on mTarget; with a speed of 0 it never moves.
  if (mValue < mTarget) mValue = std::min(mValue + mSpeed, mTarget);
  else if (mValue > mTarget) mValue = std::max(mValue - mSpeed, mTarget);
}

bool sObjProgress::HitsBarOrKnob(int x, int y) const {
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  if (PointInQuad(mQuad, px, py)) return true;
  if (!mKnob.mImage) return false;
  // The knob's quad is placed when the bar draws; before that it is all zero and would
  // contain every point, so a knob that has not been placed yet is not hit.
  const SceneQuad& k = mKnob.mQuad;
  if (k.x1 == k.x3 && k.y1 == k.y3) return false;
  return PointInQuad(k, px, py);
}

void sObjProgress::MouseMove(int x, int y) {
  // A bar that is not interactive ignores the mouse entirely.
  if (!mInteractive) return;
  if (mVisible && HitsBarOrKnob(x, y)) RequestActivation();
  // Once a drag has started it follows the pointer even outside the bar.
  if (mDragging) SetFromPoint(x, y);
}

bool sObjProgress::MouseDown(int x, int y, int clickCount) {
  (void)clickCount;
  if (!mInteractive || !HitsBarOrKnob(x, y)) return false;
  mDragging = true;
  SetFromPoint(x, y);
  return true;
}

bool sObjProgress::MouseUp(int x, int y, int clickCount) {
  (void)x, (void)y, (void)clickCount;
  if (!mDragging) return false;
  mDragging = false;
  return true;
}

bool sObjProgress::PassActivation(sObj* other) {
  // Keeping the active role during a drag keeps mouse moves coming to the bar.
  if (mDragging) return false;
  return sObj::PassActivation(other);
}

void sObjProgress::SetFromPoint(int x, int y) {
  const float dx = mEndX - mStartX, dy = mEndY - mStartY;
  const float lengthSquared = dx * dx + dy * dy;
  float t = 0;
  // A bar of zero length has no direction to project on: it reads as empty.
  if (lengthSquared > 0) {
    // Projects the pointer onto the bar's axis. Example: start (0,0), end (100,0) and x = 30 give
    // t = 0.3.
    t = ((static_cast<float>(x) - mStartX) * dx + (static_cast<float>(y) - mStartY) * dy) / lengthSquared;
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  }
  // A drag sets both value and target, so the bar jumps to the pointer without easing.
  mTarget = mValue = t;
  if (mListener) mListener->OnValue(mName, t);
}

// Only the target changes; Update then eases mValue toward it.
void sObjProgress::SetValue(float v) { mTarget = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Exact equality works because Update lands on a target of 1 through min.
bool sObjProgress::IsFull() { return mValue == 1.0f; }

float sObjProgress::GetValue() { return mValue; }

sObjProgress::~sObjProgress() = default;

// [SECTION] sObjSlideBar

void sObjSlideBar::ParseProperties() {
  for (const ScenePropertyPair& p : mProperties) {
    if (ParseColorProperty(p)) continue;
    // "_fVelSlide" is the velocity change applied each update while sliding.
    if (p.first == "_iGap") mGap = ScenePropertyInt(p.second);
    else if (p.first == "_fVelSlide") mVelocityStep = ScenePropertyFloat(p.second);
    // "_fDamp" is part of the records but changes nothing.
  }
  UpdateCenter();
}

void sObjSlideBar::ReleaseImages() {
  // The items are released and destroyed, and mActiveChild is cleared so it cannot point at a
  // destroyed item.
  for (auto& item : mItems) item->ReleaseImages();
  mItems.clear();
  mActiveChild = nullptr;
}

void sObjSlideBar::AddDrawState(DrawStamp& stamp) const {
  sObj::AddDrawState(stamp);
  stamp.Add(mItems.size());
  for (const auto& item : mItems) item->AddDrawState(stamp);
}

void sObjSlideBar::Draw(Kivo::Graphics* g) {
  if (!mVisible) return;
  g->SetColor(Kivo::Color(mRed, mGreen, mBlue, mAlpha));
  for (auto& item : mItems) item->Draw(g);
}

void sObjSlideBar::MoveItem(sObj* item, float dx, float dy) {
  SceneQuad& q = item->mQuad;
  q.x1 += dx, q.x2 += dx, q.x3 += dx, q.x4 += dx;
  q.y1 += dy, q.y2 += dy, q.y3 += dy, q.y4 += dy;
  // UpdateCenter keeps each item's centre in step with its moved quad.
  item->UpdateCenter();
}

void sObjSlideBar::Update(int updateCount) {
  (void)updateCount;
  // A mRemaining of 0 means no slide is under way.
  if (!mVisible || mRemaining == 0) return;
  mTravelled += mVelocity;
  // On passing the target the slide stops, and the items are moved by 0 for this update.
  if (std::fabs(mRemaining) < std::fabs(mTravelled)) {
    mRemaining = 0;
    mVelocity = 0;
  } else {
    // The strip speeds up toward the target for the first 55 % of the distance and brakes after
    // that; the sign tests hold for both directions.
    if (mTravelled > 0.55f * mRemaining) mVelocity -= mVelocityStep;
    else mVelocity += mVelocityStep;
    // Braking can use up the velocity just short of the target (an exact landing is not
    // "past" it); the strip would then swing back and forth for ever. It keeps creeping
    // toward the target at one step per update instead, so every slide ends.
    const float toward = mRemaining > 0 ? 1.0f : -1.0f;
    if (std::fabs(mTravelled) > 0.55f * std::fabs(mRemaining) && mVelocity * toward < mVelocityStep)
      mVelocity = toward * mVelocityStep;
  }
  // Items move only horizontally while sliding.
  for (auto& item : mItems) MoveItem(item.get(), mVelocity, 0);
}

void sObjSlideBar::MouseMove(int x, int y) {
  if (!mVisible || !PointInQuad(mQuad, static_cast<float>(x), static_cast<float>(y))) return;
  // Moves reach only items lying fully inside the bar, and only while the bar holds the active
  // role.
  if (!RequestActivation()) return;
  for (auto& item : mItems)
    if (ContainsItem(item.get())) item->MouseMove(x, y);
}

bool sObjSlideBar::MouseDown(int x, int y, int clickCount) {
  // The press is claimed as handled even when no item took it.
  if (!mParent || mParent->mActiveChild != this) return false;
  for (auto& item : mItems)
    if (ContainsItem(item.get())) item->MouseDown(x, y, clickCount);
  return true;
}

bool sObjSlideBar::MouseUp(int x, int y, int clickCount) {
  if (!mParent || mParent->mActiveChild != this) return false;
  for (auto& item : mItems)
    if (ContainsItem(item.get())) item->MouseUp(x, y, clickCount);
  // The release is never claimed as handled.
  return false;
}

sObjSlideBar::~sObjSlideBar() = default;

void sObjSlideBar::AddItem(std::unique_ptr<sObj> item) {
  if (!item) return;
  sObj* added = item.get();
  mItems.push_back(std::move(item));
  // Layout lines the items up again before JumpTo tries to bring the new last item into view.
  Layout();
  JumpTo(static_cast<int>(mItems.size()) - 1);
  added->mParent = this;
  // The item gets mSelected as it stands after JumpTo, which returns early for an out-of-range
  // selection.
  added->SetIndex(mSelected);
  // The bar is each item's listener, which is how item events reach Forward.
  added->SetListener(this);
  added->Activate();
}

void sObjSlideBar::RemoveItem(std::string name) {
  auto it = std::find_if(mItems.begin(), mItems.end(),
                         [&](const std::unique_ptr<sObj>& item) { return item->mName == name; });
  if (it == mItems.end()) return;
  const int index = static_cast<int>(it - mItems.begin());
  const bool wasLast = index == static_cast<int>(mItems.size()) - 1;
  (*it)->ReleaseImages();
  // The removed item may hold the active role; the bar must not point at it afterwards.
  if (mActiveChild == it->get()) mActiveChild = nullptr;
  mItems.erase(it);
  // Removing the selected last item moves the selection back one; removing any other item leaves
  // the same index, which then names the next item.
  if (index == mSelected && wasLast) mSelected -= 1;
  Layout();
  JumpTo(mSelected);
}

Kivo::Rect sObjSlideBar::GetItemBounds(sObj* item) {
  const SceneQuad& q = item->mQuad;
  // NaN becomes 0 and coordinates are clamped to ±10000 so the truncations stay within int range.
  auto limit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -10000.0f, 10000.0f); };
  const float xs[4] = {limit(q.x1), limit(q.x2), limit(q.x3), limit(q.x4)};
  const float ys[4] = {limit(q.y1), limit(q.y2), limit(q.y3), limit(q.y4)};
  const float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  return Kivo::Rect(SceneTrunc(minX), SceneTrunc(minY), SceneTrunc(maxX - minX),
                    SceneTrunc(maxY - minY));
}

bool sObjSlideBar::ContainsItem(sObj* item) {
  const SceneQuad& q = item->mQuad;
  // All four corners must lie inside the bar; an item partly outside counts as outside.
  return PointInQuad(mQuad, q.x1, q.y1) && PointInQuad(mQuad, q.x2, q.y2) &&
         PointInQuad(mQuad, q.x3, q.y3) && PointInQuad(mQuad, q.x4, q.y4);
}

void sObjSlideBar::Layout() {
  // Items are placed left to right from x 0 with tops at 0. Example: widths 50 and 60 with a gap
  // of 10 put their left edges at 0 and 60, and a third item at 130.
  int x = 0;
  for (auto& item : mItems) {
    const Kivo::Rect r = GetItemBounds(item.get());
    MoveItem(item.get(), static_cast<float>(x - r.mX), static_cast<float>(-r.mY));
    x += mGap + r.mWidth;
  }
}

float sObjSlideBar::OffsetToShow(int index, float* dy) {
  sObj* item = mItems[static_cast<size_t>(index)].get();
  // This is the shift that puts the item's centre on the bar's centre.
  float dx = mCenterX - item->mCenterX;
  if (dy) *dy = mCenterY - item->mCenterY;
  const float step = static_cast<float>(mGap + GetItemBounds(item).mWidth);
  // The first item is shown one step left of centre and the last one step right; with a single
  // item both shifts cancel.
  if (index == 0) dx -= step;
  if (index == static_cast<int>(mItems.size()) - 1) dx += step;
  return dx;
}

void sObjSlideBar::JumpTo(int index) {
  const int count = static_cast<int>(mItems.size());
  // An index outside the list is a caller's mistake; it is ignored rather than read.
  if (mSelected < 0 || mSelected >= count || index == mSelected || index < 0 || index >= count)
    return;
  mSelected = index;
  float dy = 0;
  const float dx = OffsetToShow(index, &dy);
  // Every item moves by the same amount, so the row keeps its spacing.
  for (auto& item : mItems) MoveItem(item.get(), dx, dy);
}

void sObjSlideBar::SlideTo(int index) {
  const int count = static_cast<int>(mItems.size());
  if (index < 0 || index >= count || index == mSelected) return;
  const int old = mSelected;
  mSelected = index;
  const int last = count - 1;
  // Index 0 and index 1 give the same offset (one step apart in both centre and shift), as do the
  // last two, so moving between them changes only the selection.
  const bool sameView = (std::min(old, index) == 0 && std::max(old, index) == 1) ||
                        (std::min(old, index) == last - 1 && std::max(old, index) == last);
  if (sameView) return;
  mRemaining = OffsetToShow(index, nullptr);
  // A slide that reverses direction starts again from rest.
  if ((mVelocity > 0 && mRemaining < 0) || (mVelocity < 0 && mRemaining > 0)) mVelocity = 0;
  mTravelled = 0;
}

float sObjSlideBar::GetFraction() {
  // One item (or none) has no span: it stands at the start.
  if (mItems.size() < 2) return 0.0f;
  // Example: 5 items with index 2 selected give 2 / 4 = 0.5.
  return static_cast<float>(mSelected) / static_cast<float>(mItems.size() - 1);
}

void sObjSlideBar::Forward(const std::string& name) {
  // The index is the active child's, or -1 when no child holds the role.
  if (mListener) mListener->OnSlide(name, mActiveChild ? mActiveChild->GetIndex() : -1);
}

void sObjSlideBar::OnClick(std::string name) { Forward(name); }
void sObjSlideBar::OnCheck(std::string name, int state) { (void)state, Forward(name); }
void sObjSlideBar::OnValue(std::string name, float value) { (void)value, Forward(name); }
void sObjSlideBar::OnSelect(std::string name, std::string item) { (void)item, Forward(name); }
