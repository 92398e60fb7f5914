/*
 * Implements a modal dialog built from a named scene whose objects it owns and destroys.
 * OnAttached makes the dialog each object's listener; keys and moves go to every object, while
 * clicks and the wheel go only to the active child of the first object. Show fills the screen and
 * starts the opening fade. The first OnClick records the result and starts the closing fade, and
 * when that fade finishes StepAnimation calls OnClosed, which closes the dialog. UpdateFraction
 * redraws only when a draw stamp changes.
 */
#include "game/screens/c_base_dialog.h"

#include <algorithm>

#include "engine/app/kivo_app_base.h"
#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_manager.h"
#include "game/scene/data_tables.h"
#include "game/scene/game_resource_keys.h"

CBaseDialog::CBaseDialog(GameServices& services, const std::string& name, int dialogId,
                         Kivo::Widget* owner)
    : Kivo::Dialog(nullptr, nullptr, dialogId, true, "", "", "", 2, nullptr, &services.Engine()),
      mServices(services),
      mDialogId(dialogId),
      mOwner(owner) {
  mClip = false;
  mHasAlpha = true;
  // The objects exist from construction on, but they get their index and listener only when the
  // dialog is attached.
  LoadScene(name, mObjects);
}

CBaseDialog::~CBaseDialog() { DestroySceneObjects(mObjects); }

sObj* CBaseDialog::Find(const std::string& name) const { return FindObject(mObjects, name); }

// The plain container's attach and detach: the engine dialog's footer buttons never
// enter the tree.
void CBaseDialog::OnAttached(Kivo::WidgetManager* manager) {
  Kivo::Widget::OnAttached(manager);
  for (size_t i = 0; i < mObjects.size(); ++i) {
    sObj* object = mObjects[i].get();
    // Each index equals the object's position in mObjects.
    object->SetIndex(static_cast<int>(i));
    object->SetListener(this);
    object->Activate();
  }
}

void CBaseDialog::OnDetached(Kivo::WidgetManager* manager) { Kivo::Widget::OnDetached(manager); }

void CBaseDialog::Update() {
  // The objects update before the fade step, and the engine dialog updates last.
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->Update(mUpdateCnt);
  StepAnimation();
  Kivo::Dialog::Update();
}

void CBaseDialog::UpdateFraction(float fraction) {
  Kivo::Dialog::UpdateFraction(fraction);
  if (mAnimation.mDirection != 0) {
    // Every fade frame changes the picture, so the remembered stamp is dropped and the first check
    // after the fade always redraws.
    mMarkedStamp.Forget();
    MarkDirty();
    return;
  }
  // Odd update counts skip the check, which halves the stamp work at the cost of up to one update
  // of delay before a redraw.
  if ((mUpdateCnt % 2) != 0) return;
  DrawStamp stamp;
  stamp.Add(mAnimation.mBackdrop);
  stamp.Add(mAnimation.mAlpha);
  stamp.Add(mServices.GetWorld());
  stamp.Add(mServices.GetProjection());
  stamp.Add(mServices.GetView());
  AddSceneDrawState(mObjects, stamp);
  if (mMarkedStamp.Changed(stamp.Value())) MarkDirty();
}

void CBaseDialog::Draw(Kivo::Graphics* g) {
  int width = mServices.Engine().GetWidth();
  int height = mServices.Engine().GetHeight();
  // The backdrop alpha is mAnimation.mBackdrop, which stays between 0 and mSteps.
  g->SetColor(Kivo::Color(0, 0, 0, mAnimation.mBackdrop));
  g->FillRect(0, 0, width, height);
  g->SetColorizeImages(true);
  g->SetPerspective(mServices.GetWorld(), mServices.GetProjection(), mServices.GetView());
  if (mAnimation.mDirection != 0 && mAnimation.mMode == 1) {
    for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->SetAlpha(mAnimation.mAlpha);
  }
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->Draw(g);
  g->ResetPerspective();
  g->SetColorizeImages(false);
}

void CBaseDialog::KeyChar(char character) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyChar(character);
  MarkDirty();
}

void CBaseDialog::KeyDown(int key) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyDown(key);
  MarkDirty();
}

void CBaseDialog::KeyUp(int key) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyUp(key);
  MarkDirty();
}

