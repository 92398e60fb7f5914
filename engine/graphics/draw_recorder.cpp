/*
 * Records a frame's drawing calls instead of performing them. Each call hashes every input that
 * shapes its pixels into a 64-bit key and stores it with its screen bounds, clipped to the
 * recorder's size. TakeEntries hands out a frame's list, and ReuseStorage returns the spent
 * vector's capacity. ChangedRects compares two lists and gives the screen areas whose pixels can
 * differ between the frames. While SetTransforms3D is in force, the combined matrix is hashed into
 * every key and used to project 3D strips to screen bounds. RestoreTransforms3D goes back to the
 * matrices saved by the last SetTransforms3D call.
 */
#include "engine/graphics/draw_recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/graphics/memory_image.h"

namespace Kivo {

namespace {

// Operation kinds (part of every key).
enum Kind {
  // The kind is hashed first in every key. Two calls with identical arguments but different kinds
  // therefore never share a key.
  kFillPolygon = 1, kFillRect, kDrawRect, kClearRect, kLine, kLineAA, kSpans, kCoverage,
  kBlt, kBltF, kBltRotated, kStretch, kMatrix, kTriangles, kMirror, kStretchMirror, kStrip,
  kStripTwo, kFillRect3D,
};

// Widening of operations whose edges are filtered or rounded, px.
constexpr int kFilterMargin = 2;

// Grows the rectangle by `margin` on every side. For example, (10,10,4,4) with margin 2 becomes
// (8,8,8,8).
Rect Widen(const Rect& r, int margin) {
  return Rect(r.mX - margin, r.mY - margin, r.mWidth + 2 * margin, r.mHeight + 2 * margin);
}

bool Empty(const Rect& r) { return r.mWidth <= 0 || r.mHeight <= 0; }

// Bounding rectangle of both, computed in long long so that x + width near INT_MAX does not
// overflow. Empty inputs are not skipped, so callers must filter them out first.
Rect Union(const Rect& a, const Rect& b) {
  const long long left = std::min(a.mX, b.mX), top = std::min(a.mY, b.mY);
  const long long right = std::max<long long>(static_cast<long long>(a.mX) + a.mWidth,
                                              static_cast<long long>(b.mX) + b.mWidth);
  const long long bottom = std::max<long long>(static_cast<long long>(a.mY) + a.mHeight,
                                               static_cast<long long>(b.mY) + b.mHeight);
  return Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top));
}

// Plain matrix product a·b. Points are multiplied as row vectors (see Project), so `a` acts first:
// world, then view, then projection.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
  return out;
}

}  // namespace

DrawRecorder::DrawRecorder(int width, int height, bool screen3D) : mScreen3D(screen3D) {
  // Negative sizes become 0. Every bounds then clips to empty, and Add records nothing.
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  // Derives mTransformsKey and mCombined from the initial matrices, so Begin and Project hold
  // valid values before any SetTransforms3D call.
  TransformsChanged();
}

// The recorder is left with a fresh, capacity-less vector. Handing one back through ReuseStorage
// avoids reallocating each frame.
std::vector<DrawRecorder::Entry> DrawRecorder::TakeEntries() {
  std::vector<Entry> out;
  out.swap(mEntries);
  return out;
}

// Keeps whichever vector has more capacity, emptied. When the recorder's own is already as large,
// the passed vector is left as it is.
void DrawRecorder::ReuseStorage(std::vector<Entry>&& storage) {
  mEntries.clear();
  if (storage.capacity() <= mEntries.capacity()) return;
  storage.clear();
  mEntries.swap(storage);
}

// [SECTION] Keys and bounds

void DrawRecorder::Key::Bytes(const void* data, size_t size) {
  // FNV-1a step per byte: xor, then multiply by the 64-bit FNV prime. The same bytes in another
  // order give another key.
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    mValue ^= bytes[i];
    mValue *= 1099511628211ull;
  }
}

DrawRecorder::Key& DrawRecorder::Key::operator<<(const Image* image) {
  // The pointer itself is hashed, so two distinct images with equal properties still differ. A
  // null image contributes only its pointer value.
  Bytes(&image, sizeof(image));
  if (image == nullptr) return *this;
  *this << image->GetSerial() << image->mWidth << image->mHeight << image->mNumCols
        << image->mNumRows;
  // The pixel change count makes the key change when an image's pixels are edited between frames.
  // Without it, a redrawn but otherwise identical blit would look unchanged.
  if (const auto* memory = dynamic_cast<const MemoryImage*>(image))
    *this << memory->GetPixelChangeCount();
  return *this;
}

