// Demo recording and playback in the application: a run driven by window messages is
// recorded, played back into a fresh application, and the tree must see the same input
// at the same updates; a played run writes no settings, a real close ends it, and bad
// demo files end the start with their message.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/demo_file.h"
#include "engine/net/http_transfer.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_manager.h"
#include "support/upload_server.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Logs every input the tree hands it, stamped with the update count.
class InputLog : public Widget {
 public:
  // Keeps the application so each logged line can be stamped with the update count at the moment
  // the tree delivered the input.
  explicit InputLog(KivoAppBase& app) : mApp(app) {}
  void MouseMove(int x, int y) override { Log("move", x, y); }
  void MouseDown(int x, int y, int clickCount) override { Log("down", x, y, clickCount); }
  void MouseUp(int x, int y, int clickCount) override { Log("up", x, y, clickCount); }
  void KeyDown(int key) override { Log("key", key); }
  void KeyUp(int key) override { Log("keyup", key); }
  // The cast to unsigned char keeps bytes above 127 positive in the log, for example 233 instead
  // of -23.
  void KeyChar(char c) override { Log("char", static_cast<unsigned char>(c)); }
  void MouseWheel(int steps) override { Log("wheel", steps); }

  std::vector<std::string> mLines;

 private:
  // Lines read "<update> <what> <a> <b> <c>" with missing arguments as 0, for example "5 key 65 0
  // 0". The Return check searches for " key 13 " and depends on this layout.
  void Log(const char* what, int a, int b = 0, int c = 0) {
    std::ostringstream line;
    line << mApp.GetUpdateCount() << " " << what << " " << a << " " << b << " " << c;
    mLines.push_back(line.str());
  }
  KivoAppBase& mApp;
};