void CBaseDialog::MouseMove(int x, int y) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->MouseMove(x, y);
  MarkDirty();
}

void CBaseDialog::MouseDrag(int x, int y) { MouseMove(x, y); }

void CBaseDialog::MouseDown(int x, int y, int clickCount) {
  // If there are no objects or no active child, the click is dropped, but the dialog is still
  // marked dirty.
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  if (active != nullptr) active->MouseDown(x, y, clickCount);
  MarkDirty();
}

void CBaseDialog::MouseUp(int x, int y, int clickCount) {
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  if (active != nullptr) active->MouseUp(x, y, clickCount);
  MarkDirty();
}

void CBaseDialog::MouseWheel(int delta) {
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  // A wheel event carries no position, so (0, 0) is passed on.
  if (active != nullptr) active->MouseWheel(0, 0, delta);
  MarkDirty();
}

void CBaseDialog::Resize(int x, int y, int width, int height) {
  Kivo::Dialog::Resize(x, y, width, height);
  if (mWidgetManager != nullptr) mWidgetManager->SetFocus(this);
}

void CBaseDialog::Show() {
  Kivo::KivoAppBase& engine = mServices.Engine();
  Resize(0, 0, engine.GetWidth(), engine.GetHeight());
  engine.AddDialog(mDialogId, this);
  if (mWidgetManager != nullptr) mWidgetManager->SetFocus(this);
  StartAnimation(true);
}

void CBaseDialog::Close() {
  // The owner and manager are copied before CloseDialog so that focus can return to the owner
  // after the dialog closes.
  Kivo::Widget* owner = mOwner;
  Kivo::WidgetManager* manager = mServices.Engine().GetWidgetManager();
  mServices.Engine().CloseDialog(mDialogId);  // deferred delete: `this` stays valid until the update ends
  if (owner != nullptr && manager != nullptr) manager->SetFocus(owner);
}

void CBaseDialog::OnClick(std::string name) {
  if (!mResultName.empty()) return;  // the first click wins; its closing fade runs
  mServices.PlayGameSound(SOUND_BTN_CLK);
  mResultName = name;
  StartAnimation(false);
}

void CBaseDialog::OnClosed(std::string) { Close(); }

// Both directions move alpha by 5 per update, so a full fade takes 51 updates.
void CBaseDialog::StartAnimation(bool opening) {
  mAnimation.mObjects = &mObjects;
  mAnimation.mTarget = this;
  mAnimation.mMode = 1;
  mAnimation.mSteps = mFadeSteps;
  if (opening) {
    mAnimation.mDirection = -1;
    mAnimation.mBackdrop = 0;
    mAnimation.mAlpha = 0;
  } else {
    mAnimation.mDirection = 1;
    mAnimation.mBackdrop = mAnimation.mSteps;
    mAnimation.mAlpha = 255;
  }
}

void CBaseDialog::StepAnimation() {
  DialogFade& a = mAnimation;
  if (a.mDirection == -1) {
    // The backdrop is capped at mSteps; for example, with 120 it stops rising after 24 updates
    // while alpha keeps climbing.
    a.mBackdrop = std::min(a.mBackdrop + 5, a.mSteps);
    a.mAlpha += 5;
    if (a.mAlpha >= 255) {
      // Draw applies the alpha only while the fade runs: give the objects the final one
      // here, or the open dialog would stay at the last fade step and let the screen
      // below show through.
      a.mAlpha = 255;
      a.mDirection = 0;
      if (a.mObjects != nullptr) {
        for (size_t i = 0; i < a.mObjects->size(); ++i) (*a.mObjects)[i]->SetAlpha(255);
      }
    }
  } else if (a.mDirection == 1) {
    // Closing counts alpha down from 255 to 0 and the backdrop down to 0.
    a.mBackdrop = std::max(a.mBackdrop - 5, 0);
    a.mAlpha -= 5;
    if (a.mAlpha <= 0) {
      a.mAlpha = 0;
      a.mDirection = 0;
      // mTarget is this dialog, so OnClosed with the recorded result name leads to Close.
      if (a.mTarget != nullptr) a.mTarget->OnClosed(mResultName);
    }
  }
}
