// The property table: lookups follow class inheritance and level roots, and the
// reference printed from it covers every entry.
#include "game/scene/formats/property_table.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

TEST(PropertyTableTest, LookupsFollowInheritanceAndNumberedKeys) {
  struct Case {
    const char* mOwner;
    const char* mKey;
    const char* mFoundOwner;  // null: not found
  } cases[] = {
      {"sObjGameSprite", "_keyImg", "sObjSprite"},  // inherited from the sprite
      {"sObjGameSprite", "_iGroup", "sObjGameSprite"},
      {"sObjLeaf", "_colObj", "sObj"},              // through the sprite to every drawing class
      {"sObjButton", "_iAlph", "sObj"},
      {"sObjButton", "_iGroup", nullptr},           // a sibling's key is not read
      {"Main", "_iNumLev3", "Main"},                // "_iNumLev<N>" takes any digits
      {"Main", "_iNumLev", nullptr},
      {"Main", "_iNumLevX", nullptr},
      {"Main", "_colObj", nullptr},                 // "Main" never draws
      {"Level", "_iMinut", "Level"},
      {"LevelBonus", "_iNumQuad", "LevelBonus"},
      {"Level", "_iNumQuad", nullptr},
      {"", "_keyImg", nullptr},
  };
  for (const Case& c : cases) {
    const PropertyInfo* info = FindPropertyInfo(c.mOwner, c.mKey);
    if (c.mFoundOwner == nullptr) {
      EXPECT_EQ(info, nullptr) << c.mOwner << " " << c.mKey << " should not be found, got " << info->mOwner;
    } else {
      ASSERT_NE(info, nullptr) << c.mOwner << " " << c.mKey;
      EXPECT_STREQ(info->mOwner, c.mFoundOwner) << c.mOwner << " " << c.mKey;
    }
  }
}

TEST(PropertyTableTest, ReferenceHasOneRowPerEntryAndSaneRanges) {
  const std::string reference = PropertyReferenceMarkdown();
  for (const PropertyInfo& p : PropertyTable()) {
    EXPECT_NE(reference.find(std::string("| `") + p.mKey + "` | " + PropertyTypeName(p.mType)), std::string::npos)
        << p.mOwner << " " << p.mKey << " is missing from the reference";
    if (p.mType == PropertyType::kInteger || p.mType == PropertyType::kColour) {
      EXPECT_LE(p.mMin, p.mMax) << p.mOwner << " " << p.mKey << ": an empty range rejects every value";
    }
    if (p.mType == PropertyType::kChoice) {
      EXPECT_NE(p.mChoices, nullptr) << p.mKey;
    }
  }
  EXPECT_EQ(reference, PropertyReferenceMarkdown()) << "the reference is the same on every call";
}

}  // namespace
}  // namespace Kivo
