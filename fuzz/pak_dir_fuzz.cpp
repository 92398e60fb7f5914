// Mounts arbitrary bytes as a pak archive, then reads and searches whatever the
// directory reader accepted. Every entry must lie inside the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/resources/pak/pak_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kivo-pak-fuzz-" + std::to_string(getpid()) + ".pak";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  Kivo::PakInterface pak;
  if (pak.MountArchive(path)) {
    char buf[256];
    char line[16];
    for (const auto& [key, rec] : pak.Records()) {
      if (rec->start + rec->size > size) abort();  // the reader let an entry escape the file
      Kivo::PakFile* file = pak.PakOpen(key.c_str(), "rb");
      if (file == nullptr) abort();
      while (pak.PakRead(buf, 3, sizeof buf / 3, file) > 0) {
      }
      pak.PakSeek(file, -5, SEEK_END);
      while (pak.PakGetLine(line, sizeof line, file) != nullptr) {
      }
      pak.PakClose(file);
    }
    Kivo::PakFindData fd;
    Kivo::PakFindHandle h = pak.FindFirstFile("/nonexistent-kivo-dir/*", &fd);
    while (h != Kivo::kPakInvalidFind && pak.FindNextFile(h, &fd)) {
    }
    pak.FindClose(h);
  }
  return 0;
}
