// MemoryImage: pixel store, caches, and the one-to-one software drawing operations
// (fills, lines, spans, plain blits). The transformed blits live in raster/.
//
// [SECTION] Lifetime
// [SECTION] Pixel store
// [SECTION] Caches
// [SECTION] Fills, lines, spans
// [SECTION] Plain blit
#include "engine/graphics/memory_image.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "engine/graphics/image_host.h"
#include "engine/graphics/native_display.h"
#include "engine/graphics/raster/blend.h"
#include "engine/graphics/raster/row_ops.h"
#include "engine/graphics/raster/source_pixels.h"
#include "engine/graphics/raster/transformed_blits.h"

namespace Kivo {

namespace {

// Pixel count of w x h, or 0 when negative or too large to allocate (+1 marker word).
size_t PixelCount(int w, int h) {
  // A count of zero means "no pixel store" to every caller, so non-positive sides are treated the
  // same as sizes that are too large.
  if (w <= 0 || h <= 0) return 0;
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The bound leaves room for the extra marker word that AllocBits and the copy constructor add,
  // so (n + 1) * sizeof(uint32_t) bytes cannot wrap size_t.
  if (n >= std::numeric_limits<size_t>::max() / sizeof(uint32_t) - 1) return 0;
  return n;
}

template <typename T>
std::unique_ptr<T[]> TryAlloc(size_t n) {
  // With nothrow new, a failed allocation returns a null pointer instead of throwing. Every caller
  // checks the result and backs out.
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The native layout used when no display is given: 8-8-8 at the ARGB positions.
NativeDisplay DefaultLayout() {
  // Red sits in bits 16-23, green in bits 8-15 and blue in bits 0-7. With this layout, ToNative
  // only premultiplies the colour and FromNative only un-premultiplies it.
  NativeDisplay d;
  d.mRedMask = 0xFF0000;
  d.mGreenMask = 0xFF00;
  d.mBlueMask = 0xFF;
  d.mRedBits = d.mGreenBits = d.mBlueBits = 8;
  d.mRedShift = 16;
  d.mGreenShift = 8;
  d.mBlueShift = 0;
  return d;
}

// A channel width outside 1..8 would make the 8 - bits shifts in ToNative and FromNative invalid,
// so such a display, or a null one, is replaced by the fallback. The result refers to one of the
// two arguments, so the fallback must outlive its use.
const NativeDisplay& UsableLayout(const NativeDisplay* display, const NativeDisplay& fallback) {
  if (display == nullptr || display->mRedBits <= 0 || display->mRedBits > 8 ||
      display->mGreenBits <= 0 || display->mGreenBits > 8 || display->mBlueBits <= 0 ||
      display->mBlueBits > 8)
    return fallback;
  return *display;
}

// Premultiplies each channel by alpha, using (a + 1) >> 8 in place of dividing by 255. At a = 255
// a channel is unchanged (c * 256 >> 8 = c); at a = 0 it becomes 0; at a = 128 a red of 200
// becomes 200 * 129 >> 8 = 100. The channel is then cut to its bit width, shifted and masked into
// place, and alpha stays in the top byte.
uint32_t ToNative(uint32_t p, const NativeDisplay& d) {
  uint32_t a = p >> 24;
  uint32_t r = ((p >> 16) & 0xFF) * (a + 1) >> 8;
  uint32_t g = ((p >> 8) & 0xFF) * (a + 1) >> 8;
  uint32_t b = (p & 0xFF) * (a + 1) >> 8;
  r = ((r >> (8 - d.mRedBits)) << d.mRedShift) & static_cast<uint32_t>(d.mRedMask);
  g = ((g >> (8 - d.mGreenBits)) << d.mGreenShift) & static_cast<uint32_t>(d.mGreenMask);
  b = ((b >> (8 - d.mBlueBits)) << d.mBlueShift) & static_cast<uint32_t>(d.mBlueMask);
  return (a << 24) | r | g | b;
}

// Reverses ToNative. Each channel is unmasked and widened back to 8 bits, then divided by the same
// (a + 1) / 256 scale and clamped to 255. The round trip is lossy: at a = 128 a red of 200 is
// stored as 100 and comes back as 100 * 256 / 129 = 198.
uint32_t FromNative(uint32_t p, const NativeDisplay& d) {
  uint32_t a = p >> 24;
  auto channel = [&](int mask, int shift, int bits) {
    uint32_t c = ((p & static_cast<uint32_t>(mask)) >> shift) << (8 - bits);
    c = c * 256 / (a + 1);
    return c > 255 ? 255u : c;
  };
  uint32_t r = channel(d.mRedMask, d.mRedShift, d.mRedBits);
  uint32_t g = channel(d.mGreenMask, d.mGreenShift, d.mGreenBits);
  uint32_t b = channel(d.mBlueMask, d.mBlueShift, d.mBlueBits);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Class 0 means fully transparent, 1 fully opaque and 2 partly transparent. Both run-length
// encoders and Blt read these values.
int AlphaClass(uint32_t p) {
  uint32_t a = p >> 24;
  return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

// Writes the run-length bytes of one row of `count` classes.
template <typename ClassOf>
void EncodeRuns(uint8_t* out, int count, ClassOf classOf) {
  // The row is walked right to left, so each byte holds the length of the run that starts at that
  // pixel: classes 1 1 1 0 0 give 3 2 1 2 1. A run of 300 stores 255 at its start and 45 at offset
  // 255, so a reader that skips out[i] pixels always lands on a valid count.
  int remaining = 0;
  // -1 matches no class, so the rightmost pixel always starts a run of length 1.
  int nextClass = -1;
  for (int i = count - 1; i >= 0; --i) {
    int c = classOf(i);
    remaining = (c == nextClass) ? remaining + 1 : 1;
    nextClass = c;
    out[i] = static_cast<uint8_t>(std::min(remaining, 255));
  }
}

}  // namespace

// [SECTION] Lifetime

MemoryImage::MemoryImage(ImageHost* host) : mHost(host) {
  // An image with a host registers on construction, and the copy constructor registers the same
  // way. The destructor unregisters it.
  if (mHost) mHost->RegisterImage(this);
}

// Only the pixel store and the palette are copied. Render data and render flags start empty, and
// the copy starts without a release request.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      mRenderData(nullptr),
      mRenderFlags(0),
      mHost(other.mHost),
      mForcedMode(other.mForcedMode),
      mHasTrans(other.mHasTrans),
      mHasAlpha(other.mHasAlpha),
      mIsVolatile(other.mIsVolatile),
      mReleasePixels(false),
      mWantPal(other.mWantPal),
      mPixelsChanged(other.mPixelsChanged) {
  // Copying n + 1 words brings the overrun marker word along with the pixels.
  size_t n = PixelCount(mWidth, mHeight);
  if (other.mBits && n) {
    mBits = TryAlloc<uint32_t>(n + 1);
    if (mBits) std::memcpy(mBits.get(), other.mBits.get(), (n + 1) * sizeof(uint32_t));
  }
  // If either palette allocation fails, both are dropped. The copy then has no palette, and has no
  // pixels until GetBits makes a zeroed store.
  if (other.IsPalettized() && n) {
    mColorTable = TryAlloc<uint32_t>(256);
    mColorIndices = TryAlloc<uint8_t>(n);
    if (mColorTable && mColorIndices) {
      std::memcpy(mColorTable.get(), other.mColorTable.get(), 256 * sizeof(uint32_t));
      std::memcpy(mColorIndices.get(), other.mColorIndices.get(), n);
    } else {
      FreePalette();
    }
  }
  // const_cast is needed because GetBits on the source may allocate its mBits and fill it from the
  // native cache, which changes the source object.
  if (!mBits && !IsPalettized() && other.mNativeAlphaData) {
    // The source lives only in its native cache: rebuild our pixels from it.
    MemoryImage& src = const_cast<MemoryImage&>(other);
    // AllocBits sizes the store from the dimensions copied by Image(other) and writes the marker
    // itself. The memcpy of n words leaves that marker untouched.
    if (uint32_t* bits = src.GetBits(); bits && n && AllocBits())
      std::memcpy(mBits.get(), bits, n * sizeof(uint32_t));
  }
  if (mHost) mHost->RegisterImage(this);
}

MemoryImage::~MemoryImage() {
  if (mHost) mHost->UnregisterImage(this);
}

// [SECTION] Pixel store

bool MemoryImage::AllocBits() {
  // The store holds n pixels plus one marker word. The pixels are zeroed, which is fully
  // transparent black.
  size_t n = PixelCount(mWidth, mHeight);
  if (n == 0) {
    mBits.reset();
    return false;
  }
  mBits = TryAlloc<uint32_t>(n + 1);
  if (!mBits) return false;
  std::memset(mBits.get(), 0, n * sizeof(uint32_t));
  // CheckOverrunMarker compares this word to detect writes past the last pixel.
  mBits[n] = kOverrunMarker;
  return true;
}

void MemoryImage::FreePalette() {
  mColorTable.reset();
  mColorIndices.reset();
}

// Also reports true when there is no store or the image is empty.
bool MemoryImage::CheckOverrunMarker() const {
  size_t n = PixelCount(mWidth, mHeight);
  return !mBits || n == 0 || mBits[n] == kOverrunMarker;
}

const uint8_t* MemoryImage::GetSaturationTable() const {
  // Images without a host use the default table.
  return mHost ? mHost->GetSaturationTable() : DefaultSaturationTable();
}

// Drops the pixels and the palette without allocating anything; the zeroed store is created by the
// first GetBits. Both flags are set because zeroed pixels are transparent.
void MemoryImage::Create(int width, int height) {
  mBits.reset();
  FreePalette();
  mHasTrans = mHasAlpha = true;
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  MarkPixelsChanged();
}

// Returns the 32-bit store, creating it on first need from whichever source exists, checked in
// this order: mBits, then the palette, then the native cache, else a zeroed store. Returns null
// for an empty image or a failed allocation.
uint32_t* MemoryImage::GetBits() {
  if (mBits) return mBits.get();
  size_t n = PixelCount(mWidth, mHeight);
  if (n == 0) return nullptr;
  if (IsPalettized()) {
    if (!AllocBits()) return nullptr;
    // Expanding the palette is one table lookup per pixel. Afterwards the image is no longer
    // palettized, so the native cache, which held 256 table entries, no longer matches and is
    // dropped.
    for (size_t i = 0; i < n; ++i) mBits[i] = mColorTable[mColorIndices[i]];
    FreePalette();
    mNativeAlphaData.reset();
    return mBits.get();
  }
  if (mNativeAlphaData) {
    if (!AllocBits()) return nullptr;
    // The cache is kept and decoded with mNativeLayout, the layout recorded when the cache was
    // built. The premultiplied round trip can shift channel values slightly.
    for (size_t i = 0; i < n; ++i) mBits[i] = FromNative(mNativeAlphaData[i], mNativeLayout);
    return mBits.get();
  }
  if (!AllocBits()) return nullptr;
  return mBits.get();
}

void MemoryImage::SetBits(const uint32_t* bits, int width, int height, bool commit) {
  // Passing the image's own store returns at once: nothing is copied, and the flags and caches are
  // left untouched.
  if (bits != nullptr && bits == mBits.get()) return;
  FreePalette();
  mNativeAlphaData.reset();
  // Reallocates only when the size changes or there is no store. If AllocBits fails, the new size
  // is still kept but nothing is copied.
  if (width != mWidth || height != mHeight || !mBits) {
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    AllocBits();
  }
  size_t n = PixelCount(mWidth, mHeight);
  if (mBits && n) {
    // A null source clears the image to transparent black.
    if (bits)
      std::memcpy(mBits.get(), bits, n * sizeof(uint32_t));
    else
      std::memset(mBits.get(), 0, n * sizeof(uint32_t));
    // The marker is written again after every copy, so CheckOverrunMarker finds it even when the
    // old store was reused.
    mBits[n] = kOverrunMarker;
  }
  MarkPixelsChanged();
  // With commit false, mPixelsChanged stays true and the alpha scan waits for the next
  // UpdateAlphaFlags call.
  if (commit) UpdateAlphaFlags();
}

// Every pixel write ends here. The native and both run-length caches describe the old pixels and
// are dropped, and the alpha flags are marked stale.
void MemoryImage::MarkPixelsChanged() {
  ++mPixelChangeCount;
  mPixelsChanged = true;
  mNativeAlphaData.reset();
  mRLAlphaData.reset();
  mRLAdditiveData.reset();
}

void MemoryImage::UpdateAlphaFlags() {
  // Flags set by SetImageMode are never rescanned, and unchanged pixels keep their last result.
  if (!mPixelsChanged || mForcedMode) return;
  mHasTrans = mHasAlpha = false;
  size_t n = PixelCount(mWidth, mHeight);
  auto classify = [&](uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 0)
      mHasTrans = true;
    else if (a != 255)
      mHasAlpha = true;
  };
  if (mBits && n) {
    // The scan stops once both flags are set, since no later pixel can change the result.
    for (size_t i = 0; i < n && !(mHasTrans && mHasAlpha); ++i) classify(mBits[i]);
  } else if (IsPalettized()) {
    // A palettized image scans all 256 entries, including entries that no pixel uses.
    for (int i = 0; i < 256; ++i) classify(mColorTable[i]);
  } else {
    // An image without pixel data counts as transparent.
    mHasTrans = true;
  }
  mPixelsChanged = false;
}

// From here on UpdateAlphaFlags returns early, so these flags stay as given.
void MemoryImage::SetImageMode(bool hasTrans, bool hasAlpha) {
  mForcedMode = true;
  mHasTrans = hasTrans;
  mHasAlpha = hasAlpha;
}

void MemoryImage::SetVolatile(bool isVolatile) { mIsVolatile = isVolatile; }

void MemoryImage::Clear() {
  // The 4 is sizeof(uint32_t). If no store can be made, the image is still marked changed.
  if (uint32_t* bits = GetBits()) std::memset(bits, 0, PixelCount(mWidth, mHeight) * 4);
  if (!mForcedMode) mHasTrans = true;
  MarkPixelsChanged();
}

// Stores at most 256 distinct colours as a table plus one byte per pixel, then drops the 32-bit
// store. On more than 256 colours or a failed allocation it returns false and clears mWantPal, so
// ReInit stops retrying; the pixels then stay in the 32-bit store.
bool MemoryImage::Palettize() {
  // The flags are refreshed while the full 32-bit pixels still exist.
  UpdateAlphaFlags();
  if (IsPalettized()) return true;
  uint32_t* bits = GetBits();
  size_t n = PixelCount(mWidth, mHeight);
  if (!bits || n == 0) return false;
  auto table = TryAlloc<uint32_t>(256);
  auto indices = TryAlloc<uint8_t>(n);
  if (!table || !indices) {
    mWantPal = false;
    return false;
  }
  // Unused table entries stay zero, which is transparent black.
  std::memset(table.get(), 0, 256 * sizeof(uint32_t));
  std::unordered_map<uint32_t, uint8_t> lookup;
  lookup.reserve(512);
  int count = 0;
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  bool haveLast = false;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = bits[i];
    // A one-entry cache lets runs of the same colour skip the hash lookup.
    if (haveLast && p == last) {
      indices[i] = lastIndex;
      continue;
    }
    auto it = lookup.find(p);
    if (it == lookup.end()) {
      // A 257th distinct colour aborts. The partly built table and indices are freed when the
      // local unique_ptrs go out of scope.
      if (count == 256) {
        mWantPal = false;
        return false;
      }
      table[count] = p;
      it = lookup.emplace(p, static_cast<uint8_t>(count)).first;
      ++count;
    }
    indices[i] = it->second;
    last = p;
    lastIndex = it->second;
    haveLast = true;
  }
  mColorTable = std::move(table);
  mColorIndices = std::move(indices);
  // From here the image lives only in the palette, and GetBits expands it again on demand.
  mBits.reset();
  // The old native cache held one entry per pixel, but palettized code reads it as a 256-entry
  // table, so it must be rebuilt.
  mNativeAlphaData.reset();
  mWantPal = true;
  return true;
}

// Records the request so ReInit can repeat it. On a 3D-accelerated host, the software pixels are
// dropped only once render data exists. Otherwise the native cache is built first, and mBits is
// dropped only if that succeeds, because GetBits can rebuild the pixels from that cache.
void MemoryImage::ReleasePixels() {
  mReleasePixels = true;
  if (mHost && mHost->Is3DAccelerated()) {
    if (mRenderData != nullptr) {
      mBits.reset();
      FreePalette();
    }
    return;
  }
  if (mBits || IsPalettized()) {
    if (GetNativeAlphaData(mHost ? mHost->GetNativeDisplay() : nullptr) != nullptr) mBits.reset();
  }
}

void MemoryImage::FreeSoftwareCaches() {
  // GetBits runs first so the pixels exist before the caches are dropped. Without it, an image
  // held only in its native cache would lose its pixels.
  GetBits();
  mNativeAlphaData.reset();
  mRLAlphaData.reset();
  mRLAdditiveData.reset();
}

void MemoryImage::FreeNativeCache() {
  // The alpha runs do not depend on the native layout and are kept. The additive runs were built
  // from the native cache and are dropped with it.
  GetBits();
  mNativeAlphaData.reset();
  mRLAdditiveData.reset();
}

void MemoryImage::FreeTextures() {
  // The 3D renderer owns mRenderData; without one there is no texture to drop.
}

void MemoryImage::FreeExtraCaches() {
  FreeSoftwareCaches();
  FreeTextures();
}

// Repeats any palettizing and pixel release requested earlier, for example after the caches were
// freed.
void MemoryImage::ReInit() {
  if (mWantPal) Palettize();
  if (mReleasePixels) ReleasePixels();
}

// [SECTION] Caches

const uint32_t* MemoryImage::GetNativeAlphaData(const NativeDisplay* display) {
  // An existing cache is returned even if display differs from the layout it was built with.
  if (mNativeAlphaData) return mNativeAlphaData.get();
  // This local lives until the function returns, so the reference that UsableLayout may return to
  // it stays valid.
  const NativeDisplay fallback = DefaultLayout();
  const NativeDisplay& layout = UsableLayout(display, fallback);
  size_t n = PixelCount(mWidth, mHeight);
  // A palettized image gets a 256-entry native table, indexed through mColorIndices, rather than a
  // per-pixel array.
  if (IsPalettized()) {
    mNativeAlphaData = TryAlloc<uint32_t>(256);
    if (!mNativeAlphaData) return nullptr;
    for (int i = 0; i < 256; ++i) mNativeAlphaData[i] = ToNative(mColorTable[i], layout);
  } else {
    // GetBits is not called here, so an image with neither pixels nor a palette has no native
    // data.
    if (!mBits || n == 0) return nullptr;
    mNativeAlphaData = TryAlloc<uint32_t>(n);
    if (!mNativeAlphaData) return nullptr;
    for (size_t i = 0; i < n; ++i) mNativeAlphaData[i] = ToNative(mBits[i], layout);
  }
  // Recording the layout lets FromNative in GetBits decode with the same layout used here.
  CopyLayout(layout);
  return mNativeAlphaData.get();
}

void MemoryImage::CopyLayout(const NativeDisplay& layout) {
  mNativeLayout.mRedMask = layout.mRedMask;
  mNativeLayout.mGreenMask = layout.mGreenMask;
  mNativeLayout.mBlueMask = layout.mBlueMask;
  mNativeLayout.mRedBits = layout.mRedBits;
  mNativeLayout.mGreenBits = layout.mGreenBits;
  mNativeLayout.mBlueBits = layout.mBlueBits;
  mNativeLayout.mRedShift = layout.mRedShift;
  mNativeLayout.mGreenShift = layout.mGreenShift;
  mNativeLayout.mBlueShift = layout.mBlueShift;
}

// Produces one byte of alpha-class run length per pixel, encoded row by row, so a run never
// crosses into the next row. A palettized image is read through its table without being expanded.
const uint8_t* MemoryImage::GetRLAlphaData() {
  if (mRLAlphaData) return mRLAlphaData.get();
  size_t n = PixelCount(mWidth, mHeight);
  if (n == 0) return nullptr;
  const uint32_t* bits = mBits.get();
  const uint32_t* table = IsPalettized() ? mColorTable.get() : nullptr;
  const uint8_t* indices = table ? mColorIndices.get() : nullptr;
  if (!table) {
    // For non-palettized images, GetBits may allocate the store or rebuild it from the native
    // cache.
    bits = GetBits();
    if (!bits) return nullptr;
  }
  mRLAlphaData = TryAlloc<uint8_t>(n);
  if (!mRLAlphaData) return nullptr;
  for (int y = 0; y < mHeight; ++y) {
    size_t row = static_cast<size_t>(y) * mWidth;
    if (table)
      EncodeRuns(mRLAlphaData.get() + row, mWidth,
                 [&](int x) { return AlphaClass(table[indices[row + x]]); });
    else
      EncodeRuns(mRLAlphaData.get() + row, mWidth,
                 [&](int x) { return AlphaClass(bits[row + x]); });
  }
  return mRLAlphaData.get();
}

// Class 0 marks pixels whose native colour bits are all zero, which add nothing in additive
// blending; any other pixel is class 1. Because native colours are premultiplied, a pixel with
// alpha 0 always lands in class 0.
const uint8_t* MemoryImage::GetRLAdditiveData(const NativeDisplay* display) {
  if (mRLAdditiveData) return mRLAdditiveData.get();
  const uint32_t* native = GetNativeAlphaData(display);
  size_t n = PixelCount(mWidth, mHeight);
  if (!native || n == 0) return nullptr;
  mRLAdditiveData = TryAlloc<uint8_t>(n);
  if (!mRLAdditiveData) return nullptr;
  const bool pal = IsPalettized();
  for (int y = 0; y < mHeight; ++y) {
    size_t row = static_cast<size_t>(y) * mWidth;
    EncodeRuns(mRLAdditiveData.get() + row, mWidth, [&](int x) {
      // For a palettized image, native is the 256-entry table built by GetNativeAlphaData.
      uint32_t p = pal ? native[mColorIndices[row + x]] : native[row + x];
      return (p & 0x00FFFFFFu) == 0 ? 0 : 1;
    });
  }
  return mRLAdditiveData.get();
}

// [SECTION] Fills, lines, spans

namespace {
// rect ∩ (0, 0, w, h), so that a bad rectangle never writes outside the pixels.
Rect ClampToImage(const Rect& r, int w, int h) { return r.Intersection(Rect(0, 0, w, h)); }
}  // namespace

// The rectangle is clipped to the image. Alpha 0 changes nothing, not even the change count. Alpha
// 255 writes the colour directly; any other alpha blends every pixel with BlendNormal. The draw
// mode is ignored.
void MemoryImage::FillRect(const Rect& rectIn, const Color& color, int) {
  Rect r = ClampToImage(rectIn, mWidth, mHeight);
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  uint32_t* bits = GetBits();
  if (!bits) return;
  uint32_t c = color.ToInt();
  uint32_t a = c >> 24;
  if (a == 0) return;
  if (a == 255) {
    // Full-width rows are adjacent in memory, so one FillRow covers the block: in a 100-wide
    // image, r = (0, 10, 100, 5) fills 500 pixels starting at offset 1000.
    if (r.mX == 0 && r.mWidth == mWidth)  // whole rows: one contiguous run
      raster::FillRow(bits + static_cast<size_t>(r.mY) * mWidth, c, r.mWidth * r.mHeight);
    else
      for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        raster::FillRow(bits + static_cast<size_t>(y) * mWidth + r.mX, c, r.mWidth);
  } else {
    const raster::BlendWeights& bw = raster::GetBlendWeights();
    for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
      uint32_t* p = bits + static_cast<size_t>(y) * mWidth + r.mX;
      for (int x = 0; x < r.mWidth; ++x) p[x] = raster::BlendNormal(p[x], c, bw);
    }
  }
  MarkPixelsChanged();
}

// Writes 0, which is transparent black, whatever the previous contents.
void MemoryImage::ClearRect(const Rect& rectIn) {
  Rect r = ClampToImage(rectIn, mWidth, mHeight);
  if (r.mWidth <= 0 || r.mHeight <= 0) return;
  uint32_t* bits = GetBits();
  if (!bits) return;
  for (int y = r.mY; y < r.mY + r.mHeight; ++y)
    std::fill_n(bits + static_cast<size_t>(y) * mWidth + r.mX, r.mWidth, 0u);
  if (!mForcedMode) mHasTrans = true;  // an opaque image is opaque no longer
  MarkPixelsChanged();
}

namespace {

// Normal line pixel: packed colour at alpha 255, else p*(256-a)/256 + colour*a, +127.
inline uint32_t LinePixel(uint32_t d, uint32_t c) {
  // The alpha byte is blended toward 255. For d = 0 and colour alpha 128, the result alpha is (255
  // * 128 + 127) >> 8 = 127.
  uint32_t a = c >> 24;
  if (a == 255) return c;
  uint32_t ia = 256 - a;
  auto ch = [&](int shift, uint32_t cc) {
    return ((((d >> shift) & 0xFF) * ia + cc * a + 127) >> 8) << shift;
  };
  return ch(24, 255) | ch(16, (c >> 16) & 0xFF) | ch(8, (c >> 8) & 0xFF) | ch(0, c & 0xFF);
}

}  // namespace

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                           int drawMode) {
  // Non-finite coordinates are rejected first, so the casts below never see NaN or infinity.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return;
  if (color.mAlpha == 0) return;
  // Straight lines are rectangles.
  if (x1 == x2 || y1 == y2) {
    // Both endpoints are included: (2, 5)-(6, 5) becomes the rectangle x 2, y 5, w 5, h 1.
    // Clamping keeps the int casts in range, and fractional values are truncated.
    double minX = std::min(x1, x2), minY = std::min(y1, y2);
    double w = std::fabs(x2 - x1) + 1, h = std::fabs(y2 - y1) + 1;
    double lo = -1e9, hi = 1e9;
    Rect r(static_cast<int>(std::clamp(minX, lo, hi)), static_cast<int>(std::clamp(minY, lo, hi)),
           static_cast<int>(std::clamp(w, 0.0, hi)), static_cast<int>(std::clamp(h, 0.0, hi)));
    FillRect(r, color, drawMode);
    return;
  }
  uint32_t* bits = GetBits();
  if (!bits) return;
  // Bresenham walk along the major axis, endpoints ordered to walk forward; pixels
  // outside the image are skipped.
  int ix1 = static_cast<int>(std::clamp(x1, -1e6, 1e6)), iy1 = static_cast<int>(std::clamp(y1, -1e6, 1e6));
  // Clamping to ±1e6 keeps the casts and the dx and dy differences inside int. The casts truncate
  // toward zero.
  int ix2 = static_cast<int>(std::clamp(x2, -1e6, 1e6)), iy2 = static_cast<int>(std::clamp(y2, -1e6, 1e6));
  const uint32_t c = color.ToInt();
  const uint8_t* T = GetSaturationTable();
  // Each pixel is clipped on its own. Additive mode blends with the saturation table; every other
  // mode uses LinePixel.
  auto plot = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    uint32_t& p = bits[static_cast<size_t>(y) * mWidth + x];
    p = drawMode == DRAW_MODE_ADDITIVE ? raster::BlendAdditiveAlpha(p, c, T) : LinePixel(p, c);
  };
  int dx = std::abs(ix2 - ix1), dy = std::abs(iy2 - iy1);
  // The line walks along whichever axis has more pixels, so each step plots exactly one pixel and
  // the line has no gaps. A 45-degree line (dx == dy) walks along x.
  if (dx >= dy) {
    if (ix1 > ix2) {
      std::swap(ix1, ix2);
      std::swap(iy1, iy2);
    }
    int step = iy2 > iy1 ? 1 : -1;
    // err starts at half the major delta, so minor-axis steps fall at midpoints. For (0,0)-(4,2)
    // the pixels are (0,0), (1,0), (2,1), (3,1) and (4,2).
    int err = dx / 2, y = iy1;
    for (int x = ix1; x <= ix2; ++x) {
      plot(x, y);
      err -= dy;
      if (err < 0) {
        y += step;
        err += dx;
      }
    }
  } else {
    if (iy1 > iy2) {
      std::swap(ix1, ix2);
      std::swap(iy1, iy2);
    }
    int step = ix2 > ix1 ? 1 : -1;
    int err = dy / 2, x = ix1;
    for (int y = iy1; y <= iy2; ++y) {
      plot(x, y);
      err -= dx;
      if (err < 0) {
        x += step;
        err += dy;
      }
    }
  }
  MarkPixelsChanged();
}

