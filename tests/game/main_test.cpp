// The game process end to end, headless: it presents through the GL display, runs at
// 100 updates per second, a second copy wakes the first and leaves, SIGTERM ends it
// cleanly with its statistics and its settings saved, its files in the player's folder;
// without a sound device it runs silent and says so once; "-crash" faults for real and the
// crash reporter writes and sends the report. Skipped when bin/kivo has not been built.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/upload_server.h"

namespace Kivo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the game with a private config, data and runtime folder and the switch `extra`
// (none when empty); stdout and stderr go to a file.
// soundDrivers: OpenAL Soft's driver list ("null": a silent device that works).
pid_t StartGame(const std::string& binary, const TempDir& dir, const std::string& errFile,
                const std::string& extra = "", const char* soundDrivers = "null") {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, 2);
    dup2(fd, 1);
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", soundDrivers, 1);
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.File("share").c_str(), 1);
  setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
  std::string changeDir = "-changedir=" + dir.File("game");
  if (extra.empty()) {
    execl(binary.c_str(), binary.c_str(), changeDir.c_str(), static_cast<char*>(nullptr));
  } else {
    execl(binary.c_str(), binary.c_str(), changeDir.c_str(), extra.c_str(), static_cast<char*>(nullptr));
  }
  _exit(127);
}

// Waits up to `limit` for the child; kills it when it does not end. -1 when killed.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  int status = 0;
  while (Clock::now() < end) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

double Field(const std::string& text, const std::string& name) {
  std::smatch match;
  std::regex pattern(name + R"( *= *([0-9.eE+-]+))");
  if (!std::regex_search(text, match, pattern)) return -1;
  return std::stod(match[1].str());
}

// The built game, run in folders of its own on the built content (the release tree's
// for the sanitizer build), which it only reads. Skips when either is missing.
class GameProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(binary.c_str(), X_OK) != 0) GTEST_SKIP() << "build the kivo target first";
    if (access((content + "/data.dtm").c_str(), R_OK) != 0)
      GTEST_SKIP() << "no game data in " << content
                   << ": build the content first: cmake --build " KIVO_CONTENT_TREE " --target content";
  }
  // Makes `dir`'s game folder (the built data linked in) and its config and runtime folders.
  void MakeGameFolders(const TempDir& dir) {
    ASSERT_EQ(mkdir(dir.File("game").c_str(), 0700), 0);
    ASSERT_EQ(symlink(content.c_str(), dir.File("game/data").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
  }
  const std::string binary = std::string(KIVO_BINARY_DIR) + "/bin/kivo";
  const std::string content = KIVO_CONTENT_TREE "/game/data";
};

TEST_F(GameProcessTest, RunsAtFullRateWakesOnSecondCopyAndSavesOnSigterm) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolders(dir));

  pid_t first = StartGame(binary, dir, dir.File("first.err"));
  ASSERT_GT(first, 0);
  auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));

  pid_t second = StartGame(binary, dir, dir.File("second.err"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, std::chrono::seconds(10)), 0)
      << "the second copy should leave at once with code 0: " << ReadFile(dir.File("second.err"));

  std::this_thread::sleep_until(started + std::chrono::seconds(5));
  kill(first, SIGTERM);
  int code = WaitFor(first, std::chrono::seconds(15));
  std::string err = ReadFile(dir.File("first.err"));
  ASSERT_EQ(code, 0) << err;

  double seconds = Field(err, "Seconds");
  double updates = Field(err, "Update Count");
  ASSERT_GT(seconds, 1.0) << err;
  // The loop never runs faster than 100 updates per second; it may fall behind a little
  // while the loading thread and other processes share the two cores (catch-up is capped
  // at 200 ms per frame), but not far.
  EXPECT_LE(updates / seconds, 105.0) << err;
  EXPECT_GE(updates / seconds, 70.0) << err;
  EXPECT_NE(err.find("Notify"), std::string::npos) << "the first copy never heard the second";
  // The offscreen driver has GL: frames go through the display's draw buffer, not the
  // software present.
  EXPECT_NE(err.find("Draw buffer is        800 x  600"), std::string::npos) << err;
  EXPECT_EQ(err.find("presented in software"), std::string::npos) << err;
  EXPECT_EQ(err.find("Presenting the frame failed"), std::string::npos) << err;

  // What the game writes goes to the player's folder, never into the game folder.
  EXPECT_EQ(access(dir.File("share/Kivo/Lantern Trail/game.log").c_str(), F_OK), 0) << err;
  EXPECT_NE(access(dir.File("game/game.log").c_str(), F_OK), 0) << err;

  // The registry key is the game's name; with no player yet the volumes are the game's
  // defaults for a fresh start (music 0.5, sound 0.7).
  std::string settings = ReadFile(dir.File("config") + "/kivo/Lantern Trail/user.reg");
  EXPECT_NE(settings.find("\"InProgress\"=dword:00000000"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"MusicVolume\"=dword:00000032"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"SfxVolume\"=dword:00000046"), std::string::npos) << settings;
  // Every thread let go of the sound context: the library has no leak to report at exit.
  EXPECT_EQ(err.find("ReleaseThreadCtx"), std::string::npos) << err;
}

