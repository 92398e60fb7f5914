// GlDevice: the OpenGL side of the display, behind a narrow interface that carries no
// GL type. It runs on an OpenGL 3.3 core context (our own two small shaders) made on the
// SDL back-end's GL window, or on a hidden 1 x 1 SDL window for off-screen work (tests,
// tools, the capability tester). GL entry points are loaded through SDL.
//
// Conventions the caller works in (the device converts to GL's):
// - Matrices are row-major 4 x 4 for row vectors (v * M), clip depth 0..1, clip y up
//   = top of the picture, pixel centres on integer coordinates. The device appends the
//   half-pixel shift and the depth remap itself.
// - Render targets keep their first row at the top of the picture; ReadRenderTarget
//   returns rows top to bottom.
// - Pixels crossing the interface are 32-bit ARGB words (alpha in the top byte, not
//   premultiplied); 16-bit texture data is ARGB4444 or RGB565 words.
//
// Batching: Draw appends to a pending batch (strips and fans become triangle lists, line
// strips line lists); each change of draw state starts a new run. A read, an upload, a
// target change, a present or Flush sends the batch: one buffer upload, one draw call
// per run.
//
// Process-wide: creating the first device keeps up to 64 MB of freed heap top (glibc
// trim threshold), see gl_device.cpp.
//
// Threads: the thread that created the device, only. Errors: bool + GetLastError()
// (a GL error is named like "GL_OUT_OF_MEMORY"); nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/rect.h"

namespace Kivo {

class Platform;

enum class GlTextureFormat { kArgb8888, kArgb4444, kRgb565 };

// One vertex as every draw takes it: position, packed ARGB colour, two texture
// coordinate pairs (stage 0 and stage 1).
struct GlVertex {
  float mX = 0, mY = 0, mZ = 0;
  uint32_t mColor = 0xFFFFFFFF;
  float mU = 0, mV = 0;
  float mU2 = 0, mV2 = 0;
};

enum class GlPrimitive { kTriangleList, kTriangleStrip, kTriangleFan, kLineStrip };

enum class GlBlend { kNormal, kAdditive };  // src*a + dst*(1-a)  /  src*a + dst

// How the fragment colour is made: untextured = vertex colour; one texture = texel *
// vertex colour; two textures = colour of texture 1, alpha = texture 1 alpha * texel 0
// alpha * vertex alpha; texel only = the texel as it is (the same result as kTexture
// when every vertex colour is opaque white, with less work per pixel).
enum class GlCombine { kColor, kTexture, kTwoTextures, kTexelOnly };

struct GlDrawState {
  uint32_t mTexture0 = 0;  // 0 = none
  uint32_t mTexture1 = 0;
  bool mWrap0 = false;     // repeat texture coordinates of stage 0 (else clamp)
  bool mWrap1 = true;
  GlCombine mCombine = GlCombine::kColor;
  GlBlend mBlend = GlBlend::kNormal;
  float mMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major
  bool operator==(const GlDrawState& other) const;
};

struct GlInfo {
  std::string mVendor, mRenderer, mVersion;
  int mMaxTextureSize = 0;  // px; 0 = unknown
};

class GlDevice {
 public:
  ~GlDevice();
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  // A context on the platform's main window, which must have been created with
  // WindowDesc::mOpenGL by the SDL back-end. Null with the reason in *error otherwise.
  static std::unique_ptr<GlDevice> CreateForWindow(Platform& platform, std::string* error);
  // A context on a hidden window of its own, for drawing into render targets only.
  static std::unique_ptr<GlDevice> CreateOffscreen(std::string* error);

  const GlInfo& GetInfo() const { return mInfo; }
  const std::string& GetLastError() const { return mLastError; }

  // [SECTION] Textures. Ids are never 0. data: width x height texels, rows top to
  // bottom: uint32 ARGB for kArgb8888, uint16 words otherwise. Not owned.
  uint32_t CreateTexture(int width, int height, GlTextureFormat format);
  bool UploadTexture(uint32_t texture, int width, int height, GlTextureFormat format,
                     const void* data);
  // The texels as ARGB words, rows top to bottom (16-bit formats expanded: each channel's
  // bits at the top of its byte, RGB565 with alpha 255).
  bool ReadTexture(uint32_t texture, int width, int height, std::vector<uint32_t>* argb);
  void DeleteTexture(uint32_t texture);
  // Texture uploads done since the device was made (tests and statistics).
  int GetUploadCount() const { return mUploadCount; }

