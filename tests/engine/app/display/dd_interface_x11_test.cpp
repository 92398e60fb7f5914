// The GL display on a private X server (Mesa's software renderer): a present that names
// the changed px updates only that part of the window, and the window then shows exactly
// what a whole present of the same frame shows: the scaled picture's filtered edges, the
// bars beside it and the software cursor's old and new places included. What the window
// shows is read from the server with ImageMagick's `import`.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display_test_env.h"
#include "engine/app/display/dd_interface.h"
#include "engine/graphics/dd_image.h"
#include "engine/platform/sdl/sdl_platform.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

// The X server's whole screen as RGB bytes; empty when the capture failed.
std::vector<unsigned char> CaptureScreen(const std::string& display, const std::string& file) {
  std::remove(file.c_str());
  if (test::RunProgram({"import", "-window", "root", "-depth", "8", "rgb:" + file}, display) != 0)
    return {};
  std::ifstream in(file, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(DisplayX11, PartialPresentsShowWhatWholePresentsShow) {
  if (!test::OnPath("Xvfb") || !test::OnPath("import"))
    GTEST_SKIP() << "needs Xvfb and ImageMagick's import (scripts/setup-deps)";
  const std::string running = SdlPlatform::RunningVideoDriver();
  if (!running.empty())
    GTEST_SKIP() << "SDL video already runs on " << running << " in this process (CTest runs each case alone)";
  // The server lives until the process ends: SDL keeps its X connection open to the end,
  // and a connection whose server went away ends the process.
  static test::PrivateXServer server;
  std::string why;
  ASSERT_TRUE(server.Start(false, &why)) << why;
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  test::TempDir dir;
  const std::string shot = dir.path() + "/screen.rgb";
  {
    SdlPlatform platform;
    ASSERT_TRUE(platform.Initialize()) << platform.GetLastError();
    // A 100 x 75 picture scaled 2x into a 250 x 150 client: filtered edges and bars.
    WindowDesc desc;
    desc.mWidth = 100;
    desc.mHeight = 75;
    desc.mWindowWidth = 250;
    desc.mWindowHeight = 150;
    desc.mX = desc.mY = 0;
    desc.mOpenGL = true;
    ASSERT_TRUE(platform.CreateMainWindow(desc)) << platform.GetLastError();
    DDInterface display(platform, nullptr, nullptr);
    display.mWidth = 100;
    display.mHeight = 75;
    display.mIs3D = true;
    ASSERT_EQ(display.Init(true), DDInterface::RESULT_OK) << display.GetErrorText();
    ASSERT_EQ(display.GetPresentationRect(), Rect(25, 0, 200, 150));
    if (!display.PresentsRegions())
      GTEST_SKIP() << "this renderer presents whole frames: " << display.GetRendererName();
    DDImage* screen = display.GetScreenImage();
    for (int y = 0; y < 75; y += 5) {
      screen->FillRect(Rect(0, y, 100, 5), Color(3 * y, 200 - 2 * y, 90), DRAW_MODE_NORMAL);
    }
    ASSERT_TRUE(display.Present());
    const std::vector<unsigned char> first = CaptureScreen(server.Display(), shot);
    ASSERT_EQ(first.size(), 1024u * 768u * 3u);

    struct Step {
      const char* what;
      Rect changed;     // drawn and named as changed
      Point cursorAt;   // software cursor position, (-1, -1) for none
    } steps[] = {
        {"a block inside", Rect(40, 30, 10, 8), {-1, -1}},
        {"a block on the picture's edge", Rect(0, 70, 7, 5), {-1, -1}},
        {"the cursor appears", Rect(), {10, 10}},
        {"the cursor moves", Rect(), {60, 50}},
        {"a block under the cursor", Rect(58, 48, 4, 4), {60, 50}},
    };
    auto cursor = test::MakeImage(8, 8, [](int, int) { return 0xFFFF00FFu; });
    std::vector<unsigned char> previous = first;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.cursorAt.mX >= 0) {
        display.SetCursorImage(cursor.get());
        display.SetCursorPos(step.cursorAt.mX, step.cursorAt.mY);
      }
      if (step.changed.mWidth > 0)
        screen->FillRect(step.changed, Color(250, 20, 20), DRAW_MODE_NORMAL);
      ASSERT_TRUE(display.Present(&step.changed));
      const std::vector<unsigned char> partial = CaptureScreen(server.Display(), shot);
      EXPECT_NE(partial, previous) << "the change must reach the window";
      ASSERT_TRUE(display.Present());
      const std::vector<unsigned char> whole = CaptureScreen(server.Display(), shot);
      EXPECT_EQ(partial, whole);
      previous = whole;
    }
    display.SetCursorImage(nullptr);
    display.GetD3D()->ReleaseImage(cursor.get());
  }
}

}  // namespace
}  // namespace Kivo
