// Scene preview. Index:
//   [SECTION] Services   - the image loader and font source the scene tables are given
//   [SECTION] Session    - the process-wide tables set up for one preview, misses reported
//   [SECTION] Outlines   - records without a class, and every object with --outlines
//   [SECTION] Entry
#include "tools/preview/scene_preview.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/graphics/graphics.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/manager/file_image_loader.h"
#include "engine/resources/manager/resource_manager.h"
#include "engine/base/code_page.h"
#include "game/scene/data_tables.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/particle_system.h"
#include "game/scene/s_obj.h"
#include "game/scene/s_obj_list_controls.h"
#include "tools/preview/preview_screen.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;

std::string Shown(const std::string& cp1251) { return Cp1251ForMessage(cp1251); }

std::string JoinGamePath(const std::string& gameDir, std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path[0] == '/') return path;
  return (fs::path(gameDir) / path).string();
}

// [SECTION] Services

// Image files relative to the game folder, read from disk; remembers why the last one
// did not load.
class PreviewImageLoader : public ResourceImageLoader {
 public:
  explicit PreviewImageLoader(std::string gameDir) : mGameDir(std::move(gameDir)) {}

  SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                    bool* isNew) override {
    return Noted(mFiles.AcquireSharedImage(JoinGamePath(mGameDir, path), variant, isNew));
  }
  std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override {
    return Noted(mFiles.LoadDisplayImage(JoinGamePath(mGameDir, path), commitBits));
  }
  std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) override {
    return Noted(mFiles.LoadPlainImage(JoinGamePath(mGameDir, path)));
  }
  void SetAlphaColor(uint32_t rgb) override { mFiles.SetAlphaColor(rgb); }

  const std::string& GetLastError() const { return mLastError; }

 private:
  template <typename T>
  T Noted(T image) {
    if (!image) mLastError = ImageLib::LastError();
    return image;
  }

  std::string mGameDir;
  FileImageLoader mFiles;
  std::string mLastError;
};

// The fonts of the manifest "data/data.xml" of the game folder, by the game's font ids,
// loaded on first request with their paths taken relative to the game folder ("!ref:"
// fonts load their source first). Owns the fonts (through the resource manager).
class PreviewFonts : public GameFontSource {
 public:
  PreviewFonts(std::string gameDir, Diagnostics& diags)
      : mGameDir(std::move(gameDir)),
        mManifestPath((fs::path(mGameDir) / "data" / "data.xml").string()),
        mDiags(diags) {}

  Font* GetGameFont(int id) override {
    if (!LoadManifest()) return nullptr;
    return LoadFont(GameResourceName(id), 0);
  }

