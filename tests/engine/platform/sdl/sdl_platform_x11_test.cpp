// SdlPlatform on a real X server (a private Xvfb), where window managers matter: full
// screen on a bare server with no window manager covers the display, and the client size,
// the presentation rectangle and the pointer mapping follow the window's real size; under
// a window manager full screen reports the size the manager gave, and a remembered frame
// position restores without creeping.
//
// Needs Xvfb and xdotool (scripts/setup-deps); openbox for the managed case. Each case
// needs a process of its own in which SDL video has not started on another driver (CTest
// runs every case alone); otherwise it is skipped.
#include "engine/platform/sdl/sdl_platform.h"

#include "support/private_x_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kivo {
namespace {

using namespace std::chrono_literals;
using test::OnPath;
using test::PrivateXServer;
using test::RunProgram;

class SdlPlatformX11Test : public ::testing::Test {
 protected:
  void StartOn(bool withWindowManager) {
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwininfo") || (withWindowManager && (!OnPath("openbox") || !OnPath("xprop"))))
      GTEST_SKIP() << "needs Xvfb, xdotool, xwininfo" << (withWindowManager ? ", openbox and xprop" : "")
                   << " (scripts/setup-deps)";
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
      GTEST_SKIP() << "SDL video already runs on another driver in this process";
    std::string why;
    ASSERT_TRUE(mServer.Start(withWindowManager, &why)) << why;
    setenv("DISPLAY", mServer.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    ASSERT_TRUE(mPlatform.Initialize()) << mPlatform.GetLastError();
    mStarted = true;
  }

  // SDL's connection goes before the server does (an X connection that breaks ends the
  // process with an I/O error).
  void TearDown() override {
    mPlatform.DestroyMainWindow();
    if (mStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  // Creates the main window for a width x height picture; false (with a failure) when
  // the platform refuses.
  bool Open(int width, int height, WindowDesc desc = {}) {
    desc.mWidth = width;
    desc.mHeight = height;
    EXPECT_TRUE(mPlatform.CreateMainWindow(desc)) << mPlatform.GetLastError();
    return mPlatform.HasMainWindow();
  }

  // Polls for up to `limit`, keeping every message, until `done` holds.
  template <class Pred>
  bool PollUntil(Pred done, std::chrono::milliseconds limit = 3000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      PlatformMessage m;
      while (mPlatform.PollMessage(&m)) mMessages.push_back(m);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  // Moves the real pointer (XTEST) to root px (x, y) and waits for the WM_MOUSEMOVE;
  // the client px it carried, or (-1, -1).
  Point PointerAt(int x, int y) {
    mMessages.clear();
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)},
                         mServer.Display()),
              0);
    Point seen(-1, -1);
    PollUntil([&] {
      for (const PlatformMessage& m : mMessages)
        if (m.mMessage == WM_MOUSEMOVE) seen = Point(LowWordSigned(m.mLParam), HighWordSigned(m.mLParam));
      return seen != Point(-1, -1);
    });
    return seen;
  }

  PrivateXServer mServer;  // outlives the platform's window (declared first)
  SdlPlatform mPlatform;
  std::vector<PlatformMessage> mMessages;
  bool mStarted = false;  // SDL video runs on the private server
};

TEST_F(SdlPlatformX11Test, FullScreenWithoutAWindowManagerCoversTheDisplayAndMapsThePointer) {
  StartOn(false);
  ASSERT_TRUE(Open(800, 600));
  EXPECT_FALSE(mPlatform.HasWindowManager());
  ASSERT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(800, 600); }));

  ASSERT_TRUE(mPlatform.SetFullscreen(true)) << mPlatform.GetLastError();
  EXPECT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(1024, 768); }))
      << "the window stayed " << mPlatform.GetClientSize().mX << " x " << mPlatform.GetClientSize().mY;
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(0, 0, 1024, 768));
  // The picture's centre and corners are where the pointer is: (512, 384) on the screen
  // is the middle of the 800 x 600 picture.
  const struct {
    Point screen, logical;
  } points[] = {{{512, 384}, {400, 300}}, {{0, 0}, {0, 0}}, {{1023, 767}, {799, 599}}};
  for (const auto& p : points) {
    Point client = PointerAt(p.screen.mX, p.screen.mY);
    EXPECT_EQ(client, p.screen) << "the window should sit at the screen's origin";
    EXPECT_EQ(mPlatform.WindowToLogical(client), p.logical)
        << "screen " << p.screen.mX << "," << p.screen.mY;
  }

  // Back to a window: the windowed size again, and the mapping with it.
  ASSERT_TRUE(mPlatform.SetFullscreen(false)) << mPlatform.GetLastError();
  EXPECT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(800, 600); }));
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(0, 0, 800, 600));
}

