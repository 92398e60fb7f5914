// What a replay keeps beside its demo, and where a run leaves its save files.
//
// For a demo "<name>.dmo" the recording run also leaves "<name>.profile.dat" and
// "<name>.data.dat" (the save files as the run ended; absent when the run wrote none)
// and "<name>.png" (the final frame). A played run must end with the same.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

}  // namespace Kivo::test
