/*
 * Converts between 32-bit ARGB pixel buffers and PNG files with libpng, and compares a rendered
 * buffer with a stored reference image. WritePngArgb encodes line by line through libpng's
 * low-level writer, while ReadPngArgb uses libpng's simplified reader, which turns any PNG layout
 * into the same word format. MatchesGolden uses both. When KIVO_UPDATE_GOLDEN is "1" it rewrites
 * the reference. Otherwise it reads the reference and compares the two buffers channel by channel.
 * On failure it writes the actual image and a difference image into the output folder and names
 * both in its message.
 */
#include "support/golden.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace Kivo::test {
namespace {

// Closes the FILE when the owning unique_ptr is destroyed, so every early return in WritePngArgb
// releases it. A null pointer is skipped.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Uses KIVO_TEST_OUTPUT_DIR only when it is set and non-empty, and falls back to test-output in
// the build tree otherwise. A failure to create the folder is ignored here, so it shows up later
// as a failed write into it.
std::string OutputDir() {
  const char* env = std::getenv("KIVO_TEST_OUTPUT_DIR");
  std::string dir = env && *env ? env : std::string(KIVO_BINARY_DIR) + "/test-output";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

bool WritePngArgb(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* error) {
  // Rejects zero or negative sizes before fopen, so no empty file is left behind.
  if (width <= 0 || height <= 0) {
    if (error) *error = "empty image";
    return false;
  }
  FilePtr file(fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  // If the write struct cannot be made, png is null, info stays null too, and the same cleanup
  // branch handles both cases.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "libpng init failed";
    return false;
  }
  // Holds one RGBA output line of 4 bytes per pixel and is reused for every line.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  // libpng reports write errors by jumping back here. The branch frees the libpng structures, and
  // the FilePtr closes the file on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "libpng write error";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Splits each ARGB word into bytes in PNG's R, G, B, A order. For example, 0x80FF2010
      // becomes FF 20 10 80.
      uint32_t p = src[x];
      row[x * 4 + 0] = (p >> 16) & 0xFF;
      row[x * 4 + 1] = (p >> 8) & 0xFF;
      row[x * 4 + 2] = p & 0xFF;
      row[x * 4 + 3] = p >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadPngArgb(const std::string& path, std::vector<uint32_t>* pixels, int* width,
                 int* height, std::string* error) {
  // The simplified API needs a zeroed struct with its version set before the file is opened.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = std::string("cannot read ") + path + ": " + image.message;
    return false;
  }
  // The format is set after begin_read has parsed the header, so finish_read converts whatever
  // colour type the file has into this layout.
  image.format = PNG_FORMAT_BGRA;  // little-endian words read as 0xAARRGGBB
  // Allocates one word per pixel. A row stride of 0 in finish_read means tightly packed rows,
  // which matches the no-padding layout. *width and *height change only on success.
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    if (error) *error = std::string("cannot decode ") + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint32_t* pixels,
                                         int width, int height, int tolerance) {
  // The name may contain '/', so the reference can sit in a subfolder of tests/golden. That is why
  // update mode creates the parent folders.
  const std::string goldenPath = std::string(KIVO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  std::string error;
  const char* update = std::getenv("KIVO_UPDATE_GOLDEN");
  // Only the exact value "1" switches to update mode. That mode writes the reference and passes
  // without any comparison.
  if (update && std::string(update) == "1") {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path(), ec);
    if (!WritePngArgb(goldenPath, pixels, width, height, &error))
      return ::testing::AssertionFailure() << "could not update golden: " << error;
    return ::testing::AssertionSuccess();
  }
  const std::string dir = OutputDir();
  // Slashes become underscores so all output files lie flat in one folder. For example,
  // "menu/main" gives menu_main.actual.png.
  std::string flat = name;
  for (char& c : flat)
    if (c == '/') c = '_';
  const std::string actualPath = dir + "/" + flat + ".actual.png";
  std::vector<uint32_t> expected;
  int ew = 0, eh = 0;
  // With no readable reference, the actual image is still written so it can be inspected or
  // accepted.
  if (!ReadPngArgb(goldenPath, &expected, &ew, &eh, &error)) {
    WritePngArgb(actualPath, pixels, width, height, nullptr);
    return ::testing::AssertionFailure()
           << "golden image missing or unreadable (" << error << "); actual written to "
           << actualPath << " (run with KIVO_UPDATE_GOLDEN=1 to accept it)";
  }
  if (ew != width || eh != height) {
    WritePngArgb(actualPath, pixels, width, height, nullptr);
    return ::testing::AssertionFailure() << "size differs: got " << width << "x" << height
                                         << ", expected " << ew << "x" << eh;
  }
  std::vector<uint32_t> diff(expected.size(), 0xFF000000u);
  size_t bad = 0;
  int worst = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t i = static_cast<size_t>(y) * width + x;
      uint32_t a = pixels[i], e = expected[i];
      int d = 0;
      // A pixel's distance is the largest absolute difference over its four channels, alpha
      // included. For example, 0xFF102030 against 0xFF122030 gives d = 2.
      for (int shift = 0; shift < 32; shift += 8) {
        int ca = (a >> shift) & 0xFF, ce = (e >> shift) & 0xFF;
        d = std::max(d, std::abs(ca - ce));
      }
      worst = std::max(worst, d);
      // An out-of-tolerance pixel is painted opaque red in the difference image. The first such
      // pixel in row order is kept for the message.
      if (d > tolerance) {
        if (bad == 0) {
          firstX = x;
          firstY = y;
        }
        ++bad;
        diff[i] = 0xFFFF0000u;
      } else {
        // A matching pixel shows the expected colour at a quarter brightness, each channel shifted
        // right by 2, so the red stands out. For example, 0xFFC08040 becomes 0xFF302010.
        diff[i] = 0xFF000000u | ((e >> 2) & 0x003F3F3Fu);
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  const std::string diffPath = dir + "/" + flat + ".diff.png";
  WritePngArgb(actualPath, pixels, width, height, nullptr);
  WritePngArgb(diffPath, diff.data(), width, height, nullptr);
  char firstPixels[64];
  // firstX and firstY are set here because bad > 0.
  size_t fi = static_cast<size_t>(firstY) * width + firstX;
  snprintf(firstPixels, sizeof firstPixels, "got %08X expected %08X", pixels[fi], expected[fi]);
  return ::testing::AssertionFailure()
         << bad << " pixel(s) differ by more than " << tolerance << " (worst " << worst
         << "), first at (" << firstX << "," << firstY << "): " << firstPixels << "; see "
         << actualPath << " and " << diffPath;
}

}  // namespace Kivo::test
