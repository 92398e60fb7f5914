// The list-like controls: sObjListbox (a scrollable column of text items with hover and
// selection highlight), sObjProgress (a bar that eases toward a target value and can
// serve as a draggable slider with a knob; also the loading bar) and sObjSlideBar (a
// horizontal carousel of owned scene objects that slides with an accelerate-brake
// motion and passes its items' events on as OnSlide).
//
// They follow the activation protocol of sObj and report through their sListener.
// Images are borrowed from the image table, fonts come from the game's font source;
// neither is owned. Coordinates are screen px. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/rect.h"
#include "game/scene/s_obj.h"
#include "game/scene/s_obj_sprite.h"

namespace Kivo {
class DDImage;
class Font;
}  // namespace Kivo

class sObjListbox : public sObj {
 public:
  // "_colObjNorm" (item colour), "_iAlph", "_colObjSel" (hover), "_colObjPress"
  // (selection), "_sFont". With a font found: itemHeight = its height, UpdateCenter.
  void ParseProperties() override;
  // Clipped to the quad: every item centred in its row, then the selected and the
  // hovered row over a dimmed band. Nothing without a font.
  void Draw(Kivo::Graphics* g) override;
  // Adds the items, scroll, selection, hover, font and row colours.
  void AddDrawState(DrawStamp& stamp) const override;
  // Inside: hover from y, then the activation request. Outside or hidden: no hover.
  void MouseMove(int x, int y) override;
  // On a hovered item: selects it, OnSelect (name, item text), handled.
  bool MouseDown(int x, int y, int clickCount) override;
  // delta > 0 scrolls up by delta px, delta < 0 down by -delta px.
  void MouseWheel(int x, int y, int delta) override;

  // Empty texts are ignored; otherwise appended and selected.
  virtual void AddItem(std::string text);
  // Erases item `index` (ignored when out of range), then selects the last item.
  virtual void RemoveItemAt(int index);
  virtual void RemoveItem(std::string text);
  // Scroll by px while the first (last) item reaches past the top (bottom) edge; one step
  // may overshoot.
  virtual void ScrollUp(int pixels);
  virtual void ScrollDown(int pixels);
  // Selects item `index` and scrolls it into view; out of range: nothing.
  virtual void Select(int index);
  virtual void SelectItem(std::string text);
  // The selected item's text, or "".
  virtual std::string GetSelectedText();
  virtual void SetHoverFromY(int y);
  // Scrolls by the item's overflow; returns the new scroll offset (px).
  virtual int EnsureVisible(int index);
  // px by which item `index` lies above the top edge (negative) or below the bottom
  // edge (positive); 0 when inside.
  virtual int Overflow(int index);
  // First item equal to text, or -1.
  virtual int FindItem(std::string text);
  virtual void Clear();
  ~sObjListbox() override;

  int mHoverRed = 255, mHoverGreen = 255, mHoverBlue = 255;
  int mSelectRed = 255, mSelectGreen = 255, mSelectBlue = 255;
  Kivo::Font* mFont = nullptr;  // not owned; null draws nothing
  std::string mFontName;
  std::vector<std::string> mItems;
  int mSelected = -1;   // -1 none
  int mHover = -1;      // -1 none
  int mItemHeight = 0;  // px, the font's height
  int mScroll = 0;      // px; negative = scrolled down
};

