// [SECTION] index: Layout, Device, Scene, Textures, Geometry helpers, 2D operations,
// Perspective operations
#include "engine/app/display/d3d_interface.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/graphics/draw_mode.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"

namespace Kivo {

// [SECTION] Layout

namespace {
// Returns the smallest power of two that is at least v, stopping at 1 << 29 so the shift cannot
// overflow; any v of 1 or less gives 1, and v = 300 gives 512.
int NextPow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 29)) p <<= 1;
  return p;
}
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace

// Picks a piece width for i pixels. If rounding up to a power of two wastes at most 64 texels,
// that power is used: 200 gives 256. Otherwise it halves from the power below until the leftover i
// % c is under 64 or is itself a power of two. For 300, 512 wastes 212, so c = 256 and 300 % 256 =
// 44 stops it. For 700, c goes 512 (rest 188), 256 (rest 188), then 128 (rest 60), giving 128.
int TextureWidthTableEntry(int i) {
  if (i <= 0) return 1;
  int b = NextPow2(i);
  if (b - i <= 64) return b;
  int c = b / 2;
  while (c > 1 && i % c >= 64 && !IsPow2(i % c)) c /= 2;
  return c;
}

// Writes to *outW and *outH a texture size for a wanted w by h area, kept within the device
// limits. Each side is then raised to at least the minimum. Next, the shorter side is doubled
// until the ratio of long to short side is within mMaxAspectRatio.
void ChooseTextureSize(const D3DDeviceLimits& limits, int w, int h, bool exact, int* outW,
                       int* outH) {
  auto pick = [exact](int wanted, int maximum) {
    if (wanted >= maximum) return maximum;
    // Exact requests and sides of 1024 or more round up to a power of two, capped at the maximum.
    // Smaller inexact sides use the table entry, which may be smaller than wanted, so the caller
    // tiles the image into several pieces of that size.
    if (exact || wanted >= 1024) return std::min(NextPow2(wanted), maximum);
    return TextureWidthTableEntry(wanted);
  };
  int width = std::max(pick(w, limits.mMaxTextureWidth), limits.mMinTextureWidth);
  int height = std::max(pick(h, limits.mMaxTextureHeight), limits.mMinTextureHeight);
  // Held as int64_t so aspect * height cannot overflow with large ratios such as 65536. A ratio
  // below 1 is treated as 1, which keeps the doubling loops finite.
  int64_t aspect = std::max(limits.mMaxAspectRatio, 1);
  if (height < width) {
    while (aspect * height < width) height *= 2;
  } else if (width < height) {
    while (aspect * width < height) width *= 2;
  }
  *outW = width;
  *outH = height;
}

// Splits a width by height image into a row-major grid of texture pieces. Every piece takes a base
// size, except the right column, the bottom row and the corner, which get exact sizes for the
// leftover pixels. The layout also stores the total texture bytes and UV scale factors. Texture
// handles are left 0 for the uploader to fill. Example with 1024 limits: a 300x200 image gets
// 256x256 pieces, two across and one down. The right piece is 64x256, because 44 leftover pixels
// round up to 64.
void ComputeTextureLayout(const D3DDeviceLimits& limits, int width, int height, int format,
                          TextureData* out) {
  out->mPieces.clear();
  out->mTextureBytes = 0;
  // An empty image gets no pieces, and both counts are set to 0, so loops over the grid do
  // nothing.
  if (width <= 0 || height <= 0) {
    out->mPiecesAcross = out->mPiecesDown = 0;
    return;
  }
  int pw, ph;
  ChooseTextureSize(limits, width, height, false, &pw, &ph);
  int rightW = pw, rightH = ph, bottomW = pw, bottomH = ph;
  // The right column only has to hold width % pw pixels across. Its size is chosen exactly, so it
  // rounds up to a power of two.
  if (width % pw != 0) ChooseTextureSize(limits, width % pw, ph, true, &rightW, &rightH);
  if (height % ph != 0) ChooseTextureSize(limits, pw, height % ph, true, &bottomW, &bottomH);
  int cornerW, cornerH;
  // The corner takes the right column's width and the bottom row's height. It is overwritten into
  // the grid last, so it wins over both edge assignments.
  ChooseTextureSize(limits, rightW, bottomH, true, &cornerW, &cornerH);
  out->mPieceWidth = pw;
  out->mPieceHeight = ph;
  out->mPiecesAcross = (width + pw - 1) / pw;
  out->mPiecesDown = (height + ph - 1) / ph;
  // Pieces are indexed r * mPiecesAcross + c. The at() helper and TextureData::Piece(col, row)
  // callers rely on this order.
  out->mPieces.assign(static_cast<size_t>(out->mPiecesAcross) * out->mPiecesDown,
                      TexturePiece{0, pw, ph});
  auto at = [out](int c, int r) -> TexturePiece& {
    return out->mPieces[static_cast<size_t>(r) * out->mPiecesAcross + c];
  };
  int lastC = out->mPiecesAcross - 1, lastR = out->mPiecesDown - 1;
  const bool partialW = width % pw != 0, partialH = height % ph != 0;
  if (partialW) {
    for (int r = 0; r <= lastR; ++r) at(lastC, r) = TexturePiece{0, rightW, rightH};
  }
  if (partialH) {
    for (int c = 0; c <= lastC; ++c) at(c, lastR) = TexturePiece{0, bottomW, bottomH};
  }
  if (partialW && partialH) at(lastC, lastR) = TexturePiece{0, cornerW, cornerH};
  // Bytes per texel: 4 for A8R8G8B8, 1 for Palette8, and 2 for every other format, including both
  // 16-bit ones.
  int bpp = format == kFormatA8R8G8B8 ? 4 : format == kFormatPalette8 ? 1 : 2;
  for (const TexturePiece& p : out->mPieces) out->mTextureBytes += int64_t{p.mWidth} * p.mHeight * bpp;
  // Palette8 images count 1024 extra bytes on top of their texels.
  if (format == kFormatPalette8) out->mTextureBytes += 1024;
  // The image size in piece units. For a 300-wide image with 256-wide pieces, mMaxU = 1.171875.
  // Multiplying a 0..1 image coordinate by this gives a value whose integer part is the piece
  // column, which is what DrawTexturedTriangles expects.
  out->mMaxU = static_cast<float>(width) / pw;
  out->mMaxV = static_cast<float>(height) / ph;
}

// Plain row-by-column product r = a * b. Applied to row vectors, a point goes through a first and
// then b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  }
  return r;
}

// [SECTION] Device

