// Images cut into several texture pieces: the texels beyond the image repeat its edge,
// and triangles whose texture coordinates span pieces (perspective quads and textured
// triangles) are drawn as clipped fans that meet at the piece borders without a line.
#include "engine/app/display/d3d_interface.h"

#include "engine/app/display/display_test_env.h"

namespace Kivo {
namespace {

using test::MakeImage;
using test::RenderFixture;

uint32_t Pattern(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 53) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

TEST(DisplayD3DPieces, TexelsBeyondTheImageRepeatItsLastColumnAndRow) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  RenderFixture f;
  ASSERT_TRUE(f.Start(device, 16, 16)) << f.mD3D->GetErrorText();
  // 600 wide: ten 64-wide columns, the last holding 24 px in a 32-wide texture; 100 high:
  // one 128-high row holding 100 rows.
  auto image = MakeImage(600, 100, Pattern);
  ASSERT_TRUE(f.mD3D->PrepareImage(image.get()));
  const TextureData* data = f.mD3D->GetTextureData(image.get());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->mPiecesAcross, 10);
  ASSERT_EQ(data->mPiecesDown, 1);
  const TexturePiece& last = data->Piece(9, 0);
  ASSERT_EQ(last.mWidth, 32);
  ASSERT_EQ(last.mHeight, 128);
  std::vector<uint32_t> texels;
  ASSERT_TRUE(device->ReadTexture(last.mTexture, last.mWidth, last.mHeight, &texels))
      << device->GetLastError();
  for (int y = 0; y < last.mHeight; ++y) {
    for (int x = 0; x < last.mWidth; ++x) {
      uint32_t want = Pattern(576 + std::min(x, 23), std::min(y, 99));
      ASSERT_EQ(texels[static_cast<size_t>(y) * last.mWidth + x], want)
          << "texel " << x << "," << y << " of the last column";
    }
  }
  f.mD3D->ReleaseImage(image.get());
}

// The game's scene transforms for 800 x 600 (identity world, left-handed perspective,
// near 1, far 10, eye at (0, 0, -1)): depth 0 maps world px 1:1 to screen px.
void SceneTransforms(Matrix4* world, Matrix4* projection, Matrix4* view) {
  *world = Matrix4{};
  *projection = Matrix4{};
  projection->m[0][0] = 2.0f / 800;
  projection->m[1][1] = 2.0f / 600;
  projection->m[2][2] = 10.0f / 9.0f;
  projection->m[3][2] = -10.0f / 9.0f;
  projection->m[2][3] = 1;
  projection->m[3][3] = 0;
  *view = Matrix4{};
  view->m[3][2] = 1;
}

