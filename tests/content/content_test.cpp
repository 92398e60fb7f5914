// Invariants of the default game built by the target `content` into <build>/game (the
// CTest fixture ContentBuild builds it first). A broken source, allowlist or script shows
// up here: the game data must pass `data check` without warnings, every level must be
// playable (items findable where the level looks for them, times and counts in range) and
// everything the screens look up by a computed name must exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/scene/formats/data_check.h"
#include "engine/base/diagnostics.h"
#include "engine/resources/imagelib/image_lib.h"
#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = fs::path(KIVO_BINARY_DIR) / "game";
const fs::path kData = kGame / "data";
constexpr float kPanelTop = 480;  // the hidden-object panel covers y 480..600

std::string Prop(const SceneRecord& rec, const std::string& key) {
  for (const SceneProperty& p : rec.mProperties) {
    if (p.mKey == key) return p.mValue;
  }
  return "";
}

// Width and height of a PNG from its IHDR chunk; {0, 0} when the file is not a PNG.
std::pair<int, int> PngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[24] = {};
  if (!in.read(reinterpret_cast<char*>(b), sizeof b) || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
  auto be = [&](int o) { return (b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]; };
  return {be(16), be(20)};
}

fs::path ImageFile(const std::string& tablePath) {
  std::string p = tablePath;
  std::replace(p.begin(), p.end(), '\\', '/');
  return kGame / p;
}

class ContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadFileBytes((kData / "data.dtm").string(), bytes, error)) << error;
    ASSERT_TRUE(ReadSceneTable(bytes, sTable, error)) << error;
    ASSERT_TRUE(ReadFileBytes((kData / "data.dtt").string(), bytes, error)) << error;
    ASSERT_TRUE(ReadTextTable(bytes, sTexts, error)) << error;
  }

  static const Scene* FindScene(const std::string& name) {
    for (const Scene& s : sTable.mScenes) {
      if (s.mName == name) return &s;
    }
    return nullptr;
  }
  static const ImageRow* FindImage(const std::string& key) {
    for (const ImageRow& r : sTable.mImages) {
      if (r.mKey == key) return &r;
    }
    return nullptr;
  }
  static bool HasText(const std::string& key) {
    return std::any_of(sTexts.mEntries.begin(), sTexts.mEntries.end(),
                       [&](const TextEntry& e) { return e.mKey == key && !e.mValue.empty(); });
  }
  static const SceneRecord& MainRecord() {
    const Scene* main = FindScene("Main");
    EXPECT_NE(main, nullptr);
    return main->mRoot;
  }
  // (location, level) counted from 1, for every level the "Main" record announces.
  static std::vector<std::pair<int, int>> Levels() {
    std::vector<std::pair<int, int>> out;
    const int locations = std::atoi(Prop(MainRecord(), "_iNumLocations").c_str());
    for (int l = 1; l <= locations; ++l) {
      const int levels = std::atoi(Prop(MainRecord(), "_iNumLev" + std::to_string(l)).c_str());
      for (int v = 1; v <= levels; ++v) out.emplace_back(l, v);
    }
    return out;
  }

  static SceneTable sTable;
  static TextTable sTexts;
};
SceneTable ContentTest::sTable;
TextTable ContentTest::sTexts;

TEST_F(ContentTest, DataCheckPassesWithoutWarnings) {
  Diagnostics diags;
  EXPECT_TRUE(CheckData(kData.string(), kGame.string(), true, diags));
  for (const Diagnostic& d : diags.Items()) ADD_FAILURE() << d.Format();
}

TEST_F(ContentTest, MainRecordDescribesAnEightHundredBySixHundredGameOfFourByFour) {
  const SceneRecord& main = MainRecord();
  EXPECT_EQ(main.mTypeCode, kTypeMain);
  EXPECT_EQ(Prop(main, "_iXRes"), "800");
  EXPECT_EQ(Prop(main, "_iYRes"), "600");
  EXPECT_FALSE(Prop(main, "_sNameGame").empty());
  EXPECT_GE(std::atoi(Prop(main, "_iNumLocations").c_str()), 4);
  EXPECT_GE(Levels().size(), 16u);
}

