/*
 * Wraps a GlyphRasterizer. The constructor turns the point size into a pixel height, opens the
 * face, and reads ascent and height only when the open succeeds. Measuring and rendering reach the
 * rasterizer only under mLock. DrawString turns the rendered coverage into a white image and blits
 * it tinted, drawing the shadow pass before the main pass. It then restores the Graphics colour
 * and colorize flag.
 */
#include "engine/graphics/fonts/sys_font.h"

#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/fonts/glyph_rasterizer.h"

namespace Kivo {

int SysFont::PointsToPixels(int pointSize) {
  // The product is taken in long long so it cannot overflow. Example: 10 pt gives (960 + 36) / 72
  // = 13, and -10 pt gives -13.
  long long num = static_cast<long long>(pointSize) * 96;
  long long q = (num >= 0 ? num + 36 : num - 36) / 72;
  return static_cast<int>(q);
}

SysFont::SysFont(int pointSize, const std::string& face, bool bold, bool italic,
                 bool underline)
    : mPointSize(pointSize),
      mFace(face),
      mBold(bold),
      mItalic(italic),
      mUnderline(underline),
      mPixelHeight(PointsToPixels(pointSize)),
      mRasterizer(std::make_unique<GlyphRasterizer>()) {
  // On failure mAscent and mHeight keep their defaults and mErrorText holds the reason.
  if (mRasterizer->Open(face, bold, italic, underline, mPixelHeight, &mErrorText)) {
    mAscent = mRasterizer->GetAscent();
    mHeight = mRasterizer->GetHeight();
  }
}

SysFont::~SysFont() = default;

bool SysFont::IsValid() const { return mRasterizer->IsOpen(); }

bool SysFont::IsRequestedFace() const { return mRasterizer->MatchedRequestedFamily(); }

const std::string& SysFont::SubstituteFamily() const { return mRasterizer->GetFamilyName(); }

Font* SysFont::Duplicate() const {
  auto* copy = new SysFont(mPointSize, mFace, mBold, mItalic, mUnderline);
  copy->mShadow = mShadow;
  copy->mSimulatedBold = mSimulatedBold;
  return copy;
}

int SysFont::StringWidth(const std::string& text) {
  std::lock_guard<std::mutex> hold(mLock);
  return mRasterizer->MeasureString(text);
}

void SysFont::DrawString(Graphics* graphics, int x, int y, const std::string& text,
                         const Color& color, const Rect& clip) {
  (void)clip;  // Graphics clips the blits to its own clip rectangle.
  CoverageBitmap coverage;
  {
    std::lock_guard<std::mutex> hold(mLock);
    // Only rasterizing is locked; the blits below run without the lock.
    mRasterizer->RenderString(text, &coverage);
  }
  if (coverage.mWidth <= 0 || coverage.mHeight <= 0) return;
  // One white ARGB image carrying the coverage as alpha; each pass tints it.
  MemoryImage ink;
  ink.Create(coverage.mWidth, coverage.mHeight);
  uint32_t* bits = ink.GetBits();
  if (!bits) return;
  // Each coverage byte becomes the alpha of a white pixel, so colorizing can tint it to any
  // colour.
  for (size_t i = 0; i < coverage.mPixels.size(); ++i)
    bits[i] = (static_cast<uint32_t>(coverage.mPixels[i]) << 24) | 0x00FFFFFFu;
  ink.MarkPixelsChanged();

  // Converts the baseline y to the bitmap's top row.
  const int top = y - mAscent + 1;
  Color oldColor = graphics->GetColor();
  bool oldColorize = graphics->GetColorizeImages();
  graphics->SetColorizeImages(true);
  auto pass = [&](const Color& c, int dx, int dy) {
    graphics->SetColor(c);
    graphics->DrawImage(&ink, x + dx, top + dy);
    if (mSimulatedBold) graphics->DrawImage(&ink, x + dx + 1, top + dy);
  };
  // The shadow takes the text's alpha, so a half-transparent text gets a half-transparent shadow.
  if (mShadow) pass(Color(0, 0, 0, color.mAlpha), 1, 1);
  pass(color, 0, 0);
  graphics->SetColor(oldColor);
  graphics->SetColorizeImages(oldColorize);
}

}  // namespace Kivo
