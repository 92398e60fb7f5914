/*
 * Converts between PlayerRecord structs and the file form: a 28-byte header followed by 68-byte
 * little-endian records. Each repair made while reading is listed in problems. PlayerProfiles
 * keeps the list plus the index of the current player. ReadProfiles resets all state, reads the
 * bytes through ReadSaveFile, runs ParseProfileFile and then turns the header's current name into
 * an index. WriteProfiles serializes the list and replaces the file through WriteSaveFile.
 * CreatePlayer, DeletePlayer and SelectPlayer keep mCurrent and mHeader.currentName in step. A
 * damaged or foreign file sets mKeepOldOnWrite, so the next successful write keeps the old file.
 */
#include "game/persistence/player_profiles.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/persistence/save_file.h"

namespace Kivo {
namespace {

// Volumes for a new player, also used in place of a stored volume that is NaN or infinite.
constexpr float kNewMusicVolume = 0.5f;
constexpr float kNewSoundVolume = 0.7f;

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
// Reinterprets the four bytes as a float's bit pattern without conversion, so any pattern can come
// out, NaN and infinities included.
float GetF32(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
void PutF32(uint8_t* p, float v) { PutU32(p, std::bit_cast<uint32_t>(v)); }

// The name as stored: at most 19 bytes, cut at an embedded zero.
std::string_view StoredName(std::string_view text) {
  // Creation, lookup and storage all go through this cut, so a 25-byte name entered twice matches
  // itself.
  text = text.substr(0, std::min(text.find('\0'), kMaxPlayerNameLength));
  return text;
}

void SetNameField(char (&field)[kPlayerNameBytes], std::string_view text) {
  text = StoredName(text);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), text.size());
}

std::string_view NameField(const char (&field)[kPlayerNameBytes]) {
  return std::string_view(field, strnlen(field, kPlayerNameBytes - 1));
}

// Copies a stored name field; false when it had no terminator (it is then cut to 19 bytes).
bool ReadNameField(const uint8_t* p, char (&field)[kPlayerNameBytes]) {
  std::memcpy(field, p, kPlayerNameBytes);
  // Bytes after the terminator are kept as they are, so a clean file writes back unchanged.
  if (std::memchr(field, 0, kPlayerNameBytes) != nullptr) return true;
  field[kPlayerNameBytes - 1] = '\0';
  return false;
}

std::string Quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

// A volume the audio code can use: finite and in 0…1.
bool FixVolume(float& v, float fallback) {
  // NaN or infinity takes the fallback; a finite value is clamped, so 1.5 becomes 1.0 and returns
  // true, while 0.3 stays and returns false.
  if (!std::isfinite(v)) {
    v = fallback;
    return true;
  }
  float c = std::clamp(v, 0.0f, 1.0f);
  if (c == v) return false;
  v = c;
  return true;
}

bool FixIndex(int32_t& v) {
  // Only negative values are repaired here; upper bounds depend on the game's map and are left to
  // ClampProgress.
  if (v >= 0) return false;
  v = 0;
  return true;
}

PlayerRecord DecodeRecord(const uint8_t* p, size_t index, std::vector<std::string>& problems) {
  PlayerRecord r{};
  // Players are numbered from 1 in messages; once the name is read, `who` reads for example:
  // player 3 "Ann".
  std::string who = "player " + std::to_string(index + 1);
  if (!ReadNameField(p, r.name)) {
    problems.push_back(who + ": name without terminating zero, cut to " +
                       Quoted(r.Name()));
  }
  who += ' ';
  who += Quoted(r.Name());
  // Display flags and reserved bytes are copied unchecked, so EncodeRecord writes them back as
  // they were.
  r.fullScreen = p[20];
  r.customCursor = p[21];
  r.reserved0[0] = p[22];
  r.reserved0[1] = p[23];
  r.musicVolume = GetF32(p + 24);
  r.soundVolume = GetF32(p + 28);
  r.location = GetI32(p + 32);
  r.reachedLocation = GetI32(p + 36);
  r.level = GetI32(p + 40);
  r.reachedLevel = GetI32(p + 44);
  std::memcpy(r.reserved1, p + 48, sizeof r.reserved1);
  if (FixVolume(r.musicVolume, kNewMusicVolume)) {
    problems.push_back(who + ": music volume out of 0…1, set to " +
                       std::to_string(r.musicVolume));
  }
  if (FixVolume(r.soundVolume, kNewSoundVolume)) {
    problems.push_back(who + ": sound volume out of 0…1, set to " +
                       std::to_string(r.soundVolume));
  }
  bool negative = FixIndex(r.location);
  // The call stands before ||, so every field is fixed even after an earlier one was negative; one
  // message covers all four.
  negative = FixIndex(r.reachedLocation) || negative;
  negative = FixIndex(r.level) || negative;
  negative = FixIndex(r.reachedLevel) || negative;
  if (negative) problems.push_back(who + ": negative location or level, set to 0");
  return r;
}

void EncodeRecord(const PlayerRecord& r, uint8_t* p) {
  // Copies the whole 20-byte field, bytes after the terminator included, at the same offsets
  // DecodeRecord reads.
  std::memcpy(p, r.name, kPlayerNameBytes);
  p[20] = r.fullScreen;
  p[21] = r.customCursor;
  p[22] = r.reserved0[0];
  p[23] = r.reserved0[1];
  PutF32(p + 24, r.musicVolume);
  PutF32(p + 28, r.soundVolume);
  PutI32(p + 32, r.location);
  PutI32(p + 36, r.reachedLocation);
  PutI32(p + 40, r.level);
  PutI32(p + 44, r.reachedLevel);
  std::memcpy(p + 48, r.reserved1, sizeof r.reserved1);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

}  // namespace

std::string_view PlayerRecord::Name() const { return NameField(name); }
void PlayerRecord::SetName(std::string_view text) { SetNameField(name, text); }
std::string_view ProfileHeader::CurrentName() const { return NameField(currentName); }
void ProfileHeader::SetCurrentName(std::string_view text) { SetNameField(currentName, text); }

ParsedProfiles ParseProfileFile(std::span<const uint8_t> bytes) {
  ParsedProfiles out;
  // Set before the early returns, so even an empty or short file yields record size 68.
  out.header.recordSize = static_cast<int32_t>(kPlayerRecordSize);
  if (bytes.empty()) {
    out.state = ProfileFileState::kEmpty;
    return out;
  }
  if (bytes.size() < kProfileHeaderSize) {
    out.state = ProfileFileState::kDamaged;
    out.problems.push_back("only " + std::to_string(bytes.size()) +
                           " bytes, shorter than the 28-byte header; no players read");
    return out;
  }
  const uint8_t* p = bytes.data();
  int32_t count = GetI32(p);
  bool currentTerminated = ReadNameField(p + 4, out.header.currentName);
  int32_t recordSize = GetI32(p + 24);
  // A wrong record size stops parsing before the count is used; the foreign size stays in the
  // header for the caller.
  if (recordSize != static_cast<int32_t>(kPlayerRecordSize)) {
    out.state = ProfileFileState::kForeign;
    out.header.recordSize = recordSize;
    out.problems.push_back("records of " + std::to_string(recordSize) +
                           " bytes instead of 68: not a profile file of this game; no players "
                           "read");
    return out;
  }
  if (!currentTerminated) {
    out.problems.push_back("current player name without terminating zero, cut to " +
                           Quoted(out.header.CurrentName()));
  }
  // Records are counted from the bytes present, so the header's count can never make the loop read
  // past the end: 232 bytes hold (232 − 28) / 68 = 3 records.
  size_t complete = (bytes.size() - kProfileHeaderSize) / kPlayerRecordSize;
  size_t take = complete;
  if (count < 0) {
    out.problems.push_back("negative player count " + std::to_string(count) + "; read the " +
                           std::to_string(complete) + " complete records that follow");
  } else if (static_cast<size_t>(count) > complete) {
    out.problems.push_back("the header announces " + std::to_string(count) +
                           " players but only " + std::to_string(complete) +
                           " complete records follow (file cut short); those were read");
  } else {
    // With 232 bytes and a count of 2, two players are read and the 68 remaining bytes are
    // reported.
    take = static_cast<size_t>(count);
    size_t expected = kProfileHeaderSize + take * kPlayerRecordSize;
    if (bytes.size() > expected) {
      out.problems.push_back(std::to_string(bytes.size() - expected) +
                             " bytes after the last of the " + std::to_string(take) +
                             " players; ignored");
    }
  }
  // The cap applies after the count checks, so no more than kMaxPlayers records are decoded,
  // whatever the file size.
  if (take > kMaxPlayers) {
    out.problems.push_back("more than " + std::to_string(kMaxPlayers) +
                           " players; the rest were not read");
    take = kMaxPlayers;
  }
  out.players.reserve(take);
  for (size_t i = 0; i < take; ++i) {
    out.players.push_back(
        DecodeRecord(p + kProfileHeaderSize + i * kPlayerRecordSize, i, out.problems));
  }
  out.header.playerCount = static_cast<int32_t>(out.players.size());
  // A repair in any record or in the header marks the file damaged, even though every player was
  // kept.
  out.state = out.problems.empty() ? ProfileFileState::kClean : ProfileFileState::kDamaged;
  return out;
}

std::vector<uint8_t> SerializeProfileFile(const ProfileHeader& header,
                                          std::span<const PlayerRecord> players) {
  assert(players.size() <= kMaxPlayers && "a profile list never grows beyond kMaxPlayers");
  std::vector<uint8_t> bytes(kProfileHeaderSize + players.size() * kPlayerRecordSize);
  uint8_t* p = bytes.data();
  // Count and record size come from the list and constants, not from `header`, so a stale header
  // count is never written.
  PutI32(p, static_cast<int32_t>(players.size()));
  std::memcpy(p + 4, header.currentName, kPlayerNameBytes);
  PutI32(p + 24, static_cast<int32_t>(kPlayerRecordSize));
  for (size_t i = 0; i < players.size(); ++i) {
    EncodeRecord(players[i], p + kProfileHeaderSize + i * kPlayerRecordSize);
  }
  return bytes;
}

PlayerProfiles::PlayerProfiles() { mHeader.recordSize = static_cast<int32_t>(kPlayerRecordSize); }

bool PlayerProfiles::ReadProfiles(const std::string& fileName) {
  mFileName = fileName;
  mPlayers.clear();
  mCurrent.reset();
  // Resetting the whole header drops the previous current name and count before anything is read.
  mHeader = ProfileHeader{};
  mHeader.recordSize = static_cast<int32_t>(kPlayerRecordSize);
  mKeepOldOnWrite = false;
  mMessage.clear();

  std::vector<uint8_t> bytes;
  std::string error;
  switch (ReadSaveFile(fileName, kMaxProfileFileBytes, bytes, error)) {
    case SaveReadResult::kMissing:
      mState = ProfileFileState::kMissing;
      return false;
    case SaveReadResult::kTooLarge:
    case SaveReadResult::kUnreadable:
      mState = ProfileFileState::kUnreadable;
      mKeepOldOnWrite = true;
      mMessage = "profile file: " + error + "; starting without players, the file will be "
                 "kept as \"" + fileName + ".bad\" when profiles are saved";
      return false;
    case SaveReadResult::kRead:
      break;
  }

  ParsedProfiles parsed = ParseProfileFile(bytes);
  mState = parsed.state;
  mPlayers = std::move(parsed.players);
  mHeader = parsed.header;
  // Forced back to 68 even after a foreign file, so the next write uses this game's format.
  mHeader.recordSize = static_cast<int32_t>(kPlayerRecordSize);
  if (mState == ProfileFileState::kForeign || mState == ProfileFileState::kDamaged) {
    mKeepOldOnWrite = true;
    mMessage = "profile file \"" + fileName + "\": " + Join(parsed.problems) +
               "; the file will be kept as \"" + fileName + ".bad\" when profiles are saved";
  }
  // With no players there is no current player, even when the header names one.
  if (mPlayers.empty()) return false;

  mCurrent = FindPlayer(mHeader.CurrentName());
  if (!mCurrent) {
    // The stored name should always match; the first player is the sound fallback.
    mCurrent = 0;
    std::string note = "profile file \"" + fileName + "\": current player " +
                       Quoted(mHeader.CurrentName()) + " is not in the file; " +
                       Quoted(mPlayers[0].Name()) + " is current";
    mMessage = mMessage.empty() ? note : mMessage + "; " + note;
    // The header then names the first player, so the next write stores a name that matches.
    mHeader.SetCurrentName(mPlayers[0].Name());
  }
  return true;
}

bool PlayerProfiles::WriteProfiles() {
  mHeader.recordSize = static_cast<int32_t>(kPlayerRecordSize);
  mHeader.playerCount = static_cast<int32_t>(mPlayers.size());
  std::string keptAs;
  std::string error;
  if (!WriteSaveFile(mFileName, SerializeProfileFile(mHeader, mPlayers), mKeepOldOnWrite,
                     keptAs, error)) {
    mMessage = "profiles not saved: " + error;
    return false;
  }
  mMessage = keptAs.empty() ? std::string()
                            : "the damaged profile file was kept as \"" + keptAs + "\"";
  mKeepOldOnWrite = false;
  return true;
}

bool PlayerProfiles::CreatePlayer(std::string_view name, bool fullScreen, bool customCursor) {
  // Cut before the duplicate check, so two names that share their first 19 bytes count as the same
  // player.
  name = StoredName(name);
  if (FindPlayer(name)) return false;
  if (mPlayers.size() >= kMaxPlayers) return false;
  PlayerRecord r{};
  r.SetName(name);
  r.fullScreen = fullScreen ? 1 : 0;
  r.customCursor = customCursor ? 1 : 0;
  r.musicVolume = kNewMusicVolume;
  r.soundVolume = kNewSoundVolume;
  mPlayers.push_back(r);
  mHeader.playerCount = static_cast<int32_t>(mPlayers.size());
  mHeader.SetCurrentName(name);
  mCurrent = mPlayers.size() - 1;
  return true;
}

bool PlayerProfiles::DeletePlayer(std::string_view name) {
  std::optional<size_t> at = FindPlayer(name);
  if (!at) return false;
  size_t i = *at;
  std::optional<size_t> next;  // the new current player, as a position after removal
  // Deleting B from A, B, C makes A current; deleting A makes B current, now at position 0;
  // deleting the only player leaves none.
  if (i > 0) {
    next = i - 1;
  } else if (mPlayers.size() > 1) {
    next = 0;  // the player after the first moves up to position 0
  }
  mPlayers.erase(mPlayers.begin() + static_cast<std::ptrdiff_t>(i));
  mHeader.playerCount = static_cast<int32_t>(mPlayers.size());
  mCurrent = next;
  if (next) mHeader.SetCurrentName(mPlayers[*next].Name());
  return true;
}

void PlayerProfiles::SelectPlayer(std::string_view name) {
  // A name that matches nobody leaves mCurrent on the previous player while the header already
  // names the new one; a later ReadProfiles then falls back to the first player.
  if (std::optional<size_t> at = FindPlayer(name)) mCurrent = at;
  mHeader.SetCurrentName(name);
}

std::optional<size_t> PlayerProfiles::FindPlayer(std::string_view name) const {
  name = StoredName(name);
  for (size_t i = 0; i < mPlayers.size(); ++i) {
    // The first match wins; CreatePlayer refuses a name already present, so it adds no second
    // match.
    if (mPlayers[i].Name() == name) return i;
  }
  return std::nullopt;
}

PlayerRecord* PlayerProfiles::CurrentPlayer() {
  // mCurrent is a position, so the returned pointer goes stale when the vector reallocates or
  // shrinks.
  return mCurrent ? &mPlayers[*mCurrent] : nullptr;
}

const PlayerRecord* PlayerProfiles::CurrentPlayer() const {
  return mCurrent ? &mPlayers[*mCurrent] : nullptr;
}

bool PlayerProfiles::ClampProgress(std::span<const int> levelsPerLocation) {
  const int32_t lastLocation =
      levelsPerLocation.empty() ? 0 : static_cast<int32_t>(levelsPerLocation.size() - 1);
  auto lastLevel = [&](int32_t location) -> int32_t {
    if (levelsPerLocation.empty()) return 0;
    // The location passed here has already been clamped to lastLocation, so the index lies inside
    // the span; a location with 0 levels gives 0 through max.
    return std::max(0, levelsPerLocation[static_cast<size_t>(location)] - 1);
  };
  bool changed = false;
  auto clamp = [&changed](int32_t& v, int32_t hi) {
    int32_t c = std::clamp(v, int32_t{0}, hi);
    if (c != v) changed = true;
    v = c;
  };
  for (PlayerRecord& r : mPlayers) {
    // Each location is clamped before its level, because the level's bound depends on the clamped
    // location: with levels {3, 5}, location 4 and level 9 become location 1 and level 4.
    clamp(r.location, lastLocation);
    clamp(r.reachedLocation, lastLocation);
    clamp(r.level, lastLevel(r.location));
    clamp(r.reachedLevel, lastLevel(r.reachedLocation));
  }
  return changed;
}

void PlayerProfiles::Clear() {
  mPlayers.clear();
  mCurrent.reset();
  // Only the count is reset to match the empty list; currentName and mFileName stay as they were.
  mHeader.playerCount = 0;
}

}  // namespace Kivo