class sObjProgress : public sObj {
 public:
  // "_keyImg" (fill), "_keyImgBack", "_keyImgCenter" (knob; white, opaque when found),
  // "_fSpeed", "_colObj", "_iAlph"; then the edge midpoints.
  void ParseProperties() override;
  void ReleaseImages() override;
  // Back over the whole quad, fill over the covered part, knob centred on the value.
  void Draw(Kivo::Graphics* g) override;
  // Adds the images, the shown value and the knob's track.
  void AddDrawState(DrawStamp& stamp) const override;
  // value moves toward target by at most speed.
  void Update(int updateCount) override;
  void MouseMove(int x, int y) override;
  bool MouseDown(int x, int y, int clickCount) override;
  bool MouseUp(int x, int y, int clickCount) override;
  // Refused while dragging.
  bool PassActivation(sObj* other) override;
  // Base centre, then start = middle of (p1, p4), end = middle of (p2, p3).
  void UpdateCenter() override;
  ~sObjProgress() override;
  // Projects (x, y) onto start -> end, clamped to 0..1; sets target and value, OnValue.
  virtual void SetFromPoint(int x, int y);
  // target = v clamped to 0..1 (NaN gives 0).
  virtual void SetValue(float v);
  virtual bool IsFull();
  virtual float GetValue();
  // The value as drawn: mValue rounded to whole px of the bar's length (start -> end), so
  // a bar that moves by less than a pixel per update (the level's time bar moves by a
  // few hundredths) draws, and fingerprints, the same picture until its edge reaches the
  // next pixel. 0 and 1 stay exact; a bar shorter than 1 px draws mValue.
  float DrawnValue() const;

  void SetInteractive(bool interactive) { mInteractive = interactive; }

  float mSpeed = 0;  // largest change of the shown value per update
  Kivo::DDImage* mFill = nullptr;  // not owned
  Kivo::DDImage* mBack = nullptr;  // not owned
  sObjSprite mKnob;                // its mImage is the knob image (not owned)
  float mTarget = 0;               // 0..1
  float mStartX = 0, mStartY = 0, mEndX = 0, mEndY = 0;  // px
  bool mDragging = false;
  bool mInteractive = false;
  float mValue = 0;  // shown value, 0..1

 private:
  bool HitsBarOrKnob(int x, int y) const;
  TableImageBorrow mFillBorrow, mBackBorrow, mKnobBorrow;
};

class sObjSlideBar : public sObj, public sListener {
 public:
  // "_iGap", "_colObj", "_iAlph", "_fVelSlide"; "_fDamp" is read and has no effect.
  void ParseProperties() override;
  // Every item's ReleaseImages, then every item is destroyed.
  void ReleaseImages() override;
  void Draw(Kivo::Graphics* g) override;
  // Adds the draw state of every item.
  void AddDrawState(DrawStamp& stamp) const override;
  // Slides the strip while a slide runs.
  void Update(int updateCount) override;
  // Inside: activation request, then MouseMove to every item within the bar.
  void MouseMove(int x, int y) override;
  // While active: to every item within the bar; MouseDown reports handled.
  bool MouseDown(int x, int y, int clickCount) override;
  bool MouseUp(int x, int y, int clickCount) override;
  ~sObjSlideBar() override;

  // Takes ownership; lays the row out, jumps to the new item and wires it to the bar.
  virtual void AddItem(std::unique_ptr<sObj> item);
  virtual void RemoveItem(std::string name);
  // Items in a row from (0, 0), gap px apart.
  virtual void Layout();
  // Moves the strip so item `index` stands in the middle (the ends one place off).
  virtual void JumpTo(int index);
  // Starts a slide toward item `index`.
  virtual void SlideTo(int index);
  // Axis-aligned bounds of the object, each coordinate limited to -10000..10000.
  virtual Kivo::Rect GetItemBounds(sObj* item);
  // All four corners inside the bar's quad.
  virtual bool ContainsItem(sObj* item);
  // selected / (count - 1); 0 with fewer than two items.
  virtual float GetFraction();

  // Item events become OnSlide (event name, index of the active item).
  void OnClick(std::string name) override;
  void OnCheck(std::string name, int state) override;
  void OnValue(std::string name, float value) override;
  void OnSelect(std::string name, std::string item) override;

  int mGap = 0;       // px between items
  int mSelected = 0;  // current item
  float mRemaining = 0;  // px still to travel in the running slide; 0 at rest
  float mTravelled = 0;  // px covered in the running slide
  float mVelocityStep = 0;  // px per update per update
  float mVelocity = 0;      // px per update
  std::vector<std::unique_ptr<sObj>> mItems;  // owned

 private:
  // Target offset to bring item i to the middle, with the end adjustment.
  float OffsetToShow(int index, float* dy);
  void MoveItem(sObj* item, float dx, float dy);
  void Forward(const std::string& name);
};
