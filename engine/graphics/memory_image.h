// MemoryImage: an image whose pixels live in memory and are drawn in software.
//
// Pixel format: 32-bit ARGB per uint32, alpha in the top byte, not premultiplied, rows
// top to bottom without gaps. The pixel array holds width*height words plus one
// trailing overrun marker (kOverrunMarker). A palettized image keeps a 256-entry ARGB
// palette and one index byte per pixel instead; GetBits() turns it back into 32-bit
// pixels. The derived caches (native premultiplied pixels, run-length alpha classes,
// run-length black/non-black) are built on first use and dropped by MarkPixelsChanged.
//
// Threads: an image is used by one thread at a time (main or loading thread); the
// host's image set is guarded by the host.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/image.h"
#include "engine/graphics/native_display.h"

namespace Kivo {

class ImageHost;

class MemoryImage : public Image {
 public:
  static constexpr uint32_t kOverrunMarker = 0x4BEEFADE;

  // host: not owned, may be null; the image registers with it for its lifetime.
  explicit MemoryImage(ImageHost* host = nullptr);
  // Deep copy of pixels or palette (caches are not copied); registers with the same host.
  MemoryImage(const MemoryImage& other);
  ~MemoryImage() override;

  // -- drawing (destination side; rectangles are trusted to lie inside the image) --
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void ClearRect(const Rect& rect) override;
  // Lines are clipped to the image.
  void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                int drawMode) override;
  void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                  int drawMode) override;
  // Spans and coverage reads are clipped to the image and the coverage map.
  void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                             const uint8_t* coverage, int coverX, int coverY, int coverWidth,
                             int coverHeight) override;
  // Rectangles are intersected with both images once more (a bad rect draws less, never
  // outside the pixel arrays).
  void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
           int drawMode) override;
  void BltF(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
            const Color& color, int drawMode) override;
  void BltRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, double angle, float centerX,
                  float centerY) override;
  void StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, bool fastStretch) override;
  void BltMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                 const Color& color, int drawMode, const Rect& srcRect,
                 bool linearBlend) override;
  void BltTrianglesTex(Image* texture, const TexVertex (*triangles)[3], int count,
                       const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                       bool linearBlend) override;
  // Mirrored blits (source columns right to left) are drawn in software as well, so
  // that flipped sprites show on memory screens.
  void BltMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                 int drawMode) override;
  void StretchBltMirror(Image* source, const Rect& destRect, const Rect& srcRect,
                        const Rect& clip, const Color& color, int drawMode,
                        bool fastStretch) override;

  // -- caches --
  // Premultiplied pixels in the display's layout (alpha stays in the top byte); one per
  // palette entry when palettized. nullptr when there are no pixels or no display.
  virtual const uint32_t* GetNativeAlphaData(const NativeDisplay* display);
  // One byte per pixel: how many pixels of the same alpha class (0, 255, partial) start
  // there in the row, capped at 255. nullptr when there are no pixels.
  virtual const uint8_t* GetRLAlphaData();
  // Same encoding over the native cache, classes black / non-black colour bits.
  virtual const uint8_t* GetRLAdditiveData(const NativeDisplay* display);
  virtual void ReleasePixels();
  virtual void FreeSoftwareCaches();
  virtual void FreeTextures();
  virtual void FreeExtraCaches();
  virtual void ReInit();
  // Counts a change, sets pixelsChanged and drops the three caches.
  virtual void MarkPixelsChanged();
  virtual void UpdateAlphaFlags();
  virtual void FreeNativeCache();
  // All pixels 0.
  virtual void Clear();
  // Copies w*h words (no-op when bits is the image's own array). commit: recompute the
  // alpha flags at once.
  virtual void SetBits(const uint32_t* bits, int width, int height, bool commit = true);
  // Sets the size; pixels are allocated (zero) by the first GetBits.
  virtual void Create(int width, int height);
  // The 32-bit pixels, made on demand (from the palette, from the native cache, or
  // zero). nullptr for an empty image or when the allocation fails.
  virtual uint32_t* GetBits();
  virtual void SetImageMode(bool hasTrans, bool hasAlpha);
  virtual void SetVolatile(bool isVolatile);
  // Swaps the pixels for a palette of at most 256 distinct ARGB values; false (pixels
  // kept) when there are more or no pixels.
  virtual bool Palettize();

  // -- inspection --
  bool HasBits() const { return mBits != nullptr; }
  bool IsPalettized() const { return mColorTable != nullptr && mColorIndices != nullptr; }
  const uint32_t* GetColorTable() const { return mColorTable.get(); }
  const uint8_t* GetColorIndices() const { return mColorIndices.get(); }
  bool HasNativeAlphaData() const { return mNativeAlphaData != nullptr; }
  bool HasRLAlphaData() const { return mRLAlphaData != nullptr; }
  bool HasRLAdditiveData() const { return mRLAdditiveData != nullptr; }
  // False when the pixel array's trailing marker was overwritten (a drawing bug).
  bool CheckOverrunMarker() const;
  int GetPixelChangeCount() const { return mPixelChangeCount; }
  bool GetHasTrans() const { return mHasTrans; }
  bool GetHasAlpha() const { return mHasAlpha; }
  bool GetForcedMode() const { return mForcedMode; }
  bool GetVolatile() const { return mIsVolatile; }
  bool GetWantPal() const { return mWantPal; }
  ImageHost* GetHost() const { return mHost; }
  // 512-entry saturation table: the host's, or the built-in one.
  const uint8_t* GetSaturationTable() const;

  void* mRenderData = nullptr;  // 3D renderer's texture data (not used by software)
  int mRenderFlags = 0;

 protected:
  // Allocates width*height+1 words (marker set, pixels zero); false on overflow/failure.
  bool AllocBits();
  void FreePalette();
  void CopyLayout(const NativeDisplay& layout);

  ImageHost* mHost = nullptr;
  std::unique_ptr<uint32_t[]> mBits;
  int mPixelChangeCount = 0;
  std::unique_ptr<uint32_t[]> mColorTable;   // 256 entries
  std::unique_ptr<uint8_t[]> mColorIndices;  // width*height
  bool mForcedMode = false;
  bool mHasTrans = false;
  bool mHasAlpha = false;
  bool mIsVolatile = false;
  bool mReleasePixels = false;
  bool mWantPal = false;
  std::unique_ptr<uint32_t[]> mNativeAlphaData;
  NativeDisplay mNativeLayout;  // layout mNativeAlphaData was built in
  std::unique_ptr<uint8_t[]> mRLAlphaData;
  std::unique_ptr<uint8_t[]> mRLAdditiveData;
  bool mPixelsChanged = true;
};

}  // namespace Kivo