void MemoryImage::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                             int drawMode) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return;
  // Axis-aligned lines, whatever the draw mode, are passed to DrawLine.
  if (x1 == x2 || y1 == y2 || drawMode != DRAW_MODE_NORMAL) {
    if (x1 == x2 || y1 == y2) DrawLine(x1, y1, x2, y2, color, drawMode);
    return;
  }
  uint32_t* bits = GetBits();
  if (!bits || color.mAlpha == 0) return;
  // Wu-style walk: along the major axis, the two pixels straddling the ideal line share
  // the colour's alpha by their distance to it.
  const raster::BlendWeights& bw = raster::GetBlendWeights();
  // The colour's alpha is dropped here and applied per pixel as alpha * coverage through
  // BlendNormalAlpha.
  const uint32_t c = color.ToInt() & 0x00FFFFFFu;
  const uint32_t alpha = static_cast<uint32_t>(color.mAlpha & 0xFF);
  auto plot = [&](int x, int y, double coverage) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    // Coverage lies in [0, 1]: colour alpha 200 at coverage 0.25 blends with weight 50.
    uint32_t a = static_cast<uint32_t>(alpha * coverage);
    uint32_t& p = bits[static_cast<size_t>(y) * mWidth + x];
    p = raster::BlendNormalAlpha(p, c, a, bw);
  };
  x1 = std::clamp(x1, -1e6, 1e6);
  x2 = std::clamp(x2, -1e6, 1e6);
  y1 = std::clamp(y1, -1e6, 1e6);
  y2 = std::clamp(y2, -1e6, 1e6);
  // A steep line swaps x and y so the loop walks its longer axis; plot swaps them back for steep
  // lines.
  bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  // Since the line is not axis-aligned, x2 - x1 is nonzero after the swaps, so the gradient is
  // finite and its magnitude is at most 1.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  double gradient = (y2 - y1) / (x2 - x1);
  int xs = static_cast<int>(std::lround(x1)), xe = static_cast<int>(std::lround(x2));
  for (int x = xs; x <= xe; ++x) {
    // With y = 3.25, pixel row 3 gets coverage 0.75 and row 4 gets 0.25.
    double y = y1 + gradient * (x - x1);
    int yi = static_cast<int>(std::floor(y));
    double f = y - yi;
    if (steep) {
      plot(yi, x, 1.0 - f);
      plot(yi + 1, x, f);
    } else {
      plot(x, yi, 1.0 - f);
      plot(x, yi + 1, f);
    }
  }
  MarkPixelsChanged();
}