// Every level the map can start exists as a hidden-object or bonus scene, with the names
// the map and the levels build from the indices: description, hero picture, location
// picture, and a goal text.
TEST_F(ContentTest, EveryAnnouncedLevelExistsWithItsComputedKeys) {
  for (auto [l, v] : Levels()) {
    const std::string suffix = std::to_string(l) + std::to_string(v);
    const Scene* level = FindScene("Level" + suffix);
    const Scene* bonus = FindScene("LevelBonus" + suffix);
    ASSERT_TRUE(level || bonus) << "no scene for location " << l << ", level " << v;
    EXPECT_FALSE(level && bonus) << "Level" << suffix << " hides LevelBonus" << suffix;
    const std::string zeroBased = std::to_string(l) + std::to_string(v - 1);
    EXPECT_TRUE(HasText("txtLev" + zeroBased)) << "txtLev" << zeroBased;
    EXPECT_NE(FindImage("hero_" + zeroBased), nullptr) << "hero_" << zeroBased;
    EXPECT_NE(FindImage(std::to_string(l) + "stage"), nullptr) << l << "stage";
    const SceneRecord& root = (level ? level : bonus)->mRoot;
    EXPECT_TRUE(HasText(Prop(root, "_keyText"))) << root.mName << ": goal text";
  }
  for (int i = 1; i <= 8; ++i) EXPECT_NE(FindImage("card" + std::to_string(i)), nullptr) << "card" << i;
  for (const char* key : {"card_back", "cust_cursor", "custom_pointer", "cross", "invglow_spot"}) {
    EXPECT_NE(FindImage(key), nullptr) << key;
  }
  for (const char* key : {"no_record", "article", "episode"}) EXPECT_TRUE(HasText(key)) << key;
}

// The item hit test reads the item's image unscaled from the quad's first corner, so the
// quad must be axis-aligned and exactly the image's size; items must lie where the player
// can click them: on screen and above the panel (in mirror levels, the mirrored copy too).
TEST_F(ContentTest, HiddenObjectLevelsHoldFindableItemsWithSensibleSettings) {
  std::set<std::string> modes;
  for (auto [l, v] : Levels()) {
    const Scene* level = FindScene("Level" + std::to_string(l) + std::to_string(v));
    if (!level) continue;
    const SceneRecord& root = level->mRoot;
    SCOPED_TRACE(root.mName);
    const std::string find = Prop(root, "_sTypeFind");
    const int minutes = std::atoi(Prop(root, "_iMinut").c_str());
    EXPECT_GE(minutes, 4);
    EXPECT_LE(minutes, 8);
    float mirrorDx = 0;
    if (find == "by mirror") mirrorDx = Prop(root, "_sDirection") == "left" ? 400.0f : -400.0f;
    modes.insert(find.empty() ? "plain" : find == "by mirror" ? find + " " + Prop(root, "_sDirection") : find);
    if (std::atoi(Prop(root, "_iDark").c_str()) != 0) modes.insert("dark");

    std::map<int, int> perGroup;
    int items = 0;
    for (const SceneBuildItem& it : SceneBuildOrder(root)) {
      const SceneRecord& rec = *it.mRecord;
      if (rec.mTypeCode != kTypeGameSprite) continue;
      ++items;
      SCOPED_TRACE(rec.mName);
      const auto& q = rec.mQuad;
      EXPECT_TRUE(q[1] == q[3] && q[5] == q[7] && q[0] == q[6] && q[2] == q[4]) << "quad is not axis-aligned";
      const ImageRow* row = FindImage(Prop(rec, "_keyImg"));
      ASSERT_NE(row, nullptr);
      auto [w, h] = PngSize(ImageFile(row->mPath));
      EXPECT_EQ(q[2] - q[0], static_cast<float>(w));
      EXPECT_EQ(q[7] - q[1], static_cast<float>(h));
      EXPECT_GE(q[0], 0.0f);
      EXPECT_GE(q[1], 0.0f);
      EXPECT_LE(q[2], 800.0f);
      EXPECT_LE(q[5], kPanelTop);
      if (mirrorDx != 0) {
        EXPECT_GE(q[0] + mirrorDx, 0.0f);
        EXPECT_LE(q[2] + mirrorDx, 800.0f);
        // Each half is searched by the click's own position or its mirror: an item must not
        // straddle the middle.
        EXPECT_TRUE(q[2] <= 400.0f || q[0] >= 400.0f);
      }
      EXPECT_TRUE(HasText(Prop(rec, "_keyText"))) << "item without a display name";
      const int group = std::atoi(Prop(rec, "_iGroup").c_str());
      EXPECT_GT(group, 0);
      ++perGroup[group];
    }
    EXPECT_GE(items, 20);
    if (find == "by list") {
      const int keep = std::atoi(Prop(root, "_iNumRnd").c_str());
      EXPECT_GE(keep, 5);
      EXPECT_LT(keep, items);
    }
    if (find == "by type") {
      EXPECT_GE(perGroup[std::atoi(Prop(root, "_iGroupToFind").c_str())], 6);
    }
  }
  for (const char* mode : {"plain", "by list", "by type", "by mirror left", "by mirror right", "dark"}) {
    EXPECT_TRUE(modes.count(mode)) << "no level plays the mode " << mode;
  }
}

