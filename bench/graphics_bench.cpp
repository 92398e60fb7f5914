// Software blits side by side with pixman on the same inputs: a 1024 x 768 opaque
// destination and 256 x 256 sources of two kinds, a round sprite (about 57 % opaque,
// 41 % transparent, soft edges) and random alpha (about 99 % partial). Items processed
// are destination pixels written, so the reported rates are pixels per second and the
// kivo/pixman ratio can be read from one run. pixman gets premultiplied copies of the
// same pictures (its native format); our images are not premultiplied, so our side also
// converts per call. The stretches compare our filtered StretchBlt (box filter when
// shrinking, linear when enlarging) with pixman's bilinear filter: at the exact 2x and
// 1/2 factors used here both read the same 2-tap neighbourhoods per axis, onto the same
// destination area, unclipped, with the normal (over) blend. Cases named kivo-avx2 run
// our kernels capped at the AVX2 level, so that level is measured on a wider machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/graphics/memory_image.h"
#include "engine/graphics/raster/kernel_level.h"

#if __has_include(<pixman.h>)
#include <pixman.h>
#define KIVO_HAVE_PIXMAN 1
#elif __has_include(<pixman-1/pixman.h>)
#include <pixman-1/pixman.h>
#define KIVO_HAVE_PIXMAN 1
#endif

