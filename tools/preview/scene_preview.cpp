// Scene preview. Index:
//   [SECTION] Property reading    - the game's atoi/atof and colour conventions
//   [SECTION] Assets              - image table rows and manifest fonts, loaded once
//   [SECTION] Quads               - textured quads through the software triangle rasterizer
//   [SECTION] Classes             - one drawing function per scene object class
//   [SECTION] Entry
#include "tools/preview/scene_preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/memory_image_copy.h"
#include "engine/resources/manager/file_image_loader.h"
#include "engine/resources/manager/resource_manager.h"
#include "engine/base/code_page.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// [SECTION] Property reading

std::string Shown(const std::string& cp1251) { return Cp1251ForMessage(cp1251); }

// The value of the last property with exactly `key` (a class's ParseProperties walks
// the list in order, so a repeated key takes its last value); false when absent.
bool LastValue(const SceneRecord& rec, const char* key, std::string* value) {
  bool found = false;
  for (const SceneProperty& p : rec.mProperties) {
    if (p.mKey == key) {
      *value = p.mValue;
      found = true;
    }
  }
  return found;
}

int IntProperty(const SceneRecord& rec, const char* key, int fallback) {
  std::string v;
  return LastValue(rec, key, &v) ? ParseDecimal(v) : fallback;
}

float FloatProperty(const SceneRecord& rec, const char* key, float fallback) {
  std::string v;
  return LastValue(rec, key, &v) ? static_cast<float>(std::atof(v.c_str())) : fallback;
}

std::string StringProperty(const SceneRecord& rec, const char* key) {
  std::string v;
  LastValue(rec, key, &v);
  return v;
}

// Object colour and opacity: colourKey holds 0x00BBGGRR as decimal, "_iAlph" the alpha.
Color ObjectColor(const SceneRecord& rec, const char* colourKey = "_colObj") {
  Color c(255, 255, 255, 255);
  std::string v;
  if (LastValue(rec, colourKey, &v)) {
    const uint32_t packed = static_cast<uint32_t>(ParseDecimal(v));
    c.mRed = static_cast<int>(packed & 0xFF);
    c.mGreen = static_cast<int>((packed >> 8) & 0xFF);
    c.mBlue = static_cast<int>((packed >> 16) & 0xFF);
  }
  c.mAlpha = std::clamp(IntProperty(rec, "_iAlph", 255), 0, 255);
  return c;
}

// Additive unless "_sModeDraw" is exactly "NORMAL"; normal when the key is absent.
bool Additive(const SceneRecord& rec) {
  std::string v;
  return LastValue(rec, "_sModeDraw", &v) && v != "NORMAL";
}

using Quad = std::array<FPoint, 4>;  // TL, TR, BR, BL in px

Quad QuadOf(const std::array<float, 8>& q) {
  return {FPoint{q[0], q[1]}, FPoint{q[2], q[3]}, FPoint{q[4], q[5]}, FPoint{q[6], q[7]}};
}

// The centre through the midpoints of the top and bottom edges, in float32.
FPoint CenterOf(const Quad& q) {
  const float mx12 = q[0].mX + (q[1].mX - q[0].mX) * 0.5f;
  const float my12 = q[0].mY + (q[1].mY - q[0].mY) * 0.5f;
  const float mx34 = q[3].mX + (q[2].mX - q[3].mX) * 0.5f;
  const float my34 = q[3].mY + (q[2].mY - q[3].mY) * 0.5f;
  return {mx12 + (mx34 - mx12) * 0.5f, my12 + (my34 - my12) * 0.5f};
}

// [SECTION] Assets

bool IsGameFontKey(const std::string& name) {
  static const std::set<std::string> kKeys = {"FONT_GENERAL", "FONT_GENERAL_BLACK", "FONT_STAGE",
                                              "FONT_TUTORIAL", "FONT_TEXT"};
  return kKeys.count(name) > 0;
}

std::string JoinGamePath(const std::string& gameDir, std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path[0] == '/') return path;
  return (fs::path(gameDir) / path).string();
}