TEST_F(ContentTest, BonusLevelsAreSolvable) {
  std::set<std::string> kinds;
  for (auto [l, v] : Levels()) {
    const Scene* bonus = FindScene("LevelBonus" + std::to_string(l) + std::to_string(v));
    if (!bonus) continue;
    const SceneRecord& root = bonus->mRoot;
    SCOPED_TRACE(root.mName);
    const std::string kind = Prop(root, "_sTypeFind");
    kinds.insert(kind);
    const int count = std::atoi(Prop(root, "_iNumQuad").c_str());
    const int minutes = std::atoi(Prop(root, "_iMinut").c_str());
    EXPECT_GE(minutes, 3);
    EXPECT_LE(minutes, 8);
    std::map<std::string, const SceneRecord*> byName;
    for (const SceneBuildItem& it : SceneBuildOrder(root)) byName[it.mRecord->mName] = it.mRecord;
    if (kind == "card") {
      EXPECT_GE(count, 4);
      EXPECT_EQ(count % 2, 0) << "an odd card count leaves one card without a partner";
      const int faces = std::atoi(Prop(root, "_iNumType").c_str());
      EXPECT_GE(faces, 2);
      EXPECT_LE(faces, 8);
      for (int i = 0; i < count; ++i) {
        const auto found = byName.find("card" + std::to_string(i));
        ASSERT_NE(found, byName.end()) << "card" << i;
        const auto& q = found->second->mQuad;
        EXPECT_GE(q[0], 0.0f);
        EXPECT_LE(q[2], 560.0f) << "card under the side panel";
        EXPECT_LE(q[5], 600.0f);
      }
    } else {
      ASSERT_TRUE(kind == "translate" || kind == "rotate") << kind;
      EXPECT_GE(count, 2);
      EXPECT_LE(count, 6);
      const auto found = byName.find("sprGame");
      ASSERT_NE(found, byName.end());
      const ImageRow* row = FindImage(Prop(*found->second, "_keyImg"));
      ASSERT_NE(row, nullptr);
      // The puzzle is cut from a 512 x 512 area at the sprite's first corner.
      EXPECT_EQ(PngSize(ImageFile(row->mPath)), std::make_pair(512, 512));
      EXPECT_LE(found->second->mQuad[0] + 512, 560.0f);
      EXPECT_LE(found->second->mQuad[1] + 512, 600.0f);
    }
  }
  for (const char* kind : {"translate", "rotate", "card"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

// The map has places for 13 locations: the catalogue fills every one of them with four
// levels, so no place stays locked for ever; every chapter ends with a bonus level, the
// last one of the last chapter leads to the win screen, and the find modes appear in the
// order that introduces them (list, plain, type, mirror, dark), the first level a list.
TEST_F(ContentTest, CatalogueFillsEveryPlaceOfTheMapAndTeachesTheModesInOrder) {
  const Scene* map = FindScene("mnMapMenu");
  ASSERT_NE(map, nullptr);
  int places = 0;
  for (const SceneBuildItem& it : SceneBuildOrder(map->mRoot)) {
    if (std::regex_match(it.mRecord->mName, std::regex("[0-9]+stage"))) ++places;
  }
  const int locations = std::atoi(Prop(MainRecord(), "_iNumLocations").c_str());
  EXPECT_EQ(places, 13) << "the map's location places";
  EXPECT_EQ(locations, places) << "a place without a location stays locked for ever";
  EXPECT_EQ(Levels().size(), static_cast<size_t>(locations) * 4);
  std::vector<std::string> firstSeen;
  for (int l = 1; l <= locations; ++l) {
    SCOPED_TRACE("location " + std::to_string(l));
    EXPECT_EQ(Prop(MainRecord(), "_iNumLev" + std::to_string(l)), "4");
    EXPECT_NE(FindImage(std::to_string(l) + "stage"), nullptr) << "the map's picture of the place";
    for (int v = 1; v <= 4; ++v) {
      const std::string suffix = std::to_string(l) + std::to_string(v);
      const Scene* level = FindScene("Level" + suffix);
      const Scene* bonus = FindScene("LevelBonus" + suffix);
      ASSERT_TRUE(level || bonus) << suffix;
      EXPECT_EQ(bonus != nullptr, v == 4) << "bonus levels end the chapters, level " << v;
      if (!level) continue;
      const std::string find = Prop(level->mRoot, "_sTypeFind");
      std::string mode = find.empty() ? "plain" : find == "by list" ? "list" : find == "by type" ? "type" : "mirror";
      std::vector<std::string> modes = {mode};
      if (std::atoi(Prop(level->mRoot, "_iDark").c_str()) != 0) modes.push_back("dark");
      for (const std::string& m : modes) {
        if (std::find(firstSeen.begin(), firstSeen.end(), m) == firstSeen.end()) firstSeen.push_back(m);
      }
    }
  }
  EXPECT_EQ(firstSeen, (std::vector<std::string>{"list", "plain", "type", "mirror", "dark"}))
      << "the order in which the modes first appear";
  const Scene* first = FindScene("Level11");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Prop(first->mRoot, "_sTypeFind"), "by list") << "the first level fills the panel's list";
  EXPECT_NE(FindScene("mnWin"), nullptr) << "the last level leads to the win screen";
}

// The hiding measure the content build writes (content-work/hiding.tsv, by
// content/scripts/hiding_measure.py): per item its CIEDE2000 contrast against a ring around
// it and its visible fraction. Each level's median contrast stays between a floor (below
// it the typical item melts into the picture) and a ceiling (above it the typical item
// stands out at a glance); content/README.md says how they were chosen. No item loses more
// than about a third of its pixels under foreground pieces, and levels without fog have
// some partly covered items.
TEST_F(ContentTest, HidingMeasureHoldsEveryLevelBetweenItsFloorAndCeiling) {
  constexpr double kFloor = 7.0, kCeiling = 26.0, kLeastVisible = 0.62;
  std::ifstream in(fs::path(KIVO_BINARY_DIR) / "content-work" / "hiding.tsv");
  ASSERT_TRUE(in) << "the content build writes content-work/hiding.tsv";
  std::map<std::string, std::map<std::string, std::pair<double, double>>> measured;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string scene, item;
    double contrast = -1, visible = -1;
    ASSERT_TRUE(std::getline(row, scene, '\t') && std::getline(row, item, '\t') && (row >> contrast >> visible))
        << "malformed row: " << line;
    measured[scene][item] = {contrast, visible};
  }
  int levels = 0;
  for (auto [l, v] : Levels()) {
    const Scene* level = FindScene("Level" + std::to_string(l) + std::to_string(v));
    if (!level) continue;
    ++levels;
    SCOPED_TRACE(level->mName);
    const auto found = measured.find(level->mName);
    ASSERT_NE(found, measured.end()) << "the level was not measured";
    std::set<std::string> names;
    bool foggy = false;
    for (const SceneBuildItem& it : SceneBuildOrder(level->mRoot)) {
      if (it.mRecord->mTypeCode == kTypeGameSprite) names.insert(it.mRecord->mName);
      if (it.mRecord->mName == "cldMist") foggy = true;
    }
    std::set<std::string> listed;
    std::vector<double> contrasts;
    int covered = 0;
    for (const auto& [item, m] : found->second) {
      listed.insert(item);
      contrasts.push_back(m.first);
      EXPECT_GE(m.second, kLeastVisible) << item << " is covered too much";
      EXPECT_LE(m.second, 1.0) << item;
      if (m.second < 0.999) ++covered;
    }
    EXPECT_EQ(listed, names) << "every item of the level is measured, and only those";
    std::sort(contrasts.begin(), contrasts.end());
    const size_t n = contrasts.size();
    ASSERT_GT(n, 0u);
    const double median = n % 2 ? contrasts[n / 2] : (contrasts[n / 2 - 1] + contrasts[n / 2]) / 2;
    EXPECT_GE(median, kFloor) << "the typical item is too hard to see";
    EXPECT_LE(median, kCeiling) << "the typical item is not hidden";
    if (!foggy) {
      EXPECT_GE(covered, 2) << "some items lie partly behind foreground pieces";
    }
  }
  EXPECT_EQ(static_cast<size_t>(levels), measured.size()) << "the measure lists levels that do not exist";
}

// Emitters that never emit, never live or last for ever make an effect look broken or
// fill the particle pool (4000 particles, 300 emitters).
TEST_F(ContentTest, EffectsEmitForABoundedTime) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kData / "effect")) {
    if (entry.path().extension() != ".eff") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<uint8_t> bytes;
    std::string error;
    EffectFile effect;
    ASSERT_TRUE(ReadFileBytes(entry.path().string(), bytes, error) && ReadEffectFile(bytes, effect, error)) << error;
    ASSERT_FALSE(effect.mRecords.empty());
    for (const EmitterRecord& r : effect.mRecords) {
      EXPECT_GT(r.mParticleLife, 0.0f);
      EXPECT_LE(r.mParticleLife, 6.0f);
      EXPECT_GT(r.mEmitterLife, 0.0f);
      EXPECT_LE(r.mEmitterLife, 3.0f);
      EXPECT_GE(r.mRate100, 20.0f);
      // Particles alive at once from this emitter, at most.
      EXPECT_LE(r.mRate100 * std::min(r.mEmitterLife, r.mParticleLife), 1500.0f);
      EXPECT_GT(r.mVelocityFactor, 0.5f);
      EXPECT_LE(r.mVelocityFactor, 1.0f);
    }
  }
  EXPECT_EQ(files, 19);
}

