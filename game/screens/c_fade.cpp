/*
 * Runs the black transition widget as a small state machine. StartCovering or StartRevealing set
 * the target slots and the state, Update moves mFadeAlpha by 5 per update toward 255 or 0, and
 * Draw fills the widget with black at that alpha until the state is kFinished.
 */
#include "game/screens/c_fade.h"

#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_manager.h"
#include "game/screens/c_base_menu.h"
#include "game/screens/game_services.h"

CFade::CFade(GameServices& services) : mServices(services) { mHasAlpha = true; }

void CFade::StartCovering(int newSlot, int closeSlot, int param) {
  mNewSlot = newSlot;
  mCloseSlot = closeSlot;
  mParam = param;
  mState = kCovering;
}

void CFade::StartRevealing(int newSlot) {
  mNewSlot = newSlot;
  mCloseSlot = -1;
  mState = kRevealing;
}

void CFade::Update() {
  Widget::Update();
  if (mState == kCovering) {
    mFadeAlpha += 5;
    if (mFadeAlpha >= 255) {
      mFadeAlpha = 255;
      mState = kRevealing;  // before the switch: a quit request inside it ends here
      mServices.SwitchScreen(mNewSlot, mCloseSlot, mParam);
    }
  } else if (mState == kRevealing) {
    mFadeAlpha -= 5;
    if (mFadeAlpha <= 0) {
      mFadeAlpha = 0;
      mState = kFinished;
      if (mWidgetManager != nullptr) {
        // Once the window is clear, the fade goes behind the screens and hands the focus to the
        // new slot's screen, so that screen's input works again.
        mWidgetManager->SendToBack(this);
        if (CBaseMenu* screen = mServices.GetScreen(mNewSlot)) mWidgetManager->SetFocus(screen);
      }
    }
  }
  if (mState == kCovering || mState == kRevealing) MarkDirty();
}

void CFade::Draw(Kivo::Graphics* g) {
  if (mState == kFinished) return;
  g->SetColor(Kivo::Color(0, 0, 0, mFadeAlpha));
  g->FillRect(0, 0, mWidth, mHeight);
}
