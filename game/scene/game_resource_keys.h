// The game's fixed numbering of the fonts and sounds that game code and scene objects
// name in the data ("_sFont" values and the like), and the font source through which
// scene objects turn a font id into a font.
#pragma once

#include <string>

namespace Kivo {
class Font;
}

enum GameResourceId : int {
  FONT_GENERAL = 0,
  FONT_GENERAL_BLACK = 1,
  FONT_STAGE = 2,
  FONT_TUTORIAL = 3,
  FONT_TEXT = 4,
  SOUND_BTN_CLK = 5,
  SOUND_DEFEAT = 6,
  SOUND_FIND = 7,
  SOUND_LEVELUP = 8,
  SOUND_MISS = 9,
  SOUND_TIMEUP = 10,
  SOUND_HINT_FULL = 11,
  SOUND_HINT_USE = 12,
  SOUND_CARD_FLIP = 13,
  GAME_RESOURCE_NONE = 14,
};

// The key id of a name ("FONT_GENERAL" -> 0 ... "SOUND_CARD_FLIP" -> 13); 14 when the
// name is not in the table. Exact, case-sensitive comparison.
int FindGameResourceId(const std::string& name);
// The table name of an id 0..13; "" otherwise.
const char* GameResourceName(int id);
// True for the font ids 0..4.
inline bool IsGameFontId(int id) { return id >= FONT_GENERAL && id <= FONT_TEXT; }

// What the game supplies so scene objects can draw text: the font loaded for a font id.
class GameFontSource {
 public:
  virtual ~GameFontSource() = default;
  // id is one of 0..4. The font or null when it is not loaded; not owned by the caller.
  virtual Kivo::Font* GetGameFont(int id) = 0;
};
