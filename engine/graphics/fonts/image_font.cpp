/*
 * Renders and measures text using a FontData that may be shared between fonts. Each constructor
 * loads or adopts the data and calls Prepare, which builds the active layers. These are the layers
 * whose point range and tags fit this font, each with its glyph rectangles and, when the size
 * differs from the sheet's, a private rescaled sheet. SetPointSize, SetScale and the tag setters
 * only clear mPrepared, so the rebuild happens at the next measure or draw. DrawStringEx queues
 * every active layer's glyph for each character into a process-wide buffer under gGlyphLock,
 * orders the buffer by draw order and draws it.
 */
#include "engine/graphics/fonts/image_font.h"

#include <algorithm>
#include <mutex>

#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"

namespace Kivo {

namespace {

// The one glyph list every ImageFont draws through (process-wide, under gGlyphLock).
struct GlyphEntry {
  // Not owned: points at either the shared sheet or the active layer's scaled sheet.
  MemoryImage* image;
  Rect rect;
  int x, y;
  int drawMode;
  Color color;
  // Draw order shifted into 0..255, so order 0 lands in bucket 128.
  uint8_t bucket;
};
// Held for the whole of DrawStringEx, drawing included, so fonts on different threads draw one at
// a time.
std::mutex gGlyphLock;
GlyphEntry gGlyphEntries[ImageFont::kMaxGlyphEntries];
// Indices into gGlyphEntries in drawing order, filled by the counting sort.
uint16_t gGlyphOrder[ImageFont::kMaxGlyphEntries];

// Truncation toward zero, saturated to +-2^20 px so that hostile descriptor values can
// neither overflow the int conversion nor the pen arithmetic below.
constexpr double kMaxMetric = 1 << 20;
// Example: 2.9 gives 2, -2.9 gives -2, and 5e6 gives 1048576.
int Trunc(double v) { return static_cast<int>(std::clamp(v, -kMaxMetric, kMaxMetric)); }
// Pens are summed in 64-bit and brought back to int through this bound of 2^30.
int ClampPen(long long v) { return static_cast<int>(std::clamp<long long>(v, -(1LL << 30), 1LL << 30)); }

// Limits of a rescaled glyph sheet (px).
constexpr double kMaxScaledSheetSide = 1 << 16;
// Example: at k = 2, a layer whose glyphs total 5000 px wide and 40 px high needs 10000 by 80,
// which is 800000 px and fits.
constexpr double kMaxScaledSheetPixels = 1 << 24;

}  // namespace

ImageFont::ImageFont(FontHost* host, const std::string& descriptorPath)
    : mFontData(std::make_shared<FontData>(host)) {
  // A failed load still yields a font. IsLoaded then decides whether measuring and drawing do
  // anything, and the point size is whatever default the data holds.
  mFontData->Load(descriptorPath);
  mPointSize = mFontData->mDefaultPointSize;
  Prepare();
}

ImageFont::ImageFont(MemoryImage* image, const std::string& widthsPath)
    : mFontData(std::make_shared<FontData>(nullptr)) {
  // The caller owns the image: share it without taking ownership.
  mFontData->LoadWidthsFile(std::shared_ptr<MemoryImage>(image, [](MemoryImage*) {}),
                            widthsPath);
  // The widths form sets no point size, so this stays at 0, and layers drawn at size 0 scale only
  // by mScale.
  mPointSize = mFontData->mDefaultPointSize;
  Prepare();
}

// Null data is allowed: no layers are built and every metric stays 0.
ImageFont::ImageFont(std::shared_ptr<FontData> data) : mFontData(std::move(data)) {
  mPointSize = mFontData ? mFontData->mDefaultPointSize : 0;
  Prepare();
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      mFontData(other.mFontData),
      mPointSize(other.mPointSize),
      mTags(other.mTags),
      mPrepared(other.mPrepared),
      mScale(other.mScale) {
  // Each copy gets its own scaled sheet. Unscaled layers and mBaseLayer keep pointing into the
  // shared FontData, which the copied mFontData keeps alive.
  for (const auto& src : other.mActiveLayers) {
    auto copy = std::make_unique<ActiveFontLayer>();
    copy->mBaseLayer = src->mBaseLayer;
    copy->mRects = src->mRects;
    copy->mScale = src->mScale;
    copy->mScaled = src->mScaled;
    if (src->mScaledImage) {
      copy->mScaledImage = std::make_unique<MemoryImage>(*src->mScaledImage);
      copy->mImage = copy->mScaledImage.get();
    } else {
      copy->mImage = src->mImage;
    }
    mActiveLayers.push_back(std::move(copy));
  }
}

ImageFont::~ImageFont() = default;

Font* ImageFont::Duplicate() const { return new ImageFont(*this); }

void ImageFont::BuildActiveLayers() {
  // Reset first so a rebuild with no matching layers leaves the metrics at 0.
  mActiveLayers.clear();
  mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
  if (!mFontData) return;
  bool first = true;
  for (const auto& layerPtr : mFontData->mLayers) {
    FontLayer* layer = layerPtr.get();
    // The point range is inclusive at both ends; the default minimum of -1 lets every non-negative
    // size through.
    if (layer->mMinPointSize > mPointSize) continue;
    if (layer->mMaxPointSize != -1 && mPointSize > layer->mMaxPointSize) continue;
    bool tagsOk = true;
    // A layer needs every required tag and none of the excluded ones; both sides hold upper-case
    // tags.
    for (const std::string& t : layer->mRequiredTags)
      if (std::find(mTags.begin(), mTags.end(), t) == mTags.end()) tagsOk = false;
    for (const std::string& t : layer->mExcludedTags)
      if (std::find(mTags.begin(), mTags.end(), t) != mTags.end()) tagsOk = false;
    if (!tagsOk) continue;

    auto active = std::make_unique<ActiveFontLayer>();
    active->mBaseLayer = layer;
    double k = 1.0;
    // Example: a sheet drawn at 20 for a font at 30 with scale 1 gives k = 1.5. A sheet with no
    // point size follows mScale alone.
    if (mScale != 1.0 || (layer->mPointSize != 0 && layer->mPointSize != mPointSize)) {
      k = layer->mPointSize != 0 ? static_cast<double>(mPointSize) * mScale / layer->mPointSize : mScale;
      active->mScaled = true;
      active->mScale = k;
      double totalWidthF = 0, maxHeightF = 0;
      for (const CharData& cd : layer->mCharData) {
        totalWidthF += std::max(0.0, k * cd.mImageRect.mWidth);
        maxHeightF = std::max(maxHeightF, k * cd.mImageRect.mHeight);
      }
      // A descriptor whose sizes ask for an absurd scale gets no scaled sheet (the layer
      // then draws nothing) rather than an allocation of gigabytes.
      const bool sane = totalWidthF <= kMaxScaledSheetSide && maxHeightF <= kMaxScaledSheetSide &&
                        totalWidthF * maxHeightF <= kMaxScaledSheetPixels;
      const int totalWidth = sane ? static_cast<int>(totalWidthF) : 0;
      const int maxHeight = sane ? static_cast<int>(maxHeightF) : 0;
      // Glyphs are redrawn left to right in character order along one row, each rect truncated
      // separately, so a 10x12 glyph at k = 1.5 becomes 15x18. The sheet is sized from the
      // untruncated sums, so it is at least as wide as the truncated rects need.
      auto scaled = std::make_unique<MemoryImage>();
      if (sane && totalWidth > 0 && maxHeight > 0 && layer->mImage) {
        scaled->Create(totalWidth, maxHeight);
        scaled->Clear();
        Graphics g(scaled.get());
        int x = 0;
        for (int c = 0; c < 256; ++c) {
          const Rect& src = layer->mCharData[static_cast<size_t>(c)].mImageRect;
          Rect dst(x, 0, std::max(0, Trunc(k * src.mWidth)), std::max(0, Trunc(k * src.mHeight)));
          if (dst.mWidth > 0 && dst.mHeight > 0)
            g.DrawImage(layer->mImage.get(), dst, src);
          active->mRects[static_cast<size_t>(c)] = dst;
          x += dst.mWidth;
        }
        scaled->Palettize();
      }
      active->mScaledImage = std::move(scaled);
      // The active layer draws from the scaled sheet even when that sheet was left empty, so the
      // source sheet is never drawn at the wrong size.
      active->mImage = active->mScaledImage.get();
    } else {
      active->mImage = layer->mImage.get();
      for (int c = 0; c < 256; ++c)
        active->mRects[static_cast<size_t>(c)] = layer->mCharData[static_cast<size_t>(c)].mImageRect;
    }
    // Metrics are scaled by the same k and truncated. An mHeight of 0 falls back to the computed
    // default height.
    int ascent = Trunc(k * layer->mAscent);
    int height = Trunc(k * static_cast<double>(layer->mHeight != 0 ? layer->mHeight : layer->mDefaultHeight));
    int padding = Trunc(k * layer->mAscentPadding);
    int lineOffset = Trunc(k * layer->mLineSpacingOffset);
    // The font's metrics combine the layers as the largest ascent, height and line offset and the
    // smallest ascent padding. The first layer seeds them so a negative value is not lost to the
    // zero start.
    if (first) {
      mAscent = ascent;
      mHeight = height;
      mAscentPadding = padding;
      mLineSpacingOffset = lineOffset;
      first = false;
    } else {
      mAscent = std::max(mAscent, ascent);
      mHeight = std::max(mHeight, height);
      mAscentPadding = std::min(mAscentPadding, padding);
      mLineSpacingOffset = std::max(mLineSpacingOffset, lineOffset);
    }
    mActiveLayers.push_back(std::move(active));
  }
}

void ImageFont::Prepare() {
  // Rebuilds only after a setter has cleared mPrepared; the copy constructor carries mPrepared
  // over together with the copied layers.
  if (mPrepared) return;
  BuildActiveLayers();
  mPrepared = true;
}

int ImageFont::GlyphAdvance(char c, char previous) {
  if (!IsLoaded()) return 0;
  Prepare();
  // Both characters pass through the character map. A previous character of 0 means the start of
  // the text and adds no kerning.
  unsigned char ch = mFontData->mCharacterMap[static_cast<unsigned char>(c)];
  unsigned char prev = static_cast<unsigned char>(previous);
  bool hasPrev = prev != 0;
  if (hasPrev) prev = mFontData->mCharacterMap[prev];
  int best = 0;
  bool first = true;
  for (const auto& active : mActiveLayers) {
    const FontLayer* layer = active->mBaseLayer;
    double k = active->mScale;
    int width = Trunc(k * layer->mCharData[ch].mWidth);
    // Kerning comes from the previous character's table at this character, plus the layer's
    // spacing, both scaled by k.
    int kern = hasPrev ? Trunc(k * (static_cast<double>(layer->mCharData[prev].mKerningOffsets[ch]) + layer->mSpacing))
                       : 0;
    // The advance is the largest over the active layers: 10+1 and 12-3 give 11. With no active
    // layers it is 0.
    if (first || width + kern > best) best = width + kern;
    first = false;
  }
  return best;
}

int ImageFont::CharWidth(char c) { return GlyphAdvance(c, 0); }

int ImageFont::StringWidth(const std::string& text) {
  // Summed in 64-bit and clamped once at the end, so a long string cannot overflow.
  long long width = 0;
  char previous = 0;
  for (char c : text) {
    width += GlyphAdvance(c, previous);
    previous = c;
  }
  return ClampPen(width);
}

void ImageFont::DrawString(Graphics* graphics, int x, int y, const std::string& text,
                           const Color& color, const Rect& clip) {
  DrawStringEx(graphics, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringEx(Graphics* graphics, int x, int y, const std::string& text,
                             const Color& color, const Rect& clip,
                             std::vector<Rect>* glyphRects, int* width) {
  (void)clip;  // Graphics clips every glyph to its own clip rectangle.
  if (width) *width = 0;
  if (!IsLoaded()) return;
  Prepare();
  std::lock_guard<std::mutex> hold(gGlyphLock);
  int count = 0;
  int bucketCount[256] = {};
  // pen holds the x where the current character starts; each layer positions its glyph from it.
  long long pen = x;
  const auto& map = mFontData->mCharacterMap;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = map[static_cast<unsigned char>(text[i])];
    bool hasNext = i + 1 < text.size();
    unsigned char next = hasNext ? map[static_cast<unsigned char>(text[i + 1])] : 0;
    long long nextPen = pen;
    bool firstLayer = true;
    for (const auto& active : mActiveLayers) {
      const FontLayer* layer = active->mBaseLayer;
      const CharData& cd = layer->mCharData[c];
      double k = active->mScale;
      int gx = ClampPen(pen + Trunc(k * (static_cast<double>(cd.mOffset.mX) + layer->mOffset.mX)));
      // y acts as the baseline: the glyph's top sits the layer's ascent above it, shifted by the
      // character and layer offsets.
      int gy = ClampPen(static_cast<long long>(y) -
                        Trunc(k * (static_cast<double>(layer->mAscent) - cd.mOffset.mY - layer->mOffset.mY)));
      int advance = Trunc(k * cd.mWidth);
      // Kerning here comes from this character's table at the next character, so the pair
      // adjustment falls before the next glyph, as it does in GlyphAdvance.
      int kern = hasNext ? Trunc(k * (static_cast<double>(cd.mKerningOffsets[next]) + layer->mSpacing)) : 0;
      const Rect& rect = active->mRects[c];
      // Beyond kMaxGlyphEntries, glyphs are no longer queued for drawing, but the pen, width and
      // glyphRects still count them.
      if (count < kMaxGlyphEntries) {
        GlyphEntry& e = gGlyphEntries[count++];
        e.image = active->mImage;
        e.rect = rect;
        e.x = gx;
        e.y = gy;
        e.drawMode = layer->mDrawMode;
        // Example: mult 128, base 255 and add 10 give 128 + 10 = 138; results cap at 255.
        auto mix = [](int mult, int base, int add) { return std::min(mult * base / 255 + add, 255); };
        e.color = Color(mix(layer->mColorMult.mRed, color.mRed, layer->mColorAdd.mRed),
                        mix(layer->mColorMult.mGreen, color.mGreen, layer->mColorAdd.mGreen),
                        mix(layer->mColorMult.mBlue, color.mBlue, layer->mColorAdd.mBlue),
                        mix(layer->mColorMult.mAlpha, color.mAlpha, layer->mColorAdd.mAlpha));
        e.bucket = static_cast<uint8_t>(std::clamp(cd.mOrder + layer->mBaseOrder + 128, 0, 255));
        ++bucketCount[e.bucket];
      }
      // One rect per active layer per character, in text order.
      if (glyphRects) glyphRects->push_back(Rect(gx, gy, rect.mWidth, rect.mHeight));
      long long candidate = pen + advance + kern;
      // As in GlyphAdvance, the pen moves by the largest advance plus kerning over the layers.
      if (firstLayer || candidate > nextPen) nextPen = candidate;
      firstLayer = false;
    }
    pen = nextPen;
  }
  if (width) *width = ClampPen(pen - x);

  // Stable counting sort by bucket: lower buckets first, insertion order within one.
  int start[256];
  // Example: two glyphs in bucket 128 and one in 130 give starts 0 and 2. The two order-0 glyphs
  // draw first in text order, then the third.
  int sum = 0;
  for (int b = 0; b < 256; ++b) {
    start[b] = sum;
    sum += bucketCount[b];
  }
  for (int i = 0; i < count; ++i) gGlyphOrder[start[gGlyphEntries[i].bucket]++] = static_cast<uint16_t>(i);

  // The caller's colour and colorize flag are restored at the end; the draw mode is restored after
  // each glyph.
  Color oldColor = graphics->GetColor();
  bool oldColorize = graphics->GetColorizeImages();
  graphics->SetColorizeImages(true);
  for (int i = 0; i < count; ++i) {
    const GlyphEntry& e = gGlyphEntries[gGlyphOrder[i]];
    // Skips entries with no image or an empty rect, such as those of a layer left without a scaled
    // sheet.
    if (!e.image || e.rect.mWidth <= 0 || e.rect.mHeight <= 0) continue;
    int oldMode = graphics->GetDrawMode();
    if (e.drawMode != -1) graphics->SetDrawMode(e.drawMode);
    graphics->SetColor(e.color);
    graphics->DrawImage(e.image, e.x, e.y, e.rect);
    graphics->SetDrawMode(oldMode);
  }
  graphics->SetColor(oldColor);
  graphics->SetColorizeImages(oldColorize);
}

void ImageFont::SetPointSize(int size) {
  mPointSize = size;
  // Only marks the layers stale; they are rebuilt on next use.
  mPrepared = false;
}

int ImageFont::GetPointSize() { return mPointSize; }

void ImageFont::SetScale(double scale) {
  mScale = scale;
  mPrepared = false;
}

int ImageFont::GetDefaultPointSize() { return mFontData ? mFontData->mDefaultPointSize : 0; }

bool ImageFont::AddTag(const std::string& tag) {
  // Checked in upper case so that "bold" after "BOLD" does not add a second copy.
  std::string upper = UpperCase(tag);
  // HasTag compares the string exactly as given, so direct callers must pass upper case to match
  // stored tags.
  if (HasTag(upper)) return false;
  mTags.push_back(upper);
  mPrepared = false;
  return true;
}

bool ImageFont::RemoveTag(const std::string& tag) {
  auto it = std::find(mTags.begin(), mTags.end(), UpperCase(tag));
  if (it == mTags.end()) return false;
  mTags.erase(it);
  mPrepared = false;
  return true;
}

bool ImageFont::HasTag(const std::string& tag) {
  return std::find(mTags.begin(), mTags.end(), tag) != mTags.end();
}

// Only a single-element define gives text; a list or an unknown name gives an empty string. One
// pair of matching surrounding quotes is removed, so 'Big' gives Big, and a bare word comes back
// as it stands.
std::string ImageFont::GetDefine(const std::string& name) {
  if (!mFontData) return {};
  DataElement* def = mFontData->FindDefine(name);
  if (!def || def->IsList()) return {};
  std::string text = static_cast<SingleDataElement*>(def)->mString;
  if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0])
    text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace Kivo
