/*
 * Loads the named scene into mObjects in the constructor and destroys it in the destructor.
 * OnAttached numbers and activates the objects with this screen as their listener, and each
 * handler then passes update, draw, keys and pointer to every object in list order. Redraws go
 * through MarkDirty: input always marks the screen, Update marks it while a transition runs, and
 * UpdateFraction compares a draw stamp on idle updates. Presses, releases and the wheel go first
 * to the root's active child.
 */
#include "game/screens/c_base_menu.h"

#include "engine/graphics/graphics.h"
#include "engine/widgets/widget_manager.h"
#include "game/scene/data_tables.h"
#include "game/scene/particle_system.h"
#include "game/screens/c_fade.h"

CBaseMenu::CBaseMenu(GameServices& services, const std::string& name)
    : mServices(services), mSceneName(name) { LoadScene(name, mObjects); }

CBaseMenu::~CBaseMenu() { DestroySceneObjects(mObjects); }

sObj* CBaseMenu::Find(const std::string& name) const { return FindObject(mObjects, name); }

void CBaseMenu::OnAttached(Kivo::WidgetManager* manager) {
  Widget::OnAttached(manager);
  ActivateObjects(mObjects);
}

void CBaseMenu::ActivateObjects(SceneObjectList& objects) {
  for (size_t i = 0; i < objects.size(); ++i) {
    sObj* object = objects[i].get();
    object->SetIndex(static_cast<int>(i));
    object->SetListener(this);
    object->Activate();
  }
}

void CBaseMenu::Update() {
  Widget::Update();
  // Objects may be hidden or re-texted by listeners during the pass, never removed.
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->Update(mUpdateCnt);
  // Hover follows animated objects even while the pointer rests.
  if (mWidgetManager != nullptr && mWidgetManager->mOverWidget == this) {
    // The manager keeps the pointer in window coordinates; subtracting the screen's origin gives
    // the local coordinates that the objects' MouseMove takes.
    int x = mWidgetManager->mLastMouseX - mX;
    int y = mWidgetManager->mLastMouseY - mY;
    for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->MouseMove(x, y);
  }
  CFade* fade = mServices.GetFade();
  if (fade != nullptr && !fade->IsFinished()) MarkDirty();
}

void CBaseMenu::UpdateFraction(float fraction) {
  Widget::UpdateFraction(fraction);
  CFade* fade = mServices.GetFade();
  if (fade != nullptr && !fade->IsFinished()) {
    mMarkedStamp.Forget();  // Update marks; the first idle check draws once more
    return;
  }
  // Odd update counts return at once, so the stamp is built and compared only on every second idle
  // update.
  if ((mUpdateCnt % 2) != 0) return;
  DrawStamp stamp;
  AddDrawState(stamp);
  // A stamp that differs from the stored one marks the screen dirty. An equal stamp leaves the
  // frame undrawn.
  if (mMarkedStamp.Changed(stamp.Value())) MarkDirty();
}

void CBaseMenu::AddDrawState(DrawStamp& stamp) const {
  // The camera matrices are stamped because Draw applies them, so a camera change alone redraws
  // the screen.
  stamp.Add(mServices.GetWorld());
  stamp.Add(mServices.GetProjection());
  stamp.Add(mServices.GetView());
  AddSceneDrawState(mObjects, stamp);
}

void CBaseMenu::AddParticleDrawState(DrawStamp& stamp) const {
  // mUpdateCnt differs on every update, so while any particle lives the stamp always changes and
  // each checked update redraws.
  if (GetParticleSystem().GetLiveCount() > 0) stamp.Add(mUpdateCnt);
}

void CBaseMenu::Draw(Kivo::Graphics* g) {
  g->SetColorizeImages(true);
  g->SetPerspective(mServices.GetWorld(), mServices.GetProjection(), mServices.GetView());
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->Draw(g);
  g->ResetPerspective();
  g->SetColorizeImages(false);
}

void CBaseMenu::KeyChar(char character) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyChar(character);
  MarkDirty();
}

void CBaseMenu::KeyDown(int key) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyDown(key);
  MarkDirty();
}

void CBaseMenu::KeyUp(int key) {
  for (size_t i = 0; i < mObjects.size(); ++i) mObjects[i]->KeyUp(key);
  MarkDirty();
}

void CBaseMenu::MouseMove(int x, int y) {
  for (size_t i = 0; i < mObjects.size(); ++i) {
    mObjects[i]->MouseMove(x, y);
    mObjects[i]->MouseLeave(x, y);
  }
  MarkDirty();
}

void CBaseMenu::MouseDrag(int x, int y) { MouseMove(x, y); }

void CBaseMenu::MouseDown(int x, int y, int clickCount) {
  MarkDirty();
  // Only the root's active child is offered the press; a true return means it used it. With an
  // empty list or no active child, the press goes straight to OnScreenMouseDown.
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  if (active != nullptr && active->MouseDown(x, y, clickCount)) return;
  OnScreenMouseDown(x, y, clickCount);
}

void CBaseMenu::MouseUp(int x, int y, int clickCount) {
  MarkDirty();
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  if (active != nullptr && active->MouseUp(x, y, clickCount)) return;
  OnScreenMouseUp(x, y, clickCount);
}

void CBaseMenu::MouseWheel(int delta) {
  sObj* active = mObjects.empty() ? nullptr : mObjects.front()->mActiveChild;
  // The wheel has no position here, so the child gets 0,0. With no active child the wheel is
  // dropped, but the screen is still marked.
  if (active != nullptr) active->MouseWheel(0, 0, delta);
  MarkDirty();
}

void CBaseMenu::OnScreenMouseDown(int, int, int) {}
void CBaseMenu::OnScreenMouseUp(int, int, int) {}
