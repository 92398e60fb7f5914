#include "game/scene/formats/data_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kImageExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".gif", ".bmp", ".jp2", ".j2k"};

// True when the image loader could find the file: the stored path, or the path without
// its extension plus any extension the loader tries.
bool ImageFileExists(const std::string& gameDir, std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  if (fs::is_regular_file(fs::path(gameDir) / path, ec)) return true;
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? path
                         : path.substr(0, dot);
  for (const char* ext : kImageExtensions) {
    if (fs::is_regular_file(fs::path(gameDir) / (base + ext), ec)) return true;
  }
  return false;
}

struct Context {
  std::string mDtm;
  const SceneTable* mTable;
  const TextTable* mTexts;
  std::set<std::string> mImageKeys;
  Diagnostics* mDiags;
};

// Signed area of the quad with y down: positive for clockwise on screen.
float QuadArea(const std::array<float, 8>& q) {
  float a = 0;
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    a += q[2 * i] * q[2 * j + 1] - q[2 * j] * q[2 * i + 1];
  }
  return a * 0.5f;
}

void CheckRecord(Context& c, const std::string& scene, const SceneRecord& rec, bool built) {
  const std::string where = "scene \"" + scene + "\", object \"" + rec.mName + "\": ";
  if (!built) return;
  for (const SceneProperty& p : rec.mProperties) {
    if (p.mKey.rfind("_keyImg", 0) == 0) {
      if (p.mValue.empty()) {
        c.mDiags->Warning(c.mDtm, 0, where + p.mKey + " is empty, so the object has no image");
      } else if (!c.mImageKeys.count(p.mValue)) {
        c.mDiags->Error(c.mDtm, 0, where + p.mKey + " \"" + p.mValue + "\" is not in the image table");
      }
    } else if (p.mKey.rfind("_keyText", 0) == 0) {
      if (c.mTexts && !p.mValue.empty()) {
        bool found = std::any_of(c.mTexts->mEntries.begin(), c.mTexts->mEntries.end(),
                                 [&](const TextEntry& e) { return e.mKey == p.mValue; });
        if (!found) c.mDiags->Error(c.mDtm, 0, where + p.mKey + " \"" + p.mValue + "\" is not in the text table");
      }
    } else if (p.mKey.rfind("_key", 0) == 0) {
      c.mDiags->Warning(c.mDtm, 0, where + "\"" + p.mKey +
                                       "\" is neither an image key (_keyImg...) nor a text key (_keyText...)");
    }
  }
  if (rec.mTypeCode != kTypeMain && QuadArea(rec.mQuad) < 0) {
    c.mDiags->Warning(c.mDtm, 0, where + "quad is counter-clockwise, so no point is inside it");
  }
  if (rec.mTypeCode == kTypeMain && !rec.mChildren.empty()) {
    c.mDiags->Warning(c.mDtm, 0, where + "children of a root of class sObjMain are never built");
  }
  for (const SceneRecord& child : rec.mChildren) CheckRecord(c, scene, child, built && rec.mTypeCode != kTypeMain);
}

}  // namespace

bool CheckData(const std::string& dataDir, const std::string& gameDirIn, Diagnostics& diags) {
  const int errorsBefore = diags.ErrorCount();
  std::string gameDir = gameDirIn;
  if (gameDir.empty()) {
    fs::path p = fs::absolute(fs::path(dataDir)).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    gameDir = p.parent_path().string();
  }
  std::error_code ec;
  const bool hasPak = fs::exists(fs::path(gameDir) / "main.pak", ec);

  Context c;
  c.mDiags = &diags;
  c.mDtm = (fs::path(dataDir) / "data.dtm").string();
  const std::string dttPath = (fs::path(dataDir) / "data.dtt").string();
  std::vector<uint8_t> bytes;
  std::string error;

  TextTable texts;
  bool haveTexts = ReadFileBytes(dttPath, bytes, error) && ReadTextTable(bytes, texts, error);
  if (!haveTexts) diags.Error(dttPath, 0, error);
  c.mTexts = haveTexts ? &texts : nullptr;
  if (haveTexts) {
    std::set<std::string> seen;
    for (const TextEntry& e : texts.mEntries) {
      if (!seen.insert(e.mKey).second) {
        diags.Warning(dttPath, 0, "text key \"" + e.mKey + "\" appears more than once; only the first is used");
      }
    }
  }

  SceneTable table;
  bool haveTable = ReadFileBytes(c.mDtm, bytes, error) && ReadSceneTable(bytes, table, error);
  if (!haveTable) diags.Error(c.mDtm, 0, error);
  c.mTable = &table;
  if (haveTable) {
    std::set<std::string> seenImages;
    for (size_t i = 0; i < table.mImages.size(); ++i) {
      const ImageRow& row = table.mImages[i];
      const std::string where = "image \"" + row.mKey + "\": ";
      c.mImageKeys.insert(row.mKey);
      if (!seenImages.insert(row.mKey).second) {
        diags.Warning(c.mDtm, 0, where + "key appears more than once in the image table; only the first is used");
      }
      if (row.mPath.empty()) {
        diags.Warning(c.mDtm, 0, where + "has no path");
      } else if (!ImageFileExists(gameDir, row.mPath)) {
        const std::string message = where + "file \"" + row.mPath + "\" not found under " + gameDir;
        if (hasPak) {
          diags.Warning(c.mDtm, 0, message + " (it may be inside main.pak)");
        } else {
          diags.Error(c.mDtm, 0, message);
        }
      }
      if (row.mColumns < 0 || row.mRows < 0) diags.Error(c.mDtm, 0, where + "negative cell grid");
    }
    std::map<std::string, size_t> seenScenes;
    for (size_t i = 0; i < table.mScenes.size(); ++i) {
      const Scene& s = table.mScenes[i];
      auto [it, fresh] = seenScenes.emplace(s.mName, i);
      if (!fresh) {
        diags.Error(c.mDtm, 0, "scene \"" + s.mName + "\" appears twice in the directory (entries " +
                                   std::to_string(it->second + 1) + " and " + std::to_string(i + 1) +
                                   "); the second can never be loaded");
      }
      CheckRecord(c, s.mName, s.mRoot, true);
    }
  }

  std::vector<std::string> effects;
  for (const auto& entry : fs::directory_iterator(fs::path(dataDir) / "effect", ec)) {
    if (entry.path().extension() == ".eff") effects.push_back(entry.path().string());
  }
  std::sort(effects.begin(), effects.end());
  for (const std::string& path : effects) {
    EffectFile effect;
    if (!ReadFileBytes(path, bytes, error) || !ReadEffectFile(bytes, effect, error)) {
      diags.Error(path, 0, error);
      continue;
    }
    for (size_t i = 0; i < effect.mRecords.size(); ++i) {
      const EmitterRecord& r = effect.mRecords[i];
      const std::string where = "emitter " + std::to_string(i + 1) + ": ";
      const std::string key = EffectImageKey(r.mImagePath);
      if (key.empty()) {
        diags.Error(path, 0, where + "image path \"" + r.mImagePath + "\" names no image, so the effect never starts");
      } else if (haveTable && !c.mImageKeys.count(key)) {
        diags.Error(path, 0, where + "image \"" + key + "\" (from \"" + r.mImagePath + "\") is not in the image table");
      }
      if (!(r.mFlags & kParticleAlive)) {
        diags.Error(path, 0, where + "flags lack \"alive\" (0x01), so its particles never live");
      }
    }
  }
  return diags.ErrorCount() == errorsBefore;
}

}  // namespace Kivo