D3DInterface::D3DInterface(D3DHost& host) : mHost(host) {
  // The clip scratch vectors are reused for every draw. Reserving up front avoids reallocating for
  // typical polygon sizes.
  mScratchPoly.reserve(100);
  mScratchClip.reserve(100);
  // Fills mScreenMatrix and mWorldMatrix from the current size and matrices, so BaseState has
  // valid data even before Init.
  UpdateMatrices();
}

D3DInterface::~D3DInterface() { Cleanup(); }

// Binds the device to renderTarget and records the size and texture limits. It clears the target
// to opaque black and resets the perspective matrices. It returns false and sets mErrorText on any
// failure. On a failed final error check, mDevice is left null, so BeginScene and PrepareTextures
// refuse to work until Init succeeds.
bool D3DInterface::Init(GlDevice* device, uint32_t renderTarget, int width, int height) {
  mErrorText.clear();
  // Drops textures from any earlier device before the new one is stored. Cleanup deletes them only
  // while mDevice still points at the old device.
  Cleanup();
  if (!device) {
    mErrorText = "CreateDevice IID_IDirect3DHALDevice: no GL device";
    return false;
  }
  if (!device->BindRenderTarget(renderTarget)) {
    mErrorText = "Query DrawSurface: " + device->GetLastError();
    return false;
  }
  mDevice = device;
  mTarget = renderTarget;
  mWidth = width;
  mHeight = height;
  int maxSize = device->GetInfo().mMaxTextureSize;
  // If the device reports no usable maximum, the fallback limits fix all sizes at 64 with an
  // aspect ratio of 1.
  if (maxSize <= 0) {
    mLimits = D3DDeviceLimits{64, 64, 64, 64, 1, 0};
  } else {
    // Capping at 1024 keeps every piece at most 1024 texels per side, even on devices that allow
    // more.
    maxSize = std::min(maxSize, 1024);
    // GL has no minimum texture size and no aspect limit.
    mLimits = D3DDeviceLimits{1, 1, maxSize, maxSize, 65536, 0};
  }
  // Palette8 is not offered by GL. R5G6B5 would work but is not offered either: it
  // saves little on current hardware and costs the exactness of opaque blits.
  mLimits.mSupportedFormats = kFormatA8R8G8B8 | kFormatA4R4G4B4;
  // 0xFF000000 is opaque black in the ARGB layout used throughout this file.
  mDevice->ClearRenderTarget(0xFF000000u, true);
  mWorld = mProjection = mView = Matrix4{};
  // Needed here because ScreenMatrix depends on mWidth and mHeight, which were just replaced.
  UpdateMatrices();
  std::string err = mDevice->TakeErrorName();
  // Any GL error raised during setup, including the clear, fails Init as a whole.
  if (err != "GL_NO_ERROR") {
    mErrorText = "Clear: " + err;
    mDevice = nullptr;
    return false;
  }
  return true;
}

// Ends any open scene and deletes every cached texture, under the host's display lock. It then
// forgets all images and detaches from the device. After this, PrepareTextures and BeginScene
// return failure until Init runs again.
void D3DInterface::Cleanup() {
  // Flushes pending draws while the device is still attached. Only after that are its textures
  // deleted.
  EndScene();
  std::lock_guard<std::recursive_mutex> lock(mHost.GetDisplayLock());
  for (auto& [image, data] : mImages) {
    (void)image;
    if (mDevice) {
      for (TexturePiece& p : data->mPieces) mDevice->DeleteTexture(p.mTexture);
    }
  }
  // Images are not touched: some may already be gone when the display goes down.
  mImages.clear();
  mDevice = nullptr;
  mTarget = 0;
  mSceneOpen = false;
}

// Builds "call: error", keeps it in mErrorText and passes it to the host as a runtime error.
void D3DInterface::RecordError(const char* call, const std::string& errorName) {
  mErrorText = std::string(call) + ": " + errorName;
  mHost.RecordRuntimeError(mErrorText);
}

// [SECTION] Scene

bool D3DInterface::BeginScene() {
  // Drawing is refused without a device or while the host is minimized. Every draw method goes
  // through here, so all of them become no-ops in those states.
  if (!mDevice || mHost.IsMinimized()) return false;
  // Repeated calls within one scene are cheap. The render target is bound only on the first call
  // after EndScene.
  if (mSceneOpen) return true;
  if (!mDevice->BindRenderTarget(mTarget)) {
    mSceneFailed = true;
    return false;
  }
  mSceneFailed = false;
  // Each scene starts in normal blending, whatever mode the previous scene ended in.
  mBlendMode = DRAW_MODE_NORMAL;
  mSceneOpen = true;
  return true;
}

void D3DInterface::EndScene() {
  if (!mSceneOpen) return;
  // A failed flush is reported under this label. RecordError hands it to the host before the local
  // text is cleared below.
  if (mDevice && !mDevice->Flush()) RecordError("DrawPrimitive (Tri) 1", mDevice->GetLastError());
  mSceneOpen = false;
  mErrorText.clear();
}

void D3DInterface::ApplyDrawMode(int drawMode) {
  // Any mode other than DRAW_MODE_ADDITIVE falls back to normal blending.
  mBlendMode = drawMode == DRAW_MODE_ADDITIVE ? DRAW_MODE_ADDITIVE : DRAW_MODE_NORMAL;
}

// [SECTION] Textures

namespace {
// True when every pixel is opaque (alpha 255).
bool AllOpaque(const uint32_t* bits, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if ((bits[i] >> 24) != 0xFF) return false;
  }
  return true;
}
// Maps this file's format constants to GL formats. Anything other than the two 16-bit formats,
// including Palette8, uploads as 32-bit ARGB.
GlTextureFormat GlFormat(int format) {
  return format == kFormatA4R4G4B4 ? GlTextureFormat::kArgb4444
         : format == kFormatR5G6B5 ? GlTextureFormat::kRgb565
                                   : GlTextureFormat::kArgb8888;
}
}  // namespace

// Returns kFormatNone for an image without pixel data. It prefers R5G6B5 only when the device
// offers it and every pixel is opaque. The && stops the scan when R5G6B5 is not offered, which is
// the case for the formats Init sets.
int D3DInterface::ChooseFormat(MemoryImage* image) const {
  const int supported = mLimits.mSupportedFormats;
  uint32_t* bits = image->GetBits();
  if (!bits) return kFormatNone;
  int format = kFormatA8R8G8B8;
  // Opacity is taken from the pixels themselves: the image's flags may not be computed.
  if ((supported & kFormatR5G6B5) &&
      AllOpaque(bits, static_cast<size_t>(image->mWidth) * image->mHeight)) {
    format = kFormatR5G6B5;
  }
  // If 32-bit textures are not offered, A4R4G4B4 is the only fallback. Without it the image cannot
  // be drawn.
  if (format == kFormatA8R8G8B8 && !(supported & kFormatA8R8G8B8)) {
    format = (supported & kFormatA4R4G4B4) ? kFormatA4R4G4B4 : kFormatNone;
  }
  return format;
}

