// DDImage: an image that belongs to the display. For now it keeps the memory
// behaviour throughout (all drawing in software through MemoryImage); the surface side
// will run on the display back-end's OpenGL draw buffer and textures. The hooks below
// mark where that side plugs in.
#pragma once

#include "engine/graphics/memory_image.h"

namespace Kivo {

class NativeDisplay;

class DDImage : public MemoryImage {
 public:
  // display: not owned, may be null (then the image is a plain memory image).
  explicit DDImage(ImageHost* host = nullptr, NativeDisplay* display = nullptr);
  DDImage(const DDImage& other);
  ~DDImage() override;

  NativeDisplay* GetDisplay() const { return mDisplay; }

  // Marks the image as the display's own screen image; with accelerate set its drawing
  // goes to the 3D renderer once that exists (IsScreen3D).
  void SetScreenImage(bool isScreen, bool accelerated);
  bool IsScreen3D() const override { return mIsScreen && mAccelerated; }

  // Wants the surface in video memory (kept for the display side).
  virtual void SetVideoMemory(bool wantVideoMemory);
  // Builds the display-side surface; false while there is no surface support.
  virtual bool BuildSurface();
  virtual bool LockSurface();
  virtual void UnlockSurface();
  bool GetVideoMemory() const { return mWantVideoMemory; }

 private:
  NativeDisplay* mDisplay = nullptr;
  int mLockCount = 0;
  bool mWantVideoMemory = false;
  bool mIsScreen = false;
  bool mAccelerated = false;
};

}  // namespace Kivo
