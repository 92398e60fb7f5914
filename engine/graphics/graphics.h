// Graphics: the drawing context. Holds a drawing state (destination image, translation,
// scale, clip, colour, font, draw mode, flags) and a state stack; turns each call into
// device coordinates (px), clips it once, and hands it to one operation of the
// destination Image. It never touches pixels itself.
//
// Coordinates: an int coordinate becomes trunc(translate + value); float coordinates
// are passed on as translate + value. Clips only ever shrink (SetClipRect intersects).
// Images and fonts are not owned. Main thread (or any one thread per Graphics).
#pragma once

#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/image.h"
#include "engine/graphics/matrix3.h"
#include "engine/base/rect.h"
#include "engine/graphics/tex_vertex.h"
#include "engine/graphics/transform.h"

namespace Kivo {

class Font;

struct GraphicsState {
  Image* mDestImage = nullptr;  // not owned; never null (a 0x0 do-nothing image stands in)
  float mTransX = 0, mTransY = 0;
  float mScaleX = 1, mScaleY = 1;           // used by the two plain DrawImage forms
  float mScaleOrigX = 0, mScaleOrigY = 0;   // fixed point of that scale, px
  Rect mClipRect;                           // device px
  Color mColor;                             // default opaque black
  Font* mFont = nullptr;                    // not owned
  int mDrawMode = DRAW_MODE_NORMAL;
  bool mColorizeImages = false;  // images modulated by mColor, else by opaque white
  bool mFastStretch = false;     // nearest sampling in stretched blits
  bool mWriteColoredString = true;  // "^RRGGBB^" codes in coloured and wrapped text
  bool mLinearBlend = false;     // bilinear sampling in matrix and triangle blits
  bool mIs3D = false;            // destination is the accelerated screen image
};

class Graphics : public GraphicsState {
 public:
  // destination: not owned; nullptr draws into a static 0x0 image that ignores drawing.
  explicit Graphics(Image* destination = nullptr);
  // Copies the state, not the stack.
  Graphics(const Graphics& other);
  Graphics& operator=(const Graphics&) = delete;
  virtual ~Graphics();

  // A heap copy of this context; owned by the caller.
  Graphics* Create() const;
  void PushState();
  // Restores the last pushed state; nothing on an empty stack.
  void PopState();
  size_t GetStateDepth() const { return mStateStack.size(); }

  Image* GetDestImage() const { return mDestImage; }
  void SetFont(Font* font) { mFont = font; }
  Font* GetFont() const { return mFont; }
  void SetColor(const Color& color) { mColor = color; }
  const Color& GetColor() const { return mColor; }
  // Four bytes, alpha first.
  void SetColorARGB(int alpha, int red, int green, int blue);
  void SetDrawMode(int mode) { mDrawMode = mode; }
  int GetDrawMode() const { return mDrawMode; }
  void SetColorizeImages(bool on) { mColorizeImages = on; }
  bool GetColorizeImages() const { return mColorizeImages; }
  void SetFastStretch(bool on) { mFastStretch = on; }
  bool GetFastStretch() const { return mFastStretch; }
  void SetLinearBlend(bool on) { mLinearBlend = on; }
  bool GetLinearBlend() const { return mLinearBlend; }
  void SetWriteColoredString(bool on) { mWriteColoredString = on; }
  bool GetWriteColoredString() const { return mWriteColoredString; }
  bool Is3D() const { return mIs3D; }