// coverage is a coverWidth x coverHeight byte mask whose top-left corner sits at (coverX, coverY)
// in image coordinates. Each span is clipped to both the image and the mask.
void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, int,
                                        const uint8_t* coverage, int coverX, int coverY,
                                        int coverWidth, int coverHeight) {
  uint32_t* bits = GetBits();
  if (!bits || !coverage || !spans || coverWidth <= 0 || coverHeight <= 0) return;
  const raster::BlendWeights& bw = raster::GetBlendWeights();
  const uint32_t c = color.ToInt() & 0x00FFFFFFu;
  const uint32_t alpha = static_cast<uint32_t>(color.mAlpha & 0xFF);
  for (int i = 0; i < count; ++i) {
    using LL = long long;
    const Span& s = spans[i];
    // long long keeps the sums s.mX + s.mWidth and coverX + coverWidth from overflowing int.
    const LL y = s.mY, coverRow = y - coverY;
    if (y < 0 || y >= mHeight || coverRow < 0 || coverRow >= coverHeight) continue;
    const LL x0 = std::max<LL>({s.mX, 0, coverX});
    const LL x1 = std::min<LL>({LL(s.mX) + s.mWidth, mWidth, LL(coverX) + coverWidth});
    const uint8_t* cov = coverage + static_cast<size_t>(coverRow) * coverWidth;
    uint32_t* row = bits + static_cast<size_t>(y) * mWidth;
    for (LL x = x0; x < x1; ++x) {
      // The weight is alpha * (cov + 1) >> 8: alpha 255 with cov 255 gives 255, and cov 0 gives a
      // weight below 256, so that pixel is left untouched.
      uint32_t weight = alpha * (cov[x - coverX] + 1u);
      if (weight >= 256) row[x] = raster::BlendNormalAlpha(row[x], c, weight >> 8, bw);
    }
  }
  MarkPixelsChanged();
}

