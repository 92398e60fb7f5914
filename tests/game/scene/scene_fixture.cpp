/*
 * Implements the test doubles and helpers of the scene tests. A box font records each run and
 * paints plain boxes. A screen image records perspective draws instead of rendering them, and a
 * fake loader serves generated pixels by path. SetUp installs the loader, the font source and a
 * message recorder into the process-wide DataTables, and TearDown frees the tables and removes
 * them again, so no test sees another's images. Tests call LoadTables, then load a scene and drive
 * its objects with Wire, DrawAll, MoveAll, PressRoot and ReleaseRoot.
 */
#include "game/scene/scene_fixture.h"

#include <ostream>

#include "engine/graphics/dd_image.h"
#include "game/scene/formats/file_io.h"

namespace scene_test {

void BoxFont::DrawString(Kivo::Graphics* g, int x, int y, const std::string& text,
                         const Kivo::Color& color, const Kivo::Rect&) {
  // The run is recorded before drawing, so tests can check positions even for texts of spaces.
  mRuns.push_back({x, y, text});
  const Kivo::Color saved = g->GetColor();
  g->SetColor(color);
  // Each non-space glyph fills a box kAdvance - 1 wide over rows y - mAscent..y - 1. For i 1 at x
  // 10 that is columns 16..20, which leaves a one-pixel gap between glyphs. The clip rectangle is
  // ignored.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ') g->FillRect(x + static_cast<int>(i) * kAdvance, y - mAscent, kAdvance - 1, mAscent);
  // Restoring the colour leaves the caller's graphics state as it found it.
  g->SetColor(saved);
}

ScreenImage::ScreenImage(int width, int height) { Create(width, height); }

void ScreenImage::DrawStrip3D(Kivo::Image* texture, const Kivo::Vertex3D* vertices,
                              int vertexCount, const Kivo::Rect&, const Kivo::Color& color,
                              int drawMode, float, float, bool, bool) {
  // Copies vertexCount vertices so the draw can be checked after the caller's array is gone. Clip,
  // offsets, blend and wrap are not recorded.
  mQuads.push_back({texture, std::vector<Kivo::Vertex3D>(vertices, vertices + vertexCount), color,
                    drawMode});
}

void ScreenImage::FillRect3D(const Kivo::Rect& rect, const Kivo::Color& color, int) {
  // Records rectangle and colour only; the draw mode is dropped.
  mFills3D.emplace_back(rect, color);
}

void FakeImageLoader::Add(const std::string& path, int width, int height, uint32_t argb) {
  AddPixels(path, width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), argb));
}

void FakeImageLoader::AddPixels(const std::string& path, int width, int height,
                                std::vector<uint32_t> pixels) {
  // A second add for the same path replaces the first spec.
  mImages[path] = Spec{width, height, std::move(pixels)};
}

std::unique_ptr<Kivo::DDImage> FakeImageLoader::LoadDisplayImage(const std::string& path, bool) {
  // Every request is logged, including the misses.
  mRequests.push_back(path);
  auto it = mImages.find(path);
  // An unknown path yields null, which the tables report as a missing file.
  if (it == mImages.end()) return nullptr;
  auto image = std::make_unique<Kivo::DDImage>();
  image->SetBits(it->second.mPixels.data(), it->second.mWidth, it->second.mHeight);
  image->mFilePath = path;
  return image;
}

std::ostream& operator<<(std::ostream& out, const Event& e) {
  // Prints "kind(name)", or "kind(name, value)" when a value is set, for readable gtest failures.
  return out << e.mKind << "(" << e.mName << (e.mValue.empty() ? "" : ", " + e.mValue) << ")";
}

