// The row operations at every kernel level the CPU runs must write the bytes of the
// scalar formulas, for every length (vector bodies, tails, runs shorter than a vector),
// start alignment and alpha class, and never touch a pixel outside [0, n).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/graphics/raster/blend.h"
#include "engine/graphics/raster/kernel_level.h"
#include "engine/graphics/raster/row_ops.h"

namespace Kivo::raster {
namespace {

// Caps the kernels at one level for a scope.
class LevelScope {
 public:
  // Saves the limit that SetKernelLevelLimit returns (the one it replaces) and restores it on
  // destruction, so an ASSERT that leaves the loops early still hands later tests an uncapped
  // level; copying is deleted so the restore happens exactly once.
  explicit LevelScope(KernelLevel level) : mPrevious(SetKernelLevelLimit(level)) {}
  ~LevelScope() { SetKernelLevelLimit(mPrevious); }
  LevelScope(const LevelScope&) = delete;
  LevelScope& operator=(const LevelScope&) = delete;

 private:
  KernelLevel mPrevious;
};

// Lists each of the three levels that is at or below the CPU's level, relying on the enum's order;
// on a CPU whose level is AVX2 this gives baseline and AVX2.
std::vector<KernelLevel> Levels() {
  std::vector<KernelLevel> levels;
  for (KernelLevel l : {KernelLevel::kBaseline, KernelLevel::kAvx2, KernelLevel::kAvx512})
    if (l <= CpuKernelLevel()) levels.push_back(l);
  return levels;
}

const char* Name(KernelLevel l) {
  return l == KernelLevel::kBaseline ? "baseline" : l == KernelLevel::kAvx2 ? "AVX2" : "AVX-512";
}

// A 512-entry saturation table mapping i to min(i, 255), so a channel sum of up to 510 clamps,
// e.g. 300 gives 255; Saturation refills the global on every call and returns it.
uint8_t kSaturation[512];
const uint8_t* Saturation() {
  for (int i = 0; i < 512; ++i) kSaturation[i] = static_cast<uint8_t>(std::min(i, 255));
  return kSaturation;
}

enum class Alphas { kMixed, kTransparent, kOpaque, kPartial };

// Source pixels of one alpha kind; kMixed has all three classes and the extreme
// channel values (0 and 255) that saturate or vanish.
std::vector<uint32_t> SourceRow(std::mt19937& rng, int n, Alphas kind) {
  std::vector<uint32_t> px(n);
  for (uint32_t& p : px) {
    uint32_t a = 0;
    switch (kind) {
      case Alphas::kTransparent: a = 0; break;
      case Alphas::kOpaque: a = 255; break;
      case Alphas::kPartial: a = 1 + rng() % 254; break;
      case Alphas::kMixed: {
        const uint32_t pick = rng() % 5;
        // Two fifths of mixed pixels get the extreme alphas 0 or 255, one fifth the smallest
        // partials 1 or 2, and the rest any partial 1..254.
        a = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? 1 + rng() % 2 : 1 + rng() % 254;
        break;
      }
    }
    uint32_t rgb = rng() & 0xFFFFFF;
    // One pixel in six gets an all-white or all-black colour instead, the channel extremes named
    // above.
    if (rng() % 6 == 0) rgb = rng() % 2 ? 0xFFFFFF : 0;
    p = a << 24 | rgb;
  }
  return px;
}

struct Op {
  const char* name;
  void (*run)(uint32_t*, const uint32_t*, int);
  uint32_t (*want)(uint32_t d, uint32_t s);
  bool opaqueDest;    // the operation is defined for opaque destinations only
  bool opaqueSource;  // ... for sources whose pixels are all alpha 255
};

TEST(RowOpsTest, EveryLevelMatchesTheScalarFormulas) {
  const uint8_t* T = Saturation();
  // The lambdas capture nothing so they can convert to the plain function pointer in Op::want;
  // they can reach the table only through this static.
  static const uint8_t* sT = T;
  const Op ops[] = {
      {"BlendRowOntoOpaque", BlendRowOntoOpaque, [](uint32_t d, uint32_t s) { return BlendOntoOpaque(d, s); },
       true, false},
      {"AddRowAlpha", AddRowAlpha, [](uint32_t d, uint32_t s) { return BlendAdditiveAlpha(d, s, sT); },
       false, false},
      {"AddRowAlphaOpaquePixels", AddRowAlphaOpaquePixels,
       [](uint32_t d, uint32_t s) { return BlendAdditiveAlpha(d, s, sT); }, false, true},
      {"AddRowOpaque", AddRowOpaque, [](uint32_t d, uint32_t s) { return BlendAdditiveOpaque(d, s, sT); },
       false, false},
  };
  // Twenty guard pixels with a fixed pattern sit on each side of the row, so a stray write shows
  // as a changed guard value.
  constexpr int kGuard = 20;
  constexpr uint32_t kGuardValue = 0x5A5A5A5Au;
  std::mt19937 rng(77);
  for (KernelLevel level : Levels()) {
    LevelScope scope(level);
    for (const Op& op : ops) {
      for (Alphas kind : {Alphas::kMixed, Alphas::kTransparent, Alphas::kOpaque, Alphas::kPartial}) {
        // Operations that assume an all-opaque source only get kOpaque rows.
        if (op.opaqueSource && kind != Alphas::kOpaque) continue;
        // Lengths 0..70 cover empty rows, runs shorter than a vector and vector bodies with tails;
        // offsets 0..3 shift the start address in 4-byte steps so every alignment is hit.
        for (int n = 0; n <= 70; ++n) {
          for (int offset = 0; offset < 4; ++offset) {
            // The source has n + offset pixels and is passed from offset, so source pixel s[offset
            // + x] pairs with destination pixel x.
            const std::vector<uint32_t> s = SourceRow(rng, n + offset, kind);
            std::vector<uint32_t> d(n + offset + 2 * kGuard, kGuardValue);
            for (int i = 0; i < n + offset; ++i) {
              d[kGuard + i] = rng();
              // Forces alpha 255 for operations defined only on opaque destinations.
              if (op.opaqueDest) d[kGuard + i] |= 0xFF000000u;
            }
            const std::vector<uint32_t> before = d;
            op.run(d.data() + kGuard + offset, s.data() + offset, n);
            for (size_t i = 0; i < d.size(); ++i) {
              // x is the index within the row; pixels with x outside [0, n) must keep their value
              // from before.
              const int x = static_cast<int>(i) - kGuard - offset;
              const uint32_t want = x >= 0 && x < n ? op.want(before[i], s[offset + x]) : before[i];
              ASSERT_EQ(d[i], want) << op.name << " at " << Name(level) << ", n " << n
                                    << ", start offset " << offset << ", alpha kind "
                                    << static_cast<int>(kind) << ": pixel " << x
                                    << (x < 0 || x >= n ? " (outside the row) was written" : "");
            }
          }
        }
      }
    }
  }
}

TEST(RowOpsTest, FillWritesExactlyTheRowAtAnyLengthAndAlignment) {
  constexpr uint32_t kGuardValue = 0xA5A5A5A5u, kColour = 0xFF102030u;
  // Short rows (vector tails), and long ones that take the string-store path.
  for (int n : {0, 1, 3, 4, 5, 15, 16, 17, 63, 511, 512, 513, 1000, 4099}) {
    for (int offset = 0; offset < 4; ++offset) {
      // Eight trailing guard pixels after the row, plus offset leading ones, catch writes past
      // either end.
      std::vector<uint32_t> d(n + offset + 8, kGuardValue);
      FillRow(d.data() + offset, kColour, n);
      for (int i = 0; i < static_cast<int>(d.size()); ++i) {
        const bool inside = i >= offset && i < offset + n;
        ASSERT_EQ(d[i], inside ? kColour : kGuardValue)
            << "n " << n << ", offset " << offset << ": pixel " << i
            << (inside ? " not filled" : " outside the row was written");
      }
    }
  }
}

TEST(RowOpsTest, LevelLimitCapsTheActiveLevel) {
  const KernelLevel cpu = CpuKernelLevel();
  {
    LevelScope scope(KernelLevel::kBaseline);
    EXPECT_EQ(ActiveKernelLevel(), KernelLevel::kBaseline) << "a limit below the CPU must cap it";
    EXPECT_EQ(SetKernelLevelLimit(KernelLevel::kAvx2), KernelLevel::kBaseline)
        << "setting a limit returns the one it replaces";
    // After raising the limit to AVX2 the active level is the lower of the CPU level and the
    // limit, so a baseline-only CPU stays at baseline.
    EXPECT_EQ(ActiveKernelLevel(), std::min(cpu, KernelLevel::kAvx2));
  }
  // The scope has ended and restored the previous limit.
  EXPECT_EQ(ActiveKernelLevel(), cpu) << "without a cap the CPU's own level runs";
}

}  // namespace
}  // namespace Kivo::raster