// [SECTION] Plain blit

void MemoryImage::Blt(Image* sourceImage, int x, int y, const Rect& srcRectIn,
                      const Color& color, int drawMode) {
  // Only MemoryImage sources are drawn. mDrawn is set even when the mode or alpha check below then
  // draws nothing.
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (source == nullptr) return;
  source->mDrawn = true;
  if (drawMode != DRAW_MODE_NORMAL && drawMode != DRAW_MODE_ADDITIVE) return;
  if (color.mAlpha == 0) return;
  // Keep both rectangles inside their images.
  Rect src = srcRectIn.Intersection(Rect(0, 0, source->mWidth, source->mHeight));
  // If clipping to the source moves the rectangle's origin, the destination point moves by the
  // same amount, so each pixel keeps its place: srcRectIn.mX = -3 gives src.mX = 0 and dx = x + 3.
  const long long dx = static_cast<long long>(x) + src.mX - srcRectIn.mX;
  const long long dy = static_cast<long long>(y) + src.mY - srcRectIn.mY;
  // The long long check returns early before the int casts when the rectangle lands fully outside
  // the destination.
  if (dx >= mWidth || dy >= mHeight || dx + src.mWidth <= 0 || dy + src.mHeight <= 0) return;
  x = static_cast<int>(dx);
  y = static_cast<int>(dy);
  // The destination is clipped as well, and src is shifted by the same amount that dst's origin
  // moved.
  Rect dst = Rect(x, y, src.mWidth, src.mHeight).Intersection(Rect(0, 0, mWidth, mHeight));
  src.mX += dst.mX - x;
  src.mY += dst.mY - y;
  src.mWidth = dst.mWidth;
  src.mHeight = dst.mHeight;
  if (dst.mWidth <= 0 || dst.mHeight <= 0) return;

  // Refreshes the source's flags before mHasAlpha is read on the additive path.
  source->UpdateAlphaFlags();
  uint32_t* dbits = GetBits();
  if (!dbits) return;
  const raster::Modulation mod =
      raster::MakeModulation(color.mRed, color.mGreen, color.mBlue, color.mAlpha);

  // The source and destination rectangles may overlap, so the source rectangle is copied into a
  // temporary image and blitted from there with the same colour and mode.
  if (source == this) {
    // Blitting an image onto itself: read from a copy of the source rectangle.
    MemoryImage copy;
    copy.Create(src.mWidth, src.mHeight);
    uint32_t* cb = copy.GetBits();
    if (!cb) return;
    for (int r = 0; r < src.mHeight; ++r)
      std::memcpy(cb + static_cast<size_t>(r) * src.mWidth,
                  dbits + static_cast<size_t>(src.mY + r) * mWidth + src.mX,
                  src.mWidth * sizeof(uint32_t));
    copy.UpdateAlphaFlags();
    Blt(&copy, dst.mX, dst.mY, Rect(0, 0, src.mWidth, src.mHeight), color, drawMode);
    return;
  }

  // Only the rectangle read is expanded from a palettized source; src is moved into the
  // expanded block's coordinates.
  raster::SourcePixels sp(source, src);
  const uint32_t* sbits = sp.Bits();
  if (!sbits) return;
  const int sw = sp.Width();
  // After this shift, src is in the coordinates of the block that sp exposes, and sw is that
  // block's row width.
  src.mX -= sp.OriginX();
  src.mY -= sp.OriginY();

  if (drawMode == DRAW_MODE_NORMAL) {
    // This path runs only when the colour applies no modulation and the destination's flags say it
    // is fully opaque.
    if (mod.mWhite && !mHasAlpha && !mHasTrans) {
      // Opaque destination: copy opaque runs, skip transparent runs, blend the rest.
      const uint8_t* rl = source->GetRLAlphaData();
      if (rl) {
        const auto blendRun = raster::ActiveRowOps().mBlendOntoOpaque;
        for (int r = 0; r < dst.mHeight; ++r) {
          size_t so = static_cast<size_t>(src.mY + r) * sw + src.mX;
          const uint32_t* s = sbits + so;
          const uint8_t* runs = rl + so;
          uint32_t* d = dbits + static_cast<size_t>(dst.mY + r) * mWidth + dst.mX;
          int i = 0;
          while (i < dst.mWidth) {
            // runs[i] counts from pixel i to the end of its run, capped at 255, so a row can start
            // mid-run: with classes 1 1 1 0 0 and a blit from column 1, the counts read are 2 and
            // then 2. Each run is also cut at the destination width.
            int n = std::min<int>(runs[i], dst.mWidth - i);
            uint32_t a = s[i] >> 24;
            if (a == 255) {
              // An opaque run is copied as is, and a transparent run is skipped without touching
              // the destination.
              std::memcpy(d + i, s + i, n * sizeof(uint32_t));
            } else if (a != 0) {
              blendRun(d + i, s + i, n);
            }
            i += n;
          }
        }
        MarkPixelsChanged();
        return;
      }
    }
    // The general path blends per pixel, with or without colour modulation.
    const raster::BlendWeights& bw = raster::GetBlendWeights();
    for (int r = 0; r < dst.mHeight; ++r) {
      const uint32_t* s = sbits + static_cast<size_t>(src.mY + r) * sw + src.mX;
      uint32_t* d = dbits + static_cast<size_t>(dst.mY + r) * mWidth + dst.mX;
      if (mod.mWhite) {
        for (int i = 0; i < dst.mWidth; ++i) d[i] = raster::BlendNormal(d[i], s[i], bw);
      } else {
        for (int i = 0; i < dst.mWidth; ++i)
          d[i] = raster::BlendNormalModulated(d[i], s[i], mod, bw);
      }
    }
  } else {
    // The additive path.
    const uint8_t* T = GetSaturationTable();
    const bool srcAlpha = source->mHasAlpha;
    // Run data is used only when the colour applies no modulation.
    const uint8_t* rl = mod.mWhite ? source->GetRLAlphaData() : nullptr;
    if (rl) {
      // The saturation is min(c, 255). addRun is exact for every pixel (transparent ones
      // add 0), so short runs of any kind join one call; long transparent runs are
      // skipped and long opaque runs take the cheaper opaque-pixel kernel.
      constexpr int kLongRun = 32;
      const raster::RowOps& ops = raster::ActiveRowOps();
      const auto addRun = srcAlpha ? ops.mAddAlpha : ops.mAddOpaque;
      for (int r = 0; r < dst.mHeight; ++r) {
        size_t so = static_cast<size_t>(src.mY + r) * sw + src.mX;
        const uint32_t* s = sbits + so;
        const uint8_t* runs = rl + so;
        uint32_t* d = dbits + static_cast<size_t>(dst.mY + r) * mWidth + dst.mX;
        int pending = 0;  // start of the joined short runs not yet added
        for (int i = 0; i < dst.mWidth;) {
          int n = std::min<int>(runs[i], dst.mWidth - i);
          uint32_t a = s[i] >> 24;
          // A long transparent run is skipped. A long opaque run from a source with alpha takes
          // the opaque-pixel kernel; for a source without alpha, addRun is already the opaque
          // kernel, so it stays pending. Example: 5 partial, 40 transparent, then 3 opaque pixels
          // gives addRun on 0..4, a skip of 5..44, and addRun on 45..47 at the row's end.
          if (n >= kLongRun && (a == 0 || (a == 255 && srcAlpha))) {
            if (pending < i) addRun(d + pending, s + pending, i - pending);
            if (a != 0) ops.mAddAlphaOpaquePixels(d + i, s + i, n);
            pending = i + n;
          }
          i += n;
        }
        // Adds the pending block left at the end of the row.
        if (pending < dst.mWidth) addRun(d + pending, s + pending, dst.mWidth - pending);
      }
      MarkPixelsChanged();
      return;
    }
    // The per-pixel fallback, used for modulated colours or when the run data could not be built.
    for (int r = 0; r < dst.mHeight; ++r) {
      const uint32_t* s = sbits + static_cast<size_t>(src.mY + r) * sw + src.mX;
      uint32_t* d = dbits + static_cast<size_t>(dst.mY + r) * mWidth + dst.mX;
      if (!mod.mWhite) {
        for (int i = 0; i < dst.mWidth; ++i)
          d[i] = raster::BlendAdditiveModulated(d[i], s[i], mod, srcAlpha, T);
      } else if (srcAlpha) {
        for (int i = 0; i < dst.mWidth; ++i) d[i] = raster::BlendAdditiveAlpha(d[i], s[i], T);
      } else {
        for (int i = 0; i < dst.mWidth; ++i) d[i] = raster::BlendAdditiveOpaque(d[i], s[i], T);
      }
    }
  }
  MarkPixelsChanged();
}

}  // namespace Kivo
// [SECTION] Transformed blits