TEST_F(SdlPlatformX11Test, ALargerWindowLetterboxesAndMapsThePointerOnABareServer) {
  StartOn(false);
  WindowDesc desc;
  desc.mWindowWidth = 800;  // twice the picture
  desc.mWindowHeight = 600;
  desc.mX = 0;
  desc.mY = 0;
  ASSERT_TRUE(Open(400, 300, desc));
  ASSERT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(800, 600); }));
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(0, 0, 800, 600));
  EXPECT_EQ(mPlatform.WindowToLogical(PointerAt(400, 300)), Point(200, 150));
  // Resized to a wider shape: bars left and right, the pointer mapped through them.
  ASSERT_TRUE(mPlatform.ResizeWindow(1000, 600));
  ASSERT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(1000, 600); }));
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(100, 0, 800, 600));
  EXPECT_EQ(mPlatform.WindowToLogical(PointerAt(500, 300)), Point(200, 150));
  EXPECT_EQ(mPlatform.WindowToLogical(PointerAt(100, 0)), Point(0, 0));
}

// Under a window manager the full-screen window is resized later, by the manager: the
// platform reports the size the manager gave (as WM_SIZE too) once it has happened, and
// the pointer maps through it.
TEST_F(SdlPlatformX11Test, FullScreenUnderAWindowManagerReportsTheSizeTheManagerGave) {
  StartOn(true);
  ASSERT_TRUE(Open(800, 600));
  mPlatform.ShowMainWindow(ShowCommand::kShow);
  ASSERT_TRUE(PollUntil([&] { return mPlatform.HasWindowManager(); }));
  mMessages.clear();
  ASSERT_TRUE(mPlatform.SetFullscreen(true)) << mPlatform.GetLastError();
  EXPECT_TRUE(PollUntil([&] { return mPlatform.GetClientSize() == Point(1024, 768); }))
      << "the window reports " << mPlatform.GetClientSize().mX << " x " << mPlatform.GetClientSize().mY;
  bool sized = false;
  for (const PlatformMessage& m : mMessages)
    sized = sized || (m.mMessage == WM_SIZE && m.mLParam == MakeLParam(1024, 768));
  EXPECT_TRUE(sized) << "no WM_SIZE with the full-screen size";
  EXPECT_EQ(mPlatform.GetPresentationRect(), Rect(0, 0, 1024, 768));
  EXPECT_EQ(mPlatform.WindowToLogical(PointerAt(512, 384)), Point(400, 300));
}

TEST_F(SdlPlatformX11Test, AWindowManagersFrameDoesNotMoveARememberedPosition) {
  StartOn(true);
  WindowDesc desc;
  desc.mX = 100;
  desc.mY = 104;
  Point previous(-1, -1);
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_TRUE(Open(320, 240, desc));
    mPlatform.ShowMainWindow(ShowCommand::kShow);
    EXPECT_TRUE(mPlatform.HasWindowManager());
    // The frame appears once the manager has reparented the window and named its size.
    ASSERT_TRUE(PollUntil([&] {
      int top = 0;
      return SDL_GetWindowBordersSize(mPlatform.GetSdlWindow(), &top, nullptr, nullptr, nullptr) == 0 &&
             top > 0;
    })) << "openbox never framed the window";
    Point position = mPlatform.GetWindowPosition();
    if (start > 0) {
      EXPECT_EQ(position, previous) << "the window crept";
    }
    EXPECT_EQ(position, Point(100, 104));
    previous = position;
    desc.mX = position.mX;
    desc.mY = position.mY;
  }
}

