/*
 * Runs the single game-wide banner. Start cuts the image into strips described by strips+1 edges.
 * Update advances the fade and the settling wave once per tick; when the fade runs out it either
 * starts the backward fade, stops, or hands each further tick to RollStep. Draw turns every pair
 * of neighbouring edges into two perspective triangles. The roll reorders the edge vector by
 * depth, so RollStep and Draw both rebuild the strip order from each edge's previous field. Stop
 * drops the image and the edges.
 */
#include "game/screens/text_banner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/graphics/graphics.h"
#include "engine/graphics/image.h"

// A function-local static, so there is one banner for the whole run, built on the first call.
TextBanner& GetTextBanner() {
  static TextBanner banner;
  return banner;
}

void TextBanner::Start(int mode, int strips, float rollSpeed, float rollRadius,
                       Kivo::Image* image, float x, float y, float fadeTime,
                       float waveAmplitude) {
  if (image == nullptr) return;
  if (strips < 1) strips = 1;
  mMode = mode;
  mRollSpeed = rollSpeed;
  mRollRadius = rollRadius;
  mImage = image;
  mX = x;
  mY = y;
  mFadeTime = fadeTime;
  mFadeLeft = fadeTime;
  mFadeStep = 0.01f;
  mAlpha = 0;
  mClosing = false;
  mWaveAmplitude = waveAmplitude;
  mWavePhase = 0;
  const float width = static_cast<float>(image->GetWidth());
  mImageHeight = image->GetHeight();
  // One strip has no second edge to wind against: its step stays 0 instead of dividing
  // by zero.
  mAngleStep = (strips > 1 && rollRadius != 0)
                   ? width / (rollRadius * static_cast<float>(strips - 1))
                   : 0.0f;
  mDepthScale = rollRadius * 0.001f;
  mEdges.assign(static_cast<size_t>(strips) + 1, BannerEdge{});
  for (int i = 0; i <= strips; ++i) {
    BannerEdge& e = mEdges[static_cast<size_t>(i)];
    // Edges are spread evenly over the image width. With width 800 and 4 strips they sit at x,
    // x+200, ... x+800, with u 0, 0.25, ... 1.
    e.topX = e.bottomX = x + static_cast<float>(i) * width / static_cast<float>(strips);
    e.topY = y;
    e.bottomY = y + static_cast<float>(mImageHeight);
    e.topZ = e.bottomZ = 0;
    e.u = static_cast<float>(i) / static_cast<float>(strips);
    e.vTop = 0;
    e.vBottom = 1;
    // At -pi/2, Wind puts an edge at mX with depth 0, which matches where the first edge lies
    // flat.
    e.angle = -std::numbers::pi_v<float> / 2;
    e.radius = rollRadius;
    e.depth = mDepthScale;
    e.previous = i - 1;
  }
  mActive = true;
}

void TextBanner::Stop() {
  mActive = false;
  mImage = nullptr;
  mEdges.clear();
}

void TextBanner::Update(int updateCount) {
  if (!mActive) return;
  // One step of 0.01 per update at 100 updates per second makes fadeTime count in seconds. A
  // fadeTime of 1 takes 100 updates.
  mFadeLeft = std::max(0.0f, mFadeLeft - mFadeStep);
  // A remainder below half a step is the end of the fade (float steps never hit 0 exactly).
  if (mFadeLeft < mFadeStep * 0.5f) mFadeLeft = 0;
  if (mFadeLeft != 0 && mFadeTime != 0) {
    // k runs from 0 to 1.5, so alpha reaches 255 two thirds into the fade and is clamped after
    // that. With fadeTime 1 and 0.5 left, k is 0.75 and alpha is 191. While closing, w = 1 - k, so
    // alpha falls and the wave grows again.
    float k = (1.0f - mFadeLeft / mFadeTime) * 1.5f;
    float w = k;
    mAlpha = static_cast<int>(k * 255.0f);
    if (mClosing) {
      w = 1.0f - k;
      mAlpha = static_cast<int>(w * 255.0f);
      if (mAlpha < 1) mActive = false;
    }
    float amplitude = w > 1.0f ? 0.0f : (1.0f - w) * mWaveAmplitude;
    for (size_t i = 0; i < mEdges.size(); ++i) {
      BannerEdge& e = mEdges[i];
      e.topY = mY + std::sin(mWavePhase + 0.1f * static_cast<float>(i)) * amplitude;
      e.bottomY = e.topY + static_cast<float>(mImageHeight);
    }
    mWavePhase += 0.1f;
    mAlpha = std::clamp(mAlpha, 0, 255);
  }
  // A fadeTime of 0 skips the fade entirely and goes straight to the mode's end action.
  if (mActive && (mFadeLeft == 0 || mFadeTime == 0)) {
    if (mMode == kFadeOut) {
      if (mClosing) {
        mActive = false;  // the backward fade ran out without reaching alpha 0
      } else {
        mClosing = true;
        mFadeLeft = mFadeTime;
      }
    } else if (mMode == kVanish) {
      mActive = false;
    } else {
      RollStep(updateCount);
    }
  }
}

