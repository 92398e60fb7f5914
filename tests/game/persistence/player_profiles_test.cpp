/*
 * Tests PlayerProfiles, a list of players plus a header with the player count and the stored
 * current name, against hand-built profile.dat bytes. ReadProfiles fills the list and sets
 * ReadState and LastMessage. CreatePlayer, SelectPlayer and DeletePlayer change the list and the
 * header together. WriteProfiles writes both, and after a damaged, foreign or unreadable read it
 * first keeps the old bytes as profile.dat.bad. The layout checked is a 28-byte header followed by
 * one 68-byte record per player.
 */
#include "game/persistence/player_profiles.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/persistence/save_bytes.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::Bytes;
using test::PlayerBytes;
using test::ReadBytes;
using test::WriteBytes;

// Player names in list order, so one comparison checks both which players exist and their order.
std::vector<std::string> Names(const PlayerProfiles& p) {
  std::vector<std::string> out;
  for (const PlayerRecord& r : p.Players()) out.emplace_back(r.Name());
  return out;
}

std::string CurrentName(const PlayerProfiles& p) {
  return p.CurrentPlayer() ? std::string(p.CurrentPlayer()->Name()) : std::string("<none>");
}

TEST(PlayerProfilesTest, HandBuiltFileReadsFieldByFieldAndWritesBackByteForByte) {
  test::TempDir dir;
  // Most fields differ from the PlayerBytes defaults, so a value read into the wrong member shows
  // up.
  PlayerBytes ann{.name = "Ann", .fullScreen = 1, .customCursor = 0, .music = 0.25f,
                  .sound = 1.0f, .location = 2, .reachedLocation = 3, .level = 1,
                  .reachedLevel = 2};
  // Bytes after a name's terminator are not the name, but they are written back as read.
  PlayerBytes bob{.name = std::string("Bob") + '\0' + std::string(16, 'z'), .fullScreen = 0,
                  .customCursor = 1, .music = 0.0f, .sound = 0.5f, .location = 0,
                  .reachedLocation = 0, .level = 3,
                  .reachedLevel = 3};
  // Two records after the header: 28 + 2 × 68 = 164 bytes.
  std::vector<uint8_t> file = test::ProfileFileBytes("Bob", {ann, bob});
  ASSERT_EQ(file.size(), 28u + 2 * 68u);
  WriteBytes(dir.File("profile.dat"), file);

  PlayerProfiles p;
  ASSERT_TRUE(p.ReadProfiles(dir.File("profile.dat")));
  EXPECT_EQ(p.ReadState(), ProfileFileState::kClean);
  EXPECT_EQ(p.LastMessage(), "");
  ASSERT_EQ(Names(p), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(p.Header().playerCount, 2);
  // The stored current name "Bob" resolves to index 1, the second record.
  EXPECT_EQ(p.Header().CurrentName(), "Bob");
  ASSERT_EQ(p.CurrentIndex(), std::optional<size_t>(1));

  const PlayerRecord& a = p.Players()[0];
  EXPECT_EQ(a.fullScreen, 1);
  EXPECT_EQ(a.customCursor, 0);
  EXPECT_EQ(a.musicVolume, 0.25f);
  EXPECT_EQ(a.soundVolume, 1.0f);
  EXPECT_EQ(a.location, 2);
  EXPECT_EQ(a.reachedLocation, 3);
  EXPECT_EQ(a.level, 1);
  EXPECT_EQ(a.reachedLevel, 2);
  const PlayerRecord& b = p.Players()[1];
  EXPECT_EQ(b.fullScreen, 0);
  EXPECT_EQ(b.customCursor, 1);
  EXPECT_EQ(b.level, 3);

  // Removing the file first proves that the bytes compared below come from WriteProfiles and not
  // from the file already on disk.
  std::filesystem::remove(dir.File("profile.dat"));
  ASSERT_TRUE(p.WriteProfiles()) << p.LastMessage();
  // Byte-for-byte equality also covers the padding bytes and the 16 'z' bytes after Bob's
  // terminator.
  EXPECT_EQ(ReadBytes(dir.File("profile.dat")), file);
}

TEST(PlayerProfilesTest, ThreeNewPlayersWrite232BytesAndReadBackWithDefaults) {
  test::TempDir dir;
  PlayerProfiles p;
  EXPECT_FALSE(p.ReadProfiles(dir.File("profile.dat")));
  // A missing file is kMissing, and ReadProfiles returns false because no players were read.
  EXPECT_EQ(p.ReadState(), ProfileFileState::kMissing);
  EXPECT_EQ(p.LastMessage(), "") << "a first start has nothing to report";
  EXPECT_EQ(p.CurrentPlayer(), nullptr);

  // The two flags land in fullScreen and customCursor in that order, as the expected bytes below
  // show.
  ASSERT_TRUE(p.CreatePlayer("A", true, false));
  ASSERT_TRUE(p.CreatePlayer("B", false, true));
  ASSERT_TRUE(p.CreatePlayer("C", true, true));
  EXPECT_EQ(CurrentName(p), "C") << "a new player becomes current";
  ASSERT_TRUE(p.WriteProfiles()) << p.LastMessage();
  // Three records: 28 + 3 × 68 = 232 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.File("profile.dat")), 232u);

  // The bytes are exactly what the layout says for three fresh players.
  std::vector<uint8_t> expected = test::ProfileFileBytes(
      "C", {{.name = "A", .fullScreen = 1, .customCursor = 0},
            {.name = "B", .fullScreen = 0, .customCursor = 1},
            {.name = "C", .fullScreen = 1, .customCursor = 1}});
  EXPECT_EQ(ReadBytes(dir.File("profile.dat")), expected);

  PlayerProfiles again;
  ASSERT_TRUE(again.ReadProfiles(dir.File("profile.dat")));
  EXPECT_EQ(Names(again), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(CurrentName(again), "C");
  for (const PlayerRecord& r : again.Players()) {
    // New players get music 0.5 and sound 0.7, the same values as the PlayerBytes defaults, and
    // all progress fields start at 0.
    EXPECT_EQ(r.musicVolume, 0.5f) << r.Name();
    EXPECT_EQ(r.soundVolume, 0.7f) << r.Name();
    EXPECT_EQ(r.location, 0);
    EXPECT_EQ(r.reachedLocation, 0);
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.reachedLevel, 0);
  }
}

TEST(PlayerProfilesTest, NamesAreCutTo19BytesAndCompareExactly) {
  PlayerProfiles p;
  ASSERT_TRUE(p.CreatePlayer("Ann", true, true));
  // A refused duplicate returns false and leaves the first player's settings as they were.
  EXPECT_FALSE(p.CreatePlayer("Ann", false, false)) << "the same name a second time";
  EXPECT_EQ(p.PlayerCount(), 1u);
  EXPECT_EQ(p.Players()[0].fullScreen, 1) << "a refused name leaves the list unchanged";
  EXPECT_TRUE(p.CreatePlayer("ann", true, true)) << "names are case-sensitive";
  EXPECT_EQ(CurrentName(p), "ann");

  // 26 letters; only the first 19 are kept, so the 20-byte field always ends in a zero.
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_TRUE(p.CreatePlayer(longName, true, true));
  EXPECT_EQ(p.Players().back().Name(), longName.substr(0, 19));
  EXPECT_EQ(p.Players().back().name[19], '\0');
  // This name shares its first 19 bytes with longName, so after cutting it is a duplicate.
  EXPECT_FALSE(p.CreatePlayer("ABCDEFGHIJKLMNOPQRS-other", true, true))
      << "two names alike in their first 19 bytes are the same player";
  // FindPlayer cuts the name it is given the same way, so the full 26-letter name still finds
  // index 2.
  EXPECT_EQ(p.FindPlayer(longName), std::optional<size_t>(2));
  EXPECT_EQ(p.Header().CurrentName(), longName.substr(0, 19));

  // A name with a zero inside is the part before it, as it would read back from the file.
  ASSERT_TRUE(p.CreatePlayer(std::string("Zed\0tail", 8), true, true));
  EXPECT_EQ(p.Players().back().Name(), "Zed");
  EXPECT_EQ(p.FindPlayer("Zed"), std::optional<size_t>(3));
  EXPECT_EQ(p.FindPlayer("Nobody"), std::nullopt);
}

TEST(PlayerProfilesTest, DeletingMovesTheCurrentPlayerAsSpecified) {
  struct Case {
    const char* current;
    const char* deleted;
    std::vector<std::string> left;
    const char* newCurrent;
  };
  // Each row holds the current player, the deleted name, the names left and the new current
  // player. The new current player is the one just before the deleted one, or the one after when
  // the first is deleted, whoever was current before.
  const Case cases[] = {
      {"C", "C", {"A", "B"}, "B"},  // last: the one before
      {"A", "A", {"B", "C"}, "B"},  // first: the one after
      {"C", "B", {"A", "C"}, "A"},  // the one before the deleted, even if another was current
      {"B", "A", {"B", "C"}, "B"},
  };
  for (const Case& c : cases) {
    PlayerProfiles p;
    // Each case starts fresh with A, B and C created in order, leaving C current until
    // SelectPlayer.
    for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(p.CreatePlayer(n, true, true));
    p.SelectPlayer(c.current);
    ASSERT_TRUE(p.DeletePlayer(c.deleted));
    std::string where = std::string("deleting ") + c.deleted + " with " + c.current + " current";
    EXPECT_EQ(Names(p), c.left) << where;
    EXPECT_EQ(CurrentName(p), c.newCurrent) << where;
    // The header's stored name and count follow the list on every delete.
    EXPECT_EQ(p.Header().CurrentName(), c.newCurrent) << where;
    EXPECT_EQ(p.Header().playerCount, 2) << where;
  }
}

TEST(PlayerProfilesTest, DeletingTheOnlyPlayerLeavesAnEmptyFileAndNoPlayersNextStart) {
  test::TempDir dir;
  PlayerProfiles p;
  p.ReadProfiles(dir.File("profile.dat"));
  ASSERT_TRUE(p.CreatePlayer("Solo", true, true));
  EXPECT_FALSE(p.DeletePlayer("Other")) << "an unknown name deletes nothing";
  EXPECT_EQ(p.PlayerCount(), 1u);
  ASSERT_TRUE(p.DeletePlayer("Solo"));
  EXPECT_EQ(p.PlayerCount(), 0u);
  EXPECT_EQ(p.CurrentPlayer(), nullptr);
  // With no players left, the header keeps the last stored name, so the written file is only a
  // 28-byte header with count 0 and "Solo".
  EXPECT_EQ(p.Header().CurrentName(), "Solo") << "the stored current name stays";
  EXPECT_FALSE(p.DeletePlayer("Solo")) << "deleting again is refused, not a crash";
  ASSERT_TRUE(p.WriteProfiles());
  EXPECT_EQ(ReadBytes(dir.File("profile.dat")), test::ProfileHeaderBytes(0, "Solo"));

  PlayerProfiles next;
  // A header-only file reads as clean but holds no players, so ReadProfiles returns false and
  // nothing is current.
  EXPECT_FALSE(next.ReadProfiles(dir.File("profile.dat")));
  EXPECT_EQ(next.ReadState(), ProfileFileState::kClean);
  EXPECT_EQ(next.PlayerCount(), 0u);
  EXPECT_EQ(next.CurrentPlayer(), nullptr);
}

TEST(PlayerProfilesTest, SelectingAnUnknownNameKeepsThePlayerAndTheFirstIsCurrentNextTime) {
  test::TempDir dir;
  PlayerProfiles p;
  p.ReadProfiles(dir.File("profile.dat"));
  ASSERT_TRUE(p.CreatePlayer("A", true, true));
  ASSERT_TRUE(p.CreatePlayer("B", true, true));
  p.SelectPlayer("A");
  EXPECT_EQ(CurrentName(p), "A");
  // SelectPlayer writes the name into the header even when no player matches, while the current
  // player stays A.
  p.SelectPlayer("Ghost");
  EXPECT_EQ(CurrentName(p), "A") << "no player by that name: the current one stays";
  EXPECT_EQ(p.Header().CurrentName(), "Ghost") << "the stored name follows the call";
  ASSERT_TRUE(p.WriteProfiles());

  PlayerProfiles next;
  // On reading, a stored name that matches no record falls back to the first player, the header
  // name becomes "A", and LastMessage quotes "Ghost".
  ASSERT_TRUE(next.ReadProfiles(dir.File("profile.dat")));
  EXPECT_EQ(CurrentName(next), "A") << "a stored name that matches nobody: the first player";
  EXPECT_EQ(next.Header().CurrentName(), "A");
  EXPECT_NE(next.LastMessage().find("\"Ghost\""), std::string::npos) << next.LastMessage();
}

// Damaged and foreign files: what is kept, that it is reported, and that the next save
// keeps the old bytes as "profile.dat.bad" instead of destroying them.
TEST(PlayerProfilesTest, DamagedFilesKeepTheIntactPlayersAndTheOldBytes) {
  // Each player differs from the defaults in one progress field, so their records can be told
  // apart.
  const PlayerBytes ann{.name = "Ann", .location = 1};
  const PlayerBytes bob{.name = "Bob", .level = 2};
  auto rec = [](const PlayerBytes& p) { return test::PlayerRecordBytes(p); };
  const std::vector<uint8_t> annBytes = rec(ann);
  const std::vector<uint8_t> bobBytes = rec(bob);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ProfileFileState state;
    std::vector<std::string> players;
    const char* messagePart;
  };
  // The cases keep what is intact. With a count of 0x7fffffff or -3, the records actually present
  // are read. A count of 1 stops after Ann and reports the 68 extra bytes. A record cut after 30
  // bytes is dropped. An unterminated 20-byte name keeps its first 19 bytes. A file under 28
  // bytes, or one with a record size of 72 instead of 68, keeps no players.
  std::vector<Case> cases = {
      {"shorter than the header", Bytes().I32(1).Text("Ann", 5).data(),
       ProfileFileState::kDamaged, {}, "shorter than the 28-byte header"},
      {"foreign record size",
       Bytes().Append(test::ProfileHeaderBytes(1, "Ann", 72)).Append(rec(ann)).Fill(0, 4).data(),
       ProfileFileState::kForeign, {}, "72"},
      {"cut inside the second record",
       Bytes().Append(test::ProfileHeaderBytes(2, "Bob")).Append(rec(ann))
           .Append(std::vector<uint8_t>(bobBytes.begin(), bobBytes.begin() + 30)).data(),
       ProfileFileState::kDamaged, {"Ann"}, "cut short"},
      {"count larger than the records",
       Bytes().Append(test::ProfileHeaderBytes(0x7fffffff, "Ann")).Append(rec(ann)).data(),
       ProfileFileState::kDamaged, {"Ann"}, "2147483647"},
      {"negative count",
       Bytes().Append(test::ProfileHeaderBytes(-3, "Ann")).Append(rec(ann)).Append(rec(bob))
           .data(),
       ProfileFileState::kDamaged, {"Ann", "Bob"}, "negative player count"},
      {"bytes after the last record",
       Bytes().Append(test::ProfileHeaderBytes(1, "Ann")).Append(rec(ann)).Append(rec(bob))
           .data(),
       ProfileFileState::kDamaged, {"Ann"}, "68 bytes after the last"},
      {"name without a terminator",
       Bytes().Append(test::ProfileHeaderBytes(1, "Ann")).Fill('X', 20).Append(
           std::vector<uint8_t>(annBytes.begin() + 20, annBytes.end())).data(),
       ProfileFileState::kDamaged, {"XXXXXXXXXXXXXXXXXXX"}, "terminating zero"},
      {"current name without a terminator",
       Bytes().I32(1).Fill('Y', 20).I32(68).Append(rec(ann)).data(),
       ProfileFileState::kDamaged, {"Ann"}, "current player name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.File("profile.dat");
    WriteBytes(path, c.bytes);
    PlayerProfiles p;
    // ReadProfiles returns true exactly when at least one player was kept.
    EXPECT_EQ(p.ReadProfiles(path), !c.players.empty());
    EXPECT_EQ(p.ReadState(), c.state);
    EXPECT_EQ(Names(p), c.players);
    EXPECT_NE(p.LastMessage().find(c.messagePart), std::string::npos) << p.LastMessage();
    EXPECT_EQ(p.CurrentPlayer() != nullptr, !c.players.empty());
    // The header count is reset to the number of players kept, not the number the file claimed.
    EXPECT_EQ(p.Header().playerCount, static_cast<int32_t>(c.players.size()));

    // The first save after a damaged read keeps the old bytes unchanged as profile.dat.bad and
    // names that file in LastMessage.
    ASSERT_TRUE(p.WriteProfiles()) << p.LastMessage();
    EXPECT_EQ(ReadBytes(path + ".bad"), c.bytes) << "the damaged file is kept unchanged";
    EXPECT_NE(p.LastMessage().find("profile.dat.bad"), std::string::npos) << p.LastMessage();
    PlayerProfiles again;
    again.ReadProfiles(path);
    // The rewritten file reads back clean with the same players.
    EXPECT_EQ(again.ReadState(), ProfileFileState::kClean) << again.LastMessage();
    EXPECT_EQ(Names(again), c.players);

    // Once saved cleanly, later saves replace the file without another copy.
    ASSERT_TRUE(again.WriteProfiles());
    // After a clean read there is nothing to set aside, so no profile.dat.bad2 appears.
    EXPECT_FALSE(std::filesystem::exists(path + ".bad2"));
  }
}

// Out-of-range values are repaired rather than rejected, and the state becomes kDamaged. NaN music
// and infinite sound take the new-player values 0.5 and 0.7. Sound 7.0 is clamped to 1.0 and music
// -0.5 to 0.0. Negative location and level become 0, while the valid reached values 2 and 1 stay.
TEST(PlayerProfilesTest, OutOfRangeValuesAreRepairedAndReported) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  WriteBytes(path, test::ProfileFileBytes(
                       "Ann", {{.name = "Ann", .music = std::nanf(""), .sound = 7.0f,
                                .location = -1, .reachedLocation = 2, .level = -5,
                                .reachedLevel = 1},
                               {.name = "Bob", .music = -0.5f, .sound = INFINITY}}));
  PlayerProfiles p;
  ASSERT_TRUE(p.ReadProfiles(path));
  EXPECT_EQ(p.ReadState(), ProfileFileState::kDamaged);
  const PlayerRecord& a = p.Players()[0];
  EXPECT_EQ(a.musicVolume, 0.5f) << "not a number: the new-player volume";
  EXPECT_EQ(a.soundVolume, 1.0f);
  EXPECT_EQ(a.location, 0);
  EXPECT_EQ(a.reachedLocation, 2);
  EXPECT_EQ(a.level, 0);
  EXPECT_EQ(a.reachedLevel, 1);
  const PlayerRecord& b = p.Players()[1];
  EXPECT_EQ(b.musicVolume, 0.0f);
  EXPECT_EQ(b.soundVolume, 0.7f);
  EXPECT_NE(p.LastMessage().find("music volume"), std::string::npos) << p.LastMessage();
  EXPECT_NE(p.LastMessage().find("negative location or level"), std::string::npos);
}

