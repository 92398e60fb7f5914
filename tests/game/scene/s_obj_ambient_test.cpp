// Clouds, water and leaves: texture offsets per update, the texture span of the water,
// and which corners a leaf swings. Leaves draw their random amplitude from an installed
// generator so the swings repeat.
#include <cmath>
#include <functional>
#include <limits>

#include "game/scene/scene_fixture.h"
#include "game/scene/s_obj_ambient.h"
#include "game/scene/scene_math.h"

namespace scene_test {
namespace {

// Also records two-texture draws, which the water uses.
class TwoTextureScreen : public ScreenImage {
 public:
  using ScreenImage::ScreenImage;
  void DrawStripTwoTextures3D(Kivo::Image* mask, Kivo::Image* texture, const Kivo::Vertex3D* vertices,
                              int vertexCount, const Kivo::Rect&, const Kivo::Color&, int, float,
                              float, bool) override {
    mTwoTextureDraws.push_back({mask, texture, std::vector<Kivo::Vertex3D>(vertices, vertices + vertexCount)});
  }
  struct Draw {
    Kivo::Image* mMask;
    Kivo::Image* mTexture;
    std::vector<Kivo::Vertex3D> mVertices;  // strip order: BL, TL, BR, TR
  };
  std::vector<Draw> mTwoTextureDraws;
};

class AmbientTest : public SceneTest {
 protected:
  void TearDown() override {
    SetSceneRandomRange(nullptr);
    SceneTest::TearDown();
  }
  SceneObjectList Build(std::vector<Kivo::SceneRecord> children) {
    Kivo::SceneTable t;
    t.mScenes.push_back({"s", Record("root", 2, 0, 0, 400, 300, {}, std::move(children))});
    t.mImages = {ImageRowOf("cloud", "cloud.png", "0", 1, 1), ImageRowOf("mask", "mask.png", "0", 1, 1),
                 ImageRowOf("ripple", "ripple.png", "0", 1, 1)};
    mLoader.Add("cloud", 64, 32, 0x80FFFFFF);
    mLoader.Add("mask", 50, 20, 0xFFFFFFFF);
    mLoader.Add("ripple", 16, 16, 0xFF0000FF);
    EXPECT_TRUE(LoadTables(t, {}));
    SceneObjectList list;
    EXPECT_TRUE(LoadScene("s", list));
    Wire(list, nullptr);
    return list;
  }
};

TEST_F(AmbientTest, CloudScrollsOneImageWidthInAThousandUpdates) {
  SceneObjectList list = Build({Record("mist", 13, 0, 0, 200, 100, {{"_keyImg", "cloud"}, {"_sModeDraw", "ADD"}, {"_fXVel", "0.001"}, {"_fYVel", "-0.0005"}})});
  auto* cloud = dynamic_cast<sObjCloud*>(list[1].get());
  ASSERT_NE(cloud, nullptr);
  EXPECT_TRUE(cloud->mAdditive) << "additive unless the mode is exactly NORMAL";
  for (int i = 0; i < 1000; ++i) cloud->Update(i);
  EXPECT_NEAR(cloud->mOffsetU, 1.0f, 1e-4f);
  EXPECT_NEAR(cloud->mOffsetV, -0.5f, 1e-4f);

  ScreenImage screen(200, 100);
  Kivo::Graphics g(&screen);
  cloud->Draw(&g);
  ASSERT_EQ(screen.mQuads.size(), 1u);
  const auto& v = screen.mQuads[0].mVertices;  // BL, TL, BR, TR
  EXPECT_NEAR(v[1].mU, 1.0f, 1e-4f);
  EXPECT_NEAR(v[3].mU, 2.0f, 1e-4f);
  EXPECT_NEAR(v[0].mV, 0.5f, 1e-4f);
  EXPECT_EQ(screen.mQuads[0].mDrawMode, 1);
  EXPECT_EQ(g.GetDrawMode(), 0) << "the draw mode goes back to normal";
}

TEST_F(AmbientTest, WaterSpansItsTextureByTheScalesAndNeedsBothImages) {
  SceneObjectList list = Build({
      Record("pond", 9, 10, 10, 100, 40, {{"_keyImgMask", "mask"}, {"_keyImgTexture", "ripple"}, {"_fXScale", "2"}, {"_fYScale", "1"}, {"_fXVel", "0.02"}}),
      Record("dry", 9, 10, 10, 100, 40, {{"_keyImgMask", "mask"}, {"_keyImgTexture", "nothing"}})});
  auto* pond = dynamic_cast<sObjWater*>(list[1].get());
  ASSERT_NE(pond, nullptr);
  pond->Update(1);
  TwoTextureScreen screen(200, 100);
  Kivo::Graphics g(&screen);
  pond->Draw(&g);
  list[2]->Draw(&g);
  ASSERT_EQ(screen.mTwoTextureDraws.size(), 1u) << "a water without its texture draws nothing";
  const auto& v = screen.mTwoTextureDraws[0].mVertices;
  EXPECT_FLOAT_EQ(v[1].mU, 0.0f) << "mask from 0";
  EXPECT_FLOAT_EQ(v[3].mU, 1.0f) << "mask to 1";
  EXPECT_FLOAT_EQ(v[1].mU2, 0.02f) << "one px of the 50 px one texture width covers";
  EXPECT_FLOAT_EQ(v[3].mU2, 2.02f) << "the texture twice across the width";
  EXPECT_FLOAT_EQ(v[0].mV2, 1.0f);

  pond->FitToImage();
  EXPECT_FLOAT_EQ(pond->mQuad.x3, 60);
  EXPECT_FLOAT_EQ(pond->mQuad.y3, 30);
  pond->ReleaseImages();
  EXPECT_FALSE(GetDataTables().IsImageLoaded("mask") && pond->mMask != nullptr);
}

// A leaf 40 x 20 at (100, 100), pivot at its top-left corner; the generator always
// gives the largest amplitude.
Kivo::SceneRecord LeafRecord(const std::string& name, std::vector<Kivo::SceneProperty> flags,
                             bool withAmplitude = true) {
  std::vector<Kivo::SceneProperty> p = {{"_fVelMax", "0.05"}, {"_fCenterX", "100"}, {"_fCenterY", "100"}, {"_fTimeOne", "1"}};
  if (withAmplitude) p.push_back({"_fAltitudeMax", "0.5"});
  for (auto& f : flags) p.push_back(f);
  return Record(name, 14, 100, 100, 40, 20, p);
}

TEST_F(AmbientTest, LeafSwingsOnlyItsFlaggedCorners) {
  SetSceneRandomRange([](float, float to) { return to; });
  SceneObjectList list = Build({LeafRecord("still", {}), LeafRecord("tip", {{"_iRight_down", "1"}}),
                                LeafRecord("noAmp", {{"_iRight_down", "1"}}, false),
                                LeafRecord("zeroAmp", {{"_iRight_down", "1"}, {"_fAltitudeMax", "0"}})});
  std::vector<SceneQuad> before;
  for (auto& o : list) before.push_back(o->mQuad);
  auto* tip = dynamic_cast<sObjLeaf*>(list[2].get());
  ASSERT_NE(tip, nullptr);
  EXPECT_FLOAT_EQ(tip->mBaseQuad.x3, 40);
  EXPECT_FLOAT_EQ(tip->mBaseQuad.y3, 20);

  bool tipMoved = false;
  for (int i = 0; i < 250; ++i) {
    for (auto& o : list) o->Update(i);
    const SceneQuad& q = tip->mQuad;
    tipMoved = tipMoved || q.x3 != before[2].x3 || q.y3 != before[2].y3;
    EXPECT_TRUE(q.x1 == before[2].x1 && q.y1 == before[2].y1 && q.x2 == before[2].x2 &&
                q.y2 == before[2].y2 && q.x4 == before[2].x4 && q.y4 == before[2].y4)
        << "only the bottom-right corner moves, update " << i;
    // The swung corner keeps its distance from the pivot.
    EXPECT_NEAR(std::hypot(q.x3 - 100, q.y3 - 100), std::hypot(40.0, 20.0), 1e-3);
  }
  EXPECT_TRUE(tipMoved);
  EXPECT_FLOAT_EQ(tip->mAmplitude, 0.5f);
  EXPECT_FLOAT_EQ(tip->mPhaseStep, 0.05f);
  for (size_t i : {1u, 3u, 4u}) {
    const SceneQuad& q = list[i]->mQuad;
    EXPECT_TRUE(q.x1 == before[i].x1 && q.x2 == before[i].x2 && q.x3 == before[i].x3 &&
                q.x4 == before[i].x4 && q.y1 == before[i].y1 && q.y3 == before[i].y3)
        << list[i]->mName << " never changes its quad";
    EXPECT_TRUE(std::isfinite(dynamic_cast<sObjLeaf*>(list[i].get())->mPhaseStep));
  }
}

// A drift slower than a px per update draws (and stamps) the same picture until it has
// moved a whole px of the quad; the exact offset keeps its own pace.
TEST_F(AmbientTest, CloudsAndWaterDrawTheirDriftInWholePixels) {
  SceneObjectList list = Build({
      Record("mist", 13, 0, 0, 200, 100, {{"_keyImg", "cloud"}, {"_sModeDraw", "NORMAL"}, {"_fXVel", "0.0015"}, {"_fYVel", "0"}}),
      Record("pond", 9, 0, 0, 100, 40, {{"_keyImgMask", "mask"}, {"_keyImgTexture", "ripple"}, {"_fXScale", "4"}, {"_fYScale", "1"}, {"_fXVel", "0.01"}})});
  auto* cloud = dynamic_cast<sObjCloud*>(list[1].get());
  auto* pond = dynamic_cast<sObjWater*>(list[2].get());
  ASSERT_TRUE(cloud != nullptr && pond != nullptr);
  struct Track {
    const char* what;
    sObj* object;
    std::function<float()> drawnU;
    float pxPerUnit;  // px one offset unit moves the picture across the quad
    int pxMoved;      // in 400 updates
  };
  const Track tracks[] = {
      {"cloud", cloud, [&] { return cloud->DrawnOffsetU(); }, 200.0f, 120},  // 0.3 px per update
      {"water", pond, [&] { return pond->DrawnOffsetU(); }, 25.0f, 100},     // 0.25 px per update
  };
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.what);
    int stampChanges = 0;
    DrawStamp first;
    t.object->AddDrawState(first);
    uint64_t last = first.Value();
    for (int i = 0; i < 400; ++i) {
      t.object->Update(i);
      const float px = t.drawnU() * t.pxPerUnit;
      EXPECT_NEAR(px, std::round(px), 1e-3) << "update " << i;
      DrawStamp stamp;
      t.object->AddDrawState(stamp);
      if (stamp.Value() != last) ++stampChanges, last = stamp.Value();
    }
    // One new picture per px moved, not one per update.
    EXPECT_NEAR(stampChanges, t.pxMoved, 1);
  }
  EXPECT_NEAR(cloud->mOffsetU, 0.6f, 1e-4f) << "the exact offset is not rounded";
  EXPECT_NEAR(cloud->DrawnOffsetU() * 200, 120.0f, 0.6f);
}

