// PakSoundFiles: SoundFiles over the engine's file layer, so samples can come out of
// the pak archive. Reads use the p-file functions; a sample inside an archive reports
// the file time stored in the archive's directory. Cache writes go to the disk.
#pragma once

#include "engine/audio/sound_files.h"

namespace Kivo {

class PakSoundFiles : public DiskSoundFiles {
 public:
  bool ReadFile(const std::string& path, std::vector<uint8_t>* out) override;
  uint64_t LastWriteTime(const std::string& path) override;
};

}  // namespace Kivo
