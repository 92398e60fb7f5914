// CBaseMenu: a full-window screen whose content is the flat object list of one scene
// record. It forwards update, draw, pointer and keys to its objects in list order and is
// their listener, so a click on a scene button arrives as OnClick(name). Screens are
// owned by the application's screen slots and reach the game through the GameServices
// they are built with (not owned; outlives the screen). Main thread only.
#pragma once

#include <string>

#include "engine/widgets/widget.h"
#include "game/scene/s_obj.h"
#include "game/screens/game_services.h"

class CBaseMenu : public Kivo::Widget, public sListener {
 public:
  // Builds the scene record `name`; an absent record gives an empty list (every handler
  // then does nothing).
  CBaseMenu(GameServices& services, const std::string& name);
  ~CBaseMenu() override;

  void OnAttached(Kivo::WidgetManager* manager) override;
  // Updates the objects and keeps hover on them. While a screen transition runs the
  // screen is marked dirty on every update.
  void Update() override;
  // Called by the loop after every update (fraction 1.0). On every second update of an
  // idle screen (no transition running) it marks the screen dirty only when its draw
  // state (AddDrawState) differs from that of the last marked frame: a still screen
  // draws nothing.
  void UpdateFraction(float fraction) override;
  void Draw(Kivo::Graphics* g) override;
  void KeyChar(char character) override;
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  using Kivo::Widget::MouseDown;
  using Kivo::Widget::MouseUp;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseWheel(int delta) override;

  // Called when no scene object took a press or release; empty here.
  virtual void OnScreenMouseDown(int x, int y, int clickCount);
  virtual void OnScreenMouseUp(int x, int y, int clickCount);
  // Set while the application window is inactive.
  virtual void SetPaused(bool paused) { mPaused = paused; }
  // Called by the application when this screen leaves its slot, before the next screen
  // is built; the screen itself is deleted later (after the current update). A screen
  // ends here what it started in process-wide state (running effects, the banner, the
  // cell grid of a shared table image), so that deleting it cannot undo what the next
  // screen has just started. Called at most once; empty here.
  virtual void OnLeaveSlot() {}
  bool IsPaused() const { return mPaused; }

  const std::string& GetSceneName() const { return mSceneName; }
  SceneObjectList& Objects() { return mObjects; }
  // The first object named `name`, or null.
  sObj* Find(const std::string& name) const;
  GameServices& Services() const { return mServices; }

 protected:
  // Numbers the objects of `objects` by list index, makes this screen their listener and
  // activates them (OnAttached does this for the screen's own list).
  void ActivateObjects(SceneObjectList& objects);
  // Adds every value Draw reads to `stamp`: here the objects; a screen that draws more
  // (particles, banners, its own images) adds that too.
  virtual void AddDrawState(DrawStamp& stamp) const;
  // Adds a value that changes on every update while process-wide particles live (they
  // move on their own), nothing when none does.
  void AddParticleDrawState(DrawStamp& stamp) const;

  GameServices& mServices;
  SceneObjectList mObjects;  // owned; root first, then depth-first
  std::string mSceneName;
  bool mPaused = false;
  DrawStampMemory mMarkedStamp;  // draw state of the last frame marked by UpdateFraction
};
