// List boxes, progress bars and slide bars driven like a screen drives them; events go
// to a listener that records every kind.
#include <cmath>

#include "engine/graphics/dd_image.h"
#include "game/scene/scene_fixture.h"
#include "game/scene/draw_stamp.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"

namespace scene_test {
namespace {

class AllEventsListener : public RecordingListener {
 public:
  void OnValue(std::string name, float value) override {
    mEvents.push_back({"value", name, std::to_string(value)});
  }
  void OnSelect(std::string name, std::string item) override {
    mEvents.push_back({"select", name, item});
  }
  void OnSlide(std::string name, int index) override {
    mEvents.push_back({"slide", name, std::to_string(index)});
  }
};

class ListControlsTest : public SceneTest {
 protected:
  SceneObjectList Build(std::vector<Kivo::SceneRecord> children) {
    Kivo::SceneTable t;
    t.mScenes.push_back({"s", Record("root", 2, 0, 0, 400, 300, {}, std::move(children))});
    t.mImages = {ImageRowOf("fill", "fill.png", "0", 1, 1), ImageRowOf("knob", "knob.png", "0", 1, 1),
                 ImageRowOf("btn", "btn.png", "0", 1, 1)};
    mLoader.Add("fill", 100, 10, 0xFFFFFFFF);
    mLoader.Add("knob", 10, 10, 0xFFFFFFFF);
    mLoader.Add("btn", 40, 20, 0xFFFFFFFF);
    EXPECT_TRUE(LoadTables(t, {}));
    SceneObjectList list;
    EXPECT_TRUE(LoadScene("s", list));
    Wire(list, &mListener);
    return list;
  }
  AllEventsListener mListener;
};

// Rows of 14 px (the test font) in a box 42 px high: three rows fit.
TEST_F(ListControlsTest, ListBoxScrollsSelectsAndReportsTheClickedItem) {
  SceneObjectList list = Build({Record("listPlayers", 10, 10, 20, 100, 42, {{"_sFont", "FONT_GENERAL"}})});
  auto* box = dynamic_cast<sObjListbox*>(list[1].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mItemHeight, 14);

  // Empty: the wheel does nothing, no selected text.
  box->MouseWheel(0, 0, -10);
  box->MouseWheel(0, 0, 10);
  EXPECT_EQ(box->mScroll, 0);
  EXPECT_EQ(box->GetSelectedText(), "");

  for (const char* name : {"ann", "bob", "cid", "dan", "eve"}) box->AddItem(name);
  box->AddItem("");  // ignored
  ASSERT_EQ(box->mItems.size(), 5u);
  EXPECT_EQ(box->mSelected, 4);
  EXPECT_EQ(box->mScroll, -28) << "adding selects the new last item and scrolls it into view";

  box->MouseWheel(0, 0, 5);  // first item above the top: scrolls up
  EXPECT_EQ(box->mScroll, -23);
  box->MouseWheel(0, 0, -30);  // last item below the bottom: one step may overshoot
  EXPECT_EQ(box->mScroll, -53);
  box->MouseWheel(0, 0, -5);  // last item above the bottom edge now: no more scrolling down
  EXPECT_EQ(box->mScroll, -53);
  box->EnsureVisible(0);
  EXPECT_EQ(box->mScroll, 0);

  // Pointer on the second row, then a press: OnSelect with its text.
  MoveAll(list, 50, 20 + 14 + 3);
  EXPECT_EQ(box->mHover, 1);
  EXPECT_EQ(list[0]->mActiveChild, box);
  EXPECT_TRUE(PressRoot(list, 50, 37, 1));
  EXPECT_EQ(mListener.mEvents, (std::vector<Event>{{"select", "listPlayers", "bob"}}));
  MoveAll(list, 50, 19);  // above the box
  EXPECT_EQ(box->mHover, -1);
  EXPECT_FALSE(PressRoot(list, 50, 19, 1)) << "no hovered row: not handled";

  box->RemoveItem("bob");
  EXPECT_EQ(box->FindItem("bob"), -1);
  EXPECT_EQ(box->GetSelectedText(), "eve");
  box->RemoveItemAt(99);  // out of range: nothing erased
  EXPECT_EQ(box->mItems.size(), 4u);
  box->Clear();
  EXPECT_EQ(box->mSelected, -1);
  box->SelectItem("ann");
  EXPECT_EQ(box->mSelected, -1);
}

TEST_F(ListControlsTest, ListBoxWithoutFontHasNoRows) {
  SceneObjectList list = Build({Record("lst", 10, 0, 0, 100, 40, {{"_sFont", "NO_SUCH_FONT"}})});
  auto* box = dynamic_cast<sObjListbox*>(list[1].get());
  box->AddItem("a");
  MoveAll(list, 5, 5);  // itemHeight 0 must not divide by zero
  EXPECT_EQ(box->mHover, -1);
  ScreenImage screen(100, 100);
  Kivo::Graphics g(&screen);
  box->Draw(&g);
  EXPECT_TRUE(screen.mQuads.empty());
}

TEST_F(ListControlsTest, ProgressBarEasesClampsAndDrags) {
  SceneObjectList list = Build({Record("progVolume", 6, 100, 50, 100, 10,
                                       {{"_keyImg", "fill"}, {"_keyImgCenter", "knob"}, {"_fSpeed", "0.1"}})});
  auto* bar = dynamic_cast<sObjProgress*>(list[1].get());
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->mStartX, 100);
  EXPECT_FLOAT_EQ(bar->mEndX, 200);
  EXPECT_FLOAT_EQ(bar->mStartY, 55);