DrawRecorder::Key& DrawRecorder::Key::operator<<(const Color& color) {
  return *this << color.mRed << color.mGreen << color.mBlue << color.mAlpha;
}

DrawRecorder::Key& DrawRecorder::Key::operator<<(const Rect& rect) {
  return *this << rect.mX << rect.mY << rect.mWidth << rect.mHeight;
}

DrawRecorder::Key DrawRecorder::Begin(int kind) const {
  Key key;
  // The perspective flag is always hashed. The matrices are hashed only while perspective is on,
  // so 2D operations ignore leftover matrices.
  key << kind << mPerspective;
  if (mPerspective) key << mTransformsKey;
  return key;
}

void DrawRecorder::Add(const Key& key, const Rect& bounds, Image* source) {
  // Operations entirely off the recorder's area, or with empty bounds, leave no entry. They
  // therefore can never produce a change rectangle.
  const Rect clipped = bounds.Intersection(Rect(0, 0, mWidth, mHeight));
  if (Empty(clipped)) return;
  mEntries.push_back(Entry{key.Value(), clipped, source});
}

// Integer box around float points, widened by `margin`, with one extra px on the right and bottom.
// For xs 1.2..3.7 and margin 2: x0 = 1 - 2 = -1, x1 = 4 + 2 + 1 = 7, width 8. An empty list gives
// an empty rectangle.
Rect DrawRecorder::PointBounds(const float* xs, const float* ys, int count, int margin) {
  if (count <= 0) return Rect();
  float left = xs[0], right = xs[0], top = ys[0], bottom = ys[0];
  for (int i = 1; i < count; ++i) {
    left = std::min(left, xs[i]);
    right = std::max(right, xs[i]);
    top = std::min(top, ys[i]);
    bottom = std::max(bottom, ys[i]);
  }
  // Non-finite or huge coordinates: everything.
  constexpr float kLimit = 1.0e8f;
  // Written as a negated test so that NaN, which fails every comparison, also lands in the
  // everything case. Add then clips that to the full area.
  if (!(left > -kLimit && right < kLimit && top > -kLimit && bottom < kLimit))
    return Rect(-1000000, -1000000, 2000000, 2000000);
  const int x0 = static_cast<int>(std::floor(left)) - margin;
  const int y0 = static_cast<int>(std::floor(top)) - margin;
  const int x1 = static_cast<int>(std::ceil(right)) + margin + 1;
  const int y1 = static_cast<int>(std::ceil(bottom)) + margin + 1;
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool DrawRecorder::Project(const Vertex3D& v, float tx, float ty, float* x, float* y) const {
  // The renderer's vertex: world units centred on the screen, pixel centres on integers.
  const float halfW = mWidth / 2.0f, halfH = mHeight / 2.0f;
  const float in[4] = {v.mX - halfW + tx - 0.5f, v.mY + halfH + ty - 0.5f, v.mZ, 1.0f};
  const Matrix4& m = mCombined;
  float out[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) out[j] += in[k] * m.m[k][j];
  if (!(out[3] > 1e-6f)) return false;
  *x = (out[0] / out[3] + 1.0f) * halfW;
  *y = (1.0f - out[1] / out[3]) * halfH;
  return true;
}

Rect DrawRecorder::StripBounds(const Vertex3D* vertices, int count, float tx, float ty) const {
  const Rect everything(0, 0, mWidth, mHeight);
  // Without perspective the strip's placement cannot be projected here, so the whole area is
  // recorded.
  if (!mPerspective || count <= 0) return everything;
  // Strips are mostly quads: small ones project into the stack, larger ones allocate.
  constexpr int kOnStack = 16;
  float stackXs[kOnStack], stackYs[kOnStack];
  std::vector<float> heapXs, heapYs;
  float* xs = stackXs;
  float* ys = stackYs;
  if (count > kOnStack) {
    heapXs.resize(static_cast<size_t>(count));
    heapYs.resize(static_cast<size_t>(count));
    xs = heapXs.data();
    ys = heapYs.data();
  }
  for (int i = 0; i < count; ++i)
    if (!Project(vertices[i], tx, ty, &xs[i], &ys[i])) return everything;
  return PointBounds(xs, ys, count, kFilterMargin);
}

// [SECTION] Comparing recordings

std::vector<Rect> DrawRecorder::ChangedRects(const std::vector<Entry>& before,
                                             const std::vector<Entry>& after, int maxRects) {
  // Pair each operation of `after` with the earliest unpaired equal one of `before`. A
  // pair that would go back in `before`'s order is dropped: the kept pairs then draw in
  // the same order in both frames, so a pixel that no unpaired operation touches gets
  // the same operations in the same order and comes out the same.
  // A common start pairs index with index (each is the earliest equal one left), and no
  // later pair can go back before it: the pairing starts after it. A frame equal to the
  // last one ends here without building anything.
  size_t same = 0;
  // Skips the leading run where both lists match in key and bounds.
  while (same < before.size() && same < after.size() && before[same].mKey == after[same].mKey &&
         before[same].mBounds == after[same].mBounds)
    ++same;
  if (same == before.size() && same == after.size()) return {};
  std::unordered_map<uint64_t, std::vector<size_t>> waiting;
  // Indices are pushed from last to first, so back() is always the earliest unpaired index for
  // that key.
  for (size_t i = before.size(); i-- > same;) waiting[before[i].mKey].push_back(i);
  std::vector<bool> paired(before.size(), false);
  // Prefix entries count as paired, so the final sweep does not report them.
  std::fill(paired.begin(), paired.begin() + static_cast<long>(same), true);
  std::vector<Rect> changed;
  size_t lastPaired = 0;
  bool anyPaired = false;
  for (size_t a = same; a < after.size(); ++a) {
    const Entry& entry = after[a];
    auto it = waiting.find(entry.mKey);
    if (it == waiting.end() || it->second.empty()) {
      changed.push_back(entry.mBounds);
      continue;
    }
    const size_t index = it->second.back();
    it->second.pop_back();
    // Pairing backwards would reorder drawing. With before A B and after B A, B pairs with index
    // 1; A's index 0 then lies behind it. After's A is reported here, and before's A stays
    // unpaired and is reported in the final sweep.
    if (anyPaired && index < lastPaired) {
      changed.push_back(entry.mBounds);  // `before`'s one stays unpaired: added below
      continue;
    }
    // Same operation, but its rectangle may differ only if the key missed something
    // (it holds every input): keep both to stay safe.
    if (!(before[index].mBounds == entry.mBounds)) {
      changed.push_back(entry.mBounds);
      changed.push_back(before[index].mBounds);
    }
    paired[index] = true;
    lastPaired = index;
    anyPaired = true;
  }
  // Unpaired old operations are those removed or reordered, and the area they drew must be
  // redrawn.
  for (size_t i = 0; i < before.size(); ++i)
    if (!paired[i]) changed.push_back(before[i].mBounds);

  // Join rectangles that overlap or lie close (a shared edge redraws cheaper than two
  // passes), until no pair joins.
  constexpr int kJoinDistance = 16;
  std::vector<Rect> joined;
  // A rectangle that grows by a merge may now reach rectangles it missed, so the scan restarts
  // after every merge. Cost is quadratic in the count.
  for (const Rect& r : changed) {
    if (Empty(r)) continue;
    Rect current = r;
    bool merged = true;
    while (merged) {
      merged = false;
      for (size_t i = 0; i < joined.size(); ++i) {
        // For example, joined (0,0,10,10) widens to (-16,-16,42,42) and meets (20,0,5,5). They
        // join into (0,0,25,10).
        if (!Empty(Widen(joined[i], kJoinDistance).Intersection(current))) {
          current = Union(current, joined[i]);
          joined.erase(joined.begin() + static_cast<long>(i));
          merged = true;
          break;
        }
      }
    }
    joined.push_back(current);
  }
  // Too many rectangles collapse into their single bounding box. A maxRects below 1 is treated as
  // 1.
  if (maxRects < 1) maxRects = 1;
  if (static_cast<int>(joined.size()) > maxRects) {
    Rect all = joined.front();
    for (const Rect& r : joined) all = Union(all, r);
    joined.assign(1, all);
  }
  return joined;
}

// [SECTION] Recorded operations

bool DrawRecorder::FillPolygon3D(const FPoint* points, int count, const Rect& clip,
                                 const Color& color, int drawMode, int tx, int ty,
                                 bool convex) {
  // Degenerate polygons are not recorded and report true.
  if (points == nullptr || count < 3) return true;
  Key key = Begin(kFillPolygon);
  key << count << clip << color << drawMode << tx << ty << convex;
  // Raw point coordinates are hashed, with tx and ty added separately, so moving either changes
  // the key.
  key.Bytes(points, sizeof(FPoint) * static_cast<size_t>(count));
  std::vector<float> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    xs[i] = points[i].mX + static_cast<float>(tx);
    ys[i] = points[i].mY + static_cast<float>(ty);
  }
  // Bounds come from the translated points, widened by the filter margin and limited by `clip`.
  Add(key, PointBounds(xs.data(), ys.data(), count, kFilterMargin).Intersection(clip));
  // Answers as the screen it stands in for would: accelerated screens fill polygons.
  return mScreen3D;
}

