// GlReferenceSprites: a minimal hand-written OpenGL sprite loop (one shader, one vertex
// buffer, one draw per texture run), the comparison anchor of the display benchmark.
// It draws into whatever render target of the device is bound, with the same blending
// as the renderer's normal mode. Not used by the engine itself.
// Threads: the device's thread. Errors: Load returns false with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {

class GlDevice;

class GlReferenceSprites {
 public:
  struct Sprite {
    int mImage = 0;  // index into the loaded images
    float mX = 0, mY = 0;  // top-left, px
    float mWidth = 0, mHeight = 0;  // drawn size, px; 0 = the image's size
    float mMaxU = 1, mMaxV = 1;     // the part of the texture shown (texture pieces)
  };

  explicit GlReferenceSprites(GlDevice& device);  // not owned; must outlive this
  ~GlReferenceSprites();

  // images: ARGB pixels (not premultiplied, rows top to bottom), sizes in px.
  bool Load(const std::vector<const uint32_t*>& images, const std::vector<int>& widths,
            const std::vector<int>& heights, std::string* error);
  // Draws each sprite at its size into the bound target of targetW x targetH px, then
  // waits until GL has finished.
  void DrawFrame(const std::vector<Sprite>& sprites, int targetW, int targetH);

 private:
  struct Impl;
  GlDevice& mDevice;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace Kivo
