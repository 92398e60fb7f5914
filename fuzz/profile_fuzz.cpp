// Fuzzes the profile.dat reader: any input parses to players whose names are terminated,
// whose volumes are finite in 0…1 and whose progress is not negative; a clean file writes
// back byte for byte, and anything written back reads again unchanged and clean.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "game/persistence/player_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::ParsedProfiles parsed = Kivo::ParseProfileFile(std::span<const uint8_t>(data, size));
  if (parsed.header.playerCount != static_cast<int32_t>(parsed.players.size())) abort();
  if (parsed.players.size() > Kivo::kMaxPlayers) abort();
  const bool flagged = parsed.state == Kivo::ProfileFileState::kDamaged ||
                       parsed.state == Kivo::ProfileFileState::kForeign;
  if (flagged == parsed.problems.empty()) abort();
  for (const Kivo::PlayerRecord& r : parsed.players) {
    if (std::memchr(r.name, 0, sizeof r.name) == nullptr) abort();
    if (!(r.musicVolume >= 0.0f && r.musicVolume <= 1.0f)) abort();
    if (!(r.soundVolume >= 0.0f && r.soundVolume <= 1.0f)) abort();
    if (r.location < 0 || r.reachedLocation < 0 || r.level < 0 || r.reachedLevel < 0) abort();
  }
  if (std::memchr(parsed.header.currentName, 0, sizeof parsed.header.currentName) == nullptr)
    abort();
  if (parsed.state == Kivo::ProfileFileState::kForeign) return 0;
  // A clean file is taken byte for byte.
  if (parsed.state == Kivo::ProfileFileState::kClean &&
      Kivo::SerializeProfileFile(parsed.header, parsed.players) !=
          std::vector<uint8_t>(data, data + size))
    abort();
  std::vector<uint8_t> bytes = Kivo::SerializeProfileFile(parsed.header, parsed.players);
  Kivo::ParsedProfiles back = Kivo::ParseProfileFile(bytes);
  if (back.state != Kivo::ProfileFileState::kClean || back.players.size() != parsed.players.size())
    abort();
  if (std::memcmp(back.header.currentName, parsed.header.currentName,
                  Kivo::kPlayerNameBytes) != 0)
    abort();
  for (size_t i = 0; i < back.players.size(); ++i) {
    if (std::memcmp(&back.players[i], &parsed.players[i], sizeof(Kivo::PlayerRecord)) != 0)
      abort();
  }
  if (Kivo::SerializeProfileFile(back.header, back.players) != bytes) abort();
  return 0;
}
