// KivoAppBase: dialogs through its DialogTable, and the dialog buttons it listens to.
#include "engine/app/kivo_app_base.h"
#include "engine/base/alloc_tracker.h"
#include "engine/widgets/dialog.h"

namespace Kivo {

Dialog* KivoAppBase::CreateDialogObject(int id, bool modal, const std::string& title,
                                        const std::string& text, const std::string& footer,
                                        int buttonMode) {
  // Allocated through KIVO_NEW; ShowDialog hands the result straight to AddDialog.
  return KIVO_NEW Dialog(nullptr, nullptr, id, modal, title, text, footer, buttonMode, this);
}

Dialog* KivoAppBase::ShowDialog(int id, bool modal, const std::string& title,
                                const std::string& text, const std::string& footer,
                                int buttonMode) {
  // Whatever is open under this id is closed before the new dialog is even built.
  CloseDialog(id);
  Dialog* dialog = CreateDialogObject(id, modal, title, text, footer, buttonMode);
  AddDialog(id, dialog);
  return dialog;
}

// Uses the dialog's own mId as the key.
void KivoAppBase::AddDialog(Dialog* dialog) { AddDialog(dialog->mId, dialog); }

bool KivoAppBase::CloseDialog(Dialog* dialog) { return CloseDialog(dialog->mId); }

// Only the yes and no buttons are forwarded, as dialogId + 2000 and dialogId + 3000: for dialog 5,
// yes reports 2005 and no reports 3005. Any other button id is ignored.
void KivoAppBase::OnDialogButtonPressed(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes)
    OnButtonPressed(dialogId + 2000);
  else if (buttonId == kDialogButtonNo)
    OnButtonPressed(dialogId + 3000);
}

// Releases use the same offsets as presses, so a press and its release report the same id.
void KivoAppBase::OnDialogButtonReleased(int dialogId, int buttonId) {
  if (buttonId == kDialogButtonYes)
    OnButtonReleased(dialogId + 2000);
  else if (buttonId == kDialogButtonNo)
    OnButtonReleased(dialogId + 3000);
}

}  // namespace Kivo
