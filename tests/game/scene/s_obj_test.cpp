// The scene object base: hit test, centre, activation protocol, the Main record's
// settings and the property value helpers.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "game/scene/s_obj.h"

namespace {

// Corners go TL, TR, BR, BL, clockwise on a screen whose y grows downward.
SceneQuad Box(float x, float y, float w, float h) {
  return SceneQuad{x, y, x + w, y, x + w, y + h, x, y + h};
}

TEST(PointInQuad, InsideEdgesOutsideAndDegenerateQuads) {
  struct Case {
    const char* what;
    SceneQuad quad;
    float x, y;
    bool inside;
  };
  // The corners are (10, 0), (30, 5), (25, 20), (0, 15). At y 2 the slanted edge from (0, 15) to
  // (10, 0) is at x 10 - 10 * 2 / 15 ≈ 8.7, so (2, 2) lies outside it.
  const SceneQuad skewed{10, 0, 30, 5, 25, 20, 0, 15};
  const Case cases[] = {
      {"centre", Box(0, 0, 10, 10), 5, 5, true},
      {"top-left corner", Box(0, 0, 10, 10), 0, 0, true},
      {"on the right edge", Box(0, 0, 10, 10), 10, 4, true},
      {"on the bottom edge", Box(0, 0, 10, 10), 3, 10, true},
      {"just right of the quad", Box(0, 0, 10, 10), 10.01f, 4, false},
      {"above", Box(0, 0, 10, 10), 5, -1, false},
      {"inside a skewed quad", skewed, 15, 10, true},
      {"outside a skewed quad's slanted edge", skewed, 2, 2, false},
      {"all corners at 0 contain every point", SceneQuad{}, 345, -20, true},
      {"counter-clockwise quad contains nothing",
       SceneQuad{0, 0, 0, 10, 10, 10, 10, 0}, 5, 5, false},
  };
  // Edges count as inside, and the corner order matters: the same square listed counter-clockwise
  // contains nothing.
  for (const Case& c : cases)
    EXPECT_EQ(PointInQuad(c.quad, c.x, c.y), c.inside) << c.what;
}

TEST(sObj, UpdateCenterIsTheMeanOfTheCorners) {
  sObj o;
  o.mQuad = Box(0, 0, 10, 10);
  o.UpdateCenter();
  EXPECT_FLOAT_EQ(o.mCenterX, 5.0f);
  EXPECT_FLOAT_EQ(o.mCenterY, 5.0f);
  // Mean of xs 10, 30, 26, 0 is 66 / 4 = 16.5, and of ys 0, 4, 20, 16 is 40 / 4 = 10.
  o.mQuad = SceneQuad{10, 0, 30, 4, 26, 20, 0, 16};
  o.UpdateCenter();
  EXPECT_FLOAT_EQ(o.mCenterX, 16.5f);
  EXPECT_FLOAT_EQ(o.mCenterY, 10.0f);
}

TEST(sObj, ActivationNeedsAParentAndASharedParent) {
  sObj root, a, b, stranger, otherParent;
  a.mParent = &root;
  b.mParent = &root;
  stranger.mParent = &otherParent;

  // Activation writes into the parent's mActiveChild, so an object without a parent has nowhere to
  // record it.
  EXPECT_FALSE(root.Activate()) << "a root never becomes active";
  EXPECT_EQ(root.mActiveChild, nullptr);

  EXPECT_TRUE(a.Activate());
  EXPECT_EQ(root.mActiveChild, &a);
  // The sibling takes over only when both share a parent. A stranger or null fails and leaves the
  // current active child in place.
  EXPECT_TRUE(a.PassActivation(&b));
  EXPECT_EQ(root.mActiveChild, &b);
  EXPECT_FALSE(b.PassActivation(&stranger)) << "different parents";
  EXPECT_EQ(root.mActiveChild, &b);
  EXPECT_EQ(otherParent.mActiveChild, nullptr);
  EXPECT_FALSE(b.PassActivation(nullptr));
}

TEST(sObj, BaseOperationsStoreAndReportNothing) {
  sObj o;
  EXPECT_TRUE(o.mVisible);
  EXPECT_EQ(o.mAlpha, 255);
  o.SetIndex(7);
  EXPECT_EQ(o.GetIndex(), 7);
  o.SetVisible(false);
  EXPECT_FALSE(o.mVisible);
  o.SetAlpha(12);
  EXPECT_EQ(o.mAlpha, 12);
  // The base object handles no button, so screens fall through to other handlers.
  EXPECT_FALSE(o.MouseDown(0, 0, 1));
  EXPECT_FALSE(o.MouseUp(0, 0, 1));
  // Duplicate keys are kept in order, and lookup returns the first match or an empty string.
  o.mProperties = {{"_iA", "1"}, {"_iA", "2"}};
  EXPECT_EQ(o.GetProperty("_iA"), "1") << "the first of duplicate keys";
  EXPECT_EQ(o.GetProperty("_ia"), "") << "keys compare case-sensitively";
}

TEST(sObjMain, ReadsIdentitySettingsAndIgnoresOtherKeys) {
  sObjMain m;
  // "800px" would read as 800 from its leading digits, but the later "1024" replaces it.
  // "_sUnknown" changes nothing.
  m.mProperties = {{"_sNameGame", "Kivo Game"}, {"_sCompany", "Kivo"}, {"_sVersion", "1.0"},
                   {"_sPathData", "data\\"},     {"_iXRes", "800px"},   {"_iYRes", "abc"},
                   {"_iXRes", "1024"},           {"_sUnknown", "x"}};
  m.ParseProperties();
  EXPECT_EQ(m.mNameGame, "Kivo Game");
  EXPECT_EQ(m.mCompany, "Kivo");
  EXPECT_EQ(m.mVersion, "1.0");
  EXPECT_EQ(m.mPathData, "data\\");
  EXPECT_EQ(m.mXRes, 1024) << "a key given twice takes its last value";
  EXPECT_EQ(m.mYRes, 0) << "no leading digits reads as 0";
}

TEST(ScenePropertyValues, ReadLikeTheCLibraryWithoutOverflow) {
  EXPECT_EQ(ScenePropertyInt("  42abc"), 42);
  EXPECT_EQ(ScenePropertyInt("-7"), -7);
  // Reading saturates: a value too large for int gives INT_MAX instead of wrapping.
  EXPECT_EQ(ScenePropertyInt("99999999999999999999"), INT_MAX);
  EXPECT_FLOAT_EQ(ScenePropertyFloat("1.5x"), 1.5f);
  // NaN and a value beyond float range both read as 0.
  EXPECT_EQ(ScenePropertyFloat("nan"), 0.0f);
  EXPECT_EQ(ScenePropertyFloat("1e999"), 0.0f);
  // Truncation goes toward zero, so -3.9 gives -3. NaN gives 0 and out-of-range values clamp to
  // INT_MAX or INT_MIN.
  EXPECT_EQ(SceneTrunc(-3.9f), -3);
  EXPECT_EQ(SceneTrunc(NAN), 0);
  EXPECT_EQ(SceneTrunc(1e30f), INT_MAX);
  EXPECT_EQ(SceneTrunc(-1e30f), INT_MIN);
}

}  // namespace
