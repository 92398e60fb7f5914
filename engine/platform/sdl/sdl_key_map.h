// SDL key codes to the engine's virtual-key codes (window_messages.h).
// Plain ints so that callers need no SDL header: keycode is an SDL_Keycode,
// scancode an SDL_Scancode.
#pragma once

#include <cstdint>

namespace Kivo {

// The virtual key for a key event, 0 when the key has none. Letters and
// digits fall back to the physical key position when the layout gives a
// character outside A-Z / 0-9 (so a Cyrillic layout still yields 'A'..'Z').
uint32_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode);

}  // namespace Kivo
