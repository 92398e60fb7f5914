// FontHost: what image fonts need from the application that loads them — file bytes
// (through the engine's file layer, so descriptors may live in the pak archive), the
// shared glyph-sheet images, and a place to show descriptor errors. The resource
// manager supplies one; tests pass a fake.
//
// Threads: called from whichever thread builds the font (main or loading thread).
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/dd_image.h"

namespace Kivo {

// A reference to an image shared between everything that loaded the same file.
using SharedImageRef = std::shared_ptr<DDImage>;

class FontHost {
 public:
  virtual ~FontHost() = default;
  // The whole file at path (engine file layer, "\" or "/"). False when it cannot be read.
  virtual bool ReadFontFile(const std::string& path, std::string* bytes) = 0;
  // The shared image loaded from path; *isNew tells whether this call loaded it (the
  // caller then palettizes it). Null when the file does not load.
  virtual SharedImageRef GetSharedImage(const std::string& path, bool* isNew) = 0;
  // Shows a descriptor error to the user (a pop-up in the game). Default: nothing.
  virtual void ReportFontError(const std::string& text) { (void)text; }
};

}  // namespace Kivo