// Without any sound device the game runs silent, says so once, and still ends cleanly.
TEST_F(GameProcessTest, WithoutASoundDeviceRunsSilentAndSaysSoOnce) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolders(dir));
  // A driver list naming no driver this library has: no device opens.
  pid_t game = StartGame(binary, dir, dir.File("game.err"), "", "no-such-driver");
  ASSERT_GT(game, 0);
  // The game log appears once start-up reached the save files (signals are handled by
  // then, and sound was tried); the loop then runs for two seconds.
  const std::string log = dir.File("share/Kivo/Lantern Trail/game.log");
  for (int i = 0; i < 600 && access(log.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(game, SIGTERM);
  const int code = WaitFor(game, std::chrono::seconds(15));
  const std::string err = ReadFile(dir.File("game.err"));
  ASSERT_EQ(code, 0) << err;
  size_t said = 0;
  for (size_t at = err.find("Sound is off"); at != std::string::npos; at = err.find("Sound is off", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << err;
  EXPECT_GT(Field(err, "Update Count"), 0) << "the game ran: " << err;
}

// Polls `file` until it holds `text` or `limit` passes; true when it appeared.
bool WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (ReadFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(GameProcessTest, LevelSwitchStartsThatLevelWithAThrowawayProfile) {
  struct Case {
    const char* mSwitch;
    const char* mStarted;  // the line the game prints when the level is up; null: refused
    const char* mRefusal;  // the start error when refused
  } cases[] = {
      {"-level=1,1", "kivo: level \"Level11\" started", nullptr},
      {"-level=2,2", "kivo: level \"Level22\" started", nullptr},
      {"-bonus=1,4", "kivo: level \"LevelBonus14\" started", nullptr},
      {"-level=1,4", nullptr, "-level=1,4: the game data has no scene \"Level14\""},  // a bonus position
      {"-level=9,9", nullptr, "no scene \"Level99\""},
      {"-level=one", nullptr, "give the location and level as two numbers"},
      {"-bonus=1,0", nullptr, "give the location and level as two numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mSwitch);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeGameFolders(dir));
    // A player's own profile, which the run must leave as it is.
    { std::ofstream(dir.File("game/profile.dat"), std::ios::binary) << "player's own bytes"; }
    const std::string out = dir.File("out.txt");
    pid_t pid = StartGame(binary, dir, out, c.mSwitch);
    ASSERT_GT(pid, 0);
    if (c.mStarted == nullptr) {
      EXPECT_EQ(WaitFor(pid, std::chrono::seconds(20)), 1) << ReadFile(out);
      EXPECT_NE(ReadFile(out).find(c.mRefusal), std::string::npos) << ReadFile(out);
    } else {
      // Generous limit for a loaded machine; the opening time itself is measured by hand.
      EXPECT_TRUE(WaitForText(out, c.mStarted, std::chrono::seconds(60))) << ReadFile(out);
      kill(pid, SIGTERM);
      EXPECT_EQ(WaitFor(pid, std::chrono::seconds(15)), 0) << ReadFile(out);
    }
    EXPECT_EQ(ReadFile(dir.File("game/profile.dat")), "player's own bytes") << "the player's profile is untouched";
    EXPECT_NE(access(dir.File("game/data.dat").c_str(), F_OK), 0) << "no best times written";
    EXPECT_NE(access(dir.File("game/game.log").c_str(), F_OK), 0) << "no game log made";
    const std::string saves = dir.File("share/Kivo/Lantern Trail/");
    for (const char* file : {"profile.dat", "data.dat", "game.log"})
      EXPECT_NE(access((saves + file).c_str(), F_OK), 0) << file << " in the player's save folder";
    // Nor the engine's settings (user.reg: window mode, volumes, the crash marker).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("config")))
      EXPECT_FALSE(entry.is_regular_file()) << "settings written: " << entry.path();
  }
}

// The line of a source file that holds `marker`; -1 when none does.
int SourceLine(const std::string& file, const std::string& marker) {
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/" + file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find(marker) != std::string::npos) return number;
  return -1;
}

TEST_F(GameProcessTest, CrashSwitchFaultsReportsAndSends) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeGameFolders(dir));
  std::filesystem::create_directories(dir.File("config") + "/kivo/Lantern Trail");
  UploadServer server(std::chrono::seconds(90));
  {
    std::ofstream settings(dir.File("config") + "/kivo/Lantern Trail/user.reg");
    settings << "Windows Registry Editor Version 5.00\n\n[SOFTWARE\\Lantern Trail]\n"
             << "\"CrashReportHost\"=\"" << server.HostText() << "\"\n";
  }
  setenv("KIVO_CRASH_REPORTER_SCRIPT", "Send Report;text:pressed -crash;Continue", 1);
  const auto started = Clock::now();
  pid_t game = StartGame(binary, dir, dir.File("crash.err"), "-crash");
  unsetenv("KIVO_CRASH_REPORTER_SCRIPT");
  ASSERT_GT(game, 0);
  const int code = WaitFor(game, std::chrono::seconds(30));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(code, 128 + SIGSEGV) << "the game ends with its fault\n" << ReadFile(dir.File("crash.err"));
  EXPECT_LT(seconds, 25.0) << "the faulting game is held at most the handler's bound";

  std::string report;
  if (std::filesystem::exists(dir.File("share"))) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("share")))
      if (entry.path().filename() == "crash.txt") report = ReadFile(entry.path().string());
  }
  ASSERT_FALSE(report.empty()) << "no crash.txt in the per-user data folder\n"
                               << ReadFile(dir.File("crash.err"));
  EXPECT_EQ(report.rfind("Exception: ACCESS_VIOLATION (code 0xb)", 0), 0u) << report;
  EXPECT_NE(report.find("Kivo::CrashHandler::RaiseTestFault()+"), std::string::npos) << report;
  EXPECT_NE(report.find("Kivo::KivoAppBase::ApplyCommandLineSwitch("), std::string::npos) << report;
  const int line = SourceLine("engine/crash/crash_handler.cpp", "*gTestFaultTarget = 0x4B;");
  EXPECT_NE(report.find("crash_handler.cpp line " + std::to_string(line) + " +0x"), std::string::npos)
      << "line " << line << "\n" << report;
  EXPECT_NE(report.find("\r\nProduct: Lantern Trail\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nPrimary ThreadId: "), std::string::npos) << report;

  const std::string request = server.WaitForRequest();
  ASSERT_FALSE(request.empty()) << ReadFile(dir.File("crash.err"));
  EXPECT_EQ(request.rfind("POST /vantor_error.php HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(request.find("name=\"prod\"\r\n\r\nLantern Trail\r\n"), std::string::npos);
  EXPECT_NE(request.find("name=\"usertext\"\r\n\r\npressed -crash\r\n"), std::string::npos);
  EXPECT_NE(request.find("name=\"errortext\"\r\n\r\n" + report.substr(0, report.size() - 2) +
                         "\r\n--"),
            std::string::npos)
      << "the report as in crash.txt";
  EXPECT_EQ(request.find("demofile"), std::string::npos) << "no demo was being recorded";
}

}  // namespace
}  // namespace Kivo::test
