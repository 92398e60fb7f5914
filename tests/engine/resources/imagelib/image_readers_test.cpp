// The in-memory readers and encoders of the image library, against fixtures made by an
// independent encoder (tests/data/imagelib/make_fixtures.py) and hand-built files.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/resources/imagelib/image_lib.h"

namespace Kivo::ImageLib {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole fixture under KIVO_TEST_DATA_DIR/imagelib/ as raw bytes. A missing file records
// a non-fatal failure and yields an empty buffer, so the reader under test still runs, on empty
// input.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(KIVO_TEST_DATA_DIR) + "/imagelib/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reference pixels, stored as top-left 32-bit TGA files.
std::unique_ptr<Image> Truth(const std::string& name) {
  // Reference images are read with the same TGA reader these tests check, so a broken TGA path
  // shows up as failures here. On failure a non-fatal expectation is recorded and null is
  // returned.
  std::unique_ptr<Image> image = ReadTGAImage(Fixture(name + ".truth.tga"));
  EXPECT_NE(image, nullptr) << name << ": " << LastError();
  return image;
}

// Takes the 8-bit channel at the given shift from both words and returns the absolute difference.
// For example, a=0xFF102030, b=0xFF10202A and shift 0 give |0x30-0x2A| = 6.
int ChannelDiff(uint32_t a, uint32_t b, int shift) {
  return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// Same size, every channel within tolerance. Where the expected alpha is 0 only alpha is
// compared unless exactTransparent is set (then the whole word must match).
::testing::AssertionResult SamePixels(const Image* actual, const Image* expected, int tolerance,
                                      bool exactTransparent = true) {
  // The readers return null on failure, so the reader's own error text is attached to the failure
  // message.
  if (actual == nullptr) return ::testing::AssertionFailure() << "no image: " << LastError();
  if (actual->mWidth != expected->mWidth || actual->mHeight != expected->mHeight) {
    return ::testing::AssertionFailure() << "size " << actual->mWidth << "x" << actual->mHeight
                                         << ", expected " << expected->mWidth << "x"
                                         << expected->mHeight;
  }
  for (int y = 0; y < expected->mHeight; ++y) {
    for (int x = 0; x < expected->mWidth; ++x) {
      // Row-major index. The size_t cast comes before the multiply so the product is not formed in
      // int.
      size_t i = static_cast<size_t>(y) * expected->mWidth + x;
      uint32_t got = actual->mBits[i], want = expected->mBits[i];
      bool ok;
      // Three cases follow. An expected transparent pixel with exactTransparent off only needs a
      // got alpha of 0. With exactTransparent on it must match the whole word. An opaque or partly
      // transparent pixel is compared channel by channel.
      if ((want >> 24) == 0 && !exactTransparent) {
        ok = (got >> 24) == 0;
      } else if ((want >> 24) == 0) {
        ok = got == want;
      } else {
        // Shifts 0, 8, 16 and 24 are B, G, R and A of an ARGB word. With tolerance 6, got
        // 0xFF868080 against want 0xFF808080 passes (0x86-0x80 = 6); 0xFF878080 fails.
        ok = ChannelDiff(got, want, 0) <= tolerance && ChannelDiff(got, want, 8) <= tolerance &&
             ChannelDiff(got, want, 16) <= tolerance && ChannelDiff(got, want, 24) <= tolerance;
      }
      // Only the first mismatching pixel is reported, in row-major order, with both words in hex.
      if (!ok) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << std::hex
                                             << got << ", expected 0x" << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// [TGA]
Bytes TgaHeader(uint8_t idLength, uint8_t type, uint16_t width, uint16_t height, uint8_t bpp,
                uint8_t descriptor) {
  // Builds the 18-byte TGA header: ID length, colour-map type 0, image type, nine zero bytes of
  // colour-map spec and origin, then little-endian width and height, bits per pixel and the
  // descriptor byte. Descriptor 40 (0x28) sets the top-left origin bit 0x20 plus 8 alpha bits.
  return {idLength, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), bpp, descriptor};
}

TEST(ImageLibTga, CopiesBgraBytesAsArgbWords) {
  // Type 2 is uncompressed true-colour: a 2x2 image at 32 bits per pixel with a top-left origin.
  Bytes file = TgaHeader(0, 2, 2, 2, 32, 40);
  const Bytes pixels = {0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14,
                        0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0xFF};
  file.insert(file.end(), pixels.begin(), pixels.end());
  std::unique_ptr<Image> image = ReadTGAImage(file);
  ASSERT_NE(image, nullptr) << LastError();
  EXPECT_EQ(image->mWidth, 2);
  EXPECT_EQ(image->mHeight, 2);
  // File bytes are B, G, R, A, so 01 02 03 04 read as a little-endian word give A=04, R=03, G=02,
  // B=01, which is 0x04030201.
  EXPECT_EQ(image->mBits[0], 0x04030201u);
  EXPECT_EQ(image->mBits[1], 0x14131211u);
  EXPECT_EQ(image->mBits[2], 0x24232221u);
  EXPECT_EQ(image->mBits[3], 0xFF333231u);
}

TEST(ImageLibTga, SkipsTheImageIdField) {
  // ID length 5: the five ID bytes sit between the header and the single pixel.
  Bytes file = TgaHeader(5, 2, 1, 1, 32, 40);
  const Bytes rest = {'h', 'e', 'l', 'l', 'o', 0x10, 0x20, 0x30, 0x40};
  file.insert(file.end(), rest.begin(), rest.end());
  std::unique_ptr<Image> image = ReadTGAImage(file);
  ASSERT_NE(image, nullptr) << LastError();
  EXPECT_EQ(image->mBits[0], 0x40302010u) << "pixels start after the 5-byte ID";
}

TEST(ImageLibTga, RejectsEveryOtherVariantAndDamagedFiles) {
  // Descriptor 8 keeps the alpha bits but clears the top-left bit, which gives a bottom-left
  // origin.
  Bytes bottomLeft = TgaHeader(0, 2, 1, 1, 32, 8);
  bottomLeft.resize(bottomLeft.size() + 4);
  Bytes truncated = TgaHeader(0, 2, 4, 4, 32, 40);
  // A 4x4 image at 4 bytes per pixel needs 64 bytes; 63 are supplied.
  truncated.resize(truncated.size() + 4 * 16 - 1);
  Bytes zeroWidth = TgaHeader(0, 2, 0, 4, 32, 40);
  // An ID length of 200 runs past the 4 pixel bytes that follow.
  Bytes idPastEnd = TgaHeader(200, 2, 1, 1, 32, 40);
  idPastEnd.resize(idPastEnd.size() + 4);
  Bytes header = TgaHeader(0, 2, 1, 1, 32, 40);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"24-bit", Fixture("pattern_24bit.tga")},
      {"run-length encoded", Fixture("pattern_rle.tga")},
      {"bottom-left origin", bottomLeft},
      {"pixel data one byte short", truncated},
      {"zero width", zeroWidth},
      {"ID field longer than the file", idPastEnd},
      {"header cut short", Bytes(header.begin(), header.begin() + 17)},
      {"empty", Bytes()},
  };
  // Each rejection must both return null and leave a non-empty LastError.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTGAImage(c.file), nullptr) << c.what;
    EXPECT_FALSE(LastError().empty()) << c.what;
  }
}

// [GIF]
// A GIF89a of the given indices, coded with root codes only (a valid LZW stream that
// any decoder must follow through table growth and width changes).
struct GifSpec {
  // Four by two pixels by default, matching the eight default indices.
  int width = 4, height = 2;
  // One palette index per pixel, in the order rows are stored. For interlaced images the caller
  // supplies that stored order.
  std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
  Bytes globalPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};  // black, red, green, blue
  // When non-empty, this palette is written after the image descriptor, which sets its local-table
  // flag.
  Bytes localPalette;  // empty: none
  // Copied verbatim between the global palette and the image separator.
  Bytes extensions;    // raw bytes before the image descriptor
  // Only sets bit 0x40 in the descriptor; BuildGif does not reorder the indices.
  bool interlaced = false;
  // Written as the LZW minimum code size. The clear code is 1 << minCodeSize and the end code is
  // one above it.
  int minCodeSize = 2;
};

