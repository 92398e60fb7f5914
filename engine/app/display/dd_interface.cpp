// [SECTION] index: Names and pure rules, Init, Present, Cursor, Acceleration decision
#include "engine/app/display/dd_interface.h"

#include <bit>
#include <cstdio>
#include <numeric>

#include "engine/app/display/accelerated_screen_image.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/platform.h"
#include "engine/platform/registry_store.h"

namespace Kivo {

// [SECTION] Names and pure rules

const char* DDInterface::ResultName(int code) {
  // Codes not listed here yield "RESULT_UNKNOWN".
  switch (code) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_FAIL: return "RESULT_FAIL";
    case RESULT_DD_CREATE_FAIL: return "RESULT_DD_CREATE_FAIL";
    case RESULT_SURFACE_FAIL: return "RESULT_SURFACE_FAIL";
    case RESULT_EXCLUSIVE_FAIL: return "RESULT_EXCLUSIVE_FAIL";
    case RESULT_DISPCHANGE_FAIL: return "RESULT_DISPCHANGE_FAIL";
    case RESULT_INVALID_COLORDEPTH: return "RESULT_INVALID_COLORDEPTH";
    default: return "RESULT_UNKNOWN";
  }
}

void DDInterface::AspectRatio(int w, int h, int* outW, int* outH) {
  // Non-positive sizes give 1:1 rather than dividing by a gcd of zero or a negative size.
  if (w <= 0 || h <= 0) {
    *outW = *outH = 1;
    return;
  }
  // Example: 1920 x 1080 has gcd 120, giving 16:9; 800 x 600 gives 4:3.
  int g = std::gcd(w, h);
  *outW = w / g;
  *outH = h / g;
}

int DDInterface::ClampRefreshRate(int hz, bool* unreliable) {
  *unreliable = false;
  // Rates below 60, zero included, become 60; rates above 100 become 100 and are flagged, so 144
  // gives 100 with unreliable set.
  if (hz < 60) return 60;
  if (hz > 100) {
    *unreliable = true;
    return 100;
  }
  return hz;
}

void DDInterface::FullscreenGeometry(int appW, int appH, int deskW, int deskH, bool accelerated,
                                     Rect* displayMode, Rect* presentation) {
  *displayMode = Rect(0, 0, appW, appH);
  *presentation = Rect(0, 0, appW, appH);
  int aw, ah, dw, dh;
  AspectRatio(appW, appH, &aw, &ah);
  AspectRatio(deskW, deskH, &dw, &dh);
  // Only accelerated full screen with differing reduced ratios switches to the desktop mode with
  // side bars. Example: 800 x 600 on 1920 x 1080 gives width = 1080 * 800 / 600 = 1440 and x =
  // (1920 - 1440) / 2 = 240, with the product taken in 64 bits.
  if (accelerated && appH > 0 && deskW > 0 && deskH > 0 && (aw != dw || ah != dh)) {
    *displayMode = Rect(0, 0, deskW, deskH);
    int width = static_cast<int>(static_cast<int64_t>(deskH) * appW / appH);
    *presentation = Rect((deskW - width) / 2, 0, width, deskH);
  }
}

