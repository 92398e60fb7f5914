// The buttons, icon and cautious answer of a message box for MB_* flags, shared by the
// in-process box and the kivo-message-box helper so both offer the same choice.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace Kivo {

struct MessageBoxLayout {
  std::vector<SDL_MessageBoxButtonData> mButtons;  // texts are static strings
  uint32_t mKind = SDL_MESSAGEBOX_INFORMATION;     // SDL_MESSAGEBOX_* icon flag
  int mFallback = 0;  // IDOK / IDNO / IDCANCEL: the answer when nobody can be asked
};

MessageBoxLayout LayoutMessageBox(uint32_t flags);

}  // namespace Kivo