// Returns the GIF size field n whose table of 2 << n entries of 3 bytes holds the palette. For 12
// bytes, n=0 gives 6 bytes (too few), so n=1, a 4-entry table. An empty palette gives 0.
int PaletteBits(size_t bytes) {
  int bits = 0;
  while ((2u << bits) * 3 < bytes) ++bits;
  return bits;
}

// Emits, in order: the signature, the logical screen descriptor, an optional global table, the raw
// extensions, a full-size image descriptor at 0,0, an optional local table, the code size, the LZW
// sub-blocks, a zero block and the trailer.
Bytes BuildGif(const GifSpec& spec) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  auto u16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(spec.width);
  u16(spec.height);
  auto palette = [&](const Bytes& p) {
    Bytes padded = p;
    // Pads the palette with zero (black) entries up to the power-of-two size declared in the
    // flags.
    padded.resize(static_cast<size_t>(2 << PaletteBits(p.size())) * 3);
    out.insert(out.end(), padded.begin(), padded.end());
  };
  // Bit 7 is the global-table flag and the low 3 bits hold its size. Colour resolution and sort
  // are left 0; the next two bytes are background index and aspect ratio.
  out.push_back(spec.globalPalette.empty() ? 0 : 0x80 | PaletteBits(spec.globalPalette.size()));
  out.push_back(0);
  out.push_back(0);
  if (!spec.globalPalette.empty()) palette(spec.globalPalette);
  out.insert(out.end(), spec.extensions.begin(), spec.extensions.end());
  out.push_back(',');
  u16(0);
  u16(0);
  u16(spec.width);
  u16(spec.height);
  // In the image descriptor, 0x40 is the interlace flag and 0x80 is the local-table flag.
  uint8_t flags = spec.interlaced ? 0x40 : 0;
  if (!spec.localPalette.empty()) flags |= 0x80 | PaletteBits(spec.localPalette.size());
  out.push_back(flags);
  if (!spec.localPalette.empty()) palette(spec.localPalette);
  out.push_back(static_cast<uint8_t>(spec.minCodeSize));

  Bytes data;
  uint32_t bits = 0;
  int count = 0;
  const int clear = 1 << spec.minCodeSize;
  // The first codes are minCodeSize+1 bits wide. The first free table slot is just past the clear
  // and end codes.
  int width = spec.minCodeSize + 1, next = clear + 2;
  bool first = true;
  // Packs each code least-significant bit first and flushes whole bytes as they fill. With width
  // 3, clear 4 then index 0 then index 1 give bits 0x44 after 9 bits, so 0x44 is written and 1 bit
  // stays pending.
  auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  // Streams start with a clear code so the decoder begins from a fresh table.
  emit(clear);
  for (uint8_t index : spec.indices) {
    // Near the 12-bit table limit a clear code is sent and the encoder's copy of the decoder state
    // is reset, so codes never need more than 12 bits.
    if (next >= 4094) {
      emit(clear);
      width = spec.minCodeSize + 1;
      next = clear + 2;
      first = true;
    }
    emit(index);
    // `next` tracks the decoder, which adds one entry per code except the first after a clear.
    // Width grows when `next` reaches 1 << width. With code size 2, next starts at 6: the second
    // index makes 7 and the third makes 8, which equals 1<<3, so codes widen to 4 bits.
    if (!first && ++next == (1 << width) && width < 12) ++width;
    first = false;
  }
  emit(clear + 1);
  // Flushes the last partial byte, whose high bits are zero.
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  // Image data is split into sub-blocks of at most 255 bytes, each preceded by its length byte.
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  // A zero-length block ends the image data, and ';' is the trailer.
  out.push_back(0);
  out.push_back(';');
  return out;
}