std::atomic<bool> gTerminationSeen{false};
void OnTermination(int) { gTerminationSeen.store(true); }

// A box that is up ends with the cautious answer when the game is told to close: by a
// SIGTERM (which the game's handler turns into the interrupt check) or by a close of the
// main window, which stays queued for the main loop. The box's own window is gone after.
TEST_F(SdlPlatformX11Test, AMessageBoxEndsWithTheCautiousAnswerOnSigtermOrWindowClose) {
  StartOn(false);
  ASSERT_TRUE(Open(320, 240));
  mPlatform.ShowMainWindow(ShowCommand::kShow);
  struct sigaction action {}, previous{};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &action, &previous), 0);
  mPlatform.SetMessageBoxInterrupt([] { return gTerminationSeen.load(); });
  ASSERT_EQ(access(KIVO_MESSAGE_BOX_HELPER, X_OK), 0) << "build kivo-message-box first";
  mPlatform.SetMessageBoxHelper(KIVO_MESSAGE_BOX_HELPER);
  const uint32_t windowId = SDL_GetWindowID(mPlatform.GetSdlWindow());

  struct Case {
    const char* name;
    uint32_t flags;
    int cautious;
    bool closeQueued;  // a WM_CLOSE reaches the main loop afterwards
    std::function<void()> close;
  };
  const Case cases[] = {
      {"SIGTERM", MB_YESNO, IDNO, false, [] { kill(getpid(), SIGTERM); }},
      {"window close", MB_OK | MB_ICONERROR, IDOK, true,
       [windowId] {
         SDL_Event event{};
         event.type = SDL_WINDOWEVENT;
         event.window.event = SDL_WINDOWEVENT_CLOSE;
         event.window.windowID = windowId;
         SDL_PushEvent(&event);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gTerminationSeen.store(false);
    mMessages.clear();
    const std::string caption = std::string("Kivo box test ") + c.name;
    std::atomic<bool> boxSeen{false};
    // A window of that name among the server's windows (the caption has no quote).
    const std::string boxOnScreen = "xwininfo -root -tree | grep -qF '\"" + caption + "\"'";
    std::thread closer([&] {
      // Waits for the box's window to be mapped, then asks the game to close.
      for (int i = 0; i < 200 && !boxSeen.load(); ++i) {
        if (RunProgram({"sh", "-c", boxOnScreen}, mServer.Display()) == 0)
          boxSeen.store(true);
        else
          std::this_thread::sleep_for(50ms);
      }
      c.close();
    });
    const int answer = mPlatform.ShowMessageBox("Still there?", caption, c.flags);
    closer.join();
    EXPECT_TRUE(boxSeen.load()) << "the box never appeared on the X server";
    EXPECT_EQ(answer, c.cautious) << "got " << answer << ", expected the cautious answer " << c.cautious;
    EXPECT_NE(mPlatform.GetLastError().find("closing"), std::string::npos)
        << "last error: " << mPlatform.GetLastError();
    EXPECT_NE(RunProgram({"sh", "-c", boxOnScreen}, mServer.Display()), 0)
        << "the box is still on the screen";
    bool closeSeen = false;
    PollUntil([&] {
      for (const PlatformMessage& m : mMessages) closeSeen = closeSeen || m.mMessage == WM_CLOSE;
      return closeSeen;
    }, 500ms);
    EXPECT_EQ(closeSeen, c.closeQueued) << "the main loop " << (closeSeen ? "got" : "did not get") << " a WM_CLOSE";
  }
  mPlatform.SetMessageBoxInterrupt(nullptr);
  sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace
}  // namespace Kivo
