/*
 * Builds the two built-in hand cursors from 32-row character drawings. FromArt walks a drawing row
 * by row and turns each character into one ARGB pixel. The two public makers pass their drawing
 * and a fixed hot spot. Each call returns a freshly built CursorImage; only the constant drawings
 * are shared.
 */
#include "engine/platform/hand_cursors.h"

namespace Kivo {

namespace {

// Width and height of both drawings and of every image built; each row string must hold at least
// kSize characters, because FromArt reads art[y][x] for x up to 31 without checking the length.
constexpr int kSize = 32;

// '#' black outline, '.' white fill, ' ' transparent.
constexpr const char* kPointingHand[kSize] = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "           ##                   ",
    "          #..#                  ",
    "         #....#                 ",
    "         #....#                 ",
    "         #....#                 ",
    "         #....#                 ",
    "         #....###               ",
    "         #....#..# ##           ",
    "         #....#...#..# ##       ",
    "         #....#...#...#..#      ",
    "         #....#...#...#...#     ",
    "       # #....#...#...#...#     ",
    "      #.##....#...#...#...#     ",
    "     #...#....#...........#     ",
    "    #.....................#     ",
    "    #.....................#     ",
    "    #.....................#     ",
    "     #....................#     ",
    "      #.#.................#     ",
    "       ##.................#     ",
    "        #.................#     ",
    "        #.................#     ",
    "         #...............#      ",
    "         #...............#      ",
    "          ##...........##       ",
    "            ###########         ",
    "                                ",
    "                                ",
};

constexpr const char* kGrabbingHand[kSize] = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "          ##  ##  ##            ",
    "         #..##..##..# ##        ",
    "        #...#...#...##..#       ",
    "        #...#...#...#....#      ",
    "        #...#...#...#....#      ",
    "       ##................#      ",
    "      #.#................#      ",
    "     #....................#     ",
    "    #.....................#     ",
    "    #.....................#     ",
    "    #.....................#     ",
    "     #....................#     ",
    "      #...................#     ",
    "       #..................#     ",
    "       #..................#     ",
    "        #................#      ",
    "        #................#      ",
    "         ##............##       ",
    "           ############         ",
    "                                ",
    "                                ",
    "                                ",
};

// Fills a row-major vector, so cell (x, y) lands at index y * 32 + x; for example the hot spot
// cell x 11, y 4 of the pointing hand goes to index 4 * 32 + 11 = 139. The hot spot is stored as
// given and not checked against the image.
CursorImage FromArt(const char* const* art, int hotX, int hotY) {
  CursorImage image;
  image.mWidth = kSize;
  image.mHeight = kSize;
  image.mHotX = hotX;
  image.mHotY = hotY;
  image.mPixels.resize(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      char c = art[y][x];
      // '#' becomes opaque black and '.' opaque white; any other character, not only a space,
      // becomes fully transparent zero.
      image.mPixels[y * kSize + x] = c == '#' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
    }
  }
  return image;
}

}  // namespace

// Hot spots are image pixel coordinates: (11, 4) is column 11 of row 4 of kPointingHand, a '#'
// cell, and (15, 10) is column 15 of row 10 of kGrabbingHand, also a '#' cell.
CursorImage MakePointingHandCursor() { return FromArt(kPointingHand, 11, 4); }
CursorImage MakeGrabbingHandCursor() { return FromArt(kGrabbingHand, 15, 10); }

}  // namespace Kivo