TEST(ImageLibGif, MatchesReferencePixels) {
  const struct {
    const char* file;
    const char* truth;
  } cases[] = {
      {"pattern.gif", "pattern"},
      {"pattern_interlaced.gif", "pattern"},     // four-pass row order
      {"grey.gif", "grey"},
      {"noise.gif", "noise"},                    // table fills, clear codes, 12-bit codes
      {"noise_deferred_clear.gif", "noise"},     // full table kept without a clear code
      {"transparent_interlaced.gif", "transparent"},  // transparent index -> 0x00000000
  };
  for (const auto& c : cases) {
    std::unique_ptr<Image> truth = Truth(c.truth);
    // Tolerance 0 and the default exactTransparent: decoded words must equal the reference
    // exactly, including the 0x00000000 of transparent pixels.
    EXPECT_TRUE(SamePixels(ReadGIFImage(Fixture(c.file)).get(), truth.get(), 0)) << c.file;
  }
}

TEST(ImageLibGif, HandBuiltVariants) {
  GifSpec plain;
  const uint32_t black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

  GifSpec transparent = plain;
  // Graphic control: flags bit 0 set, delay, transparent index 2; then a comment and an
  // application extension that are skipped.
  transparent.extensions = {'!', 0xF9, 4, 0x01, 0, 0, 2, 0,
                            '!', 0xFE, 3, 'a', 'b', 'c', 0,
                            '!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                            3, 1, 0, 0, 0};
  // The same graphic-control block with flag bit 0 clear, so index 2 must still decode as green.
  GifSpec transparencyOff = plain;
  transparencyOff.extensions = {'!', 0xF9, 4, 0x00, 0, 0, 2, 0};
  GifSpec local = plain;
  // Reversed, the local table reads blue, green, red, black, and it takes precedence over the
  // global table for this image.
  local.localPalette = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};  // reversed
  GifSpec interlaced = plain;
  interlaced.width = 1;
  interlaced.height = 5;
  // Interlaced rows are stored in the order 0 (pass 1), 4 (pass 2), 2 (pass 3), then 1 and 3 (pass
  // 4). So row 0 is black, row 4 red, row 2 green, row 1 blue and row 3 red, which gives the
  // expected list top to bottom.
  interlaced.indices = {0, 1, 2, 3, 1};  // stored rows 0, 4, 2, 1, 3
  interlaced.interlaced = true;
  GifSpec outOfPalette = plain;
  // Code size 3 makes 7 a literal code (clear is 8). The padded table has only 4 entries, and the
  // reader is expected to give black.
  outOfPalette.indices = {7, 7, 7, 7, 0, 0, 0, 0};  // the 4-entry palette has no index 7
  outOfPalette.minCodeSize = 3;
  GifSpec wide;  // 300 x 20 forces code widths up to 12 bits and clear codes
  wide.width = 300;
  wide.height = 20;
  wide.indices.clear();
  // 6000 indices fill 300x20. Every root code adds a table entry, so the width climbs to 12 bits
  // and BuildGif has to emit a second clear code partway through.
  for (int i = 0; i < 6000; ++i) wide.indices.push_back(static_cast<uint8_t>(i % 4));

  const struct {
    const char* what;
    GifSpec spec;
    std::vector<uint32_t> expected;  // empty: checked below
  } cases[] = {
      {"plain", plain, {black, red, green, blue, blue, green, red, black}},
      {"transparent index", transparent, {black, red, 0, blue, blue, 0, red, black}},
      {"transparency flag clear", transparencyOff, {black, red, green, blue, blue, green, red, black}},
      {"local palette", local, {blue, green, red, black, black, red, green, blue}},
      {"interlaced", interlaced, {black, blue, green, red, red}},
      {"index beyond the palette", outOfPalette, {black, black, black, black, black, black, black, black}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Image> image = ReadGIFImage(BuildGif(c.spec));
    ASSERT_NE(image, nullptr) << c.what << ": " << LastError();
    ASSERT_EQ(image->mWidth, c.spec.width) << c.what;
    ASSERT_EQ(image->mHeight, c.spec.height) << c.what;
    // Copies only the first expected.size() words; every case lists all its pixels.
    std::vector<uint32_t> got(image->mBits.get(), image->mBits.get() + c.expected.size());
    EXPECT_EQ(got, c.expected) << c.what;
  }
  std::unique_ptr<Image> image = ReadGIFImage(BuildGif(wide));
  ASSERT_NE(image, nullptr) << LastError();
  const uint32_t colors[4] = {black, red, green, blue};
  // ASSERT stops at the first bad pixel instead of reporting thousands.
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(image->mBits[i], colors[i % 4]) << "pixel " << i;
}

TEST(ImageLibGif, RejectsDamagedAndUnsupportedFiles) {
  const Bytes noise = Fixture("noise.gif");
  Bytes badSignature = BuildGif({});
  // Changes the version in the signature from "89a" to "90a".
  badSignature[3] = '9';
  badSignature[4] = '0';
  GifSpec zero;
  zero.width = 0;
  zero.indices.clear();
  GifSpec bigCodeSize;
  bigCodeSize.minCodeSize = 12;
  // 64,000,000 pixels are declared but only eight indices are coded, so the data runs out long
  // before the image is filled.
  GifSpec tooLarge;  // declares 8000 x 8000 px (within the size limit) with eight pixels of data
  tooLarge.width = 8000;
  tooLarge.height = 8000;
  Bytes trailerFirst = BuildGif({});
  // The first 25 bytes: the 13-byte header plus logical screen descriptor, and the 12-byte global
  // table.
  Bytes headerOnly(trailerFirst.begin(), trailerFirst.begin() + 13 + 12);
  Bytes withTrailer = headerOnly;
  withTrailer.push_back(';');
  Bytes unknownBlock = headerOnly;
  // 'x' is none of the block introducers ',', '!' or ';'.
  unknownBlock.push_back('x');
  // Image data whose first code after the clear is an undefined table entry (7 with
  // code size 2: clear 4, end 5, next free 6).
  Bytes badCode = headerOnly;
  // Separator, left 0, top 0, width 2, height 1, flags 0, code size 2, one 2-byte sub-block, a
  // zero terminator and the trailer. 0x3C packs the 3-bit clear code 4 and then the 3-bit code 7.
  const Bytes descriptor = {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, (4 | (7 << 3)), 0, 0, ';'};
  badCode.insert(badCode.end(), descriptor.begin(), descriptor.end());

  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"truncated in the image data", Bytes(noise.begin(), noise.begin() + noise.size() / 2)},
      {"truncated in the header", Bytes(noise.begin(), noise.begin() + 10)},
      {"wrong signature", badSignature},
      {"zero width", BuildGif(zero)},
      {"LZW code size above 11", BuildGif(bigCodeSize)},
      {"size the data cannot fill", BuildGif(tooLarge)},
      {"trailer before any image", withTrailer},
      {"end of file before any image", headerOnly},
      {"unknown block", unknownBlock},
      {"undefined LZW code", badCode},
      {"empty", Bytes()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadGIFImage(c.file), nullptr) << c.what;
    EXPECT_FALSE(LastError().empty()) << c.what;
  }
}