class Assets {
 public:
  Assets(const SceneTable& table, const TextTable* texts, std::string gameDir,
         std::string dtmPath, Diagnostics& diags)
      : mTable(table), mTexts(texts), mGameDir(std::move(gameDir)), mDtm(std::move(dtmPath)),
        mDiags(diags) {}

  // The image of the first row with `key`, or null (reported once per key).
  MemoryImage* Image(const std::string& key, const std::string& where) {
    auto it = mImages.find(key);
    if (it != mImages.end()) return it->second.get();
    std::unique_ptr<MemoryImage>& slot = mImages[key];
    const ImageRow* row = mTable.FindImage(key);
    if (!row) {
      mDiags.Warning(mDtm, 0, where + "image key \"" + Shown(key) + "\" is not in the image table");
      return nullptr;
    }
    if (row->mPath.empty()) {
      mDiags.Warning(mDtm, 0, where + "image \"" + Shown(key) + "\" has no path");
      return nullptr;
    }
    // The game cuts the extension and lets the loader try every known type.
    std::string path = JoinGamePath(mGameDir, row->mPath);
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true));
    if (!decoded) {
      mDiags.Warning(mDtm, 0, where + "image \"" + Shown(key) + "\" does not load: " +
                                  ImageLib::LastError());
      return nullptr;
    }
    slot = std::make_unique<MemoryImage>();
    ImageLib::CopyToMemoryImage(*decoded, slot.get());
    slot->mNumCols = row->mColumns;
    slot->mNumRows = row->mRows;
    return slot.get();
  }

  // The text of the first entry with `key`; a missing key is reported and gives "".
  std::string Text(const std::string& key, const std::string& where) {
    if (!mTexts) return std::string();
    for (const TextEntry& e : mTexts->mEntries) {
      if (e.mKey == key) return e.mValue;
    }
    mDiags.Warning(mDtm, 0, where + "text key \"" + Shown(key) + "\" is not in the text table");
    return std::string();
  }

  // The font the game resolves "_sFont" to, or null when the game would have none.
  Font* GameFont(const std::string& name, const std::string& where) {
    if (!IsGameFontKey(name)) {
      if (!name.empty() && mReportedFonts.insert(name).second) {
        mDiags.Warning(mDtm, 0, where + "font \"" + Shown(name) +
                                    "\" is not one of the game's font keys (FONT_GENERAL, "
                                    "FONT_GENERAL_BLACK, FONT_STAGE, FONT_TUTORIAL, FONT_TEXT); "
                                    "the game draws no text with it");
      }
      return nullptr;
    }
    if (!LoadManifest()) return nullptr;
    return LoadFont(name, where, 0);
  }

  // A small face for object names; null when no system face opens.
  Font* LabelFont() {
    if (!mLabelTried) {
      mLabelTried = true;
      auto font = std::make_unique<SysFont>(7, "DejaVu Sans");
      if (font->IsValid()) mLabel = std::move(font);
    }
    return mLabel.get();
  }

 private:
  bool LoadManifest() {
    if (mManifestTried) return mManager != nullptr;
    mManifestTried = true;
    mManifestPath = (fs::path(mGameDir) / "data" / "data.xml").string();
    std::error_code ec;
    if (!fs::is_regular_file(mManifestPath, ec)) {
      mDiags.Warning(mManifestPath, 0, "no manifest: texts and captions are not drawn");
      return false;
    }
    auto manager = std::make_unique<ResourceManager>(&mLoader, nullptr, nullptr);
    if (!manager->LoadManifest(mManifestPath)) {
      mDiags.Warning(mManifestPath, 0, manager->GetErrorText() + "; texts and captions are not drawn");
      return false;
    }
    mManager = std::move(manager);
    return true;
  }

  // Loads the manifest's font `id` with its paths taken relative to the game folder
  // ("!ref:" fonts load their source first).
  Font* LoadFont(const std::string& id, const std::string& where, int depth) {
    FontRes* res = mManager->FindFont(id);
    if (!res) {
      if (mReportedFonts.insert(id).second)
        mDiags.Warning(mManifestPath, 0, where + "font \"" + id + "\" is not declared here");
      return nullptr;
    }
    if (res->mFont) return res->mFont;
    if (mFailedFonts.count(id)) return nullptr;
    if (!res->mSysFont) {
      if (res->mPath.compare(0, 5, "!ref:") == 0) {
        if (depth > 16 || !LoadFont(res->mPath.substr(5), where, depth + 1)) {
          mFailedFonts.insert(id);
          return nullptr;
        }
      } else if (res->mPath.empty() || res->mPath[0] != '!') {
        res->mPath = JoinGamePath(mGameDir, res->mPath);
      }
      if (!res->mImagePath.empty()) res->mImagePath = JoinGamePath(mGameDir, res->mImagePath);
    }
    const std::string shownPath = res->mPath;
    // The manager keeps its first error only; clear it so each font reports its own.
    mManager->BeginGroupLoad(std::string());
    if (!mManager->LoadFontRecord(res) || !res->mFont) {
      mFailedFonts.insert(id);
      mDiags.Warning(mManifestPath, 0, where + "font \"" + id + "\" does not load: " +
                                           mManager->GetErrorText());
      return nullptr;
    }
    if (auto* sys = dynamic_cast<SysFont*>(res->mFont); sys && !sys->IsValid()) {
      mDiags.Warning(mManifestPath, 0, where + "font \"" + id + "\": system face \"" +
                                           shownPath + "\": " + sys->GetErrorText());
    }
    return res->mFont;
  }

  const SceneTable& mTable;
  const TextTable* mTexts;
  std::string mGameDir;
  std::string mDtm;
  Diagnostics& mDiags;
  std::map<std::string, std::unique_ptr<MemoryImage>> mImages;  // null = did not load
  FileImageLoader mLoader;
  std::unique_ptr<ResourceManager> mManager;  // owns the fonts
  bool mManifestTried = false;
  std::string mManifestPath;
  std::set<std::string> mReportedFonts, mFailedFonts;
  std::unique_ptr<SysFont> mLabel;
  bool mLabelTried = false;
};

