/*
 * Reads sound files through the pak layer and takes a file time from the archive's directory
 * record. When there is no record or its time is 0, the time comes from the disk file instead.
 */
#include "engine/audio/pak_sound_files.h"

#include <cstdio>

#include "engine/base/paths.h"
#include "engine/resources/pak/pak_interface.h"

namespace Kivo {

bool PakSoundFiles::ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  PakFile* f = pak_open(path.c_str(), "rb");
  if (!f) return false;
  // The size comes from seeking to the end. A failed seek or a negative tell leaves ok false, so
  // *out is never resized.
  bool ok = pak_seek(f, 0, SEEK_END) == 0;
  const long size = ok ? pak_tell(f) : -1;
  ok = size >= 0 && pak_seek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = pak_read(out->data(), 1, out->size(), f) == out->size();
  }
  pak_close(f);
  return ok;
}

uint64_t PakSoundFiles::LastWriteTime(const std::string& path) {
  if (PakFile* f = pak_open(path.c_str(), "rb")) {
    const uint64_t time = f->record ? f->record->fileTime : 0;
    pak_close(f);
    if (time != 0) return time;
  }
  return FileModificationTime(path);
}

}  // namespace Kivo
