/*
 * Locates the game folder from the running executable's path and copies save files an older layout
 * left in the game folder into the player's folder. GameFolderCandidates builds absolute candidate
 * folders from the executable's folder, RunningExecutablePath supplies that path, and
 * FindGameFolder keeps the first candidate whose data table is readable. MigrateOldSaves is called
 * on its own: it reads each old file with a size cap, writes it atomically and reports every
 * outcome as a log line instead of failing.
 */
#include "game/gameplay/game_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/base/atomic_file.h"
#include "game/persistence/save_file.h"

namespace {

// A save file larger than this is not one the game wrote (profiles and best times are a
// few KB at most): it is left where it is.
constexpr uint64_t kMaxMigratedBytes = 16u << 20;

// lstat does not follow symbolic links, so a dangling link with a save file's name still counts as
// present.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// No doubled slash: ("/a/", "x") and ("/a", "x") both give "/a/x"; an empty folder gives the bare
// name, which is then relative to the current directory.
std::string Join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::vector<std::string> GameFolderCandidates(const std::string& exePath,
                                              const std::string& installedRelative) {
  std::vector<std::string> out;
  // Candidates are built only from an absolute executable path; a relative or empty one gives an
  // empty list.
  if (exePath.empty() || exePath.front() != '/') return out;
  const std::filesystem::path exeDir = std::filesystem::path(exePath).parent_path();
  if (!installedRelative.empty())
    out.push_back((exeDir / installedRelative).lexically_normal().string());
  // Example: "/b/bin/kivo" gives "/b/game", with lexically_normal folding the "..".
  out.push_back((exeDir / ".." / "game").lexically_normal().string());
  return out;
}

std::string FindGameFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    // Only read access to the data table is checked; the folder itself is not opened.
    if (::access(Join(folder, "data/data.dtm").c_str(), R_OK) == 0) return folder;
  }
  return std::string();
}

std::string RunningExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  // A failed read_symlink, for example without /proc, gives "".
  return error ? std::string() : path.string();
}

std::vector<std::string> MigrateOldSaves(const std::string& oldFolder,
                                         const std::string& newFolder) {
  std::vector<std::string> log;
  if (newFolder.empty()) return log;
  std::error_code same;
  // equivalent reports false and sets `same` when either path is missing, so a new folder that
  // does not exist yet falls through to copying; an empty old folder means the current directory.
  if (std::filesystem::equivalent(oldFolder.empty() ? "." : oldFolder, newFolder, same)) return log;
  // One existing file stops the whole migration, so a folder that got some files earlier is never
  // topped up.
  for (const char* name : kMigratedSaveFiles) {
    if (Exists(Join(newFolder, name))) return log;  // the player's folder is in use
  }
  for (const char* name : kMigratedSaveFiles) {
    const std::string from = Join(oldFolder, name);
    if (!Exists(from)) continue;
    std::vector<uint8_t> bytes;
    std::string error;
    // Any result but kRead, including a file over kMaxMigratedBytes, logs the error and moves on
    // to the next file.
    if (Kivo::ReadSaveFile(from, kMaxMigratedBytes, bytes, error) != Kivo::SaveReadResult::kRead) {
      log.push_back("Old save file not copied: " + error);
      continue;
    }
    const std::string to = Join(newFolder, name);
    Kivo::AtomicWriteOptions options;
    options.mCreateFolders = true;
    // Folders created for the copy are readable only by their owner.
    options.mFolderMode = 0700;
    if (!Kivo::WriteFileAtomic(to, bytes.data(), bytes.size(), options, &error)) {
      log.push_back("Old save file not copied: " + error);
      continue;
    }
    log.push_back("Copied the old save file " + from + " to " + to + " (the original stays)");
  }
  return log;
}