// [SECTION] Quads

struct UV {
  float mU, mV;
};

// Draws `texture` onto the quad as the two triangles (p1, p2, p3) and (p1, p3, p4),
// modulated by `color`. Additive drawing is composed through a transparent scratch
// image covering the quad's bounding box, then added onto the canvas.
void DrawTexturedQuad(MemoryImage& canvas, MemoryImage* texture, const Quad& q,
                      const std::array<UV, 4>& uv, const Color& color, bool additive) {
  if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0 || color.mAlpha <= 0)
    return;
  TexVertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = TexVertex{q[i].mX, q[i].mY, uv[i].mU, uv[i].mV, 0};
  const TexVertex tris[2][3] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
  const Rect whole(0, 0, canvas.GetWidth(), canvas.GetHeight());
  if (!additive) {
    canvas.BltTrianglesTex(texture, tris, 2, whole, color, DRAW_MODE_NORMAL, 0, 0, true);
    return;
  }
  float minX = q[0].mX, maxX = q[0].mX, minY = q[0].mY, maxY = q[0].mY;
  for (const FPoint& p : q) {
    minX = std::min(minX, p.mX);
    maxX = std::max(maxX, p.mX);
    minY = std::min(minY, p.mY);
    maxY = std::max(maxY, p.mY);
  }
  if (!(minX < maxX && minY < maxY)) return;
  const int x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, canvas.GetWidth());
  const int y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, canvas.GetHeight());
  const int x1 = std::clamp(static_cast<int>(std::ceil(maxX)) + 1, 0, canvas.GetWidth());
  const int y1 = std::clamp(static_cast<int>(std::ceil(maxY)) + 1, 0, canvas.GetHeight());
  if (x1 <= x0 || y1 <= y0) return;
  MemoryImage scratch;
  scratch.Create(x1 - x0, y1 - y0);
  scratch.Clear();
  scratch.BltTrianglesTex(texture, tris, 2, Rect(0, 0, x1 - x0, y1 - y0), color,
                          DRAW_MODE_NORMAL, static_cast<float>(-x0), static_cast<float>(-y0),
                          true);
  canvas.Blt(&scratch, x0, y0, Rect(0, 0, x1 - x0, y1 - y0), Color::White, DRAW_MODE_ADDITIVE);
}

