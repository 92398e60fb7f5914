// The image dump (developer key Shift+F11): for every image the application holds, a
// row in "<folder>/imagelist.html" with its size, the memory of each buffer (pixels,
// palette, display surface caches, textures), its flags and texture format, plus the
// picture "img<nnnn>.png" and a thumbnail "thumb<nnnn>.jpg" (at most 64 px a side).
//
// Main thread (the caller holds no lock; the images must stay alive during the call).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class D3DInterface;
class MemoryImage;

// What the page says about one image.
struct ImageDumpRow {
  int mWidth = 0;  // px
  int mHeight = 0;
  int64_t mBitsBytes = 0;     // 32-bit pixels
  int64_t mPaletteBytes = 0;  // colour table and indices
  int64_t mSurfaceBytes = 0;  // the display's native caches
  int64_t mTextureBytes = 0;  // 3D textures
  std::vector<std::string> mFlags;  // "Volatile", "Forced", "HasAlpha", "HasTrans",
                                    // "NativeAlpha", "RLAlpha", "RLAdditive"
  std::string mTextureFormat;       // "A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8" or ""
  bool mHasPicture = false;         // img/thumb files were written
};

// The row of `image`; `d3d` (may be null) tells its textures.
ImageDumpRow DescribeImage(const MemoryImage& image, const D3DInterface* d3d);
// The HTML page for the rows, numbered from 0 like the picture files.
std::string ImageDumpPage(const std::vector<ImageDumpRow>& rows);
// Writes the page and the pictures into `folder` (created when missing). False with
// *error when the folder or the page cannot be written; a picture that cannot be
// written only loses its files.
bool WriteImageDump(const std::string& folder, const std::vector<MemoryImage*>& images,
                    const D3DInterface* d3d, std::string* error);

}  // namespace Kivo