 private:
  bool LoadManifest() {
    if (mManifestTried) return mManager != nullptr;
    mManifestTried = true;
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

  Font* LoadFont(const std::string& id, int depth) {
    FontRes* res = mManager->FindFont(id);
    if (!res) {
      if (mReported.insert(id).second)
        mDiags.Warning(mManifestPath, 0, "font \"" + id + "\" is not declared here");
      return nullptr;
    }
    if (res->mFont) return res->mFont;
    if (mReported.count(id)) return nullptr;
    if (!res->mSysFont) {
      if (res->mPath.compare(0, 5, "!ref:") == 0) {
        if (depth > 16 || !LoadFont(res->mPath.substr(5), depth + 1)) {
          mReported.insert(id);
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
      mReported.insert(id);
      mDiags.Warning(mManifestPath, 0, "font \"" + id + "\" does not load: " + mManager->GetErrorText());
      return nullptr;
    }
    if (auto* sys = dynamic_cast<SysFont*>(res->mFont); sys && !sys->IsValid()) {
      mDiags.Warning(mManifestPath, 0, "font \"" + id + "\": system face \"" + shownPath +
                                           "\": " + sys->GetErrorText());
    }
    return res->mFont;
  }

  std::string mGameDir;
  std::string mManifestPath;
  Diagnostics& mDiags;
  FileImageLoader mLoader;
  std::unique_ptr<ResourceManager> mManager;  // owns the fonts; null until the manifest loads
  bool mManifestTried = false;
  std::set<std::string> mReported;  // font ids already reported (and not loaded)
};

// [SECTION] Session

// The process-wide scene tables (the objects borrow their images from them) loaded from
// one data folder with the preview's services, and the scene's objects; everything is
// given back and the services removed on destruction. Lookup misses are collected while
// an object reads its properties and reported under its name once it is built.
class PreviewSession {
 public:
  PreviewSession(const std::string& gameDir, const std::string& dtmPath, Diagnostics& diags)
      : mLoader(gameDir), mFonts(gameDir, diags), mDtm(dtmPath), mDiags(diags) {
    DataTables& tables = GetDataTables();
    tables.SetImageLoader(&mLoader);
    tables.SetFontSource(&mFonts);
    tables.SetMessageHandler([this](const std::string& text, const std::string& caption) {
      mMessages += caption + ": " + text + "\n";
    });
    tables.SetLookupMissHandler([this](DataTables::LookupMiss what, const std::string& name) {
      mPending.push_back({what, name, what == DataTables::LookupMiss::kImageFile ? mLoader.GetLastError() : ""});
    });
  }
  ~PreviewSession() {
    DestroySceneObjects(mObjects);
    DataTables& tables = GetDataTables();
    tables.Free();
    tables.SetImageLoader(nullptr);
    tables.SetFontSource(nullptr);
    tables.SetMessageHandler(nullptr);
    tables.SetLookupMissHandler(nullptr);
  }
  PreviewSession(const PreviewSession&) = delete;
  PreviewSession& operator=(const PreviewSession&) = delete;

  // Builds scene `name` (code-page bytes; present in the directory) into Objects(); false
  // with the tables' message when its block cannot be read.
  bool Build(const std::string& name, std::string* error) {
    const std::string shownScene = Shown(name);
    const bool built = GetDataTables().LoadScene(name, mObjects, [&](sObj& object) {
      Report("scene \"" + shownScene + "\", object \"" + Shown(object.mName) + "\": ");
    });
    Report("scene \"" + shownScene + "\": ");
    if (!built) *error = mMessages.empty() ? "scene \"" + shownScene + "\" does not build" : mMessages;
    return built;
  }

  SceneObjectList& Objects() { return mObjects; }

  // The game's screens attach their objects this way before the first frame; a button or
  // check box picks the image frame of each state here. The listener ignores every event.
  void AttachAsAScreen() {
    for (size_t i = 0; i < mObjects.size(); ++i) {
      mObjects[i]->SetIndex(static_cast<int>(i));
      mObjects[i]->SetListener(&mQuietListener);
      mObjects[i]->Activate();
    }
  }

 private:
  struct Miss {
    DataTables::LookupMiss mWhat;
    std::string mName;
    std::string mDetail;  // why an image file did not load
  };

  // Reports the misses collected since the last call, each prefixed with `where`. An
  // image key or file and a font name are reported once per preview, a text key each time.
  void Report(const std::string& where) {
    using LookupMiss = DataTables::LookupMiss;
    for (const Miss& m : mPending) {
      const std::string name = Shown(m.mName);
      switch (m.mWhat) {
        case LookupMiss::kImageKey:
          if (mReported.insert("i" + m.mName).second)
            mDiags.Warning(mDtm, 0, where + "image key \"" + name + "\" is not in the image table");
          break;
        case LookupMiss::kImageFile:
          if (mReported.insert("i" + m.mName).second)
            mDiags.Warning(mDtm, 0, where + "image \"" + name + "\" does not load: " + m.mDetail);
          break;
        case LookupMiss::kTextKey:
          mDiags.Warning(mDtm, 0, where + "text key \"" + name + "\" is not in the text table");
          break;
        case LookupMiss::kFontName:
          if (mReported.insert("f" + m.mName).second)
            mDiags.Warning(mDtm, 0, where + "font \"" + name +
                                        "\" is not one of the game's font keys (FONT_GENERAL, "
                                        "FONT_GENERAL_BLACK, FONT_STAGE, FONT_TUTORIAL, FONT_TEXT); "
                                        "the game draws no text with it");
          break;
      }
    }
    mPending.clear();
  }

  PreviewImageLoader mLoader;
  PreviewFonts mFonts;
  std::string mDtm;
  Diagnostics& mDiags;
  sListener mQuietListener;  // the objects' listener; outlives them
  SceneObjectList mObjects;  // destroyed (images given back) before the tables are freed
  std::vector<Miss> mPending;
  std::set<std::string> mReported;
  std::string mMessages;  // what the tables would have shown in message boxes
};


// [SECTION] Outlines

void DrawOutline(Graphics& g, Font* labelFont, const SceneQuad& q, const std::string& label,
                 const Color& color) {
  g.PushState();
  g.SetColor(color);
  const FPoint corners[4] = {{q.x1, q.y1}, {q.x2, q.y2}, {q.x3, q.y3}, {q.x4, q.y4}};
  for (int i = 0; i < 4; ++i) {
    const FPoint& a = corners[i];
    const FPoint& b = corners[(i + 1) % 4];
    g.DrawLine(static_cast<int>(a.mX), static_cast<int>(a.mY), static_cast<int>(b.mX),
               static_cast<int>(b.mY));
  }
  if (labelFont) {
    g.SetFont(labelFont);
    g.DrawString(label, static_cast<int>(q.x1) + 2, static_cast<int>(q.y1) + 1 + labelFont->GetAscent());
  }
  g.PopState();
}

// Outlines on top of the picture: records whose code has no class and that group
// nothing (most likely a mistyped class) in magenta; with `all`, every other object but
// the settings root in cyan.
void DrawOutlines(Graphics& g, const SceneObjectList& objects, bool all) {
  std::set<const sObj*> parents;
  for (const auto& object : objects)
    if (object->mParent) parents.insert(object->mParent);
  std::unique_ptr<SysFont> label;
  auto labelFont = [&label]() -> Font* {
    if (!label) label = std::make_unique<SysFont>(7, "DejaVu Sans");
    return label->IsValid() ? label.get() : nullptr;
  };
  for (const auto& object : objects) {
    const bool noClass = !SceneTypeHasClass(object->mTypeCode) && object->mTypeCode != kTypeGroup &&
                         !parents.count(object.get());
    if (noClass) {
      DrawOutline(g, labelFont(), object->mQuad,
                  object->mName + " (type " + std::to_string(object->mTypeCode) + ")", Color(255, 0, 255));
    } else if (all && object->mTypeCode != kTypeMain) {
      DrawOutline(g, labelFont(), object->mQuad, object->mName, Color(0, 255, 255));
    }
  }
}

}  // namespace

// [SECTION] Entry

bool RenderScenePreview(const std::string& dataDir, const std::string& sceneName,
                        const ScenePreviewOptions& options, MemoryImage& canvas,
                        Diagnostics& diags) {
  const size_t pixelCount = static_cast<size_t>(kPreviewWidth) * kPreviewHeight;
  canvas.Create(kPreviewWidth, kPreviewHeight);
  std::fill_n(canvas.GetBits(), pixelCount, 0xFF000000u);
  canvas.MarkPixelsChanged();

  std::string gameDir = options.mGameDir;
  if (gameDir.empty()) {
    fs::path p = fs::absolute(fs::path(dataDir)).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    gameDir = p.parent_path().string();
  }
  const std::string dtmPath = (fs::path(dataDir) / "data.dtm").string();
  const std::string dttPath = (fs::path(dataDir) / "data.dtt").string();

  PreviewSession session(gameDir, dtmPath, diags);
  DataTables& tables = GetDataTables();
  if (!tables.Load(dtmPath, dttPath)) {
    // The tables' message is "<path>: <why>".
    const std::string& error = tables.GetLastError();
    const std::string& file = error.compare(0, dttPath.size() + 2, dttPath + ": ") == 0 ? dttPath : dtmPath;
    const bool prefixed = error.compare(0, file.size() + 2, file + ": ") == 0;
    diags.Error(file, 0, prefixed ? error.substr(file.size() + 2) : error);
    return false;
  }
  std::string name, error;
  if (!Windows1251().FromUtf8(sceneName, Unconvertible::kFail, &name, &error)) {
    diags.Error(dtmPath, 0, "scene name \"" + sceneName + "\": " + error);
    return false;
  }
  if (!tables.SceneExists(name)) {
    std::string known;
    for (const SceneDirectoryEntry& s : tables.GetDirectory())
      known += (known.empty() ? "" : ", ") + Shown(s.mName);
    diags.Error(dtmPath, 0, "no scene named \"" + sceneName + "\" (names are case-sensitive; the "
                            "directory holds: " + (known.empty() ? "nothing" : known) + ")");
    return false;
  }
  if (!session.Build(name, &error)) {
    diags.Error(dtmPath, 0, error);
    return false;
  }
  session.AttachAsAScreen();
  SceneObjectList& objects = session.Objects();
  for (auto& object : objects) {
    if (auto* bar = dynamic_cast<sObjProgress*>(object.get())) {
      bar->SetValue(options.mProgressValue);
      bar->mValue = bar->mTarget;  // shown at once, without the easing of the updates
    }
  }

  const bool isLevel = name.rfind("Level", 0) == 0;
  const bool isBonus = name.rfind("LevelBonus", 0) == 0;
  size_t panelStart = objects.size();
  if (options.mPanel && isLevel) {
    const std::string panel = isBonus ? "mnTopGameBonus" : "mnTopGame";
    if (!tables.SceneExists(panel)) {
      diags.Warning(dtmPath, 0, "--panel: the panel scene \"" + panel + "\" is missing");
    } else if (!session.Build(panel, &error)) {
      diags.Warning(dtmPath, 0, error);
    } else {
      session.AttachAsAScreen();
    }
  }

  PreviewScreen screen;
  screen.Create(kPreviewWidth, kPreviewHeight);
  std::fill_n(screen.GetBits(), pixelCount, 0xFF000000u);
  screen.MarkPixelsChanged();
  Graphics g(&screen);
  g.SetColorizeImages(true);
  for (auto& object : objects) object->Draw(&g);
  g.SetColorizeImages(false);

  if (options.mTimeSeconds >= 0) {
    std::vector<ScenePreviewOptions::Effect> effects = options.mEffects;
    if (isLevel) effects.insert(effects.begin(), {"magicrain2", 100, 50});  // what a level starts
    ParticleSystem particles;
    particles.Init(4000, 300);
    std::vector<std::unique_ptr<EffectTemplate>> templates;
    for (const ScenePreviewOptions::Effect& e : effects) {
      auto effect = std::make_unique<EffectTemplate>();
      const std::string path = (fs::path(gameDir) / "data" / "effect" / (e.mName + ".eff")).string();
      std::string why;
      if (!ParticleSystem::LoadEffect(*effect, path, &why)) {
        diags.Warning(path, 0, "effect \"" + e.mName + "\" is not drawn: " + why);
        continue;
      }
      if (!particles.Spawn(*effect, e.mX, e.mY)) {
        diags.Warning(path, 0, "effect \"" + e.mName + "\" does not start (an emitter without an image)");
      }
      templates.push_back(std::move(effect));
    }
    const int updates = static_cast<int>(options.mTimeSeconds * 100.0f + 0.5f);
    for (int i = 0; i < updates; ++i) particles.Update();
    particles.Draw(&g);
  }

  if (panelStart < objects.size()) {
    // The play area: the screen minus the panel's box (the panel root's quad), on the
    // side the panel leaves free.
    const SceneQuad& q = objects[panelStart]->mQuad;
    const float x0 = std::min({q.x1, q.x2, q.x3, q.x4}), y0 = std::min({q.y1, q.y2, q.y3, q.y4});
    const float x1 = std::max({q.x1, q.x2, q.x3, q.x4});
    float ax = 0, ay = 0, aw = kPreviewWidth, ah = kPreviewHeight;
    if (x1 - x0 >= kPreviewWidth - 1) {
      ah = y0 > 0 ? y0 : kPreviewHeight;  // a panel across the bottom
    } else if (x0 > 0) {
      aw = x0;  // a panel down the right side
    }
    const SceneQuad area{ax, ay, ax + aw - 1, ay, ax + aw - 1, ay + ah - 1, ax, ay + ah - 1};
    std::unique_ptr<SysFont> label = std::make_unique<SysFont>(7, "DejaVu Sans");
    DrawOutline(g, label->IsValid() ? label.get() : nullptr, area, "play area", Color(255, 255, 0));
  }
  DrawOutlines(g, objects, options.mOutlineAll);

  std::copy_n(screen.GetBits(), pixelCount, canvas.GetBits());
  canvas.MarkPixelsChanged();
  return true;
}

}  // namespace Kivo
