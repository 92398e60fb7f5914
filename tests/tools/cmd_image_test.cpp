// End-to-end runs of the built `kivo-tool image decode`, and the hand-over of decoded
// pixels to a MemoryImage.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/memory_image.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/memory_image_copy.h"
#include "support/temp_dir.h"

namespace Kivo::ImageLib {
namespace {

// The tool path and the data folder come from build-time macros; kData ends in a slash so file
// names are appended directly.
const std::string kTool = KIVO_BINARY_DIR "/bin/kivo-tool";
const std::string kData = KIVO_TEST_DATA_DIR "/imagelib/";

// Exit status of kivo-tool with the given (already quoted) arguments; output dropped.
int Tool(const std::string& args) {
  // Both output streams go to /dev/null, so only the exit status is seen. A run ended by a signal
  // gives -1, which matches none of the expected codes.
  int raw = system((kTool + " image decode " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ImageToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests skip rather than fail when the tool binary is not built or not executable.
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "build the kivo-tool target first: " << kTool;
  }
  test::TempDir mDir;
};

std::unique_ptr<Image> Load(const std::string& path) {
  std::unique_ptr<Image> image(LoadImageFile(path, false));
  // EXPECT rather than ASSERT lets this return null, so callers assert on the result themselves.
  EXPECT_NE(image, nullptr) << path << ": " << LastError();
  return image;
}

TEST_F(ImageToolTest, DecodeWritesThePictureWithOrWithoutItsCompanionAlpha) {
  std::filesystem::copy_file(kData + "pattern_interlaced.gif", mDir.File("pic.gif"));
  // The grey picture is copied beside pic.gif under an underscore prefix as its companion alpha
  // file. The tool is then given "pic" with no extension.
  std::filesystem::copy_file(kData + "grey.gif", mDir.File("_pic.gif"));
  std::unique_ptr<Image> pattern = Load(kData + "pattern.truth.tga");
  std::unique_ptr<Image> grey = Load(kData + "grey.gif");

  for (bool alpha : {false, true}) {
    const std::string out = mDir.File(alpha ? "alpha.png" : "plain.png");
    ASSERT_EQ(Tool(Quote(mDir.File("pic")) + " " + Quote(out) + (alpha ? " --alpha" : "")), 0);
    std::unique_ptr<Image> written = Load(out);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->mWidth, pattern->mWidth);
    ASSERT_EQ(written->mHeight, pattern->mHeight);
    for (int i = 0; i < pattern->mWidth * pattern->mHeight; ++i) {
      // With --alpha, each pixel keeps the pattern's RGB and takes the grey pixel's low byte as
      // alpha, because shifting by 24 drops the rest: grey 0xFF808080 gives 0x80000000. Without
      // --alpha, the pattern pixel is expected unchanged.
      uint32_t expected = alpha ? (pattern->mBits[i] & 0xFFFFFF) | grey->mBits[i] << 24 : pattern->mBits[i];
      ASSERT_EQ(written->mBits[i], expected) << (alpha ? "--alpha" : "plain") << ", pixel " << i;
    }
  }
}

TEST_F(ImageToolTest, FailuresAndUsage) {
  const std::string out = mDir.File("out.png");
  EXPECT_EQ(Tool(Quote(mDir.File("missing")) + " " + Quote(out)), 1);
  EXPECT_EQ(Tool(Quote(kData + "pattern_rle.tga") + " " + Quote(out)), 1) << "unsupported variant";
  // Checked after both failing runs, which share this output path.
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written on failure";
  EXPECT_EQ(Tool(Quote(kData + "pattern.gif")), 2) << "output missing";
  // An unknown option is a usage error with status 2, like a missing output.
  EXPECT_EQ(Tool(Quote(kData + "pattern.gif") + " " + Quote(out) + " --premultiply"), 2);
  EXPECT_EQ(Tool("--help"), 0);
}

TEST(ImageLibMemoryImage, CopyKeepsSizeAndPixels) {
  std::unique_ptr<Image> image(LoadImageFile(kData + "translucent.truth.tga", false));
  ASSERT_NE(image, nullptr) << LastError();
  MemoryImage target;
  CopyToMemoryImage(*image, &target);
  ASSERT_EQ(target.GetWidth(), image->mWidth);
  ASSERT_EQ(target.GetHeight(), image->mHeight);
  const uint32_t* bits = target.GetBits();
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < image->mWidth * image->mHeight; ++i) ASSERT_EQ(bits[i], image->mBits[i]) << i;
  // The translucent fixture must set the target's alpha flag during the copy.
  EXPECT_TRUE(target.GetHasAlpha()) << "translucent pixels set the alpha flag";
}

}  // namespace
}  // namespace Kivo::ImageLib