const TextureData* D3DInterface::GetTextureData(const MemoryImage* image) const {
  // The map is keyed by non-const pointers. The const_cast is only used for the lookup, which
  // never modifies or inserts anything.
  auto it = mImages.find(const_cast<MemoryImage*>(image));
  return it == mImages.end() ? nullptr : it->second.get();
}

bool D3DInterface::PrepareImage(MemoryImage* image) { return PrepareTextures(image) != nullptr; }

TextureData* D3DInterface::PrepareTextures(MemoryImage* image) {
  if (!image || !mDevice) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mHost.GetDisplayLock());
  // operator[] inserts an empty entry for an unseen image. That entry remains even if preparation
  // fails below, until ReleaseImage or Cleanup removes it.
  std::unique_ptr<TextureData>& slot = mImages[image];
  if (!slot) slot = std::make_unique<TextureData>();
  TextureData* data = slot.get();
  // Cache hit: the textures were uploaded for this exact size and pixel change count, so nothing
  // is redone.
  if (data->mFormat != kFormatNone && data->mWidth == image->mWidth &&
      data->mHeight == image->mHeight && data->mChangeCount == image->GetPixelChangeCount()) {
    return data;
  }
  // An image with no size or pixels yields nullptr, and so does one whose format cannot be
  // supported.
  if (image->mWidth <= 0 || image->mHeight <= 0 || !image->GetBits()) return nullptr;
  int format = ChooseFormat(image);
  if (format == kFormatNone) return nullptr;
  bool rebuilt = false;
  // The grid is rebuilt when the size or format changed or when no textures exist yet. Otherwise
  // the existing textures are kept, and only their contents are uploaded again.
  if (data->mWidth != image->mWidth || data->mHeight != image->mHeight ||
      data->mFormat != format || data->mPieces.empty() || data->mPieces[0].mTexture == 0) {
    for (TexturePiece& p : data->mPieces) mDevice->DeleteTexture(p.mTexture);
    ComputeTextureLayout(mLimits, image->mWidth, image->mHeight, format, data);
    rebuilt = true;
  }
  // Set before uploading because UploadPieces converts texels according to data->mFormat.
  data->mFormat = format;
  if (!UploadPieces(image, data, rebuilt)) {
    // Marking the format as none makes the cache check fail next time, so the next call retries
    // the upload instead of drawing half-uploaded textures.
    data->mFormat = kFormatNone;
    return nullptr;
  }
  // Size and change count are stored only after a full upload. This is what lets later calls treat
  // the entry as current.
  data->mWidth = image->mWidth;
  data->mHeight = image->mHeight;
  data->mChangeCount = image->GetPixelChangeCount();
  return data;
}

// Converts the image into each piece's texture format and uploads piece by piece, in row-major
// order. It creates textures when the grid was just rebuilt or a piece has none. On the first
// create or upload failure, it records the error and returns false, leaving the remaining pieces
// as they were.
bool D3DInterface::UploadPieces(MemoryImage* image, TextureData* data, bool rebuilt) {
  const uint32_t* bits = image->GetBits();
  const int w = image->mWidth, h = image->mHeight;
  std::vector<uint32_t> texels32;
  std::vector<uint16_t> texels16;
  for (int row = 0; row < data->mPiecesDown; ++row) {
    for (int col = 0; col < data->mPiecesAcross; ++col) {
      TexturePiece& piece = data->mPieces[static_cast<size_t>(row) * data->mPiecesAcross + col];
      // Any existing texture is deleted before a replacement is created, so the old handle is not
      // leaked.
      if (rebuilt || piece.mTexture == 0) {
        mDevice->DeleteTexture(piece.mTexture);
        piece.mTexture = mDevice->CreateTexture(piece.mWidth, piece.mHeight, GlFormat(data->mFormat));
        if (piece.mTexture == 0) {
          RecordError("CreateTexture", mDevice->GetLastError());
          return false;
        }
      }
      // The part of the image this piece holds; texels beyond it repeat its last
      // column and row so bilinear filtering at the edges sees no foreign texels.
      int x0 = col * data->mPieceWidth, y0 = row * data->mPieceHeight;
      // The real image pixels in this piece. For the 300-wide example, column 1 starts at x0 =
      // 256, so partW = min(256, 44, 64) = 44.
      int partW = std::min({data->mPieceWidth, w - x0, piece.mWidth});
      int partH = std::min({data->mPieceHeight, h - y0, piece.mHeight});
      size_t count = static_cast<size_t>(piece.mWidth) * piece.mHeight;
      bool wide = data->mFormat == kFormatA8R8G8B8;
      // The conversion buffers are shared by all pieces and resized per piece. Only the one
      // matching the format is used.
      if (wide) texels32.resize(count); else texels16.resize(count);
      for (int ty = 0; ty < piece.mHeight; ++ty) {
        const uint32_t* src = bits + static_cast<size_t>(y0 + std::min(ty, partH - 1)) * w + x0;
        for (int tx = 0; tx < piece.mWidth; ++tx) {
          uint32_t p = src[std::min(tx, partW - 1)];
          size_t at = static_cast<size_t>(ty) * piece.mWidth + tx;
          if (wide) {
            texels32[at] = p;
          } else if (data->mFormat == kFormatA4R4G4B4) {
            // Keeps the top nibble of each ARGB byte. For example, 0xFF80C040 becomes 0xF8C4.
            texels16[at] = static_cast<uint16_t>(((p >> 28) << 12) | (((p >> 20) & 0xF) << 8) |
                                                 (((p >> 12) & 0xF) << 4) | ((p >> 4) & 0xF));
          } else {
            // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. For example,
            // 0xFFFF8000 becomes 0xFC00.
            texels16[at] = static_cast<uint16_t>((((p >> 19) & 0x1F) << 11) |
                                                 (((p >> 10) & 0x3F) << 5) | ((p >> 3) & 0x1F));
          }
        }
      }
      const void* texels = wide ? static_cast<const void*>(texels32.data()) : texels16.data();
      if (!mDevice->UploadTexture(piece.mTexture, piece.mWidth, piece.mHeight,
                                  GlFormat(data->mFormat), texels)) {
        RecordError("Lock Texture", mDevice->GetLastError());
        return false;
      }
    }
  }
  return true;
}

