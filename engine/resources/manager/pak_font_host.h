// PakFontHost: the FontHost the resource manager gives image fonts — descriptor bytes
// through the pak file layer, glyph sheets through the manager's image loader. The
// last descriptor error shown is kept for the caller (the game shows it in its error
// box; tools print it).
#pragma once

#include <string>

#include "engine/graphics/fonts/font_host.h"
#include "engine/resources/manager/resource_image_loader.h"

namespace Kivo {

class PakInterfaceBase;

class PakFontHost : public FontHost {
 public:
  // images: not owned, may be null (then no sheet loads); pak: not owned, null = the
  // process file layer.
  PakFontHost(ResourceImageLoader* images, PakInterfaceBase* pak) : mImages(images), mPak(pak) {}

  bool ReadFontFile(const std::string& path, std::string* bytes) override;
  SharedImageRef GetSharedImage(const std::string& path, bool* isNew) override;
  void ReportFontError(const std::string& text) override { mLastError = text; }

  const std::string& GetLastError() const { return mLastError; }

 private:
  ResourceImageLoader* mImages;
  PakInterfaceBase* mPak;
  std::string mLastError;
};

}  // namespace Kivo
