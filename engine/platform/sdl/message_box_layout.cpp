/*
 * Turns MB_* flags into a MessageBoxLayout: the type bits choose the buttons and which of them
 * Return and Escape press, and the icon bits choose the SDL icon kind.
 */
#include "engine/platform/sdl/message_box_layout.h"

#include "engine/platform/window_messages.h"

namespace Kivo {

MessageBoxLayout LayoutMessageBox(uint32_t flags) {
  MessageBoxLayout layout;
  const auto returnKey = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  const auto escapeKey = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  // Every type with a Cancel button falls back to IDCANCEL; only YESNO and the OK-only default
  // override it below.
  layout.mFallback = IDCANCEL;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      layout.mButtons = {{returnKey, IDOK, "OK"}, {escapeKey, IDCANCEL, "Cancel"}};
      break;
    case MB_YESNOCANCEL:
      layout.mButtons = {{returnKey, IDYES, "Yes"}, {0, IDNO, "No"}, {escapeKey, IDCANCEL, "Cancel"}};
      break;
    case MB_YESNO:
      layout.mButtons = {{returnKey, IDYES, "Yes"}, {escapeKey, IDNO, "No"}};
      layout.mFallback = IDNO;
      break;
    case MB_RETRYCANCEL:
      layout.mButtons = {{returnKey, IDRETRY, "Retry"}, {escapeKey, IDCANCEL, "Cancel"}};
      break;
    default:
      // Any type not listed, MB_OK included, gets one OK button that answers both Return and
      // Escape.
      layout.mButtons = {{returnKey | escapeKey, IDOK, "OK"}};
      layout.mFallback = IDOK;
      break;
  }
  // Icon bits other than error and warning keep the information kind.
  const uint32_t icon = flags & MB_ICONMASK;
  if (icon == MB_ICONERROR) layout.mKind = SDL_MESSAGEBOX_ERROR;
  if (icon == MB_ICONWARNING) layout.mKind = SDL_MESSAGEBOX_WARNING;
  return layout;
}

}  // namespace Kivo
