// CheckData: consistency checks over a game data folder (data.dtm, data.dtt,
// effect/*.eff), reported as errors (the game would show a broken screen, miss an image
// or refuse an effect) and warnings (legal but probably unintended).
#pragma once

#include <string>

#include "engine/base/diagnostics.h"

namespace Kivo {

// `gameDir` is the folder image paths are relative to (the game's working directory);
// empty means the folder above `dataDir`. With `screens`, also checks that the scenes,
// objects (by name and class), images, texts and effect files that the game's screens
// and levels look up are present. Returns false when any error was reported.
bool CheckData(const std::string& dataDir, const std::string& gameDir, bool screens, Diagnostics& diags);

}  // namespace Kivo
