/*
 * Maps SDL key events to virtual keys in three stages: contiguous keycode ranges (letters, digits,
 * F keys, keypad digits) by arithmetic, then a first-match search of a pair table, then a scancode
 * fallback for letters and digits.
 */
#include "engine/platform/sdl/sdl_key_map.h"

#include <SDL.h>

#include "engine/platform/window_messages.h"

namespace Kivo {

namespace {

struct KeyPair {
  SDL_Keycode mSdl;
  uint32_t mVk;
};

// Several SDL keys share one virtual key (both Shifts give VK_SHIFT; Return, keypad Enter and
// RETURN2 give VK_RETURN), so the mapping only goes one way.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},      {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},         {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},     {SDLK_RETURN2, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},        {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},       {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},           {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},         {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},       {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},        {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},             {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},           {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},         {SDLK_DOWN, VK_DOWN},
    {SDLK_SELECT, VK_SELECT},       {SDLK_EXECUTE, VK_EXECUTE},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},       {SDLK_HELP, VK_HELP},
    {SDLK_LGUI, VK_LWIN},           {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},         {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},   {SDLK_KP_DECIMAL, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},   {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},     {SDLK_PLUS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},     {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},   {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},     {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},     {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

}  // namespace

uint32_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode) {
  // Letter keycodes are lowercase ASCII, folded to uppercase: SDLK_c gives 'A' + 2 = 'C'.
  if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + static_cast<uint32_t>(keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + static_cast<uint32_t>(keycode - SDLK_0);
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) {
    // SDL's F13..F24 run is apart from F1..F12, so it continues the count: SDLK_F13 gives VK_F1 +
    // 12.
    return VK_F1 + 12 + static_cast<uint32_t>(keycode - SDLK_F13);
  }
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) {
    // SDLK_KP_5 gives VK_NUMPAD0 + 5; SDLK_KP_0 lies outside the KP_1..KP_9 run, so it is checked
    // separately.
    return VK_NUMPAD0 + 1 + static_cast<uint32_t>(keycode - SDLK_KP_1);
  }
  if (keycode == SDLK_KP_0) return VK_NUMPAD0;
  for (const KeyPair& k : kKeys) {
    if (k.mSdl == keycode) return k.mVk;
  }
  // Non-Latin layouts: letter and digit keys by position.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // Reached only when the keycode matched nothing above, such as a non-Latin letter.
    return 'A' + static_cast<uint32_t>(scancode - SDL_SCANCODE_A);
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    // SDL scancodes run 1..9 and then 0, so 0 is handled on its own.
    return '1' + static_cast<uint32_t>(scancode - SDL_SCANCODE_1);
  }
  if (scancode == SDL_SCANCODE_0) return '0';
  // Zero means no virtual key.
  return 0;
}

}  // namespace Kivo