bool DDInterface::SetPixelFormat(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                 uint32_t blueMask) {
  // Other depths are refused, and no member is changed.
  if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
  mBitsPerPixel = bitsPerPixel;
  const uint32_t masks[3] = {redMask, greenMask, blueMask};
  int* maskOut[3] = {&mRedMask, &mGreenMask, &mBlueMask};
  int* shiftOut[3] = {&mRedShift, &mGreenShift, &mBlueShift};
  int* bitsOut[3] = {&mRedBits, &mGreenBits, &mBlueBits};
  for (int c = 0; c < 3; ++c) {
    uint32_t mask = masks[c];
    *maskOut[c] = static_cast<int>(mask);
    *shiftOut[c] = mask ? std::countr_zero(mask) : 0;
    *bitsOut[c] = std::popcount(mask);
    // mConvert[c][v] places an 8-bit value in the channel's field as v * mask / 255, with spill
    // below the field removed by & mask; e.g. mask 0x00FF0000 and v 128 give 0x00800000.
    for (int v = 0; v < 256; ++v) {
      mConvert[c][v] = static_cast<uint32_t>((static_cast<uint64_t>(v) * mask / 255) & mask);
    }
    // mClamp holds twice the channel range, so a sum of two channel values can index it directly;
    // entries past the maximum hold the maximum, e.g. for 8 bits entry 300 holds 255.
    int maximum = (1 << *bitsOut[c]) - 1;
    mClamp[c].resize(static_cast<size_t>(maximum + 1) * 2);
    for (size_t i = 0; i < mClamp[c].size(); ++i) {
      mClamp[c][i] = static_cast<uint8_t>(std::min<size_t>(i, static_cast<size_t>(maximum)));
    }
  }
  return true;
}

// [SECTION] Init

DDInterface::DDInterface(Platform& platform, RegistryStore* store, ImageHost* imageHost,
                         std::recursive_mutex* displayLock)
    : mPlatform(platform),
      mStore(store),
      mImageHost(imageHost),
      mLockPtr(displayLock ? displayLock : &mOwnLock) {}

// Takes the same lock as Init and Present, so the release never overlaps them.
DDInterface::~DDInterface() {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  Release();
}

// Releases in reverse dependency: the screen image points to the renderer, device and draw buffer,
// and the renderer points to the device, so each goes before what it uses. A second call finds
// everything empty and does nothing.
void DDInterface::Release() {
  mScreenImage.reset();
  if (mD3D) mD3D->Cleanup();
  mD3D.reset();
  if (mDevice && mDrawBuffer) mDevice->DeleteRenderTarget(mDrawBuffer);
  mDrawBuffer = 0;
  mDevice.reset();
}

void DDInterface::ReleaseDevice() {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  Release();
}

DDImage* DDInterface::GetScreenImage() const { return mScreenImage.get(); }

