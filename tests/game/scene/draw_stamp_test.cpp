// The draw stamp: every value a scene object draws from changes its stamp (a missed one
// would leave a changed screen undrawn), equal state gives equal stamps (a stamp that
// changed without cause would redraw a still screen), and the memory of the last stamp.
#include "game/scene/draw_stamp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/scene/s_obj.h"
#include "game/scene/s_obj_ambient.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"

namespace {

// Runs one object's AddDrawState into a fresh DrawStamp and returns the value, so objects can be
// compared by stamp alone.
uint64_t StampOf(const sObj& object) {
  DrawStamp stamp;
  object.AddDrawState(stamp);
  return stamp.Value();
}

TEST(DrawStamp, TextsAreDelimitedAndEqualInputGivesEqualStamps) {
  DrawStamp a, b, c;
  // Both sequences concatenate to "abc". Their stamps can differ only if each text is delimited
  // from the next.
  a.Add(std::string("ab"));
  a.Add(std::string("c"));
  b.Add(std::string("a"));
  b.Add(std::string("bc"));
  EXPECT_NE(a.Value(), b.Value()) << "(\"ab\",\"c\") and (\"a\",\"bc\") draw different texts";
  c.Add(std::string("ab"));
  c.Add(std::string("c"));
  EXPECT_EQ(a.Value(), c.Value());
  // A stamp with nothing added must also differ from one with texts, so an empty screen and a
  // filled one never match.
  EXPECT_NE(DrawStamp().Value(), a.Value());
}

TEST(DrawStampMemory, ChangedOnlyOnANewStampOrAfterForget) {
  DrawStampMemory memory;
  // With no earlier stamp, any value counts as changed.
  EXPECT_TRUE(memory.Changed(7)) << "the first stamp is always a change";
  EXPECT_FALSE(memory.Changed(7));
  EXPECT_TRUE(memory.Changed(8));
  EXPECT_FALSE(memory.Changed(8));
  // Forget drops the remembered stamp, so the next call reports a change even for the same value.
  memory.Forget();
  EXPECT_TRUE(memory.Changed(8)) << "after Forget the same stamp draws again";
}

// One drawn value changed on a fresh object of each class: the stamp must change; a
// fresh twin left alone must keep the stamp of the original.
TEST(AddDrawState, EveryDrawnValueChangesTheStamp) {
  // Each case names one drawn value. make builds a fresh object of the class, and change alters
  // just that value.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<sObj>()> make;
    std::function<void(sObj&)> change;
  };
  // Pointers made from integers give distinct non-null image and font values without creating real
  // objects.
  auto* fakeImage = reinterpret_cast<Kivo::DDImage*>(0x1000);
  auto* fakeFont = reinterpret_cast<Kivo::Font*>(0x2000);
  const Case cases[] = {
      {"base quad", [] { return std::make_unique<sObj>(); }, [](sObj& o) { o.mQuad.x3 += 1; }},
      {"base visibility", [] { return std::make_unique<sObj>(); }, [](sObj& o) { o.mVisible = false; }},
      {"base alpha", [] { return std::make_unique<sObj>(); }, [](sObj& o) { o.mAlpha = 254; }},
      {"base colour", [] { return std::make_unique<sObj>(); }, [](sObj& o) { o.mGreen = 0; }},
      {"sprite image", [] { return std::make_unique<sObjSprite>(); },
       [=](sObj& o) { static_cast<sObjSprite&>(o).mImage = fakeImage; }},
      {"sprite draw mode", [] { return std::make_unique<sObjSprite>(); },
       [](sObj& o) { static_cast<sObjSprite&>(o).mAdditive = true; }},
      {"text", [] { return std::make_unique<sObjText>(); },
       [](sObj& o) { static_cast<sObjText&>(o).mText = "00:59"; }},
      {"text font", [] { return std::make_unique<sObjText>(); },
       [=](sObj& o) { static_cast<sObjText&>(o).mFont = fakeFont; }},
      {"text alignment", [] { return std::make_unique<sObjText>(); },
       [](sObj& o) { static_cast<sObjText&>(o).mAlign = 1; }},
      {"button state (hover)", [] { return std::make_unique<sObjButton>(); },
       [](sObj& o) { static_cast<sObjButton&>(o).mState = sObjButton::kHover; }},
      {"button caption", [] { return std::make_unique<sObjButton>(); },
       [](sObj& o) { static_cast<sObjButton&>(o).mText = "OK"; }},
      {"check state", [] { return std::make_unique<sObjCheck>(); },
       [](sObj& o) { static_cast<sObjCheck&>(o).mState = sObjCheck::kOn; }},
      {"check highlight", [] { return std::make_unique<sObjCheck>(); },
       [](sObj& o) { static_cast<sObjCheck&>(o).mHighlight = true; }},
      {"edit box text", [] { return std::make_unique<sObjEditBox>(); },
       [](sObj& o) { static_cast<sObjEditBox&>(o).mText = "Ana"; }},
      {"edit box caret", [] { return std::make_unique<sObjEditBox>(); },
       [](sObj& o) { static_cast<sObjEditBox&>(o).mCaretX = 12; }},
      {"list items", [] { return std::make_unique<sObjListbox>(); },
       [](sObj& o) { static_cast<sObjListbox&>(o).mItems.push_back("Ana"); }},
      {"list hover", [] { return std::make_unique<sObjListbox>(); },
       [](sObj& o) { static_cast<sObjListbox&>(o).mHover = 0; }},
      {"list scroll", [] { return std::make_unique<sObjListbox>(); },
       [](sObj& o) { static_cast<sObjListbox&>(o).mScroll = -3; }},
      {"progress shown value", [] { return std::make_unique<sObjProgress>(); },
       [](sObj& o) { static_cast<sObjProgress&>(o).mValue = 0.5f; }},
      {"slide bar item moved", [] {
         // The slide bar needs one item so that the change can move that item's quad.
         auto bar = std::make_unique<sObjSlideBar>();
         bar->mItems.push_back(std::make_unique<sObjSprite>());
         return bar;
       },
       [](sObj& o) { static_cast<sObjSlideBar&>(o).mItems[0]->mQuad.x1 += 2; }},
      {"cloud offset", [] { return std::make_unique<sObjCloud>(); },
       [](sObj& o) { static_cast<sObjCloud&>(o).mOffsetU += 0.01f; }},
      {"water offset", [] { return std::make_unique<sObjWater>(); },
       [](sObj& o) { static_cast<sObjWater&>(o).mOffsetV += 0.01f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two objects built the same way must stamp alike. So the stamp cannot depend on anything that
    // differs between instances, such as where they live.
    std::unique_ptr<sObj> object = c.make(), twin = c.make();
    const uint64_t before = StampOf(*object);
    EXPECT_EQ(StampOf(*twin), before) << "equal objects give equal stamps";
    c.change(*object);
    // Compared with the untouched stamp of the same object, so only the one changed value can
    // explain the difference.
    EXPECT_NE(StampOf(*object), before) << "a drawn value changed: the stamp must change";
  }
}

TEST(AddSceneDrawState, TheCountAndEveryObjectCount) {
  SceneObjectList one, two;
  one.push_back(std::make_unique<sObjText>());
  two.push_back(std::make_unique<sObjText>());
  two.push_back(std::make_unique<sObjText>());
  DrawStamp a, b;
  // Each list holds default texts, so the only difference between a and b is the object count.
  AddSceneDrawState(one, a);
  AddSceneDrawState(two, b);
  EXPECT_NE(a.Value(), b.Value()) << "an object added to the list redraws";
  // Only the second object changes, which checks that objects after the first are stamped too.
  static_cast<sObjText&>(*two[1]).mText = "x";
  DrawStamp c;
  AddSceneDrawState(two, c);
  EXPECT_NE(c.Value(), b.Value()) << "a change in a later object redraws";
}

}  // namespace
