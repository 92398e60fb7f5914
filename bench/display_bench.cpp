// Display/Sprites200: one 800 x 600 frame (an opaque background and 200 alpha-blended
// 128 x 128 sprites cut from 8 images) drawn off-screen through the renderer
// (Display/Sprites200/kivo) and through a minimal hand-written GL loop
// (Display/Sprites200/rawgl), same device, same inputs. Both loops do the same GL work:
// the same textures (the background in the renderer's texture pieces, since no device
// piece may exceed the renderer's size rules), the same number of vertices, the same
// blending, one draw call per texture run, and a glFinish at the end of every frame.
// Compare the medians of --benchmark_repetitions=5; the rawgl/kivo time ratio is the
// renderer's efficiency (target >= 0.9). Display/Sprites200/ratio alternates the two
// frame by frame and prints both frame rates and the ratio itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app/display/d3d_interface.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/gl/gl_reference_sprites.h"

namespace Kivo {
namespace {

constexpr int kW = 800, kH = 600, kSprite = 128, kImages = 8, kSprites = 200;

struct BenchHost : D3DHost {
  std::recursive_mutex& GetDisplayLock() override { return mLock; }
  std::recursive_mutex mLock;
};

struct Scene {
  std::unique_ptr<GlDevice> mDevice;
  uint32_t mTarget = 0;
  std::vector<uint32_t> mBackground;
  std::vector<std::vector<uint32_t>> mSprites;
  std::vector<GlReferenceSprites::Sprite> mPlacement;  // the 200 sprites
  std::string mError;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
    mDevice = GlDevice::CreateOffscreen(&mError);
    if (!mDevice) return;
    mTarget = mDevice->CreateRenderTarget(kW, kH);
    mBackground.resize(kW * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        mBackground[y * kW + x] = 0xFF000000u | (x * 255 / kW) << 16 | (y * 255 / kH) << 8 | 0x40;
      }
    }
    for (int i = 0; i < kImages; ++i) {
      std::vector<uint32_t> px(kSprite * kSprite);
      for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
          int dx = x - 64, dy = y - 64;
          uint32_t a = static_cast<uint32_t>(std::max(0, 255 - (dx * dx + dy * dy) / 16));
          px[y * kSprite + x] = a << 24 | static_cast<uint32_t>(i * 30) << 16 | 0x8080u;
        }
      }
      mSprites.push_back(std::move(px));
    }
    uint32_t seed = 12345;
    for (int s = 0; s < kSprites; ++s) {
      seed = seed * 1103515245u + 12345u;
      float x = static_cast<float>((seed >> 8) % (kW - kSprite));
      seed = seed * 1103515245u + 12345u;
      float y = static_cast<float>((seed >> 8) % (kH - kSprite));
      mPlacement.push_back({s % kImages, x, y});
    }
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// The frame through the renderer.
class KivoLoop {
 public:
  explicit KivoLoop(Scene& scene) : mScene(scene), mD3D(mHost) {
    mD3D.Init(scene.mDevice.get(), scene.mTarget, kW, kH);
    mBackground.SetBits(scene.mBackground.data(), kW, kH);
    for (const auto& px : scene.mSprites) {
      mSprites.push_back(std::make_unique<MemoryImage>());
      mSprites.back()->SetBits(px.data(), kSprite, kSprite);
    }
  }
  ~KivoLoop() { mD3D.Cleanup(); }

  void DrawFrame() {
    mD3D.Blt(&mBackground, 0, 0, Rect(0, 0, kW, kH), Color::White, DRAW_MODE_NORMAL);
    for (const auto& s : mScene.mPlacement) {
      mD3D.Blt(mSprites[s.mImage].get(), s.mX, s.mY, Rect(0, 0, kSprite, kSprite),
               Color::White, DRAW_MODE_NORMAL);
    }
    mD3D.EndScene();
    mScene.mDevice->Finish();
  }

 private:
  Scene& mScene;
  BenchHost mHost;
  D3DInterface mD3D;
  MemoryImage mBackground;
  std::vector<std::unique_ptr<MemoryImage>> mSprites;
};

// The same frame through the hand-written loop.
class RawLoop {
 public:
  explicit RawLoop(Scene& scene) : mScene(scene), mRaw(*scene.mDevice) {}

