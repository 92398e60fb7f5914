#include "game/scene/formats/data_check.h"

// Index:
//   [SECTION] Helpers and source locations
//   [SECTION] Objects and their properties
//   [SECTION] Levels: items, clock, find mode, puzzles
//   [SECTION] The level catalogue of "Main"
//   [SECTION] What the game's screens look up by name
//   [SECTION] Image files and effects
//   [SECTION] Entry points

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "engine/base/code_page.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/property_table.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

// [SECTION] Helpers and source locations

std::string Shown(const std::string& cp1251) { return Cp1251ForMessage(cp1251); }
// Quotes the UTF-8 form of code-page text, so every message shows readable names.
std::string Q(const std::string& cp1251) { return "\"" + Shown(cp1251) + "\""; }

// The order matters: FindImageFile returns the first of these extensions that exists.
constexpr const char* kImageExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".gif", ".bmp", ".jp2", ".j2k"};

// The file the image loader would open for a table path: the stored path, or the path
// without its extension plus any extension the loader tries (game-folder relative, '/').
// Empty when none exists; `candidates` receives every name tried.
std::string FindImageFile(const std::string& gameDir, std::string path, std::vector<std::string>& candidates) {
  // Backslashes become '/', so the path joins with gameDir and all candidates use one separator.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  candidates.push_back(path);
  // The path is first tried exactly as stored, extension included.
  if (fs::is_regular_file(fs::path(gameDir) / path, ec)) return path;
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // The extension is removed only when the last dot comes after the last slash. "gfx/tree.png"
  // gives "gfx/tree", while "gfx.v2/tree" is kept whole; the base then gets each extension in
  // turn.
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? path
                         : path.substr(0, dot);
  for (const char* ext : kImageExtensions) {
    candidates.push_back(base + ext);
    if (fs::is_regular_file(fs::path(gameDir) / (base + ext), ec)) return base + ext;
  }
  // An empty result still leaves every tried name in candidates, so the caller can look for each
  // of them in main.pak.
  return "";
}

// Where each part of the data came from: source lines with a map, else the binary files.
class Locator {
 public:
  // The binary file paths are built once; they are the message files when there is no source map.
  Locator(const DataSourceMap* map, const std::string& dataDir)
      : mMap(map),
        mDtm((fs::path(dataDir) / "data.dtm").string()),
        mDtt((fs::path(dataDir) / "data.dtt").string()),
        mDataDir(dataDir) {}

  bool HasSources() const { return mMap != nullptr; }
  const std::string& Dtm() const { return mDtm; }
  const std::string& Dtt() const { return mDtt; }
  std::string SceneFile(size_t s) const { return Scene(s) ? Scene(s)->mFile : mDtm; }
  int SceneLine(size_t s) const { return Scene(s) ? Scene(s)->mLine : 0; }
  int RecordLine(size_t s, size_t r) const {
    const RecordSource* rec = Record(s, r);
    return rec ? rec->mLine : 0;
  }
  int QuadLine(size_t s, size_t r) const {
    const RecordSource* rec = Record(s, r);
    // Uses the line of the quad when one was recorded (non-zero), else the line of the record.
    return rec ? (rec->mQuadLine ? rec->mQuadLine : rec->mLine) : 0;
  }
  int PropertyLine(size_t s, size_t r, size_t p) const {
    const RecordSource* rec = Record(s, r);
    // A property with no recorded line falls back to the line of its record.
    return rec && p < rec->mPropertyLines.size() ? rec->mPropertyLines[p] : RecordLine(s, r);
  }
  std::string ImagesFile() const { return mMap ? mMap->mImagesFile : mDtm; }
  int ImageLine(size_t i) const { return mMap && i < mMap->mImageRowLines.size() ? mMap->mImageRowLines[i] : 0; }
  std::string TextsFile() const { return mMap ? mMap->mTextsFile : mDtt; }
  int TextLine(size_t i) const { return mMap && i < mMap->mTextLines.size() ? mMap->mTextLines[i] : 0; }
  std::string EffectFile(size_t i, const std::string& name) const {
    if (mMap && i < mMap->mEffectFiles.size()) return mMap->mEffectFiles[i];
    // Without a source line, an effect is located by the path the game would load:
    // <data>/effect/<name>.eff.
    return (fs::path(mDataDir) / "effect" / (name + ".eff")).string();
  }
  // A missing effect: main.json with sources, else the file the game would open.
  std::string MissingEffectFile(const std::string& name) const {
    return mMap ? mMap->mMainFile : (fs::path(mDataDir) / "effect" / (name + ".eff")).string();
  }

 private:
  const SceneSource* Scene(size_t s) const { return mMap && s < mMap->mScenes.size() ? &mMap->mScenes[s] : nullptr; }
  const RecordSource* Record(size_t s, size_t r) const {
    const SceneSource* scene = Scene(s);
    return scene && r < scene->mRecords.size() ? &scene->mRecords[r] : nullptr;
  }

  const DataSourceMap* mMap;
  std::string mDtm, mDtt, mDataDir;
};

// Every record of a scene in pre-order (the numbering of SceneSource::mRecords), with
// whether the game builds it (children of a type-0 root are never built).
struct RecordRef {
  const SceneRecord* mRecord;
  size_t mIndex;
  bool mBuilt;
};
void CollectRecords(const SceneRecord& rec, bool built, std::vector<RecordRef>& out) {
  // The index is taken before the push, so records are numbered in pre-order, which matches
  // SceneSource::mRecords. The root is 0 and its first child is 1.
  out.push_back({&rec, out.size(), built});
  // built becomes false below any record whose type code is kTypeMain and stays false deeper down.
  // Under a type-0 root, for example, both the child and the grandchild are unbuilt.
  for (const SceneRecord& child : rec.mChildren) CollectRecords(child, built && rec.mTypeCode != kTypeMain, out);
}