  void Translate(int dx, int dy);
  void TranslateF(float dx, float dy);
  void SetScale(float scaleX, float scaleY, float originX, float originY);
  // Intersects the current clip with the translated rect.
  void SetClipRect(int x, int y, int width, int height);
  void SetClipRect(const Rect& rect) { SetClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  // Clip = whole destination.
  void ClearClipRect();
  const Rect& GetClipRect() const { return mClipRect; }

  // -- rectangles (no-ops at colour alpha 0, except ClearRect) --
  void ClearRect(int x, int y, int width, int height);
  void ClearRect(const Rect& rect) { ClearRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  void FillRect(int x, int y, int width, int height);
  void FillRect(const Rect& rect) { FillRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  // Outline covering (width+1) x (height+1) px.
  void DrawRect(int x, int y, int width, int height);
  void DrawRect(const Rect& rect) { DrawRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  // Straight line from (x1, y1) to (x2, y2), both ends included, clipped to the clip.
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawLineAA(int x1, int y1, int x2, int y2);

  // -- images (modulated by mColor when mColorizeImages, else by opaque white) --
  void DrawImage(Image* image, int x, int y);
  // Nothing when srcRect reaches past the image.
  void DrawImage(Image* image, int x, int y, const Rect& srcRect);
  void DrawImage(Image* image, const Rect& destRect, const Rect& srcRect);
  void DrawImage(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror);
  void DrawImageMirror(Image* image, int x, int y);
  void DrawImageMirror(Image* image, int x, int y, const Rect& srcRect);
  void DrawImageF(Image* image, float x, float y);
  void DrawImageF(Image* image, float x, float y, const Rect& srcRect);
  // angle in radians, centre relative to the drawn position (px).
  void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY);
  void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                        const Rect& srcRect);
  void DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                         float centerY);
  void DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                         float centerY, const Rect& srcRect);
  // matrix maps coordinates relative to the centre of srcRect.
  void DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x,
                       float y);
  void DrawImageMatrix(Image* image, const Matrix3& matrix, float x, float y);
  void DrawImageTransform(Image* image, const Transform& transform, float x, float y);
  void DrawImageTransformF(Image* image, const Transform& transform, float x, float y,
                           const Rect& srcRect);
  void DrawImageCell(Image* image, int x, int y, int cel);
  void DrawImageCell(Image* image, int x, int y, int column, int row);
  void DrawImageCellTransform(Image* image, float x, float y, int column, int row,
                              const Transform& transform);
  void DrawImageCellF(Image* image, float x, float y, int column, int row,
                      bool mirror = false);
  void DrawImageNineSlice(const Rect& destRect, Image* image);
  void DrawImageNineSlice(const Rect& destRect, const Rect& srcRect, Image* image);

  // -- text (nothing without a font) --
  // y is the baseline (untranslated px).
  void DrawString(const std::string& text, int x, int y);
  // Text with "^RRGGBB^" / "^oldclr^" colour codes ("^^" = one caret). justification:
  // 0 centre in width, 1 right, other left. length -1 = to the end; oldColor -1 = the
  // current colour. Returns the width in px (drawn or measured).
  int DrawColoredString(const std::string& text, int x, int y, int width, int justification,
                        bool draw = true, int offset = 0, int length = -1,
                        int oldColor = -1);
  // Word-wrapped text in rect; returns the height used (px). lineSpacing -1 = the font's;
  // maxChars -1 = all; maxWidth receives the widest line, lastWidth gives the first
  // line's starting pen offset and receives the last line's width (both may be null).
  int DrawTextWrapped(const Rect& rect, const std::string& text, int lineSpacing = -1,
                      int justification = -1, int* maxWidth = nullptr, int maxChars = -1,
                      int* lastWidth = nullptr);
  // Height DrawTextWrapped would use for width (px); 0 without a font.
  int MeasureWrappedHeight(int width, const std::string& text, int lineSpacing = -1);

  // -- perspective operations (carried out by the accelerated screen image only) --
  void SetPerspective(const Matrix4& world, const Matrix4& projection, const Matrix4& view);
  void ResetPerspective();
  void FillRectPerspective(int x, int y, int width, int height);
  // corners: four points, top-left, top-right, bottom-right, bottom-left (px).
  void DrawQuadPerspective(Image* image, const FPoint* corners, float progress);
  // column and row count from 1.
  void DrawQuadCellPerspective(Image* image, const FPoint* corners, int column, int row);
  void DrawQuadOffsetPerspective(Image* image, const FPoint* corners, float offsetU,
                                 float offsetV);
  void DrawQuadTwoTexturesPerspective(Image* mask, Image* texture, const FPoint* corners,
                                      float u0, float v0, float u1, float v1);
  // vertices: triangleCount + 2 vertices of a strip.
  void DrawTrianglesPerspective(Image* image, const Vertex3D* vertices, int triangleCount);

 private:
  Color ModulationColor() const { return mColorizeImages ? mColor : Color::White; }
  int DeviceX(int x) const;
  int DeviceY(int y) const;
  // Clips (x, y, w, h) in device px and blits; the source rect is shifted by the amount
  // clipped away.
  void BltClipped(Image* image, int deviceX, int deviceY, const Rect& srcRect);
  void DrawQuadStrip(Image* image, const Vertex3D* strip, bool wrap);

  std::vector<GraphicsState> mStateStack;
};

}  // namespace Kivo
