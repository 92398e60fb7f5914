/*
 * Keeps a settings tree in memory, mapping ASCII-lowercased key paths to keys with ordered values,
 * and persists it as registry-export text. Load reads and parses the file; any failure other than
 * a missing file marks it protected, so changes stay in memory until SaveNow, which sets the
 * original aside as ".bad" before committing the new text. Write, Erase and EraseKey save at once
 * unless a batch is open or keep-in-memory is set; the outermost EndBatch saves deferred changes.
 * Public entry points lock mMutex and helpers named Locked expect it held, so relative-name calls
 * release it before delegating.
 */
#include "engine/platform/registry_store.h"

#include "engine/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kivo {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kHeaderOld = "REGEDIT4";
// Checked after each read chunk, so Load stops at most one buffer past this size.
constexpr size_t kMaxFileBytes = 16u << 20;  // a settings file larger than this is damage

std::string Errno(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

// Bytes 0x80 and above pass, so code-page letters are allowed in names.
bool HasControlBytes(std::string_view s) {
  for (char c : s) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Only printable ASCII qualifies, so a REG_SZ holding a newline, tab, terminating zero or any byte
// above 0x7E is written in the hex(type) form, which keeps every serialized value on parseable
// lines.
bool IsPlainText(const std::vector<uint8_t>& data) {
  for (uint8_t b : data) {
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

// Escapes exactly the two characters ParseQuoted accepts as escapes, so quoted text round-trips
// byte for byte.
void AppendQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// Dropping '\r' lets files with CRLF line ends parse like LF ones.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[*pos] == '"'; accepts the escapes \\ and \".
bool ParseQuoted(std::string_view s, size_t* pos, std::string* out) {
  // On success *pos ends just past the closing quote; on failure it is untouched. An unterminated
  // string or any other escape such as \n fails.
  size_t i = *pos;
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out->clear();
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      out->push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  return false;
}

// "aa,bb,cc" (spaces allowed around items; empty for no bytes).
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>* out) {
  // Each item must be exactly two hex digits: "a,bc" fails on the comma, "aa," fails because no
  // digits follow the comma, and "0a, ff" gives {0x0a, 0xff}.
  out->clear();
  s = TrimLeft(TrimRight(s));
  if (s.empty()) return true;
  size_t i = 0;
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i + 2 > s.size()) return false;
    int hi = HexDigit(s[i]);
    int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}

// Normalises a key path: trims surrounding backslashes; false for an empty
// path, an empty component or control bytes.
bool NormalizeKey(std::string_view key, std::string* out) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.empty() || HasControlBytes(key)) return false;
  // Outer backslashes are already stripped, so a doubled backslash is the only way an empty inner
  // component can remain.
  if (key.find("\\\\") != std::string_view::npos) return false;
  out->assign(key);
  return true;
}

}  // namespace

RegistryStore::RegistryStore(std::string filePath, std::string rootKey)
    : mPath(std::move(filePath)), mRootKey(std::move(rootKey)) {}

std::string RegistryStore::DefaultPath(const std::string& registryKey) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.config";
  }
  std::string folder = registryKey;
  // Slashes and NULs become underscores so the registry key stays a single folder name; "", "."
  // and ".." get an underscore prefix so they cannot name the base or parent folder.
  for (char& c : folder) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (folder.empty() || folder == "." || folder == "..") folder = "_" + folder;
  return base + "/kivo/" + folder + "/user.reg";
}

// ASCII-only lowercasing: bytes above 0x7F are left as they are, so code-page letters in key and
// value names still compare case-sensitively.
std::string RegistryStore::Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string RegistryStore::GetLastError() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLastError;
}

// Caller holds mMutex; returning false lets callers write return FailLocked(...) directly.
bool RegistryStore::FailLocked(std::string reason) const {
  mLastError = std::move(reason);
  return false;
}

bool RegistryStore::IsProtectingDamagedFile() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mProtectDamaged;
}

// [SECTION] Load and save

void RegistryStore::BeginBatch() {
  std::lock_guard<std::mutex> lock(mMutex);
  mBatchDepth++;
}