  bool Load(std::string* error) {
    // The renderer's texture layout for the background on this device.
    D3DDeviceLimits limits;
    {
      BenchHost host;
      D3DInterface d3d(host);
      d3d.Init(mScene.mDevice.get(), mScene.mTarget, kW, kH);
      limits = d3d.GetLimits();
    }
    TextureData layout;
    ComputeTextureLayout(limits, kW, kH, kFormatA8R8G8B8, &layout);
    std::vector<const uint32_t*> images;
    std::vector<int> widths, heights;
    for (const auto& px : mScene.mSprites) {
      images.push_back(px.data());
      widths.push_back(kSprite);
      heights.push_back(kSprite);
    }
    // Background pieces: full-size textures whose texels beyond the image repeat its
    // last column and row, drawn as quads of the part they hold.
    for (int row = 0; row < layout.mPiecesDown; ++row) {
      for (int col = 0; col < layout.mPiecesAcross; ++col) {
        const TexturePiece& piece = layout.Piece(col, row);
        const int x0 = col * layout.mPieceWidth, y0 = row * layout.mPieceHeight;
        const int partW = std::min({layout.mPieceWidth, kW - x0, piece.mWidth});
        const int partH = std::min({layout.mPieceHeight, kH - y0, piece.mHeight});
        std::vector<uint32_t> px(static_cast<size_t>(piece.mWidth) * piece.mHeight);
        for (int y = 0; y < piece.mHeight; ++y) {
          for (int x = 0; x < piece.mWidth; ++x) {
            px[static_cast<size_t>(y) * piece.mWidth + x] =
                mScene.mBackground[static_cast<size_t>(y0 + std::min(y, partH - 1)) * kW + x0 +
                                   std::min(x, partW - 1)];
          }
        }
        GlReferenceSprites::Sprite quad;
        quad.mImage = static_cast<int>(kImages + mPieces.size());
        quad.mX = static_cast<float>(x0);
        quad.mY = static_cast<float>(y0);
        quad.mWidth = static_cast<float>(partW);
        quad.mHeight = static_cast<float>(partH);
        quad.mMaxU = static_cast<float>(partW) / piece.mWidth;
        quad.mMaxV = static_cast<float>(partH) / piece.mHeight;
        mFrame.push_back(quad);
        widths.push_back(piece.mWidth);
        heights.push_back(piece.mHeight);
        mPieces.push_back(std::move(px));
      }
    }
    for (const auto& px : mPieces) images.push_back(px.data());
    if (!mRaw.Load(images, widths, heights, error)) return false;
    mFrame.insert(mFrame.end(), mScene.mPlacement.begin(), mScene.mPlacement.end());
    return true;
  }

  void DrawFrame() {
    mScene.mDevice->BindRenderTarget(mScene.mTarget);
    mRaw.DrawFrame(mFrame, kW, kH);  // ends with glFinish
  }

 private:
  Scene& mScene;
  GlReferenceSprites mRaw;
  std::vector<std::vector<uint32_t>> mPieces;
  std::vector<GlReferenceSprites::Sprite> mFrame;
};

bool HaveDevice(benchmark::State& state, Scene& scene) {
  if (scene.mDevice) return true;
  state.SkipWithError(("no OpenGL context: " + scene.mError).c_str());
  return false;
}

void SetFps(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

void BM_Sprites200Kivo(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!HaveDevice(state, scene)) return;
  KivoLoop kivo(scene);
  for (auto _ : state) kivo.DrawFrame();
  SetFps(state);
}

void BM_Sprites200RawGl(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!HaveDevice(state, scene)) return;
  RawLoop raw(scene);
  std::string error;
  if (!raw.Load(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) raw.DrawFrame();
  SetFps(state);
}

// Both loops frame by frame in turn, so that load from other processes falls on both
// alike: one iteration = one renderer frame + one raw frame. Counters: frames per second
// of each (wall clock) and ratio = raw time / renderer time (1 = no overhead).
void BM_Sprites200Ratio(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!HaveDevice(state, scene)) return;
  KivoLoop kivo(scene);
  RawLoop raw(scene);
  std::string error;
  if (!raw.Load(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration kivoTime{}, rawTime{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    kivo.DrawFrame();
    Clock::time_point t1 = Clock::now();
    raw.DrawFrame();
    Clock::time_point t2 = Clock::now();
    kivoTime += t1 - t0;
    rawTime += t2 - t1;
  }
  const double frames = static_cast<double>(state.iterations());
  const double kivoSeconds = std::chrono::duration<double>(kivoTime).count();
  const double rawSeconds = std::chrono::duration<double>(rawTime).count();
  if (kivoSeconds > 0 && rawSeconds > 0) {
    state.counters["kivo_fps"] = frames / kivoSeconds;
    state.counters["rawgl_fps"] = frames / rawSeconds;
    state.counters["ratio"] = rawSeconds / kivoSeconds;
  }
}

BENCHMARK(BM_Sprites200Kivo)->Name("Display/Sprites200/kivo")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sprites200RawGl)->Name("Display/Sprites200/rawgl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sprites200Ratio)->Name("Display/Sprites200/ratio")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Kivo