std::string ReadFile(const std::string& path) {
  // Binary mode compares the settings file byte for byte, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoAppTest : public ::testing::Test {
 protected:
  // A fresh application on its own platform, started with `switches`, with an input
  // log covering the screen.
  struct Run {
    // Takes the log out of the tree and deletes it, then ends the application (which
    // writes a demo being recorded).
    void End() {
      // The log is removed before it is deleted so the manager never holds a dangling pointer. The
      // guard makes a second End, as from the destructor after an explicit End, do nothing.
      if (mApp && mLog) {
        mApp->GetWidgetManager()->RemoveWidget(mLog);
        delete mLog;
      }
      mLog = nullptr;
      mApp.reset();
    }
    ~Run() { End(); }
    TestPlatform mPlatform;
    std::unique_ptr<TestApp> mApp;
    InputLog* mLog = nullptr;  // owned while the application lives
  };
  // When Initialize already shut down, for example on a bad demo file, the run comes back with no
  // log and is not set running. The error-path tests read only the message boxes.
  std::unique_ptr<Run> Start(const std::string& switches) {
    auto run = std::make_unique<Run>();
    run->mApp = std::make_unique<TestApp>(run->mPlatform, &mRegistry.mStore);
    run->mApp->ParseCommandLineText(switches);
    run->mApp->Initialize();
    if (run->mApp->IsShutDown()) return run;
    run->mLog = new InputLog(*run->mApp);
    run->mLog->Resize(0, 0, 800, 600);
    run->mApp->GetWidgetManager()->AddWidget(run->mLog);
    run->mApp->GetWidgetManager()->SetFocus(run->mLog);  // keys go to the focus
    run->mApp->SetRunning(true);
    return run;
  }
  // Steps the loop until `updates` more updates ran (or it shut down).
  static void RunUpdates(Run& run, int updates) {
    // The target is relative to the current count. The step cap keeps a paused run, or one idling
    // at its end, from hanging the test.
    int target = run.mApp->GetUpdateCount() + updates;
    for (int i = 0; i < 100000 && run.mApp->GetUpdateCount() < target && !run.mApp->IsShutDown();
         ++i)
      run.mApp->StepApp();
  }
  // Steps until the application shut down; false when it never did.
  static bool RunToShutdown(Run& run) {
    // The cap is twice RunUpdates' cap because a whole session is stepped here.
    for (int i = 0; i < 200000 && !run.mApp->IsShutDown(); ++i) run.mApp->StepApp();
    return run.mApp->IsShutDown();
  }
  // Records a short session: moves near and far, clicks, a double click, keys and a
  // character, the wheel, focus loss and return, then the close.
  std::vector<std::string> RecordSession() {
    std::unique_ptr<Run> run = Start("-record -demofile=" + mDemoPath);
    TestPlatform& p = run->mPlatform;
    RunUpdates(*run, 3);
    // The two moves go into the same update, so the recording must merge or order them the way the
    // live tree saw them.
    p.PushMouse(WM_MOUSEMOVE, 100, 100);
    p.PushMouse(WM_MOUSEMOVE, 120, 90);
    RunUpdates(*run, 1);
    p.PushMouse(WM_LBUTTONDOWN, 120, 90);
    p.PushMouse(WM_LBUTTONUP, 120, 90);
    // The pause exercises the filler records that bridge gaps, since a record's delta field holds
    // at most 15.
    RunUpdates(*run, 40);  // a gap longer than 15 updates
    p.PushMouse(WM_MOUSEMOVE, 700, 500);
    p.PushMouse(WM_LBUTTONDBLCLK, 700, 500);
    p.PushMouse(WM_RBUTTONDOWN, 700, 501);
    p.PushMouse(WM_RBUTTONUP, 700, 501);
    RunUpdates(*run, 2);
    p.PushKey('A', true);
    p.PushMessage(WM_CHAR, 'a');
    p.PushKey('A', false);
    // The wheel delta sits in the high word of wParam. Here -240 is taken as a 16-bit value,
    // 0xFF10, and shifted into bits 16–31, which is two notches of the standard 120 per notch,
    // turned backwards.
    p.PushMessage(WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16);
    RunUpdates(*run, 5);
    // An activation value of 0 is the focus loss. Per the check below, the tree then gets a
    // release, which the playback must reproduce.
    p.PushMessage(WM_ACTIVATEAPP, 0);
    RunUpdates(*run, 1);
    p.PushMessage(WM_ACTIVATEAPP, 1);
    RunUpdates(*run, 17);
    p.PushMessage(WM_CLOSE);
    EXPECT_TRUE(RunToShutdown(*run));
    // The count is read before End, which destroys the application.
    mRecordedEnd = run->mApp->GetUpdateCount();
    // The lines are copied out because End deletes the log.
    std::vector<std::string> lines = run->mLog->mLines;
    run->End();  // writes the demo
    return lines;
  }

  // The declaration order matters: mDataHome and mDemoPath both use mData, so it must be built
  // first. Pointing XDG_DATA_HOME at it is what sends relative demo paths under "Product/" in this
  // directory.
  TempDir mData;
  ScopedEnv mDataHome{"XDG_DATA_HOME", mData.path()};
  TestRegistry mRegistry;
  std::string mDemoPath = mData.File("session.dmo");
  int mRecordedEnd = 0;
};

TEST_F(DemoAppTest, PlaybackFeedsTheTreeWhatTheRecordedRunSaw) {
  std::vector<std::string> recorded = RecordSession();
  // Moves, clicks (one double), keys, the character, the wheel, the release at focus loss.
  ASSERT_GE(recorded.size(), 13u);
  DemoFile file;
  std::string error;
  ASSERT_TRUE(LoadDemoFile(mDemoPath, "", &file, &error)) << error;
  // The saved end count equals the update at which the recorded run shut down, and the playback
  // below must stop at that same count.
  EXPECT_EQ(file.mEndUpdate, mRecordedEnd);

  // The settings file is captured before the played run, so any write the playback makes would
  // show as a difference.
  const std::string settingsBefore = ReadFile(mRegistry.mDir.File("user.reg"));
  std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
  ASSERT_FALSE(played->mApp->IsShutDown());
  EXPECT_EQ(played->mApp->GetRandomSeed(), file.mSeed) << "the recorded seed is applied";
  ASSERT_TRUE(RunToShutdown(*played)) << "the recorded close ends the playback";
  // The lines must match including their update stamps, so each input arrives at the same update
  // as in the recording, not merely in the same order.
  EXPECT_EQ(played->mLog->mLines, recorded);
  EXPECT_EQ(played->mApp->GetUpdateCount(), mRecordedEnd);
  played->End();
  EXPECT_EQ(ReadFile(mRegistry.mDir.File("user.reg")), settingsBefore)
      << "a played run writes no settings (no crash marker, no volumes)";
}

