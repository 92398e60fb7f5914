// The image dump's rows and page: buffer sizes by what the image holds, the flags, and
// the row text with its picture links.
#include "engine/app/image_dump.h"

#include <gtest/gtest.h>

#include "engine/graphics/memory_image.h"

namespace Kivo {
namespace {

TEST(ImageDumpTest, RowTellsBuffersAndFlags) {
  MemoryImage plain;
  plain.Create(10, 4);
  // Calling GetBits gives the image its pixel buffer of 10 x 4 x 4 bytes = 160. The image below
  // skips that call and reports 0.
  plain.GetBits();
  ImageDumpRow row = DescribeImage(plain, nullptr);
  EXPECT_EQ(row.mWidth, 10);
  EXPECT_EQ(row.mHeight, 4);
  EXPECT_EQ(row.mBitsBytes, 160);
  EXPECT_EQ(row.mPaletteBytes, 0);
  EXPECT_EQ(row.mTextureBytes, 0);
  EXPECT_TRUE(row.mTextureFormat.empty());

  MemoryImage empty;
  empty.Create(8, 8);
  EXPECT_EQ(DescribeImage(empty, nullptr).mBitsBytes, 0) << "no pixels allocated yet";
}

TEST(ImageDumpTest, PageRowsWithAndWithoutPictures) {
  ImageDumpRow a;
  a.mWidth = 64;
  a.mHeight = 32;
  a.mBitsBytes = 8192;
  a.mPaletteBytes = 3072;
  a.mFlags = {"HasAlpha", "RLAlpha"};
  a.mTextureFormat = "A8R8G8B8";
  a.mHasPicture = true;
  ImageDumpRow b;
  b.mWidth = 1;
  b.mHeight = 1;
  b.mTextureBytes = 1000000;
  const std::string page = ImageDumpPage({a, b});
  // The total adds every buffer of every row, 8,192 + 3,072 + 1,000,000 = 1,011,264, and is
  // printed with thousands commas.
  EXPECT_NE(page.find("<P>2 images, 1,011,264 bytes</P>"), std::string::npos) << page;
  // A row with a picture links its full image and its thumbnail by a four-digit index, and its
  // flags are joined by <BR>.
  EXPECT_NE(page.find("<TR><TD><A HREF=\"img0000.png\"><IMG SRC=\"thumb0000.jpg\"></A></TD>"
                      "<TD>64 x 32<BR>11,264 bytes</TD><TD>8,192</TD><TD>3,072</TD><TD>0</TD>"
                      "<TD>0</TD><TD>HasAlpha<BR>RLAlpha</TD><TD>A8R8G8B8</TD></TR>"),
            std::string::npos)
      << page;
  // Without a picture the first cell is a dash, and empty flags and an empty format become &nbsp;.
  EXPECT_NE(page.find("<TR><TD>-</TD><TD>1 x 1<BR>1,000,000 bytes</TD><TD>0</TD><TD>0</TD>"
                      "<TD>0</TD><TD>1,000,000</TD><TD>&nbsp;</TD><TD>&nbsp;</TD></TR>"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace Kivo
