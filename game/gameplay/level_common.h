// Pieces shared by the two level screens, the hidden-object level (CGame) and the bonus
// level (CGameBonus). Main thread only; every function does nothing when no game
// application exists (unit tests of single screens).
#pragma once

#include <string>

namespace Kivo {
class DDImage;
}

// Starts the effect file `effect` (name without extension) at (x, y) screen px; an
// effect the game did not load is skipped.
void SpawnLevelEffect(const char* effect, float x, float y);

// Clears `image` and draws one or two centred, wrapped lines of white text in the game
// font `fontId`: line1 in the band 0..lineHeight px, line2 (when not empty) in the band
// starting at secondTop px. width: the band's width in px. Marks the pixels changed.
void RenderLevelBanner(Kivo::DDImage* image, int width, const std::string& line1,
                       const std::string& line2, int fontId, int lineHeight, int secondTop,
                       int lineSpacing);

// A won level: records playTimeMs as the current player's time for their level (kept
// when it is a best time) and asks for the map with the level counted as won (the map
// switches the music back).
void FinishWonLevel(int playTimeMs);
