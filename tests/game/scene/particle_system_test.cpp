// The particle system on small pools: emission rates per update, delays and lives,
// repeats, key interpolation, aiming, full pools, and effect files written with the
// formats library and loaded back.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "game/scene/formats/effect_file.h"
#include "game/scene/scene_fixture.h"
#include "game/scene/particle_system.h"
#include "game/scene/scene_math.h"

namespace scene_test {
namespace {

class ParticleTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Kivo::SceneTable t;
    t.mScenes.push_back({"s", Record("root", 2, 0, 0, 10, 10)});
    t.mImages = {ImageRowOf("spark", "spark.png", "1", 1, 1)};
    mLoader.Add("spark", 8, 6, 0xFFFFFFFF);
    ASSERT_TRUE(LoadTables(t, {}));
  }
  void TearDown() override {
    SetSceneRandomRange(nullptr);
    SceneTest::TearDown();
  }
  static Kivo::EmitterRecord Emitter(float rate100, float emitterLife, float particleLife) {
    Kivo::EmitterRecord r;
    r.mRate100 = rate100;
    r.mEmitterLife = emitterLife;
    r.mParticleLife = particleLife;
    r.mImagePath = "data\\particles\\spark.png";
    return r;
  }
  // Writes an effect file with the formats library and loads it into effect.
  bool WriteAndLoad(const std::vector<Kivo::EmitterRecord>& records, EffectTemplate& effect) {
    Kivo::EffectFile file;
    file.mRecords = records;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(Kivo::WriteEffectFile(file, bytes, error)) << error;
    const std::string path = mDir.File("fx.eff");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return ParticleSystem::LoadEffect(effect, path, &error);
  }
  // Particles born in each of n updates.
  std::vector<int> Births(ParticleSystem& system, int n) {
    std::vector<int> births;
    for (int i = 0; i < n; ++i) {
      const int before = system.GetLiveCount();
      system.Update();
      births.push_back(system.GetLiveCount() - before);
    }
    return births;
  }
};

