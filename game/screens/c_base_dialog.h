// CBaseDialog: a modal dialog made of the objects of one scene record, shown over the
// current screen with a darkening backdrop; its objects fade in on Show and fade out after
// the click that closes it, whose control name it then reports through OnClosed. Only
// scene objects are seen and clicked: the engine dialog's own buttons never enter the
// widget tree. Deleted by the application after Close. Main thread only.
#pragma once

#include <string>

#include "engine/widgets/dialog.h"
#include "game/scene/s_obj.h"
#include "game/screens/game_services.h"

// Opening/closing fade of a dialog: objects' opacity 5 per update, backdrop 5 per update.
struct DialogFade {
  SceneObjectList* mObjects = nullptr;  // not owned
  sListener* mTarget = nullptr;         // gets OnClosed(result) when closing ends; not owned
  int mDirection = 0;                   // 0 idle, -1 opening, +1 closing
  int mMode = 1;                        // 1: fade the objects' opacity
  int mAlpha = 255;                     // 0..255, applied to the objects
  int mBackdrop = 0;                    // 0..mSteps, alpha of the black backdrop
  int mSteps = 100;
};

class CBaseDialog : public Kivo::Dialog, public sListener {
 public:
  // services: the game (not owned; outlives the dialog). owner: widget that gets the input
  // focus when the dialog closes (not owned; may be null).
  CBaseDialog(GameServices& services, const std::string& name, int dialogId,
              Kivo::Widget* owner);
  ~CBaseDialog() override;

  void OnAttached(Kivo::WidgetManager* manager) override;
  void OnDetached(Kivo::WidgetManager* manager) override;
  // Updates the objects and steps the opening or closing fade.
  void Update() override;
  // Called by the loop after every update (fraction 1.0): while the fade runs the dialog
  // is marked dirty on every update; afterwards on every second update, and only when
  // its objects' draw state differs from that of the last marked frame.
  void UpdateFraction(float fraction) override;
  void Draw(Kivo::Graphics* g) override;
  void KeyChar(char character) override;
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  using Kivo::Dialog::MouseDown;
  using Kivo::Dialog::MouseUp;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUp(int x, int y, int clickCount) override;
  void MouseWheel(int delta) override;
  using Kivo::Dialog::Resize;
  void Resize(int x, int y, int width, int height) override;

  // Registers with the application as dialog mDialogId (replacing an older one), covers
  // the window and starts the opening fade.
  virtual void Show();
  // Removes the dialog through the application (deleted after the current update) and
  // gives the owner the focus.
  virtual void Close();

  // sListener: the first click stores its name, plays the click sound and starts the
  // closing fade; later clicks are ignored. OnClosed closes the dialog.
  void OnClick(std::string name) override;
  void OnClosed(std::string result) override;

  const std::string& GetResultName() const { return mResultName; }
  const DialogFade& GetAnimation() const { return mAnimation; }
  SceneObjectList& Objects() { return mObjects; }
  sObj* Find(const std::string& name) const;
  GameServices& Services() const { return mServices; }

 protected:
  void StartAnimation(bool opening);
  void StepAnimation();

  GameServices& mServices;
  SceneObjectList mObjects;  // owned
  std::string mResultName;
  DialogFade mAnimation;
  int mDialogId = 0;
  Kivo::Widget* mOwner = nullptr;  // not owned
  int mFadeSteps = 100;
  DrawStampMemory mMarkedStamp;  // draw state of the last frame marked by UpdateFraction
};
