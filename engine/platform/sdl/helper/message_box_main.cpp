// kivo-message-box FLAGS CAPTION TEXT: shows one message box (MB_* flags as a decimal
// number, caption and text in UTF-8) and exits with the id of the pressed button
// (IDOK, IDCANCEL, IDRETRY, IDYES, IDNO), or 0 with the reason on stderr when no box
// could be shown. The game runs it so that its own process stays free to answer a
// SIGTERM or a window close while the box is up (SdlPlatform::ShowMessageBox); it
// belongs beside the game's executable.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "engine/platform/sdl/message_box_layout.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kivo-message-box FLAGS CAPTION TEXT\n");
    return 0;
  }
  char* end = nullptr;
  const unsigned long flags = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "kivo-message-box: FLAGS must be a decimal number, not \"%s\"\n", argv[1]);
    return 0;
  }
  const Kivo::MessageBoxLayout layout = Kivo::LayoutMessageBox(static_cast<uint32_t>(flags));
  SDL_MessageBoxData data{};
  data.flags = layout.mKind;
  data.title = argv[2];
  data.message = argv[3];
  data.numbuttons = static_cast<int>(layout.mButtons.size());
  data.buttons = layout.mButtons.data();
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    std::fprintf(stderr, "kivo-message-box: %s\n", SDL_GetError());
    return 0;
  }
  return pressed > 0 && pressed < 256 ? pressed : 0;
}