// Texture coordinates of cell (column, row), counted from 1, of the image's grid; a
// grid count below 1 counts as 1.
std::array<UV, 4> CellUV(const MemoryImage* image, int column, int row) {
  const float cols = static_cast<float>(std::max(1, image->mNumCols));
  const float rows = static_cast<float>(std::max(1, image->mNumRows));
  const float u0 = static_cast<float>(column - 1) / cols, u1 = static_cast<float>(column) / cols;
  const float v0 = static_cast<float>(row - 1) / rows, v1 = static_cast<float>(row) / rows;
  return {UV{u0, v0}, UV{u1, v0}, UV{u1, v1}, UV{u0, v1}};
}

void DrawQuadCell(MemoryImage& canvas, MemoryImage* image, const Quad& q, int column, int row,
                  const Color& color, bool additive = false) {
  if (!image) return;
  DrawTexturedQuad(canvas, image, q, CellUV(image, column, row), color, additive);
}

void DrawOutline(Graphics& g, Assets& assets, const Quad& q, const std::string& label,
                 const Color& color) {
  g.PushState();
  g.SetColor(color);
  for (int i = 0; i < 4; ++i) {
    const FPoint& a = q[i];
    const FPoint& b = q[(i + 1) % 4];
    g.DrawLine(static_cast<int>(a.mX), static_cast<int>(a.mY), static_cast<int>(b.mX),
               static_cast<int>(b.mY));
  }
  if (Font* font = assets.LabelFont()) {
    g.SetFont(font);
    g.DrawString(label, static_cast<int>(q[0].mX) + 2, static_cast<int>(q[0].mY) + 1 + font->GetAscent());
  }
  g.PopState();
}

// [SECTION] Classes

struct DrawContext {
  MemoryImage& mCanvas;
  Graphics& mGraphics;
  Assets& mAssets;
  const ScenePreviewOptions& mOptions;
};

std::string Where(const std::string& scene, const SceneRecord& rec) {
  return "scene \"" + Shown(scene) + "\", object \"" + Shown(rec.mName) + "\": ";
}

void DrawSprite(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  std::string key;
  if (!LastValue(rec, "_keyImg", &key)) return;
  MemoryImage* image = c.mAssets.Image(key, where);
  if (!image) return;
  Color color = ObjectColor(rec);
  c.mGraphics.SetColor(color);
  DrawQuadCell(c.mCanvas, image, QuadOf(rec.mQuad), 1, 1, color, Additive(rec));
}

void DrawCloud(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  std::string key;
  if (!LastValue(rec, "_keyImg", &key)) return;
  MemoryImage* image = c.mAssets.Image(key, where);
  if (!image) return;
  Color color = ObjectColor(rec);
  c.mGraphics.SetColor(color);
  // Texture offset 0 at the first frame: the whole image spans the quad.
  DrawTexturedQuad(c.mCanvas, image, QuadOf(rec.mQuad),
                   {UV{0, 0}, UV{1, 0}, UV{1, 1}, UV{0, 1}}, color, Additive(rec));
}