struct Box {
  float mX0, mY0, mX1, mY1;
  float Width() const { return mX1 - mX0; }
  float Height() const { return mY1 - mY0; }
  // Zero for empty or inverted boxes, so the Intersect of two disjoint boxes counts as no overlap.
  float Area() const { return Width() > 0 && Height() > 0 ? Width() * Height() : 0.0f; }
};
Box BoundingBox(const std::array<float, 8>& q) {
  // Starts from the first corner and widens with the other three (x, y) pairs in q[2..7].
  Box b{q[0], q[1], q[0], q[1]};
  for (int i = 1; i < 4; ++i) {
    b.mX0 = std::min(b.mX0, q[2 * i]);
    b.mX1 = std::max(b.mX1, q[2 * i]);
    b.mY0 = std::min(b.mY0, q[2 * i + 1]);
    b.mY1 = std::max(b.mY1, q[2 * i + 1]);
  }
  return b;
}
Box Intersect(const Box& a, const Box& b) {
  // Disjoint boxes give an inverted box here; Area() turns that into 0.
  return {std::max(a.mX0, b.mX0), std::max(a.mY0, b.mY0), std::min(a.mX1, b.mX1), std::min(a.mY1, b.mY1)};
}
std::string BoxText(const Box& b) {
  auto n = [](float v) {
    std::string s = std::to_string(v);
    // std::to_string prints six decimals. Trailing zeros, and then a bare dot, are removed:
    // 12.500000 becomes "12.5" and 800.000000 becomes "800".
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  return "(" + n(b.mX0) + ", " + n(b.mY0) + ")-(" + n(b.mX1) + ", " + n(b.mY1) + ")";
}

// Signed area of the quad with y down: positive for clockwise on screen.
float QuadArea(const std::array<float, 8>& q) {
  float a = 0;
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    // Shoelace sum. The square (0,0),(10,0),(10,10),(0,10) gives 0 + 100 + 100 + 0 = 200, so the
    // area is +100 when the corners go top-left, top-right, bottom-right, bottom-left.
    a += q[2 * i] * q[2 * j + 1] - q[2 * j] * q[2 * i + 1];
  }
  return a * 0.5f;
}

// A whole decimal number as written by a modder: optional sign, digits, nothing else.
bool ParseWhole(const std::string& text, int64_t& out) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Rejects "" and a lone sign, and limits the text to 12 characters so strtoll cannot overflow
  // int64.
  if (i >= text.size() || text.size() > 12) return false;
  for (size_t k = i; k < text.size(); ++k) {
    // Only digits may follow the optional sign, so " 5", "1.0" and "5x" are all rejected.
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  out = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}
bool ParseNumber(const std::string& text, double& out) {
  // Leading spaces are rejected here because strtod would skip them without complaint.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  // Must consume the whole text ("0.5x" fails), and errno catches values out of range.
  return end && *end == '\0' && errno == 0;
}

