/*
 * Holds string helpers that accept both "\" and "/" as separators, and disk helpers that convert
 * to "/" with ToDiskPath and then call POSIX directly. ResolvePath splits both paths into segments
 * on one stack, applying "." and "..", then joins them with one separator. MakeDirectories judges
 * success by a final stat rather than by each mkdir.
 */
#include "engine/base/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

namespace Kivo {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A letter followed by ":" counts as a drive, as in "C:".
bool HasDrive(const std::string& p) {
  return p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

}  // namespace

std::string ToDiskPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Example: ("..\x", "C:\a\b") keeps prefix "C:", pushes a and b, lets ".." pop b and then adds x,
// giving "C:\a\x".
std::string ResolvePath(const std::string& relative, const std::string& dir) {
  if (HasDrive(relative) || (!relative.empty() && IsSep(relative[0]))) return relative;
  char sep = (relative.find('\\') != std::string::npos || dir.find('\\') != std::string::npos) ? '\\' : '/';
  std::string prefix;
  std::string rest = dir;
  if (HasDrive(rest)) {
    prefix = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  bool rooted = !rest.empty() && IsSep(rest[0]);
  std::vector<std::string> parts;
  // Scans up to and including size, so the segment after the last separator is handled. Empty
  // segments from doubled separators and "." are dropped.
  auto add = [&parts](const std::string& path) {
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = i;
      while (j < path.size() && !IsSep(path[j])) ++j;
      std::string part = path.substr(i, j - i);
      if (part == "..") {
        // A ".." with nothing to pop is kept in front, so ("../../x", "a") gives "../x".
        if (!parts.empty() && parts.back() != "..") parts.pop_back();
        else parts.push_back(part);
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      i = j + 1;
    }
  };
  add(rest);
  add(relative);
  std::string out = prefix;
  if (rooted) out += sep;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::string GetFileName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // dot > 0 keeps names such as ".profile" whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string RemoveTrailingSlash(const std::string& path) {
  if (!path.empty() && IsSep(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string AddTrailingSlash(const std::string& path) {
  if (path.empty() || IsSep(path.back())) return path;
  return path + "\\";
}

bool MakeDirectories(const std::string& path) {
  std::string disk = ToDiskPath(path);
  // Starting at 1 avoids mkdir("") for a leading "/". mkdir results are ignored because existing
  // folders fail with EEXIST.
  for (size_t i = 1; i < disk.size(); ++i) {
    if (disk[i] == '/') mkdir(disk.substr(0, i).c_str(), 0777);
  }
  if (!disk.empty()) mkdir(disk.c_str(), 0777);
  struct stat st;
  return stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveTree(const std::string& path) {
  std::string disk = RemoveTrailingSlash(ToDiskPath(path));
  struct stat st;
  if (lstat(disk.c_str(), &st) != 0) return false;
  // lstat reports a symbolic link as a non-directory, so the link itself is unlinked.
  if (!S_ISDIR(st.st_mode)) return unlink(disk.c_str()) == 0;
  bool ok = true;
  if (DIR* dir = opendir(disk.c_str())) {
    while (struct dirent* ent = readdir(dir)) {
      std::string name = ent->d_name;
      if (name == "." || name == "..") continue;
      // The recursive call sits before && so one failure does not skip the remaining entries.
      ok = RemoveTree(disk + "/" + name) && ok;
    }
    closedir(dir);
  } else {
    ok = false;
  }
  return rmdir(disk.c_str()) == 0 && ok;
}

uint64_t FileModificationTime(const std::string& path) {
  struct stat st;
  if (stat(ToDiskPath(path).c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  // Shifts Unix seconds to the 1601 epoch in 100 ns units. tv_sec 1 with tv_nsec 500000000 gives
  // 116444736000000000 + 10000000 + 5000000.
  return 116444736000000000ull + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

std::string RunningExecutableFolder() {
  char path[4096];
  // readlink does not add a terminator, so the string is built from its length n.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

}  // namespace Kivo