bool RegistryStore::EndBatch() {
  std::lock_guard<std::mutex> lock(mMutex);
  // An unbalanced call asserts in debug builds and is otherwise ignored; only the outermost
  // EndBatch saves, and only if a change was deferred inside the batch.
  assert(mBatchDepth > 0 && "EndBatch without BeginBatch: pair every EndBatch with a BeginBatch");
  if (mBatchDepth > 0) mBatchDepth--;
  if (mBatchDepth > 0 || !mBatchDirty) return true;
  mBatchDirty = false;
  return SaveIfAllowedLocked();
}

// Saves after a change unless a batch is open or a damaged file is protected.
bool RegistryStore::SaveIfAllowedLocked() {
  // A deferred save reports success; any save error surfaces when EndBatch saves.
  if (mBatchDepth > 0) {
    mBatchDirty = true;
    return true;
  }
  if (mProtectDamaged) return true;  // kept in memory until SaveNow
  return SaveLocked();
}

bool RegistryStore::Load() {
  std::lock_guard<std::mutex> lock(mMutex);
  // Clearing first makes a second Load replace the tree rather than merge into it.
  mKeys.clear();
  mProtectDamaged = false;
  int fd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a fresh start: empty tree, not protected, so the first change creates the
    // file.
    if (errno == ENOENT) return true;
    // Any other failure protects the file, so automatic saves cannot overwrite something that
    // could not be read.
    mProtectDamaged = true;
    return FailLocked(Errno("cannot open settings file", mPath));
  }
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0) {
      // A read interrupted by a signal is retried rather than treated as damage.
      if (errno == EINTR) continue;
      std::string err = Errno("cannot read settings file", mPath);
      ::close(fd);
      mProtectDamaged = true;
      return FailLocked(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxFileBytes) {
      ::close(fd);
      mProtectDamaged = true;
      return FailLocked("settings file \"" + mPath + "\" is too large; left untouched");
    }
  }
  ::close(fd);
  std::string parseError;
  if (ParseText(text, &mKeys, &parseError)) return true;
  mKeys.clear();
  mProtectDamaged = true;
  return FailLocked("settings file \"" + mPath + "\" is damaged (" + parseError +
                    "); starting empty and leaving it untouched");
}

bool RegistryStore::SaveNow() {
  std::lock_guard<std::mutex> lock(mMutex);
  return SaveLocked();
}

void RegistryStore::SetKeepInMemory(bool keep) {
  std::lock_guard<std::mutex> lock(mMutex);
  mKeepInMemory = keep;
}

bool RegistryStore::SaveLocked() {
  // Keep-in-memory turns every save, SaveNow included, into a successful no-op.
  if (mKeepInMemory) return true;
  // The settings are the user's own: folders 0700, file 0600.
  AtomicWriteOptions options;
  options.mMode = 0600;
  options.mCreateFolders = true;
  options.mFolderMode = 0700;
  const std::string text = SerializeLocked();
  AtomicFileWriter writer;
  std::string error;
  // Staging precedes the rename, so a staging failure leaves the damaged original where it was.
  if (!writer.Stage(mPath, text.data(), text.size(), options, &error)) return FailLocked(error);
  if (mProtectDamaged) {
    // Keep the damaged original for the user instead of destroying it.
    std::string bad = mPath + ".bad";
    // ENOENT is tolerated because the original may have gone meanwhile; rename replaces an
    // existing ".bad" file.
    if (::rename(mPath.c_str(), bad.c_str()) != 0 && errno != ENOENT) {
      return FailLocked(Errno("cannot set aside damaged file", mPath));
    }
  }
  if (!writer.Commit(&error)) return FailLocked(error);
  // Once committed, the file on disk is this store's own, so later changes save automatically
  // again.
  mProtectDamaged = false;
  mBatchDirty = false;
  return true;
}

// [SECTION] Text format

std::string RegistryStore::Serialize() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return SerializeLocked();
}

