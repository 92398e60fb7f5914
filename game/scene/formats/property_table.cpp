/*
 * A fixed table of scene properties, grouped by owner (a scene root or an object class), with each
 * one's type, range, absent behaviour and effect. FindPropertyInfo looks a key up under its owner
 * and then under each base given by BaseOwner, so a class also finds the rows of sObjSprite and
 * sObj. PropertyReferenceMarkdown turns the same table into one Markdown section per owner,
 * starting a new heading whenever the owner changes from the previous row, so the rows of one
 * owner must stay adjacent. Range and PropertyTypeName supply the text of the type and range
 * columns.
 */
#include "game/scene/formats/property_table.h"

#include <cctype>
#include <cstring>

namespace Kivo {
namespace {

using T = PropertyType;
// The int32 limits serve as "no bound" markers; Range prints them as "any" or "or more".
constexpr int64_t kNoMax = 2147483647;
constexpr int64_t kNoMin = -2147483647 - 1;

// Owners in reference order; within an owner, the order of the reference.
constexpr PropertyInfo kTable[] = {
    // [SECTION] The settings record "Main" (root of class sObjMain)
    {"Main", "_sNameGame", T::kText, 0, 0, nullptr, "empty", "Product name: window title (with the version) and settings key."},
    {"Main", "_sCompany", T::kText, 0, 0, nullptr, "empty", "Company name; read, not used by the game."},
    {"Main", "_sVersion", T::kText, 0, 0, nullptr, "empty", "Version shown in the window title."},
    {"Main", "_sPathData", T::kText, 0, 0, nullptr, "empty", "Data folder name; read, not used by the game."},
    {"Main", "_iXRes", T::kInteger, 320, 4096, nullptr, "0 (no window)", "Window width in px; scenes are laid out for it."},
    {"Main", "_iYRes", T::kInteger, 240, 4096, nullptr, "0 (no window)", "Window height in px."},
    // At most 13: the map has places for 13. Names stay unambiguous because a location has
    // at most 9 levels ("Level111" can only be location 11, level 1).
    {"Main", "_iNumLocations", T::kInteger, 1, 13, nullptr, "0 (no levels)",
     "Number of locations (chapters) on the map; location L has the level scenes Level<L><N>."},
    {"Main", "_iNumLev<N>", T::kInteger, 0, 9, nullptr, "0",
     "Number of levels of location N (1-based); each needs a scene Level<N><i> or LevelBonus<N><i>."},

    // [SECTION] Root of a hidden-object level scene "Level<L><N>"
    {"Level", "_iMinut", T::kInteger, 1, 999, nullptr, "0: the level is lost at once",
     "Level time in minutes; the clock counts down from it and the level is lost at 0."},
    {"Level", "_keyText", T::kTextKey, 0, 0, nullptr, "empty goal", "Goal text shown in the goal dialog."},
    {"Level", "_sTypeFind", T::kChoice, 0, 0, "by list|by type|by mirror", "plain mode (every item, no list)",
     "Find mode: a list of names, one group of items, or items that may sit mirrored by 400 px."},
    {"Level", "_iNumRnd", T::kInteger, 0, kNoMax, nullptr, "0: keep every item",
     "In \"by list\" mode, how many items are kept after random removal."},
    {"Level", "_iGroupToFind", T::kInteger, 0, kNoMax, nullptr, "1",
     "In \"by type\" mode, the \"_iGroup\" of the items to find."},
    {"Level", "_sDirection", T::kChoice, 0, 0, "left|right", "right",
     "In \"by mirror\" mode: \"left\" mirrors items 400 px to the right, anything else 400 px to the left."},
    {"Level", "_iDark", T::kInteger, 0, 1, nullptr, "0", "1 turns on the dark mode: only a torch around the pointer is lit."},

    // [SECTION] Root of a bonus level scene "LevelBonus<L><N>"
    {"LevelBonus", "_iMinut", T::kInteger, 1, 999, nullptr, "0: the level is lost at once",
     "Level time in minutes; the clock counts down from it and the level is lost at 0."},
    {"LevelBonus", "_keyText", T::kTextKey, 0, 0, nullptr, "empty goal", "Goal text shown in the goal dialog."},
    {"LevelBonus", "_sTypeFind", T::kChoice, 0, 0, "translate|rotate|card", "translate",
     "The game: swap tiles of the picture \"sprGame\", turn its tiles upright, or pair memory cards."},
    {"LevelBonus", "_iNumQuad", T::kInteger, 2, 16, nullptr, "0: nothing to play",
     "Tiles per row and column (translate, rotate), or the number of cards, placed on the objects card0, card1, ... (card)."},
    {"LevelBonus", "_iNumType", T::kInteger, 1, 8, nullptr, "0", "Card game: how many of the eight card faces are dealt."},

    // [SECTION] Every class that draws
    {"sObj", "_colObj", T::kColour, 0, 16777215, nullptr, "255,255,255 (white)",
     "Modulation colour, decimal 0x00BBGGRR (low byte red)."},
    {"sObj", "_iAlph", T::kInteger, 0, 255, nullptr, "255", "Opacity, 0 transparent to 255 opaque."},

    // [SECTION] Classes
    {"sObjSprite", "_keyImg", T::kImageKey, 0, 0, nullptr, "no image: draws nothing", "The image drawn in the quad."},
    {"sObjSprite", "_sModeDraw", T::kChoice, 0, 0, "NORMAL|ADD", "additive",
     "\"NORMAL\" blends by alpha; any other text adds the image's colours."},
    {"sObjGameSprite", "_keyText", T::kTextKey, 0, 0, nullptr, "empty name", "The item's name in the list of things to find."},
    {"sObjGameSprite", "_iGroup", T::kInteger, 0, kNoMax, nullptr, "0", "Group of the item, for \"by type\" levels."},
    {"sObjGameSprite", "_iVertex", T::kInteger, 0, 1, nullptr, "box hit test",
     "Non-zero: clicks are tested against the quad; 0: against its bounding box."},
    {"sObjText", "_keyText", T::kTextKey, 0, 0, nullptr, "empty", "The text shown."},
    {"sObjText", "_sFont", T::kFont, 0, 0, nullptr, "no font: draws nothing", "Font of the text."},
    {"sObjText", "_iAlign", T::kInteger, kNoMin, kNoMax, nullptr, "0: centred",
     "Alignment in the quad: 0 centred, 1 right, any other value (-1) left."},
    {"sObjText", "_iLineSpacing", T::kInteger, kNoMin, kNoMax, nullptr, "0",
     "Distance of wrapped lines in px; -1 takes the font's own."},
    {"sObjButton", "_keyImg", T::kImageKey, 0, 0, nullptr, "no image",
     "A strip of four frames: disabled, normal, hover, pressed."},
    {"sObjButton", "_keyText", T::kTextKey, 0, 0, nullptr, "no caption", "Caption drawn on the button."},
    {"sObjButton", "_sFont", T::kFont, 0, 0, nullptr, "no caption", "Font of the caption."},
    {"sObjButton", "_iDeltaX", T::kInteger, kNoMin, kNoMax, nullptr, "0", "Caption offset in px, to the right."},
    {"sObjButton", "_iDeltaY", T::kInteger, kNoMin, kNoMax, nullptr, "0", "Caption offset in px, downwards."},
    {"sObjCheck", "_keyImg", T::kImageKey, 0, 0, nullptr, "no image", "Frames of the box: unchecked, checked."},
    {"sObjEditBox", "_sFont", T::kFont, 0, 0, nullptr, "no font", "Font of the typed text."},
    {"sObjEditBox", "_intNumChar", T::kInteger, 1, 1023, nullptr, "0: nothing can be typed", "Most characters that can be typed."},
    {"sObjListbox", "_sFont", T::kFont, 0, 0, nullptr, "no font", "Font of the items."},
    {"sObjListbox", "_colObjNorm", T::kColour, 0, 16777215, nullptr, "white", "Colour of an item at rest."},
    {"sObjListbox", "_colObjSel", T::kColour, 0, 16777215, nullptr, "white", "Colour of the item under the pointer."},
    {"sObjListbox", "_colObjPress", T::kColour, 0, 16777215, nullptr, "white", "Colour of the selected item."},
    {"sObjProgress", "_keyImg", T::kImageKey, 0, 0, nullptr, "no fill", "The fill, cut at the value."},
    {"sObjProgress", "_keyImgBack", T::kImageKey, 0, 0, nullptr, "no back", "Drawn under the fill."},
    {"sObjProgress", "_keyImgCenter", T::kImageKey, 0, 0, nullptr, "no knob", "A knob at the value; the bar can then be dragged."},
    {"sObjProgress", "_fSpeed", T::kFloat, 0, 0, nullptr, "0: jumps", "How fast the shown value follows the set one, per update."},
    {"sObjSlideBar", "_iGap", T::kInteger, 0, kNoMax, nullptr, "0", "Gap between items in px."},
    {"sObjSlideBar", "_fVelSlide", T::kFloat, 0, 0, nullptr, "0", "Sliding speed step per update."},
    {"sObjSlideBar", "_fDamp", T::kFloat, 0, 0, nullptr, "ignored", "Kept in the records; changes nothing."},
    {"sObjWater", "_keyImgMask", T::kImageKey, 0, 0, nullptr, "no mask", "Alpha mask of the water surface."},
    {"sObjWater", "_keyImgTexture", T::kImageKey, 0, 0, nullptr, "no texture", "Texture that scrolls under the mask."},
    {"sObjWater", "_fXScale", T::kFloat, 0, 0, nullptr, "1", "Horizontal texture scale."},
    {"sObjWater", "_fYScale", T::kFloat, 0, 0, nullptr, "1", "Vertical texture scale."},
    {"sObjWater", "_fXVel", T::kFloat, 0, 0, nullptr, "0", "Texture scroll in px per update, to the right."},
    {"sObjWater", "_fYVel", T::kFloat, 0, 0, nullptr, "0", "Texture scroll in px per update, downwards."},
    {"sObjCloud", "_fXVel", T::kFloat, 0, 0, nullptr, "0", "Drift in px per update, to the right."},
    {"sObjCloud", "_fYVel", T::kFloat, 0, 0, nullptr, "0", "Drift in px per update, downwards."},
    {"sObjLeaf", "_fAltitudeMax", T::kFloat, 0, 0, nullptr, "built-in", "Largest swing angle."},
    {"sObjLeaf", "_fVelMax", T::kFloat, 0, 0, nullptr, "built-in", "Largest swing speed."},
    {"sObjLeaf", "_fCenterX", T::kFloat, 0, 0, nullptr, "0", "Pivot x relative to the quad, in px."},
    {"sObjLeaf", "_fCenterY", T::kFloat, 0, 0, nullptr, "0", "Pivot y relative to the quad, in px."},
    {"sObjLeaf", "_fTimeOne", T::kFloat, 0, 0, nullptr, "built-in", "Length of one swing in updates."},
};

// Chains sObjGameSprite, sObjCloud and sObjLeaf to sObjSprite, every other class to sObj, and ends
// at nullptr for sObj and the scene roots.
const char* BaseOwner(const std::string& owner) {
  if (owner == "sObjGameSprite" || owner == "sObjCloud" || owner == "sObjLeaf") return "sObjSprite";
  if (owner == "sObj" || owner == "Main" || owner == "Level" || owner == "LevelBonus" || owner == "sObjMain") {
    return nullptr;
  }
  return "sObj";
}

// "_iNumLev<N>" matches "_iNumLev" followed by one or more digits.
bool KeyMatches(const char* pattern, const std::string& key) {
  // Text after the '<' in the pattern is not compared; only the prefix before it and the digits
  // after it count.
  const char* open = std::strchr(pattern, '<');
  if (open == nullptr) return key == pattern;
  const size_t prefix = static_cast<size_t>(open - pattern);
  // size <= prefix rejects "_iNumLev" with no digits; "_iNumLev12" matches and "_iNumLevX" fails
  // in the loop below.
  if (key.size() <= prefix || key.compare(0, prefix, pattern, prefix) != 0) return false;
  for (size_t i = prefix; i < key.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  }
  return true;
}

// E.g. _iMinut gives "1 to 999", _iNumRnd "0 or more", _iAlign "any"; mMin and mMax of other types
// are not read.
std::string Range(const PropertyInfo& p) {
  switch (p.mType) {
    case T::kInteger:
    case T::kColour: {
      if (p.mMin == kNoMin && p.mMax == kNoMax) return "any";
      if (p.mMax == kNoMax) return std::to_string(p.mMin) + " or more";
      return std::to_string(p.mMin) + " to " + std::to_string(p.mMax);
    }
    case T::kChoice: {
      std::string out;
      // mChoices must be non-null for a choice row; "left|right" becomes "left", "right" with each
      // name quoted.
      for (const char* c = p.mChoices; *c; ++c) {
        if (c == p.mChoices) out += '"';
        if (*c == '|') {
          out += "\", \"";
        } else {
          out += *c;
        }
      }
      return out + '"';
    }
    case T::kImageKey: return "a key of images.json";
    case T::kTextKey: return "a key of texts.json";
    case T::kFont: return "FONT_GENERAL, FONT_GENERAL_BLACK, FONT_STAGE, FONT_TUTORIAL, FONT_TEXT";
    case T::kFloat: return "any number";
    case T::kText: return "any text";
  }
  // Reached only for a value outside the enum.
  return "";
}

// nullptr for a class, which the reference then titles "Class <owner>".
const char* OwnerTitle(const std::string& owner) {
  if (owner == "Main") return "Scene \"Main\", root (class sObjMain): the game's settings";
  if (owner == "Level") return "Root of a hidden-object level scene \"Level<L><N>\"";
  if (owner == "LevelBonus") return "Root of a bonus level scene \"LevelBonus<L><N>\"";
  if (owner == "sObj") return "Every drawing class (sObjSprite and the classes below)";
  return nullptr;
}

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const PropertyInfo> PropertyTable() { return kTable; }

// E.g. ("sObjGameSprite", "_iAlph") misses under sObjGameSprite and sObjSprite and is found under
// sObj. Within one owner the first row in table order wins. An empty owner breaks out of every
// pass and ends with nullptr.
const PropertyInfo* FindPropertyInfo(const std::string& owner, const std::string& key) {
  for (const char* o = owner.c_str(); o != nullptr;) {
    for (const PropertyInfo& p : kTable) {
      if (owner.empty()) break;
      if (std::strcmp(p.mOwner, o) == 0 && KeyMatches(p.mKey, key)) return &p;
    }
    const char* base = BaseOwner(o);
    o = base;
  }
  return nullptr;
}

// The words shown in the reference's type column.
const char* PropertyTypeName(PropertyType type) {
  switch (type) {
    case T::kInteger: return "integer";
    case T::kFloat: return "number";
    case T::kText: return "text";
    case T::kColour: return "colour";
    case T::kImageKey: return "image key";
    case T::kTextKey: return "text key";
    case T::kFont: return "font";
    case T::kChoice: return "choice";
  }
  return "value";
}

// Owners whose base is neither sObj nor nullptr (sObjGameSprite, sObjCloud, sObjLeaf) get a line
// pointing to sObjSprite; titled owners never do. mAbsent and mEffect go into cells as written, so
// they must not contain '|'.
std::string PropertyReferenceMarkdown() {
  std::string out;
  std::string owner;
  for (const PropertyInfo& p : kTable) {
    if (owner != p.mOwner) {
      owner = p.mOwner;
      const char* title = OwnerTitle(owner);
      out += (out.empty() ? "" : "\n") + std::string("#### ") + (title ? title : "Class " + owner) + "\n\n";
      if (!title && BaseOwner(owner) != nullptr && std::strcmp(BaseOwner(owner), "sObj") != 0) {
        out += "Also reads the properties of " + std::string(BaseOwner(owner)) + ".\n\n";
      }
      out += "| property | type | range | absent or empty | effect |\n|---|---|---|---|---|\n";
    }
    out += std::string("| `") + p.mKey + "` | " + PropertyTypeName(p.mType) + " | " + Range(p) + " | " + p.mAbsent +
           " | " + p.mEffect + " |\n";
  }
  return out;
}

}  // namespace Kivo