  for (float v : {-3.0f, 7.0f, std::nanf("")}) {
    bar->SetValue(v);
    EXPECT_GE(bar->mTarget, 0.0f) << v;
    EXPECT_LE(bar->mTarget, 1.0f) << v;
  }
  bar->SetValue(1.0f);
  int updates = 0;
  while (!bar->IsFull() && updates < 100) bar->Update(++updates);
  EXPECT_EQ(updates, 10) << "0 -> 1 at 0.1 per update";
  bar->SetValue(0.25f);
  for (int i = 0; i < 20; ++i) bar->Update(i);
  EXPECT_FLOAT_EQ(bar->GetValue(), 0.25f) << "stops at the target, no overshoot";

  // Not interactive: the pointer is ignored.
  MoveAll(list, 150, 55);
  EXPECT_FALSE(PressRoot(list, 150, 55, 1));
  EXPECT_TRUE(mListener.mEvents.empty());

  bar->SetInteractive(true);
  MoveAll(list, 150, 55);
  EXPECT_EQ(list[0]->mActiveChild, bar);
  EXPECT_TRUE(PressRoot(list, 150, 55, 1));
  EXPECT_FLOAT_EQ(bar->GetValue(), 0.5f);
  MoveAll(list, 400, 55);  // dragging on past the end clamps to 1
  EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
  EXPECT_TRUE(ReleaseRoot(list, 400, 55, 1));
  EXPECT_FALSE(ReleaseRoot(list, 400, 55, 1)) << "release without a drag is not handled";
  ASSERT_EQ(mListener.mEvents.size(), 2u);
  EXPECT_EQ(mListener.mEvents[0], (Event{"value", "progVolume", std::to_string(0.5f)}));
  EXPECT_EQ(mListener.mEvents[1], (Event{"value", "progVolume", std::to_string(1.0f)}));

