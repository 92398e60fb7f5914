/*
 * Builds a memory report of images. DescribeImage turns each MemoryImage, plus any texture data
 * from the optional D3D interface, into an ImageDumpRow of byte counts and flags. ImageDumpPage
 * renders the rows as an HTML table under a grand total. WriteImageDump creates the folder, writes
 * a full PNG and a small JPEG for each image, then writes the page. Index i names both a row and
 * its two files, so the page's links hold only while rows keep the order of the images.
 */
#include "engine/app/image_dump.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/display/d3d_interface.h"
#include "engine/base/atomic_file.h"
#include "engine/base/paths.h"
#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"

namespace Kivo {
namespace {

constexpr int kThumbSide = 64;  // px, the longer side of a thumbnail

// The format must take exactly one int conversion; the index is cast to int and the result is cut
// to 31 characters.
std::string Numbered(const char* format, size_t n) {
  char name[32];
  snprintf(name, sizeof(name), format, static_cast<int>(n));
  return name;
}

// Inserts a comma before each digit whose count of remaining digits is a multiple of three, e.g.
// 1234567 becomes "1,234,567".
std::string WithSeparators(int64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// An unknown format gives "", which the page shows as an empty cell.
const char* FormatName(int format) {
  switch (format) {
    case kFormatA8R8G8B8: return "A8R8G8B8";
    case kFormatA4R4G4B4: return "A4R4G4B4";
    case kFormatR5G6B5: return "R5G6B5";
    case kFormatPalette8: return "Palette8";
    default: return "";
  }
}

// The picture and its thumbnail; false when either cannot be written.
bool WritePictures(MemoryImage& image, const std::string& png, const std::string& jpg) {
  const int w = image.GetWidth(), h = image.GetHeight();
  // A size the image library rejects stops here, before any buffer is made or copied.
  if (!ImageLib::CheckImageSize(w, h)) return false;
  const uint32_t* bits = image.GetBits();
  if (bits == nullptr) return false;
  std::unique_ptr<ImageLib::Image> full = ImageLib::Image::Create(w, h);
  if (!full) return false;
  std::copy(bits, bits + static_cast<size_t>(w) * h, full->mBits.get());
  const int longer = std::max(w, h);
  // Scales so the longer side becomes at most 64 and keeps the aspect ratio: 200x100 gives 64x32,
  // 40x10 stays 40x10, and 1000x5 gives 64x0, which max raises to 1.
  const int tw = std::max(1, w * std::min(kThumbSide, longer) / longer);
  const int th = std::max(1, h * std::min(kThumbSide, longer) / longer);
  std::unique_ptr<ImageLib::Image> thumb = ImageLib::Image::Create(tw, th);
  if (!thumb) return false;
  // Nearest-neighbour sampling from the source pixels. Alpha is forced opaque because the
  // thumbnail goes to JPEG.
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      thumb->mBits[static_cast<size_t>(y) * tw + x] =
          bits[static_cast<size_t>(y * h / th) * w + x * w / tw] | 0xFF000000u;
  // If the PNG fails, the JPEG is never attempted; either failure leaves the row without a
  // picture.
  return ImageLib::WritePNGImage(png, *full) && ImageLib::WriteJPEGImage(jpg, *thumb);
}

}  // namespace

ImageDumpRow DescribeImage(const MemoryImage& image, const D3DInterface* d3d) {
  ImageDumpRow row;
  row.mWidth = image.GetWidth();
  row.mHeight = image.GetHeight();
  const int64_t pixels = static_cast<int64_t>(row.mWidth) * row.mHeight;
  // Sizes come from the dimensions, not from real allocations. A 100x50 palette image counts 1024
  // bytes of table plus 5000 index bytes, 6024 in all.
  if (image.HasBits()) row.mBitsBytes = pixels * 4;
  if (image.GetColorTable() != nullptr) row.mPaletteBytes = 256 * 4 + pixels;
  if (image.HasNativeAlphaData()) row.mSurfaceBytes = pixels * 4;
  if (d3d != nullptr) {
    // Texture bytes and format appear only when the display interface holds textures for this
    // image.
    if (const TextureData* textures = d3d->GetTextureData(&image)) {
      row.mTextureBytes = textures->mTextureBytes;
      row.mTextureFormat = FormatName(textures->mFormat);
    }
  }
  if (image.GetVolatile()) row.mFlags.push_back("Volatile");
  if (image.GetForcedMode()) row.mFlags.push_back("Forced");
  if (image.GetHasAlpha()) row.mFlags.push_back("HasAlpha");
  if (image.GetHasTrans()) row.mFlags.push_back("HasTrans");
  if (image.HasNativeAlphaData()) row.mFlags.push_back("NativeAlpha");
  if (image.HasRLAlphaData()) row.mFlags.push_back("RLAlpha");
  if (image.HasRLAdditiveData()) row.mFlags.push_back("RLAdditive");
  return row;
}

std::string ImageDumpPage(const std::vector<ImageDumpRow>& rows) {
  int64_t total = 0;
  for (const ImageDumpRow& row : rows)
    total += row.mBitsBytes + row.mPaletteBytes + row.mSurfaceBytes + row.mTextureBytes;
  std::string page =
      "<HTML><HEAD><TITLE>Image List</TITLE></HEAD><BODY>\n<P>" + std::to_string(rows.size()) +
      " images, " + WithSeparators(total) + " bytes</P>\n<TABLE BORDER=1>\n"
      "<TR><TH>Image</TH><TH>Size</TH><TH>mBits</TH><TH>Palette</TH><TH>Surface</TH>"
      "<TH>Texture</TH><TH>Flags</TH><TH>Format</TH></TR>\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImageDumpRow& row = rows[i];
    const int64_t bytes = row.mBitsBytes + row.mPaletteBytes + row.mSurfaceBytes + row.mTextureBytes;
    std::string flags;
    // Flags are joined with <BR>, so each sits on its own line in the cell.
    for (const std::string& flag : row.mFlags) flags += (flags.empty() ? "" : "<BR>") + flag;
    page += "<TR><TD>";
    // The links are relative because the pictures are written into the same folder as the page.
    page += row.mHasPicture ? "<A HREF=\"" + Numbered("img%04d.png", i) + "\"><IMG SRC=\"" +
                                  Numbered("thumb%04d.jpg", i) + "\"></A>"
                            : std::string("-");
    char size[64];
    snprintf(size, sizeof(size), "%d x %d<BR>", row.mWidth, row.mHeight);
    page += "</TD><TD>" + std::string(size) + WithSeparators(bytes) + " bytes</TD>";
    for (int64_t part : {row.mBitsBytes, row.mPaletteBytes, row.mSurfaceBytes, row.mTextureBytes})
      page += "<TD>" + WithSeparators(part) + "</TD>";
    page += "<TD>" + (flags.empty() ? std::string("&nbsp;") : flags) + "</TD><TD>" +
            (row.mTextureFormat.empty() ? std::string("&nbsp;") : row.mTextureFormat) +
            "</TD></TR>\n";
  }
  page += "</TABLE>\n</BODY></HTML>\n";
  return page;
}

bool WriteImageDump(const std::string& folder, const std::vector<MemoryImage*>& images,
                    const D3DInterface* d3d, std::string* error) {
  // When the folder cannot be made, nothing at all is written.
  if (!MakeDirectories(folder)) {
    *error = "cannot make the folder " + folder;
    return false;
  }
  std::vector<ImageDumpRow> rows;
  for (size_t i = 0; i < images.size(); ++i) {
    // Each entry in images is dereferenced, so none may be null. A picture that fails only clears
    // mHasPicture and does not stop the dump.
    ImageDumpRow row = DescribeImage(*images[i], d3d);
    row.mHasPicture = WritePictures(*images[i], folder + "/" + Numbered("img%04d.png", i),
                                    folder + "/" + Numbered("thumb%04d.jpg", i));
    rows.push_back(row);
  }
  // The page goes last, so it names only pictures whose writes were already tried; its write
  // result alone decides the return value.
  return WriteFileAtomic(folder + "/imagelist.html", ImageDumpPage(rows), AtomicWriteOptions(), error);
}

}  // namespace Kivo
