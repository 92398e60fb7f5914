// The shipped game end to end: every demo in tests/replays/ is played by the real
// binary, headless (SDL's dummy video driver: the software screen; no sound device) and
// at full speed (-playfast), in a game folder and a home of its own. The run must end
// by itself with the save files byte for byte and the final frame pixel for pixel as the
// recording run left them. A demo that no longer matches the game or its content says
// so: record it again with scripts/record-replays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "replays/replay_files.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

const fs::path kReplays = KIVO_REPLAYS_DIR;
const fs::path kGame = fs::path(KIVO_CONTENT_TREE) / "game";
const std::string kBinary = std::string(KIVO_BINARY_DIR) + "/bin/kivo";
const std::string kRerecord =
    "the demo no longer matches the game or its content: record it again with "
    "scripts/record-replays";

std::vector<std::string> DemoNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kReplays, error))
    if (entry.path().extension() == ".dmo") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Plays `demo` in `root` (game/, home/); the exit code, or -1 when it had to be killed.
int Play(const fs::path& demo, const fs::path& root, const fs::path& frame,
         std::chrono::minutes limit) {
  const fs::path home = root / "home";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "none", 1);  // no sound device, as when it was recorded
    UsePrivateHome(home);
    if (chdir(root.c_str()) != 0) _exit(126);
    std::string changeDir = "-changedir=" + (root / "game").string();
    std::string demoFile = "-demofile=" + demo.string();
    std::string shot = "-demoshot=" + frame.string();
    execl(kBinary.c_str(), kBinary.c_str(), changeDir.c_str(), "-playfast", demoFile.c_str(),
          shot.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

class ReplayTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayTest, PlaysBackToTheRecordedEnd) {
  if (access(kBinary.c_str(), X_OK) != 0) GTEST_SKIP() << "build the kivo target first";
  if (!fs::exists(kGame / "data" / "data.dtm")) GTEST_SKIP() << "build the content first";
  const std::string name = GetParam();
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "game");
  fs::create_directory_symlink(kGame / "data", root / "game" / "data");
  const fs::path frame = root / "final.png";
  const fs::path start = kReplays / (name + ".start.profile.dat");
  if (fs::exists(start)) fs::copy_file(start, root / "game" / "profile.dat");

#if defined(__SANITIZE_ADDRESS__)
  const std::chrono::minutes limit(30);
#else
  const std::chrono::minutes limit(10);
#endif
  int code = Play(kReplays / (name + ".dmo"), root, frame, limit);
  const std::string log = ReadReplayFile(root / "stderr.txt").value_or("");
  ASSERT_EQ(code, 0) << name << " did not end by itself; its output:\n" << log;
  EXPECT_EQ(log.find("Demo playback:"), std::string::npos) << name << ": " << kRerecord << "\n"
                                                         << log;

  for (const char* file : kReplaySaveFiles) {
    SCOPED_TRACE(file);
    std::optional<std::string> expected =
        ReadReplayFile(kReplays / (name + "." + file));
    fs::path found = FindSaveFile(root / "game", root / "home" / "data", file);
    std::optional<std::string> actual =
        found.empty() ? std::nullopt : ReadReplayFile(found);
    EXPECT_EQ(actual.has_value(), expected.has_value())
        << name << ": " << file << (expected ? " was written" : " was not written")
        << " when recording; " << kRerecord;
    if (actual && expected) {
      EXPECT_TRUE(*actual == *expected) << name << ": " << file << " differs; " << kRerecord;
    }
  }

  std::vector<uint32_t> want, got;
  int ww = 0, wh = 0, gw = 0, gh = 0;
  std::string error;
  ASSERT_TRUE(ReadPngArgb((kReplays / (name + ".png")).string(), &want, &ww, &wh, &error))
      << error;
  ASSERT_TRUE(ReadPngArgb(frame.string(), &got, &gw, &gh, &error))
      << name << ": no final frame: " << error << "\n" << log;
  ASSERT_EQ(gw, ww);
  ASSERT_EQ(gh, wh);
  size_t differing = 0;
  for (size_t i = 0; i < want.size(); ++i) differing += want[i] != got[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << name << ": the final frame differs in " << differing
                           << " pixels; " << kRerecord;
}

INSTANTIATE_TEST_SUITE_P(Demos, ReplayTest, ::testing::ValuesIn(DemoNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReplayTest);

}  // namespace
}  // namespace Kivo::test
