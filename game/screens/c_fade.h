// CFade: the full-window black fade every screen change passes through. Covering, it
// darkens the window by 5 alpha steps per update (51 updates), asks the application to
// swap the screens at full darkness, then reveals the new screen the same way and goes
// behind everything. Created once by the application; lives in the widget tree for the
// whole run. Main thread only.
#pragma once

#include "engine/widgets/widget.h"

class GameServices;

class CFade : public Kivo::Widget {
 public:
  enum State : int { kRevealing = 0, kCovering = 1, kFinished = 3 };

  // services: asked to switch the screens at full darkness; not owned, outlives the fade.
  explicit CFade(GameServices& services);
  void Update() override;
  void Draw(Kivo::Graphics* g) override;

  // Starts covering toward newSlot (closing closeSlot, -1 for none); a fade under way
  // continues from its current darkness with the new slots.
  void StartCovering(int newSlot, int closeSlot, int param);
  // Starts revealing newSlot from the current darkness (start-up: from black).
  void StartRevealing(int newSlot);
  bool IsFinished() const { return mState == kFinished; }

  int mState = kFinished;
  int mCloseSlot = -1;
  int mNewSlot = 0;
  int mParam = 0;
  int mFadeAlpha = 255;  // 0 (clear) .. 255 (black)

 private:
  GameServices& mServices;
};