std::string RegistryStore::SerializeLocked() const {
  // Keys come out in folded-path order from the map under their stored spelling; values keep their
  // insertion order.
  std::string out = kHeader;
  out += "\n";
  for (const auto& [folded, key] : mKeys) {
    out += "\n[";
    out += key.mPath;
    out += "]\n";
    for (const Value& v : key.mValues) {
      size_t lineStart = out.size();
      // An empty name is the key's default value, written as @.
      if (v.mName.empty()) {
        out += "@=";
      } else {
        AppendQuoted(v.mName, &out);
        out += "=";
      }
      if (v.mType == REG_SZ && IsPlainText(v.mData)) {
        AppendQuoted(std::string_view(reinterpret_cast<const char*>(v.mData.data()), v.mData.size()),
                     &out);
      } else if (v.mType == REG_DWORD && v.mData.size() == 4) {
        char num[16];
        // Little-endian: bytes 01 00 00 00 give dword:00000001.
        uint32_t d = v.mData[0] | (v.mData[1] << 8) | (v.mData[2] << 16) |
                     (uint32_t{v.mData[3]} << 24);
        std::snprintf(num, sizeof(num), "dword:%08x", d);
        out += num;
      } else {
        // Everything else, DWORDs not exactly four bytes included, goes as hex; REG_BINARY uses
        // plain "hex:", other types "hex(type):" with the type in hexadecimal.
        if (v.mType == REG_BINARY) {
          out += "hex:";
        } else {
          char num[24];
          std::snprintf(num, sizeof(num), "hex(%x):", v.mType);
          out += num;
        }
        static const char* kDigits = "0123456789abcdef";
        for (size_t i = 0; i < v.mData.size(); ++i) {
          out.push_back(kDigits[v.mData[i] >> 4]);
          out.push_back(kDigits[v.mData[i] & 15]);
          if (i + 1 < v.mData.size()) {
            out.push_back(',');
            // Long lines wrap the way registry exports do: ",\" then two blanks.
            if (out.size() - lineStart >= 76) {
              out += "\\\n  ";
              // lineStart is set two characters back so the indent counts toward the next line's
              // 76.
              lineStart = out.size() - 2;
            }
          }
        }
      }
      out += "\n";
    }
  }
  return out;
}

bool RegistryStore::Parse(std::string_view text) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string error;
  if (ParseText(text, &mKeys, &error)) return true;
  mKeys.clear();
  return FailLocked(error);
}