void DrawRecorder::FillRect(const Rect& rect, const Color& color, int drawMode) {
  Key key = Begin(kFillRect);
  key << rect << color << drawMode;
  Add(key, rect);
}

void DrawRecorder::DrawRect(const Rect& rect, const Color& color, int drawMode) {
  Key key = Begin(kDrawRect);
  key << rect << color << drawMode;
  // The outline's bounds extend one px past width and height on the right and bottom.
  Add(key, Rect(rect.mX, rect.mY, rect.mWidth + 1, rect.mHeight + 1));
}

void DrawRecorder::ClearRect(const Rect& rect) {
  Key key = Begin(kClearRect);
  key << rect;
  Add(key, rect);
}

void DrawRecorder::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                            int drawMode) {
  Key key = Begin(kLine);
  // Coordinates are hashed as full doubles, while the bounds use floats; the filter margin covers
  // the rounding.
  key << x1 << y1 << x2 << y2 << color << drawMode;
  const float xs[2] = {static_cast<float>(x1), static_cast<float>(x2)};
  const float ys[2] = {static_cast<float>(y1), static_cast<float>(y2)};
  Add(key, PointBounds(xs, ys, 2, kFilterMargin));
}

void DrawRecorder::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color,
                              int drawMode) {
  Key key = Begin(kLineAA);
  key << x1 << y1 << x2 << y2 << color << drawMode;
  const float xs[2] = {static_cast<float>(x1), static_cast<float>(x2)};
  const float ys[2] = {static_cast<float>(y1), static_cast<float>(y2)};
  Add(key, PointBounds(xs, ys, 2, kFilterMargin));
}

