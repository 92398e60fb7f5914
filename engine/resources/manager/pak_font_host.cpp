/*
 * Supplies image fonts with descriptor bytes read through the pak layer, using the given interface
 * or else the process-wide pak functions. Glyph sheets come from the image loader's shared cache.
 */
#include "engine/resources/manager/pak_font_host.h"

#include "engine/resources/pak/pak_interface.h"

namespace Kivo {

bool PakFontHost::ReadFontFile(const std::string& path, std::string* bytes) {
  // Cleared first so a failed open leaves the output empty.
  bytes->clear();
  PakFile* file = mPak ? mPak->PakOpen(path.c_str(), "rb") : pak_open(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  for (;;) {
    size_t n = mPak ? mPak->PakRead(buffer, 1, sizeof buffer, file)
                    : pak_read(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    bytes->append(buffer, n);
  }
  if (mPak)
    mPak->PakClose(file);
  else
    pak_close(file);
  return true;
}

SharedImageRef PakFontHost::GetSharedImage(const std::string& path, bool* isNew) {
  return mImages ? mImages->AcquireSharedImage(path, "", isNew) : nullptr;
}

}  // namespace Kivo
