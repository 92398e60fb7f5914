// Every scene of the shipped content, compiled from content/src with the content
// compiler, builds, wires, draws, takes pointer and key input and gives every borrowed
// image back — with every image path answering so that only real data faults speak.
#include <filesystem>

#include "engine/graphics/dd_image.h"
#include "game/scene/formats/data_sources.h"
#include "engine/base/diagnostics.h"
#include "game/scene/scene_fixture.h"

namespace scene_test {
namespace {

// Any path loads as a 16x16 half-transparent image.
class AnyImageLoader : public FakeImageLoader {
 public:
  std::unique_ptr<Kivo::DDImage> LoadDisplayImage(const std::string& path, bool) override {
    mRequests.push_back(path);
    auto image = std::make_unique<Kivo::DDImage>();
    std::vector<uint32_t> pixels(256, 0x80FFFFFF);
    image->SetBits(pixels.data(), 16, 16);
    return image;
  }
};

TEST_F(SceneTest, EveryContentSceneBuildsDrawsAndReleasesItsImages) {
  const std::filesystem::path source = std::filesystem::path(KIVO_SOURCE_DIR) / "content/src";
  ASSERT_TRUE(std::filesystem::exists(source / "main.json")) << source;
  Kivo::Diagnostics diags;
  ASSERT_TRUE(Kivo::CompileDataSources(source.string(), mDir.File("data"), diags))
      << (diags.Items().empty() ? "" : diags.Items()[0].Format());
  AnyImageLoader loader;
  GetDataTables().SetImageLoader(&loader);
  ASSERT_TRUE(GetDataTables().Load(mDir.File("data/data.dtm"), mDir.File("data/data.dtt")))
      << GetDataTables().GetLastError();

  ASSERT_FALSE(GetDataTables().GetDirectory().empty());
  RecordingListener listener;
  ScreenImage screen(800, 600);
  Kivo::Graphics g(&screen);
  for (const Kivo::SceneDirectoryEntry& entry : GetDataTables().GetDirectory()) {
    SceneObjectList list;
    ASSERT_TRUE(LoadScene(entry.mName, list)) << entry.mName;
    ASSERT_FALSE(list.empty()) << entry.mName;
    Wire(list, &listener);
    DrawAll(list, g);
    for (int y = 0; y < 600; y += 37)
      for (int x = 0; x < 800; x += 41) {
        MoveAll(list, x, y);
        PressRoot(list, x, y, 1);
        ReleaseRoot(list, x, y, 1);
      }
    for (int key : {8, 0x23, 0x24, 0x25, 0x27, 0x2E}) for (auto& o : list) o->KeyDown(key);
    for (auto& o : list) o->KeyChar('a');
    DrawAll(list, g);
    DestroySceneObjects(list);
  }
  EXPECT_TRUE(mMessages.empty()) << mMessages[0].first << " / " << mMessages[0].second;
  EXPECT_FALSE(loader.mRequests.empty()) << "the content's scenes use table images";
  // Every non-preload image went back with the scenes that borrowed it.
  for (size_t i = 0; i < GetDataTables().GetImageRowCount(); ++i) {
    const Kivo::ImageRow* row = GetDataTables().GetImageRow(i);
    if (!row->Preload()) {
      EXPECT_FALSE(GetDataTables().IsImageLoaded(row->mKey)) << row->mKey;
    }
  }
}

}  // namespace
}  // namespace scene_test
