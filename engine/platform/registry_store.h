// A per-user settings store with typed values under nested keys, kept in one
// text file in the format of registry exports:
//
//   Windows Registry Editor Version 5.00
//
//   [SOFTWARE\Product\Test3D]
//   "RuntimeError"="text"
//   "Is3D"=dword:00000001
//   "Blob"=hex:01,02,ff
//   "Other"=hex(7):41,00
//
// REG_SZ values hold bytes (code-page text, no terminating zero); text that
// is not plain printable ASCII is written as hex(1) so it round-trips exactly.
// Value names may contain backslashes (escaped in the file as \\).
//
// Persistence: every successful write or erase is saved at once (temporary
// file, fsync, rename, so a crash leaves the old or the new file, never half
// of one). When the file was corrupt or unreadable at Load, the store starts
// empty and does NOT touch the file until SaveNow() is called; SaveNow then
// keeps the damaged original beside it as "<file>.bad" before replacing it.
//
// Threads: all calls are serialised by an internal mutex.
// Errors: bool + GetLastError(); bad file content never throws or crashes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Kivo {

enum RegistryType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
};

class RegistryStore {
 public:
  // filePath: the backing file (created with its folders on the first save).
  // rootKey: the key that relative value names live under, e.g.
  // "SOFTWARE\\Product"; an empty root key makes every relative read and write
  // fail (the application's "no registry key" case).
  RegistryStore(std::string filePath, std::string rootKey);

  // $XDG_CONFIG_HOME/kivo/<registryKey>/user.reg, with ~/.config when the
  // variable is unset. Characters unsafe in a folder name ('/', NUL) become '_'.
  static std::string DefaultPath(const std::string& registryKey);

  // Reads the file. A missing file is an empty store (true). A corrupt or
  // unreadable file gives an empty store, false with the reason, and marks the
  // file as protected (see above).
  bool Load();
  // Writes everything now, also over a protected (corrupt) file.
  bool SaveNow();
  // True while a corrupt or unreadable file is being protected.
  bool IsProtectingDamagedFile() const;
  // Kept in memory: writes are read back by this store but the file is never written
  // (nor created), whatever saves are asked for. For runs that must leave the settings
  // file as it was but still remember what they learn while they run.
  void SetKeepInMemory(bool keep);

  // Groups several writes into one save (settings at shutdown): between
  // BeginBatch and the matching EndBatch writes stay in memory; EndBatch saves
  // once when something changed (unless a damaged file is being protected).
  // Pairs nest. EndBatch returns false when that save fails.
  void BeginBatch();
  bool EndBatch();

  // [SECTION] Relative names (the application's primitives)
  // name: "Value" or "Sub\\Key\\Value": everything before the last backslash
  // is a subkey path under the root key, the rest is the value name.
  bool WriteValue(std::string_view name, uint32_t type, const void* data, size_t length);
  bool ReadValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data);
  bool WriteString(std::string_view name, std::string_view text);     // REG_SZ
  bool WriteInteger(std::string_view name, uint32_t value);           // REG_DWORD
  // True only for a REG_DWORD of exactly 4 bytes.
  bool ReadInteger(std::string_view name, uint32_t* value);
  // True only for REG_SZ / REG_EXPAND_SZ; a trailing zero byte is dropped.
  bool ReadString(std::string_view name, std::string* text);
  bool EraseValue(std::string_view name);

  // [SECTION] Absolute keys
  // key: full key path ("SOFTWARE\\Product\\Test3D"); valueName is taken as is
  // and may itself contain backslashes. Key paths compare case-insensitively
  // (ASCII), value names too, as the registry does.
  bool Write(std::string_view key, std::string_view valueName, uint32_t type,
             const void* data, size_t length);
  bool Read(std::string_view key, std::string_view valueName, uint32_t* type,
            std::vector<uint8_t>* data);
  bool Erase(std::string_view key, std::string_view valueName);
  bool KeyExists(std::string_view key);
  // Removes a key with its values and every subkey below it.
  bool EraseKey(std::string_view key);

  const std::string& GetPath() const { return mPath; }
  const std::string& GetRootKey() const { return mRootKey; }
  std::string GetLastError() const;

  // The file text for the current contents (what SaveNow writes).
  std::string Serialize() const;
  // Replaces the contents by parsing file text; false (contents emptied) on
  // malformed text, with the line number in the error.
  bool Parse(std::string_view text);

 private:
  struct Value {
    std::string mName;  // as first written (case kept)
    uint32_t mType = REG_NONE;
    std::vector<uint8_t> mData;
  };
  struct Key {
    std::string mPath;  // as first written
    std::vector<Value> mValues;  // in insertion order
  };
  static std::string Fold(std::string_view s);
  bool SplitName(std::string_view name, std::string* key, std::string* value);
  static bool ParseText(std::string_view text, std::map<std::string, Key>* keys,
                        std::string* error);
  std::string SerializeLocked() const;
  bool SaveLocked();
  bool FailLocked(std::string reason) const;

  std::string mPath;
  std::string mRootKey;
  std::map<std::string, Key> mKeys;  // by folded path
  bool SaveIfAllowedLocked();

  bool mProtectDamaged = false;
  bool mKeepInMemory = false;  // see SetKeepInMemory
  int mBatchDepth = 0;
  bool mBatchDirty = false;
  mutable std::string mLastError;
  mutable std::mutex mMutex;
};

}  // namespace Kivo
