// SoundFiles: the file access the sound manager needs, passed in so tests can hand a
// fake. DiskSoundFiles reads the local file system; the application can hand one that
// reads through the pak layer instead.
//
// Paths may use '\' or '/'; on disk both mean '/'. Times are 64-bit file times
// (100 ns units since 1601-01-01 UTC), 0 when the file does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/paths.h"  // ToDiskPath

namespace Kivo {

class SoundFiles {
 public:
  virtual ~SoundFiles() = default;
  // Whole file into *out. False when it cannot be opened or read.
  virtual bool ReadFile(const std::string& path, std::vector<uint8_t>* out) = 0;
  virtual uint64_t LastWriteTime(const std::string& path) = 0;
  // Creates every missing folder of `dir`. False when that fails.
  virtual bool MakeDirectories(const std::string& dir) = 0;
  // Writes a temporary file beside `path` and renames it over `path`, so a reader never
  // sees a half-written file. False (and no file left behind) on failure.
  virtual bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) = 0;
};

class DiskSoundFiles : public SoundFiles {
 public:
  bool ReadFile(const std::string& path, std::vector<uint8_t>* out) override;
  uint64_t LastWriteTime(const std::string& path) override;
  bool MakeDirectories(const std::string& dir) override;
  bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) override;
};

// $XDG_CACHE_HOME/<company>/<product>/cached/ (default ~/.cache/…), with a trailing '/';
// "" when neither XDG_CACHE_HOME nor HOME is set.
std::string DefaultSoundCacheDir(const std::string& company, const std::string& product);

}  // namespace Kivo
