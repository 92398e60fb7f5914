/*
 * Implements the string and path helpers declared in common.h. Number parsing is done by hand
 * against a fixed grammar rather than with the C library's parsers, path resolution splits both
 * inputs into components and rebuilds them, and the helpers that touch the disk pass names through
 * DiskPath so either separator works before calling POSIX directly. File times are returned in the
 * 100 ns units counted from 1601 that archives store.
 */
#include "engine/resources/pak/common.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Kivo {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool HasDrive(const std::string& p) {
  return p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Disk calls need '/', so backslashes in archive-style names are turned into it.
std::string DiskPath(std::string p) {
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

}  // namespace

std::string FormatString(const char* format, ...) {
  constexpr size_t kMax = 1000000;
  std::vector<char> buf(160);
  for (;;) {
    // The argument list is started again on each pass because vsnprintf consumes it.
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf returns the full length needed without the terminator; example: 300 characters do
    // not fit in 160 and do fit after doubling to 320.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    // At the cap, the cut text vsnprintf already wrote is returned without its terminator.
    if (buf.size() >= kMax) return std::string(buf.data(), buf.size() - 1);
    buf.resize(std::min(buf.size() * 2, kMax));
  }
}

bool StringToDouble(const std::string& text, double* out) {
  *out = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  double value = 0;
  bool digits = false;
  for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  // Trailing text or no digit at all fails: "5." and ".5" pass, while ".", "+1" and "1e3" fail.
  if (i != text.size() || !digits) return false;
  *out = negative ? -value : value;
  return true;
}

bool StringToInt(const std::string& text, int* out) {
  *out = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Unsigned 32-bit accumulation wraps instead of overflowing, and negation is done as 0u - value,
  // so "-0x10" gives -16.
  uint32_t value = 0;
  bool digits = false;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    for (i += 2; i < text.size(); ++i) {
      char c = text[i];
      int d = isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')              ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')              ? c - 'A' + 10
                                                    : -1;
      if (d < 0) return false;
      value = value * 16 + static_cast<uint32_t>(d);
      digits = true;
    }
  } else {
    for (; i < text.size(); ++i) {
      if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      digits = true;
    }
  }
  if (!digits) return false;
  *out = static_cast<int>(negative ? 0u - value : value);
  return true;
}

std::string FormatThousands(int64_t n) {
  // Negating in unsigned arithmetic keeps the lowest int64_t value representable as a magnitude.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: for 1234567
    // that is before indexes 1 and 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

int FindNoCase(const std::string& text, const std::string& what) {
  if (what.size() > text.size()) return -1;
  // Tries every start position in turn; an empty what matches at 0.
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && tolower(static_cast<unsigned char>(text[i + k])) ==
                                  tolower(static_cast<unsigned char>(what[k]))) {
      ++k;
    }
    if (k == what.size()) return static_cast<int>(i);
  }
  return -1;
}

std::string ResolvePath(const std::string& relative, const std::string& dir) {
  if (HasDrive(relative) || (!relative.empty() && IsSep(relative[0]))) return relative;
  char sep = (relative.find('\\') != std::string::npos || dir.find('\\') != std::string::npos) ? '\\' : '/';
  std::string prefix;
  std::string rest = dir;
  // A drive prefix such as "C:" is split off and reattached unchanged, so ".." can never remove
  // it.
  if (HasDrive(rest)) {
    prefix = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  bool rooted = !rest.empty() && IsSep(rest[0]);
  std::vector<std::string> parts;
  auto add = [&parts](const std::string& path) {
    size_t i = 0;
    // Running up to i == path.size() lets the text after the last separator become a part; empty
    // and "." parts are dropped, so doubled separators vanish.
    while (i <= path.size()) {
      size_t j = i;
      while (j < path.size() && !IsSep(path[j])) ++j;
      std::string part = path.substr(i, j - i);
      if (part == "..") {
        // ".." removes the previous part, or is kept when there is none to remove, so ("../../x",
        // "a") resolves to "../x".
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
  // Example: ("../img/a.png", "C:\game\data") keeps "C:", is rooted, uses '\' and gives
  // "C:\game\img\a.png".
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
  // dot > 0 keeps names that start with a dot whole, so ".cfg" stays ".cfg".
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
  std::string disk = DiskPath(path);
  // Each ancestor is created in order, starting after position 0 so a leading "/" is not tried as
  // an empty name; mkdir errors such as an existing directory are ignored and only the final stat
  // decides the result.
  for (size_t i = 1; i < disk.size(); ++i) {
    if (disk[i] == '/') mkdir(disk.substr(0, i).c_str(), 0777);
  }
  if (!disk.empty()) mkdir(disk.c_str(), 0777);
  struct stat st;
  return stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveTree(const std::string& path) {
  std::string disk = RemoveTrailingSlash(DiskPath(path));
  struct stat st;
  // lstat describes a link itself, so a link is unlinked rather than descended into.
  if (lstat(disk.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(disk.c_str()) == 0;
  bool ok = true;
  if (DIR* dir = opendir(disk.c_str())) {
    while (struct dirent* ent = readdir(dir)) {
      std::string name = ent->d_name;
      if (name == "." || name == "..") continue;
      // Recursion goes on after a failure so as much as possible is removed; ok records whether
      // any removal failed.
      ok = RemoveTree(disk + "/" + name) && ok;
    }
    closedir(dir);
  } else {
    ok = false;
  }
  // rmdir is attempted even after a child failed, and false is returned either way.
  return rmdir(disk.c_str()) == 0 && ok;
}

uint64_t FileModificationTime(const std::string& path) {
  struct stat st;
  if (stat(DiskPath(path).c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  // Seconds since 1970 are scaled to 100 ns and shifted by the 1601-to-1970 offset; a time before
  // 1970 reads as 0.
  return 116444736000000000ull + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

}  // namespace Kivo