void DrawRecorder::FillSpans(const Span* spans, int count, const Color& color, int drawMode) {
  if (spans == nullptr || count <= 0) return;
  Key key = Begin(kSpans);
  key << count << color << drawMode;
  AddSpans(key, spans, count);
}

// Every span is hashed, even empty ones, but only non-empty rows widen the bounds. When all rows
// are empty nothing is added.
void DrawRecorder::AddSpans(Key& key, const Span* spans, int count) {
  Rect bounds;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    key << spans[i].mY << spans[i].mX << spans[i].mWidth;
    const Rect row(spans[i].mX, spans[i].mY, spans[i].mWidth, 1);
    if (Empty(row)) continue;
    bounds = first ? row : Union(bounds, row);
    first = false;
  }
  if (!first) Add(key, bounds);
}

void DrawRecorder::FillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                         int drawMode, const uint8_t* coverage, int coverX,
                                         int coverY, int coverWidth, int coverHeight) {
  if (spans == nullptr || count <= 0) return;
  Key key = Begin(kCoverage);
  key << count << color << drawMode << coverX << coverY << coverWidth << coverHeight;
  // The whole coverage mask is hashed, so a new mask over the same spans counts as a change.
  if (coverage != nullptr && coverWidth > 0 && coverHeight > 0)
    key.Bytes(coverage, static_cast<size_t>(coverWidth) * static_cast<size_t>(coverHeight));
  AddSpans(key, spans, count);
}

void DrawRecorder::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                       int drawMode) {
  Key key = Begin(kBlt);
  key << source << x << y << srcRect << color << drawMode;
  // Blt has no clip parameter, so only the recorder's area limits the bounds.
  Add(key, Rect(x, y, srcRect.mWidth, srcRect.mHeight), source);
}

void DrawRecorder::BltF(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                        const Color& color, int drawMode) {
  Key key = Begin(kBltF);
  key << source << x << y << srcRect << clip << color << drawMode;
  // A fractional position can touch one more px on each side, so it uses float bounds with the
  // filter margin.
  const float xs[2] = {x, x + static_cast<float>(srcRect.mWidth)};
  const float ys[2] = {y, y + static_cast<float>(srcRect.mHeight)};
  Add(key, PointBounds(xs, ys, 2, kFilterMargin).Intersection(clip), source);
}

