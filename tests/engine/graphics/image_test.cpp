/*
 * Checks AnimInfo::Compute's frame map, per-frame delays, frame count and total time for loop,
 * ping-pong and once animations, then copying of an Image's animation info, the base Image outline
 * built from four fills, and DDImage drawing into plain pixels while it has no surfaces.
 */
#include "engine/graphics/image.h"

#include <gtest/gtest.h>

#include "engine/graphics/dd_image.h"

namespace Kivo {
namespace {

TEST(AnimInfoTest, Compute) {
  struct Case {
    const char* name;
    int type, frameDelay, frames, beginDelay, endDelay;
    std::vector<int> frameMap, perFrame;
    int numFrames, total;
  } cases[] = {
      {"plain loop", AnimInfo::kLoop, 50, 4, 0, 0, {}, {}, 4, 200},
      {"delays below 1 become 1", AnimInfo::kLoop, 0, 0, 0, 0, {}, {}, 1, 1},
      {"ping-pong runs back without repeating the ends", AnimInfo::kPingPong, 10, 4, 0, 0,
       {0, 1, 2, 3, 2, 1}, {}, 6, 60},
      {"begin and end delays replace the first and last frame's", AnimInfo::kOnce, 10, 3, 100,
       40, {}, {100, 10, 40}, 3, 150},
  };
  for (const Case& c : cases) {
    AnimInfo info;
    info.mAnimType = c.type;
    info.mFrameDelay = c.frameDelay;
    // Ping-pong with 4 frames plays 0,1,2,3,2,1, giving 6 frames * 10 = 60; begin and end delays
    // give 100 + 10 + 40 = 150.
    info.Compute(c.frames, c.beginDelay, c.endDelay);
    EXPECT_EQ(info.mFrameMap, c.frameMap) << c.name;
    EXPECT_EQ(info.mPerFrameDelay, c.perFrame) << c.name;
    EXPECT_EQ(info.mNumFrames, c.numFrames) << c.name;
    EXPECT_EQ(info.mTotalAnimTime, c.total) << c.name;
  }
}

TEST(ImageTest, CopyDuplicatesAnimationInfo) {
  Image a;
  a.mWidth = 8;
  a.mAnimInfo = std::make_unique<AnimInfo>();
  a.mAnimInfo->mFrameDelay = 7;
  // The copy gets its own AnimInfo, so changing a's delay afterwards leaves b's at 7.
  Image b(a);
  a.mAnimInfo->mFrameDelay = 1;
  ASSERT_NE(b.mAnimInfo, nullptr);
  EXPECT_EQ(b.mAnimInfo->mFrameDelay, 7);
  EXPECT_EQ(b.mWidth, 8);
}

TEST(ImageTest, BaseDrawRectIsFourFills) {
  struct FillLog : Image {
    void FillRect(const Rect& r, const Color&, int) override { mRects.push_back(r); }
    std::vector<Rect> mRects;
  } image;
  image.DrawRect(Rect(1, 2, 10, 5), Color::White, DRAW_MODE_NORMAL);
  // The outline includes its far edges, so a 10 x 5 rect spans 11 x 6: top at y 2, bottom at y 7,
  // and sides of height 4 from y 3 at x 1 and x 11.
  EXPECT_EQ(image.mRects, (std::vector<Rect>{Rect(1, 2, 11, 1), Rect(1, 7, 11, 1),
                                             Rect(1, 3, 1, 4), Rect(11, 3, 1, 4)}));
}

TEST(DDImageTest, DrawsLikeAMemoryImageUntilSurfacesExist) {
  DDImage image;
  image.Create(4, 4);
  image.FillRect(Rect(0, 0, 2, 2), Color(9, 8, 7), DRAW_MODE_NORMAL);
  // Index 5 of a 4-wide image is 1,1, inside the 2 x 2 fill, and the opaque colour is stored
  // packed as ARGB.
  EXPECT_EQ(image.GetBits()[5], 0xFF090807u);
  EXPECT_FALSE(image.BuildSurface());
  EXPECT_FALSE(image.IsScreen3D());
  image.SetScreenImage(true, true);
  EXPECT_TRUE(image.IsScreen3D());
  // The copy carries the pixels drawn so far.
  DDImage copy(image);
  EXPECT_EQ(copy.GetBits()[5], 0xFF090807u);
}

}  // namespace
}  // namespace Kivo