// An empty file is kEmpty with no message, like a first start, so the next save makes no .bad copy
// and writes 28 + 68 bytes for one player.
TEST(PlayerProfilesTest, EmptyFileIsAFreshStartWithNothingToKeep) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  WriteBytes(path, {});
  PlayerProfiles p;
  EXPECT_FALSE(p.ReadProfiles(path));
  EXPECT_EQ(p.ReadState(), ProfileFileState::kEmpty);
  EXPECT_EQ(p.LastMessage(), "");
  ASSERT_TRUE(p.CreatePlayer("New", true, true));
  ASSERT_TRUE(p.WriteProfiles());
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
  EXPECT_EQ(std::filesystem::file_size(path), 28u + 68u);
}

// A file over kMaxProfileFileBytes is kUnreadable and is not overwritten; the save keeps it whole
// as profile.dat.bad.
TEST(PlayerProfilesTest, UnreadableOrOversizedFileIsSetAsideNotOverwritten) {
  test::TempDir dir;
  const std::string path = dir.File("profile.dat");
  // Too large to be a profile file: a sparse file one byte over the limit.
  {
    std::ofstream f(path, std::ios::binary);
  }
  // resize_file extends the empty file without writing data, so the oversized file costs almost
  // nothing to create.
  std::filesystem::resize_file(path, kMaxProfileFileBytes + 1);
  PlayerProfiles p;
  EXPECT_FALSE(p.ReadProfiles(path));
  EXPECT_EQ(p.ReadState(), ProfileFileState::kUnreadable);
  EXPECT_NE(p.LastMessage().find("more than"), std::string::npos) << p.LastMessage();
  ASSERT_TRUE(p.CreatePlayer("Ann", true, true));
  ASSERT_TRUE(p.WriteProfiles()) << p.LastMessage();
  EXPECT_EQ(std::filesystem::file_size(path + ".bad"), kMaxProfileFileBytes + 1);
  EXPECT_EQ(std::filesystem::file_size(path), 28u + 68u);

  // A folder where the file should be cannot be read; it is moved aside, not deleted.
  test::TempDir dir2;
  const std::string path2 = dir2.File("profile.dat");
  // A directory at profile.dat, with a file inside, is kUnreadable. After the save it is found at
  // profile.dat.bad with its contents, and profile.dat becomes a 28-byte header with no players.
  std::filesystem::create_directory(path2);
  WriteBytes(path2 + "/inside.txt", {1, 2, 3});
  PlayerProfiles q;
  EXPECT_FALSE(q.ReadProfiles(path2));
  EXPECT_EQ(q.ReadState(), ProfileFileState::kUnreadable);
  ASSERT_TRUE(q.WriteProfiles()) << q.LastMessage();
  EXPECT_EQ(ReadBytes(path2 + ".bad/inside.txt"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::filesystem::file_size(path2), 28u);
}

// CreatePlayer refuses player number kMaxPlayers + 1, and a list of kMaxPlayers still parses as
// clean, so the writer never produces a count the reader rejects.
TEST(PlayerProfilesTest, ListNeverGrowsBeyondWhatTheReaderAccepts) {
  PlayerProfiles p;
  for (size_t i = 0; i < kMaxPlayers; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    ASSERT_TRUE(p.CreatePlayer(name, true, true)) << i;
  }
  EXPECT_FALSE(p.CreatePlayer("OneTooMany", true, true));
  EXPECT_EQ(p.PlayerCount(), kMaxPlayers);
  // The round trip goes through bytes in memory, with no file involved.
  ParsedProfiles back = ParseProfileFile(SerializeProfileFile(p.Header(), p.Players()));
  EXPECT_EQ(back.state, ProfileFileState::kClean);
  EXPECT_EQ(back.players.size(), kMaxPlayers);
}

// ClampProgress takes the level count of each location and returns true only when it changed some
// player.
TEST(PlayerProfilesTest, ClampProgressKeepsEveryPlayerOnTheMap) {
  PlayerProfiles p;
  ASSERT_TRUE(p.CreatePlayer("InRange", true, true));
  PlayerRecord* r = p.CurrentPlayer();
  r->location = 1;
  r->reachedLocation = 2;
  r->level = 3;
  r->reachedLevel = 1;
  // Three locations with 4, 4 and 2 levels: locations run from 0 to 2, and levels from 0 to one
  // less than the location's count.
  const std::vector<int> levels = {4, 4, 2};
  EXPECT_FALSE(p.ClampProgress(levels)) << "progress on the map is left alone";

  ASSERT_TRUE(p.CreatePlayer("Beyond", true, true));
  r = p.CurrentPlayer();
  r->location = 7;
  r->reachedLocation = 9;
  r->level = 5;
  r->reachedLevel = 5;
  // Location 7 and reached location 9 clamp to the last location, 2. Its two levels bring level 5
  // and reached level 5 down to 1.
  EXPECT_TRUE(p.ClampProgress(levels));
  EXPECT_EQ(r->location, 2);
  EXPECT_EQ(r->reachedLocation, 2);
  EXPECT_EQ(r->level, 1) << "the last level of location index 2 (two levels)";
  EXPECT_EQ(r->reachedLevel, 1);

  const std::vector<int> noLevels = {0};
  // One location with zero levels forces every level to 0, so InRange's level 3 drops to 0 as
  // well.
  EXPECT_TRUE(p.ClampProgress(noLevels));
  EXPECT_EQ(p.Players()[0].level, 0);
  // An empty map changes nothing, because the previous call already left every value at 0.
  EXPECT_FALSE(p.ClampProgress(std::vector<int>{})) << "no map: everything is at 0 already";
}

}  // namespace
}  // namespace Kivo
