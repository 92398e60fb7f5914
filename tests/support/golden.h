// Golden-image helpers for tests: PNG read/write of 32-bit ARGB pixel buffers and
// a per-channel comparison against tests/golden/<name>.png.
//
// Pixel format everywhere here: one uint32 per pixel, alpha in bits 24-31, red
// 16-23, green 8-15, blue 0-7, not premultiplied, rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kivo::test {

// Writes an 8-bit RGBA PNG. Returns false and fills *error when the file cannot be written.
bool WritePngArgb(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* error);

// Reads any PNG libpng understands into ARGB. Returns false and fills *error on failure.
bool ReadPngArgb(const std::string& path, std::vector<uint32_t>* pixels, int* width,
                 int* height, std::string* error);

// Compares `pixels` with tests/golden/<name>.png. Channels may differ by at most
// `tolerance` (0..255). On mismatch the actual image and a difference image (red where
// a pixel is out of tolerance) are written to $KIVO_TEST_OUTPUT_DIR (default
// build/test-output)/<name>.actual.png / .diff.png and the result names them.
// With KIVO_UPDATE_GOLDEN=1 in the environment the golden file is (re)written and the
// comparison passes; a missing golden file is a failure otherwise.
::testing::AssertionResult MatchesGolden(const std::string& name, const uint32_t* pixels,
                                         int width, int height, int tolerance);

}  // namespace Kivo::test