namespace {

using Kivo::Color;
using Kivo::MemoryImage;
using Kivo::Rect;

constexpr int kDestW = 1024, kDestH = 768, kSrc = 256;

std::vector<uint32_t> SpritePixels() {
  std::vector<uint32_t> px(kSrc * kSrc);
  const double c = (kSrc - 1) / 2.0, r = kSrc * 0.43;
  for (int y = 0; y < kSrc; ++y)
    for (int x = 0; x < kSrc; ++x) {
      double cover = std::clamp((r - std::hypot(x - c, y - c)) / 2.0 + 0.5, 0.0, 1.0);
      uint32_t a = static_cast<uint32_t>(cover * 255 + 0.5);
      px[y * kSrc + x] = (a << 24) | ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0x80;
    }
  return px;
}

std::vector<uint32_t> RandomAlphaPixels() {
  std::mt19937 rng(42);
  std::vector<uint32_t> px(kSrc * kSrc);
  for (auto& p : px) p = (static_cast<uint32_t>(1 + rng() % 254) << 24) | (rng() & 0xFFFFFF);
  return px;
}

std::vector<uint32_t> OpaqueDestPixels() {
  std::vector<uint32_t> px(kDestW * kDestH);
  for (int y = 0; y < kDestH; ++y)
    for (int x = 0; x < kDestW; ++x)
      px[y * kDestW + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                           static_cast<uint32_t>((y * 3) & 0xFF) << 8 | 0x40;
  return px;
}

std::unique_ptr<MemoryImage> MakeImage(const std::vector<uint32_t>& px, int w, int h) {
  auto image = std::make_unique<MemoryImage>();
  image->SetBits(px.data(), w, h, true);
  return image;
}

enum class Source { kSprite, kRandomAlpha };

using Kivo::raster::KernelLevel;

// Caps the software kernels at a level for one benchmark run.
class KernelLimit {
 public:
  explicit KernelLimit(KernelLevel level) : mPrevious(Kivo::raster::SetKernelLevelLimit(level)) {}
  ~KernelLimit() { Kivo::raster::SetKernelLevelLimit(mPrevious); }
  KernelLimit(const KernelLimit&) = delete;
  KernelLimit& operator=(const KernelLimit&) = delete;

 private:
  KernelLevel mPrevious;
};

std::vector<uint32_t> SourcePixels(Source s) {
  return s == Source::kSprite ? SpritePixels() : RandomAlphaPixels();
}

// -- kivo --

void KivoBltAt(benchmark::State& state, Source kind, int drawMode, KernelLevel level) {
  KernelLimit limit(level);
  auto dest = MakeImage(OpaqueDestPixels(), kDestW, kDestH);
  auto src = MakeImage(SourcePixels(kind), kSrc, kSrc);
  src->GetRLAlphaData();  // cached as in a running game
  for (auto _ : state) {
    dest->Blt(src.get(), 300, 200, Rect(0, 0, kSrc, kSrc), Color::White, drawMode);
    benchmark::DoNotOptimize(dest->GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kSrc * kSrc);
}

void KivoStretchAt(benchmark::State& state, int outSize, KernelLevel level) {
  KernelLimit limit(level);
  auto dest = MakeImage(OpaqueDestPixels(), kDestW, kDestH);
  auto src = MakeImage(SpritePixels(), kSrc, kSrc);
  const Rect clip(0, 0, kDestW, kDestH);
  for (auto _ : state) {
    dest->StretchBlt(src.get(), Rect(100, 100, outSize, outSize), Rect(0, 0, kSrc, kSrc), clip,
                     Color::White, Kivo::DRAW_MODE_NORMAL, false);
    benchmark::DoNotOptimize(dest->GetBits());
  }
  state.SetItemsProcessed(state.iterations() * outSize * outSize);
}

// The kernels the CPU runs best (no cap).
void KivoBlt(benchmark::State& state, Source kind, int drawMode) {
  KivoBltAt(state, kind, drawMode, KernelLevel::kAvx512);
}
void KivoStretch(benchmark::State& state, int outSize) {
  KivoStretchAt(state, outSize, KernelLevel::kAvx512);
}

constexpr double kAngle = 30.0 * std::numbers::pi / 180.0;
// Destination pixels a 30-degree rotation of the source covers (its bounding box).
const int kRotBox = static_cast<int>(std::ceil(kSrc * (std::cos(kAngle) + std::sin(kAngle))));

void KivoRotate(benchmark::State& state) {
  auto dest = MakeImage(OpaqueDestPixels(), kDestW, kDestH);
  auto src = MakeImage(SpritePixels(), kSrc, kSrc);
  const Rect clip(0, 0, kDestW, kDestH);
  for (auto _ : state) {
    dest->BltRotated(src.get(), 300, 200, Rect(0, 0, kSrc, kSrc), clip, Color::White,
                     Kivo::DRAW_MODE_NORMAL, kAngle, kSrc / 2.0f, kSrc / 2.0f);
    benchmark::DoNotOptimize(dest->GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kRotBox * kRotBox);
}

void KivoFill(benchmark::State& state) {
  auto dest = MakeImage(OpaqueDestPixels(), kDestW, kDestH);
  for (auto _ : state) {
    dest->FillRect(Rect(0, 0, kDestW, kDestH), Color(10, 20, 30), Kivo::DRAW_MODE_NORMAL);
    benchmark::DoNotOptimize(dest->GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kDestW * kDestH);
}

void MemsetFill(benchmark::State& state) {
  std::vector<uint32_t> dest = OpaqueDestPixels();
  for (auto _ : state) {
    std::memset(dest.data(), 0x40, dest.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * kDestW * kDestH);
}

#ifdef KIVO_HAVE_PIXMAN
// -- pixman --

std::vector<uint32_t> Premultiplied(std::vector<uint32_t> px) {
  for (auto& p : px) {
    uint32_t a = p >> 24;
    auto ch = [&](int s) { return ((((p >> s) & 0xFF) * a + 127) / 255) << s; };
    p = (a << 24) | ch(16) | ch(8) | ch(0);
  }
  return px;
}

struct PixmanPair {
  std::vector<uint32_t> mDestPx = OpaqueDestPixels();
  std::vector<uint32_t> mSrcPx;
  pixman_image_t* mDest = nullptr;
  pixman_image_t* mSrc = nullptr;
  explicit PixmanPair(Source kind) : mSrcPx(Premultiplied(SourcePixels(kind))) {
    mDest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDestW, kDestH, mDestPx.data(), kDestW * 4);
    mSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrc, kSrc, mSrcPx.data(), kSrc * 4);
  }
  ~PixmanPair() {
    pixman_image_unref(mDest);
    pixman_image_unref(mSrc);
  }
};

void PixmanBlt(benchmark::State& state, Source kind, pixman_op_t op) {
  PixmanPair p(kind);
  for (auto _ : state) {
    pixman_image_composite32(op, p.mSrc, nullptr, p.mDest, 0, 0, 0, 0, 300, 200, kSrc, kSrc);
    benchmark::DoNotOptimize(p.mDestPx.data());
  }
  state.SetItemsProcessed(state.iterations() * kSrc * kSrc);
}

void PixmanStretch(benchmark::State& state, int outSize) {
  PixmanPair p(Source::kSprite);
  pixman_transform_t t;
  double inv = static_cast<double>(kSrc) / outSize;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(inv), pixman_double_to_fixed(inv));
  pixman_image_set_transform(p.mSrc, &t);
  pixman_image_set_filter(p.mSrc, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.mSrc, nullptr, p.mDest, 0, 0, 0, 0, 100, 100,
                             outSize, outSize);
    benchmark::DoNotOptimize(p.mDestPx.data());
  }
  state.SetItemsProcessed(state.iterations() * outSize * outSize);
}

void PixmanRotate(benchmark::State& state) {
  PixmanPair p(Source::kSprite);
  // Destination box origin -> source: rotate about the box centre back to the source centre.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  double half = kRotBox / 2.0, c = std::cos(kAngle), s = std::sin(kAngle);
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-half), pixman_double_to_fixed(-half));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-s));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kSrc / 2.0),
                             pixman_double_to_fixed(kSrc / 2.0));
  pixman_image_set_transform(p.mSrc, &t);
  pixman_image_set_filter(p.mSrc, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.mSrc, nullptr, p.mDest, 0, 0, 0, 0, 300, 200,
                             kRotBox, kRotBox);
    benchmark::DoNotOptimize(p.mDestPx.data());
  }
  state.SetItemsProcessed(state.iterations() * kRotBox * kRotBox);
}
#endif

