// What a replay keeps beside its demo, and where a run leaves its save files.
//
// For a demo "<name>.dmo" the recording run also leaves "<name>.profile.dat" and
// "<name>.data.dat" (the save files as the run ended; absent when the run wrote none)
// and "<name>.png" (the final frame). A played run must end with the same. A run that
// did not begin with a first start also keeps the save it began with,
// "<name>.start.profile.dat", which goes into the game folder before it is played.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace Kivo::test {

inline constexpr const char* kReplaySaveFiles[] = {"profile.dat", "data.dat"};

// The bytes of a file, or nothing when it does not exist.
inline std::optional<std::string> ReadReplayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The save file `name` of a run: in its game folder (the working directory the game
// ran in), else anywhere below its data home ($XDG_DATA_HOME/<company>/<product>/).
// Empty when the run wrote none.
inline std::filesystem::path FindSaveFile(const std::filesystem::path& gameDir,
                                          const std::filesystem::path& dataHome,
                                          const std::string& name) {
  namespace fs = std::filesystem;
  if (fs::exists(gameDir / name)) return gameDir / name;
  std::error_code error;
  if (fs::exists(dataHome, error))
    for (const auto& entry : fs::recursive_directory_iterator(dataHome, error))
      if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
  return {};
}

// Points HOME and the XDG folders (config, data, cache, state, runtime) at folders below
// `home`, made here, so that a game run touches nothing of the user's. For this process
// and the children it starts afterwards.
inline void UsePrivateHome(const std::filesystem::path& home) {
  const std::pair<const char*, const char*> folders[] = {
      {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},  {"XDG_CACHE_HOME", "cache"},
      {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "run"}};
  setenv("HOME", home.c_str(), 1);
  for (const auto& [variable, sub] : folders) {
    std::filesystem::create_directories(home / sub);
    setenv(variable, (home / sub).c_str(), 1);
  }
}

}  // namespace Kivo::test