void DrawRecorder::BltRotated(Image* source, float x, float y, const Rect& srcRect,
                              const Rect& clip, const Color& color, int drawMode, double angle,
                              float centerX, float centerY) {
  Key key = Begin(kBltRotated);
  key << source << x << y << srcRect << clip << color << drawMode << angle << centerX
      << centerY;
  // The source rectangle turned about (x + centerX, y + centerY).
  const double c = std::cos(angle), s = std::sin(angle);
  const float w = static_cast<float>(srcRect.mWidth), h = static_cast<float>(srcRect.mHeight);
  const float cornersX[4] = {0, w, w, 0}, cornersY[4] = {0, 0, h, h};
  float xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    const double dx = cornersX[i] - centerX, dy = cornersY[i] - centerY;
    // Either turning direction lies inside the union of both: take both.
    xs[i] = static_cast<float>(x + centerX + dx * c - dy * s);
    ys[i] = static_cast<float>(y + centerY + dx * s + dy * c);
  }
  Rect one = PointBounds(xs, ys, 4, kFilterMargin);
  // The second pass negates the sine, turning the other way. With a 10×4 source, centre and
  // position at 0 and angle π/2, the first pass spans x -4..0, y 0..10, and this one x 0..4, y
  // -10..0.
  for (int i = 0; i < 4; ++i) {
    const double dx = cornersX[i] - centerX, dy = cornersY[i] - centerY;
    xs[i] = static_cast<float>(x + centerX + dx * c + dy * s);
    ys[i] = static_cast<float>(y + centerY - dx * s + dy * c);
  }
  Add(key, Union(one, PointBounds(xs, ys, 4, kFilterMargin)).Intersection(clip), source);
}

void DrawRecorder::StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect,
                              const Rect& clip, const Color& color, int drawMode,
                              bool fastStretch) {
  Key key = Begin(kStretch);
  key << source << destRect << srcRect << clip << color << drawMode << fastStretch;
  // Filtered stretching can reach past the destination rectangle, so it is widened before
  // clipping.
  Add(key, Widen(destRect, kFilterMargin).Intersection(clip), source);
}

void DrawRecorder::BltMatrix(Image* source, float x, float y, const Matrix3& matrix,
                             const Rect& clip, const Color& color, int drawMode,
                             const Rect& srcRect, bool linearBlend) {
  Key key = Begin(kMatrix);
  key << source << x << y << clip << color << drawMode << srcRect << linearBlend;
  key.Bytes(&matrix, sizeof(matrix));
  // The matrix maps coordinates relative to the centre of srcRect.
  const float hw = srcRect.mWidth / 2.0f, hh = srcRect.mHeight / 2.0f;
  const float cornersX[4] = {-hw, hw, hw, -hw}, cornersY[4] = {-hh, -hh, hh, hh};
  float xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    // Corners are taken about the source centre, so (x, y) is where that centre lands.
    matrix.TransformPoint(cornersX[i], cornersY[i], &xs[i], &ys[i]);
    xs[i] += x;
    ys[i] += y;
  }
  Add(key, PointBounds(xs, ys, 4, kFilterMargin).Intersection(clip), source);
}

void DrawRecorder::BltTrianglesTex(Image* texture, const TexVertex (*triangles)[3], int count,
                                   const Rect& clip, const Color& color, int drawMode, float tx,
                                   float ty, bool linearBlend) {
  if (triangles == nullptr || count <= 0) return;
  Key key = Begin(kTriangles);
  key << texture << count << clip << color << drawMode << tx << ty << linearBlend;
  // Whole vertices are hashed, texture coordinates included, while the bounds use positions only.
  key.Bytes(triangles, sizeof(TexVertex) * 3 * static_cast<size_t>(count));
  std::vector<float> xs, ys;
  for (int t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k) {
      xs.push_back(triangles[t][k].mX + tx);
      ys.push_back(triangles[t][k].mY + ty);
    }
  Add(key, PointBounds(xs.data(), ys.data(), static_cast<int>(xs.size()), kFilterMargin)
               .Intersection(clip),
      texture);
}

void DrawRecorder::BltMirror(Image* source, int x, int y, const Rect& srcRect,
                             const Color& color, int drawMode) {
  Key key = Begin(kMirror);
  key << source << x << y << srcRect << color << drawMode;
  // Mirroring flips within the same destination rectangle, so the bounds equal Blt's.
  Add(key, Rect(x, y, srcRect.mWidth, srcRect.mHeight), source);
}

