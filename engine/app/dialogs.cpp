// KivoAppBase: the table of open dialogs by id.
#include "engine/app/kivo_app_base.h"
#include "engine/widgets/dialog.h"

namespace Kivo {

Dialog* KivoAppBase::CreateDialogObject(int id, bool modal, const std::string& title,
                                        const std::string& text, const std::string& footer,
                                        int buttonMode) {
  return new Dialog(nullptr, nullptr, id, modal, title, text, footer, buttonMode, this);
}

Dialog* KivoAppBase::ShowDialog(int id, bool modal, const std::string& title,
                                const std::string& text, const std::string& footer,
                                int buttonMode) {
  CloseDialog(id);
  Dialog* dialog = CreateDialogObject(id, modal, title, text, footer, buttonMode);
  AddDialog(id, dialog);
  return dialog;
}

Dialog* KivoAppBase::FindDialog(int id) const {
  auto it = mDialogMap.find(id);
  return it == mDialogMap.end() ? nullptr : it->second;
}

void KivoAppBase::AddDialog(Dialog* dialog) { AddDialog(dialog->mId, dialog); }

void KivoAppBase::AddDialog(int id, Dialog* dialog) {
  CloseDialog(id);
  if (dialog->mWidth == 0 && dialog->mHeight == 0) {
    // Half the screen wide, centred, a fifth of the way down, as tall as its text needs.
    int width = mWidth / 2;
    dialog->Resize((mWidth - width) / 2, mHeight / 5, width, dialog->GetPreferredHeight(width));
  }
  mDialogMap[id] = dialog;
  mDialogList.push_back(dialog);
  TreeAddWidget(dialog);
  if (dialog->IsModal()) {
    TreeAddModalFloor(dialog);
    OnModalOpened();
  }
}

bool KivoAppBase::CloseDialog(Dialog* dialog) { return CloseDialog(dialog->mId); }

bool KivoAppBase::CloseDialog(int id, bool removeWidget, bool deleteWidget) {
  auto it = mDialogMap.find(id);
  if (it == mDialogMap.end()) return false;
  Dialog* dialog = it->second;
  // A dialog killed without an answer reports 0.
  if (dialog->mResult == -1) dialog->mResult = 0;
  mDialogList.remove(dialog);
  mDialogMap.erase(it);
  if (removeWidget || deleteWidget) TreeRemoveWidget(dialog);
  if (dialog->IsModal()) {
    OnModalClosed();
    TreeRemoveModalFloor(dialog);
  }
  if (deleteWidget) DeferDelete(dialog);
  return true;
}

void KivoAppBase::CloseAllDialogs() {
  while (!mDialogList.empty()) CloseDialog(mDialogList.front()->mId, true, true);
}

void KivoAppBase::OnDialogButtonPressed(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes)
    OnButtonPressed(dialogId + 2000);
  else if (buttonId == kDialogButtonNo)
    OnButtonPressed(dialogId + 3000);
}

void KivoAppBase::OnDialogButtonReleased(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes)
    OnButtonReleased(dialogId + 2000);
  else if (buttonId == kDialogButtonNo)
    OnButtonReleased(dialogId + 3000);
}

}  // namespace Kivo