// Deletes the image's textures, if a device is attached, and forgets the image. An image that was
// never prepared is ignored.
void D3DInterface::ReleaseImage(MemoryImage* image) {
  std::lock_guard<std::recursive_mutex> lock(mHost.GetDisplayLock());
  auto it = mImages.find(image);
  if (it == mImages.end()) return;
  if (mDevice) {
    for (TexturePiece& p : it->second->mPieces) mDevice->DeleteTexture(p.mTexture);
  }
  mImages.erase(it);
}

// Copies texture contents back into the image's own pixels. It refuses unless the cached textures
// match the image's current size and change count, since otherwise the two would disagree. Only
// the real image area of each piece is written; padding texels are skipped.
bool D3DInterface::ReadBackImage(MemoryImage* image) {
  if (!image || !mDevice) return false;
  std::lock_guard<std::recursive_mutex> lock(mHost.GetDisplayLock());
  auto it = mImages.find(image);
  if (it == mImages.end()) return false;
  TextureData& data = *it->second;
  // Stale or failed entries are refused, so the image keeps its own pixels.
  if (data.mFormat == kFormatNone || data.mChangeCount != image->GetPixelChangeCount() ||
      data.mWidth != image->mWidth || data.mHeight != image->mHeight) {
    return false;
  }
  uint32_t* bits = image->GetBits();
  if (!bits) return false;
  std::vector<uint32_t> texels;
  for (int row = 0; row < data.mPiecesDown; ++row) {
    for (int col = 0; col < data.mPiecesAcross; ++col) {
      const TexturePiece& piece = data.Piece(col, row);
      if (!mDevice->ReadTexture(piece.mTexture, piece.mWidth, piece.mHeight, &texels)) {
        RecordError("Lock Texture", mDevice->GetLastError());
        return false;
      }
      int x0 = col * data.mPieceWidth, y0 = row * data.mPieceHeight;
      // The same part-size rule as UploadPieces, so texels repeated past the image edge are never
      // copied back.
      int partW = std::min({data.mPieceWidth, data.mWidth - x0, piece.mWidth});
      int partH = std::min({data.mPieceHeight, data.mHeight - y0, piece.mHeight});
      for (int y = 0; y < partH; ++y) {
        for (int x = 0; x < partW; ++x) {
          uint32_t p = texels[static_cast<size_t>(y) * piece.mWidth + x];
          if (data.mFormat == kFormatR5G6B5) {
            p = 0xFF000000u | (p & 0x00F8FCF8u);  // channel bits at the top of each byte
          } else if (data.mFormat == kFormatA4R4G4B4) {
            p = (p & 0xFF000000u) | (p & 0x00F0F0F0u);  // colour nibble n as n * 16
          }
          // Indexed with data.mWidth, which the check above made equal to the image width.
          bits[static_cast<size_t>(y0 + y) * data.mWidth + x0 + x] = p;
        }
      }
    }
  }
  return true;
}

// [SECTION] Geometry helpers

namespace {

// Screen-space ortho for row vectors: px with integer pixel centres to clip space,
// y down on screen = clip y up.
Matrix4 ScreenMatrix(int width, int height) {
  Matrix4 m;
  // With width 800, x = 0 maps to clip -1 and x = 800 maps to +1. With height 600, y = 0 maps to
  // +1 and y = 600 maps to -1. max(…, 1) avoids dividing by zero before Init sets a size.
  m.m[0][0] = 2.0f / std::max(width, 1);
  m.m[1][1] = -2.0f / std::max(height, 1);
  m.m[3][0] = -1.0f;
  m.m[3][1] = 1.0f;
  return m;
}

// Only the first texture coordinates are set. mU2 and mV2 keep GlVertex's defaults unless the
// caller sets them.
GlVertex MakeVertex(float x, float y, float z, uint32_t color, float u, float v) {
  GlVertex out;
  out.mX = x;
  out.mY = y;
  out.mZ = z;
  out.mColor = color;
  out.mU = u;
  out.mV = v;
  return out;
}

// Interpolates each 8-bit channel separately, rounding down and clamping to 0..255. For example,
// 0xFF000000 to 0xFF0000FF at t = 0.5 gives 0xFF00007F.
uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
  // Equal colours return unchanged, so a solid-coloured polygon stays exact through any number of
  // clip steps.
  if (a == b) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    int c = static_cast<int>(std::floor(ca + (cb - ca) * t));
    out |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
  }
  return out;
}

// Every attribute is interpolated, including the second texture's coordinates, so clipping keeps
// both textures aligned.
GlVertex Lerp(const GlVertex& a, const GlVertex& b, float t) {
  GlVertex r;
  r.mX = a.mX + (b.mX - a.mX) * t;
  r.mY = a.mY + (b.mY - a.mY) * t;
  r.mZ = a.mZ + (b.mZ - a.mZ) * t;
  r.mU = a.mU + (b.mU - a.mU) * t;
  r.mV = a.mV + (b.mV - a.mV) * t;
  r.mU2 = a.mU2 + (b.mU2 - a.mU2) * t;
  r.mV2 = a.mV2 + (b.mV2 - a.mV2) * t;
  r.mColor = LerpColor(a.mColor, b.mColor, t);
  return r;
}

// Selects which value ClipEdge tests: 0 for x, 1 for y, 2 for u, and any other value for v.
float Component(const GlVertex& v, int which) {
  switch (which) {
    case 0: return v.mX;
    case 1: return v.mY;
    case 2: return v.mU;
    default: return v.mV;
  }
}

// Removes corners equal to the one before them (cyclically). Clipping through a corner
// of the clip square yields such repeats, and a fan over them holds zero-area triangles:
// with those in the batch, whole piece polygons were seen missing from the frame
// (a quad's diagonal passing exactly through a texture piece's corner).
void DropRepeatedCorners(std::vector<GlVertex>& poly) {
  // Vertices are compared by position only. A repeat with different colour or UV is still dropped.
  auto same = [](const GlVertex& a, const GlVertex& b) {
    return a.mX == b.mX && a.mY == b.mY && a.mZ == b.mZ;
  };
  size_t kept = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    if (kept > 0 && same(poly[kept - 1], poly[i])) continue;
    poly[kept++] = poly[i];
  }
  while (kept > 1 && same(poly[kept - 1], poly[0])) --kept;
  poly.resize(kept);
}