bool RegistryStore::ParseText(std::string_view text, std::map<std::string, Key>* out,
                              std::string* error) {
  // Parses into a local map and moves it to *out only on success, so a failed parse leaves *out
  // untouched; *error reads "line N: reason".
  std::map<std::string, Key> keys;
  auto fail = [&](size_t line, const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  // A leading UTF-8 byte-order mark is skipped.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos) return fail(1, "contains zero bytes");

  // Split into lines, keeping line numbers.
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The <= lets a text ending in a newline yield a final empty line, which is skipped as blank.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(TrimRight(text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + 1;
  }

  bool sawHeader = false;
  Key* current = nullptr;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    size_t lineNo = n + 1;
    // Blank lines and lines starting with ';' are skipped anywhere, even before the header.
    if (TrimLeft(line).empty() || line[0] == ';') continue;
    if (!sawHeader) {
      // The header must match exactly, with no leading blanks.
      if (line != kHeader && line != kHeaderOld) return fail(lineNo, "missing header");
      sawHeader = true;
      continue;
    }
    if (line[0] == '[') {
      // size < 3 rejects "[]"; "[x]" is the shortest key line.
      if (line.back() != ']' || line.size() < 3) return fail(lineNo, "bad key line");
      std::string path;
      if (!NormalizeKey(line.substr(1, line.size() - 2), &path) || path[0] == '-') {
        return fail(lineNo, "bad key name");
      }
      // Sections whose paths fold alike merge into one key, keeping the first spelling.
      Key& k = keys[Fold(path)];
      if (k.mPath.empty()) k.mPath = path;
      current = &k;
      continue;
    }
    if (current == nullptr) return fail(lineNo, "value outside a key");
    Value v;
    size_t pos = 0;
    // @ marks the default value, whose name stays empty.
    if (line[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, &pos, &v.mName) || HasControlBytes(v.mName)) {
      return fail(lineNo, "bad value name");
    }
    if (pos >= line.size() || line[pos] != '=') return fail(lineNo, "expected '='");
    ++pos;
    std::string_view data = line.substr(pos);
    if (!data.empty() && data[0] == '"') {
      std::string s;
      size_t p = 0;
      // The closing quote must end the line; anything after it fails.
      if (!ParseQuoted(data, &p, &s) || p != data.size()) return fail(lineNo, "bad text value");
      v.mType = REG_SZ;
      v.mData.assign(s.begin(), s.end());
    } else if (data.substr(0, 6) == "dword:") {
      std::string_view digits = data.substr(6);
      // At most eight hex digits, so d cannot overflow; "dword:1" gives 1.
      if (digits.empty() || digits.size() > 8) return fail(lineNo, "bad dword value");
      uint32_t d = 0;
      for (char c : digits) {
        int h = HexDigit(c);
        if (h < 0) return fail(lineNo, "bad dword value");
        d = d * 16 + static_cast<uint32_t>(h);
      }
      v.mType = REG_DWORD;
      v.mData = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8),
                 static_cast<uint8_t>(d >> 16), static_cast<uint8_t>(d >> 24)};
    } else if (data.substr(0, 3) == "hex") {
      std::string_view rest = data.substr(3);
      if (!rest.empty() && rest[0] == '(') {
        size_t close = rest.find(')');
        // Leaves one to eight type digits between the parentheses.
        if (close == std::string_view::npos || close < 2 || close > 9) {
          return fail(lineNo, "bad value type");
        }
        uint32_t type = 0;
        for (char c : rest.substr(1, close - 1)) {
          int h = HexDigit(c);
          if (h < 0) return fail(lineNo, "bad value type");
          type = type * 16 + static_cast<uint32_t>(h);
        }
        v.mType = type;
        rest = rest.substr(close + 1);
      } else {
        v.mType = REG_BINARY;
      }
      if (rest.empty() || rest[0] != ':') return fail(lineNo, "bad hex value");
      std::string joined(rest.substr(1));
      // Continuation lines: a trailing backslash joins the next line.
      while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        if (n + 1 >= lines.size()) return fail(lineNo, "unfinished hex value");
        ++n;
        joined += TrimLeft(lines[n]);
      }
      if (!ParseHexBytes(joined, &v.mData)) return fail(lineNo, "bad hex bytes");
    } else {
      return fail(lineNo, "unknown value format");
    }
    // A name repeated in one key replaces the earlier value in place, matched case-insensitively;
    // here the later spelling wins.
    std::string folded = Fold(v.mName);
    bool replaced = false;
    for (Value& old : current->mValues) {
      if (Fold(old.mName) == folded) {
        old = std::move(v);
        replaced = true;
        break;
      }
    }
    if (!replaced) current->mValues.push_back(std::move(v));
  }
  // A text of only blanks and comments fails here.
  if (!sawHeader) return fail(1, "missing header");
  *out = std::move(keys);
  return true;
}

// [SECTION] Values

bool RegistryStore::SplitName(std::string_view name, std::string* key, std::string* value) {
  // Caller holds mMutex. The last backslash splits off the value name: with root R, "Video\Width"
  // gives key R\Video and value Width; a name without one goes straight under R.
  if (mRootKey.empty()) return FailLocked("no registry key is set");
  size_t slash = name.rfind('\\');
  *key = mRootKey;
  if (slash == std::string_view::npos) {
    value->assign(name);
  } else {
    *key += "\\";
    key->append(name.substr(0, slash));
    value->assign(name.substr(slash + 1));
  }
  return true;
}

bool RegistryStore::Write(std::string_view key, std::string_view valueName, uint32_t type,
                          const void* data, size_t length) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string path;
  if (!NormalizeKey(key, &path)) return FailLocked("bad key name \"" + std::string(key) + "\"");
  if (HasControlBytes(valueName)) return FailLocked("value names cannot hold control characters");
  if (length > 0 && data == nullptr) return FailLocked("no data given for a non-empty value");
  // Every parent key exists too, as in the registry.
  for (size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1)) {
    Key& parent = mKeys[Fold(path.substr(0, p))];
    if (parent.mPath.empty()) parent.mPath = path.substr(0, p);
  }
  Key& k = mKeys[Fold(path)];
  if (k.mPath.empty()) k.mPath = path;
  Value v;
  v.mName.assign(valueName);
  v.mType = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  v.mData.assign(bytes, bytes + length);
  std::string folded = Fold(valueName);
  bool replaced = false;
  // An existing value keeps its original name spelling; only type and data change.
  for (Value& old : k.mValues) {
    if (Fold(old.mName) == folded) {
      old.mType = v.mType;
      old.mData = std::move(v.mData);
      replaced = true;
      break;
    }
  }
  if (!replaced) k.mValues.push_back(std::move(v));
  // The in-memory change stands even when the save fails.
  return SaveIfAllowedLocked();
}

