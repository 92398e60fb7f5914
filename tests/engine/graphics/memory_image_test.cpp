/*
 * Checks MemoryImage from creation to copy: registration with an ImageHost, lazy allocation with
 * an overrun marker word after the last pixel, SetBits copying and change counting, and alpha
 * flags computed from the pixels. It also checks the derived data built from the pixels:
 * run-length alpha bytes, the native-format cache and the palette, including that a pixel change
 * drops them and that GetBits rebuilds 32-bit pixels from a palette or from the native cache.
 * MakeImage builds each test image from a pixel vector through SetBits.
 */
#include "engine/graphics/memory_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/image_host.h"
#include "engine/graphics/native_display.h"

namespace Kivo {
namespace {

class RecordingHost : public ImageHost {
 public:
  // Keeps the live images in order of registration; unregistering erases every entry for that
  // image.
  void RegisterImage(MemoryImage* image) override { mLive.push_back(image); }
  void UnregisterImage(MemoryImage* image) override { std::erase(mLive, image); }
  std::vector<MemoryImage*> mLive;
};

MemoryImage MakeImage(int w, int h, const std::vector<uint32_t>& pixels) {
  MemoryImage image;
  image.SetBits(pixels.data(), w, h, true);
  return image;
}

TEST(MemoryImageTest, RegistersWithHostForItsLifetime) {
  RecordingHost host;
  {
    MemoryImage a(&host);
    // The copy registers too, so both images are live in the host.
    MemoryImage b(a);
    EXPECT_EQ(host.mLive, (std::vector<MemoryImage*>{&a, &b}));
  }
  EXPECT_TRUE(host.mLive.empty()) << "destroyed images must unregister";
}

TEST(MemoryImageTest, CreateAllocatesLazilyWithMarker) {
  MemoryImage image;
  // Create only records the size; GetBits below allocates 3 * 2 = 6 zeroed pixels plus the marker
  // at index 6.
  image.Create(3, 2);
  EXPECT_FALSE(image.HasBits());
  EXPECT_TRUE(image.GetHasTrans());
  EXPECT_TRUE(image.GetHasAlpha());
  uint32_t* bits = image.GetBits();
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits[i], 0u) << "pixel " << i;
  EXPECT_EQ(bits[6], MemoryImage::kOverrunMarker);
  EXPECT_TRUE(image.CheckOverrunMarker());
  // Overwriting the marker stands in for a blit that ran one word past the pixels.
  bits[6] = 0;
  EXPECT_FALSE(image.CheckOverrunMarker()) << "a write past the last pixel must be detectable";
}

TEST(MemoryImageTest, EmptyAndHugeImagesHaveNoBits) {
  MemoryImage empty;
  empty.Create(0, 5);
  EXPECT_EQ(empty.GetBits(), nullptr);
  MemoryImage negative;
  // A negative width is stored as 0, and either zero size leaves the image with no pixels.
  negative.Create(-4, 4);
  EXPECT_EQ(negative.GetBits(), nullptr);
  EXPECT_EQ(negative.GetWidth(), 0);
}

TEST(MemoryImageTest, SetBitsCopiesAndCountsChanges) {
  std::vector<uint32_t> px = {0xFF102030, 0x80FFFFFF};
  MemoryImage image;
  int before = image.GetPixelChangeCount();
  image.SetBits(px.data(), 2, 1, true);
  px[0] = 0;  // the image owns a copy
  EXPECT_EQ(image.GetBits()[0], 0xFF102030u);
  EXPECT_GT(image.GetPixelChangeCount(), before);
  EXPECT_FALSE(image.GetHasTrans());
  EXPECT_TRUE(image.GetHasAlpha());
  // Handing the image its own array is a no-op.
  int count = image.GetPixelChangeCount();
  // Passing the image's own array back copies nothing and leaves the change count alone.
  image.SetBits(image.GetBits(), 2, 1, true);
  EXPECT_EQ(image.GetPixelChangeCount(), count);
}

TEST(MemoryImageTest, AlphaFlagsFollowPixelsUnlessForced) {
  struct Case {
    std::vector<uint32_t> pixels;
    bool hasTrans, hasAlpha;
  } cases[] = {
      {{0xFF000000, 0xFFFFFFFF, 0xFF123456}, false, false},
      {{0xFF000000, 0x00000000, 0xFF123456}, true, false},
      {{0xFF000000, 0x01000000, 0xFE123456}, false, true},
      {{0x00000000, 0x80FFFFFF}, true, true},
  };
  // GetHasTrans is set by any alpha of 0, and GetHasAlpha by any alpha from 1 to 254.
  for (const Case& c : cases) {
    MemoryImage image = MakeImage(static_cast<int>(c.pixels.size()), 1, c.pixels);
    EXPECT_EQ(image.GetHasTrans(), c.hasTrans);
    EXPECT_EQ(image.GetHasAlpha(), c.hasAlpha);
  }
  MemoryImage forced = MakeImage(1, 1, {0x00000000});
  // Forced flags survive a change mark and an explicit recompute.
  forced.SetImageMode(false, false);
  forced.MarkPixelsChanged();
  forced.UpdateAlphaFlags();
  EXPECT_FALSE(forced.GetHasTrans()) << "forced flags are not recomputed";
}

TEST(MemoryImageTest, RunLengthAlphaData) {
  struct Case {
    std::vector<uint32_t> pixels;
    int width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {{0xFF000000, 0xFF000000, 0x00000000}, 3, {2, 1, 1}},
      {{0x80000000, 0x40000000, 0xFF000000, 0x00000000, 0x00000000}, 5, {2, 1, 1, 2, 1}},
      // Runs restart at each row.
      {{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, 2, {2, 1, 2, 1}},
      // One pixel wide: every byte is 1.
      {{0xFF000000, 0xFF000000, 0xFF000000}, 1, {1, 1, 1}},
  };
  // Each byte counts the pixels left in its run of one class (transparent, opaque or partial)
  // within the row: 0x80 and 0x40 are one partial run, giving 2,1.
  for (const Case& c : cases) {
    int h = static_cast<int>(c.pixels.size()) / c.width;
    MemoryImage image = MakeImage(c.width, h, c.pixels);
    const uint8_t* rl = image.GetRLAlphaData();
    ASSERT_NE(rl, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rl, rl + c.pixels.size()), c.expected);
  }
  // Runs longer than 255 are capped per byte.
  MemoryImage wide = MakeImage(300, 1, std::vector<uint32_t>(300, 0xFF000000));
  const uint8_t* rl = wide.GetRLAlphaData();
  EXPECT_EQ(rl[0], 255);
  EXPECT_EQ(rl[44], 255);
  EXPECT_EQ(rl[45], 255);
  EXPECT_EQ(rl[46], 254);
  EXPECT_EQ(rl[299], 1);
}

TEST(MemoryImageTest, CachesDroppedOnChange) {
  MemoryImage image = MakeImage(2, 1, {0xFF000000, 0x00000000});
  // All three caches are built first, so the test shows a single fill drops each of them.
  ASSERT_NE(image.GetRLAlphaData(), nullptr);
  ASSERT_NE(image.GetNativeAlphaData(nullptr), nullptr);
  ASSERT_NE(image.GetRLAdditiveData(nullptr), nullptr);
  image.FillRect(Rect(0, 0, 1, 1), Color(1, 2, 3), DRAW_MODE_NORMAL);
  EXPECT_FALSE(image.HasRLAlphaData());
  EXPECT_FALSE(image.HasNativeAlphaData());
  EXPECT_FALSE(image.HasRLAdditiveData());
}

TEST(MemoryImageTest, PalettizeAcceptsAtMost256Colours) {
  for (int colours : {1, 256, 257}) {
    std::vector<uint32_t> px;
    // i % colours gives 1, 256 or 257 distinct colours over the 300 pixels, so the 257 case has
    // more colours than a palette takes.
    for (int i = 0; i < 300; ++i) px.push_back(0xFF000000u | static_cast<uint32_t>(i % colours));
    MemoryImage image = MakeImage(30, 10, px);
    bool ok = image.Palettize();
    EXPECT_EQ(ok, colours <= 256) << colours << " colours";
    EXPECT_EQ(image.IsPalettized(), ok);
    EXPECT_EQ(image.HasBits(), !ok) << "palettizing frees the 32-bit pixels, failing keeps them";
    EXPECT_EQ(image.GetWantPal(), ok);
    // Either way the picture is unchanged.
    uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + px.size()), px);
    EXPECT_FALSE(image.IsPalettized()) << "GetBits ends the palettized state";
  }
}