// [PNG]
TEST(ImageLibPng, EveryColourTypeArrivesAsArgb) {
  // exactTransparent is false for the translucent and transparent references, so fully transparent
  // pixels there are checked only for alpha 0.
  const struct {
    const char* file;
    const char* truth;
    bool exactTransparent;
  } cases[] = {
      {"pattern_rgb8.png", "pattern", true},
      {"pattern_palette.png", "pattern", true},
      {"pattern_rgb16.png", "pattern", true},       // 16 bits reduced to 8
      {"pattern_adam7.png", "pattern", true},       // interlaced
      {"translucent_rgba8.png", "translucent", false},
      {"translucent_rgba16.png", "translucent", false},
      {"grey8.png", "grey", true},                  // grey copied into R, G and B
      {"grey16.png", "grey", true},
      {"grey_alpha.png", "grey_alpha", false},
      {"transparent_palette.png", "transparent", false},  // tRNS becomes alpha
  };
  for (const auto& c : cases) {
    std::unique_ptr<Image> truth = Truth(c.truth);
    // Every colour type must match the 8-bit ARGB reference exactly.
    EXPECT_TRUE(SamePixels(ReadPNGImage(Fixture(c.file)).get(), truth.get(), 0, c.exactTransparent))
        << c.file;
  }
}