void TextBanner::Wind(BannerEdge& edge, float angle) {
  edge.topX = edge.bottomX = edge.radius * std::cos(angle) + mX;
  edge.topZ = edge.bottomZ = edge.depth + edge.depth * std::sin(angle);
  // Each wind tightens the roll by 0.3 px for as long as the radius stays positive.
  if (edge.radius - 0.3f > 0) {
    edge.radius -= 0.3f;
    edge.depth = mRollRadius * 0.001f;
  }
}

void TextBanner::RollStep(int updateCount) {
  if (mEdges.empty()) return;
  // Edges are found through their original index: after a depth sort the vector order is
  // the drawing order, not the strip order.
  std::vector<BannerEdge*> byIndex(mEdges.size(), nullptr);
  for (BannerEdge& e : mEdges) {
    size_t original = static_cast<size_t>(e.previous + 1);
    if (original < byIndex.size()) byIndex[original] = &e;
  }
  // Index 0 holds the edge whose previous is -1, the leftmost one, which leads the roll.
  if (byIndex[0] == nullptr) return;
  BannerEdge& first = *byIndex[0];
  Wind(first, first.angle);
  for (size_t i = 1; i < byIndex.size(); ++i) {
    BannerEdge* e = byIndex[i];
    BannerEdge* p = byIndex[i - 1];
    if (e == nullptr || p == nullptr) continue;
    // An edge is wound only when it lags its left neighbour by more than one angle step. It is
    // then placed at i steps from the leading edge.
    if (e->angle - p->angle > mAngleStep) {
      e->angle = first.angle + static_cast<float>(i) * mAngleStep;
      Wind(*e, e->angle);
    }
  }
  mX += mRollSpeed;
  // The rolled arc equals the distance moved. With speed 2 and radius 40 the angle drops 0.05 rad
  // per update.
  if (mRollRadius != 0) first.angle -= mRollSpeed / mRollRadius;
  // The banner ends once the whole roll, including its radius, has passed x = 800.
  if (mX - mRollRadius > 800.0f) mActive = false;
  // The sort is ascending by topZ, so edges are drawn in depth order. The stable sort keeps ties
  // in their previous order.
  if (updateCount % 2 == 0)
    std::stable_sort(mEdges.begin(), mEdges.end(),
                     [](const BannerEdge& a, const BannerEdge& b) { return a.topZ < b.topZ; });
}

void TextBanner::Draw(Kivo::Graphics* g) {
  if (!mActive || mAlpha == 0 || mImage == nullptr || g == nullptr) return;
  g->SetColorARGB(mAlpha, 255, 255, 255);
  // Each strip joins an edge to its left neighbour (by original index, so a sorted list
  // still pairs the right edges).
  std::vector<const BannerEdge*> byIndex(mEdges.size(), nullptr);
  for (const BannerEdge& e : mEdges) {
    size_t original = static_cast<size_t>(e.previous + 1);
    if (original < byIndex.size()) byIndex[original] = &e;
  }
  for (const BannerEdge& e : mEdges) {
    if (e.previous < 0) continue;
    const BannerEdge* p = byIndex[static_cast<size_t>(e.previous)];
    if (p == nullptr) continue;
    Kivo::Vertex3D v[4];
    auto set = [](Kivo::Vertex3D& out, float x, float y, float z, float u, float vv) {
      out.mX = x;
      // Screen y is negated on its way into the vertex for the perspective transforms.
      out.mY = -y;
      out.mZ = z;
      out.mU = u;
      out.mV = vv;
    };
    set(v[0], p->bottomX, p->bottomY, p->bottomZ, p->u, p->vBottom);
    set(v[1], p->topX, p->topY, p->topZ, p->u, p->vTop);
    set(v[2], e.bottomX, e.bottomY, e.bottomZ, e.u, e.vBottom);
    set(v[3], e.topX, e.topY, e.topZ, e.u, e.vTop);
    g->DrawTrianglesPerspective(mImage, v, 2);
  }
}
