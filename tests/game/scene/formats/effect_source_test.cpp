// Effect sources: named shapes land in the documented w slots, flags by name, and
// records the named form cannot express survive a decompile/compile round trip.
#include "game/scene/formats/effect_source.h"

#include <limits>

#include <gtest/gtest.h>

#include "game/scene/formats/file_io.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

// Parses the JSON first and reports a syntax error at its line under a fixed file name. Only a
// parsed document reaches EffectFromSource.
bool FromText(const std::string& text, EffectFile& out, Diagnostics& diags) {
  SourceValue doc;
  int line = 0;
  std::string error;
  if (!ParseSource(text, doc, line, error)) {
    diags.Error("test.json", line, error);
    return false;
  }
  SourceContext ctx("test.json", diags);
  return EffectFromSource(doc, ctx, out);
}

TEST(EffectSourceTest, ShapeKindsFillTheirSlots) {
  struct {
    const char* mShape;
    int32_t mType;
    std::array<float, 10> mW;
  } cases[] = {
      {R"({"kind": "point", "at": [1, 2]})", kShapePoint, {1, 2}},
      {R"({"kind": "segment", "from": [1, 2], "to": [3, 4]})", kShapeSegment, {1, 2, 3, 4}},
      {R"({"kind": "box", "corner1": [5, 6], "corner2": [-1, -2]})", kShapeBox, {5, 6, -1, -2}},
      {R"({"kind": "parallelogram", "origin": [1, 2], "edge1": [3, 4], "edge2": [5, 6]})", kShapeParallelogram,
       {1, 2, 0, 0, 3, 4, 5, 6}},
      {R"({"kind": "ring", "center": [1, 2], "radius1": 9, "radius2": 10})", kShapeRing, {1, 2, 0, 0, 0, 0, 0, 0, 9, 10}},
      {R"({"kind": "arc", "center": [1, 2], "range1": [7, 8], "range2": [9, 10]})", kShapeArc,
       {1, 2, 0, 0, 0, 0, 7, 8, 9, 10}},
      {R"({"type": 42, "w": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", 42, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  // Each shape is wrapped as the position of a single emitter, and slots its kind does not name
  // must read as zero. For example, a ring puts its center in w0 and w1 and its radii in w8 and
  // w9. A numeric type with a full w array is taken as given.
  for (const auto& c : cases) {
    EffectFile effect;
    Diagnostics diags;
    ASSERT_TRUE(FromText(std::string(R"({"emitters": [{"position": )") + c.mShape + "}]}", effect, diags))
        << c.mShape << (diags.Items().empty() ? "" : diags.Items()[0].Format());
    EXPECT_EQ(effect.mRecords[0].mPosition.mType, c.mType) << c.mShape;
    EXPECT_EQ(effect.mRecords[0].mPosition.mW, c.mW) << c.mShape;
  }
}

TEST(EffectSourceTest, FlagsByNameAndBitValue) {
  EffectFile effect;
  Diagnostics diags;
  ASSERT_TRUE(FromText(R"({"emitters": [{"flags": ["alive", "rotate", "scale", "additive", "tint", "toward", "away", 32, 256]}]})",
                       effect, diags));
  // The seven names together with the raw bits 32 and 256 must combine to exactly bits 0 through
  // 8.
  EXPECT_EQ(effect.mRecords[0].mFlags, 0x1FFu);
}

TEST(EffectSourceTest, UnusualRecordsSurviveTheRoundTrip) {
  // Shapes with slots outside their kind, an unknown shape type, non-zero unused bytes,
  // a missing "alive" bit, NaN and negative zero: all must come back bit for bit.
  EffectFile effect;
  // The second record keeps its defaults apart from the alive bit, so an ordinary record next to
  // the unusual one must survive too.
  effect.mRecords.resize(2);
  EmitterRecord& r = effect.mRecords[0];
  r.mUnused0[3] = 0x7F;
  r.mUnused1[27] = 1;
  r.mUnused2[0] = 0xFF;
  r.mFlags = kParticleAlive | 0x80000000u;
  r.mParticleLife = std::numeric_limits<float>::quiet_NaN();
  r.mKeySplit = -0.0f;
  // A point with w2 set uses a slot the point form has no name for, and type 77 is no known kind,
  // so the source must fall back to the raw form.
  r.mPosition = {kShapePoint, {1, 2, 3}};
  r.mVelocity = {77, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  r.mImagePath = "data\\effect\\\xC8\xF1\xEA\xF0\xE0.png";
  effect.mRecords[1].mFlags = kParticleAlive;
  test::TempDir tmp;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteEffectFile(effect, bytes, error));
  ASSERT_TRUE(WriteFilesAtomically({{tmp.File("a.eff"), bytes}}, error)) << error;
  Diagnostics diags;
  ASSERT_TRUE(DecompileEffect(tmp.File("a.eff"), tmp.File("a.json"), diags));
  ASSERT_TRUE(CompileEffect(tmp.File("a.json"), tmp.File("b.eff"), diags));
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFileBytes(tmp.File("b.eff"), back, error));
  // The compiled bytes must match the original bit for bit, which a float comparison could not
  // check for NaN or negative zero.
  EXPECT_EQ(back, bytes);
  std::string json;
  ASSERT_TRUE(ReadFileText(tmp.File("a.json"), json, error));
  EXPECT_NE(json.find("\"image\": \"data\\\\effect\\\\\xD0\x98\xD1\x81\xD0\xBA\xD1\x80\xD0\xB0.png\""), std::string::npos)
      << "the path is UTF-8 in the source:\n" << json;
  EXPECT_NE(json.find("\"type\": 77"), std::string::npos) << json;
}

TEST(EffectSourceTest, CompileWritesNothingOnError) {
  test::TempDir tmp;
  std::string error;
  const std::string src = tmp.File("bad.json");
  // The source is valid JSON with an unknown member, so the failure comes from the effect
  // conversion and is reported against the source's first line.
  ASSERT_TRUE(WriteFilesAtomically({{src, {'{', '"', 'x', '"', ':', '1', '}'}}}, error));
  Diagnostics diags;
  EXPECT_FALSE(CompileEffect(src, tmp.File("out.eff"), diags));
  ASSERT_FALSE(diags.Items().empty());
  EXPECT_EQ(diags.Items()[0].Format(), src + ":1: error: unknown member \"x\" in an effect file (expected emitters)");
  std::vector<uint8_t> none;
  // After a failed compile the output path must not exist at all.
  EXPECT_FALSE(ReadFileBytes(tmp.File("out.eff"), none, error));
}

}  // namespace
}  // namespace Kivo
