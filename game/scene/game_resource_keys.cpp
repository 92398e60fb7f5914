/*
 * Maps GameResourceId values to their names and back through one table indexed by id.
 */
#include "game/scene/game_resource_keys.h"

namespace {
// Order must follow the enum: the name at index n belongs to id n.
constexpr const char* kNames[GAME_RESOURCE_NONE] = {
    "FONT_GENERAL",  "FONT_GENERAL_BLACK", "FONT_STAGE",      "FONT_TUTORIAL",
    "FONT_TEXT",     "SOUND_BTN_CLK",      "SOUND_DEFEAT",    "SOUND_FIND",
    "SOUND_LEVELUP", "SOUND_MISS",         "SOUND_TIMEUP",    "SOUND_HINT_FULL",
    "SOUND_HINT_USE", "SOUND_CARD_FLIP",
};
}  // namespace

int FindGameResourceId(const std::string& name) {
  for (int id = 0; id < GAME_RESOURCE_NONE; ++id)
    if (name == kNames[id]) return id;
  return GAME_RESOURCE_NONE;
}

const char* GameResourceName(int id) {
  return id >= 0 && id < GAME_RESOURCE_NONE ? kNames[id] : "";
}