// The caption position of buttons and edit boxes: centre x minus half the width, the
// baseline below the centre by half the ascent without its top sixth.
void DrawButton(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  MemoryImage* image = nullptr;
  std::string key;
  if (LastValue(rec, "_keyImg", &key)) image = c.mAssets.Image(key, where);
  std::string text;
  if (LastValue(rec, "_keyText", &key)) text = c.mAssets.Text(key, where);
  Font* font = c.mAssets.GameFont(StringProperty(rec, "_sFont"), where);
  const Color color = ObjectColor(rec);
  const Quad q = QuadOf(rec.mQuad);
  c.mGraphics.SetColor(color);
  // Normal state: frame 2 of a four-frame strip, otherwise frame 1.
  int frame = 1;
  if (image && image->mNumCols == 4) frame = 2;
  DrawQuadCell(c.mCanvas, image, q, frame, 1, color);
  if (text.empty()) return;
  float x = 0, y = 0;
  if (font) {
    const FPoint center = CenterOf(q);
    const int ascent = font->GetAscent();
    x = center.mX - static_cast<float>(font->StringWidth(text) >> 1);
    y = center.mY + static_cast<float>((ascent - ascent / 6 - 1) >> 1);
  }
  c.mGraphics.SetFont(font);
  c.mGraphics.DrawString(text, static_cast<int>(x) + IntProperty(rec, "_iDeltaX", 0),
                         static_cast<int>(y) + IntProperty(rec, "_iDeltaY", 0));
}

void DrawCheck(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  MemoryImage* image = nullptr;
  std::string key;
  if (LastValue(rec, "_keyImg", &key)) image = c.mAssets.Image(key, where);
  const Color color = ObjectColor(rec);
  c.mGraphics.SetColor(color);
  // Unchecked state: frame 2 of a three-frame strip, otherwise frame 1.
  const int frame = image && image->mNumCols == 3 ? 2 : 1;
  DrawQuadCell(c.mCanvas, image, QuadOf(rec.mQuad), frame, 1, color);
}

void DrawText(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  std::string text, key;
  if (LastValue(rec, "_keyText", &key)) text = c.mAssets.Text(key, where);
  Font* font = c.mAssets.GameFont(StringProperty(rec, "_sFont"), where);
  if (text.empty() || !font) return;
  const std::array<float, 8>& q = rec.mQuad;
  c.mGraphics.SetFont(font);
  c.mGraphics.SetColor(ObjectColor(rec));
  const Rect rect(static_cast<int>(q[0]), static_cast<int>(q[1]), static_cast<int>(q[2] - q[0]),
                  static_cast<int>(q[7] - q[1]));
  c.mGraphics.DrawTextWrapped(rect, text, IntProperty(rec, "_iLineSpacing", -1),
                              IntProperty(rec, "_iAlign", -1));
}

void DrawProgress(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  std::string key;
  MemoryImage* fill = LastValue(rec, "_keyImg", &key) ? c.mAssets.Image(key, where) : nullptr;
  MemoryImage* back = LastValue(rec, "_keyImgBack", &key) ? c.mAssets.Image(key, where) : nullptr;
  MemoryImage* knob = LastValue(rec, "_keyImgCenter", &key) ? c.mAssets.Image(key, where) : nullptr;
  const Color color = ObjectColor(rec);
  const Quad q = QuadOf(rec.mQuad);
  const float t = std::clamp(c.mOptions.mProgressValue, 0.0f, 1.0f);
  c.mGraphics.SetColor(color);
  DrawQuadCell(c.mCanvas, back, q, 1, 1, color);
  if (fill && t > 0) {
    // The left part of the image (u 0..t) over the left part of the quad.
    const Quad part = {q[0], FPoint{q[0].mX + (q[1].mX - q[0].mX) * t, q[0].mY + (q[1].mY - q[0].mY) * t},
                       FPoint{q[3].mX + (q[2].mX - q[3].mX) * t, q[3].mY + (q[2].mY - q[3].mY) * t},
                       q[3]};
    DrawTexturedQuad(c.mCanvas, fill, part, {UV{0, 0}, UV{t, 0}, UV{t, 1}, UV{0, 1}}, color, false);
  }
  if (knob) {
    const float startX = q[0].mX + (q[3].mX - q[0].mX) * 0.5f;
    const float startY = q[0].mY + (q[3].mY - q[0].mY) * 0.5f;
    const float endX = q[1].mX + (q[2].mX - q[1].mX) * 0.5f;
    const float endY = q[1].mY + (q[2].mY - q[1].mY) * 0.5f;
    const float x1 = startX + (endX - startX) * t - static_cast<float>(knob->GetWidth() >> 1);
    const float y1 = startY + (endY - startY) * t - static_cast<float>(knob->GetHeight() >> 1);
    const float w = knob->mNumCols > 1 ? static_cast<float>(knob->GetWidth()) / static_cast<float>(knob->mNumCols)
                                       : static_cast<float>(knob->GetWidth());
    const float h = knob->mNumRows > 1 ? static_cast<float>(knob->GetHeight()) / static_cast<float>(knob->mNumRows)
                                       : static_cast<float>(knob->GetHeight());
    const Quad kq = {FPoint{x1, y1}, FPoint{x1 + w, y1}, FPoint{x1 + w, y1 + h}, FPoint{x1, y1 + h}};
    DrawQuadCell(c.mCanvas, knob, kq, 1, 1, color);
  }
}