int DDInterface::Init(bool windowed) {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  // Each Init starts from nothing, so switching between windowed and full screen builds a new
  // device.
  Release();
  mErrorText.clear();
  mWindowed = windowed;
  std::string error;
  mDevice = GlDevice::CreateForWindow(mPlatform, &error);
  if (!mDevice) {
    mErrorText = "CreateDevice: " + error;
    return RESULT_DD_CREATE_FAIL;
  }
  // The decision needs the device, so it runs here, at most once per object. It sets mIs3D, which
  // the geometry and the renderer checks below read.
  if (mWantAccelerationTest && !mDecisionDone) RunAccelerationDecision();

  int aw, ah;
  AspectRatio(mWidth, mHeight, &aw, &ah);
  mDisplayMode = Rect(0, 0, mWidth, mHeight);
  mFullscreenPresentation = Rect(0, 0, mWidth, mHeight);
  fprintf(stderr, "Application requests %4lu x %4lu [%2d:%2d]\n",
          static_cast<unsigned long>(mWidth), static_cast<unsigned long>(mHeight), aw, ah);
  if (!windowed) {
    Rect desktop = mPlatform.GetDesktopWorkArea();
    int dw, dh;
    AspectRatio(desktop.mWidth, desktop.mHeight, &dw, &dh);
    fprintf(stderr, "Desktop is           %4lu x %4lu [%2d:%2d]\n",
            static_cast<unsigned long>(desktop.mWidth),
            static_cast<unsigned long>(desktop.mHeight), dw, dh);
    // mIs3D decides whether the desktop mode with side bars is used.
    FullscreenGeometry(mWidth, mHeight, desktop.mWidth, desktop.mHeight, mIs3D, &mDisplayMode,
                       &mFullscreenPresentation);
    AspectRatio(mDisplayMode.mWidth, mDisplayMode.mHeight, &dw, &dh);
    fprintf(stderr, "Display is           %4lu x %4lu [%2d:%2d]\n",
            static_cast<unsigned long>(mDisplayMode.mWidth),
            static_cast<unsigned long>(mDisplayMode.mHeight), dw, dh);
    if (!mPlatform.SetFullscreen(true)) {
      mErrorText = "SetFullscreen: " + mPlatform.GetLastError();
      Release();
      return RESULT_DISPCHANGE_FAIL;
    }
  } else {
    Point client = mPlatform.GetClientSize();
    int cw, ch;
    AspectRatio(client.mX, client.mY, &cw, &ch);
    fprintf(stderr, "Window is            %4lu x %4lu [%2d:%2d]\n",
            static_cast<unsigned long>(client.mX), static_cast<unsigned long>(client.mY), cw, ch);
  }
  mDrawBuffer = mDevice->CreateRenderTarget(mWidth, mHeight);
  if (!mDrawBuffer) {
    mErrorText = "CreateSurface: " + mDevice->GetLastError();
    Release();
    return RESULT_SURFACE_FAIL;
  }
  fprintf(stderr, "Draw buffer is       %4lu x %4lu [%2d:%2d]\n",
          static_cast<unsigned long>(mWidth), static_cast<unsigned long>(mHeight), aw, ah);
  // The clamp keeps the rate within 60..100, so the period in ms runs from 16 down to 10 and never
  // divides by zero.
  mRefreshRate = ClampRefreshRate(mPlatform.GetRefreshRate(), &mRefreshUnreliable);
  mRefreshPeriod = 1000 / mRefreshRate;

  // The draw buffer is 32-bit ARGB.
  if (!SetPixelFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu)) {
    Release();
    return RESULT_INVALID_COLORDEPTH;
  }

  // The renderer always runs on the draw buffer (it also draws the cursor); only with
  // acceleration does the screen image hand it its drawing.
  mD3D = std::make_unique<D3DInterface>(*this);
  // The renderer gets *this as its host, which supplies the minimized state and the error
  // recording below.
  bool d3dOk = mD3D->Init(mDevice.get(), mDrawBuffer, mWidth, mHeight);
  // A renderer failure ends Init only when acceleration was chosen; otherwise the screen image
  // draws in software.
  if (!d3dOk && mIs3D) {
    mErrorText = "3D init error: " + mD3D->GetErrorText();
    Release();
    return RESULT_3D_FAIL;
  }
  mScreenImage = std::make_unique<AcceleratedScreenImage>(mImageHost, this, mD3D.get(),
                                                          mDevice.get(), mDrawBuffer);
  mScreenImage->Create(mWidth, mHeight);
  // Acceleration is used only when both the decision and the renderer's Init succeeded.
  mScreenImage->SetScreenImage(true, mIs3D && d3dOk);
  return RESULT_OK;
}

// [SECTION] Present

Rect DDInterface::GetPresentationRect() const {
  // Windowed or desktop full screen, the picture keeps the game's proportions inside the
  // client area, centred (also after the window was resized).
  Point client = mPlatform.GetClientSize();
  // A client area with no size falls back to the rectangle computed at Init.
  if (client.mX <= 0 || client.mY <= 0) return mFullscreenPresentation;
  return ComputePresentationRect(mWidth, mHeight, client.mX, client.mY);
}

Point DDInterface::MapToScreen(Point window) const {
  Rect pr = GetPresentationRect();
  if (pr.mWidth <= 0 || pr.mHeight <= 0) return window;
  // Scales a window coordinate into draw-buffer pixels. Example: with a rectangle at x 240 of
  // width 1440 and a buffer width of 800, window 960 maps to 720 * 800 / 1440 = 400, and window
  // 239 maps to -1 where truncation would give 0.
  auto map = [](int v, int origin, int extent, int logical) {
    int64_t d = static_cast<int64_t>(v - origin) * logical;
    // Floor division so that points left of or above the rectangle map outside.
    return static_cast<int>(d >= 0 ? d / extent : -((-d + extent - 1) / extent));
  };
  return Point(map(window.mX, pr.mX, pr.mWidth, mWidth), map(window.mY, pr.mY, pr.mHeight, mHeight));
}

