// Player profiles: the ordered list of named players with one current player, kept in
// "profile.dat" (read once at start-up, written once at shutdown).
//
// File layout, little-endian: a 28-byte ProfileHeader, then header.playerCount records of
// 68 bytes (PlayerRecord), nothing else. Names are at most 19 bytes of the game's
// single-byte code page, zero-terminated, compared exactly (case-sensitive).
//
// Main thread only. Errors: reads and writes return a value plus LastMessage(); nothing
// throws; no input file can make the reader crash or read outside the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kivo {

inline constexpr size_t kPlayerNameBytes = 20;       // field size, terminator included
inline constexpr size_t kMaxPlayerNameLength = 19;   // bytes
inline constexpr size_t kPlayerRecordSize = 68;      // bytes
inline constexpr size_t kProfileHeaderSize = 28;     // bytes
// The store never holds more players than this, so every file it writes reads back.
inline constexpr size_t kMaxPlayers = 10000;
inline constexpr uint64_t kMaxProfileFileBytes =
    kProfileHeaderSize + kMaxPlayers * kPlayerRecordSize;

// One player, laid out in memory exactly as in the file.
struct PlayerRecord {
  char name[kPlayerNameBytes];  // zero-terminated
  uint8_t fullScreen;           // 1 = play full screen
  uint8_t customCursor;         // 1 = the game's cursor images
  uint8_t reserved0[2];         // zero
  float musicVolume;            // 0…1, new player 0.5
  float soundVolume;            // 0…1, new player 0.7
  int32_t location;             // 0-based location the player is at
  int32_t reachedLocation;      // furthest location unlocked
  int32_t level;                // 0-based level within `location`
  int32_t reachedLevel;         // furthest level unlocked within `reachedLocation`
  uint8_t reserved1[20];        // zero, not used

  // The name up to its terminator (never longer than 19 bytes).
  std::string_view Name() const;
  // Stores at most 19 bytes of `text`, cut at an embedded zero, zero-filled after it.
  void SetName(std::string_view text);
};
static_assert(sizeof(PlayerRecord) == kPlayerRecordSize);

struct ProfileHeader {
  int32_t playerCount;                 // number of records that follow
  char currentName[kPlayerNameBytes];  // zero-terminated name of the current player
  int32_t recordSize;                  // always 68

  std::string_view CurrentName() const;
  void SetCurrentName(std::string_view text);  // same limits as PlayerRecord::SetName
};
static_assert(sizeof(ProfileHeader) == kProfileHeaderSize);

// How the last ReadProfiles found its file.
enum class ProfileFileState {
  kNotRead,     // ReadProfiles has not run
  kClean,       // read in full, nothing to report
  kMissing,     // no file: a first start
  kEmpty,       // a file of 0 bytes
  kForeign,     // record size other than 68: not read, no players
  kDamaged,     // readable in part; the intact players were kept (see LastMessage)
  kUnreadable,  // could not be opened or read, or too large: no players
};

// The bytes of a profile file turned into records. Pure: used by the store, the fuzzer
// and tools. Always yields a usable result: names are terminated, volumes are finite and
// in 0…1, progress indices are not negative; every repair is listed in `problems`.
struct ParsedProfiles {
  ProfileFileState state = ProfileFileState::kEmpty;  // kClean, kEmpty, kForeign or kDamaged
  ProfileHeader header{};  // playerCount equals players.size(); recordSize 68 unless foreign
  std::vector<PlayerRecord> players;
  std::vector<std::string> problems;
};
ParsedProfiles ParseProfileFile(std::span<const uint8_t> bytes);
// The file bytes for a header and its players (playerCount and recordSize are set from
// the list, not taken from `header`).
std::vector<uint8_t> SerializeProfileFile(const ProfileHeader& header,
                                          std::span<const PlayerRecord> players);

class PlayerProfiles {
 public:
  PlayerProfiles();

  // Remembers fileName for WriteProfiles, empties the list and reads the file. True when
  // at least one player was read. A damaged file keeps the players that are intact; the
  // next WriteProfiles then keeps the old file as "<fileName>.bad" before replacing it.
  // When the stored current name matches no player, the first player becomes current.
  bool ReadProfiles(const std::string& fileName);
  // Writes the list to the file named at reading (temporary file, flush, rename). False
  // with LastMessage() when it could not be written; the old file is then unchanged.
  bool WriteProfiles();

  // Adds a player with at most 19 bytes of name (cut at an embedded zero), the given
  // display settings, music 0.5, sound 0.7 and no progress, at the end of the list, and
  // makes it current. False (list unchanged) when that name exists or the list is full.
  bool CreatePlayer(std::string_view name, bool fullScreen, bool customCursor);
  // Removes the player; the one before it becomes current (the one after it when it was
  // first; none when it was the only one, the current name then stays). False, nothing
  // changed, when no player has that name.
  bool DeletePlayer(std::string_view name);
  // The player with that name becomes current (unchanged when there is none); the stored
  // current name becomes `name` (at most 19 bytes) in any case.
  void SelectPlayer(std::string_view name);
  // Position of the first player whose name equals `name` exactly (after the same 19-byte
  // cut CreatePlayer applies).
  std::optional<size_t> FindPlayer(std::string_view name) const;

  // The current player's record, null when there is none. Valid until the list changes
  // (CreatePlayer, DeletePlayer, ReadProfiles, Clear).
  PlayerRecord* CurrentPlayer();
  const PlayerRecord* CurrentPlayer() const;
  std::optional<size_t> CurrentIndex() const { return mCurrent; }
  size_t PlayerCount() const { return mPlayers.size(); }
  const std::vector<PlayerRecord>& Players() const { return mPlayers; }
  const ProfileHeader& Header() const { return mHeader; }

  // Keeps every player's location and level inside the game's map: locations in
  // 0 … levelsPerLocation.size() − 1, levels below that location's level count (0 when
  // it has none). For data that changed between runs or files edited by hand; true when
  // something was changed.
  bool ClampProgress(std::span<const int> levelsPerLocation);

  // Empties the list (no current player); the file name and the current name stay.
  void Clear();

  ProfileFileState ReadState() const { return mState; }
  const std::string& FileName() const { return mFileName; }
  // What the last ReadProfiles or WriteProfiles has to report (damage found, repairs made,
  // a copy kept, a failure); empty when there was nothing.
  const std::string& LastMessage() const { return mMessage; }

 private:
  ProfileHeader mHeader{};
  std::vector<PlayerRecord> mPlayers;
  std::optional<size_t> mCurrent;
  std::string mFileName;
  ProfileFileState mState = ProfileFileState::kNotRead;
  bool mKeepOldOnWrite = false;  // the file on disk is damaged: keep a copy before replacing
  std::string mMessage;
};

}  // namespace Kivo
