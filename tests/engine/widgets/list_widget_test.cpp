#include "engine/widgets/list_widget.h"

#include <gtest/gtest.h>

#include "engine/graphics/memory_image.h"
#include "engine/widgets/list_listener.h"
#include "engine/widgets/widget_keys.h"
#include "engine/widgets/widget_test_support.h"

namespace Kivo {
namespace {

using test::FakeFont;
using test::FakeHost;

class LogListListener : public ListListener {
 public:
  void OnListSelect(int id, int index) override {
    mLog.push_back("Select " + std::to_string(id) + " " + std::to_string(index));
  }
  void OnListChoose(int id, int index) override {
    mLog.push_back("Choose " + std::to_string(id) + " " + std::to_string(index));
  }
  void OnListEscape(int id) override { mLog.push_back("Escape " + std::to_string(id)); }
  std::vector<std::string> Take() { return std::exchange(mLog, {}); }
  std::vector<std::string> mLog;
};

// A list at (20, 10), 120 px wide, showing exactly five lines of the test font (line
// height 14 + 2 = 16 px, 2 px padding), holding 20 lines "line 0".."line 19".
class ListTest : public ::testing::Test {
 public:
  static constexpr int kX = 20;
  static constexpr int kY = 10;
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 2 * ListWidget::kPadding + 5 * 16;

  ListTest() {
    mManager.SetMouseMapping(Rect(0, 0, 200, 120), Rect(0, 0, 200, 120));
    FakeFont font;
    mList.SetFont(&font);
    mList.Resize(kX, kY, kWidth, kHeight);
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back("line " + std::to_string(i));
    mList.SetLines(lines);
    mManager.AddWidget(&mList);
  }
  ~ListTest() override { mManager.RemoveWidget(&mList); }

  // Screen y of the middle of visible row `row`.
  static int RowY(int row) { return kY + ListWidget::kPadding + row * 16 + 8; }
  void Click(int x, int y, int clicks = 1) {
    mManager.MouseMove(x, y);
    mManager.MouseDown(x, y, clicks);
    mManager.MouseUp(x, y, clicks);
  }
  void Key(int key) {
    mManager.KeyDown(key);
    mManager.KeyUp(key);
  }

  FakeHost mHost;
  WidgetManager mManager{&mHost};
  LogListListener mListener;
  ListWidget mList{9, &mListener};
};

TEST_F(ListTest, ClickSelectsDoubleClickAndEnterChoose) {
  EXPECT_EQ(mList.GetVisibleLineCount(), 5);
  EXPECT_EQ(mList.GetSelection(), -1);
  Click(kX + 10, RowY(2));
  EXPECT_EQ(mManager.mFocusWidget, &mList) << "a press gives the list the focus";
  EXPECT_EQ(mList.GetSelection(), 2);
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Select 9 2"}));
  Click(kX + 10, RowY(2));  // the same line again: no new selection event
  EXPECT_TRUE(mListener.Take().empty());
  mManager.KeyChar(kCharEnter);
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Choose 9 2"}));
  Click(kX + 10, RowY(4), 1);
  mManager.MouseDown(kX + 10, RowY(4), 2);
  mManager.MouseUp(kX + 10, RowY(4), 2);
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Select 9 4", "Choose 9 4"}));
  mManager.KeyChar(kCharEscape);
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Escape 9"}));
  // The padding above the first row and a right click select nothing.
  Click(kX + 10, kY + 1);
  mManager.MouseDown(kX + 10, RowY(1), -1);
  mManager.MouseUp(kX + 10, RowY(1), -1);
  EXPECT_EQ(mList.GetSelection(), 4);
  EXPECT_TRUE(mListener.Take().empty());
}

TEST_F(ListTest, KeysMoveTheSelectionAndScrollItIntoView) {
  mManager.SetFocus(&mList);
  struct Step {
    int key;
    int selection;
    int top;
  };
  const Step kSteps[] = {
      {kKeyDown, 0, 0},      // from no selection Down takes the first line
      {kKeyUp, 0, 0},        // stops at the first line
      {kKeyPageDown, 5, 1},  // a page further; the line scrolls into view at the bottom
      {kKeyDown, 6, 2},
      {kKeyEnd, 19, 15},
      {kKeyDown, 19, 15},    // stops at the last line
      {kKeyPageUp, 14, 14},
      {kKeyHome, 0, 0},
      {kKeyPageUp, 0, 0},
  };
  int step = 0;
  for (const Step& s : kSteps) {
    SCOPED_TRACE("step " + std::to_string(step++));
    Key(s.key);
    EXPECT_EQ(mList.GetSelection(), s.selection);
    EXPECT_EQ(mList.GetTopLine(), s.top);
  }
  // Only real moves were reported.
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Select 9 0", "Select 9 5", "Select 9 6",
                                                        "Select 9 19", "Select 9 14", "Select 9 0"}));
}