// Writes v big-endian (PNG byte order) into four bytes starting at `at`.
void PutU32BE(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(ImageLibPng, RejectsDamagedFilesWithoutCrashing) {
  const Bytes good = Fixture("pattern_rgb8.png");
  Bytes badCrc = good;
  // XOR flips four bits of one byte. The stored chunk CRC no longer matches, so the reader has to
  // detect the damage.
  badCrc[good.size() / 2] ^= 0x55;  // inside the image data
  // A valid IHDR (CRC recomputed) declaring 100000 x 100000 px.
  Bytes huge = good;
  // After the 8-byte signature, 4-byte length and "IHDR" at 12, width sits at 16 and height at 20.
  PutU32BE(huge, 16, 100000);
  PutU32BE(huge, 20, 100000);
  // The CRC covers the chunk type plus 13 data bytes (17 bytes from offset 12) and sits at
  // 16+13=29. Recomputing it means only the size can cause rejection.
  PutU32BE(huge, 29, static_cast<uint32_t>(crc32(0, huge.data() + 12, 17)));
  Bytes badSignature = good;
  // The second signature byte should be 'P'.
  badSignature[1] = 'Q';
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"corrupt image data", badCrc},
      {"absurd size", huge},
      {"wrong signature", badSignature},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadPNGImage(c.file), nullptr) << c.what;
    EXPECT_FALSE(LastError().empty()) << c.what;
  }
}