// Draws a 100 x 70 image cut into 2 x 2 pieces (64 px limit) 1:1 at (30, 20) and
// expects the source back pixel for pixel (within filtering rounding), seams included.
// Perspective vertices get -0.5 in world x and y; world y points up, so on screen the
// picture moves half a pixel left and half a pixel down: it covers columns from 30 and
// rows from 21, each pixel centre on a texel centre.
TEST(DisplayD3DPieces, QuadsSpanningPiecesMatchTheSourceWithoutASeam) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  const int kX = 30, kY = 20, kW = 100, kH = 70;
  enum class Kind { kPerspective, kOffsetPerspective, kTriangles };
  for (Kind kind : {Kind::kPerspective, Kind::kOffsetPerspective, Kind::kTriangles}) {
    const char* name = kind == Kind::kPerspective         ? "perspective quad"
                       : kind == Kind::kOffsetPerspective ? "offset quad"
                                                          : "textured triangles";
    RenderFixture f;
    ASSERT_TRUE(f.Start(device, 800, 600));
    D3DDeviceLimits small = f.mD3D->GetLimits();
    small.mMaxTextureWidth = small.mMaxTextureHeight = 64;
    f.mD3D->SetLimits(small);
    auto image = MakeImage(kW, kH, Pattern);
    const float x0 = kX, y0 = kY, x1 = kX + kW, y1 = kY + kH;
    if (kind == Kind::kTriangles) {
      TexVertex tl{x0, y0, 0, 0, 0}, tr{x1, y0, 1, 0, 0}, br{x1, y1, 1, 1, 0}, bl{x0, y1, 0, 1, 0};
      const TexVertex tris[2][3] = {{tl, tr, br}, {tl, br, bl}};
      // -0.5: these vertices carry no half-pixel offset of their own.
      f.mD3D->BltTrianglesTex(image.get(), tris, 2, Rect(0, 0, 800, 600), Color::White,
                              DRAW_MODE_NORMAL, -0.5f, -0.5f);
    } else {
      Matrix4 world, projection, view;
      SceneTransforms(&world, &projection, &view);
      auto v = [](float x, float y, float u, float vv) {
        Vertex3D out;
        out.mX = x;
        out.mY = -y;
        out.mU = u;
        out.mV = vv;
        return out;
      };
      const Vertex3D strip[4] = {v(x0, y1, 0, 1), v(x0, y0, 0, 0), v(x1, y1, 1, 1), v(x1, y0, 1, 0)};
      f.mD3D->SetPerspective(world, projection, view);
      if (kind == Kind::kPerspective) {
        f.mD3D->DrawTrianglesPerspective(image.get(), strip, 2, Color::White, DRAW_MODE_NORMAL, 0, 0);
      } else {
        f.mD3D->DrawTrianglesOffsetPerspective(image.get(), strip, 2, Color::White,
                                               DRAW_MODE_NORMAL, 0, 0);
      }
      f.mD3D->ResetPerspective();
    }
    ASSERT_EQ(f.mD3D->GetTextureData(image.get())->mPieces.size(), 4u) << name;
    std::vector<uint32_t> px = f.Read();
    ASSERT_FALSE(px.empty());
    const int top = kind == Kind::kTriangles ? kY : kY + 1;
    int bad = 0;
    for (int y = kY - 1; y <= kY + kH + 1 && bad < 5; ++y) {
      for (int x = kX - 1; x <= kX + kW && bad < 5; ++x) {
        bool inside = x >= kX && x < kX + kW && y >= top && y < top + kH;
        uint32_t want = inside ? Pattern(x - kX, y - top) : 0xFF000000u;
        uint32_t got = px[static_cast<size_t>(y) * 800 + x];
        if (ChannelDistance(got, want) > 2) {
          ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << std::hex << got
                        << ", want " << want << " (piece borders at source x 64, y 64)";
          ++bad;
        }
      }
    }
    f.mD3D->ReleaseImage(image.get());
  }
}


// A quad whose diagonal runs exactly through texture piece corners: clipping a triangle
// at a corner yields repeated corners, and the pieces there were once missing from the
// frame. Every pixel of the picture must be drawn.
TEST(DisplayD3DPieces, DiagonalThroughPieceCornersLeavesNoHole) {
  GlDevice* device;
  KIVO_REQUIRE_GL(device);
  struct Case { int w, h; };
  for (Case c : {Case{128, 128}, Case{192, 576}, Case{800, 600}}) {
    RenderFixture f;
    ASSERT_TRUE(f.Start(device, 800, 600));
    D3DDeviceLimits small = f.mD3D->GetLimits();
    small.mMaxTextureWidth = small.mMaxTextureHeight = 64;
    f.mD3D->SetLimits(small);
    auto image = MakeImage(c.w, c.h, [](int, int) { return 0xFFFFFFFFu; });
    Matrix4 world, projection, view;
    SceneTransforms(&world, &projection, &view);
    auto v = [](float x, float y, float u, float vv) {
      Vertex3D out;
      out.mX = x;
      out.mY = -y;
      out.mU = u;
      out.mV = vv;
      return out;
    };
    const float w = static_cast<float>(c.w), h = static_cast<float>(c.h);
    const Vertex3D strip[4] = {v(0, h, 0, 1), v(0, 0, 0, 0), v(w, h, 1, 1), v(w, 0, 1, 0)};
    f.mD3D->SetPerspective(world, projection, view);
    f.mD3D->DrawTrianglesPerspective(image.get(), strip, 2, Color::White, DRAW_MODE_NORMAL, 0, 0);
    f.mD3D->ResetPerspective();
    std::vector<uint32_t> px = f.Read();
    ASSERT_FALSE(px.empty());
    int holes = 0;
    // Rows 1..h-1 and columns 0..w-2: the half-pixel shift moves the picture one row down.
    for (int y = 1; y < c.h && y < 600; ++y) {
      for (int x = 0; x + 1 < c.w && x < 800; ++x) {
        if ((px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) != 0xFFFFFF) ++holes;
      }
    }
    EXPECT_EQ(holes, 0) << c.w << " x " << c.h << " image";
    f.mD3D->ReleaseImage(image.get());
  }
}

}  // namespace
}  // namespace Kivo