void DrawRecorder::StretchBltMirror(Image* source, const Rect& destRect, const Rect& srcRect,
                                    const Rect& clip, const Color& color, int drawMode,
                                    bool fastStretch) {
  Key key = Begin(kStretchMirror);
  key << source << destRect << srcRect << clip << color << drawMode << fastStretch;
  Add(key, Widen(destRect, kFilterMargin).Intersection(clip), source);
}

void DrawRecorder::DrawStrip3D(Image* texture, const Vertex3D* vertices, int vertexCount,
                               const Rect& clip, const Color& color, int drawMode, float tx,
                               float ty, bool linearBlend, bool wrap) {
  // Fewer than three vertices form no triangle and are not recorded.
  if (vertices == nullptr || vertexCount < 3) return;
  Key key = Begin(kStrip);
  key << texture << vertexCount << clip << color << drawMode << tx << ty << linearBlend << wrap;
  key.Bytes(vertices, sizeof(Vertex3D) * static_cast<size_t>(vertexCount));
  // The renderer draws perspective strips without the clip rectangle.
  Add(key, StripBounds(vertices, vertexCount, tx, ty), texture);
}

void DrawRecorder::DrawStripTwoTextures3D(Image* mask, Image* texture, const Vertex3D* vertices,
                                          int vertexCount, const Rect& clip, const Color& color,
                                          int drawMode, float tx, float ty, bool linearBlend) {
  if (vertices == nullptr || vertexCount < 3) return;
  Key key = Begin(kStripTwo);
  key << mask << texture << vertexCount << clip << color << drawMode << tx << ty << linearBlend;
  key.Bytes(vertices, sizeof(Vertex3D) * static_cast<size_t>(vertexCount));
  // The entry's source is `texture`. The mask reaches the key only through its own hash.
  Add(key, StripBounds(vertices, vertexCount, tx, ty), texture);
}

void DrawRecorder::SetTransforms3D(const Matrix4& world, const Matrix4& projection,
                                   const Matrix4& view) {
  // Only one level is saved. A second SetTransforms3D before a restore overwrites the first saved
  // set.
  mSavedWorld = mWorld;
  mSavedView = mView;
  mSavedProjection = mProjection;
  mWorld = world;
  mView = view;
  mProjection = projection;
  mPerspective = true;
  TransformsChanged();
}

void DrawRecorder::RestoreTransforms3D() {
  mWorld = mSavedWorld;
  mView = mSavedView;
  mProjection = mSavedProjection;
  // Perspective is always turned off, even if the saved matrices came from an earlier perspective
  // state.
  mPerspective = false;
  TransformsChanged();
}

void DrawRecorder::TransformsChanged() {
  Key key;
  // Matrices are hashed as raw bytes, so bit patterns that compare equal, such as -0.0 and 0.0,
  // still give different keys.
  key.Bytes(&mWorld, sizeof(mWorld));
  key.Bytes(&mView, sizeof(mView));
  key.Bytes(&mProjection, sizeof(mProjection));
  mTransformsKey = key.Value();
  mCombined = Multiply(Multiply(mWorld, mView), mProjection);
}

void DrawRecorder::FillRect3D(const Rect& rect, const Color& color, int drawMode) {
  Key key = Begin(kFillRect3D);
  key << rect << color << drawMode;
  // Without perspective the whole recorder area is recorded.
  if (!mPerspective) return Add(key, Rect(0, 0, mWidth, mHeight));
  // The renderer's rectangle: world units centred on the screen, y up.
  Vertex3D corners[4];
  const float halfW = mWidth / 2.0f, halfH = mHeight / 2.0f;
  // For an 800×600 recorder and rect (0,0,100,50): x0 = -400, x1 = -300, y0 = 300 - 0 - 50 = 250,
  // y1 = 300.
  const float x0 = rect.mX - halfW, x1 = x0 + rect.mWidth;
  const float y0 = halfH - rect.mY - rect.mHeight, y1 = y0 + rect.mHeight;
  const float cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    // Continuing the example, the corners get mX 0 and 100 and mY -50 and 0. Project then shifts
    // them by the same centre as strip vertices.
    corners[i].mX = cx[i] + halfW;  // Project subtracts the centre again
    corners[i].mY = cy[i] - halfH;
    corners[i].mZ = 0;
  }
  Add(key, StripBounds(corners, 4, 0, 0));
}

}  // namespace Kivo