TEST_F(ListTest, WheelAndScrollBarScrollWithinTheLines) {
  mManager.SetFocus(&mList);
  ASSERT_TRUE(mList.HasScrollBar());
  mManager.MouseWheel(-1);
  EXPECT_EQ(mList.GetTopLine(), ListWidget::kWheelLines);
  mManager.MouseWheel(5);
  EXPECT_EQ(mList.GetTopLine(), 0) << "clamped at the top";
  mManager.MouseWheel(-100);
  EXPECT_EQ(mList.GetTopLine(), 15) << "clamped so that the last page is full";
  EXPECT_EQ(mList.GetSelection(), -1) << "scrolling does not select";

  // The thumb sits at the bottom of the track now; a click above it pages up.
  Rect track = mList.GetScrollTrack();
  Rect thumb = mList.GetScrollThumb();
  EXPECT_EQ(thumb.mY + thumb.mHeight, track.mY + track.mHeight);
  Click(kX + track.mX + 2, kY + track.mY + 1);
  EXPECT_EQ(mList.GetTopLine(), 10);
  // Dragging the thumb to the top of the track scrolls to the first line, to the
  // bottom scrolls to the last page.
  thumb = mList.GetScrollThumb();
  const int grabX = kX + thumb.mX + 2;
  const int grabY = kY + thumb.mY + 2;
  mManager.MouseMove(grabX, grabY);
  mManager.MouseDown(grabX, grabY, 1);
  mManager.MouseMove(grabX, grabY - 200);
  EXPECT_EQ(mList.GetTopLine(), 0);
  EXPECT_EQ(mList.GetScrollThumb().mY, track.mY);
  mManager.MouseMove(grabX, grabY + 200);
  EXPECT_EQ(mList.GetTopLine(), 15);
  mManager.MouseUp(grabX, grabY + 200, 1);
  // A click above the thumb pages up, one below it pages down.
  Click(kX + track.mX + 2, kY + track.mY + 1);
  EXPECT_EQ(mList.GetTopLine(), 10);
  thumb = mList.GetScrollThumb();
  Click(kX + track.mX + 2, kY + thumb.mY + thumb.mHeight + 1);
  EXPECT_EQ(mList.GetTopLine(), 15);
  EXPECT_TRUE(mListener.Take().empty()) << "the scroll bar never selects";
  // A line clicked after scrolling is the scrolled one.
  Click(kX + 10, RowY(0));
  EXPECT_EQ(mList.GetSelection(), 15);
}

TEST_F(ListTest, ShortAndEmptyListsHaveNoBarAndChooseNothing) {
  mList.SetLines({"a", "b"});
  mManager.SetFocus(&mList);
  EXPECT_FALSE(mList.HasScrollBar());
  EXPECT_EQ(mList.GetScrollTrack().mWidth, 0);
  Click(kX + 10, RowY(3));  // below the last line
  EXPECT_EQ(mList.GetSelection(), -1);
  mManager.KeyChar(kCharEnter);  // nothing selected: nothing chosen
  mManager.MouseWheel(-3);
  EXPECT_EQ(mList.GetTopLine(), 0);
  Click(kX + kWidth - 4, RowY(1));  // no bar: the right edge is part of the line
  EXPECT_EQ(mList.GetSelection(), 1);

  mList.SetLines({});
  EXPECT_EQ(mList.GetSelection(), -1) << "new lines drop the selection";
  Key(kKeyDown);
  Key(kKeyEnd);
  mManager.KeyChar(kCharEnter);
  Click(kX + 10, RowY(0), 2);
  EXPECT_EQ(mList.GetSelection(), -1);
  EXPECT_EQ(mListener.Take(), (std::vector<std::string>{"Select 9 1"}));
}

TEST_F(ListTest, DragSelectsAlongAndScrollsPastTheEdge) {
  mManager.MouseMove(kX + 10, RowY(1));
  mManager.MouseDown(kX + 10, RowY(1), 1);
  mManager.MouseMove(kX + 10, RowY(3));
  EXPECT_EQ(mList.GetSelection(), 3);
  mManager.MouseMove(kX + 10, kY + kHeight + 30);  // below the list: one line further
  EXPECT_EQ(mList.GetSelection(), 5);
  EXPECT_EQ(mList.GetTopLine(), 1);
  mManager.MouseUp(kX + 10, kY + kHeight + 30, 1);
  mManager.MouseMove(kX + 10, RowY(0));  // released: no more selecting
  EXPECT_EQ(mList.GetSelection(), 5);
}

TEST_F(ListTest, DrawsLinesSelectionAndScrollBar) {
  MemoryImage screen;
  screen.Create(200, 120);
  mManager.SetScreenImage(&screen);
  auto pixel = [&](int x, int y) { return screen.GetBits()[y * 200 + x] & 0xFFFFFF; };
  mList.SetSelection(1);
  mManager.DrawScreen();
  EXPECT_EQ(pixel(kX, kY), 0x000000u) << "frame";
  EXPECT_EQ(pixel(kX + 10, RowY(0)), 0xFFFFFFu) << "unselected line";
  EXPECT_EQ(pixel(kX + 10, RowY(1)), 0x000080u) << "selected line";
  const Rect thumb = mList.GetScrollThumb();
  const Rect track = mList.GetScrollTrack();
  EXPECT_EQ(pixel(kX + thumb.mX + 2, kY + thumb.mY + 2), 0x848484u) << "thumb";
  EXPECT_EQ(pixel(kX + track.mX + 2, kY + track.mY + track.mHeight - 2), 0xD4D4D4u) << "track";

  // Scrolled by two lines, the selected line is out of view and the thumb moves down.
  mList.SetTopLine(2);
  mManager.DrawScreen();
  EXPECT_EQ(pixel(kX + 10, RowY(0)), 0xFFFFFFu);
  EXPECT_NE(mList.GetScrollThumb().mY, thumb.mY) << "the thumb moved";
  EXPECT_EQ(pixel(kX + thumb.mX + 2, kY + thumb.mY + 1), 0xD4D4D4u) << "old thumb place is track";
  mManager.SetScreenImage(nullptr);
}

}  // namespace
}  // namespace Kivo