TEST_F(ParticleTest, RatesAccumulateTheirFractionalParts) {
  struct Case {
    float rate100;
    std::vector<int> births;
  } cases[] = {{100, {0, 1, 1, 1, 1, 1}}, {250, {0, 2, 3, 2, 3, 2}}, {50, {0, 0, 1, 0, 1, 0}}, {-300, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    ParticleSystem system;
    system.Init(100, 4);
    EffectTemplate effect;
    ASSERT_TRUE(WriteAndLoad({Emitter(c.rate100, 10, 10)}, effect));
    ASSERT_EQ(system.Spawn(effect, 5, 5), &effect);
    EXPECT_EQ(Births(system, 6), c.births) << "rate " << c.rate100;
  }
}

// Where particles are born: the position shape of the record, converted when the emitter
// starts with its first point replaced by the effect's point (100, 50), then sampled with
// two random fractions r, s per particle. Segment: point + r x (w3 - w1, w4 - w2). Box, its
// corners in any order: the minimum corner becomes the point, the maximum stays, x and y
// drawn independently. Parallelogram: point + r x edge1 + s x edge2.
TEST_F(ParticleTest, PositionShapesSpreadParticlesOverSegmentBoxAndParallelogram) {
  struct Sample { float x, y; };
  auto born = [&](Kivo::EffectShape shape) {
    ParticleSystem system;
    system.Init(1000, 4);
    EffectTemplate effect;
    Kivo::EmitterRecord r = Emitter(10000, 10, 10);  // 100 particles per update
    r.mPosition = shape;
    std::vector<Sample> samples;
    if (!WriteAndLoad({r}, effect) || system.Spawn(effect, 100, 50) == nullptr) return samples;
    for (int i = 0; i < 4; ++i) system.Update();
    for (const Particle& p : system.GetParticles())
      if (p.mFlags != 0) samples.push_back({p.mX, p.mY});
    return samples;
  };
  auto shape = [](int32_t type, std::array<float, 10> w) {
    Kivo::EffectShape s;
    s.mType = type;
    s.mW = w;
    return s;
  };

  // Segment from (0, 0) by (10, 20): on the line from (100, 50) to (110, 70), end to end.
  std::vector<Sample> segment = born(shape(Kivo::kShapeSegment, {0, 0, 10, 20}));
  ASSERT_GE(segment.size(), 200u);
  float lo = 1e9f, hi = -1e9f;
  for (const Sample& p : segment) {
    ASSERT_GE(p.x, 100.0f);
    ASSERT_LE(p.x, 110.0f);
    ASSERT_NEAR(p.y, 50.0f + 2.0f * (p.x - 100.0f), 1e-3f) << "on the segment";
    lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  }
  EXPECT_LT(lo, 101.0f);
  EXPECT_GT(hi, 109.0f);

  // Box with corners (40, 30) and (0, 0), both orders: x from 100 toward 40, y from 50 toward
  // 30, independently (not along the diagonal).
  for (std::array<float, 10> w : {std::array<float, 10>{40, 30, 0, 0}, std::array<float, 10>{0, 0, 40, 30}}) {
    std::vector<Sample> box = born(shape(Kivo::kShapeBox, w));
    ASSERT_GE(box.size(), 200u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, offDiagonal = 0;
    for (const Sample& p : box) {
      ASSERT_GE(p.x, 40.0f);
      ASSERT_LE(p.x, 100.0f);
      ASSERT_GE(p.y, 30.0f);
      ASSERT_LE(p.y, 50.0f);
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      offDiagonal = std::max(offDiagonal, std::fabs((100 - p.x) / 60 - (50 - p.y) / 20));
    }
    EXPECT_LT(minX, 45.0f);
    EXPECT_GT(maxX, 95.0f);
    EXPECT_LT(minY, 32.0f);
    EXPECT_GT(maxY, 48.0f);
    EXPECT_GT(offDiagonal, 0.3f) << "x and y are drawn independently";
  }

  // Parallelogram with edges (20, 0) and (10, 10) from the point.
  std::vector<Sample> para = born(shape(Kivo::kShapeParallelogram, {0, 0, 0, 0, 20, 0, 10, 10}));
  ASSERT_GE(para.size(), 200u);
  float minS = 1e9f, maxS = -1e9f, minR = 1e9f, maxR = -1e9f;
  for (const Sample& p : para) {
    const float s = (p.y - 50.0f) / 10.0f;               // along edge 2
    const float r = (p.x - 100.0f - 10.0f * s) / 20.0f;  // along edge 1
    ASSERT_GE(s, -1e-4f);
    ASSERT_LE(s, 1.0001f);
    ASSERT_GE(r, -1e-4f);
    ASSERT_LE(r, 1.0001f);
    minS = std::min(minS, s), maxS = std::max(maxS, s);
    minR = std::min(minR, r), maxR = std::max(maxR, r);
  }
  EXPECT_LT(minS, 0.1f);
  EXPECT_GT(maxS, 0.9f);
  EXPECT_LT(minR, 0.1f);
  EXPECT_GT(maxR, 0.9f);
}

TEST_F(ParticleTest, DelayThenLifeBoundTheEmission) {
  ParticleSystem system;
  system.Init(1000, 4);
  EffectTemplate effect;
  Kivo::EmitterRecord r = Emitter(100, 1.0f, 50);
  r.mStartDelay = 0.5f;
  ASSERT_TRUE(WriteAndLoad({r}, effect));
  system.Spawn(effect, 0, 0);
  std::vector<int> births = Births(system, 200);
  int first = -1, last = -1, total = 0;
  for (int i = 0; i < 200; ++i)
    if (births[i]) {
      if (first < 0) first = i;
      last = i, total += births[i];
    }
  EXPECT_NEAR(first, 51, 2) << "about 50 updates of delay";
  EXPECT_NEAR(total, 100, 2) << "life 1.0 emits for about 100 updates";
  EXPECT_NEAR(last - first, 100, 2);
  EXPECT_FALSE(system.GetEmitters()[0].mInUse) << "an emitter whose life ran out is free";
}

TEST_F(ParticleTest, RepeatsRestartTheLifeWhereItEnded) {
  ParticleSystem system;
  system.Init(10, 2);
  EffectTemplate effect;
  Kivo::EmitterRecord r = Emitter(100, 0.02f, 0.05f);  // one particle, 5 updates per life
  r.mRepeatCount = 2;
  r.mVelocity.mType = Kivo::kShapePoint;
  r.mVelocity.mW[0] = 1;  // 1 px per update to the right
  ASSERT_TRUE(WriteAndLoad({r}, effect));
  system.Spawn(effect, 10, 0);
  int lastSeen = 0;
  float lastX = 0;
  for (int i = 0; i < 40; ++i) {
    system.Update();
    if (system.GetLiveCount() > 0) lastSeen = i, lastX = system.GetOldest()->mX;
  }
  // Born in update 1, three lives of about 5 moving updates, one update per restart.
  EXPECT_NEAR(lastSeen, 1 + 3 * 5 + 2, 2);
  EXPECT_NEAR(lastX, 10 + 15, 1.5) << "it keeps its velocity through the repeats";
}

TEST_F(ParticleTest, AimedParticlesFlyTowardTheEffectPoint) {
  SetSceneRandomRange([n = 0](float from, float to) mutable {
    return from + (to - from) * static_cast<float>((n++ * 37) % 100) / 100.0f;
  });
  ParticleSystem system;
  system.Init(100, 2);
  EffectTemplate effect;
  Kivo::EmitterRecord r = Emitter(500, 1, 10);
  r.mFlags = Kivo::kParticleAlive | Kivo::kParticleToward;
  r.mPosition.mType = Kivo::kShapeRing;
  r.mPosition.mW[8] = r.mPosition.mW[9] = 50;
  r.mVelocity.mType = Kivo::kShapePoint;
  r.mVelocity.mW[0] = 3;
  ASSERT_TRUE(WriteAndLoad({r}, effect));
  system.Spawn(effect, 200, 100);
  system.Update();
  system.Update();  // five particles born, not moved yet
  ASSERT_EQ(system.GetLiveCount(), 5);
  for (const Particle* p = system.GetOldest(); p; p = p->mNewer) {
    const float dx = 200 - p->mX, dy = 100 - p->mY;
    EXPECT_NEAR(std::hypot(dx, dy), 50, 2.0) << "born on the ring";
    EXPECT_NEAR(std::hypot(p->mVelX, p->mVelY), 3, 0.1) << "speed kept";
    EXPECT_GT(p->mVelX * dx + p->mVelY * dy, 0.99f * 3 * std::hypot(dx, dy)) << "aimed at the point";
  }
}

TEST_F(ParticleTest, KeysInterpolateAndDrawTintedScaledImages) {
  ParticleSystem system;
  system.Init(10, 2);
  EffectTemplate effect;
  Kivo::EmitterRecord r = Emitter(100, 0.02f, 1.0f);
  r.mFlags = Kivo::kParticleAlive | Kivo::kParticleTint | Kivo::kParticleScale | Kivo::kParticleAdditive;
  r.mKeySplit = 0;  // key A unused
  r.mKeyA = {9, 0, 0, 0, 0, 0};
  r.mKeyB = {1, 0, 0, 0, 0, 255};
  r.mKeyC = {3, 0, 200, 100, 0, 55};
  ASSERT_TRUE(WriteAndLoad({r}, effect));
  system.Spawn(effect, 50, 40);
  for (int i = 0; i < 51; ++i) system.Update();  // born in update 1, half its life gone
  ASSERT_EQ(system.GetLiveCount(), 1);
  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  system.Draw(&g);
  EXPECT_EQ(g.GetDrawMode(), 0);
  // Halfway from B to C: alpha 155, red 100, scale 2 -> a 16 x 12 box round (50, 40),
  // red 100 + green 50 added onto black at alpha 155.
  const uint32_t centre = screen.Pixel(50, 40);
  EXPECT_NEAR(static_cast<int>((centre >> 16) & 0xFF), 100 * 155 / 255, 3);
  EXPECT_EQ(screen.Pixel(43, 40), screen.Pixel(50, 40)) << "scaled to twice the width";
  EXPECT_EQ(screen.Pixel(40, 40) & 0xFFFFFF, 0u) << "nothing outside the scaled image";
}

TEST_F(ParticleTest, FullPoolsCarryOverAndResetFreesEverything) {
  ParticleSystem system;
  system.Init(5, 1);
  EffectTemplate effect, two;
  ASSERT_TRUE(WriteAndLoad({Emitter(300, 10, 10)}, effect));
  ASSERT_TRUE(WriteAndLoad({Emitter(100, 10, 10), Emitter(100, 10, 10)}, two));
  EXPECT_EQ(system.Spawn(effect, 0, 0), &effect);
  EXPECT_EQ(system.Spawn(effect, 0, 0), nullptr) << "emitter pool full";
  for (int i = 0; i < 5; ++i) system.Update();
  EXPECT_EQ(system.GetLiveCount(), 5);
  EXPECT_GT(system.GetEmitters()[0].mAccumulator, 3.0f) << "the unspawned count carries over";

  system.Reset();
  EXPECT_EQ(system.GetLiveCount(), 0);
  for (const Particle& p : system.GetParticles()) EXPECT_EQ(p.mFlags, 0u);
  system.Update();
  EXPECT_FALSE(system.GetEmitters()[0].mInUse) << "reset ends the emitter at its next update";
  EXPECT_EQ(system.GetLiveCount(), 0);
}

TEST_F(ParticleTest, BadFilesAndMissingImagesAreRefusedSafely) {
  ParticleSystem system;
  system.Init(10, 4);
  EffectTemplate effect;
  std::string error;
  EXPECT_FALSE(ParticleSystem::LoadEffect(effect, mDir.File("missing.eff"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(effect.mRecords.empty());
  EXPECT_EQ(system.Spawn(effect, 0, 0), &effect) << "an empty template starts nothing";

  // Wrong header size.
  std::vector<uint8_t> bytes(16, 0);
  bytes[8] = 12;
  std::ofstream(mDir.File("bad.eff"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 16);
  EXPECT_FALSE(ParticleSystem::LoadEffect(effect, mDir.File("bad.eff"), &error));

  // Second record's image is not in the table: the first starts, the result is null.
  Kivo::EmitterRecord missing = Emitter(100, 1, 1);
  missing.mImagePath = "data\\particles\\nothing.png";
  ASSERT_TRUE(WriteAndLoad({Emitter(100, 1, 1), missing}, effect));
  EXPECT_EQ(effect.mImages[1], nullptr);
  EXPECT_EQ(system.Spawn(effect, 0, 0), nullptr);
  EXPECT_TRUE(system.GetEmitters()[0].mInUse);
  EXPECT_FALSE(system.GetEmitters()[1].mInUse);

  // Records and images out of step.
  effect.mImages.pop_back();
  mMessages.clear();
  EXPECT_EQ(system.Spawn(effect, 0, 0), nullptr);
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0], (std::pair<std::string, std::string>{"Fill All Textures", "Error"}));

  // A record without the alive bit still yields live, linked particles.
  Kivo::EmitterRecord dead = Emitter(100, 1, 1);
  dead.mFlags = 0;
  ASSERT_TRUE(WriteAndLoad({dead}, effect));
  ParticleSystem fresh;
  fresh.Init(3, 1);
  fresh.Spawn(effect, 0, 0);
  for (int i = 0; i < 10; ++i) fresh.Update();
  EXPECT_EQ(fresh.GetLiveCount(), 3);
  for (const Particle& p : fresh.GetParticles()) EXPECT_NE(p.mFlags, 0u);
}

}  // namespace
}  // namespace scene_test