// The water's first frame: the texture repeated xScale x yScale times over the mask,
// its colour as it is and its alpha multiplied by the mask's and the object's.
void DrawWater(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  std::string key;
  MemoryImage* mask = LastValue(rec, "_keyImgMask", &key) ? c.mAssets.Image(key, where) : nullptr;
  MemoryImage* texture = LastValue(rec, "_keyImgTexture", &key) ? c.mAssets.Image(key, where) : nullptr;
  if (!mask || !texture) return;
  const Color color = ObjectColor(rec);
  c.mGraphics.SetColor(color);
  const float xScale = FloatProperty(rec, "_fXScale", 0);
  const float yScale = FloatProperty(rec, "_fYScale", 0);
  const int w = mask->GetWidth(), h = mask->GetHeight();
  const int tw = texture->GetWidth(), th = texture->GetHeight();
  MemoryImage surface;
  surface.Create(w, h);
  uint32_t* out = surface.GetBits();
  const uint32_t* maskBits = mask->GetBits();
  const uint32_t* texBits = texture->GetBits();
  for (int y = 0; y < h; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * yScale;
    int ty = static_cast<int>(std::floor((v - std::floor(v)) * static_cast<float>(th)));
    ty = std::clamp(ty, 0, th - 1);
    for (int x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * xScale;
      int tx = static_cast<int>(std::floor((u - std::floor(u)) * static_cast<float>(tw)));
      tx = std::clamp(tx, 0, tw - 1);
      const uint32_t t = texBits[static_cast<size_t>(ty) * tw + tx];
      const uint32_t m = maskBits[static_cast<size_t>(y) * w + x];
      const uint32_t alpha = ((t >> 24) * (m >> 24) + 127) / 255;
      out[static_cast<size_t>(y) * w + x] = (alpha << 24) | (t & 0xFFFFFF);
    }
  }
  surface.MarkPixelsChanged();
  DrawTexturedQuad(c.mCanvas, &surface, QuadOf(rec.mQuad), {UV{0, 0}, UV{1, 0}, UV{1, 1}, UV{0, 1}},
                   Color(255, 255, 255, color.mAlpha), false);
}

// An empty edit box shows its caret only, in the colour in effect.
void DrawEditBox(DrawContext& c, const SceneRecord& rec, const std::string& where) {
  Font* font = c.mAssets.GameFont(StringProperty(rec, "_sFont"), where);
  if (!font) return;
  const std::array<float, 8>& q = rec.mQuad;
  c.mGraphics.FillRect(static_cast<int>(q[0]), static_cast<int>(q[1]), 3, static_cast<int>(q[7] - q[1]));
}

