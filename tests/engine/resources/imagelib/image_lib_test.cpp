// LoadImageFile: choice of decoder by extension, alpha companions, reading through a
// pak archive, and the disk writers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/pak/pak_interface.h"
#include "support/temp_dir.h"

namespace Kivo::ImageLib {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a fixture from the imagelib test-data folder; a missing file fails the test and yields an
// empty vector.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(KIVO_TEST_DATA_DIR) + "/imagelib/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Parent folders are created first, so case names with a folder part such as "v1.2/pic.png" can
  // be placed.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<Image> Decode(const std::string& fixture) {
  const Bytes bytes = Fixture(fixture);
  // The decoder follows the fixture's extension; anything other than .png, .gif or .jpg is read as
  // TGA.
  std::string ext = fixture.substr(fixture.rfind('.'));
  std::unique_ptr<Image> image = ext == ".png" ? ReadPNGImage(bytes)
                                 : ext == ".gif" ? ReadGIFImage(bytes)
                                 : ext == ".jpg" ? ReadJPEGImage(bytes)
                                                 : ReadTGAImage(bytes);
  EXPECT_NE(image, nullptr) << fixture << ": " << LastError();
  return image;
}

::testing::AssertionResult SameImage(const Image* actual, const Image* expected) {
  if (actual == nullptr) return ::testing::AssertionFailure() << "no image: " << LastError();
  if (expected == nullptr) return ::testing::AssertionFailure() << "no expected image";
  if (actual->mWidth != expected->mWidth || actual->mHeight != expected->mHeight) {
    return ::testing::AssertionFailure() << "size " << actual->mWidth << "x" << actual->mHeight
                                         << ", expected " << expected->mWidth << "x"
                                         << expected->mHeight;
  }
  // Sizes are already equal here, so the buffers are compared pixel by pixel as whole values, and
  // the first differing index is reported in hex.
  for (int i = 0; i < expected->mWidth * expected->mHeight; ++i) {
    if (actual->mBits[i] != expected->mBits[i]) {
      return ::testing::AssertionFailure() << "pixel " << i << " is 0x" << std::hex
                                           << actual->mBits[i] << ", expected 0x"
                                           << expected->mBits[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// The test takes ownership of the pointer LoadImageFile returns, so each loaded image is freed.
std::unique_ptr<Image> Load(const std::string& name, bool alpha) {
  return std::unique_ptr<Image>(LoadImageFile(name, alpha));
}

// As the cases show, with no extension TGA and JPEG are tried before PNG, and JPEG before GIF; a
// file that fails to decode passes on to the next format.
TEST(ImageLibLoader, ExtensionChoosesTheDecoderAndNoneTriesAllInOrder) {
  // Each case: files placed (name -> fixture), the name asked for, the fixture expected
  // (empty: nothing loads).
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string request;
    std::string expected;
  } cases[] = {
      {"no extension finds the PNG", {{"pic.png", "pattern_rgb8.png"}}, "pic", "pattern_rgb8.png"},
      {"no extension finds the GIF", {{"pic.gif", "grey.gif"}}, "pic", "grey.gif"},
      {"'.jpg' never tries '.png'", {{"pic.png", "pattern_rgb8.png"}}, "pic.jpg", ""},
      {"TGA comes before PNG",
       {{"pic.tga", "grey.truth.tga"}, {"pic.png", "pattern_rgb8.png"}}, "pic", "grey.truth.tga"},
      {"JPEG comes before PNG and GIF",
       {{"pic.gif", "grey.gif"}, {"pic.jpg", "gradient.jpg"}, {"pic.png", "grey8.png"}}, "pic",
       "gradient.jpg"},
      {"a file that does not decode passes to the next format",
       {{"pic.tga", "pattern_24bit.tga"}, {"pic.png", "grey8.png"}}, "pic", "grey8.png"},
      {"extension is case-insensitive", {{"pic.png", "grey8.png"}}, "pic.PNG", "grey8.png"},
      {"a dot in a directory is no extension", {{"v1.2/pic.png", "grey8.png"}}, "v1.2/pic",
       "grey8.png"},
      {"JPEG 2000 is never found", {{"pic.j2k", "gradient.jpg"}, {"pic.jp2", "gradient.jpg"}},
       "pic", ""},
      {"unknown extension", {{"pic.bmp", "grey8.png"}}, "pic.bmp", ""},
      {"missing file", {}, "pic", ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // Each case gets a fresh folder, so files from one case cannot satisfy another.
    for (const auto& [name, fixture] : c.files) WriteFile(dir.File(name), Fixture(fixture));
    std::unique_ptr<Image> image = Load(dir.File(c.request), false);
    // A failed load must both return null and leave an error text.
    if (c.expected.empty()) {
      EXPECT_EQ(image, nullptr) << c.what;
      EXPECT_FALSE(LastError().empty()) << c.what;
    } else {
      // The reference is the fixture decoded directly, so the loader must give exactly the
      // decoder's pixels.
      std::unique_ptr<Image> expected = Decode(c.expected);
      EXPECT_TRUE(SameImage(image.get(), expected.get())) << c.what;
    }
  }
}

// The main picture with its alpha replaced by the blue channel of the companion.
std::unique_ptr<Image> WithAlphaFrom(const std::string& mainFixture, const std::string& alphaFixture) {
  std::unique_ptr<Image> main = Decode(mainFixture);
  std::unique_ptr<Image> alpha = Decode(alphaFixture);
  // The low 24 colour bits are kept; the shift by 24 leaves only the companion's low byte, which
  // becomes the alpha. Both pictures must be the same size.
  for (int i = 0; i < main->mWidth * main->mHeight; ++i) {
    main->mBits[i] = (main->mBits[i] & 0xFFFFFF) | (alpha->mBits[i] << 24);
  }
  return main;
}

TEST(ImageLibLoader, AlphaCompanionInEachNameForm) {
  // The main picture is a JPEG, the companion a grey GIF of the same size.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> companions;
    std::string request;
    std::string alphaFrom;
  } cases[] = {
      {"'_' before the file name", {{"_pic.gif", "grey.gif"}}, "pic", "grey.gif"},
      {"'_' appended to the name", {{"pic_.gif", "grey.gif"}}, "pic", "grey.gif"},
      {"last character replaced by '_'", {{"pi_.gif", "grey.gif"}}, "pic", "grey.gif"},
      {"'_' before the name wins",
       {{"_pic.gif", "grey.gif"}, {"pic_.gif", "pattern.gif"}, {"pi_.gif", "pattern.gif"}}, "pic",
       "grey.gif"},
      {"appended '_' comes before the replaced character",
       {{"pic_.gif", "grey.gif"}, {"pi_.gif", "pattern.gif"}}, "pic", "grey.gif"},
      {"with an extension", {{"_pic.gif", "grey.gif"}}, "pic.gif", "grey.gif"},
      {"with an extension the companion must have it too", {{"_pic.png", "grey8.png"}}, "pic.gif",
       ""},
  };
  // By the cases, "_" before the name is tried first, then "_" appended, then the last character
  // replaced by "_"; a requested extension must also be on the companion.
  for (const auto& c : cases) {
    test::TempDir dir;
    // The main picture is always pattern.gif placed as pic.gif; only the companions differ from
    // case to case.
    WriteFile(dir.File("pic.gif"), Fixture("pattern.gif"));
    for (const auto& [name, fixture] : c.companions) WriteFile(dir.File(name), Fixture(fixture));
    // The alpha flag asks for a companion; when none matches, as in the last case, the plain main
    // picture is expected.
    std::unique_ptr<Image> image = Load(dir.File(c.request), true);
    std::unique_ptr<Image> expected =
        c.alphaFrom.empty() ? Decode("pattern.gif") : WithAlphaFrom("pattern.gif", c.alphaFrom);
    EXPECT_TRUE(SameImage(image.get(), expected.get())) << c.what;
  }
}

TEST(ImageLibLoader, JpegMainPictureTakesAlphaFromGreyGif) {
  test::TempDir dir;
  // A JPEG is written from a TGA fixture; the reference is built from loading that JPEG itself, so
  // JPEG loss does not affect the comparison.
  std::unique_ptr<Image> pattern = Decode("pattern.truth.tga");
  ASSERT_TRUE(WriteJPEGImage(dir.File("pic.jpg"), *pattern)) << LastError();
  WriteFile(dir.File("_pic.gif"), Fixture("grey.gif"));
  // Loaded without the flag to get the JPEG's own pixels, then the grey GIF's low byte is set as
  // alpha by hand.
  std::unique_ptr<Image> main = Load(dir.File("pic"), false);
  ASSERT_NE(main, nullptr) << LastError();
  std::unique_ptr<Image> grey = Decode("grey.gif");
  for (int i = 0; i < main->mWidth * main->mHeight; ++i) {
    main->mBits[i] = (main->mBits[i] & 0xFFFFFF) | (grey->mBits[i] << 24);
  }
  EXPECT_TRUE(SameImage(Load(dir.File("pic"), true).get(), main.get()));
  // Without the flag the first pixel's top byte is 0xFF, not a value from the companion.
  EXPECT_EQ(Load(dir.File("pic"), false)->mBits[0] >> 24, 0xFFu) << "companion only with the flag";
}

TEST(ImageLibLoader, CompanionOfAnotherSizeLeavesTheMainPicture) {
  test::TempDir dir;
  // The sizes differ, so the companion is ignored and the JPEG comes back exactly as decoded.
  WriteFile(dir.File("pic.jpg"), Fixture("gradient.jpg"));  // 32 x 24
  WriteFile(dir.File("_pic.gif"), Fixture("grey.gif"));     // 16 x 16
  std::unique_ptr<Image> expected = Decode("gradient.jpg");
  EXPECT_TRUE(SameImage(Load(dir.File("pic"), true).get(), expected.get()));
}

TEST(ImageLibLoader, AlphaOnlyPictureDrawsInTheCurrentAlphaColour) {
  test::TempDir dir;
  // Only the companion exists; with the flag the loader builds a picture of the current alpha
  // colour, with the grey as alpha.
  WriteFile(dir.File("_glow.gif"), Fixture("grey.gif"));
  std::unique_ptr<Image> grey = Decode("grey.gif");
  for (uint32_t color : {0xFFFFFFu, 0x336699u}) {
    SetAlphaColor(color);
    std::unique_ptr<Image> image = Load(dir.File("glow"), true);
    // The colour is reset before any ASSERT can end the test, so later tests never see a changed
    // colour.
    SetAlphaColor(0xFFFFFF);
    ASSERT_NE(image, nullptr) << LastError();
    ASSERT_EQ(image->mWidth, grey->mWidth);
    for (int i = 0; i < grey->mWidth * grey->mHeight; ++i) {
      // Each pixel is the grey value in the top byte over the 24-bit colour, e.g. grey 0x80 with
      // 0x336699 gives 0x80336699.
      ASSERT_EQ(image->mBits[i], (grey->mBits[i] << 24) | color) << "pixel " << i;
    }
  }
  EXPECT_EQ(GetAlphaColor(), 0xFFFFFFu);
  EXPECT_EQ(Load(dir.File("glow"), false), nullptr) << "without the flag there is no image";
}

// A scrambled pak archive holding the given files (names with "\" separators).
Bytes BuildArchive(const std::vector<std::pair<std::string, Bytes>>& files) {
  // The header is followed by one entry per file: a zero byte, a one-byte name length (so names
  // must stay under 256 bytes), the name, a 4-byte size and 8 zero bytes.
  Bytes plain = {0xC0, 0x4A, 0xC0, 0xBA, 0, 0, 0, 0};
  for (const auto& [name, data] : files) {
    plain.push_back(0);
    plain.push_back(static_cast<uint8_t>(name.size()));
    plain.insert(plain.end(), name.begin(), name.end());
    // The size is written low byte first: 1000 bytes gives E8 03 00 00.
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    for (int i = 0; i < 8; ++i) plain.push_back(0);
  }
  // kPakEndFlag closes the entry list; the file contents follow in entry order with no padding.
  plain.push_back(kPakEndFlag);
  for (const auto& file : files) plain.insert(plain.end(), file.second.begin(), file.second.end());
  // Every byte, the header included, is XORed with kPakScrambleKey.
  for (uint8_t& b : plain) b ^= kPakScrambleKey;
  return plain;
}

TEST(ImageLibLoader, ReadsPictureAndCompanionFromAPakArchive) {
  test::TempDir dir;
  WriteFile(dir.File("main.pak"), BuildArchive({{"images\\pic.gif", Fixture("pattern.gif")},
                                                {"images\\_pic.gif", Fixture("grey.gif")}}));
  PakInterface pak;
  // Once the archive is mounted, LoadImageFile finds these names inside it.
  ASSERT_TRUE(pak.MountArchive(dir.File("main.pak"))) << pak.GetErrorText();
  std::unique_ptr<Image> expected = WithAlphaFrom("pattern.gif", "grey.gif");
  // The archive names use '\\' and the request uses '/'; the main picture and the companion are
  // both read from the archive.
  EXPECT_TRUE(SameImage(Load("images/pic", true).get(), expected.get()));
  // Differences in case and separator still find the entry when an explicit extension is given.
  EXPECT_TRUE(SameImage(Load("Images\\PIC.gif", false).get(), Decode("pattern.gif").get()));
}

TEST(ImageLibWriters, PngFileRoundTripsAndReplacesAnOldFile) {
  test::TempDir dir;
  std::unique_ptr<Image> translucent = Decode("translucent.truth.tga");
  WriteFile(dir.File("shot.png"), Fixture("grey8.png"));
  // Writing over an existing file must replace it; the loaded result equals the translucent
  // source, alpha included.
  ASSERT_TRUE(WritePNGImage(dir.File("shot.png"), *translucent)) << LastError();
  std::unique_ptr<Image> back = Load(dir.File("shot.png"), false);
  EXPECT_TRUE(SameImage(back.get(), translucent.get()));
  // Only shot.png may remain, so no temporary file from the write may be left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
}

TEST(ImageLibWriters, UnwritablePathFailsWithoutAFile) {
  test::TempDir dir;
  std::unique_ptr<Image> pattern = Decode("pattern.truth.tga");
  const std::string missingDir = dir.File("no/such/dir/shot");
  // The writers do not create a missing parent folder; both fail, and nothing is created under the
  // temp folder.
  EXPECT_FALSE(WritePNGImage(missingDir + ".png", *pattern));
  EXPECT_FALSE(LastError().empty());
  EXPECT_FALSE(WriteJPEGImage(missingDir + ".jpg", *pattern));
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

}  // namespace
}  // namespace Kivo::ImageLib
