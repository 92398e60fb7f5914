/*
 * Checks the mapping from an SDL key code plus scancode to a Windows virtual-key number. The
 * mapping covers letters, digits, function keys, arrows, modifiers, the keypad and punctuation,
 * and some keys map to 0. Rows with non-Latin key codes show that when the key code is not a known
 * SDL key, the physical position from the scancode is used instead.
 */
#include "engine/platform/sdl/sdl_key_map.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "engine/platform/window_messages.h"

namespace Kivo {
namespace {

TEST(SdlKeyMapTest, KeysMapToVirtualKeyCodes) {
  // Each row: SDL key code, SDL scancode and expected virtual key, where 0 means no virtual key.
  const struct {
    SDL_Keycode mKey;
    SDL_Scancode mScan;
    uint32_t mVk;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {SDLK_0, SDL_SCANCODE_0, '0'},
      {SDLK_9, SDL_SCANCODE_9, '9'},
      {SDLK_F1, SDL_SCANCODE_F1, VK_F1},
      {SDLK_F4, SDL_SCANCODE_F4, 115},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_F13, SDL_SCANCODE_F13, 124},
      {SDLK_F24, SDL_SCANCODE_F24, VK_F24},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_UP, SDL_SCANCODE_UP, 38},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
      {SDLK_TAB, SDL_SCANCODE_TAB, 9},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
      {SDLK_LALT, SDL_SCANCODE_LALT, 18},
      {SDLK_RALT, SDL_SCANCODE_RALT, 18},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, VK_NEXT},
      {SDLK_HOME, SDL_SCANCODE_HOME, VK_HOME},
      {SDLK_END, SDL_SCANCODE_END, VK_END},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, VK_INSERT},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {SDLK_KP_5, SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, VK_ADD},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
      {SDLK_PAUSE, SDL_SCANCODE_PAUSE, VK_PAUSE},
      {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, VK_OEM_MINUS},
      {SDLK_EQUALS, SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, VK_OEM_3},
      // A Cyrillic layout reports letters as Unicode key codes: the key's
      // position decides ('ф' sits on A).
      {static_cast<SDL_Keycode>(0x0444), SDL_SCANCODE_A, 'A'},
      {static_cast<SDL_Keycode>(0x0451), SDL_SCANCODE_GRAVE, 0},
      {static_cast<SDL_Keycode>(0x00E9), SDL_SCANCODE_2, '2'},
      // Keys with no virtual key.
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0},
  };
  // The scancode is printed too, since it is used for non-Latin layouts.
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyFromSdl(c.mKey, c.mScan), c.mVk)
        << "keycode " << c.mKey << ", scancode " << c.mScan;
  }
}

}  // namespace
}  // namespace Kivo
