// What a crash report takes from the application: the header lines and the attachment
// (the finished demo while recording, or the application's extra file), after which
// recording and playback are off.
#include <gtest/gtest.h>

#include <regex>

#include "test_app.h"

namespace Kivo::test {
namespace {

// Widens the base application so the cases can set the text GetExtraCrashInfo returns and read the
// two demo flags after PrepareCrashAttachment.
class CrashInfoApp : public TestApp {
 public:
  using TestApp::TestApp;
  // A non-empty value is a file path, and it becomes the attachment in place of the demo, as the
  // second case shows.
  std::string GetExtraCrashInfo() override { return mExtra; }
  std::string mExtra;
  bool Recording() const { return mDemoRecording; }
  bool Playing() const { return mDemoPlayback; }
};

TEST(CrashInfoTest, HeaderLines) {
  TestPlatform platform;
  TestRegistry registry;
  TestApp app(platform, &registry.mStore);
  app.mProductName = "Lantern Trail";
  app.mProductVersion = "1.4";
  app.Initialize();
  // This is 3 h 25 min 7.999 s, and the header shows 03:25:07, so the milliseconds are dropped
  // rather than rounded up.
  platform.AdvanceTime(3 * 3600 * 1000 + 25 * 60 * 1000 + 7 * 1000 + 999);
  const std::string header = app.GetCrashReportHeader();
  // The thread id varies by platform, so the pattern only requires one or more upper-case hex
  // digits; every line ends in CR LF.
  EXPECT_TRUE(std::regex_match(header, std::regex("Product: Lantern Trail\r\nVersion: 1\\.4\r\n"
                                                  "Time Loaded: 03:25:07\r\nFullscreen: No\r\n"
                                                  "Primary ThreadId: [0-9A-F]+\r\n")))
      << header;
  // A fresh application reports "Fullscreen: No", and after ChangeScreenMode(false) the same
  // header reports "Yes".
  app.ChangeScreenMode(false);
  EXPECT_NE(app.GetCrashReportHeader().find("Fullscreen: Yes\r\n"), std::string::npos);
}

TEST(CrashInfoTest, AttachmentIsTheDemoOrTheExtraFile) {
  struct Case {
    const char* name;
    bool recording;
    bool hook;
    std::string extra;
    std::string expected;
  };
  // The demo appears only when recording and a hook are both present; the extra file wins even
  // over a finished demo, though the hook still runs.
  const Case cases[] = {
      {"recording with the demo hook", true, true, "", "/data/kivoapp.dmo"},
      {"the extra file replaces the demo", true, true, "/data/extra.log", "/data/extra.log"},
      {"not recording: no demo", false, true, "", ""},
      {"no hook set: no demo", true, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own platform, registry and application, so no flag or hook carries over
    // to the next case.
    TestPlatform platform;
    TestRegistry registry;
    CrashInfoApp app(platform, &registry.mStore);
    int finished = 0;
    if (c.hook) {
      // The hook counts its calls so the case can check how often the demo was finished, not just
      // which path came back.
      app.mFinishDemoForCrash = [&finished] {
        ++finished;
        return std::string("/data/kivoapp.dmo");
      };
    }
    app.mDemoRecording = c.recording;
    // Playback is set opposite to recording, so every case starts with exactly one flag on, and
    // both must read false afterwards.
    app.mDemoPlayback = !c.recording;
    app.mExtra = c.extra;
    EXPECT_EQ(app.PrepareCrashAttachment(), c.expected);
    EXPECT_EQ(finished, c.recording && c.hook ? 1 : 0) << "the demo is finished once, when recorded";
    EXPECT_FALSE(app.Recording());
    EXPECT_FALSE(app.Playing());
  }
}

}  // namespace
}  // namespace Kivo::test
