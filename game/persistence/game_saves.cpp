/*
 * Ties the best-time list and the player profiles to file names in one folder. Every non-empty
 * message they report goes into one queue, which TakeMessages hands over. Load reads the best
 * times before the profiles, because the profile state decides whether the best times are
 * discarded.
 */
#include "game/persistence/game_saves.h"

#include <utility>

namespace Kivo {

GameSaves::GameSaves(std::string folder) : mFolder(std::move(folder)) {}

std::string GameSaves::PathOf(const char* fileName) const {
  if (mFolder.empty()) return fileName;
  // "saves" and "saves/" both give "saves/data.dat"; an empty folder gives the bare file name.
  return mFolder.back() == '/' ? mFolder + fileName : mFolder + "/" + fileName;
}

void GameSaves::Note(const std::string& message) {
  if (!message.empty()) mMessages.push_back(message);
}

bool GameSaves::Load() {
  mBestTimes.ReadBestTimes(PathOf(kBestTimesFileName));
  Note(mBestTimes.LastMessage());
  bool players = mProfiles.ReadProfiles(PathOf(kProfileFileName));
  Note(mProfiles.LastMessage());
  ProfileFileState state = mProfiles.ReadState();
  if (state == ProfileFileState::kMissing || state == ProfileFileState::kEmpty) {
    mBestTimes.Clear();
  }
  std::string error;
  if (!TouchGameLog(PathOf(kGameLogFileName), error)) Note("game log: " + error);
  return players;
}

bool GameSaves::SaveProfiles() {
  bool ok = mProfiles.WriteProfiles();
  Note(mProfiles.LastMessage());
  return ok;
}

BestTimeChange GameSaves::RecordWin(int32_t location, int32_t level, uint32_t timeMs) {
  const PlayerRecord* player = mProfiles.CurrentPlayer();
  BestTimeChange change = mBestTimes.RecordTime(
      location, level, player ? player->Name() : std::string_view(), timeMs);
  Note(mBestTimes.LastMessage());
  return change;
}

std::vector<std::string> GameSaves::TakeMessages() {
  std::vector<std::string> out;
  // Swapping leaves mMessages empty, so each message is handed out once.
  out.swap(mMessages);
  return out;
}

}  // namespace Kivo