TEST(MemoryImageTest, PalettizedRunLengthsMatchPixels) {
  std::vector<uint32_t> px = {0xFF0000FF, 0xFF0000FF, 0x00000000, 0x80FF0000};
  MemoryImage image = MakeImage(4, 1, px);
  ASSERT_TRUE(image.Palettize());
  const uint8_t* rl = image.GetRLAlphaData();
  // Runs computed from palette indices match the pixels: two opaque, one transparent, one partial.
  EXPECT_EQ(std::vector<uint8_t>(rl, rl + 4), (std::vector<uint8_t>{2, 1, 1, 1}));
  EXPECT_TRUE(image.IsPalettized());
}

TEST(MemoryImageTest, NativeCacheLayoutAndRoundTrip) {
  // Describes an RGB565 display, with 5, 6 and 5 bits at shifts 11, 5 and 0.
  NativeDisplay rgb565;
  rgb565.mRedMask = 0xF800;
  rgb565.mGreenMask = 0x07E0;
  rgb565.mBlueMask = 0x001F;
  rgb565.mRedBits = 5;
  rgb565.mGreenBits = 6;
  rgb565.mBlueBits = 5;
  rgb565.mRedShift = 11;
  rgb565.mGreenShift = 5;
  rgb565.mBlueShift = 0;
  MemoryImage image = MakeImage(2, 1, {0xFFFFFFFF, 0x80FF0000});
  const uint32_t* native = image.GetNativeAlphaData(&rgb565);
  ASSERT_NE(native, nullptr);
  // Alpha stays in the top byte and white packs to 0xFFFF in the low 16 bits.
  EXPECT_EQ(native[0], 0xFF00FFFFu);
  // Red 255 premultiplied by alpha 128: 255 * 129 >> 8 = 128, 5 bits: 16 at bit 11.
  EXPECT_EQ(native[1], 0x80000000u | (16u << 11));

  // Without a display the cache is premultiplied ARGB; releasing the pixels keeps the
  // picture in the cache and GetBits un-premultiplies it.
  MemoryImage released = MakeImage(2, 1, {0xFF336699, 0x80FF8000});
  released.ReleasePixels();
  EXPECT_FALSE(released.HasBits());
  EXPECT_TRUE(released.HasNativeAlphaData());
  const uint32_t* back = released.GetBits();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back[0], 0xFF336699u);
  // Alpha 128: 255*129>>8 = 128 -> 128*256/129 = 254; 128*129>>8 = 64 -> 127.
  EXPECT_EQ(back[1], 0x80FE7F00u);
}