  // [SECTION] Render targets: a colour texture (RGBA8) with a depth buffer that keeps
  // its pixels until drawn over.
  uint32_t CreateRenderTarget(int width, int height);
  void DeleteRenderTarget(uint32_t target);
  // Makes the target current for Draw; false when it is unknown or incomplete.
  bool BindRenderTarget(uint32_t target);
  void ClearRenderTarget(uint32_t argb, bool clearDepth);
  // rect in target px (top-left origin); out gets rect.mWidth * rect.mHeight words.
  bool ReadRenderTarget(const Rect& rect, uint32_t* out);
  // Writes ARGB pixels into the current target's rect (rows top to bottom).
  bool WriteRenderTarget(const Rect& rect, const uint32_t* argb);
  int GetTargetWidth() const { return mTargetW; }
  int GetTargetHeight() const { return mTargetH; }
  // Limits drawing and clearing of the current target to rect (target px, top-left
  // origin), or lifts the limit (null). Pixels inside come out exactly as without the
  // limit (it only masks writes); presenting ignores it.
  void SetScissor(const Rect* rect);

  // [SECTION] Drawing
  void Draw(const GlDrawState& state, GlPrimitive primitive, const GlVertex* vertices,
            int count);
  // Sends the pending batch. False (with the GL error) when GL reported an error.
  bool Flush();
  // Flush, then wait until GL has finished every command (benchmarks, read-back timing).
  void Finish();
  // Draw calls sent since the device was made.
  int GetDrawCallCount() const { return mDrawCalls; }

  // [SECTION] Window
  // How a present reaches the window. kSwap: every present copies the whole target and
  // swaps (the back buffer's pixels are undefined after a swap). kCopySubBuffer (X11
  // GLX with a software renderer, where a swap is a CPU copy of the whole window): the
  // window is updated from the back buffer region by region and the back buffer keeps
  // the last picture. kPreservedSwap (an EGL surface that keeps its pixels over a swap):
  // swaps, and the back buffer keeps the last picture.
  enum class PresentMode { kSwap, kCopySubBuffer, kPreservedSwap };
  PresentMode GetPresentMode() const;

  // Copies the target into the window's client area at dest (window px, top-left
  // origin), scaled with bilinear filtering; black around it; then shows it. changed:
  // the target px (top-left origin) that differ from the last present of this target
  // at this dest and client size, or null for all. Where the present mode keeps the
  // last picture, only the window px those can affect are copied and shown; the result
  // is the same as a whole present. An empty `changed` shows nothing new. False on an
  // off-screen device or a GL error.
  bool PresentTarget(uint32_t target, const Rect& dest, int clientWidth, int clientHeight,
                     const Rect* changed = nullptr);
  // Reads the window's back buffer (window px, top-left origin; ARGB rows top to
  // bottom): after a present in a mode that keeps the last picture, what the window
  // shows. Tests. False when rect is outside the client area or on a GL error.
  bool ReadWindow(const Rect& rect, int clientWidth, int clientHeight, uint32_t* out);

  // Makes this device's context current on the calling thread (every call above does
  // it itself; code issuing its own GL calls in this folder calls it first).
  void MakeCurrent() { Use(); }

  // The GL name of the last error flag (glGetError), "GL_NO_ERROR" when none.
  std::string TakeErrorName();

 private:
  struct Impl;
  // Picks the present mode of a window device from the current context (Setup).
  // KIVO_GL_PRESENT=swap forces kSwap (comparisons, a window system that misbehaves).
  void ChoosePresentMode();
  explicit GlDevice(std::unique_ptr<Impl> impl);
  bool Setup(std::string* error);
  void Use();
  void AppendBatch(GlPrimitive primitive, const GlVertex* vertices, int count);
  bool Fail(std::string reason);

  std::unique_ptr<Impl> mImpl;
  GlInfo mInfo;
  std::string mLastError;
  int mUploadCount = 0;
  int mDrawCalls = 0;
  int mTargetW = 0, mTargetH = 0;
};

}  // namespace Kivo
