// Linked into every test executable: before any test runs, the per-user folders (data,
// config, cache) point into the build tree, so no test reads or writes a real player's
// saves, settings or caches. Tests that check these folders set their own values.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateHome {
  PrivateHome() {
    const std::string home = std::string(KIVO_BINARY_DIR) + "/test-home";
    const char* const folders[][2] = {
        {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}};
    for (const auto& [variable, sub] : folders) {
      const std::string path = home + "/" + sub;
      std::error_code error;
      std::filesystem::create_directories(path, error);
      setenv(variable, path.c_str(), 1);
    }
  }
};

const PrivateHome gPrivateHome;

}  // namespace