  // The knob is drawn centred on the value's point.
  ScreenImage screen(400, 300);
  Kivo::Graphics g(&screen);
  bar->Draw(&g);
  EXPECT_FLOAT_EQ(bar->mKnob.mQuad.x1, 200 - 5);
  EXPECT_FLOAT_EQ(bar->mKnob.mQuad.y1, 55 - 5);
}

TEST_F(ListControlsTest, ProgressBarDrawsWholePixelSteps) {
  // 100 px long: the drawn value steps by 0.01, so a bar easing by less than that keeps
  // its picture (and its draw-state stamp) until the edge reaches the next pixel.
  SceneObjectList list = Build({Record("progTime", 6, 100, 50, 100, 10, {{"_keyImg", "fill"}})});
  auto* bar = dynamic_cast<sObjProgress*>(list[1].get());
  ASSERT_NE(bar, nullptr);
  struct Case {
    float value, drawn;
  } cases[] = {{0.0f, 0.0f}, {0.004f, 0.0f}, {0.5f, 0.5f}, {0.5049f, 0.5f}, {0.506f, 0.51f},
               {0.996f, 1.0f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    bar->mValue = c.value;
    EXPECT_FLOAT_EQ(bar->DrawnValue(), c.drawn) << c.value;
  }
  auto stampAt = [&](float value) {
    bar->mValue = value;
    DrawStamp stamp;
    bar->AddDrawState(stamp);
    return stamp.Value();
  };
  EXPECT_EQ(stampAt(0.7012f), stampAt(0.7031f)) << "same pixel, same stamp";
  EXPECT_NE(stampAt(0.7012f), stampAt(0.7112f)) << "next pixel, new stamp";
}

TEST_F(ListControlsTest, ZeroLengthProgressBarReadsEmptyWhenDragged) {
  SceneObjectList list = Build({Record("prog", 6, 10, 10, 0, 10)});
  auto* bar = dynamic_cast<sObjProgress*>(list[1].get());
  bar->SetInteractive(true);
  bar->SetFromPoint(50, 15);
  EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
}

std::unique_ptr<sObj> Button(const std::string& name) {
  auto b = std::make_unique<sObjButton>();
  b->mName = name;
  b->mQuad = SceneQuad{0, 0, 40, 0, 40, 20, 0, 20};
  b->UpdateCenter();
  return b;
}

TEST_F(ListControlsTest, SlideBarCarouselJumpsSlidesAndForwardsItemEvents) {
  // Bar centred at x 200; items 40 px wide, 10 px apart: places 50 px apart.
  SceneObjectList list = Build({Record("slide", 12, 100, 0, 200, 40, {{"_iGap", "10"}, {"_fVelSlide", "1"}})});
  auto* bar = dynamic_cast<sObjSlideBar*>(list[1].get());
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < 5; ++i) bar->AddItem(Button("item" + std::to_string(i)));
  EXPECT_EQ(bar->mSelected, 4);
  EXPECT_FLOAT_EQ(bar->mItems[4]->mCenterX, 250) << "the last item stands one place right of the middle";
  EXPECT_FLOAT_EQ(bar->mItems[4]->mCenterY, 20);
  EXPECT_FLOAT_EQ(bar->GetFraction(), 1.0f);

  bar->JumpTo(0);
  EXPECT_FLOAT_EQ(bar->mItems[0]->mCenterX, 150) << "the first item one place left of the middle";
  bar->SlideTo(1);  // same view
  EXPECT_EQ(bar->mRemaining, 0);
  bar->SlideTo(3);
  EXPECT_FLOAT_EQ(bar->mRemaining, -100);
  int updates = 0;
  while (bar->mRemaining != 0 && updates < 1000) bar->Update(++updates);
  EXPECT_LT(updates, 100) << "a slide that lands exactly on its target still ends";
  // Stops where the distance first exceeds the target, without snapping.
  EXPECT_LT(bar->mItems[3]->mCenterX, 200.0f);
  EXPECT_GT(bar->mItems[3]->mCenterX, 190.0f);
  bar->JumpTo(7);  // not an item: ignored
  EXPECT_EQ(bar->mSelected, 3);

  // An item's click reaches the screen as OnSlide with the item's index.
  const float x = bar->mItems[3]->mCenterX;
  MoveAll(list, static_cast<int>(x), 20);
  EXPECT_EQ(list[0]->mActiveChild, bar);
  EXPECT_TRUE(PressRoot(list, static_cast<int>(x), 20, 1));
  ReleaseRoot(list, static_cast<int>(x), 20, 1);
  ASSERT_EQ(mListener.mEvents.size(), 1u);
  EXPECT_EQ(mListener.mEvents[0].mKind, "slide");
  EXPECT_EQ(mListener.mEvents[0].mName, "item3");

  // Removing the active item leaves no dangling active child; the last one moves the selection.
  sObj* active = bar->mActiveChild;
  bar->RemoveItem(active->mName);
  EXPECT_EQ(bar->mActiveChild, nullptr);
  bar->JumpTo(3);
  bar->RemoveItem("item4");
  EXPECT_EQ(bar->mSelected, 2);
  EXPECT_EQ(bar->mItems.size(), 3u);
}

TEST_F(ListControlsTest, SlideBarOfThreeKeepsItsViewForEndSteps) {
  SceneObjectList list = Build({Record("slide", 12, 100, 0, 200, 40, {{"_iGap", "10"}, {"_fVelSlide", "1"}})});
  auto* bar = dynamic_cast<sObjSlideBar*>(list[1].get());
  for (int i = 0; i < 3; ++i) bar->AddItem(Button("i" + std::to_string(i)));
  bar->JumpTo(0);
  const float before = bar->mItems[0]->mCenterX;
  bar->SlideTo(1);
  bar->SlideTo(2);
  for (int i = 0; i < 50; ++i) bar->Update(i);
  EXPECT_FLOAT_EQ(bar->mItems[0]->mCenterX, before);
  EXPECT_EQ(bar->mSelected, 2);

  auto* lone = dynamic_cast<sObjSlideBar*>(list[1].get());
  lone->ReleaseImages();
  EXPECT_TRUE(lone->mItems.empty());
  lone->AddItem(Button("only"));
  EXPECT_FLOAT_EQ(lone->GetFraction(), 0.0f) << "one item: no division by zero";
}

}  // namespace
}  // namespace scene_test
