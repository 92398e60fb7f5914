// Where to click a hidden-object level's items: shared by the level tests and the replay
// recorder (tests/replays/), which clicks them through the window like a player.
#pragma once

#include "engine/graphics/dd_image.h"
#include "game/levels/c_game.h"
#include "game/scene/s_obj_sprite.h"

namespace level_test {

// A point (logical px) on an opaque pixel of `item` that no other item still to be found
// takes; false when there is none (or the item has no image).
inline bool PointOnItem(CGame* game, sObjGameSprite* item, int* x, int* y) {
  if (item->mImage == nullptr) return false;
  int w = item->mImage->GetWidth(), h = item->mImage->GetHeight();
  for (int py = h / 4; py < h; py += 2)
    for (int px = w / 4; px < w; px += 2) {
      int cx = static_cast<int>(item->mQuad.x1) + px, cy = static_cast<int>(item->mQuad.y1) + py;
      if (!item->HitTest(cx, cy)) continue;
      bool alone = true;
      for (sObjGameSprite* other : game->mToFind)
        if (other != item && other->HitTest(cx, cy)) alone = false;
      if (alone) {
        *x = cx;
        *y = cy;
        return true;
      }
    }
  return false;
}

}  // namespace level_test
