// Shared pieces of the display tests: an off-screen GL device made once per process
// (tests skip with the reason when none can be made), a renderer host that records
// runtime errors, and image helpers.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/display/d3d_interface.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"

namespace Kivo::test {

// The off-screen device of this test process; null when GL is unavailable (*reason).
inline GlDevice* SharedGlDevice(std::string* reason) {
  static std::string sReason;
  static std::unique_ptr<GlDevice> sDevice = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp/kivo-runtime", 0);
    return GlDevice::CreateOffscreen(&sReason);
  }();
  *reason = sReason;
  return sDevice.get();
}

#define KIVO_REQUIRE_GL(devicePtr)                                        \
  do {                                                                    \
    std::string glReason;                                                 \
    devicePtr = ::Kivo::test::SharedGlDevice(&glReason);                  \
    if (!devicePtr) GTEST_SKIP() << "no OpenGL context: " << glReason;    \
  } while (0)

class RecordingHost : public D3DHost {
 public:
  bool IsMinimized() const override { return mMinimized; }
  void RecordRuntimeError(const std::string& text) override { mErrors.push_back(text); }
  std::recursive_mutex& GetDisplayLock() override { return mLock; }
  bool mMinimized = false;
  std::vector<std::string> mErrors;
  std::recursive_mutex mLock;
};

// A w x h image whose pixel (x, y) is fn(x, y) (ARGB).
template <typename Fn>
std::unique_ptr<MemoryImage> MakeImage(int w, int h, Fn fn) {
  auto image = std::make_unique<MemoryImage>();
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = fn(x, y);
  }
  image->SetBits(px.data(), w, h);
  return image;
}

// A renderer drawing into a fresh render target of w x h on the shared device.
struct RenderFixture {
  GlDevice* mDevice = nullptr;
  RecordingHost mHost;
  std::unique_ptr<D3DInterface> mD3D;
  uint32_t mTarget = 0;
  int mWidth = 0, mHeight = 0;

  bool Start(GlDevice* device, int w, int h) {
    mDevice = device;
    mWidth = w;
    mHeight = h;
    mTarget = device->CreateRenderTarget(w, h);
    mD3D = std::make_unique<D3DInterface>(mHost);
    return mTarget != 0 && mD3D->Init(device, mTarget, w, h);
  }
  ~RenderFixture() {
    mD3D.reset();
    if (mDevice && mTarget) mDevice->DeleteRenderTarget(mTarget);
  }
  // Ends the scene and reads the whole target (rows top to bottom), alpha forced to 255.
  std::vector<uint32_t> Read() {
    mD3D->EndScene();
    std::vector<uint32_t> px(static_cast<size_t>(mWidth) * mHeight);
    mDevice->BindRenderTarget(mTarget);
    if (!mDevice->ReadRenderTarget(Rect(0, 0, mWidth, mHeight), px.data())) px.clear();
    for (uint32_t& p : px) p |= 0xFF000000u;
    return px;
  }
};

}  // namespace Kivo::test
