// AppSettings: the registry primitives of the application and the engine settings kept
// with them (volumes, mute, screen mode, window position, cursors, vertical sync and the
// "InProgress" crash marker). Values live below SOFTWARE\<registry key> in a
// RegistryStore: a name "Sub\\Key\\Value" names the value "Value" in the subkey
// "Sub\\Key". With an empty registry key every read and write fails. Main thread
// (the store itself serialises its calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kivo {

class RegistryStore;

// Where registry reads go while a demo records or plays (the application's demo). A run
// that is played back reads what the recorded run read and writes nothing.
class RegistryReplay {
 public:
  virtual ~RegistryReplay() = default;
  // True while a demo plays: reads come from ReplayRead and writes are dropped.
  virtual bool IsReplaying() const = 0;
  // The recorded outcome of the next read: found (true) with its type and bytes.
  virtual bool ReplayRead(uint32_t* type, std::vector<uint8_t>* data) = 0;
  // Called after every real read with its outcome (a recording keeps it).
  virtual void RecordRead(bool found, uint32_t type, const std::vector<uint8_t>& data) = 0;
};

// The engine settings as they are saved.
struct EngineSettings {
  double mMusicVolume = 0.85;  // 0..1, stored as a truncated percentage
  double mSfxVolume = 0.85;
  bool mMuted = false;         // muted by the user (focus-loss mutes are never saved)
  bool mWindowed = true;       // the screen mode the user asked for
  int mPreferredX = -1;        // window position, px; -1 = centre
  int mPreferredY = -1;
  bool mCustomCursors = true;
  bool mWaitForVSync = false;
};

// What loading found: a value that is absent or not a DWORD stays empty.
struct StoredSettings {
  std::optional<double> mMusicVolume;  // 0..1 (the percentage clamped to 0..100)
  std::optional<double> mSfxVolume;
  std::optional<bool> mMuted;          // any non-zero value is "muted"
  std::optional<bool> mWindowed;
  std::optional<int> mPreferredX;
  std::optional<int> mPreferredY;
  std::optional<bool> mCustomCursors;
  std::optional<bool> mWaitForVSync;
  // False when the crash marker of the previous run was still set.
  std::optional<bool> mPreviousRunClean;
};

class AppSettings {
 public:
  // registryKey: the application's key string, read at every access (not owned; it
  // must outlive this object).
  explicit AppSettings(const std::string& registryKey);
  ~AppSettings();
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // The store to use (not owned; tests hand one). Without one, the per-user store of
  // the registry key is opened on first use (an unreadable file starts empty).
  void SetStore(RegistryStore* store) { mStore = store; }
  // The store in use; null while the registry key is empty.
  RegistryStore* GetStore();
  // The store for writers outside these primitives (the display's capability records):
  // null while a demo plays, so that a replayed run writes nothing; read-only, our own
  // store kept in memory (writes are seen by this run, never saved), else null.
  RegistryStore* GetWritableStore();
  // The demo's tap on every read (not owned; null = none).
  void SetReplay(RegistryReplay* replay) { mReplay = replay; }
  // Read-only: settings are read, but nothing is written (no crash marker, no save), as
  // while a demo plays. For runs that must leave the player's settings as they were.
  void SetReadOnly(bool readOnly);

  // [SECTION] Registry primitives
  bool WriteData(const std::string& name, uint32_t type, const void* data, size_t length);
  bool Read(const std::string& name, uint32_t* type, std::vector<uint8_t>* data);
  bool WriteString(const std::string& name, const std::string& text);
  bool WriteInteger(const std::string& name, int value);
  bool WriteBoolean(const std::string& name, bool flag);
  // True only for a text value (REG_SZ or REG_EXPAND_SZ; one trailing zero byte is not
  // part of the text).
  bool ReadString(const std::string& name, std::string* text);
  // True only for a REG_DWORD of 4 bytes.
  bool ReadInteger(const std::string& name, int* value);
  bool ReadBoolean(const std::string& name, bool* flag);
  void EraseValue(const std::string& name);

  // [SECTION] Engine settings
  // Reads every setting; then, when writeCrashMarker, sets "InProgress" to 1 (cleared
  // again by Save at a clean shutdown). Nothing is read or written with an empty key.
  StoredSettings Load(bool writeCrashMarker);
  // Writes every setting and clears the crash marker, in one file write. A damaged
  // settings file kept since start-up is replaced now.
  void Save(const EngineSettings& settings);

 private:
  const std::string& mRegistryKey;
  RegistryStore* mStore = nullptr;  // not owned when handed in
  std::unique_ptr<RegistryStore> mOwnedStore;
  RegistryReplay* mReplay = nullptr;  // not owned
  bool IsReplaying() const { return mReplay != nullptr && mReplay->IsReplaying(); }
  bool mReadOnly = false;  // see SetReadOnly
};

}  // namespace Kivo