// clang-format off
// Each operation's pixman counterpart runs right after it, so both sides of a ratio see
// the same machine load (add --benchmark_enable_random_interleaving=true on a busy
// machine).
#ifdef KIVO_HAVE_PIXMAN
#define KIVO_PIXMAN_PAIR(...) benchmark::RegisterBenchmark(__VA_ARGS__)
#else
#define KIVO_PIXMAN_PAIR(...) (void)0
#endif
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Blt/Sprite/kivo", KivoBlt, Source::kSprite, Kivo::DRAW_MODE_NORMAL);
  KIVO_PIXMAN_PAIR("Blt/Sprite/pixman", PixmanBlt, Source::kSprite, PIXMAN_OP_OVER);
  benchmark::RegisterBenchmark("Blt/RandomAlpha/kivo", KivoBlt, Source::kRandomAlpha, Kivo::DRAW_MODE_NORMAL);
  KIVO_PIXMAN_PAIR("Blt/RandomAlpha/pixman", PixmanBlt, Source::kRandomAlpha, PIXMAN_OP_OVER);
  benchmark::RegisterBenchmark("Blt/RandomAlpha/kivo-avx2", KivoBltAt, Source::kRandomAlpha, Kivo::DRAW_MODE_NORMAL, KernelLevel::kAvx2);
  benchmark::RegisterBenchmark("BltAdditive/Sprite/kivo", KivoBlt, Source::kSprite, Kivo::DRAW_MODE_ADDITIVE);
  KIVO_PIXMAN_PAIR("BltAdditive/Sprite/pixman", PixmanBlt, Source::kSprite, PIXMAN_OP_ADD);
  benchmark::RegisterBenchmark("BltAdditive/Sprite/kivo-avx2", KivoBltAt, Source::kSprite, Kivo::DRAW_MODE_ADDITIVE, KernelLevel::kAvx2);
  benchmark::RegisterBenchmark("StretchBlt/Up2x/kivo", KivoStretch, 2 * kSrc);
  KIVO_PIXMAN_PAIR("StretchBlt/Up2x/pixman", PixmanStretch, 2 * kSrc);
  benchmark::RegisterBenchmark("StretchBlt/Down2x/kivo", KivoStretch, kSrc / 2);
  KIVO_PIXMAN_PAIR("StretchBlt/Down2x/pixman", PixmanStretch, kSrc / 2);
  benchmark::RegisterBenchmark("StretchBlt/Down2x/kivo-avx2", KivoStretchAt, kSrc / 2, KernelLevel::kAvx2);
  benchmark::RegisterBenchmark("BltRotated/Bilinear30/kivo", KivoRotate);
  KIVO_PIXMAN_PAIR("BltRotated/Bilinear30/pixman", PixmanRotate);
  benchmark::RegisterBenchmark("FillRect/Opaque/kivo", KivoFill);
  benchmark::RegisterBenchmark("FillRect/Opaque/memset", MemsetFill);
  return true;
}();
// clang-format on

}  // namespace
