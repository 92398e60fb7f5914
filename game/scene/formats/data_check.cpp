#include "game/scene/formats/data_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "engine/base/code_page.h"
#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

std::string Shown(const std::string& cp1251) { return Cp1251ForMessage(cp1251); }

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
  const std::string where = "scene \"" + Shown(scene) + "\", object \"" + Shown(rec.mName) + "\": ";
  if (!built) return;
  for (const SceneProperty& p : rec.mProperties) {
    if (p.mKey.rfind("_keyImg", 0) == 0) {
      if (p.mValue.empty()) {
        c.mDiags->Warning(c.mDtm, 0, where + p.mKey + " is empty, so the object has no image");
      } else if (!c.mImageKeys.count(p.mValue)) {
        c.mDiags->Error(c.mDtm, 0, where + Shown(p.mKey) + " \"" + Shown(p.mValue) + "\" is not in the image table");
      }
    } else if (p.mKey.rfind("_keyText", 0) == 0) {
      if (c.mTexts && !p.mValue.empty()) {
        bool found = std::any_of(c.mTexts->mEntries.begin(), c.mTexts->mEntries.end(),
                                 [&](const TextEntry& e) { return e.mKey == p.mValue; });
        if (!found) c.mDiags->Error(c.mDtm, 0, where + Shown(p.mKey) + " \"" + Shown(p.mValue) + "\" is not in the text table");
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


// [SECTION] What the game's screens look up by name

struct RequiredObject {
  const char* mName;  // code-page bytes
  int64_t mType;      // required type code, or -1 for any
};
struct RequiredScene {
  const char* mScene;
  std::vector<RequiredObject> mObjects;
};

const std::vector<RequiredScene>& RequiredScenes() {
  static const std::vector<RequiredScene> kScenes = {
      {"Main", {}},
      {"mnLoading", {{"loadingBar", kTypeProgress}, {"btnClickHere", kTypeButton}, {"txtLoading", -1}}},
      {"mnMainMenu", {{"welcome", -1}}},
      {"mnMapMenu",
       {{"slideName", kTypeSlideBar}, {"progressBar", kTypeProgress}, {"btnLev1", kTypeButton},
        {"btnLev2", kTypeButton}, {"btnLev3", kTypeButton}, {"btnLev4", kTypeButton}, {"txtGlava", -1},
        {"txtEpisode", -1}, {"txtGlava2", -1}, {"txtEpisode2", -1}, {"txtTime2", -1}, {"txtName2", -1},
        {"txtGlava1", -1}, {"txtEpisode1", -1}, {"txtTime1", -1}, {"txtName1", -1},
        {"sprDynPic", kTypeSprite}, {"sprDynPicOld", kTypeSprite}, {"txtDyn", kTypeText}}},
      {"mnWin", {}},
      {"mnTopGame",
       {{"txtNumLeft", -1}, {"txtTimeLeft", -1}, {"progrTime", kTypeProgress}, {"btnHint", kTypeButton},
        {"progrHint", kTypeProgress}, {"txtLine1", -1}, {"txtLine2", -1}, {"txtLine3", -1}, {"txtLine4", -1},
        {"txtLine5", -1}, {"txtLine6", -1}, {"raduga", -1}, {"sprListBack", -1}}},
      {"mnTopGameBonus",
       {{"txtTimeLeft", -1}, {"progrTime", kTypeProgress}, {"btnHint", kTypeButton}, {"progrHint", kTypeProgress}}},
      {"dlgPlayer",
       {{"listPlayers", kTypeListbox}, {"btnCreate", kTypeButton}, {"btnDelete", kTypeButton},
        {"btnUp", kTypeButton}, {"btnDown", kTypeButton}}},
      {"dlgName", {{"editBox", kTypeEditBox}}},
      {"dlgDelete", {{"btnYes", kTypeButton}}},
      {"dlgDublicate", {}},
      {"dlgGame", {}},
      // "кнВыход", "кнПереигр", "кнНастр" in Windows-1251.
      {"dlgGameMenu",
       {{"\xEA\xED\xC2\xFB\xF5\xEE\xE4", kTypeButton}, {"\xEA\xED\xCF\xE5\xF0\xE5\xE8\xE3\xF0", kTypeButton},
        {"\xEA\xED\xCD\xE0\xF1\xF2\xF0", kTypeButton}}},
      {"dlgDefeatMenu",
       {{"\xEA\xED\xC2\xFB\xF5\xEE\xE4", kTypeButton}, {"\xEA\xED\xCF\xE5\xF0\xE5\xE8\xE3\xF0", kTypeButton},
        {"\xEA\xED\xCD\xE0\xF1\xF2\xF0", kTypeButton}}},
      // "ОконРежим", "своиКурсоры" in Windows-1251.
      {"dlgOptions",
       {{"progSound", kTypeProgress}, {"progMusic", kTypeProgress},
        {"\xCE\xEA\xEE\xED\xD0\xE5\xE6\xE8\xEC", kTypeCheck},
        {"\xF1\xE2\xEE\xE8\xCA\xF3\xF0\xF1\xEE\xF0\xFB", kTypeCheck}}},
      {"dlgExit", {{"btnYes", kTypeButton}}},
      {"dlgCredits", {}},
      {"dlgTutTime", {}},
      {"dlgTutHint", {}},
      {"dlgTutStay", {}},
      {"dlgTutPurpose", {}},
  };
  return kScenes;
}

constexpr const char* kRequiredEffects[] = {
    "smogsmall", "son", "bigfire", "somefire", "rotate", "magicwand", "recolor", "killhammer", "trismall",
    "smallfire", "figures", "platefly", "fw1", "magicrain", "candlefire", "fw2", "fw3", "magicrain2", "magicrain3"};
constexpr const char* kRequiredImages[] = {"cross", "custom_pointer", "invglow_spot"};
constexpr const char* kWantedImages[] = {"card_back"};
constexpr const char* kWantedTexts[] = {"article", "episode", "straf", "hurry_up", "last_minut",
                                       "congra", "level_up", "repeat_game", "no_time"};

const SceneRecord* FindRecord(const SceneRecord& root, const std::string& name) {
  for (const SceneBuildItem& item : SceneBuildOrder(root)) {
    if (item.mRecord->mName == name) return item.mRecord;
  }
  return nullptr;
}

void CheckScreens(const std::string& dataDir, const SceneTable* table, const TextTable* texts,
                  const std::set<std::string>& imageKeys, const std::string& dtm, const std::string& dtt,
                  Diagnostics& diags) {
  if (table) {
    for (const RequiredScene& req : RequiredScenes()) {
      const Scene* scene = nullptr;
      for (const Scene& s : table->mScenes) {
        if (s.mName == req.mScene) {
          scene = &s;
          break;
        }
      }
      if (!scene) {
        diags.Error(dtm, 0, std::string("the game needs the scene \"") + req.mScene + "\", which is missing");
        continue;
      }
      if (std::string(req.mScene) == "Main" && scene->mRoot.mTypeCode != kTypeMain) {
        diags.Error(dtm, 0, "the root of scene \"Main\" must be of class sObjMain (type 0)");
      }
      for (const RequiredObject& obj : req.mObjects) {
        const SceneRecord* rec = FindRecord(scene->mRoot, obj.mName);
        const std::string where = std::string("scene \"") + req.mScene + "\": object \"" + Shown(obj.mName) + "\"";
        if (!rec) {
          diags.Error(dtm, 0, where + " is missing; its screen looks it up by name");
        } else if (obj.mType >= 0 && rec->mTypeCode != static_cast<uint32_t>(obj.mType)) {
          diags.Error(dtm, 0, where + " is " + SceneClassName(rec->mTypeCode) + " but its screen uses it as " +
                                  SceneClassName(static_cast<uint32_t>(obj.mType)));
        }
      }
    }
    for (const char* key : kRequiredImages) {
      if (!imageKeys.count(key)) diags.Error(dtm, 0, std::string("the game needs the image \"") + key + "\" in the image table");
    }
    for (const char* key : kWantedImages) {
      if (!imageKeys.count(key)) diags.Warning(dtm, 0, std::string("the card game needs the image \"") + key + "\" in the image table");
    }
  }
  if (texts) {
    for (const char* key : kWantedTexts) {
      bool found = std::any_of(texts->mEntries.begin(), texts->mEntries.end(),
                               [&](const TextEntry& e) { return e.mKey == key; });
      if (!found) diags.Warning(dtt, 0, std::string("the levels show the text \"") + key + "\", which is missing");
    }
  }
  std::error_code ec;
  for (const char* name : kRequiredEffects) {
    if (!fs::is_regular_file(fs::path(dataDir) / "effect" / (std::string(name) + ".eff"), ec)) {
      diags.Error((fs::path(dataDir) / "effect" / (std::string(name) + ".eff")).string(), 0,
                  "the game loads this effect at start-up, but the file is missing");
    }
  }
}

}  // namespace

bool CheckData(const std::string& dataDir, const std::string& gameDirIn, bool screens, Diagnostics& diags) {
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
        diags.Warning(dttPath, 0, "text key \"" + Shown(e.mKey) + "\" appears more than once; only the first is used");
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
      const std::string where = "image \"" + Shown(row.mKey) + "\": ";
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
        diags.Error(c.mDtm, 0, "scene \"" + Shown(s.mName) + "\" appears twice in the directory (entries " +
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
  if (screens) {
    CheckScreens(dataDir, haveTable ? &table : nullptr, haveTexts ? &texts : nullptr, c.mImageKeys, c.mDtm,
                 dttPath, diags);
  }
  return diags.ErrorCount() == errorsBefore;
}

}  // namespace Kivo