// A slow swing changes the quad only when the swinging corner has 1 px to go: each change
// moves it a whole number of px along its arc, far fewer updates redraw than run, and
// the swing still reaches as wide as before.
TEST_F(AmbientTest, LeafMovesItsPictureInWholePixelSteps) {
  SetSceneRandomRange([](float, float to) { return to; });
  SceneObjectList list = Build({LeafRecord("tip", {{"_iRight_down", "1"}, {"_fVelMax", "0.01"}, {"_fTimeOne", "4"}})});
  auto* tip = dynamic_cast<sObjLeaf*>(list[1].get());
  ASSERT_NE(tip, nullptr);
  const float reach = std::hypot(40.0f, 20.0f);
  EXPECT_NEAR(tip->mAngleStep, 1.0f / reach, 1e-6f);
  float lastX = tip->mQuad.x3, lastY = tip->mQuad.y3;
  int changes = 0;
  const int updates = 400;  // one whole decaying swing (4 time units at 0.01 per update)
  double widest = 0;
  for (int i = 0; i < updates; ++i) {
    tip->Update(i);
    const float x = tip->mQuad.x3, y = tip->mQuad.y3;
    if (x == lastX && y == lastY) continue;
    ++changes;
    const double arc = 2 * reach * std::asin(std::hypot(x - lastX, y - lastY) / (2 * reach));
    EXPECT_NEAR(arc, std::round(arc), 1e-2) << "update " << i;
    EXPECT_GE(std::round(arc), 1.0) << "update " << i;
    widest = std::max(widest, std::fabs(std::atan2(y - 100, x - 100) - std::atan2(20.0, 40.0)));
    lastX = x, lastY = y;
  }
  EXPECT_GT(changes, 5);
  EXPECT_LT(changes, updates / 4) << "a sub-pixel step must not change the quad";
  // Unstepped, this swing's widest angle is 0.326 rad (amplitude 0.5 decaying over it).
  EXPECT_NEAR(widest, 0.326, 1.0 / reach) << "the swing keeps its amplitude";
}