TEST_F(DemoAppTest, AltEnterIsReplayedAsTheModeSwitchInsideAWindow) {
  bool windowedAfter = true;
  std::vector<std::string> recorded;
  {
    std::unique_ptr<Run> run = Start("-record -demofile=" + mDemoPath);
    ASSERT_TRUE(run->mApp->IsWindowed());
    RunUpdates(*run, 2);
    // This is Alt held, Return pressed and released, then Alt released, all queued before the next
    // update.
    run->mPlatform.PushMessage(WM_SYSKEYDOWN, VK_MENU);
    run->mPlatform.PushMessage(WM_SYSKEYDOWN, VK_RETURN);
    run->mPlatform.PushMessage(WM_SYSKEYUP, VK_RETURN);
    run->mPlatform.PushMessage(WM_KEYUP, VK_MENU);
    RunUpdates(*run, 3);
    windowedAfter = run->mApp->IsWindowed();
    EXPECT_FALSE(windowedAfter) << "Alt+Enter went full screen";
    run->mPlatform.PushMessage(WM_CLOSE);
    ASSERT_TRUE(RunToShutdown(*run));
    recorded = run->mLog->mLines;
  }
  std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
  ASSERT_TRUE(RunToShutdown(*played));
  // The played run shows the recorded run's chosen mode, yet IsWindowedNow shows that the playback
  // never actually leaves its window.
  EXPECT_EQ(played->mApp->IsWindowed(), windowedAfter)
      << "the chosen mode is the recorded run's (the game saves it)";
  EXPECT_TRUE(played->mApp->IsWindowedNow()) << "a played demo stays in its window";
  EXPECT_EQ(played->mLog->mLines, recorded);
  // The number 13 is the Return key as logged by InputLog, so Alt+Enter must be consumed before
  // the tree sees it, both live and played.
  for (const std::string& line : played->mLog->mLines)
    EXPECT_EQ(line.find(" key 13 "), std::string::npos) << "the tree never sees the Return";
}

TEST_F(DemoAppTest, SettingsReadsComeFromTheStream) {
  // The value is a little-endian DWORD 0x21, that is 33, which GetMusicVolume later reports as
  // 0.33.
  mRegistry.mStore.WriteValue("MusicVolume", REG_DWORD, "\x21\0\0\0", 4);  // 33
  RecordSession();
  // The player's own settings changed since: the played run still reads 33.
  mRegistry.mStore.WriteValue("MusicVolume", REG_DWORD, "\x50\0\0\0", 4);  // 80
  std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
  EXPECT_DOUBLE_EQ(played->mApp->GetMusicVolume(), 0.33);
}