namespace Kivo {

namespace {

raster::PixelWriter MakeWriter(const MemoryImage& dest, const Color& color, int drawMode) {
  // The writer combines the draw mode, the colour modulation and the destination's saturation
  // table.
  return raster::PixelWriter::Make(
      drawMode, raster::MakeModulation(color.mRed, color.mGreen, color.mBlue, color.mAlpha),
      dest.GetSaturationTable());
}

}  // namespace

void MemoryImage::BltF(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                       const Color& color, int drawMode) {
  // Equivalent to BltRotated with angle 0 about centre (0, 0).
  BltRotated(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BltRotated(Image* sourceImage, float x, float y, const Rect& srcRect,
                             const Rect& clip, const Color& color, int drawMode, double angle,
                             float centerX, float centerY) {
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (!source) return;
  source->mDrawn = true;
  if (color.mAlpha == 0 || (drawMode != DRAW_MODE_NORMAL && drawMode != DRAW_MODE_ADDITIVE))
    return;
  // copy is declared outside the if because sp may read its pixels until RotateBlit returns.
  MemoryImage copy;
  if (source == this) {  // reading and writing the same pixels: read from a copy
    copy.SetBits(GetBits(), mWidth, mHeight, false);
    source = &copy;
  }
  // Here sp covers the whole source, unlike Blt, which passes it only the rectangle it reads.
  raster::SourcePixels sp(source);
  uint32_t* bits = GetBits();
  if (!bits || !sp.Bits()) return;
  raster::RotateBlit({bits, mWidth, mHeight}, {sp.Bits(), sp.Width(), sp.Height()}, srcRect, x,
                     y, clip, angle, centerX, centerY, MakeWriter(*this, color, drawMode));
  MarkPixelsChanged();
}

void MemoryImage::StretchBlt(Image* sourceImage, const Rect& destRect, const Rect& srcRect,
                             const Rect& clip, const Color& color, int drawMode,
                             bool fastStretch) {
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (!source) return;
  source->mDrawn = true;
  if (color.mAlpha == 0 || (drawMode != DRAW_MODE_NORMAL && drawMode != DRAW_MODE_ADDITIVE))
    return;
  MemoryImage copy;
  // A self-blit is read from a full copy, as in BltRotated.
  if (source == this) {
    copy.SetBits(GetBits(), mWidth, mHeight, false);
    source = &copy;
  }
  raster::SourcePixels sp(source);
  uint32_t* bits = GetBits();
  if (!bits || !sp.Bits()) return;
  raster::StretchBlit({bits, mWidth, mHeight}, {sp.Bits(), sp.Width(), sp.Height()}, destRect,
                      srcRect, clip, fastStretch, MakeWriter(*this, color, drawMode));
  MarkPixelsChanged();
}

namespace {

// Draws a strip of rasterizer vertices textured by source into dest (normal blend).
void RasterizeInto(MemoryImage& dest, MemoryImage* source, const raster::RasterVertex* verts,
                   int count, const Rect& clip, const Color& color, const Rect& texClamp,
                   bool linear, bool vertexColors) {
  MemoryImage copy;
  // A self-draw is read from a full copy of the destination, so the triangles never read pixels
  // they have already written.
  if (source == &dest) {
    copy.SetBits(dest.GetBits(), dest.GetWidth(), dest.GetHeight(), false);
    source = &copy;
  }
  source->UpdateAlphaFlags();
  raster::SourcePixels sp(source);
  uint32_t* bits = dest.GetBits();
  if (!bits || !sp.Bits()) return;
  raster::RasterParams p;
  p.mClip = clip;
  p.mTexture = sp.Bits();
  p.mTexWidth = sp.Width();
  p.mTexHeight = sp.Height();
  p.mTexClamp = texClamp;
  // The opaque format is chosen only when SetImageMode forced the destination to neither alpha nor
  // transparency; a destination that merely scans as opaque still uses the alpha format.
  p.mDestFormat = (dest.GetForcedMode() && !dest.GetHasAlpha() && !dest.GetHasTrans())
                      ? raster::kDest32Opaque
                      : raster::kDest32Alpha;
  p.mModulation = color.ToInt();
  p.mLinear = linear;
  p.mVertexColors = vertexColors;
  // Anything that can leave a pixel partly transparent needs the blended routines.
  p.mBlended = source->GetHasAlpha() || source->GetHasTrans() || linear ||
               color.mAlpha != 255 || vertexColors;
  raster::DrawTriangleStrip({bits, dest.GetWidth(), dest.GetHeight()}, verts, count, p);
  dest.MarkPixelsChanged();
}

}  // namespace

// srcRect must lie inside the source and be non-empty. Its corners are taken around its centre,
// put through the matrix, moved to (x, y) and shifted by -0.5. Example: srcRect (10, 20, 64, 32),
// identity matrix, (x, y) = (100, 50) gives corner 0 at (67.5, 33.5) with uv (10, 20) and corner 3
// at (131.5, 65.5) with uv (74, 52).
void MemoryImage::BltMatrix(Image* sourceImage, float x, float y, const Matrix3& matrix,
                            const Rect& clip, const Color& color, int, const Rect& srcRect,
                            bool linearBlend) {
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (!source) return;
  source->mDrawn = true;
  if (color.mAlpha == 0) return;
  // If the intersection differs from srcRect, part of it lies outside the source, and nothing is
  // drawn.
  if (srcRect.Intersection(Rect(0, 0, source->mWidth, source->mHeight)) != srcRect ||
      srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
    return;
  const float hw = srcRect.mWidth * 0.5f, hh = srcRect.mHeight * 0.5f;
  // The corners are listed top-left, top-right, bottom-left, bottom-right, the order that makes
  // two triangles as a strip; the u offset comes from bit 0 of i and the v offset from bit 1.
  const float cx[4] = {-hw, hw, -hw, hw}, cy[4] = {-hh, -hh, hh, hh};
  raster::RasterVertex v[4];
  for (int i = 0; i < 4; ++i) {
    float tx, ty;
    matrix.TransformPoint(cx[i], cy[i], &tx, &ty);
    v[i].mX = static_cast<double>(tx) + x - 0.5;
    v[i].mY = static_cast<double>(ty) + y - 0.5;
    v[i].mU = srcRect.mX + (i & 1 ? srcRect.mWidth : 0);
    v[i].mV = srcRect.mY + (i & 2 ? srcRect.mHeight : 0);
  }
  RasterizeInto(*this, source, v, 4, clip, color, srcRect, linearBlend, false);
}

void MemoryImage::BltTrianglesTex(Image* textureImage, const TexVertex (*triangles)[3],
                                  int count, const Rect& clip, const Color& color, int,
                                  float tx, float ty, bool linearBlend) {
  auto* texture = dynamic_cast<MemoryImage*>(textureImage);
  // mDrawn is set only after these checks, so a null list or a non-positive count leaves the
  // texture unmarked.
  if (!texture || !triangles || count <= 0) return;
  texture->mDrawn = true;
  if (color.mAlpha == 0) return;
  const Rect whole(0, 0, texture->mWidth, texture->mHeight);
  for (int t = 0; t < count; ++t) {
    const TexVertex* tri = triangles[t];
    // Vertex colours are used only if at least one vertex colour is nonzero.
    bool vertexColors = tri[0].mColor != 0 || tri[1].mColor != 0 || tri[2].mColor != 0;
    raster::RasterVertex v[3];
    for (int i = 0; i < 3; ++i) {
      v[i].mX = static_cast<double>(tri[i].mX) + tx;
      v[i].mY = static_cast<double>(tri[i].mY) + ty;
      // Texture coordinates arrive normalized and are scaled to texels: u = 0.5 on a 256-wide
      // texture gives 128.
      v[i].mU = static_cast<double>(tri[i].mU) * texture->mWidth;
      v[i].mV = static_cast<double>(tri[i].mV) * texture->mHeight;
      uint32_t c = tri[i].mColor;
      v[i].mA = c >> 24;
      v[i].mR = (c >> 16) & 0xFF;
      v[i].mG = (c >> 8) & 0xFF;
      v[i].mB = c & 0xFF;
    }
    // Each triangle is rasterized separately, so a self-textured draw takes a fresh copy of the
    // destination for every triangle.
    RasterizeInto(*this, texture, v, 3, clip, color, whole, linearBlend, vertexColors);
  }
}

namespace {

// A copy of srcRect of source with its columns reversed; false when the rect is not
// inside the source.
bool MirroredCopy(MemoryImage* source, const Rect& srcRect, MemoryImage* out) {
  // Unlike Blt, which clips srcRect, a rectangle reaching outside the source makes the whole
  // mirrored draw do nothing.
  if (srcRect.Intersection(Rect(0, 0, source->GetWidth(), source->GetHeight())) != srcRect ||
      srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
    return false;
  raster::SourcePixels sp(source);
  if (!sp.Bits()) return false;
  out->Create(srcRect.mWidth, srcRect.mHeight);
  uint32_t* bits = out->GetBits();
  if (!bits) return false;
  for (int y = 0; y < srcRect.mHeight; ++y) {
    const uint32_t* s = sp.Bits() + static_cast<size_t>(srcRect.mY + y) * sp.Width() + srcRect.mX;
    uint32_t* d = bits + static_cast<size_t>(y) * srcRect.mWidth;
    // Columns are reversed within the rectangle: with width 4, d[0] = s[3] and d[3] = s[0].
    for (int x = 0; x < srcRect.mWidth; ++x) d[x] = s[srcRect.mWidth - 1 - x];
  }
  // Marking the pixels changed and rescanning gives the copy alpha flags that match its pixels,
  // which Blt's additive path reads.
  out->MarkPixelsChanged();
  out->UpdateAlphaFlags();
  return true;
}

}  // namespace

void MemoryImage::BltMirror(Image* sourceImage, int x, int y, const Rect& srcRect,
                            const Color& color, int drawMode) {
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (!source) return;
  source->mDrawn = true;
  MemoryImage mirrored;
  if (!MirroredCopy(source, srcRect, &mirrored)) return;
  // The mirrored temporary is blitted whole at (x, y), with the usual clipping to the destination.
  Blt(&mirrored, x, y, Rect(0, 0, srcRect.mWidth, srcRect.mHeight), color, drawMode);
}

void MemoryImage::StretchBltMirror(Image* sourceImage, const Rect& destRect,
                                   const Rect& srcRect, const Rect& clip, const Color& color,
                                   int drawMode, bool fastStretch) {
  auto* source = dynamic_cast<MemoryImage*>(sourceImage);
  if (!source) return;
  source->mDrawn = true;
  MemoryImage mirrored;
  if (!MirroredCopy(source, srcRect, &mirrored)) return;
  // The mirrored copy starts at (0, 0), so the source rectangle passed on is its whole area.
  StretchBlt(&mirrored, destRect, Rect(0, 0, srcRect.mWidth, srcRect.mHeight), clip, color,
             drawMode, fastStretch);
}

}  // namespace Kivo