Kivo::SceneRecord Record(const std::string& name, uint32_t type, float x, float y, float w,
                         float h, std::vector<Kivo::SceneProperty> properties,
                         std::vector<Kivo::SceneRecord> children) {
  Kivo::SceneRecord r;
  r.mName = name;
  r.mTypeCode = type;
  // x 10, y 20, w 30, h 40 gives (10, 20), (40, 20), (40, 60), (10, 60).
  r.mQuad = {x, y, x + w, y, x + w, y + h, x, y + h};
  r.mProperties = std::move(properties);
  r.mChildren = std::move(children);
  return r;
}

Kivo::ImageRow ImageRowOf(const std::string& key, const std::string& path,
                          const std::string& preload, int columns, int rows) {
  Kivo::ImageRow row;
  row.mKey = key;
  row.mPath = path;
  row.mPreload = preload;
  row.mColumns = columns;
  row.mRows = rows;
  return row;
}

void SceneTest::SetUp() {
  DataTables& tables = GetDataTables();
  tables.SetImageLoader(&mLoader);
  tables.SetFontSource(&mFonts);
  // The lambda captures this, so TearDown must clear the handler before the fixture is destroyed.
  tables.SetMessageHandler([this](const std::string& text, const std::string& caption) {
    mMessages.emplace_back(text, caption);
  });
}

void SceneTest::TearDown() {
  DataTables& tables = GetDataTables();
  // The tables are process-wide: freeing them and unhooking every source keeps one test's images
  // and handler out of the next.
  tables.Free();
  tables.SetImageLoader(nullptr);
  tables.SetFontSource(nullptr);
  tables.SetMessageHandler(nullptr);
  tables.SetLoadingBar(nullptr);
}

bool SceneTest::LoadTables(const Kivo::SceneTable& table, const Kivo::TextTable& texts) {
  std::vector<uint8_t> dtm, dtt;
  std::string error;
  // EXPECT, not ASSERT, because the function returns bool. A failed write is reported and the load
  // below still runs and fails.
  EXPECT_TRUE(Kivo::WriteSceneTable(table, dtm, error)) << error;
  EXPECT_TRUE(Kivo::WriteTextTable(texts, dtt, error)) << error;
  EXPECT_TRUE(Kivo::WriteFilesAtomically(
      {{mDir.File("data/data.dtm"), dtm}, {mDir.File("data/data.dtt"), dtt}}, error))
      << error;
  // Backslash paths, as the game names them.
  return GetDataTables().Load(mDir.path() + "\\data\\data.dtm", mDir.path() + "\\data\\data.dtt");
}

void SceneTest::Wire(SceneObjectList& list, sListener* listener) {
  for (size_t i = 0; i < list.size(); ++i) {
    // The index is the object's position in the list, root included.
    list[i]->SetIndex(static_cast<int>(i));
    list[i]->SetListener(listener);
    // With the base Activate each call makes the object its parent's active child, so the last
    // child wired under a parent stays active; the root's own call fails.
    list[i]->Activate();
  }
}

void SceneTest::DrawAll(SceneObjectList& list, Kivo::Graphics& g) {
  // Colourising is on only for these draws and is switched off again after.
  g.SetColorizeImages(true);
  for (auto& object : list) object->Draw(&g);
  g.SetColorizeImages(false);
}

void SceneTest::MoveAll(SceneObjectList& list, int x, int y) {
  for (auto& object : list) {
    // Every object gets both calls whatever the pointer position, leaving each to decide whether
    // the pointer concerns it.
    object->MouseMove(x, y);
    object->MouseLeave(x, y);
  }
}

bool SceneTest::PressRoot(SceneObjectList& list, int x, int y, int clickCount) {
  // The front of the list is the root; an empty list or a root with no active child yields false.
  sObj* active = list.empty() ? nullptr : list.front()->mActiveChild;
  return active && active->MouseDown(x, y, clickCount);
}

bool SceneTest::ReleaseRoot(SceneObjectList& list, int x, int y, int clickCount) {
  // Same routing as PressRoot, for the release.
  sObj* active = list.empty() ? nullptr : list.front()->mActiveChild;
  return active && active->MouseUp(x, y, clickCount);
}

}  // namespace scene_test
