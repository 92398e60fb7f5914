// PropertyTable: every property key that the game reads from a scene record, with its
// value type, allowed range and effect. `data check` validates values against it and
// `kivo-tool data reference` prints it as the modder's reference, so both say the same.
// Static data, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Kivo {

enum class PropertyType {
  kInteger,   // decimal whole number, read like atoi
  kFloat,     // decimal number, read like atof
  kText,      // taken whole
  kColour,    // decimal 0x00BBGGRR (low byte red)
  kImageKey,  // a key of the image table
  kTextKey,   // a key of the text table
  kFont,      // a game font name (FONT_GENERAL ...)
  kChoice,    // one of the texts in mChoices
};

// Where a property is read: the class of the object ("sObjSprite" ...), or one of the
// level roots "Level" (root of a hidden-object level scene "Level<L><N>"),
// "LevelBonus" (root of a bonus level scene "LevelBonus<L><N>") and "Main".
struct PropertyInfo {
  const char* mOwner;
  const char* mKey;
  PropertyType mType;
  int64_t mMin;            // kInteger, kColour: smallest value that works
  int64_t mMax;            // kInteger, kColour: largest value that works
  const char* mChoices;    // kChoice: allowed texts separated by '|'; else null
  const char* mAbsent;     // what an absent or empty value means
  const char* mEffect;     // one sentence for the reference
};

// Every entry, owners in reference order (Main, Level, LevelBonus, then the classes).
std::span<const PropertyInfo> PropertyTable();

// The entry for `key` read by `owner`, or null. Classes inherit the entries of their base
// (sObjGameSprite, sObjCloud and sObjLeaf those of sObjSprite; every class "sObj"'s).
const PropertyInfo* FindPropertyInfo(const std::string& owner, const std::string& key);

// "integer", "colour", ... for messages and the reference.
const char* PropertyTypeName(PropertyType type);

// The reference as Markdown: one table per owner. Deterministic: the same table always
// gives the same text.
std::string PropertyReferenceMarkdown();

}  // namespace Kivo