bool DDInterface::IsMinimized() const { return mPlatform.IsMinimized(); }

void DDInterface::RecordRuntimeError(const std::string& text) {
  // Each error overwrites the previous one; without a store nothing is kept.
  if (mStore) mStore->WriteString("Test3D\\RuntimeError", text);
}

// Blits the cursor into the draw buffer after saving the pixels under it, so Present can put them
// back and the next frame starts without a cursor. *saved stays empty whenever nothing was drawn.
void DDInterface::DrawCursor(Rect* saved, std::vector<uint32_t>* under) {
  *saved = Rect();
  if (!mCursorImage || !mD3D || mCursorImage->mWidth <= 0) return;
  Rect area = Rect(mCursorX - mCursorHotX, mCursorY - mCursorHotY, mCursorImage->mWidth,
                   mCursorImage->mHeight)
                  .Intersection(Rect(0, 0, mWidth, mHeight));
  if (area.mWidth <= 0 || area.mHeight <= 0) return;
  under->resize(static_cast<size_t>(area.mWidth) * area.mHeight);
  // Sends the pending drawing first, so the saved pixels include it.
  mD3D->EndScene();
  // If the read fails the cursor is not drawn, since its pixels could not be restored.
  if (!mDevice->ReadRenderTarget(area, under->data())) return;
  *saved = area;
  mD3D->Blt(mCursorImage, static_cast<float>(mCursorX - mCursorHotX),
            static_cast<float>(mCursorY - mCursorHotY),
            Rect(0, 0, mCursorImage->mWidth, mCursorImage->mHeight), Color::White, 0);
  // Sends the cursor drawing before the target is presented.
  mD3D->EndScene();
}

bool DDInterface::Present(const Rect* rect) {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  if (!mDevice || !mScreenImage) return false;
  if (mScreenImage->Accelerated()) {
    // A failed scene turns acceleration off and skips this frame; later presents upload the
    // software bits.
    if (mD3D->HasSceneFailed()) {
      mIs3D = false;
      mScreenImage->SetScreenImage(true, false);
      return false;
    }
    mD3D->EndScene();
  } else {
    // Without acceleration, the whole software frame is uploaded into the draw buffer on each
    // present.
    uint32_t* bits = mScreenImage->GetBits();
    if (!bits || !mDevice->BindRenderTarget(mDrawBuffer) ||
        !mDevice->WriteRenderTarget(Rect(0, 0, mWidth, mHeight), bits)) {
      return false;
    }
  }
  mDevice->BindRenderTarget(mDrawBuffer);
  Rect saved;
  std::vector<uint32_t> under;
  DrawCursor(&saved, &under);
  Point client = mPlatform.GetClientSize();
  // The cursor's place now and at the last present both change on screen.
  Rect changed;
  // The old cursor area must be repainted to erase the cursor and the new one to show it; a null
  // rect presents the whole target.
  if (rect != nullptr) changed = rect->Union(saved).Union(mPresentedCursorArea);
  mPresentedCursorArea = saved;
  bool ok = mDevice->PresentTarget(mDrawBuffer, GetPresentationRect(), client.mX, client.mY,
                                   rect != nullptr ? &changed : nullptr);
  // Restoring the pixels under the cursor leaves the draw buffer as the game drew it.
  if (saved.mWidth > 0) mDevice->WriteRenderTarget(saved, under.data());
  return ok;
}

bool DDInterface::CaptureFrame(std::vector<uint32_t>* argb, int* width, int* height) {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  if (!mDevice || !mScreenImage) return false;
  // Flushes pending accelerated drawing before the read.
  if (mD3D) mD3D->EndScene();
  argb->resize(static_cast<size_t>(mWidth) * mHeight);
  if (mScreenImage->Accelerated()) {
    if (!mDevice->BindRenderTarget(mDrawBuffer) ||
        !mDevice->ReadRenderTarget(Rect(0, 0, mWidth, mHeight), argb->data())) {
      return false;
    }
  } else {
    const uint32_t* bits = mScreenImage->GetBits();
    if (!bits) return false;
    argb->assign(bits, bits + argb->size());
  }
  for (uint32_t& p : *argb) p |= 0xFF000000u;  // blended frames read back with alpha < 255
  *width = mWidth;
  *height = mHeight;
  return true;
}

