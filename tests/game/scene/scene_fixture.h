// Shared set-up of the scene object tests: data files written with the formats
// library's writers into a temp folder and loaded into the process-wide tables, a fake
// image loader with generated images, a monospaced test font, a screen image that
// records perspective draws, and a listener that records events.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/manager/resource_image_loader.h"
#include "game/scene/data_tables.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"
#include "game/scene/game_resource_keys.h"
#include "game/scene/s_obj.h"
#include "support/temp_dir.h"

namespace scene_test {

// Every glyph advances kAdvance px; glyphs draw as boxes of the text colour from the
// baseline up by the ascent, so runs can be checked by pixels.
class BoxFont : public Kivo::Font {
 public:
  static constexpr int kAdvance = 6;
  BoxFont() {
    mAscent = 12;
    mHeight = 14;
  }
  int StringWidth(const std::string& text) override {
    return static_cast<int>(text.size()) * kAdvance;
  }
  void DrawString(Kivo::Graphics* g, int x, int y, const std::string& text,
                  const Kivo::Color& color, const Kivo::Rect& clip) override;
  Kivo::Font* Duplicate() const override { return new BoxFont(*this); }

  struct Run {
    int mX, mY;
    std::string mText;
  };
  std::vector<Run> mRuns;
};

// One draw handed to the screen by the perspective operations.
struct QuadDraw {
  Kivo::Image* mTexture = nullptr;
  std::vector<Kivo::Vertex3D> mVertices;  // strip order: BL, TL, BR, TR
  Kivo::Color mColor;
  int mDrawMode = 0;
};

// A software screen that records DrawStrip3D and FillRect3D (which software images
// would ignore) and draws everything else normally.
class ScreenImage : public Kivo::MemoryImage {
 public:
  ScreenImage(int width, int height);
  void DrawStrip3D(Kivo::Image* texture, const Kivo::Vertex3D* vertices, int vertexCount,
                   const Kivo::Rect& clip, const Kivo::Color& color, int drawMode, float tx,
                   float ty, bool linearBlend, bool wrap) override;
  void FillRect3D(const Kivo::Rect& rect, const Kivo::Color& color, int drawMode) override;
  uint32_t Pixel(int x, int y) { return GetBits()[y * mWidth + x]; }

  std::vector<QuadDraw> mQuads;
  std::vector<std::pair<Kivo::Rect, Kivo::Color>> mFills3D;
};

// Images by path (without extension): a w x h image whose every pixel is `argb`.
class FakeImageLoader : public Kivo::ResourceImageLoader {
 public:
  struct Spec {
    int mWidth = 0, mHeight = 0;
    std::vector<uint32_t> mPixels;  // w*h ARGB
  };
  void Add(const std::string& path, int width, int height, uint32_t argb);
  void AddPixels(const std::string& path, int width, int height, std::vector<uint32_t> pixels);

  Kivo::SharedImageRef AcquireSharedImage(const std::string&, const std::string&, bool*) override {
    return nullptr;
  }
  std::unique_ptr<Kivo::DDImage> LoadDisplayImage(const std::string& path, bool commitBits) override;
  std::unique_ptr<Kivo::MemoryImage> LoadPlainImage(const std::string&) override { return nullptr; }

  std::map<std::string, Spec> mImages;
  std::vector<std::string> mRequests;  // every path asked for, in order
};

class FontSource : public GameFontSource {
 public:
  Kivo::Font* GetGameFont(int id) override {
    mRequests.push_back(id);
    return &mFonts[id];
  }
  BoxFont mFonts[5];
  std::vector<int> mRequests;
};

struct Event {
  std::string mKind, mName, mValue;
  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& e);

class RecordingListener : public sListener {
 public:
  void OnClick(std::string name) override { mEvents.push_back({"click", name, ""}); }
  void OnCheck(std::string name, int state) override {
    mEvents.push_back({"check", name, std::to_string(state)});
  }
  std::vector<Event> mEvents;
};

// A record made short: name, type, rect (x, y, w, h -> TL, TR, BR, BL), properties.
Kivo::SceneRecord Record(const std::string& name, uint32_t type, float x, float y, float w,
                         float h, std::vector<Kivo::SceneProperty> properties = {},
                         std::vector<Kivo::SceneRecord> children = {});
Kivo::ImageRow ImageRowOf(const std::string& key, const std::string& path,
                          const std::string& preload, int columns, int rows);

// Writes the tables into a temp folder and loads them into GetDataTables() with the
// fake loader, the font source and a recording message handler; frees them after.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes data.dtm / data.dtt and loads them; false when the load failed.
  bool LoadTables(const Kivo::SceneTable& table, const Kivo::TextTable& texts);
  // The wiring a screen does when it enters the widget manager.
  void Wire(SceneObjectList& list, sListener* listener);
  // Draws every object like a screen: colourised images between the perspective calls.
  void DrawAll(SceneObjectList& list, Kivo::Graphics& g);
  // Pointer moved: MouseMove then MouseLeave on every object, like a screen.
  void MoveAll(SceneObjectList& list, int x, int y);
  // Button press / release to the root's active child; false when none handled it.
  bool PressRoot(SceneObjectList& list, int x, int y, int clickCount);
  bool ReleaseRoot(SceneObjectList& list, int x, int y, int clickCount);

  Kivo::test::TempDir mDir;
  FakeImageLoader mLoader;
  FontSource mFonts;
  std::vector<std::pair<std::string, std::string>> mMessages;  // (text, caption)
};

}  // namespace scene_test