// "Level<digits>" or "LevelBonus<digits>": the scenes the level catalogue opens.
enum class LevelKind { kNone, kHidden, kBonus };
LevelKind LevelKindOf(const std::string& name) {
  auto digitsAfter = [&](size_t n) {
    return name.size() > n && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(n), name.end(),
                                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // LevelBonus is tested first because "LevelBonus3" also starts with "Level". At least one
  // character must follow the prefix, and all of them must be digits: "Level11" is hidden,
  // "LevelBonus3" is bonus, "Level1a" is neither.
  if (name.rfind("LevelBonus", 0) == 0) return digitsAfter(10) ? LevelKind::kBonus : LevelKind::kNone;
  if (name.rfind("Level", 0) == 0) return digitsAfter(5) ? LevelKind::kHidden : LevelKind::kNone;
  return LevelKind::kNone;
}

// [SECTION] What the game's screens look up by name

struct RequiredObject {
  const char* mName;  // code-page bytes
  // -1 accepts an object of any class.
  int64_t mType;      // required type code, or -1 for any
};
struct RequiredScene {
  const char* mScene;
  std::vector<RequiredObject> mObjects;
};

const std::vector<RequiredScene>& RequiredScenes() {
  // Built once on the first call; each entry names a scene and the objects that screen looks up by
  // name.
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
// A missing required image is an error; a missing wanted image or text (below) is only a warning.
constexpr const char* kRequiredImages[] = {"cross", "custom_pointer", "invglow_spot"};
constexpr const char* kWantedImages[] = {"card_back"};
constexpr const char* kWantedTexts[] = {"article", "episode", "straf", "hurry_up", "last_minut",
                                       "congra", "level_up", "repeat_game", "no_time"};


// Holds references to the data, the locator and the sink. mImageKeys and mTextKeys must be filled
// before any check runs, because record, effect and screen checks test keys against them.
struct Checker {
  const DataSet& mData;
  const Locator& mWhere;
  Diagnostics& mDiags;
  std::set<std::string> mImageKeys;
  std::set<std::string> mTextKeys;
  std::string mMainFile;  // main.json with sources, else data.dtm

  // The error flag chooses between Error and Warning, so one call site can report either depending
  // on the rules.
  void Report(bool error, const std::string& file, int line, const std::string& message) {
    if (error) {
      mDiags.Error(file, line, message);
    } else {
      mDiags.Warning(file, line, message);
    }
  }
  const Scene* FindScene(const std::string& name, size_t* index = nullptr) const {
    // A linear search that returns the first scene with the name; later duplicates cannot be
    // reached, as CheckTables reports.
    for (size_t i = 0; i < mData.mTable.mScenes.size(); ++i) {
      if (mData.mTable.mScenes[i].mName == name) {
        if (index) *index = i;
        return &mData.mTable.mScenes[i];
      }
    }
    return nullptr;
  }
  // The value of the first property `key` of `rec` and its index, or null.
  static const SceneProperty* Property(const SceneRecord& rec, const std::string& key, size_t* index = nullptr) {
    // The first match wins. CheckRecord reports duplicate keys, because the object itself reads
    // the last one.
    for (size_t i = 0; i < rec.mProperties.size(); ++i) {
      if (rec.mProperties[i].mKey == key) {
        if (index) *index = i;
        return &rec.mProperties[i];
      }
    }
    return nullptr;
  }

  // [SECTION] Objects and their properties

  // A value checked against the property table. Wrong types are errors; values out of
  // range are errors on level roots and "Main" (they decide whether a level can be
  // played), warnings on objects (the game clamps or ignores them).
  void CheckValue(const PropertyInfo& info, bool strict, const std::string& where, const std::string& file,
                  int line, const SceneProperty& p) {
    const std::string head = where + "property " + Q(p.mKey) + " is " + Q(p.mValue);
    // A maximum of 2147483647 counts as no upper bound: with min 0 the hint reads "0 or more".
    const std::string fixRange = info.mMax == 2147483647 ? std::to_string(info.mMin) + " or more"
                                                         : "from " + std::to_string(info.mMin) + " to " +
                                                               std::to_string(info.mMax);
    switch (info.mType) {
      case PropertyType::kInteger:
      case PropertyType::kColour: {
        int64_t v = 0;
        if (!ParseWhole(p.mValue, v)) {
          // A value that is not whole is always an error, whatever strict is. The message shows
          // what ParseDecimal makes of the value.
          Report(true, file, line,
                 head + ", not a whole number (the game reads it as " + std::to_string(ParseDecimal(p.mValue)) +
                     "); write a whole number " + fixRange);
        } else if (v < info.mMin || v > info.mMax) {
          // Out of range is an error only for level roots and "Main" (strict), otherwise a
          // warning.
          Report(strict, file, line, head + ", out of range; " + info.mEffect + " Write a value " + fixRange);
        }
        break;
      }
      case PropertyType::kFloat: {
        double v = 0;
        if (!ParseNumber(p.mValue, v)) {
          // Floats are only checked for being a number; no range is applied.
          Report(true, file, line, head + ", not a number; write a decimal number such as 0.5");
        }
        break;
      }
      case PropertyType::kChoice: {
        std::string choices = info.mChoices;
        bool known = false;
        std::string list;
        // Splits mChoices on '|'. The <= bound also yields a trailing empty choice, so "a|b|"
        // gives "a", "b" and "".
        for (size_t start = 0; start <= choices.size();) {
          size_t bar = choices.find('|', start);
          if (bar == std::string::npos) bar = choices.size();
          const std::string c = choices.substr(start, bar - start);
          known = known || c == p.mValue;
          list += (list.empty() ? "\"" : ", \"") + c + "\"";
          start = bar + 1;
        }
        // An empty value is never reported, and an unknown value is only a warning, because the
        // game then falls back to info.mAbsent.
        if (!known && !p.mValue.empty()) {
          Report(false, file, line,
                 head + ", which the game does not know, so it means: " + info.mAbsent + ". Write one of " + list);
        }
        break;
      }
      case PropertyType::kFont: {
        static const std::set<std::string> kFonts = {"FONT_GENERAL", "FONT_GENERAL_BLACK", "FONT_STAGE",
                                                     "FONT_TUTORIAL", "FONT_TEXT"};
        if (!kFonts.count(p.mValue)) {
          Report(true, file, line,
                 head + ", which is not a game font, so the text draws nothing; write FONT_GENERAL, "
                        "FONT_GENERAL_BLACK, FONT_STAGE, FONT_TUTORIAL or FONT_TEXT");
        }
        break;
      }
      case PropertyType::kText:
      case PropertyType::kImageKey:
      // These values are not checked here; the key checks in CheckRecord cover the key types.
      case PropertyType::kTextKey: break;  // keys are checked against their tables below
    }
  }

  void CheckRecord(size_t s, const SceneRecord& rec, size_t r, bool built, const char* rootOwner) {
    const Scene& scene = mData.mTable.mScenes[s];
    const std::string file = mWhere.SceneFile(s);
    const std::string where = "scene " + Q(scene.mName) + ", object " + Q(rec.mName) + ": ";
    // Records the game never builds are not checked at all.
    if (!built) return;
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < rec.mProperties.size(); ++i) {
      const SceneProperty& p = rec.mProperties[i];
      const int line = mWhere.PropertyLine(s, r, i);
      // seen keeps the index of the first use of each key, so the duplicate message can give that
      // line.
      auto [it, fresh] = seen.emplace(p.mKey, i);
      if (!fresh) {
        const int first = mWhere.PropertyLine(s, r, it->second);
        Report(false, file, line,
               where + "property " + Q(p.mKey) + " is given twice" +
                   (first ? " (also on line " + std::to_string(first) + ")" : "") +
                   "; the object reads the last value, lookups by key find the first. Keep one");
      }
      // The specific prefixes are tested before the bare "_key" prefix, since "_key" would match
      // both of them.
      if (p.mKey.rfind("_keyImg", 0) == 0) {
        if (p.mValue.empty()) {
          Report(false, file, line, where + p.mKey + " is empty, so the object has no image");
        } else if (!mImageKeys.count(p.mValue)) {
          Report(true, file, line,
                 where + Shown(p.mKey) + " " + Q(p.mValue) +
                     " is not in the image table; add a row with that key to the image table or correct the key");
        }
      } else if (p.mKey.rfind("_keyText", 0) == 0) {
        // With an empty text table, text keys are not checked, so a missing table does not flag
        // every key.
        if (!p.mValue.empty() && !mTextKeys.empty() && !mTextKeys.count(p.mValue)) {
          Report(true, file, line,
                 where + Shown(p.mKey) + " " + Q(p.mValue) +
                     " is not in the text table, so the game shows an empty text; add it to the text table or "
                     "correct the key");
        }
      } else if (p.mKey.rfind("_key", 0) == 0) {
        Report(false, file, line,
               where + Q(p.mKey) + " is neither an image key (_keyImg...) nor a text key (_keyText...)");
      }
      // The class of the record gives the table of properties. For record 0 of a level or "Main",
      // the table of the root owner takes over and makes range failures errors. Example: "_iMinut"
      // on the root of "Level11" is looked up under "Level".
      const PropertyInfo* info = FindPropertyInfo(SceneClassName(rec.mTypeCode), p.mKey);
      bool strict = false;
      if (rootOwner != nullptr && r == 0) {
        if (const PropertyInfo* rootInfo = FindPropertyInfo(rootOwner, p.mKey)) {
          info = rootInfo;
          strict = true;
        }
      }
      if (info != nullptr) CheckValue(*info, strict, where, file, line, p);
    }
    // Quads of kTypeMain records are not checked. A negative QuadArea means the corners run
    // counter-clockwise on screen.
    if (rec.mTypeCode != kTypeMain && QuadArea(rec.mQuad) < 0) {
      Report(false, file, mWhere.QuadLine(s, r),
             where + "quad is counter-clockwise, so no point is inside it; give the corners top-left, top-right, "
                     "bottom-right, bottom-left");
    }
    if (rec.mTypeCode == kTypeMain && !rec.mChildren.empty()) {
      Report(false, file, mWhere.RecordLine(s, r), where + "children of a root of class sObjMain are never built");
    }
  }

  void CheckScene(size_t s) {
    const Scene& scene = mData.mTable.mScenes[s];
    const char* rootOwner = nullptr;
    // "Main" counts as a root owner only when its root really is kTypeMain; level names decide the
    // other two cases.
    if (scene.mName == "Main" && scene.mRoot.mTypeCode == kTypeMain) rootOwner = "Main";
    if (LevelKindOf(scene.mName) == LevelKind::kHidden) rootOwner = "Level";
    if (LevelKindOf(scene.mName) == LevelKind::kBonus) rootOwner = "LevelBonus";
    std::vector<RecordRef> records;
    CollectRecords(scene.mRoot, true, records);
    std::map<std::string, size_t> names;
    for (const RecordRef& ref : records) {
      CheckRecord(s, *ref.mRecord, ref.mIndex, ref.mBuilt, rootOwner);
      // Only built, named records take part in the name check, and the first index is kept for the
      // message.
      if (!ref.mBuilt || ref.mRecord->mName.empty()) continue;
      auto [it, fresh] = names.emplace(ref.mRecord->mName, ref.mIndex);
      if (!fresh) {
        const int first = mWhere.RecordLine(s, it->second);
        Report(false, mWhere.SceneFile(s), mWhere.RecordLine(s, ref.mIndex),
               "scene " + Q(scene.mName) + ": two objects are named " + Q(ref.mRecord->mName) +
                   (first ? " (the other on line " + std::to_string(first) + ")" : "") +
                   "; lookups by name find only the first. Rename one");
      }
    }
  }

  // [SECTION] Levels: items, clock, find mode, puzzles

  // The screen from "Main" ("_iXRes" x "_iYRes", 800 x 600 when absent) and the panel
  // of the hidden-object levels: the bounding box of the root of "mnTopGame", or of its
  // children when the root has no quad. An empty panel box means none is known.
  Box ScreenBox() const {
    // Defaults to 800 x 600. A resolution that is not a whole number or is not positive is
    // ignored.
    float w = 800, h = 600;
    if (const Scene* main = FindScene("Main")) {
      int64_t v = 0;
      if (const SceneProperty* p = Property(main->mRoot, "_iXRes"); p && ParseWhole(p->mValue, v) && v > 0) {
        w = static_cast<float>(v);
      }
      if (const SceneProperty* p = Property(main->mRoot, "_iYRes"); p && ParseWhole(p->mValue, v) && v > 0) {
        h = static_cast<float>(v);
      }
    }
    return {0, 0, w, h};
  }
  Box PanelBox() const {
    const Scene* panel = FindScene("mnTopGame");
    if (!panel) return {0, 0, 0, 0};
    // Uses the quad of the root when it has positive area.
    Box box = BoundingBox(panel->mRoot.mQuad);
    if (box.Area() > 0) return box;
    bool any = false;
    // Otherwise the panel is the union of every built child quad with positive area. If there is
    // none, the zero box means no panel is known.
    for (const SceneBuildItem& item : SceneBuildOrder(panel->mRoot)) {
      Box b = BoundingBox(item.mRecord->mQuad);
      if (b.Area() <= 0) continue;
      box = any ? Box{std::min(box.mX0, b.mX0), std::min(box.mY0, b.mY0), std::max(box.mX1, b.mX1),
                      std::max(box.mY1, b.mY1)}
                : b;
      any = true;
    }
    return any ? box : Box{0, 0, 0, 0};
  }

  // Share of `item` that is on screen and not under the panel, 0..1.
  static float VisibleShare(const Box& item, const Box& screen, const Box& panel) {
    const float area = item.Area();
    // An item with no area counts as fully hidden (0).
    if (area <= 0) return 0;
    const Box on = Intersect(item, screen);
    // The panel is cut only from the on-screen part, so area that is both off screen and under the
    // panel is not subtracted twice. Example: item (700,0)-(900,100), screen 800 x 600, no panel:
    // 10000 of 20000 is visible, share 0.5.
    const float hidden = Intersect(on, panel).Area();
    return (on.Area() - hidden) / area;
  }

  void CheckItemPlace(size_t s, size_t r, const SceneRecord& rec, const Box& item, const std::string& how) {
    const Box screen = ScreenBox();
    const Box panel = PanelBox();
    const float share = VisibleShare(item, screen, panel);
    // A share of 0.999 or more counts as fully visible.
    if (share >= 0.999f) return;
    const std::string where = "scene " + Q(mData.mTable.mScenes[s].mName) + ", item " + Q(rec.mName) + ": ";
    const Box play = {screen.mX0, screen.mY0, screen.mX1,
                      panel.Area() > 0 && panel.mY0 > screen.mY0 ? panel.mY0 : screen.mY1};
    std::string text = where + how + BoxText(item) + " is " +
                       (share < 0.5f ? "mostly outside" : "partly outside") + " the play area " + BoxText(play) +
                       " (on screen and above the panel of \"mnTopGame\")";
    if (share < 0.5f) {
      text += ", so it can hardly be found and the level may never be won; move it into the play area";
    } else {
      text += "; move it fully into the play area";
    }
    // Less than half visible is an error (the level may be unwinnable); otherwise a warning.
    Report(share < 0.5f, mWhere.SceneFile(s), mWhere.QuadLine(s, r), text);
  }

  // What both kinds of level read first: the scene, its root, where messages go and
  // the root's "_sTypeFind".
  struct LevelView {
    const Scene& mScene;
    const SceneRecord& mRoot;
    std::string mFile;
    std::string mWhere;     // "level \"Level11\": "
    std::string mTypeFind;  // "" when absent
  };
  LevelView View(size_t s) const {
    const Scene& scene = mData.mTable.mScenes[s];
    const SceneProperty* mode = Property(scene.mRoot, "_sTypeFind");
    // mTypeFind stays "" when "_sTypeFind" is absent, so callers compare strings without a null
    // check.
    return {scene, scene.mRoot, mWhere.SceneFile(s), "level " + Q(scene.mName) + ": ", mode ? mode->mValue : ""};
  }

  void CheckHiddenLevel(size_t s) {
    const LevelView level = View(s);
    const Scene& scene = level.mScene;
    const SceneRecord& root = level.mRoot;
    const std::string& file = level.mFile;
    const std::string& where = level.mWhere;
    const std::string& findMode = level.mTypeFind;
    // The group defaults to 1. A value that is not whole falls back to ParseDecimal, the reading
    // CheckValue quotes for the game.
    int64_t group = 1;
    if (const SceneProperty* g = Property(root, "_iGroupToFind"); g && !g->mValue.empty()) {
      if (!ParseWhole(g->mValue, group)) group = ParseDecimal(g->mValue);
    }
    float mirrorDX = 0;
    if (findMode == "by mirror") {
      const SceneProperty* d = Property(root, "_sDirection");
      // In "by mirror" mode, "left" moves items +400 px and any other direction -400 px; each item
      // is checked at both positions.
      mirrorDX = d && d->mValue == "left" ? 400.0f : -400.0f;
    }
    std::vector<RecordRef> records;
    CollectRecords(root, root.mTypeCode != kTypeMain, records);
    struct Item {
      const SceneRecord* mRecord;
      size_t mIndex;
      Box mBox;
    };
    std::vector<Item> items;
    size_t allItems = 0;
    for (const RecordRef& ref : records) {
      const SceneRecord& rec = *ref.mRecord;
      // Only built kTypeGameSprite records are items. allItems counts all of them, so the message
      // can tell "no items" apart from "none of this group".
      if (!ref.mBuilt || rec.mTypeCode != kTypeGameSprite) continue;
      ++allItems;
      if (findMode == "by type") {
        const SceneProperty* g = Property(rec, "_iGroup");
        // In "by type" mode, only items whose "_iGroup" (0 when absent) equals the group to find
        // are kept.
        if ((g ? ParseDecimal(g->mValue) : 0) != group) continue;
      }
      items.push_back({&rec, ref.mIndex, BoundingBox(rec.mQuad)});
    }
    if (items.empty()) {
      Report(true, file, mWhere.RecordLine(s, 0),
             where + (allItems == 0 ? std::string("has no findable item (class sObjGameSprite)")
                                    : "has no item of group " + std::to_string(group) +
                                          " (\"_iGroupToFind\") to find") +
                 ", so there is nothing to find; add items or correct the group");
    }
    for (const Item& item : items) {
      const SceneRecord& rec = *item.mRecord;
      const std::string itemWhere = "scene " + Q(scene.mName) + ", item " + Q(rec.mName) + ": ";
      // Width or height under one pixel is an error, and the other checks are skipped for that
      // item.
      if (item.mBox.Width() < 1 || item.mBox.Height() < 1) {
        Report(true, file, mWhere.QuadLine(s, item.mIndex),
               itemWhere + "its quad " + BoxText(item.mBox) +
                   " has no size, so it cannot be clicked and the level cannot be won; give it a width and "
                   "height (\"rect\": [x, y, w, h])");
        continue;
      }
      const SceneProperty* img = Property(rec, "_keyImg");
      if (!img || img->mValue.empty()) {
        Report(true, file, mWhere.RecordLine(s, item.mIndex),
               itemWhere + "has no \"_keyImg\", so it is invisible and cannot be found; give it an image key");
      }
      CheckItemPlace(s, item.mIndex, rec, item.mBox, "its quad ");
      // The mirrored copy is checked on top of the original position, with the same rules.
      if (mirrorDX != 0) {
        const Box moved{item.mBox.mX0 + mirrorDX, item.mBox.mY0, item.mBox.mX1 + mirrorDX, item.mBox.mY1};
        CheckItemPlace(s, item.mIndex, rec, moved,
                       std::string("mirrored (\"by mirror\" moves it ") + (mirrorDX > 0 ? "+400" : "-400") +
                           " px at random) to ");
      }
    }
    for (size_t i = 0; i < items.size(); ++i) {
      for (size_t k = i + 1; k < items.size(); ++k) {
        const float smaller = std::min(items[i].mBox.Area(), items[k].mBox.Area());
        // A pair is reported when their overlap is more than half the smaller area. Two 100 x 100
        // items 40 px apart overlap 6000, which is more than 5000, so they are reported. The
        // message goes on the later item.
        if (smaller <= 0 || Intersect(items[i].mBox, items[k].mBox).Area() <= 0.5f * smaller) continue;
        Report(false, file, mWhere.QuadLine(s, items[k].mIndex),
               "scene " + Q(scene.mName) + ", item " + Q(items[k].mRecord->mName) + ": covers most of item " +
                   Q(items[i].mRecord->mName) + "; a click finds only one of them. Move them apart");
      }
    }
  }

  void CheckBonusLevel(size_t s) {
    const LevelView level = View(s);
    const SceneRecord& root = level.mRoot;
    const std::string& file = level.mFile;
    const std::string& where = level.mWhere;
    // "rotate" and "card" are kept as given; any other mode, including none, is treated as
    // "translate".
    const std::string kind = level.mTypeFind == "rotate" || level.mTypeFind == "card" ? level.mTypeFind : "translate";
    size_t numIndex = 0;
    const SceneProperty* num = Property(root, "_iNumQuad", &numIndex);
    // With "_iNumQuad" absent, count is 0, so the card checks below do nothing but the
    // missing-property error.
    const int count = num ? ParseDecimal(num->mValue) : 0;
    std::vector<SceneBuildItem> built = SceneBuildOrder(root);
    // Searches only the records SceneBuildOrder yields, so unbuilt objects count as missing.
    auto find = [&](const std::string& name) -> const SceneRecord* {
      for (const SceneBuildItem& item : built) {
        if (item.mRecord->mName == name) return item.mRecord;
      }
      return nullptr;
    };
    if (!num) {
      Report(true, file, mWhere.RecordLine(s, 0),
             where + "the root has no \"_iNumQuad\", so there is nothing to play; add \"_iNumQuad\": \"3\"");
    }
    // Puzzles other than card need the sObjSprite "sprGame" and then stop; the rest applies only
    // to the card game.
    if (kind != "card") {
      const SceneRecord* picture = find("sprGame");
      if (!picture || picture->mTypeCode != kTypeSprite) {
        Report(true, file, mWhere.RecordLine(s, 0),
               where + "a \"" + kind + "\" puzzle cuts the picture of the sObjSprite \"sprGame\", which is " +
                   (picture ? "of class " + std::string(SceneClassName(picture->mTypeCode)) : "missing") +
                   "; add it");
      }
      return;
    }
    // Zero or negative counts are left to the other checks; only a positive odd count is reported
    // here.
    if (count > 0 && count % 2 != 0) {
      Report(true, file, mWhere.PropertyLine(s, 0, numIndex),
             where + "\"_iNumQuad\" deals " + std::to_string(count) +
                 " cards, an odd number, so one card can never be paired; use an even number");
    }
    // Looks for card0 to card(count-1), at most 64 of them, and stops at the first missing card so
    // only one message appears.
    for (int i = 0; i < count && i < 64; ++i) {
      if (!find("card" + std::to_string(i))) {
        Report(true, file, mWhere.RecordLine(s, 0),
               where + "the card game deals " + std::to_string(count) + " cards on the objects card0 ... card" +
                   std::to_string(count - 1) + ", but \"card" + std::to_string(i) +
                   "\" is missing; add it or lower \"_iNumQuad\"");
        break;
      }
    }
    if (!Property(root, "_iNumType")) {
      Report(true, file, mWhere.RecordLine(s, 0),
             where + "the card game needs \"_iNumType\" (1 to 8 card faces); add it");
    }
  }

  void CheckLevel(size_t s) {
    const Scene& scene = mData.mTable.mScenes[s];
    // A kTypeMain root builds no objects, so the later checks are skipped after this error.
    if (scene.mRoot.mTypeCode == kTypeMain) {
      Report(true, mWhere.SceneFile(s), mWhere.RecordLine(s, 0),
             "level " + Q(scene.mName) + ": its root is of class sObjMain, which builds no objects; use \"type\": 1");
      return;
    }
    // Only the presence of "_iMinut" is checked here; its value is checked against the "Level" or
    // "LevelBonus" property table in CheckRecord.
    if (!Property(scene.mRoot, "_iMinut")) {
      Report(true, mWhere.SceneFile(s), mWhere.RecordLine(s, 0),
             "level " + Q(scene.mName) +
                 ": the root has no \"_iMinut\", so the clock is 0 and the level is lost at once; add "
                 "\"_iMinut\": \"5\" (minutes)");
    }
    if (LevelKindOf(scene.mName) == LevelKind::kHidden) {
      CheckHiddenLevel(s);
    } else {
      CheckBonusLevel(s);
    }
  }

  // [SECTION] The level catalogue of "Main"

  // Every level the map can open: location L (1.."_iNumLocations"), level N
  // (1.."_iNumLev<L>") opens "Level<L><N>", else "LevelBonus<L><N>". Level scenes that no
  // position reaches are reported too.
  void CheckCatalogue() {
    size_t mainIndex = 0;
    const Scene* main = FindScene("Main", &mainIndex);
    // No catalogue is checked unless "Main" exists with a kTypeMain root; CheckScreens reports the
    // other cases when screens are checked.
    if (!main || main->mRoot.mTypeCode != kTypeMain) return;
    const std::string file = mWhere.SceneFile(mainIndex);
    size_t locIndex = 0;
    const SceneProperty* locations = Property(main->mRoot, "_iNumLocations", &locIndex);
    const int numLocations = locations ? ParseDecimal(locations->mValue) : 0;
    std::set<std::string> reached;
    // Locations and levels are each capped at 99, so a huge count cannot run for long.
    for (int l = 1; l <= numLocations && l <= 99; ++l) {
      size_t countIndex = 0;
      const std::string countKey = "_iNumLev" + std::to_string(l);
      const SceneProperty* count = Property(main->mRoot, countKey, &countIndex);
      const int levels = count ? ParseDecimal(count->mValue) : 0;
      if (!count) {
        Report(false, file, mWhere.RecordLine(mainIndex, 0),
               "scene \"Main\": location " + std::to_string(l) + " has no \"" + countKey +
                   "\", so it has no levels; add \"" + countKey + "\": \"4\" or lower \"_iNumLocations\"");
      }
      for (int n = 1; n <= levels && n <= 99; ++n) {
        // The numbers are joined without a separator: location 2, level 3 gives "Level23" and
        // "LevelBonus23".
        const std::string level = "Level" + std::to_string(l) + std::to_string(n);
        const std::string bonus = "LevelBonus" + std::to_string(l) + std::to_string(n);
        // Both names count as reached even when they do not exist, so the scan below flags only
        // scenes that no position names.
        reached.insert(level);
        reached.insert(bonus);
        const bool hasLevel = FindScene(level) != nullptr;
        const bool hasBonus = FindScene(bonus) != nullptr;
        if (!hasLevel && !hasBonus) {
          Report(true, file, mWhere.PropertyLine(mainIndex, 0, countIndex),
                 "scene \"Main\": location " + std::to_string(l) + ", level " + std::to_string(n) +
                     " needs a scene \"" + level + "\" or \"" + bonus +
                     "\"; there is none, so Play on the map returns to the main menu. Add the scene or lower \"" +
                     countKey + "\"");
        } else if (hasLevel && hasBonus) {
          size_t b = 0;
          FindScene(bonus, &b);
          Report(false, mWhere.SceneFile(b), mWhere.SceneLine(b),
                 "scene \"" + bonus + "\" is never played: \"" + level +
                     "\" exists and the game opens it instead; remove one of them");
        }
      }
    }
    for (size_t s = 0; s < mData.mTable.mScenes.size(); ++s) {
      const std::string& name = mData.mTable.mScenes[s].mName;
      // Any scene starting with "Level" that was not reached is reported, including names
      // LevelKindOf rejects, such as "LevelTest".
      if (name.rfind("Level", 0) != 0 || reached.count(name)) continue;
      Report(false, mWhere.SceneFile(s), mWhere.SceneLine(s),
             "scene " + Q(name) + " is never opened: the map opens \"Level<L><N>\" or \"LevelBonus<L><N>\" for " +
                 std::to_string(numLocations) +
                 " location(s) and the level counts \"_iNumLev<L>\" of \"Main\"; rename the scene or raise the "
                 "counts");
    }
  }

  // [SECTION] What the game's screens look up by name (the lists are above)

  void CheckScreens() {
    for (const RequiredScene& req : RequiredScenes()) {
      size_t s = 0;
      const Scene* scene = FindScene(req.mScene, &s);
      if (!scene) {
        Report(true, mMainFile, 0,
               std::string("the game needs the scene \"") + req.mScene + "\", which is missing");
        continue;
      }
      if (std::string(req.mScene) == "Main" && scene->mRoot.mTypeCode != kTypeMain) {
        Report(true, mWhere.SceneFile(s), mWhere.RecordLine(s, 0),
               "the root of scene \"Main\" must be of class sObjMain (type 0)");
      }
      std::vector<RecordRef> records;
      CollectRecords(scene->mRoot, true, records);
      for (const RequiredObject& obj : req.mObjects) {
        const RecordRef* found = nullptr;
        // Takes the first built record with the name, the one a lookup by name would find.
        for (const RecordRef& ref : records) {
          if (ref.mBuilt && ref.mRecord->mName == obj.mName) {
            found = &ref;
            break;
          }
        }
        const std::string where = std::string("scene \"") + req.mScene + "\": object " + Q(obj.mName);
        if (!found) {
          Report(true, mWhere.SceneFile(s), mWhere.SceneLine(s), where + " is missing; its screen looks it up by name");
        } else if (obj.mType >= 0 && found->mRecord->mTypeCode != static_cast<uint32_t>(obj.mType)) {
          Report(true, mWhere.SceneFile(s), mWhere.RecordLine(s, found->mIndex),
                 where + " is " + SceneClassName(found->mRecord->mTypeCode) + " but its screen uses it as " +
                     SceneClassName(static_cast<uint32_t>(obj.mType)));
        }
      }
    }
    // Missing required images are errors, while missing wanted images and texts below are only
    // warnings.
    for (const char* key : kRequiredImages) {
      if (!mImageKeys.count(key)) {
        Report(true, mWhere.ImagesFile(), 0, std::string("the game needs the image \"") + key + "\" in the image table");
      }
    }
    for (const char* key : kWantedImages) {
      if (!mImageKeys.count(key)) {
        Report(false, mWhere.ImagesFile(), 0,
               std::string("the card game needs the image \"") + key + "\" in the image table");
      }
    }
    for (const char* key : kWantedTexts) {
      if (!mTextKeys.count(key)) {
        Report(false, mWhere.TextsFile(), 0, std::string("the levels show the text \"") + key + "\", which is missing");
      }
    }
    for (const char* name : kRequiredEffects) {
      // An effect counts as present when one with that name was loaded from the effect folder.
      const bool present = std::any_of(mData.mEffects.begin(), mData.mEffects.end(),
                                       [&](const CompiledEffect& e) { return e.mName == name; });
      if (!present) {
        // With sources, the message goes to main.json; otherwise to the .eff path the game would
        // open.
        Report(true, mWhere.MissingEffectFile(name), 0,
               std::string("the game loads this effect (\"") + name + "\") at start-up, but the file is missing");
      }
    }
  }

  // [SECTION] Image files and effects

  void CheckTables() {
    const std::vector<ImageRow>& images = mData.mTable.mImages;
    std::set<std::string> seenImages;
    for (size_t i = 0; i < images.size(); ++i) {
      const ImageRow& row = images[i];
      const std::string where = "image " + Q(row.mKey) + ": ";
      const std::string file = mWhere.ImagesFile();
      const int line = mWhere.ImageLine(i);
      // The first row with a key is the one used, so each later row with the same key is reported.
      if (!seenImages.insert(row.mKey).second) {
        Report(false, file, line, where + "key appears more than once in the image table; only the first is used");
      }
      if (row.mPath.empty()) Report(false, file, line, where + "has no path");
      if (row.mColumns < 0 || row.mRows < 0) Report(true, file, line, where + "negative cell grid");
      // Only "0" turns preload off. "1" and an empty value pass silently; any other text is a
      // warning.
      if (row.mPreload != "0" && row.mPreload != "1" && !row.mPreload.empty()) {
        Report(false, file, line,
               where + "preload is " + Q(row.mPreload) +
                   ", which the game reads as preload (only \"0\" turns it off); write true or false");
      }
    }
    std::set<std::string> seenTexts;
    for (size_t i = 0; i < mData.mTexts.mEntries.size(); ++i) {
      const TextEntry& e = mData.mTexts.mEntries[i];
      if (!seenTexts.insert(e.mKey).second) {
        Report(false, mWhere.TextsFile(), mWhere.TextLine(i),
               "text key " + Q(e.mKey) + " appears more than once; only the first is used");
      }
    }
    std::map<std::string, size_t> seenScenes;
    for (size_t s = 0; s < mData.mTable.mScenes.size(); ++s) {
      const Scene& scene = mData.mTable.mScenes[s];
      auto [it, fresh] = seenScenes.emplace(scene.mName, s);
      // A second scene with the same name is skipped entirely, so its records are not checked.
      if (!fresh) {
        Report(true, mWhere.SceneFile(s), mWhere.SceneLine(s),
               "scene " + Q(scene.mName) + " appears twice in the directory (entries " +
                   std::to_string(it->second + 1) + " and " + std::to_string(s + 1) + "); the second can never be loaded");
        continue;
      }
      CheckScene(s);
      // Level checks run only for names of the form Level<digits> or LevelBonus<digits>.
      if (LevelKindOf(scene.mName) != LevelKind::kNone) CheckLevel(s);
    }
    // Runs after all scenes, because it looks scenes up by name across the whole table.
    CheckCatalogue();
  }

  void CheckEffects() {
    for (size_t i = 0; i < mData.mEffects.size(); ++i) {
      const CompiledEffect& e = mData.mEffects[i];
      const std::string file = mWhere.EffectFile(i, e.mName);
      for (size_t k = 0; k < e.mEffect.mRecords.size(); ++k) {
        const EmitterRecord& r = e.mEffect.mRecords[k];
        const std::string where = "emitter " + std::to_string(k + 1) + ": ";
        // An empty key means the image path names no image.
        const std::string key = EffectImageKey(r.mImagePath);
        if (key.empty()) {
          Report(true, file, 0, where + "image path \"" + r.mImagePath + "\" names no image, so the effect never starts");
        } else if (!mImageKeys.count(key)) {
          Report(true, file, 0,
                 where + "image \"" + key + "\" (from \"" + r.mImagePath + "\") is not in the image table");
        }
        // Without the kParticleAlive bit, the emitter's particles never live.
        if (!(r.mFlags & kParticleAlive)) {
          Report(true, file, 0, where + "flags lack \"alive\" (0x01), so its particles never live");
        }
      }
    }
  }

  void CheckImageFiles(const DataCheckOptions& options) {
    std::error_code ec;
    // A main.pak in the game folder may hold images that are not found as loose files.
    const bool hasPak = fs::exists(fs::path(options.mGameDir) / "main.pak", ec);
    for (size_t i = 0; i < mData.mTable.mImages.size(); ++i) {
      const ImageRow& row = mData.mTable.mImages[i];
      if (row.mPath.empty()) continue;
      const std::string where = "image " + Q(row.mKey) + ": ";
      std::vector<std::string> candidates;
      const std::string found = FindImageFile(options.mGameDir, row.mPath, candidates);
      if (found.empty()) {
        bool inPak = false;
        if (hasPak && options.mInPak) {
          // Any candidate name found in the pak counts, matching the names FindImageFile tried.
          for (const std::string& c : candidates) inPak = inPak || options.mInPak(c);
        }
        if (inPak) continue;
        std::string message = where + "file \"" + row.mPath + "\" not found under " + options.mGameDir;
        // With a pak but no way to look inside it, a missing file is only a warning.
        if (hasPak && !options.mInPak) {
          Report(false, mWhere.ImagesFile(), mWhere.ImageLine(i), message + " (it may be inside main.pak)");
        } else {
          Report(true, mWhere.ImagesFile(), mWhere.ImageLine(i),
                 message + (hasPak ? " nor in main.pak" : "") + "; add the file or correct the path");
        }
        continue;
      }
      std::string error;
      // Decoding runs only when a decoder was supplied, on the full path of the file found.
      if (options.mDecodeImage && !options.mDecodeImage((fs::path(options.mGameDir) / found).string(), error)) {
        Report(true, mWhere.ImagesFile(), mWhere.ImageLine(i),
               where + "file \"" + found + "\" does not decode as an image (" + error +
                   "), so the game shows nothing there; save it as PNG, JPEG, TGA, GIF or BMP");
      }
    }
  }
};

// The effects of a data folder as the game finds them.
void ReadEffects(const std::string& dataDir, DataSet& data, Diagnostics& diags) {
  std::vector<std::string> paths;
  std::error_code ec;
  // Errors are kept in ec, so a missing effect folder yields no effects; CheckScreens then reports
  // required effects as missing.
  for (const auto& entry : fs::directory_iterator(fs::path(dataDir) / "effect", ec)) {
    if (entry.path().extension() == ".eff") paths.push_back(entry.path().string());
  }
  // Sorting gives a stable order, independent of how the directory lists its files.
  std::sort(paths.begin(), paths.end());
  std::vector<uint8_t> bytes;
  std::string error;
  for (const std::string& path : paths) {
    CompiledEffect e;
    // The effect name is the file name without ".eff".
    e.mName = fs::path(path).stem().string();
    // A file that cannot be read or parsed is reported and left out; the others still load.
    if (!ReadFileBytes(path, bytes, error) || !ReadEffectFile(bytes, e.mEffect, error)) {
      diags.Error(path, 0, error);
      continue;
    }
    data.mEffects.push_back(std::move(e));
  }
}

}  // namespace