void DrawObject(DrawContext& c, const std::string& scene, const SceneRecord& rec) {
  const std::string where = Where(scene, rec);
  switch (rec.mTypeCode) {
    case kTypeSprite:
    case kTypeGameSprite:
    case kTypeLeaf:
      DrawSprite(c, rec, where);
      break;
    case kTypeCloud:
      DrawCloud(c, rec, where);
      break;
    case kTypeButton:
      DrawButton(c, rec, where);
      break;
    case kTypeCheck:
      DrawCheck(c, rec, where);
      break;
    case kTypeText:
      DrawText(c, rec, where);
      break;
    case kTypeProgress:
      DrawProgress(c, rec, where);
      break;
    case kTypeWater:
      DrawWater(c, rec, where);
      break;
    case kTypeEditBox:
      DrawEditBox(c, rec, where);
      break;
    case kTypeSlideBar:
      c.mGraphics.SetColor(ObjectColor(rec));
      break;
    default:
      // The root record "Main", empty list boxes and grouping nodes draw nothing.
      break;
  }
}

}  // namespace

// [SECTION] Entry

bool RenderScenePreview(const std::string& dataDir, const std::string& sceneName,
                        const ScenePreviewOptions& options, MemoryImage& canvas,
                        Diagnostics& diags) {
  canvas.Create(kPreviewWidth, kPreviewHeight);
  std::fill_n(canvas.GetBits(), static_cast<size_t>(kPreviewWidth) * kPreviewHeight, 0xFF000000u);
  canvas.MarkPixelsChanged();

  std::string gameDir = options.mGameDir;
  if (gameDir.empty()) {
    fs::path p = fs::absolute(fs::path(dataDir)).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    gameDir = p.parent_path().string();
  }
  const std::string dtmPath = (fs::path(dataDir) / "data.dtm").string();
  const std::string dttPath = (fs::path(dataDir) / "data.dtt").string();
  std::vector<uint8_t> bytes;
  std::string error;
  SceneTable table;
  if (!ReadFileBytes(dtmPath, bytes, error) || !ReadSceneTable(bytes, table, error)) {
    diags.Error(dtmPath, 0, error);
    return false;
  }
  TextTable texts;
  const bool haveTexts = ReadFileBytes(dttPath, bytes, error) && ReadTextTable(bytes, texts, error);
  if (!haveTexts) diags.Warning(dttPath, 0, error + "; texts are not drawn");

  std::string name;
  if (!Windows1251().FromUtf8(sceneName, Unconvertible::kFail, &name, &error)) {
    diags.Error(dtmPath, 0, "scene name \"" + sceneName + "\": " + error);
    return false;
  }
  const Scene* scene = table.FindScene(name);
  if (!scene) {
    std::string known;
    for (const Scene& s : table.mScenes) known += (known.empty() ? "" : ", ") + Shown(s.mName);
    diags.Error(dtmPath, 0, "no scene named \"" + sceneName + "\" (names are case-sensitive; the "
                            "directory holds: " + (known.empty() ? "nothing" : known) + ")");
    return false;
  }

  Assets assets(table, haveTexts ? &texts : nullptr, gameDir, dtmPath, diags);
  Graphics g(&canvas);
  g.SetColorizeImages(true);
  DrawContext context{canvas, g, assets, options};
  const std::vector<SceneBuildItem> order = SceneBuildOrder(scene->mRoot);
  for (const SceneBuildItem& item : order) DrawObject(context, scene->mName, *item.mRecord);

  // Outlines go on top of the whole picture so that nothing covers them.
  for (const SceneBuildItem& item : order) {
    const SceneRecord& rec = *item.mRecord;
    // A code without a class on a leaf is most likely a mistyped class: show it.
    const bool noClass = !SceneTypeHasClass(rec.mTypeCode) && rec.mTypeCode != kTypeGroup &&
                         rec.mChildren.empty();
    if (noClass) {
      DrawOutline(g, assets, QuadOf(rec.mQuad),
                  rec.mName + " (type " + std::to_string(rec.mTypeCode) + ")", Color(255, 0, 255));
    } else if (options.mOutlineAll && rec.mTypeCode != kTypeMain) {
      DrawOutline(g, assets, QuadOf(rec.mQuad), rec.mName, Color(0, 255, 255));
    }
  }
  return true;
}

}  // namespace Kivo