// Keeps the part of the polygon where component `which` is >= bound (keepAbove) or
// <= bound, inserting interpolated vertices where edges cross.
void ClipEdge(std::vector<GlVertex>& poly, std::vector<GlVertex>& scratch, int which,
              float bound, bool keepAbove) {
  // A single step of Sutherland–Hodgman clipping. The result goes back into poly, with scratch as
  // the work buffer. The output may have fewer than 3 vertices, so callers check the size before
  // drawing or clipping further.
  scratch.clear();
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const GlVertex& a = poly[i];
    const GlVertex& b = poly[(i + 1) % n];
    float ca = Component(a, which), cb = Component(b, which);
    bool inA = keepAbove ? ca >= bound : ca <= bound;
    bool inB = keepAbove ? cb >= bound : cb <= bound;
    if (inA) scratch.push_back(a);
    // The divisor cannot be zero: a crossing means one endpoint is inside and the other outside,
    // so ca and cb differ.
    if (inA != inB) scratch.push_back(Lerp(a, b, (bound - ca) / (cb - ca)));
  }
  DropRepeatedCorners(scratch);
  poly.swap(scratch);
}

// The clip rectangle covers whole pixels: with pixel centres on integer coordinates its
// edges lie half a pixel before left/top and before right/bottom, so no pixel centre
// ever falls on a clip edge (GL's fill rule would then decide).
void ClipToRect(std::vector<GlVertex>& poly, std::vector<GlVertex>& scratch, const Rect& clip) {
  // For clip (10, 20, 100, 50), the kept area is x from 9.5 to 109.5 and y from 19.5 to 69.5.
  const float left = clip.mX - 0.5f, top = clip.mY - 0.5f;
  const float right = left + clip.mWidth, bottom = top + clip.mHeight;
  ClipEdge(poly, scratch, 0, left, true);
  // Clipping stops once the polygon has fewer than 3 vertices, because nothing drawable remains.
  if (poly.size() >= 3) ClipEdge(poly, scratch, 1, top, true);
  if (poly.size() >= 3) ClipEdge(poly, scratch, 0, right, false);
  if (poly.size() >= 3) ClipEdge(poly, scratch, 1, bottom, false);
}

// Uses the same half-pixel bounds as ClipToRect, with inclusive edges. A vertex exactly on the
// edge counts as inside and does not trigger clipping.
bool Outside(const GlVertex& v, const Rect& clip) {
  return v.mX < clip.mX - 0.5f || v.mX > clip.mX + clip.mWidth - 0.5f ||
         v.mY < clip.mY - 0.5f || v.mY > clip.mY + clip.mHeight - 0.5f;
}

}  // namespace

void D3DInterface::UpdateMatrices() {
  const Matrix4 screen = ScreenMatrix(mWidth, mHeight);
  // With row vectors this applies world, then view, then projection.
  const Matrix4 world = Multiply(Multiply(mWorld, mView), mProjection);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Both matrices are flattened row by row into float arrays, which BaseState copies into the
      // draw state.
      mScreenMatrix[i * 4 + j] = screen.m[i][j];
      mWorldMatrix[i * 4 + j] = world.m[i][j];
    }
  }
}

// The draw state starts from the perspective matrix when world is true and from the screen matrix
// otherwise, with the blend mode last set by ApplyDrawMode.
GlDrawState D3DInterface::BaseState(bool world) const {
  GlDrawState s;
  std::memcpy(s.mMatrix, world ? mWorldMatrix : mScreenMatrix, sizeof(s.mMatrix));
  s.mBlend = mBlendMode == DRAW_MODE_ADDITIVE ? GlBlend::kAdditive : GlBlend::kNormal;
  return s;
}

// Only MemoryImage instances can be drawn. Others, a scene that cannot begin, or a failed upload
// all give nullptr, and every caller then draws nothing. *memory is set even when the result is
// nullptr.
const TextureData* D3DInterface::Prepared(Image* image, MemoryImage** memory) {
  *memory = dynamic_cast<MemoryImage*>(image);
  if (!*memory || !BeginScene()) return nullptr;
  return PrepareTextures(*memory);
}

void D3DInterface::Send(const GlDrawState& state, int primitive, const GlVertex* v, int count,
                        const char* call) {
  (void)call;
  mDevice->Draw(state, static_cast<GlPrimitive>(primitive), v, count);
}

// Draws srcRect of the image through matrix, split along texture-piece borders. Each part is
// transformed as a quad, and (addX, addY) is added afterwards in screen space. With fromCentre,
// coordinates are taken relative to the source rectangle's centre instead of its top-left corner.
// A quad is clipped to *clip only when one of its corners lies outside it.
void D3DInterface::DrawPartsTransformed(MemoryImage* image, const TextureData& data,
                                        const Rect& srcRect, const Matrix3& matrix, float addX,
                                        float addY, bool fromCentre, const Rect* clip,
                                        uint32_t color, const char* call) {
  // The source is first limited to the image, so the piece lookups below never index outside the
  // grid.
  Rect src = srcRect.Intersection(Rect(0, 0, image->mWidth, image->mHeight));
  if (src.mWidth <= 0 || src.mHeight <= 0) return;
  GlDrawState state = BaseState(false);
  // Modulating by opaque white changes nothing: skip the per-pixel multiply then.
  state.mCombine = color == 0xFFFFFFFFu ? GlCombine::kTexelOnly : GlCombine::kTexture;
  const float originX = src.mX + (fromCentre ? src.mWidth / 2.0f : 0.0f);
  const float originY = src.mY + (fromCentre ? src.mHeight / 2.0f : 0.0f);
  std::vector<GlVertex>& poly = mScratchPoly;
  // Walks the source rectangle in spans that end at piece borders. With 256-wide pieces and source
  // x 200 to 300, the spans are 200..256 in column 0 and 256..300 in column 1.
  for (int y = src.mY; y < src.mY + src.mHeight;) {
    int row = y / data.mPieceHeight;
    int yEnd = std::min(src.mY + src.mHeight, (row + 1) * data.mPieceHeight);
    for (int x = src.mX; x < src.mX + src.mWidth;) {
      int col = x / data.mPieceWidth;
      int xEnd = std::min(src.mX + src.mWidth, (col + 1) * data.mPieceWidth);
      const TexturePiece& piece = data.Piece(col, row);
      float lx0 = static_cast<float>(x - col * data.mPieceWidth);
      float ly0 = static_cast<float>(y - row * data.mPieceHeight);
      // The span is limited to the piece's own texture size, which matters for the smaller right
      // and bottom pieces.
      float lx1 = std::min<float>(lx0 + (xEnd - x), static_cast<float>(piece.mWidth));
      float ly1 = std::min<float>(ly0 + (yEnd - y), static_cast<float>(piece.mHeight));
      // The UVs are relative to the piece's texture. A 44-pixel span in a 64-wide right piece
      // gives u from 0 to 0.6875.
      float u0 = lx0 / piece.mWidth, u1 = lx1 / piece.mWidth;
      float v0 = ly0 / piece.mHeight, v1 = ly1 / piece.mHeight;
      // Positions are measured from the origin, so the matrix rotates or scales about that point.
      float px0 = x - originX, px1 = x - originX + (lx1 - lx0);
      float py0 = y - originY, py1 = y - originY + (ly1 - ly0);
      const float cx[4] = {px0, px1, px1, px0}, cy[4] = {py0, py0, py1, py1};
      const float cu[4] = {u0, u1, u1, u0}, cv[4] = {v0, v0, v1, v1};
      GlVertex quad[4];  // top-left, top-right, bottom-right, bottom-left
      bool anyOutside = false;
      for (int k = 0; k < 4; ++k) {
        float tx, ty;
        matrix.TransformPoint(cx[k], cy[k], &tx, &ty);
        quad[k] = MakeVertex(tx + addX, ty + addY, 0, color, cu[k], cv[k]);
        // Without a clip rectangle, no quad is ever clipped.
        if (clip && Outside(quad[k], *clip)) anyOutside = true;
      }
      state.mTexture0 = piece.mTexture;
      // The clipped polygon stays convex, so a fan over it covers it exactly.
      if (anyOutside) {
        poly.assign(quad, quad + 4);
        ClipToRect(poly, mScratchClip, *clip);
        if (poly.size() >= 3) {
          Send(state, static_cast<int>(GlPrimitive::kTriangleFan), poly.data(),
               static_cast<int>(poly.size()), call);
        }
      } else {
        // A strip needs the order TL, TR, BL, BR, so the last two corners of the quad are swapped.
        GlVertex strip[4] = {quad[0], quad[1], quad[3], quad[2]};
        Send(state, static_cast<int>(GlPrimitive::kTriangleStrip), strip, 4, call);
      }
      x = xEnd;
    }
    y = yEnd;
  }
}