// [JPEG]
TEST(ImageLibJpeg, ColourAndProgressiveFilesDecodeOpaque) {
  // JPEG is lossy, so each channel may differ from the reference by up to 6.
  std::unique_ptr<Image> truth = Truth("gradient");
  for (const char* file : {"gradient.jpg", "gradient_progressive.jpg"}) {
    EXPECT_TRUE(SamePixels(ReadJPEGImage(Fixture(file)).get(), truth.get(), 6)) << file;
  }
}

TEST(ImageLibJpeg, GreyFileGivesEqualOpaqueChannels) {
  std::unique_ptr<Image> truth = Truth("gradient_grey");
  std::unique_ptr<Image> image = ReadJPEGImage(Fixture("gradient_grey.jpg"));
  ASSERT_TRUE(SamePixels(image.get(), truth.get(), 6));
  // The grey decode must have R=G=B equal to the low byte and alpha 0xFF for every pixel.
  for (int i = 0; i < image->mWidth * image->mHeight; ++i) {
    uint32_t grey = image->mBits[i] & 0xFF;
    ASSERT_EQ(image->mBits[i], 0xFF000000u | grey << 16 | grey << 8 | grey) << "pixel " << i;
  }
}

TEST(ImageLibJpeg, RejectsDamagedAndUnsupportedFiles) {
  const Bytes good = Fixture("gradient.jpg");
  Bytes garbage = {0xFF, 0xD8, 0xFF};
  // SOI, then a lone 0xFF, then bytes i*7 taken modulo 256 that form no valid segment.
  for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<uint8_t>(i * 7));
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"truncated in the scan", Bytes(good.begin(), good.begin() + good.size() * 3 / 4)},
      {"truncated in the header", Bytes(good.begin(), good.begin() + 40)},
      {"CMYK", Fixture("gradient_cmyk.jpg")},
      {"garbage after the start marker", garbage},
      {"not a JPEG", Fixture("pattern.gif")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadJPEGImage(c.file), nullptr) << c.what;
    EXPECT_FALSE(LastError().empty()) << c.what;
  }
}

// [Encoders]
TEST(ImageLibEncoders, PngRoundTripKeepsEveryChannel) {
  std::unique_ptr<Image> truth = Truth("translucent");
  std::string bytes;
  ASSERT_TRUE(EncodePNGImage(*truth, &bytes)) << LastError();
  // IHDR: 8 bits, colour type 6 (RGBA), no interlace.
  ASSERT_GT(bytes.size(), 29u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 8);
  EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 6);
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 0);
  Bytes file(bytes.begin(), bytes.end());
  // Compares alpha-0 pixels on alpha alone, since the RGB under a fully transparent pixel may
  // differ after the round trip.
  EXPECT_TRUE(SamePixels(ReadPNGImage(file).get(), truth.get(), 0, false));
}

TEST(ImageLibEncoders, JpegRoundTripIsCloseAndOpaque) {
  std::unique_ptr<Image> truth = Truth("gradient");
  // Clearing bit 31 leaves every input alpha below 0x80, so an encoder that kept alpha would not
  // decode to opaque.
  for (int i = 0; i < truth->mWidth * truth->mHeight; ++i) truth->mBits[i] &= 0x7FFFFFFF;
  std::string bytes;
  ASSERT_TRUE(EncodeJPEGImage(*truth, 95, &bytes)) << LastError();
  std::unique_ptr<Image> decoded = ReadJPEGImage(Bytes(bytes.begin(), bytes.end()));
  // The reference is made opaque again, because the decoded JPEG is expected to carry alpha 0xFF
  // with colour within 8.
  for (int i = 0; i < truth->mWidth * truth->mHeight; ++i) truth->mBits[i] |= 0xFF000000;
  EXPECT_TRUE(SamePixels(decoded.get(), truth.get(), 8)) << "alpha is dropped, colour kept";
}

}  // namespace
}  // namespace Kivo::ImageLib