// [SECTION] Entry points

bool CheckDataSet(const DataSet& data, const DataSourceMap* map, const std::string& dataDir,
                  const DataCheckOptions& options, Diagnostics& diags) {
  // Counts only errors added by this call, so earlier errors in diags do not make it fail.
  const int errorsBefore = diags.ErrorCount();
  Locator where(map, dataDir);
  Checker c{data, where, diags, {}, {}, {}};
  c.mMainFile = map ? map->mMainFile : where.Dtm();
  // The key sets are filled before any check, since record, effect and screen checks test against
  // them.
  for (const ImageRow& row : data.mTable.mImages) c.mImageKeys.insert(row.mKey);
  for (const TextEntry& e : data.mTexts.mEntries) c.mTextKeys.insert(e.mKey);
  c.CheckTables();
  c.CheckEffects();
  // Image files are checked only with a game folder, and screens only when mScreens asks for it.
  if (!options.mGameDir.empty()) c.CheckImageFiles(options);
  if (options.mScreens) c.CheckScreens();
  return diags.ErrorCount() == errorsBefore;
}

bool CheckData(const std::string& dataDir, const DataCheckOptions& optionsIn, Diagnostics& diags) {
  const int errorsBefore = diags.ErrorCount();
  DataCheckOptions options = optionsIn;
  if (options.mGameDir.empty()) {
    // The game folder defaults to the parent of the data folder. "/g/data/" normalises with an
    // empty file name, so it is first cut to "/g/data" and then gives "/g".
    fs::path p = fs::absolute(fs::path(dataDir)).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    options.mGameDir = p.parent_path().string();
  }
  DataSet data;
  const std::string dtm = (fs::path(dataDir) / "data.dtm").string();
  const std::string dtt = (fs::path(dataDir) / "data.dtt").string();
  std::vector<uint8_t> bytes;
  std::string error;
  // The text table is read before the scene table, and the bytes buffer is reused. Both read
  // errors are reported before the function gives up.
  const bool haveTexts = ReadFileBytes(dtt, bytes, error) && ReadTextTable(bytes, data.mTexts, error);
  if (!haveTexts) diags.Error(dtt, 0, error);
  const bool haveTable = ReadFileBytes(dtm, bytes, error) && ReadSceneTable(bytes, data.mTable, error);
  if (!haveTable) diags.Error(dtm, 0, error);
  // Effects are read even when a table failed, so their own read errors still show.
  ReadEffects(dataDir, data, diags);
  if (!haveTable || !haveTexts) {
    // Key checks against a table that could not be read would only repeat the read error.
    return false;
  }
  // With no source map, messages point at the binary files. The result is not used because the
  // count below covers both read and check errors.
  CheckDataSet(data, nullptr, dataDir, options, diags);
  return diags.ErrorCount() == errorsBefore;
}

// Convenience form that sets only the game folder and the screens flag.
bool CheckData(const std::string& dataDir, const std::string& gameDir, bool screens, Diagnostics& diags) {
  DataCheckOptions options;
  options.mGameDir = gameDir;
  options.mScreens = screens;
  return CheckData(dataDir, options, diags);
}

}  // namespace Kivo