// Draws triangles whose u and v are in piece units, with the integer part naming the column or
// row. Each triangle is cut against every piece it overlaps, and its UVs are rebased into that
// piece's 0..1 range. The result is drawn as a fan with that piece's texture, clipped to *clip
// when given. A single-piece image skips the cutting.
void D3DInterface::DrawTexturedTriangles(const TextureData& data, const GlDrawState& base,
                                         std::vector<GlVertex>& tris, const Rect* clip,
                                         const char* call) {
  GlDrawState state = base;
  std::vector<GlVertex>& poly = mScratchPoly;
  std::vector<GlVertex>& scratch = mScratchClip;
  // emit captures state by reference, so it draws with whichever texture was stored in
  // state.mTexture0 just before.
  auto emit = [&](std::vector<GlVertex>& p) {
    if (clip) {
      bool outside = false;
      for (const GlVertex& v : p) outside = outside || Outside(v, *clip);
      if (outside) ClipToRect(p, scratch, *clip);
    }
    if (p.size() >= 3) {
      Send(state, static_cast<int>(GlPrimitive::kTriangleFan), p.data(),
           static_cast<int>(p.size()), call);
    }
  };
  // A single piece needs no cutting. Without a clip, the whole list goes out in one draw.
  if (data.mPiecesAcross == 1 && data.mPiecesDown == 1) {
    state.mTexture0 = data.mPieces[0].mTexture;
    if (!clip) {
      Send(state, static_cast<int>(GlPrimitive::kTriangleList), tris.data(),
           static_cast<int>(tris.size()), call);
      return;
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      poly.assign(tris.begin() + t, tris.begin() + t + 3);
      emit(poly);
    }
    return;
  }
  // The pieces a triangle may touch are found from its UV bounding box, clamped to the grid.
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    float minU = tris[t].mU, maxU = minU, minV = tris[t].mV, maxV = minV;
    for (size_t k = 1; k < 3; ++k) {
      minU = std::min(minU, tris[t + k].mU);
      maxU = std::max(maxU, tris[t + k].mU);
      minV = std::min(minV, tris[t + k].mV);
      maxV = std::max(maxV, tris[t + k].mV);
    }
    int c0 = std::clamp(static_cast<int>(std::floor(minU)), 0, data.mPiecesAcross - 1);
    // ceil minus 1 keeps a triangle that ends exactly on a border out of the next piece. maxU =
    // 1.0 gives c1 = 0, while maxU = 1.17 gives c1 = 1.
    int c1 = std::clamp(static_cast<int>(std::ceil(maxU)) - 1, c0, data.mPiecesAcross - 1);
    int r0 = std::clamp(static_cast<int>(std::floor(minV)), 0, data.mPiecesDown - 1);
    int r1 = std::clamp(static_cast<int>(std::ceil(maxV)) - 1, r0, data.mPiecesDown - 1);
    for (int i = r0; i <= r1; ++i) {
      for (int j = c0; j <= c1; ++j) {
        const TexturePiece& piece = data.Piece(j, i);
        // The last column's texture may be narrower than the nominal piece width, so its UVs are
        // stretched. With 256-wide pieces and a 64-wide last piece, su = 4, and u = 1.171875 maps
        // to (0.171875) * 4 = 0.6875.
        float su = j == data.mPiecesAcross - 1 ? static_cast<float>(data.mPieceWidth) / piece.mWidth : 1.0f;
        float sv = i == data.mPiecesDown - 1 ? static_cast<float>(data.mPieceHeight) / piece.mHeight : 1.0f;
        poly.assign(tris.begin() + t, tris.begin() + t + 3);
        for (GlVertex& v : poly) {
          v.mU = (v.mU - j) * su;
          v.mV = (v.mV - i) * sv;
        }
        // Keeps only the part of the triangle whose rebased u and v lie within 0..1, which is the
        // part this piece covers.
        ClipEdge(poly, scratch, 2, 0.0f, true);
        if (poly.size() >= 3) ClipEdge(poly, scratch, 2, 1.0f, false);
        if (poly.size() >= 3) ClipEdge(poly, scratch, 3, 0.0f, true);
        if (poly.size() >= 3) ClipEdge(poly, scratch, 3, 1.0f, false);
        if (poly.size() < 3) continue;
        state.mTexture0 = piece.mTexture;
        emit(poly);
      }
    }
  }
}

// [SECTION] 2D operations

void D3DInterface::Blt(Image* image, float x, float y, const Rect& srcRect, const Color& color,
                       int drawMode) {
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  // The -0.5 shift moves the quad's corners to pixel edges, as in ClipToRect. No clip is applied.
  DrawPartsTransformed(memory, *data, srcRect, Matrix3{}, x - 0.5f, y - 0.5f, false, nullptr,
                       color.ToInt(), "DrawPrimitive (Tri) 1");
}