TEST(MemoryImageTest, ReInitPalettizesAgain) {
  MemoryImage image = MakeImage(2, 1, {0xFF000000, 0xFFFFFFFF});
  ASSERT_TRUE(image.Palettize());
  image.GetBits();
  EXPECT_FALSE(image.IsPalettized());
  // Palettize left GetWantPal true, and ReInit palettizes again after GetBits ended the palettized
  // state.
  image.ReInit();
  EXPECT_TRUE(image.IsPalettized());
}

TEST(MemoryImageTest, ClearRectMakesOpaqueImageTransparentThere) {
  MemoryImage image = MakeImage(2, 2, std::vector<uint32_t>(4, 0xFF808080));
  ASSERT_FALSE(image.GetHasTrans());
  // Clears column 1, pixels 1 and 3, leaving column 0 untouched.
  image.ClearRect(Rect(1, 0, 1, 2));
  EXPECT_EQ(image.GetBits()[1], 0u);
  EXPECT_EQ(image.GetBits()[0], 0xFF808080u);
  EXPECT_TRUE(image.GetHasTrans()) << "opaque-destination blits must not treat it as opaque";
}

TEST(MemoryImageTest, CopyIsDeep) {
  MemoryImage a = MakeImage(1, 1, {0xFF112233});
  a.mNumCols = 4;
  // The copy has its own pixels, keeps the cell grid and writes its own overrun marker.
  MemoryImage b(a);
  a.GetBits()[0] = 0;
  EXPECT_EQ(b.GetBits()[0], 0xFF112233u);
  EXPECT_EQ(b.mNumCols, 4);
  EXPECT_TRUE(b.CheckOverrunMarker());
}

}  // namespace
}  // namespace Kivo
