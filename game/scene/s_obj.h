// sObj: the scene object base of every screen, dialog and level; sListener: the
// interface through which scene objects report user actions; sObjMain: the root of the
// settings record "Main"; PointInQuad: the hit test of every control.
//
// A screen owns a flat list of scene objects in pre-order (root first, each parent
// before its children, siblings in file order) and forwards update, draw, mouse and
// keyboard calls to them in list order (see SceneObjectList). Objects do not own their
// parent, their listener or the images they draw (the image table owns those).
//
// Coordinates are screen px as floats; pointer positions arrive as ints. Main thread
// only; nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/tex_vertex.h"
#include "game/scene/draw_stamp.h"

namespace Kivo {
class Graphics;
}

// Receiver of scene object events. The sender names itself (its object name). Every
// event does nothing in the base, so a receiver overrides only what it needs.
class sListener {
 public:
  virtual ~sListener() = default;
  // A button released inside itself.
  virtual void OnClick(std::string name) { (void)name; }
  // A dialog whose closing fade finished; result = name of the control that closed it.
  virtual void OnClosed(std::string result) { (void)result; }
  // A check box that changed; state 1 on, 0 off.
  virtual void OnCheck(std::string name, int state) { (void)name, (void)state; }
  // A progress bar dragged by the user; value 0..1.
  virtual void OnValue(std::string name, float value) { (void)name, (void)value; }
  // A list box whose item was clicked.
  virtual void OnSelect(std::string name, std::string item) { (void)name, (void)item; }
  // A slide bar passing on an event of its item `index`.
  virtual void OnSlide(std::string name, int index) { (void)name, (void)index; }
};

// Four corner points in px: top-left, top-right, bottom-right, bottom-left (clockwise
// on screen with y growing downwards). Any convex quadrilateral.
struct SceneQuad {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;

  // The corners in drawing order (TL, TR, BR, BL) for the perspective operations.
  void GetCorners(Kivo::FPoint corners[4]) const {
    corners[0] = {x1, y1};
    corners[1] = {x2, y2};
    corners[2] = {x3, y3};
    corners[3] = {x4, y4};
  }
};

// True when (px, py) lies inside the quad or on one of its edges. Each edge (a, b) of
// (p1,p2), (p2,p3), (p3,p4), (p4,p1) gives (py-ay)(bx-ax) - (by-ay)(px-ax) in float32;
// the point is outside as soon as one is negative. A counter-clockwise quad contains
// nothing; a quad whose corners coincide contains every point.
bool PointInQuad(const SceneQuad& quad, float px, float py);

// One (key, value) property of a scene record, bytes of the game's code page.
using ScenePropertyPair = std::pair<std::string, std::string>;

class sObj {
 public:
  sObj() = default;
  sObj(const sObj&) = delete;
  sObj& operator=(const sObj&) = delete;

  // The virtual operations, in slot order.
  virtual int GetIndex();
  virtual void SetIndex(int index);
  // Reads the class's own property keys; base: nothing.
  virtual void ParseProperties();
  // Fits the quad to the object's image; base: nothing.
  virtual void FitToImage();
  // Called by the builder after ParseProperties; nothing overrides it.
  virtual void OnBuilt();
  // Gives back the images taken from the image table; base: nothing.
  virtual void ReleaseImages();
  // listener: not owned, may be null.
  virtual void SetListener(sListener* listener);
  virtual void Draw(Kivo::Graphics* g);
  // updateCount: the screen widget's update counter.
  virtual void Update(int updateCount);
  virtual void MouseMove(int x, int y);
  // clickCount: 1/2 left single/double, -1/-2 right, 3 middle. True when handled.
  virtual bool MouseDown(int x, int y, int clickCount);
  virtual bool MouseUp(int x, int y, int clickCount);
  virtual void MouseWheel(int x, int y, int delta);
  virtual void KeyUp(int key);
  virtual void KeyDown(int key);
  virtual void KeyChar(char c);
  virtual void SetVisible(bool visible);
  // With a parent: the parent's activeChild becomes this object, true. Without: false.
  virtual bool Activate();
  // When other shares this object's parent: other->Activate() and its result; else false.
  virtual bool PassActivation(sObj* other);
  // centre = mean of the four corners, through the midpoints of the top and bottom edges.
  virtual void UpdateCenter();
  virtual void SetAlpha(int alpha);
  virtual void MouseLeave(int x, int y);
  virtual ~sObj();

  // Adds to `stamp` every value Draw reads (base: quad, centre, visibility, colour and
  // opacity, the active child). A class that draws from more of its state adds that too,
  // so that a screen comparing stamps redraws on every change it would show.
  virtual void AddDrawState(DrawStamp& stamp) const;

  // The value of the first property with exactly `key`, or the empty string.
  const std::string& GetProperty(const std::string& key) const;

  std::string mName;            // object name from the scene record
  SceneQuad mQuad;              // px
  float mCenterX = 0, mCenterY = 0;  // px, set by UpdateCenter
  uint32_t mTypeCode = 0;       // class number of the record
  std::vector<ScenePropertyPair> mProperties;  // file order, duplicates kept
  sObj* mParent = nullptr;      // not owned; null for a root
  sObj* mActiveChild = nullptr;  // not owned; the child that receives the mouse buttons
  bool mVisible = true;         // hidden objects neither draw nor react to the pointer
  int mRed = 255, mGreen = 255, mBlue = 255;  // modulation colour, 0..255
  int mAlpha = 255;             // opacity 0..255
  int mIndex = 0;               // position in the screen's object list
  sListener* mListener = nullptr;  // not owned

 protected:
  // The request every control makes while the pointer is inside it: pass the role on
  // from the parent's current activeChild, or take it when there is none. False
  // without a parent or when the holder refuses.
  bool RequestActivation();
  // "_colObj" (0x00BBGGRR decimal, low byte red) and "_iAlph" (clamped to 0..255);
  // true when the key was one of them.
  bool ParseColorProperty(const ScenePropertyPair& property);
};

// Root object of the record "Main": the game's identity settings. Never draws.
class sObjMain : public sObj {
 public:
  // "_sNameGame", "_sCompany", "_sVersion", "_sPathData" (whole strings), "_iXRes",
  // "_iYRes" (decimal like atoi).
  void ParseProperties() override;

  std::string mNameGame, mCompany, mVersion, mPathData;
  int32_t mXRes = 0, mYRes = 0;  // window size, px
};

// [SECTION] Property value helpers (shared by every class)
// Decimal text the way atoi reads it; saturates instead of overflowing.
int ScenePropertyInt(const std::string& value);
// Float text the way atof reads it; 0 for none, non-finite values become 0.
float ScenePropertyFloat(const std::string& value);
// float px -> int px truncated toward zero; NaN gives 0, out-of-range values saturate.
int SceneTrunc(float value);

// The list a screen owns: every object of its scenes in pre-order.
using SceneObjectList = std::vector<std::unique_ptr<sObj>>;

// Releases the images of every object (ReleaseImages in list order), then destroys the
// objects and empties the list.
void DestroySceneObjects(SceneObjectList& list);
// Adds the count and, in list order, the draw state of every object of `list`.
void AddSceneDrawState(const SceneObjectList& list, DrawStamp& stamp);