void D3DInterface::BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clip,
                        const Color& color, int drawMode) {
  float right = x + srcRect.mWidth, bottom = y + srcRect.mHeight;
  float cr = static_cast<float>(clip.mX + clip.mWidth);
  float cb = static_cast<float>(clip.mY + clip.mHeight);
  // A source rectangle placed fully inside the clip takes the unclipped Blt path.
  if (x >= clip.mX && y >= clip.mY && right <= cr && bottom <= cb) {
    Blt(image, x, y, srcRect, color, drawMode);
    return;
  }
  // A rectangle placed fully outside the clip draws nothing, and the image is not prepared.
  if (x >= cr || y >= cb || right <= clip.mX || bottom <= clip.mY) return;
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  Matrix3 m;
  m.Translate(x, y);
  DrawPartsTransformed(memory, *data, srcRect, m, -0.5f, -0.5f, false, &clip, color.ToInt(),
                       "DrawPrimitive (Tri) 2");
}

void D3DInterface::BltMirror(Image* image, float x, float y, const Rect& srcRect,
                             const Color& color, int drawMode) {
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  // Taken in the order written, these steps move the source left by its width, flip x, then place
  // it at (x, y). A source column at px therefore lands at x + width - px.
  Matrix3 m;
  m.Translate(static_cast<float>(-srcRect.mWidth), 0);
  m.Scale(-1, 1);
  m.Translate(x, y);
  DrawPartsTransformed(memory, *data, srcRect, m, -0.5f, -0.5f, false, nullptr, color.ToInt(),
                       "DrawPrimitive (Tri) 2");
}

void D3DInterface::StretchBlt(Image* image, const Rect& destRect, const Rect& srcRect,
                              const Rect& clip, const Color& color, int drawMode) {
  // A zero-sized source would make the scale factors below divide by zero.
  if (srcRect.mWidth <= 0 || srcRect.mHeight <= 0) return;
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  Matrix3 m;
  m.Scale(static_cast<float>(destRect.mWidth) / srcRect.mWidth,
          static_cast<float>(destRect.mHeight) / srcRect.mHeight);
  m.Translate(static_cast<float>(destRect.mX), static_cast<float>(destRect.mY));
  DrawPartsTransformed(memory, *data, srcRect, m, -0.5f, -0.5f, false, &clip, color.ToInt(),
                       "DrawPrimitive (Tri) 2");
}

void D3DInterface::StretchBltMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                                    const Rect& clip, const Color& color, int drawMode) {
  if (srcRect.mWidth <= 0 || srcRect.mHeight <= 0) return;
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  Matrix3 m;
  // Same flip as BltMirror, with the horizontal scale folded into the negative factor.
  m.Translate(static_cast<float>(-srcRect.mWidth), 0);
  m.Scale(-static_cast<float>(destRect.mWidth) / srcRect.mWidth,
          static_cast<float>(destRect.mHeight) / srcRect.mHeight);
  m.Translate(static_cast<float>(destRect.mX), static_cast<float>(destRect.mY));
  DrawPartsTransformed(memory, *data, srcRect, m, -0.5f, -0.5f, false, &clip, color.ToInt(),
                       "DrawPrimitive (Tri) 2");
}

void D3DInterface::BltRotated(Image* image, float x, float y, const Rect& srcRect,
                              const Rect& clip, const Color& color, int drawMode, double angle,
                              float centerX, float centerY) {
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  // The image turns about (centerX, centerY), measured from the source's top-left corner. That
  // point then lands at (x + centerX, y + centerY).
  Matrix3 m;
  m.Translate(-centerX, -centerY);
  m.Rotate(static_cast<float>(angle));
  m.Translate(centerX + x, centerY + y);
  DrawPartsTransformed(memory, *data, srcRect, m, -0.5f, -0.5f, false, &clip, color.ToInt(),
                       "DrawPrimitive (Tri) 3");
}

void D3DInterface::BltMatrix(Image* image, float x, float y, const Matrix3& matrix,
                             const Rect& clip, const Color& color, int drawMode,
                             const Rect& srcRect) {
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  // fromCentre is true here, so the matrix acts about the source centre. (x, y) are then added
  // unshifted, without the -0.5 used by the other blits.
  DrawPartsTransformed(memory, *data, srcRect, matrix, x, y, true, &clip, color.ToInt(),
                       "DrawPrimitive (Tri) 4");
}

void D3DInterface::BltTrianglesTex(Image* image, const TexVertex (*triangles)[3], int count,
                                   const Rect& clip, const Color& color, int drawMode, float tx,
                                   float ty) {
  if (!triangles || count <= 0) return;
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  ApplyDrawMode(drawMode);
  std::vector<GlVertex>& tris = mScratchTriangles;
  tris.clear();
  tris.reserve(static_cast<size_t>(count) * 3);
  for (int t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      const TexVertex& v = triangles[t][k];
      // A vertex colour of 0 means the call's colour is used. UVs are scaled from 0..1 image space
      // into the piece units DrawTexturedTriangles expects.
      tris.push_back(MakeVertex(v.mX + tx, v.mY + ty, 0, v.mColor ? v.mColor : color.ToInt(),
                                v.mU * data->mMaxU, v.mV * data->mMaxV));
    }
  }
  GlDrawState state = BaseState(false);
  state.mCombine = GlCombine::kTexture;
  DrawTexturedTriangles(*data, state, tris, &clip, "DrawPrimitive (TriList)");
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, int drawMode) {
  if (rect.mWidth <= 0 || rect.mHeight <= 0 || !BeginScene()) return;
  ApplyDrawMode(drawMode);
  // The -0.5 shift puts the corners on pixel edges. Rect (10, 20, 5, 3) covers 9.5 to 14.5 in x
  // and 19.5 to 22.5 in y.
  float x0 = rect.mX - 0.5f, y0 = rect.mY - 0.5f;
  float x1 = x0 + rect.mWidth, y1 = y0 + rect.mHeight;
  uint32_t c = color.ToInt();
  // The strip order is TL, TR, BL, BR.
  GlVertex strip[4] = {MakeVertex(x0, y0, 0, c, 0, 0), MakeVertex(x1, y0, 0, c, 0, 0),
                       MakeVertex(x0, y1, 0, c, 0, 0), MakeVertex(x1, y1, 0, c, 0, 0)};
  Send(BaseState(false), static_cast<int>(GlPrimitive::kTriangleStrip), strip, 4,
       "DrawPrimitive (Rect)");
}

void D3DInterface::DrawLine(float x1, float y1, float x2, float y2, const Color& color,
                            int drawMode) {
  if (!BeginScene()) return;
  ApplyDrawMode(drawMode);
  uint32_t c = color.ToInt();
  // The third vertex adds a short segment half a pixel past (x2, y2), so the strip carries on
  // beyond the end point instead of stopping on it.
  GlVertex line[3] = {MakeVertex(x1, y1, 0, c, 0, 0), MakeVertex(x2, y2, 0, c, 0, 0),
                      MakeVertex(x2 + 0.5f, y2 + 0.5f, 0, c, 0, 0)};
  Send(BaseState(false), static_cast<int>(GlPrimitive::kLineStrip), line, 3,
       "DrawPrimitive (Line)");
}

