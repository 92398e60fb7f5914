// KivoAppBase: every call the application makes into the widget tree, in one place.
#include "engine/app/kivo_app_base.h"
#include "engine/graphics/memory_image.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo {

// The manager gets this application as its link back. The pointer is owned here and is freed only
// by DestroyWidgetManager.
void KivoAppBase::CreateWidgetManager() { mWidgetManager = new WidgetManager(this); }

void KivoAppBase::DestroyWidgetManager() {
  if (mWidgetManager != nullptr) {
    // The screen image is detached before the manager is deleted. mScreenImage is then only
    // cleared, never freed. A second call skips the delete and just clears the pointer again.
    mWidgetManager->SetScreenImage(nullptr);
    delete mWidgetManager;
    mWidgetManager = nullptr;
  }
  mScreenImage = nullptr;  // the display's or mSoftwareScreen: not owned here
}

// These calls, like every Tree call here except TreeSetScreenImage, dereference mWidgetManager
// without a check, so CreateWidgetManager must already have run.
bool KivoAppBase::TreeUpdateFrame() { return mWidgetManager->UpdateFrame(); }
void KivoAppBase::TreeUpdateFrameFraction(double fraction) {
  // The tree works in float, so the double fraction is narrowed here.
  mWidgetManager->UpdateFrameFraction(static_cast<float>(fraction));
}
bool KivoAppBase::TreeDrawScreen() { return mWidgetManager->DrawScreen(); }
void KivoAppBase::TreeSetScreenImage() {
  // This is the one Tree call that tolerates a missing manager, so it may run before creation or
  // after destruction.
  if (mWidgetManager != nullptr) mWidgetManager->SetScreenImage(mScreenImage);
}
void KivoAppBase::TreeSetMouseMapping(const Rect& source, const Rect& destination) {
  mWidgetManager->SetMouseMapping(source, destination);
}
Point KivoAppBase::TreeRemapMouse(int x, int y) { return mWidgetManager->RemapMouse(x, y); }
void KivoAppBase::TreeMarkAllDirty() { mWidgetManager->MarkTreeDirty(); }
void KivoAppBase::TreeSysColorChanged() { mWidgetManager->OnSystemColorsChangedAll(); }
void KivoAppBase::TreeMouseMove(int x, int y) { mWidgetManager->MouseMove(x, y); }
void KivoAppBase::TreeMouseDown(int x, int y, int clickCount) {
  mWidgetManager->MouseDown(x, y, clickCount);
}
void KivoAppBase::TreeMouseUp(int x, int y, int clickCount) {
  mWidgetManager->MouseUp(x, y, clickCount);
}
void KivoAppBase::TreeMouseExit(int x, int y) { mWidgetManager->MouseExit(x, y); }
void KivoAppBase::TreeMouseWheel(int delta) { mWidgetManager->MouseWheel(delta); }
void KivoAppBase::TreeKeyDown(int key) { mWidgetManager->KeyDown(key); }
void KivoAppBase::TreeKeyUp(int key) { mWidgetManager->KeyUp(key); }
// The cast to char keeps only the low byte of the character; anything above it is dropped.
void KivoAppBase::TreeKeyChar(int ch) { mWidgetManager->KeyChar(static_cast<char>(ch)); }
void KivoAppBase::TreeGotFocus() { mWidgetManager->GotFocus(); }
void KivoAppBase::TreeLostFocus() { mWidgetManager->LostFocus(); }
void KivoAppBase::TreeReleaseHeldButtons() { mWidgetManager->ReleaseHeldButtons(); }
// Reads the manager's button mask directly. Any nonzero bit counts as a held button.
bool KivoAppBase::TreeIsMouseButtonHeld() { return mWidgetManager->mActualDownButtons != 0; }
bool KivoAppBase::TreeIsKeyDown(int key) { return mWidgetManager->IsKeyDown(key); }
void KivoAppBase::TreeClearKeyStates() {
  // Writes the flags directly, so no KeyUp reaches any widget.
  for (bool& down : mWidgetManager->mKeyDown) down = false;
}
void KivoAppBase::TreeAddWidget(Widget* widget) { mWidgetManager->AddWidget(widget); }
void KivoAppBase::TreeRemoveWidget(Widget* widget) { mWidgetManager->RemoveWidget(widget); }
void KivoAppBase::TreeAddModalFloor(Widget* widget) { mWidgetManager->AddModalFloor(widget); }
void KivoAppBase::TreeRemoveModalFloor(Widget* widget) {
  mWidgetManager->RemoveModalFloor(widget);
}
void KivoAppBase::TreeDeleteWidget(Widget* widget) {
  // A widget still in the tree is taken out first so that no role points at it.
  if (widget->mParent != nullptr) widget->mParent->RemoveWidget(widget);
  // Ownership ends here. Callers must drop the pointer, because it dangles after this line.
  delete widget;
}

}  // namespace Kivo