bool RegistryStore::Read(std::string_view key, std::string_view valueName, uint32_t* type,
                         std::vector<uint8_t>* data) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string path;
  if (!NormalizeKey(key, &path)) return FailLocked("bad key name \"" + std::string(key) + "\"");
  auto it = mKeys.find(Fold(path));
  if (it == mKeys.end()) return FailLocked("no key \"" + path + "\"");
  std::string folded = Fold(valueName);
  for (const Value& v : it->second.mValues) {
    if (Fold(v.mName) == folded) {
      // type and data may each be null when the caller only wants the other or an existence check.
      if (type != nullptr) *type = v.mType;
      if (data != nullptr) *data = v.mData;
      return true;
    }
  }
  return FailLocked("no value \"" + std::string(valueName) + "\" in \"" + path + "\"");
}

bool RegistryStore::Erase(std::string_view key, std::string_view valueName) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string path;
  if (!NormalizeKey(key, &path)) return FailLocked("bad key name \"" + std::string(key) + "\"");
  auto it = mKeys.find(Fold(path));
  if (it == mKeys.end()) return FailLocked("no key \"" + path + "\"");
  std::string folded = Fold(valueName);
  auto& values = it->second.mValues;
  for (auto v = values.begin(); v != values.end(); ++v) {
    if (Fold(v->mName) == folded) {
      values.erase(v);
      return SaveIfAllowedLocked();
    }
  }
  return FailLocked("no value \"" + std::string(valueName) + "\" in \"" + path + "\"");
}

bool RegistryStore::KeyExists(std::string_view key) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string path;
  if (!NormalizeKey(key, &path)) return false;
  return mKeys.count(Fold(path)) != 0;
}

bool RegistryStore::EraseKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string path;
  if (!NormalizeKey(key, &path)) return FailLocked("bad key name \"" + std::string(key) + "\"");
  std::string folded = Fold(path);
  // The trailing backslash makes erasing a\b remove a\b\c but not a\bc.
  std::string prefix = folded + "\\";
  bool found = false;
  for (auto it = mKeys.begin(); it != mKeys.end();) {
    if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0) {
      it = mKeys.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  if (!found) return FailLocked("no key \"" + path + "\"");
  return SaveIfAllowedLocked();
}

// [SECTION] Relative names

bool RegistryStore::WriteValue(std::string_view name, uint32_t type, const void* data,
                               size_t length) {
  std::string key, value;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!SplitName(name, &key, &value)) return false;
  }
  return Write(key, value, type, data, length);
}

bool RegistryStore::ReadValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) {
  std::string key, value;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!SplitName(name, &key, &value)) return false;
  }
  return Read(key, value, type, data);
}

bool RegistryStore::WriteString(std::string_view name, std::string_view text) {
  return WriteValue(name, REG_SZ, text.data(), text.size());
}

bool RegistryStore::WriteInteger(std::string_view name, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteValue(name, REG_DWORD, bytes, 4);
}

bool RegistryStore::ReadInteger(std::string_view name, uint32_t* value) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (!ReadValue(name, &type, &data)) return false;
  // A hex(type) line or Write can store the DWORD type with any byte count, so length is checked
  // too.
  if (type != REG_DWORD || data.size() != 4) {
    std::lock_guard<std::mutex> lock(mMutex);
    return FailLocked("value \"" + std::string(name) + "\" is not a 4-byte DWORD");
  }
  *value = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
  return true;
}

bool RegistryStore::ReadString(std::string_view name, std::string* text) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (!ReadValue(name, &type, &data)) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    std::lock_guard<std::mutex> lock(mMutex);
    return FailLocked("value \"" + std::string(name) + "\" is not text");
  }
  // One trailing zero byte is dropped, so text stored with a terminator reads the same as without.
  if (!data.empty() && data.back() == 0) data.pop_back();
  text->assign(data.begin(), data.end());
  return true;
}

bool RegistryStore::EraseValue(std::string_view name) {
  std::string key, value;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!SplitName(name, &key, &value)) return false;
  }
  return Erase(key, value);
}

}  // namespace Kivo