bool D3DInterface::FillPolygon3D(const FPoint* points, int count, const Rect* clip,
                                 const Color& color, int drawMode, float tx, float ty) {
  // Draws the points as one fan in a single colour, so the result matches the outline only for
  // convex polygons. The return value is false only for bad input or when no scene can begin. A
  // polygon clipped away entirely still returns true.
  if (!points || count < 3) return false;
  if (!BeginScene()) return false;
  ApplyDrawMode(drawMode);
  std::vector<GlVertex>& poly = mScratchPoly;
  poly.clear();
  poly.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    poly.push_back(MakeVertex(points[i].mX + tx, points[i].mY + ty, 0, color.ToInt(), 0, 0));
  }
  if (clip) ClipToRect(poly, mScratchClip, *clip);
  if (poly.size() >= 3) {
    Send(BaseState(false), static_cast<int>(GlPrimitive::kTriangleFan), poly.data(),
         static_cast<int>(poly.size()), "DrawPrimitive (FillPoly)");
  }
  return true;
}

// [SECTION] Perspective operations

void D3DInterface::SetPerspective(const Matrix4& world, const Matrix4& projection,
                                  const Matrix4& view) {
  // Only one earlier set is saved. A second SetPerspective before ResetPerspective overwrites it,
  // and the first set cannot be restored.
  mSavedWorld = mWorld;
  mSavedProjection = mProjection;
  mSavedView = mView;
  mWorld = world;
  mProjection = projection;
  mView = view;
  UpdateMatrices();
}

void D3DInterface::ResetPerspective() {
  // Restores the set saved by the last SetPerspective. Calling it again restores the same set.
  mWorld = mSavedWorld;
  mProjection = mSavedProjection;
  mView = mSavedView;
  UpdateMatrices();
}

void D3DInterface::FillRectPerspective(const Rect& rect, const Color& color, int drawMode) {
  if (rect.mWidth <= 0 || rect.mHeight <= 0 || !BeginScene()) return;
  ApplyDrawMode(drawMode);
  // Converts a screen rectangle to centre-origin coordinates with y up. With an 800x600 target,
  // rect (100, 50, 20, 10) gives x from -300.5 to -280.5 and y from 239.5 to 249.5.
  float x0 = rect.mX - mWidth / 2.0f - 0.5f, x1 = x0 + rect.mWidth;
  float y0 = mHeight / 2.0f - rect.mY - rect.mHeight - 0.5f, y1 = y0 + rect.mHeight;
  uint32_t c = color.ToInt();
  GlVertex strip[4] = {MakeVertex(x0, y0, 0, c, 0, 0), MakeVertex(x1, y0, 0, c, 0, 0),
                       MakeVertex(x0, y1, 0, c, 0, 0), MakeVertex(x1, y1, 0, c, 0, 0)};
  Send(BaseState(true), static_cast<int>(GlPrimitive::kTriangleStrip), strip, 4,
       "DrawPrimitive3D (Rect)");
}

void D3DInterface::DrawPerspective(Image* image, Image* second, const Vertex3D* vertices,
                                   int triangleCount, const Color& color, int drawMode,
                                   float tx, float ty, bool wrap) {
  if (!vertices || triangleCount <= 0) return;
  MemoryImage* memory = nullptr;
  const TextureData* data = Prepared(image, &memory);
  if (!data) return;
  MemoryImage* secondMemory = nullptr;
  const TextureData* secondData = nullptr;
  // When a second image is given but cannot be prepared, nothing is drawn at all.
  if (second) {
    secondData = Prepared(second, &secondMemory);
    if (!secondData) return;
  }
  ApplyDrawMode(drawMode);
  const float halfW = mWidth / 2.0f, halfH = mHeight / 2.0f;
  std::vector<GlVertex>& tris = mScratchTriangles;
  tris.clear();
  tris.reserve(static_cast<size_t>(triangleCount) * 3);
  for (int t = 0; t < triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const Vertex3D& v = vertices[t + k];
      // Positions are shifted by half the target size, then by (tx, ty) and the half-pixel offset.
      // The first UV pair is scaled into piece units, and a vertex colour of 0 takes the call's
      // colour.
      GlVertex out = MakeVertex(v.mX - halfW + tx - 0.5f, v.mY + halfH + ty - 0.5f, v.mZ,
                                v.mColor ? v.mColor : color.ToInt(), v.mU * data->mMaxU,
                                v.mV * data->mMaxV);
      // The second UVs are passed through unscaled.
      out.mU2 = v.mU2;
      out.mV2 = v.mV2;
      tris.push_back(out);
    }
  }
  GlDrawState state = BaseState(true);
  state.mCombine = GlCombine::kTexture;
  // mWrap0 follows the caller's wrap flag, while the second texture always wraps.
  state.mWrap0 = wrap;
  if (secondData) {
    state.mCombine = GlCombine::kTwoTextures;
    // Only the second image's first piece is bound as the second texture.
    state.mTexture1 = secondData->mPieces[0].mTexture;
    state.mWrap1 = true;
  }
  DrawTexturedTriangles(*data, state, tris, nullptr,
                        secondData ? "SetTexture2 0" : "DrawPrimitive (Tri) 1");
}

void D3DInterface::DrawTrianglesPerspective(Image* image, const Vertex3D* vertices,
                                            int triangleCount, const Color& color,
                                            int drawMode, float tx, float ty) {
  // The same as DrawTrianglesOffsetPerspective, except the first texture does not wrap.
  DrawPerspective(image, nullptr, vertices, triangleCount, color, drawMode, tx, ty, false);
}

void D3DInterface::DrawTrianglesOffsetPerspective(Image* image, const Vertex3D* vertices,
                                                  int triangleCount, const Color& color,
                                                  int drawMode, float tx, float ty) {
  // The wrap flag is the only difference from DrawTrianglesPerspective.
  DrawPerspective(image, nullptr, vertices, triangleCount, color, drawMode, tx, ty, true);
}

void D3DInterface::DrawTrianglesTwoTexturesPerspective(Image* image, Image* second,
                                                       const Vertex3D* vertices,
                                                       int triangleCount, const Color& color,
                                                       int drawMode, float tx, float ty) {
  // Without a second image this draws nothing, rather than falling back to one texture.
  if (!second) return;
  DrawPerspective(image, second, vertices, triangleCount, color, drawMode, tx, ty, false);
}

}  // namespace Kivo