// [SECTION] Cursor

bool DDInterface::SetCursorImage(MemoryImage* image, int hotX, int hotY) {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  // True when the image or the hot spot differs. The pointer is kept and drawn at each Present, so
  // the image must stay alive while it is set.
  bool changed = image != mCursorImage || hotX != mCursorHotX || hotY != mCursorHotY;
  mCursorImage = image;
  mCursorHotX = hotX;
  mCursorHotY = hotY;
  return changed;
}

void DDInterface::SetCursorPos(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(*mLockPtr);
  mCursorX = x;
  mCursorY = y;
}

// [SECTION] Acceleration decision

void DDInterface::RunAccelerationDecision() {
  // Set first, so the decision runs at most once per object, even across a later Init.
  mDecisionDone = true;
  mTester = D3DTester(mMinVidMemory, mRecVidMemory);
  mFreshTest = mTester.TestD3D(*mDevice, mStore, mCardListDir);
  if (mPassThrough) PassVerdictThrough();
  // Rules apply in order: a failure always disables; auto-acceleration enables only without a
  // warning; a fresh test with a warning disables. Otherwise, as with a stored verdict that warns,
  // mIs3D keeps its value.
  if (!mTester.GetFailureReason().empty()) {
    mIs3D = false;
  } else if (mAutoAccelerate && mTester.GetWarning().empty()) {
    mIs3D = true;
  } else if (mFreshTest && !mTester.GetWarning().empty()) {
    mIs3D = false;
  }
}

// The verdict as bytes: fresh (1 byte), then failure reason and warning, each a 2-byte
// little-endian length and its text. A reply that does not parse leaves the verdict.
void DDInterface::PassVerdictThrough() {
  std::vector<uint8_t> bytes;
  bytes.push_back(mFreshTest ? 1 : 0);
  for (const std::string* text : {&mTester.GetFailureReason(), &mTester.GetWarning()}) {
    // Texts are cut to 65535 bytes to fit the 2-byte length. Example: a fresh test with no failure
    // and the warning "Low video memory." gives 01, 00 00, 11 00 and then the 17 text bytes.
    size_t n = text->size() > 0xFFFF ? 0xFFFF : text->size();
    bytes.push_back(static_cast<uint8_t>(n));
    bytes.push_back(static_cast<uint8_t>(n >> 8));
    bytes.insert(bytes.end(), text->begin(), text->begin() + static_cast<long>(n));
  }
  std::vector<uint8_t> reply = mPassThrough(bytes);
  size_t pos = 1;
  std::string texts[2];
  // The fresh flag sits at offset 0, so the texts start at 1; each length and its text are checked
  // against the bytes left before they are read.
  if (reply.empty()) return;
  for (std::string& text : texts) {
    if (reply.size() - pos < 2) return;
    size_t n = reply[pos] | (reply[pos + 1] << 8);
    pos += 2;
    if (reply.size() - pos < n) return;
    text.assign(reply.begin() + static_cast<long>(pos), reply.begin() + static_cast<long>(pos + n));
    pos += n;
  }
  // Only a reply that parsed completely replaces the fresh flag and both texts.
  mFreshTest = reply[0] != 0;
  mTester.SetVerdict(texts[0], texts[1]);
}

bool DDInterface::PresentsRegions() const {
  // False without a device; with one, true for any present mode other than swapping.
  return mDevice && mDevice->GetPresentMode() != GlDevice::PresentMode::kSwap;
}

std::string DDInterface::GetRendererName() const {
  // An empty name when there is no device.
  return mDevice ? mDevice->GetInfo().mRenderer : std::string();
}

}  // namespace Kivo
