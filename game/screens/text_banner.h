// TextBanner: the one game-wide announcement banner. The caller renders one or two lines
// of text into an image (800 x 130 px for the levels); Start cuts it into vertical strips
// that fade in with a settling wave, then fade out again (mode 1), vanish (mode 2) or roll
// up like a carpet from left to right until they leave the window (any other mode).
//
// The strips are drawn as textured triangles with a small depth, so Draw must run between
// SetPerspective (the application's scene transforms) and ResetPerspective; a software
// (memory) screen shows nothing. Times are seconds of the 100-updates-per-second clock.
// Main thread only.
#pragma once

#include <vector>

namespace Kivo {
class Graphics;
class Image;
}  // namespace Kivo

// One boundary between two strips, px (z is a small depth).
struct BannerEdge {
  float topX = 0, topY = 0, topZ = 0;
  float bottomX = 0, bottomY = 0, bottomZ = 0;
  float u = 0;           // texture coordinate across the image, 0..1
  float vTop = 0, vBottom = 1;
  float angle = 0;       // roll angle, radians; starts at -pi/2
  float radius = 0;      // roll radius of this edge, px; shrinks while rolling
  float depth = 0;
  int previous = -1;     // index of the edge to its left in the original order; -1: first
};

class TextBanner {
 public:
  enum Mode { kFadeOut = 1, kVanish = 2, kRoll = 3 };

  // Restarts the banner with `image` (not owned; must outlive the banner's activity; null
  // does nothing). strips >= 1 (smaller values count as 1); x, y: top-left, px; fadeTime:
  // seconds of the fade-in (0: no fade); waveAmplitude: starting wave height, px.
  void Start(int mode, int strips, float rollSpeed, float rollRadius, Kivo::Image* image,
             float x, float y, float fadeTime, float waveAmplitude);
  // One update; updateCount: the showing screen's update counter (the roll re-sorts the
  // strips by depth on even counts).
  void Update(int updateCount);
  // Draws the strips (nothing while inactive or fully transparent).
  void Draw(Kivo::Graphics* g);
  // Stops at once (the image is no longer referenced).
  void Stop();

  bool IsActive() const { return mActive; }
  int GetAlpha() const { return mAlpha; }
  float GetX() const { return mX; }
  Kivo::Image* GetImage() const { return mImage; }
  const std::vector<BannerEdge>& Edges() const { return mEdges; }

 private:
  void RollStep(int updateCount);
  void Wind(BannerEdge& edge, float angle);

  bool mActive = false;
  Kivo::Image* mImage = nullptr;  // not owned
  int mMode = kFadeOut;
  float mX = 0, mY = 0;
  float mRollSpeed = 0, mRollRadius = 0, mAngleStep = 0, mDepthScale = 0;
  float mFadeTime = 0, mFadeLeft = 0, mFadeStep = 0.01f;
  int mAlpha = 0;
  bool mClosing = false;
  float mWaveAmplitude = 0, mWavePhase = 0;
  int mImageHeight = 0;
  std::vector<BannerEdge> mEdges;  // strips + 1, left to right until the roll sorts them
};

// The game-wide banner shared by the levels and the map screen.
TextBanner& GetTextBanner();