TEST(SceneMath, SnapToWholePixelsRoundsToAPxAndLeavesOddInputAlone) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value, pxPerUnit, expected;
  };
  const Case cases[] = {
      {0.26f, 10, 0.3f},    {0.24f, 10, 0.2f},  {-0.26f, 10, -0.3f}, {1.0f, 200, 1.0f},
      {0.0013f, 800, 0.00125f},  // 1.04 px -> 1 px
      {0.26f, 0.5f, 0.26f},      // a span under a px: as it stands
      {0.26f, inf, 0.26f},  {inf, 10, inf},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(SnapToWholePixels(c.value, c.pxPerUnit), c.expected) << c.value << " at " << c.pxPerUnit;
  EXPECT_TRUE(std::isnan(SnapToWholePixels(nan, 10)));
}

TEST(SceneMath, InvSqrtApproxIsCloseToTheInverseSquareRoot) {
  for (float x : {0.25f, 1.0f, 2.0f, 100.0f, 12345.0f}) {
    const float expected = 1.0f / std::sqrt(x);
    EXPECT_NEAR(InvSqrtApprox(x), expected, expected * 0.01f) << x;
  }
  EXPECT_TRUE(std::isfinite(InvSqrtApprox(0.0f) * 0.0f)) << "a zero vector scales to zero, not NaN";
}

}  // namespace
}  // namespace scene_test
