/*
 * Tests GameSaves on one folder holding profile.dat, data.dat and game.log. Load reports whether
 * players came back, RecordWin updates and writes the best times for the current player,
 * SaveProfiles writes the players, and TakeMessages hands over the problems noticed since the last
 * call. Old best times are dropped when profile.dat is missing or empty but kept when it exists,
 * even damaged.
 */
#include "game/persistence/game_saves.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/persistence/save_bytes.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::ReadBytes;
using test::WriteBytes;

TEST(GameSavesTest, AMissingOrEmptyProfileFileStartsWithoutBestTimes) {
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty profile.dat" : "no profile.dat");
    test::TempDir dir;
    WriteBytes(dir.File("data.dat"), test::BestTimeBytes(0, 0, "Old", 5000));
    if (emptyFile) WriteBytes(dir.File("profile.dat"), {});
    GameSaves saves(dir.path());
    EXPECT_FALSE(saves.Load());
    EXPECT_TRUE(saves.BestTimes().Records().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.File("game.log")));
    EXPECT_TRUE(saves.TakeMessages().empty());

    // The first recorded time rewrites data.dat with the new players' times only.
    ASSERT_TRUE(saves.Profiles().CreatePlayer("New", true, true));
    // kAdded because the table started empty; data.dat is rewritten as this single 32-byte record,
    // so "Old" is gone from disk too.
    EXPECT_EQ(saves.RecordWin(0, 0, 7000), BestTimeChange::kAdded);
    EXPECT_EQ(ReadBytes(dir.File("data.dat")), test::BestTimeBytes(0, 0, "New", 7000));
  }
}

// The cases are a clean file, a foreign record size of 40, and a header claiming two players with
// no records after it.
TEST(GameSavesTest, ExistingPlayersKeepTheirBestTimesEvenWhenTheProfileIsDamaged) {
  struct Case {
    const char* what;
    std::vector<uint8_t> profile;
    bool players;
  };
  const Case cases[] = {
      {"clean", test::ProfileFileBytes("Ann", {{.name = "Ann"}}), true},
      {"foreign", test::ProfileHeaderBytes(1, "Ann", 40), false},
      {"cut short", test::ProfileHeaderBytes(2, "Ann"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    WriteBytes(dir.File("data.dat"), test::BestTimeBytes(2, 1, "Ann", 5000));
    WriteBytes(dir.File("profile.dat"), c.profile);
    GameSaves saves(dir.path() + "/");
    EXPECT_EQ(saves.Load(), c.players);
    ASSERT_EQ(saves.BestTimes().Records().size(), 1u);
    // Only the damaged cases leave messages, so an empty list goes with a clean read.
    EXPECT_EQ(saves.TakeMessages().empty(), c.players) << "damage is reported";
    ASSERT_TRUE(saves.SaveProfiles());
    // A profile.dat.bad copy is made only when no players could be read.
    EXPECT_EQ(std::filesystem::exists(dir.File("profile.dat.bad")), !c.players);
  }
}

TEST(GameSavesTest, RecordWinUsesTheCurrentPlayersName) {
  test::TempDir dir;
  GameSaves saves(dir.path());
  saves.Load();
  ASSERT_TRUE(saves.Profiles().CreatePlayer("Ann", true, true));
  ASSERT_TRUE(saves.Profiles().CreatePlayer("Bob", true, true));
  saves.Profiles().SelectPlayer("Ann");
  EXPECT_EQ(saves.RecordWin(1, 3, 60000), BestTimeChange::kAdded);
  saves.Profiles().SelectPlayer("Bob");
  // 61000 is slower than Ann's 60000 and changes nothing; 59000 beats it, so the record becomes
  // Bob's and data.dat is rewritten at once.
  EXPECT_EQ(saves.RecordWin(1, 3, 61000), BestTimeChange::kUnchanged);
  EXPECT_EQ(saves.RecordWin(1, 3, 59000), BestTimeChange::kImproved);
  EXPECT_EQ(ReadBytes(dir.File("data.dat")), test::BestTimeBytes(1, 3, "Bob", 59000));
  EXPECT_TRUE(saves.TakeMessages().empty());

  // Next run: the players and times come back as they were left.
  ASSERT_TRUE(saves.SaveProfiles());
  GameSaves next(dir.path());
  ASSERT_TRUE(next.Load());
  EXPECT_EQ(next.Profiles().CurrentPlayer()->Name(), "Bob");
  ASSERT_NE(next.BestTimes().FindBestTime(1, 3), nullptr);
  EXPECT_EQ(next.BestTimes().FindBestTime(1, 3)->Name(), "Bob");
}

// The folder "gone" does not exist, so every write fails, but RecordWin still reports kAdded
// because the table in memory changed.
TEST(GameSavesTest, FailedSavesAreReported) {
  test::TempDir dir;
  GameSaves saves(dir.File("gone"));
  EXPECT_FALSE(saves.Load());
  std::vector<std::string> messages = saves.TakeMessages();
  ASSERT_EQ(messages.size(), 1u) << "only the game log cannot be created";
  EXPECT_NE(messages[0].find("game log"), std::string::npos) << messages[0];
  ASSERT_TRUE(saves.Profiles().CreatePlayer("Ann", true, true));
  EXPECT_EQ(saves.RecordWin(0, 0, 1), BestTimeChange::kAdded);
  EXPECT_FALSE(saves.SaveProfiles());
  messages = saves.TakeMessages();
  // Messages keep their order: the best-time failure from RecordWin comes before the profile
  // failure from SaveProfiles.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("best times not saved"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("profiles not saved"), std::string::npos) << messages[1];
}

}  // namespace
}  // namespace Kivo
