// Fakes shared by the widget tests: a host, a widget that logs its callbacks, and an
// image that records the device rectangles it is asked to fill.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/font.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"
#include "engine/widgets/widget.h"
#include "engine/widgets/widget_host.h"
#include "engine/widgets/widget_manager.h"

namespace Kivo::test {

// Stands in for the platform host: getters return public fields that a test sets, and the other
// calls count or record what they were asked, so tests can inspect them afterwards.
class FakeHost : public WidgetHost {
 public:
  int GetUpdateCount() const override { return mUpdateCount; }
  bool GetHasFocus() const override { return mHasFocus; }
  void SetCursorNumber(int cursorNumber) override { mCursor = cursorNumber; }
  bool Is3DAccelerated() const override { return mAccelerated; }
  // BeginScreenDraw and EndScreenDraw move mLocks up and down, so a balanced pair leaves it at
  // zero.
  void BeginScreenDraw(Image*) override { ++mLocks; }
  void EndScreenDraw(Image*) override { --mLocks; }
  // Every call is counted; with no mStep hook StepApp returns false.
  bool StepApp() override {
    ++mSteps;
    return mStep ? mStep() : false;
  }
  void KillDialog(int dialogId) override { mKilled.push_back(dialogId); }
  // Each request is logged as face/size/charset; with no mFontFactory the host returns nullptr,
  // which lets tests exercise a failed font creation.
  Font* CreateSystemFont(const std::string& faceName, int pointSize, int charSet) override {
    mFontRequests.push_back(faceName + "/" + std::to_string(pointSize) + "/" +
                            std::to_string(charSet));
    return mFontFactory ? mFontFactory() : nullptr;
  }
  // Always reports success and keeps the text for GetClipboardText to return.
  bool SetClipboardText(const std::string& text) override {
    mClipboard = text;
    return true;
  }
  std::string GetClipboardText() override { return mClipboard; }

  int mUpdateCount = 0;
  bool mHasFocus = true;
  int mCursor = -1;
  bool mAccelerated = false;
  int mLocks = 0;
  int mSteps = 0;
  std::function<bool()> mStep;
  std::vector<int> mKilled;
  std::vector<std::string> mFontRequests;
  std::function<Font*()> mFontFactory;
  std::string mClipboard;
};

// Logs "name:Event args" lines into a shared log; hooks let a test change the tree
// from inside a callback.
class LogWidget : public Widget {
 public:
  // The log is not owned and may be null, in which case Add drops every entry.
  LogWidget(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}

  // The base Update runs before the entry is logged, and mOnUpdate runs last, so a hook sees the
  // widget already updated.
  void Update() override {
    Widget::Update();
    Add("Update");
    if (mOnUpdate) mOnUpdate();
  }
  // Fills the widget's whole local area with mFill, so RecordingImage's fills show where the
  // widget landed on the device after translation and clipping.
  void Draw(Graphics* g) override {
    Add("Draw");
    g->SetColor(mFill);
    g->FillRect(0, 0, mWidth, mHeight);
  }
  // An overlay fills only a 1x1 pixel at the local origin, which tells overlay fills apart from
  // full Draw fills.
  void DrawOverlay(Graphics* g, int priority) override {
    Add("Overlay " + std::to_string(priority));
    g->SetColor(mFill);
    g->FillRect(0, 0, 1, 1);
  }
  void MouseEnter() override { Add("Enter"); }
  void MouseLeave() override { Add("Leave"); }
  void MouseMove(int x, int y) override { Add("Move " + Xy(x, y)); }
  void MouseDrag(int x, int y) override { Add("Drag " + Xy(x, y)); }
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override {
    Add("Down " + Xy(x, y) + " b" + std::to_string(button) + " c" + std::to_string(clickCount));
    if (mOnMouseDown) mOnMouseDown();
  }
  void MouseUp(int x, int y, int button, int clickCount) override {
    Add("Up " + Xy(x, y) + " b" + std::to_string(button) + " c" + std::to_string(clickCount));
  }
  void MouseWheel(int delta) override { Add("Wheel " + std::to_string(delta)); }
  // The base KeyDown runs after this entry is logged.
  void KeyDown(int key) override {
    Add("KeyDown " + std::to_string(key));
    Widget::KeyDown(key);
  }
  void KeyUp(int key) override { Add("KeyUp " + std::to_string(key)); }
  // Tab is logged as TAB, so no log line holds a control character.
  void KeyChar(char c) override { Add(std::string("Char ") + (c == '\t' ? "TAB" : std::string(1, c))); }
  // The base focus handlers run before each entry is logged.
  void GotFocus() override {
    Widget::GotFocus();
    Add("GotFocus");
  }
  void LostFocus() override {
    Widget::LostFocus();
    Add("LostFocus");
  }
  // With no mOpaque hook, every point is opaque.
  bool IsPointOpaque(int x, int y) override {
    return mOpaque ? mOpaque(x, y) : true;
  }

  void Add(const std::string& what) {
    if (mLog != nullptr) mLog->push_back(mName + ":" + what);
  }
  static std::string Xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

  std::string mName;
  std::vector<std::string>* mLog;
  std::function<void()> mOnUpdate;
  std::function<void()> mOnMouseDown;
  std::function<bool(int, int)> mOpaque;
  Color mFill = Color::White;  // filled over the whole widget by Draw
};

// An image that records every FillRect it receives (device px after clipping).
class RecordingImage : public Image {
 public:
  // Sets the inherited mWidth and mHeight directly.
  RecordingImage(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
  // The trailing int is ignored; only the rectangle and colour are kept.
  void FillRect(const Rect& rect, const Color& color, int) override {
    mFills.push_back({rect, color});
  }
  // Records the source, destination point, source rectangle and colour of each Blt; no pixels are
  // copied.
  void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int) override {
    mBlts.push_back({source, x, y, srcRect, color});
  }
  struct Fill {
    Rect mRect;
    Color mColor;
  };
  struct BltCall {
    Image* mSource;
    int mX, mY;
    Rect mSrc;
    Color mColor;
  };
  std::vector<Fill> mFills;
  std::vector<BltCall> mBlts;
};

// A plain source image of a given size (pixels are never read by RecordingImage).
class SizedImage : public Image {
 public:
  SizedImage(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
};

// Fixed-pitch font: every character is 6 px wide; ascent 10, height 14, line spacing
// 16. DrawString calls are recorded with device coordinates.
class FakeFont : public Font {
 public:
  struct Call {
    int mX, mY;
    std::string mText;
    Color mColor;
  };
  // Height 14 plus mLineSpacingOffset 2 gives the line spacing of 16 stated above.
  explicit FakeFont(std::vector<Call>* calls = nullptr) : mCalls(calls) {
    mAscent = 10;
    mHeight = 14;
    mLineSpacingOffset = 2;
  }
  // Width is 6 px per byte, so "abcd" measures 24.
  int StringWidth(const std::string& text) override { return 6 * static_cast<int>(text.size()); }
  int CharWidth(char) override { return 6; }
  void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                  const Rect&) override {
    if (mCalls != nullptr) {
      // Adds the graphics translation, so recorded points are device coordinates rather than
      // widget-local ones.
      mCalls->push_back({x + static_cast<int>(g->mTransX), y + static_cast<int>(g->mTransY), text, color});
    }
  }
  // The copy keeps the same mCalls pointer, so a duplicated font records into the same log.
  Font* Duplicate() const override { return new FakeFont(*this); }
  std::vector<Call>* mCalls;
};

}  // namespace Kivo::test
