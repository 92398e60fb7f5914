// D3DInterface: the 3D renderer. Runs on OpenGL through GlDevice
// (engine/platform/gl/gl_device.h); the name stays that of the accelerated path it
// stands for. Images become textures cut into pieces the device accepts; blits become
// textured quads, fills and lines untextured primitives, and the perspective operations
// world-space triangles through the world, view and projection transforms.
//
// Coordinates: screen vertices in px of the draw buffer with pixel centres on integer
// coordinates (hence the -0.5 offsets of the blits); matrices are row-major for row
// vectors (v * M), left-handed, clip depth 0..1.
//
// Ownership: the device, the render target and the host are not owned. Texture data
// of every prepared image is owned here (the image set) and is released by
// ReleaseImage, which the image's host must call before the image is destroyed.
// Threads: drawing on the main thread; PrepareImage/ReleaseImage take the display lock
// (the host's) so images of the loading thread may come and go.
// Errors: failing GL work is recorded as "call name: GL error name" through the host
// (RecordRuntimeError) and drawing continues; nothing throws.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/graphics/matrix3.h"
#include "engine/base/rect.h"
#include "engine/graphics/tex_vertex.h"

namespace Kivo {

class GlDevice;
class Image;
class MemoryImage;
struct GlVertex;
struct GlDrawState;

// Texture format codes, also the bits of the supported-format set.
enum D3DTextureFormat {
  kFormatNone = 0,
  kFormatA8R8G8B8 = 1,
  kFormatA4R4G4B4 = 2,
  kFormatR5G6B5 = 4,
  kFormatPalette8 = 8,
};

// What the device accepts. Defaults are the limits before a device exists.
struct D3DDeviceLimits {
  int mMinTextureWidth = 64, mMinTextureHeight = 64;   // px
  int mMaxTextureWidth = 64, mMaxTextureHeight = 64;   // px
  int mMaxAspectRatio = 1;
  int mSupportedFormats = 0;  // D3DTextureFormat bits
};

// Texture size for a wanted size w x h (px). exact: the next power of two instead of
// the table that keeps the last piece small.
void ChooseTextureSize(const D3DDeviceLimits& limits, int w, int h, bool exact, int* outW,
                       int* outH);
// The width table entry for 0..1023 (the power of two used for a wanted width).
int TextureWidthTableEntry(int w);

struct TexturePiece {
  uint32_t mTexture = 0;  // GL texture id, 0 = not created
  int mWidth = 0;         // texture size, px
  int mHeight = 0;
};

// The textures of one image.
struct TextureData {
  std::vector<TexturePiece> mPieces;  // row by row, left to right
  int mPiecesAcross = 0, mPiecesDown = 0;
  int mPieceWidth = 0, mPieceHeight = 0;  // texture size of the full pieces, px
  int mFormat = kFormatNone;              // 0 after a failure (retried at the next use)
  int mWidth = 0, mHeight = 0;            // image size at the last upload
  int mChangeCount = -1;                  // image change counter at the last upload
  float mMaxU = 0, mMaxV = 0;             // image size / piece size
  int64_t mTextureBytes = 0;

  const TexturePiece& Piece(int column, int row) const {
    return mPieces[static_cast<size_t>(row) * mPiecesAcross + column];
  }
};

// Fills sizes and piece grid (textures not created) for a W x H image.
void ComputeTextureLayout(const D3DDeviceLimits& limits, int width, int height, int format,
                          TextureData* out);

// What the renderer needs from the display that owns it.
class D3DHost {
 public:
  virtual ~D3DHost() = default;
  // No scene begins while this is true.
  virtual bool IsMinimized() const { return false; }
  // Called with "call name: error name" for every failing GL call.
  virtual void RecordRuntimeError(const std::string& text) { (void)text; }
  // The display lock guarding the image set.
  virtual std::recursive_mutex& GetDisplayLock() = 0;
};

class D3DInterface {
 public:
  // host: not owned, must outlive the renderer.
  explicit D3DInterface(D3DHost& host);
  ~D3DInterface();
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  // [SECTION] Device
  // device and renderTarget (the draw buffer, width x height px): not owned. Reads the
  // limits, clears the target to opaque black. False with GetErrorText() on failure.
  bool Init(GlDevice* device, uint32_t renderTarget, int width, int height);
  // Ends an open scene, releases every image's textures and forgets the device.
  void Cleanup();
  bool IsInitialized() const { return mDevice != nullptr; }
  const D3DDeviceLimits& GetLimits() const { return mLimits; }
  // Replaces the limits (tests of the layout and format rules; a real device sets them
  // in Init). Images prepared before keep their layout until they change.
  void SetLimits(const D3DDeviceLimits& limits) { mLimits = limits; }
  const std::string& GetErrorText() const { return mErrorText; }
  GlDevice* GetDevice() const { return mDevice; }

  // [SECTION] Scene bracket
  bool BeginScene();
  // Sends the pending drawing; clears the error text.
  void EndScene();
  bool IsSceneOpen() const { return mSceneOpen; }
  bool HasSceneFailed() const { return mSceneFailed; }

  // [SECTION] Textures
  // Uploads the image when its pixels changed since the last upload. False when no
  // format could be set (nothing is drawn then). image: not owned.
  bool PrepareImage(MemoryImage* image);
  void ReleaseImage(MemoryImage* image);
  // Copies the textures back into the image's 32-bit pixels; only when they are current.
  bool ReadBackImage(MemoryImage* image);
  // The texture data of a prepared image; null otherwise.
  const TextureData* GetTextureData(const MemoryImage* image) const;
  // The format PrepareImage would choose for the image now.
  int ChooseFormat(MemoryImage* image) const;

