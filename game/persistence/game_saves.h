// GameSaves: the game's save files in one folder, loaded at start-up and saved at
// shutdown in the order the game needs, for the game application to own.
//
//   "data.dat"     best times (BestTimeList), written whenever a best time changes
//   "profile.dat"  players (PlayerProfiles), written when the list of players or a
//                  player's progress changes, and at shutdown
//   "game.log"     only made to exist
//   "highscore.dat" never written and never read (no part of the game uses its table)
//
// Main thread only. Nothing throws; what went wrong is collected for the caller to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/persistence/best_times.h"
#include "game/persistence/player_profiles.h"

namespace Kivo {

inline constexpr const char* kProfileFileName = "profile.dat";
inline constexpr const char* kBestTimesFileName = "data.dat";
inline constexpr const char* kGameLogFileName = "game.log";

class GameSaves {
 public:
  // folder: where the three files live; empty means the working directory.
  explicit GameSaves(std::string folder = {});

  // Start-up: reads the best times, then the profiles; a missing or empty profile file
  // (a fresh start) also empties the best-time list, so a new set of players starts
  // without old records; then makes the game log exist. True when at least one player
  // was read (the caller then takes the display settings from the current player).
  bool Load();
  // Writes the profiles (atomically: the old file stays whole until the new one is
  // complete). The game calls it at shutdown and whenever a player is created or deleted
  // or a won level advances the progress, so a lost process never loses an unlock.
  // False (and a message) when they could not be saved.
  bool SaveProfiles();
  // A level won by the current player in timeMs: updates the best time and writes
  // "data.dat" when it changed.
  BestTimeChange RecordWin(int32_t location, int32_t level, uint32_t timeMs);

  PlayerProfiles& Profiles() { return mProfiles; }
  const PlayerProfiles& Profiles() const { return mProfiles; }
  BestTimeList& BestTimes() { return mBestTimes; }
  const BestTimeList& BestTimes() const { return mBestTimes; }
  std::string PathOf(const char* fileName) const;

  // Messages gathered since the last call (damage found, copies kept, failed writes),
  // oldest first; the list is emptied.
  std::vector<std::string> TakeMessages();

 private:
  void Note(const std::string& message);

  std::string mFolder;
  PlayerProfiles mProfiles;
  BestTimeList mBestTimes;
  std::vector<std::string> mMessages;
};

}  // namespace Kivo
