// The game folder found beside the executable, and the one-time copy of saves an older
// build left in the game folder into the player's folder: copied byte for byte, the
// originals kept, nothing in the player's folder replaced, and never a second time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/gameplay/game_folders.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace Kivo::test {
namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(GameFoldersTest, CandidatesAreTheInstalledFolderThenTheBuildTreesGame) {
  EXPECT_EQ(GameFolderCandidates("/usr/bin/kivo", "../share/kivo/lantern-trail"),
            (std::vector<std::string>{"/usr/share/kivo/lantern-trail", "/usr/game"}));
  EXPECT_EQ(GameFolderCandidates("/w/build/bin/kivo", "../share/kivo/lantern-trail"),
            (std::vector<std::string>{"/w/build/share/kivo/lantern-trail", "/w/build/game"}));
  // A relative or unknown executable path gives nothing to look at (never the cwd's).
  EXPECT_TRUE(GameFolderCandidates("bin/kivo", "../share").empty());
  EXPECT_TRUE(GameFolderCandidates("", "../share").empty());
}

TEST(GameFoldersTest, FindsTheFirstCandidateWithTheDataTables) {
  TempDir dir;
  WriteBytes(dir.File("installed/data/data.xml"), "<x/>");  // no tables: not a game
  WriteBytes(dir.File("build/data/data.dtm"), "t");
  WriteBytes(dir.File("second/data/data.dtm"), "t");
  EXPECT_EQ(FindGameFolder({dir.File("installed"), dir.File("build"), dir.File("second")}),
            dir.File("build"));
  EXPECT_EQ(FindGameFolder({dir.File("installed"), dir.File("missing")}), "");
  EXPECT_EQ(FindGameFolder({}), "");
}

TEST(GameFoldersTest, RunningExecutableIsThisTestProgram) {
  const std::string exe = RunningExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/') << exe;
  EXPECT_EQ(fs::path(exe).filename(), "kivo_gameplay_tests") << exe;
}

// Old saves of all four kinds, with bytes a text conversion or truncation would change.
struct OldSaves {
  explicit OldSaves(const TempDir& dir) : game(dir.File("game")), player(dir.File("xdg/Kivo/Game")) {
    fs::create_directories(game);
    WriteBytes(game + "/profile.dat", std::string("\x01\x00\x00\x00\r\n\x1a\xff", 8));
    WriteBytes(game + "/data.dat", std::string(32, '\0') + "end");
    WriteBytes(game + "/highscore.dat", std::string("\x00\x00\x00\x00", 4));
    WriteBytes(game + "/game.log", "");
  }
  std::string game, player;
};

TEST(GameFoldersTest, CopiesEveryOldSaveByteForByteAndKeepsTheOriginals) {
  TempDir dir;
  OldSaves saves(dir);
  const std::vector<std::string> log = MigrateOldSaves(saves.game, saves.player);
  EXPECT_EQ(log.size(), 4u) << Joined(log);
  for (const char* name : kMigratedSaveFiles) {
    SCOPED_TRACE(name);
    const std::string original = ReadBytes(saves.game + "/" + name);
    EXPECT_TRUE(fs::exists(saves.game + "/" + name)) << "the original must stay";
    EXPECT_EQ(ReadBytes(saves.player + "/" + name), original);
    EXPECT_NE(Joined(log).find(name), std::string::npos) << "the log names each copy";
  }
  // The copy made the player's folder, which is private to the player.
  struct stat st;
  ASSERT_EQ(stat(saves.player.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(GameFoldersTest, CopiesOnlyOnceAndNeverOverAnExistingSave) {
  struct Case {
    const char* what;
    const char* existing;  // a save already in the player's folder, or null
  };
  const Case cases[] = {
      {"a profile already there", "profile.dat"},
      {"only the log of an earlier run", "game.log"},
      {"only best times", "data.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    OldSaves saves(dir);
    WriteBytes(saves.player + "/" + c.existing, "mine");
    EXPECT_TRUE(MigrateOldSaves(saves.game, saves.player).empty());
    EXPECT_EQ(ReadBytes(saves.player + "/" + c.existing), "mine");
    for (const char* name : kMigratedSaveFiles) {
      if (std::string(name) != c.existing) {
        EXPECT_FALSE(fs::exists(saves.player + "/" + name)) << name;
      }
    }
  }

  // After a copy, a changed old save is not copied again.
  TempDir dir;
  OldSaves saves(dir);
  ASSERT_FALSE(MigrateOldSaves(saves.game, saves.player).empty());
  const std::string copied = ReadBytes(saves.player + "/profile.dat");
  WriteBytes(saves.game + "/profile.dat", "changed later");
  EXPECT_TRUE(MigrateOldSaves(saves.game, saves.player).empty());
  EXPECT_EQ(ReadBytes(saves.player + "/profile.dat"), copied);
}

TEST(GameFoldersTest, NothingToCopyOrNowhereToCopy) {
  TempDir dir;
  fs::create_directories(dir.File("game"));
  // No old saves: nothing happens, and the player's folder is not made here.
  EXPECT_TRUE(MigrateOldSaves(dir.File("game"), dir.File("xdg/K/G")).empty());
  EXPECT_FALSE(fs::exists(dir.File("xdg")));
  // The same folder both ways (the saves already live where they belong).
  OldSaves saves(dir);
  EXPECT_TRUE(MigrateOldSaves(saves.game, saves.game + "/").empty());
  EXPECT_TRUE(MigrateOldSaves(saves.game, "").empty());
}

TEST(GameFoldersTest, AnUnreadableOrOversizedOldSaveIsReportedAndTheRestCopied) {
  TempDir dir;
  OldSaves saves(dir);
  fs::remove(saves.game + "/data.dat");
  fs::create_directories(saves.game + "/data.dat");  // a folder where a file should be
  const std::vector<std::string> log = MigrateOldSaves(saves.game, saves.player);
  EXPECT_NE(Joined(log).find("not copied"), std::string::npos) << Joined(log);
  EXPECT_FALSE(fs::exists(saves.player + "/data.dat"));
  EXPECT_EQ(ReadBytes(saves.player + "/profile.dat"), ReadBytes(saves.game + "/profile.dat"));
}

TEST(GameFoldersTest, APlayerFolderThatCannotBeMadeIsReported) {
  TempDir dir;
  OldSaves saves(dir);
  WriteBytes(dir.File("file"), "x");  // a file in the way of the folder
  const std::vector<std::string> log = MigrateOldSaves(saves.game, dir.File("file/sub"));
  ASSERT_EQ(log.size(), 4u) << Joined(log);
  for (const std::string& line : log) EXPECT_NE(line.find("not copied"), std::string::npos) << line;
  EXPECT_EQ(ReadBytes(dir.File("file")), "x");
}

}  // namespace
}  // namespace Kivo::test