  // [SECTION] Accelerated image operations (destination = the draw buffer, px)
  void Blt(Image* image, float x, float y, const Rect& srcRect, const Color& color,
           int drawMode);
  void BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clip,
            const Color& color, int drawMode);
  void BltMirror(Image* image, float x, float y, const Rect& srcRect, const Color& color,
                 int drawMode);
  void StretchBlt(Image* image, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode);
  void StretchBltMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                        const Rect& clip, const Color& color, int drawMode);
  // angle in radians; (centerX, centerY) relative to (x, y).
  void BltRotated(Image* image, float x, float y, const Rect& srcRect, const Rect& clip,
                  const Color& color, int drawMode, double angle, float centerX,
                  float centerY);
  // matrix maps coordinates relative to the centre of srcRect; (x, y) added after.
  void BltMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip,
                 const Color& color, int drawMode, const Rect& srcRect);
  // Texture coordinates 0..1 of the whole image; vertex colour 0 = color.
  void BltTrianglesTex(Image* image, const TexVertex (*triangles)[3], int count,
                       const Rect& clip, const Color& color, int drawMode, float tx, float ty);
  void FillRect(const Rect& rect, const Color& color, int drawMode);
  void DrawLine(float x1, float y1, float x2, float y2, const Color& color, int drawMode);
  // False for fewer than three points.
  bool FillPolygon3D(const FPoint* points, int count, const Rect* clip, const Color& color,
                     int drawMode, float tx, float ty);

  // [SECTION] Perspective operations
  // Installs the three transforms (the previous ones are kept for ResetPerspective).
  // Draws stay in painter's order: depth is never written, so a depth test could reject
  // nothing and none is made.
  void SetPerspective(const Matrix4& world, const Matrix4& projection, const Matrix4& view);
  void ResetPerspective();
  void FillRectPerspective(const Rect& rect, const Color& color, int drawMode);
  // vertices: a triangle strip of triangleCount + 2 vertices (y already negated).
  void DrawTrianglesPerspective(Image* image, const Vertex3D* vertices, int triangleCount,
                                const Color& color, int drawMode, float tx, float ty);
  // Same, stage 0 coordinates repeat outside 0..1.
  void DrawTrianglesOffsetPerspective(Image* image, const Vertex3D* vertices,
                                      int triangleCount, const Color& color, int drawMode,
                                      float tx, float ty);
  // Colour from the second image (one piece, coordinates u2/v2 wrapped), alpha = its
  // alpha * first image's alpha * colour alpha.
  void DrawTrianglesTwoTexturesPerspective(Image* image, Image* second,
                                           const Vertex3D* vertices, int triangleCount,
                                           const Color& color, int drawMode, float tx,
                                           float ty);

 private:
  struct ScreenVertex;
  void ApplyDrawMode(int drawMode);
  void RecordError(const char* call, const std::string& errorName);
  GlDrawState BaseState(bool world) const;
  // BeginScene and PrepareTextures for a drawing operation; null when nothing can be
  // drawn. *memory gets the image as a MemoryImage (null when it is none).
  const TextureData* Prepared(Image* image, MemoryImage** memory);
  // PrepareImage's work; the image's texture data, or null when no format could be set.
  TextureData* PrepareTextures(MemoryImage* image);
  // Recomputes the screen and world-view-projection matrices (row-major, row vectors).
  void UpdateMatrices();
  void Send(const GlDrawState& state, int primitive, const GlVertex* v, int count,
            const char* call);
  void DrawPartsTransformed(MemoryImage* image, const TextureData& data, const Rect& srcRect,
                            const Matrix3& matrix, float addX, float addY, bool fromCentre,
                            const Rect* clip, uint32_t color, const char* call);
  void DrawTexturedTriangles(const TextureData& data, const GlDrawState& state,
                             std::vector<GlVertex>& tris, const Rect* clip,
                             const char* call);
  void DrawPerspective(Image* image, Image* second, const Vertex3D* vertices,
                       int triangleCount, const Color& color, int drawMode, float tx,
                       float ty, bool wrap);
  bool UploadPieces(MemoryImage* image, TextureData* data, bool rebuilt);

  D3DHost& mHost;
  GlDevice* mDevice = nullptr;
  uint32_t mTarget = 0;
  int mWidth = 0, mHeight = 0;
  D3DDeviceLimits mLimits;
  std::string mErrorText;
  bool mSceneOpen = false;
  bool mSceneFailed = false;
  int mBlendMode = 0;
  Matrix4 mWorld, mProjection, mView;
  Matrix4 mSavedWorld, mSavedProjection, mSavedView;
  float mScreenMatrix[16] = {};  // px (integer pixel centres) -> clip space
  float mWorldMatrix[16] = {};   // world * view * projection
  // Working arrays reused by every operation, so drawing allocates nothing once they
  // have grown (clipping starts with room for 100 vertices).
  std::vector<GlVertex> mScratchTriangles, mScratchPoly, mScratchClip;
  std::unordered_map<MemoryImage*, std::unique_ptr<TextureData>> mImages;  // the image set
};

// Row-major 4 x 4 product a * b (row-vector convention: a acts first).
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);

}  // namespace Kivo
