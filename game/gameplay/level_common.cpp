/*
 * Helpers the two level screens reach through the global gGameApp: starting a loaded effect at a
 * point, redrawing a text banner image, and recording a win before the fade to the map. Without
 * gGameApp, SpawnLevelEffect and FinishWonLevel do nothing, and RenderLevelBanner only clears the
 * image and marks it changed.
 */
#include "game/gameplay/level_common.h"

#include <algorithm>
#include <cstdint>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "game/gameplay/game_app.h"
#include "game/scene/particle_system.h"

void SpawnLevelEffect(const char* effect, float x, float y) {
  if (gGameApp == nullptr) return;
  // GetEffect gives null for an unknown name, so that effect is skipped.
  if (EffectTemplate* e = gGameApp->GetEffect(effect)) SpawnEffect(*e, x, y);
}

void RenderLevelBanner(Kivo::DDImage* image, int width, const std::string& line1,
                       const std::string& line2, int fontId, int lineHeight, int secondTop,
                       int lineSpacing) {
  if (image == nullptr) return;
  image->Clear();
  // Without a font the image is still cleared and marked changed, leaving an empty banner.
  Kivo::Font* font = gGameApp != nullptr ? gGameApp->GetGameFont(fontId) : nullptr;
  if (font != nullptr) {
    Kivo::Graphics g(image);
    g.SetFont(font);
    g.SetColorARGB(255, 255, 255, 255);
    auto drawLine = [&](const std::string& text, int top) {
      int used = g.MeasureWrappedHeight(width, text, lineSpacing);
      // Vertical centring in the band: lineHeight 60 and wrapped height 40 give y = top + 10; text
      // taller than the band starts at top and runs below it.
      int y = top + std::max(0, (lineHeight - used) / 2);
      g.DrawTextWrapped(Kivo::Rect(0, y, width, lineHeight), text, lineSpacing, 0);
    };
    drawLine(line1, 0);
    if (!line2.empty()) drawLine(line2, secondTop);
  }
  image->MarkPixelsChanged();
}

void FinishWonLevel(int playTimeMs) {
  if (gGameApp == nullptr) return;
  if (const Kivo::PlayerRecord* player = gGameApp->Saves().Profiles().CurrentPlayer())
    gGameApp->Saves().RecordWin(player->location, player->level,
                                static_cast<uint32_t>(std::max(0, playTimeMs)));
  gGameApp->RequestTransition(SCREEN_MAP, SCREEN_LEVEL, 1);
}