TEST_F(DemoAppTest, ARealCloseAlwaysEndsAPlayback) {
  RecordSession();
  struct Case {
    const char* mName;
    void (*mClose)(Run&);
  };
  // Each way of closing must end the playback early, while the recorded close is still ahead.
  const Case cases[] = {
      {"window close", [](Run& run) { run.mPlatform.PushMessage(WM_CLOSE); }},
      {"Alt+F4", [](Run& run) {
         run.mPlatform.PushMessage(WM_SYSKEYDOWN, VK_F4);
         run.mPlatform.PushMessage(WM_CLOSE);
       }},
      {"termination signal", [](Run& run) { run.mApp->RequestCloseFromSignal(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
    RunUpdates(*played, 5);
    c.mClose(*played);
    // Only 10 steps are allowed, so the close has to take effect at once rather than wait for the
    // stream.
    for (int i = 0; i < 10 && !played->mApp->IsShutDown(); ++i) played->mApp->StepApp();
    EXPECT_TRUE(played->mApp->IsShutDown());
    // Stopping short of the recorded end shows that the real close ended the run, not the recorded
    // one.
    EXPECT_LT(played->mApp->GetUpdateCount(), mRecordedEnd);
  }
}

TEST_F(DemoAppTest, PlaybackIgnoresRealInputAndStopsAtTheEnd) {
  RecordSession();
  // The file cut short of its close: the playback then idles at the end update count.
  DemoFile file;
  std::string error;
  ASSERT_TRUE(LoadDemoFile(mDemoPath, "", &file, &error)) << error;
  // At 30 the end falls before the recorded close, so the playback reaches its end with no close
  // record to stop it.
  file.mEndUpdate = 30;
  ASSERT_TRUE(SaveDemoFile(mDemoPath, file, &error)) << error;

  std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
  // This real input is queued for the playback, which must not act on it.
  played->mPlatform.PushMouse(WM_LBUTTONDOWN, 400, 300);
  played->mPlatform.PushKey('Q', true);
  for (int i = 0; i < 2000; ++i) played->mApp->StepApp();
  EXPECT_EQ(played->mApp->GetUpdateCount(), 30);
  EXPECT_FALSE(played->mApp->IsShutDown()) << "the game idles until closed";
  for (const std::string& line : played->mLog->mLines) {
    // No logged line may hold the real click's 400,300 position, and 81 is the code of 'Q'.
    EXPECT_EQ(line.find("down 400 300"), std::string::npos) << "real clicks are not acted on";
    EXPECT_EQ(line.find("key 81"), std::string::npos) << "real keys are not acted on";
  }

  // The first run is destroyed before the next one starts; both use the same registry and demo
  // file.
  played.reset();
  std::unique_ptr<Run> fast = Start("-playfast -demofile=" + mDemoPath);
  EXPECT_TRUE(RunToShutdown(*fast)) << "a fast playback ends at the end of the demo";
  EXPECT_EQ(fast->mApp->GetUpdateCount(), 30);
}

TEST_F(DemoAppTest, FastPlaybackRunsTheSameUpdatesWithoutWaiting) {
  std::vector<std::string> recorded = RecordSession();
  std::unique_ptr<Run> fast = Start("-playfast -demofile=" + mDemoPath);
  // The fake clock measures how long the playback took in platform ticks.
  uint32_t start = fast->mPlatform.GetFakeClock().GetTickCount();
  ASSERT_TRUE(RunToShutdown(*fast));
  EXPECT_EQ(fast->mLog->mLines, recorded);
  // The bound is half of what a real-time replay would need at 10 ms per update. With 300 recorded
  // updates, for example, the limit is 1500 ticks.
  EXPECT_LT(fast->mPlatform.GetFakeClock().GetTickCount() - start,
            static_cast<uint32_t>(mRecordedEnd) * 10 / 2)
      << "a fast playback does not wait for the clock between updates";
}

TEST_F(DemoAppTest, PlaybackKeysSteerTheRun) {
  RecordSession();
  std::unique_ptr<Run> played = Start("-play -demofile=" + mDemoPath);
  TestApp& app = *played->mApp;
  // '+' multiplies the rate by 1.5. Two presses of '-' from 1.5 give 1.5 / 1.5 / 1.5, which is
  // 1/1.5, and '=' resets it to 1.0.
  app.OnDemoPlaybackKey('+');
  EXPECT_DOUBLE_EQ(app.GetFrameLoop().mUpdateMultiplier, 1.5);
  app.OnDemoPlaybackKey('-');
  app.OnDemoPlaybackKey('-');
  EXPECT_NEAR(app.GetFrameLoop().mUpdateMultiplier, 1.0 / 1.5, 1e-9);
  app.OnDemoPlaybackKey('=');
  EXPECT_DOUBLE_EQ(app.GetFrameLoop().mUpdateMultiplier, 1.0);

  // Even after 'n', a requested update still runs exactly one update.
  app.OnDemoPlaybackKey('n');
  int before = app.GetUpdateCount();
  RunUpdates(*played, 1);
  EXPECT_EQ(app.GetUpdateCount(), before + 1);

  // 's' silences the run and 'S' restores it. Equal mute and auto-mute counts show that the
  // silence counts only as an automatic mute.
  app.OnDemoPlaybackKey('s');
  EXPECT_TRUE(app.IsMuted());
  EXPECT_EQ(app.GetMuteCount(), app.GetAutoMuteCount()) << "silence is never saved";
  app.OnDemoPlaybackKey('S');
  EXPECT_FALSE(app.IsMuted());

  // The first 'p' holds the update count through 50 steps; the second 'p' resumes, so the later
  // jump can run.
  app.OnDemoPlaybackKey('p');
  before = app.GetUpdateCount();
  for (int i = 0; i < 50; ++i) app.StepApp();
  EXPECT_EQ(app.GetUpdateCount(), before) << "paused";
  app.OnDemoPlaybackKey('p');

  // Typed into the window: '0' jumps to the end.
  played->mPlatform.PushMessage(WM_CHAR, '0');
  // The loop runs until the count reaches one less than the recorded end.
  for (int i = 0; i < 20000 && app.GetUpdateCount() < mRecordedEnd - 1; ++i) app.StepApp();
  EXPECT_GE(app.GetUpdateCount(), mRecordedEnd - 1);
}

TEST_F(DemoAppTest, BadDemoFilesEndTheStartWithTheirMessage) {
  RecordSession();
  DemoFile file;
  std::string error;
  ASSERT_TRUE(LoadDemoFile(mDemoPath, "", &file, &error)) << error;
  DemoFile foreign = file;
  // Only the product version differs, so the reader's version check is the only thing that can
  // refuse this file.
  foreign.mProductVersion = "9.9-other";
  ASSERT_TRUE(SaveDemoFile(mData.File("foreign.dmo"), foreign, &error));
  std::vector<uint8_t> bytes = SerializeDemoFile(file);
  bytes.resize(bytes.size() - 1);  // the close record's last bits are gone
  {
    std::ofstream out(mData.File("cut.dmo"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  struct Case {
    std::string mFile;
    std::string mMessage;
  };
  // A relative name is looked for under the data home's "Product" folder, and the not-found
  // message shows that resolved path.
  const Case cases[] = {
      {mData.File("foreign.dmo"), "This demo file appears to be for '9.9-other'"},
      {mData.File("cut.dmo"), "Invalid demo file."},
      {mData.File("missing.dmo"), "Demo file not found: " + mData.File("missing.dmo")},
      {"relative.dmo", "Demo file not found: " + mData.File("Product/relative.dmo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mFile);
    std::unique_ptr<Run> run = Start("-play -demofile=" + c.mFile);
    // A refused demo shuts the start down with exit code 0, and its message is reported in a
    // message box.
    EXPECT_EQ(run->mApp->mExitCode, 0);
    EXPECT_TRUE(run->mApp->IsShutDown());
    ASSERT_FALSE(run->mPlatform.GetMessageBoxes().empty());
    EXPECT_EQ(run->mPlatform.GetMessageBoxes().back().mText, c.mMessage);
  }
}

// A fault while recording: the crash report's attachment is the demo up to that update,
// a file that reads back whole.
TEST_F(DemoAppTest, CrashAttachmentIsTheDemoRecordedSoFar) {
  std::unique_ptr<Run> run = Start("-record -demofile=" + mDemoPath);
  RunUpdates(*run, 5);
  run->mPlatform.PushMouse(WM_LBUTTONDOWN, 10, 20);
  RunUpdates(*run, 7);
  const int faultUpdate = run->mApp->GetUpdateCount();
  // Preparing the attachment writes the demo up to the current update to the demo path and returns
  // that path.
  EXPECT_EQ(run->mApp->PrepareCrashAttachment(), mDemoPath);
  DemoFile demo;
  std::string error;
  // The application's own product version is passed so the version check passes and the read tests
  // only completeness.
  ASSERT_TRUE(LoadDemoFile(mDemoPath, run->mApp->mProductVersion, &demo, &error)) << error;
  EXPECT_EQ(demo.mEndUpdate, faultUpdate);
}

TEST_F(DemoAppTest, HttpResultsAreRecordedAndAPlayedRunGetsThemWithoutSending) {
  std::vector<int> seen;  // the result polled at each update of the recording
  {
    UploadServer server(std::chrono::seconds(20));  // answers "OK"
    std::unique_ptr<Run> rec = Start("-record -demofile=" + mDemoPath);
    RunUpdates(*rec, 2);
    HTTPTransfer http;
    http.SetHost(server.HostText());
    http.SendRequest("GET / HTTP/1.0\r\n\r\n");
    // The first transfer started during a demo gets the id 1.
    EXPECT_EQ(http.GetTransferId(), 1) << "a demo numbers its transfers from 1";
    // Each poll's result is saved so the playback can be compared poll by poll. The 1 ms sleep
    // lets the server answer, and the 5000 cap bounds the wait.
    for (int i = 0; i < 5000; ++i) {
      seen.push_back(http.GetResultCode());
      if (seen.back() != HTTPTransfer::kInProgress) break;
      RunUpdates(*rec, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(seen.back(), HTTPTransfer::kCompleted);
    ASSERT_EQ(http.GetContent(), "OK");
    std::string error;
    // WriteDemoFileTo saves the recording so far to another path while recording goes on.
    ASSERT_TRUE(rec->mApp->WriteDemoFileTo(mData.File("http.dmo"), &error)) << error;
    rec->End();
  }

  // Nobody listens now: the played run sends nothing and sees the same results at the
  // same updates, and the recorded content.
  std::unique_ptr<Run> played = Start("-play -demofile=" + mData.File("http.dmo"));
  RunUpdates(*played, 2);
  HTTPTransfer replayed;
  // Nothing listens on port 1, so any result the played run sees comes from the stream.
  replayed.SetHost("127.0.0.1:1");
  replayed.SendRequest("GET / HTTP/1.0\r\n\r\n");
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(replayed.GetResultCode(), seen[i]) << "poll " << i;
    // The loop advances one update between polls but not after the last, matching the recording
    // loop, which broke before advancing.
    if (i + 1 < seen.size()) RunUpdates(*played, 1);
  }
  EXPECT_EQ(replayed.GetContent(), "OK");
}

TEST_F(DemoAppTest, PassThroughDataIsRecordedAndReplayed) {
  std::unique_ptr<Run> rec = Start("-record -demofile=" + mDemoPath);
  // While recording, the given value is returned unchanged and stored in the stream.
  EXPECT_EQ(rec->mApp->RecordOrReplayString("verdict: fine"), "verdict: fine");
  RunUpdates(*rec, 2);
  EXPECT_EQ(rec->mApp->RecordOrReplayByte(7), 7);
  std::string error;
  ASSERT_TRUE(rec->mApp->WriteDemoFileTo(mData.File("mid.dmo"), &error)) << error;
  rec->End();

  std::unique_ptr<Run> played = Start("-play -demofile=" + mData.File("mid.dmo"));
  // In playback the argument is ignored and the recorded value comes back.
  EXPECT_EQ(played->mApp->RecordOrReplayString("verdict: broken"), "verdict: fine");
  RunUpdates(*played, 2);
  EXPECT_EQ(played->mApp->RecordOrReplayByte(9), 7);

  played.reset();
  // With no switches there is neither recording nor playback, so values pass straight through and
  // there is no demo to write.
  std::unique_ptr<Run> off = Start("");
  EXPECT_EQ(off->mApp->RecordOrReplayByte(9), 9);
  EXPECT_FALSE(off->mApp->WriteDemoFileTo(mData.File("none.dmo"), &error));
  EXPECT_EQ(error, "no demo is being recorded");
}

}  // namespace
}  // namespace Kivo::test