// A sprite swinging over a menu backdrop (a leaf object, type 14, in a scene "mn...")
// moves its whole image over the picture: a glow cut off by the image's edge would show
// as a moving rectangle. Every border pixel of such an image is at most 3 % opaque.
TEST_F(ContentTest, SwingingMenuSpritesFadeOutBeforeTheirEdges) {
  std::set<std::string> keys;
  std::function<void(const SceneRecord&)> collect = [&](const SceneRecord& r) {
    if (r.mTypeCode == 14 || Prop(r, "_fAltitudeMax") != "") keys.insert(Prop(r, "_keyImg"));
    for (const SceneRecord& c : r.mChildren) collect(c);
  };
  for (const Scene& scene : sTable.mScenes) {
    if (scene.mName.rfind("mn", 0) == 0) collect(scene.mRoot);
  }
  ASSERT_TRUE(keys.count("lantern")) << "the main menu's lantern swings";
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const ImageRow* row = FindImage(key);
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(ImageFile(row->mPath).string(), bytes, error)) << error;
    std::unique_ptr<ImageLib::Image> image = ImageLib::ReadPNGImage(bytes);
    ASSERT_NE(image, nullptr) << ImageLib::LastError();
    const int w = image->mWidth, h = image->mHeight;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (x != 0 && y != 0 && x != w - 1 && y != h - 1) continue;
        worst = std::max(worst, static_cast<int>(image->mBits[static_cast<size_t>(y) * w + x] >> 24));
      }
    }
    EXPECT_LE(worst, 8) << "alpha on the image's border, of 255";
  }
}

