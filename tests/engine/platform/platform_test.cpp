/*
 * Checks three helpers of the platform layer that need no window: the letterboxed rectangle a
 * logical picture is drawn into inside a client area, the packing of signed 16-bit words into
 * message parameters, and the two built-in hand cursor images.
 */
#include "engine/platform/platform.h"

#include <gtest/gtest.h>

#include "engine/platform/hand_cursors.h"

namespace Kivo {
namespace {

TEST(PresentationRectTest, LetterboxKeepsTheAspectRatioCentred) {
  // Each row gives a logical size, a client size and the expected rectangle. Every passing row
  // fits a uniform scale that fits the client, centred on the spare axis. For 1920x1080 the
  // factors are 2.4 and 1.8, so 1.8 wins, giving 1440x1080 at x = (1920 - 1440) / 2 = 240. For
  // 1366x768 the factor is 1.28, giving 1024 wide at x = 171. A zero or negative size on either
  // side yields an empty Rect.
  const struct {
    int mLogicalW, mLogicalH, mClientW, mClientH;
    Rect mExpected;
  } cases[] = {
      {800, 600, 800, 600, Rect(0, 0, 800, 600)},
      {800, 600, 1600, 1200, Rect(0, 0, 1600, 1200)},
      {800, 600, 1600, 600, Rect(400, 0, 800, 600)},    // bars left and right
      {800, 600, 800, 1200, Rect(0, 300, 800, 600)},    // bars top and bottom
      {800, 600, 1920, 1080, Rect(240, 0, 1440, 1080)},
      {800, 600, 1366, 768, Rect(171, 0, 1024, 768)},
      {800, 600, 801, 600, Rect(0, 0, 800, 600)},       // odd pixel left over
      {800, 600, 3, 1, Rect(1, 0, 1, 1)},               // never collapses to nothing
      {800, 600, 0, 600, Rect()},
      {0, 600, 800, 600, Rect()},
      {800, 600, -5, 600, Rect()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputePresentationRect(c.mLogicalW, c.mLogicalH, c.mClientW, c.mClientH),
              c.mExpected)
        << c.mLogicalW << "x" << c.mLogicalH << " in " << c.mClientW << "x" << c.mClientH;
  }
}

TEST(WindowMessagesTest, PackedWordsKeepTheirSign) {
  // -3 packed into 16 bits is 0xFFFD. The signed accessors sign-extend it back to -3, while
  // LowWord returns the raw unsigned word.
  int64_t lp = MakeLParam(-3, 700);
  EXPECT_EQ(LowWordSigned(lp), -3);
  EXPECT_EQ(HighWordSigned(lp), 700);
  EXPECT_EQ(LowWord(lp), 0xFFFD);
  // Wheel delta sits in the high word of wparam.
  uint64_t wheel = static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16;
  // -240 truncated to 16 bits and shifted into bits 16-31 reads back as -240 through
  // HighWordSigned, and dividing by WHEEL_DELTA (120) gives -2 notches.
  EXPECT_EQ(HighWordSigned(static_cast<int64_t>(wheel)) / WHEEL_DELTA, -2);
  // The keystroke layout puts the repeat count in bits 0-15 and the scan code in bits 16-23. Of
  // the three flags, only bits 29 and 31 are checked here.
  int64_t key = MakeKeyLParam(0x1C, true, true, true);
  EXPECT_EQ(key & 0xFFFF, 1) << "repeat count";
  EXPECT_EQ((key >> 16) & 0xFF, 0x1C);
  EXPECT_TRUE(key & (1LL << 29));
  EXPECT_TRUE(key & (1LL << 31));
}

TEST(HandCursorsTest, DrawingsAreThirtyTwoSquareWithHotSpotsOnTheHand) {
  for (const CursorImage& image : {MakePointingHandCursor(), MakeGrabbingHandCursor()}) {
    ASSERT_EQ(image.mWidth, 32);
    ASSERT_EQ(image.mHeight, 32);
    ASSERT_EQ(image.mPixels.size(), 32u * 32u);
    // Pixels are row-major with alpha in the top byte, so index mHotY * 32 + mHotX must be fully
    // opaque.
    uint32_t hot = image.mPixels[image.mHotY * 32 + image.mHotX];
    EXPECT_EQ(hot >> 24, 0xFFu) << "the hot spot must lie on the drawing";
    EXPECT_EQ(image.mPixels[0], 0u) << "corners are transparent";
    for (uint32_t px : image.mPixels) {
      // Only three values are allowed: fully transparent, opaque black and opaque white.
      EXPECT_TRUE(px == 0 || px == 0xFF000000u || px == 0xFFFFFFFFu) << "monochrome";
    }
  }
  EXPECT_EQ(MakePointingHandCursor().mHotX, 11);
  EXPECT_EQ(MakePointingHandCursor().mHotY, 4);
  EXPECT_EQ(MakeGrabbingHandCursor().mHotX, 15);
  EXPECT_EQ(MakeGrabbingHandCursor().mHotY, 10);
}

}  // namespace
}  // namespace Kivo