// The manifest names files that exist: the five fonts (and their glyph sheets) and the
// nine sounds (Ogg files, named without extension); the four music tracks are Ogg streams where the game opens them.
TEST_F(ContentTest, ManifestAndMusicFilesExist) {
  std::string xml, error;
  ASSERT_TRUE(ReadFileText((kData / "data.xml").string(), xml, error)) << error;
  std::set<std::string> ids;
  std::string defaultPath;
  // Walk the manifest in order so that SetDefaults applies to what follows it.
  const std::regex either(R"re(<(Font|Sound)\s+id="([A-Z_]+)"\s+path="([^"]+)"|<SetDefaults\s+path="([^"]+)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), either); it != std::sregex_iterator(); ++it) {
    const std::smatch& e = *it;
    if (e[4].matched) {
      defaultPath = e[4].str() + "/";
      continue;
    }
    ids.insert(e[2].str());
    // Sounds are named without extension: the sound manager tries .wav, .ogg and .au.
    const fs::path file = kGame / (e[1] == "Sound" ? defaultPath + e[3].str() + ".ogg" : e[3].str());
    EXPECT_TRUE(fs::is_regular_file(file)) << e[2] << ": " << file;
    if (e[1] == "Font") {
      fs::path sheet = file;
      sheet.replace_extension(".png");
      EXPECT_GT(PngSize(sheet).first, 0) << sheet;
    }
  }
  for (const char* id : {"FONT_GENERAL", "FONT_GENERAL_BLACK", "FONT_STAGE", "FONT_TUTORIAL", "FONT_TEXT",
                         "SOUND_BTN_CLK", "SOUND_CARD_FLIP", "SOUND_DEFEAT", "SOUND_FIND", "SOUND_HINT_FULL",
                         "SOUND_HINT_USE", "SOUND_LEVELUP", "SOUND_MISS", "SOUND_TIMEUP"}) {
    EXPECT_TRUE(ids.count(id)) << id;
  }
  for (const char* track : {"menu", "music1", "music2", "music3"}) {
    std::ifstream in(kData / "sound" / (std::string(track) + ".ogg"), std::ios::binary);
    char magic[4] = {};
    EXPECT_TRUE(in.read(magic, 4) && std::string(magic, 4) == "OggS") << track;
  }
  EXPECT_TRUE(fs::is_regular_file(kGame / "CREDITS.txt"));
}

// Texts that the code fills in with printf keep exactly the conversions it passes.
TEST_F(ContentTest, FormatTextsTakeOneNumber) {
  const Scene* panel = FindScene("mnTopGame");
  ASSERT_NE(panel, nullptr);
  std::string format;
  for (const SceneBuildItem& it : SceneBuildOrder(panel->mRoot)) {
    if (it.mRecord->mName == "txtNumLeft") format = sTexts.Find(Prop(*it.mRecord, "_keyText"));
  }
  const std::regex conversion("%[^%]");
  const auto count = std::distance(std::sregex_iterator(format.begin(), format.end(), conversion), std::sregex_iterator());
  EXPECT_EQ(count, 1) << "\"" << format << "\"";
  EXPECT_NE(format.find("%d"), std::string::npos);
}

}  // namespace
}  // namespace Kivo
