/*
 * Runs fixed pools of particle and emitter slots through one process-wide instance. LoadEffect
 * reads an effect file into an EffectTemplate with one image per emitter record; Spawn claims one
 * emitter slot per record; each Update advances every live particle one step, retires spent
 * emitters and spawns from each emitter's rate accumulator; Draw blends three keys over each
 * particle's life. Live particles form a doubly linked list, oldest to newest, threaded through
 * the pool, and zero flags mark a free slot. Emitters and particles point into the template's
 * records and images, so the template must stay loaded and unchanged while they live.
 */
#include "game/scene/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/graphics/dd_image.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/transform.h"
#include "game/scene/data_tables.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/scene_math.h"

namespace {

// Timers lose this per Update, so a life of 1.0 lasts 100 updates; velocities are per update and
// not scaled by it.
constexpr float kTimeStep = 0.01f;  // time consumed per update

// [SECTION] Shapes

ParticleShape ConvertShape(const Kivo::EffectShape& shape) {
  ParticleShape s;
  s.mType = shape.mType;
  std::copy(shape.mW.begin(), shape.mW.end(), s.mW);
  float* w = s.mW;
  switch (shape.mType) {
    case Kivo::kShapeSegment:  // start, delta
      // The end point becomes a delta: (1, 2) to (4, 6) gives start (1, 2) and delta (3, 4).
      w[2] = shape.mW[2] - shape.mW[0];
      w[3] = shape.mW[3] - shape.mW[1];
      break;
    case Kivo::kShapeBox:  // min corner, max corner
      w[0] = std::min(shape.mW[0], shape.mW[2]);
      w[1] = std::min(shape.mW[1], shape.mW[3]);
      w[2] = std::max(shape.mW[0], shape.mW[2]);
      w[3] = std::max(shape.mW[1], shape.mW[3]);
      break;
    case Kivo::kShapeRing:  // centre, radii w9 and w10, stretch 1 and 1
      w[2] = 1.0f;
      w[3] = 1.0f;
      break;
    case Kivo::kShapeArc:  // centre, two ordered pairs, angle range 0..6.28
      if (w[6] > w[7]) std::swap(w[6], w[7]);
      if (w[8] > w[9]) std::swap(w[8], w[9]);
      w[4] = 0.0f;
      w[5] = 6.28f;
      break;
    default:  // point, parallelogram and unknown types are kept
      break;
  }
  return s;
}

void SampleShape(const ParticleShape& shape, float* x, float* y) {
  const float r = SceneRandomRange(0, 1);
  const float s = SceneRandomRange(0, 1);
  const float* w = shape.mW;
  switch (shape.mType) {
    case Kivo::kShapePoint:
      *x = w[0], *y = w[1];
      return;
    case Kivo::kShapeSegment:
      *x = w[0] + r * w[2], *y = w[1] + r * w[3];
      return;
    case Kivo::kShapeBox:
      *x = w[0] + r * (w[2] - w[0]), *y = w[1] + s * (w[3] - w[1]);
      return;
    case Kivo::kShapeParallelogram:
      *x = w[0] + r * w[4] + s * w[6], *y = w[1] + r * w[5] + s * w[7];
      return;
    case Kivo::kShapeRing: {
      // The direction comes from a square, so it is not uniform in angle.
      float dx = r - 0.5f, dy = s - 0.5f;
      // Normalises (r - 0.5, s - 0.5) to an approximate unit direction: r = 1, s = 0.5 gives (1,
      // 0).
      const float inv = InvSqrtApprox(dx * dx + dy * dy);
      const float radius1 = w[8], radius2 = w[9];
      float length = radius1;
      // With different radii a third draw picks a length between them; equal radii skip that draw.
      if (radius1 != radius2) length = radius2 + (radius1 - radius2) * SceneRandomRange(0, 1);
      dx *= length * inv;
      dy *= length * inv;
      *x = w[0] + dx * w[2], *y = w[1] + dy * w[3];
      return;
    }
    default:  // the arc and unknown types have no sampling rule
      *x = 0, *y = 0;
      return;
  }
}

// [SECTION] Keys

Kivo::EffectKey Interpolate(const Kivo::EffectKey& a, const Kivo::EffectKey& b, float t) {
  auto mix = [t](float from, float to) { return from + (to - from) * t; };
  return {mix(a.mScale, b.mScale), mix(a.mAngle, b.mAngle), mix(a.mRed, b.mRed),
          mix(a.mGreen, b.mGreen), mix(a.mBlue, b.mBlue), mix(a.mAlpha, b.mAlpha)};
}

// SceneTrunc's result is clamped to 0..255, so a key of 300.7 draws as 255 and -3 as 0.
int ColorChannel(float value) { return std::clamp(SceneTrunc(value), 0, 255); }

}  // namespace

// [SECTION] ParticleSystem

void ParticleSystem::Init(int particles, int emitters) {
  // Only the first call sizes the pools; later calls do nothing, negative counts give empty pools,
  // and without it Spawn finds no free slot.
  if (mCreated) return;
  mCreated = true;
  mParticles.assign(static_cast<size_t>(std::max(particles, 0)), Particle{});
  mEmitters.assign(static_cast<size_t>(std::max(emitters, 0)), CEmmiter{});
  mOldest = mNewest = nullptr;
  mLiveCount = 0;
}

bool ParticleSystem::LoadEffect(EffectTemplate& effect, const std::string& path, std::string* error) {
  // The template is emptied first, so after a failure it holds nothing.
  effect.mRecords.clear();
  effect.mImages.clear();
  std::vector<uint8_t> bytes;
  std::string message;
  std::string diskPath = path;
  std::replace(diskPath.begin(), diskPath.end(), '\\', '/');
  Kivo::EffectFile file;
  if (!ReadGameFile(diskPath, 0, -1, bytes, message) || !Kivo::ReadEffectFile(bytes, file, message)) {
    if (error) *error = path + ": " + message;
    return false;
  }
  effect.mRecords = std::move(file.mRecords);
  effect.mImages.assign(effect.mRecords.size(), nullptr);
  for (size_t i = 0; i < effect.mRecords.size(); ++i) {
    // A path without any separator counts as a bare file name.
    const std::string key = Kivo::EffectImageKey(effect.mRecords[i].mImagePath);
    // An image stays null when its key is empty; Spawn then stops at that record.
    if (!key.empty()) effect.mImages[i] = GetDataTables().GetTableImage(key);
  }
  return true;
}

EffectTemplate* ParticleSystem::Spawn(EffectTemplate& effect, float x, float y) {
  if (effect.mImages.size() != effect.mRecords.size()) {
    GetDataTables().ShowMessage("Fill All Textures", "Error");
    return nullptr;
  }
  for (size_t i = 0; i < effect.mRecords.size(); ++i) {
    auto free = std::find_if(mEmitters.begin(), mEmitters.end(),
                             [](const CEmmiter& e) { return !e.mInUse; });
    // Emitters already claimed for earlier records stay in use when a later record finds no free
    // slot or no image.
    if (free == mEmitters.end() || !effect.mImages[i]) return nullptr;
    const Kivo::EmitterRecord& record = effect.mRecords[i];
    CEmmiter& e = *free;
    e.mInUse = true;
    e.mImage = effect.mImages[i];
    e.mRecord = &record;
    // mRate100 is a rate times 100: 250 gives 2.5 particles per update once running.
    e.mRate = record.mRate100 / 100.0f;
    e.mAccumulator = 0;
    e.mLife = e.mTimeLeft = record.mEmitterLife;
    e.mDelay = e.mDelayLeft = record.mStartDelay;
    e.mPointX = x;
    e.mPointY = y;
    e.mPosition = ConvertShape(record.mPosition);
    // The spawn point overwrites the position shape's first two words (its point, start, first
    // corner, origin or centre); the velocity shape is left as converted.
    e.mPosition.mW[0] = x;
    e.mPosition.mW[1] = y;
    e.mVelocity = ConvertShape(record.mVelocity);
  }
  return &effect;
}

void ParticleSystem::Unlink(Particle* p) {
  if (p->mOlder) p->mOlder->mNewer = p->mNewer;
  else mOldest = p->mNewer;
  if (p->mNewer) p->mNewer->mOlder = p->mOlder;
  else mNewest = p->mOlder;
  p->mNewer = p->mOlder = nullptr;
  p->mFlags = 0;
  --mLiveCount;
}

void ParticleSystem::SpawnParticle(const CEmmiter& e) {
  auto free = std::find_if(mParticles.begin(), mParticles.end(),
                           [](const Particle& p) { return p.mFlags == 0; });
  // A full pool drops the particle silently; Update notices through the unchanged mLiveCount.
  if (free == mParticles.end()) return;
  const Kivo::EmitterRecord& record = *e.mRecord;
  Particle& p = *free;
  // The alive bit marks the slot as taken; a record without it must not leave a linked
  // particle that reads as free.
  p.mFlags = record.mFlags | Kivo::kParticleAlive;
  p.mLife = p.mTimeLeft = record.mParticleLife;
  p.mTimeStep = kTimeStep;
  p.mRepeatsLeft = record.mRepeatCount;
  p.mAccelX = record.mAccelX;
  p.mAccelY = record.mAccelY;
  p.mRecord = &record;
  p.mImage = e.mImage;
  SampleShape(e.mVelocity, &p.mVelX, &p.mVelY);
  SampleShape(e.mPosition, &p.mX, &p.mY);
  if (p.mFlags & (Kivo::kParticleToward | Kivo::kParticleAway)) {
    // Same speed, pointed at (or away from) the effect's point.
    const float speed = 1.0f / InvSqrtApprox(p.mVelX * p.mVelX + p.mVelY * p.mVelY);
    float dx = e.mPointX - p.mX, dy = e.mPointY - p.mY;
    if (!(p.mFlags & Kivo::kParticleToward)) dx = -dx, dy = -dy;
    const float scale = speed * InvSqrtApprox(dx * dx + dy * dy);
    p.mVelX = dx * scale;
    p.mVelY = dy * scale;
  }
  p.mOlder = mNewest;
  p.mNewer = nullptr;
  if (mNewest) mNewest->mNewer = &p;
  else mOldest = &p;
  mNewest = &p;
  ++mLiveCount;
}

void ParticleSystem::Update() {
  for (Particle* p = mOldest; p;) {
    // Saved first because Unlink clears the links of the particle it removes.
    Particle* next = p->mNewer;
    if (p->mTimeLeft == 0 || p->mLife == 0) {
      // A spent particle with repeats left restarts its full life where it stands; the step that
      // expires or restarts it does not move it.
      if (p->mRepeatsLeft > 0) {
        --p->mRepeatsLeft;
        p->mTimeLeft = p->mLife;
      } else {
        Unlink(p);
      }
    } else {
      p->mTimeLeft = std::fmax(p->mTimeLeft - p->mTimeStep, 0.0f);
      p->mX += p->mVelX;
      p->mY += p->mVelY;
      p->mVelX = p->mVelX * p->mRecord->mVelocityFactor + p->mAccelX;
      p->mVelY = p->mVelY * p->mRecord->mVelocityFactor + p->mAccelY;
    }
    p = next;
  }
  for (CEmmiter& e : mEmitters) {
    if (!e.mInUse) continue;
    // The start delay counts down before the emitter's own life does.
    if (e.mDelayLeft != 0 && e.mDelay != 0) {
      e.mDelayLeft = std::fmax(e.mDelayLeft - kTimeStep, 0.0f);
      continue;
    }
    if (e.mTimeLeft == 0 || e.mLife == 0) {
      e.mInUse = false;
      continue;
    }
    e.mTimeLeft = std::fmax(e.mTimeLeft - kTimeStep, 0.0f);
    // SceneTrunc saturates, and a full pool stops the loop: bad rates cannot spin.
    for (int n = SceneTrunc(e.mAccumulator); n > 0; --n) {
      const int before = mLiveCount;
      SpawnParticle(e);
      if (mLiveCount == before) break;  // pool full: the rest carries over
      e.mAccumulator -= 1.0f;
    }
    e.mAccumulator += e.mRate;
  }
}

void ParticleSystem::Draw(Kivo::Graphics* g) {
  for (const Particle* p = mOldest; p; p = p->mNewer) {
    if (!p->mImage) continue;
    const Kivo::EmitterRecord& r = *p->mRecord;
    // A zero life (a particle between repeats) counts as the end of its life.
    const float f = p->mLife > 0 ? 1.0f - p->mTimeLeft / p->mLife : 1.0f;
    const float split = r.mKeySplit;
    Kivo::EffectKey key;
    // Keys A to B cover progress below the split, B to C the rest: split 0.25 at f = 0.5 blends B
    // to C at t = 1/3.
    if (f < split) {
      key = Interpolate(r.mKeyA, r.mKeyB, f / split);
    } else {
      const float span = 1.0f - split;
      key = Interpolate(r.mKeyB, r.mKeyC, span > 0 ? (f - split) / span : 1.0f);
    }
    g->SetDrawMode((p->mFlags & Kivo::kParticleAdditive) ? Kivo::DRAW_MODE_ADDITIVE
                                                          : Kivo::DRAW_MODE_NORMAL);
    if (p->mFlags & Kivo::kParticleTint) {
      g->SetColorizeImages(true);
      g->SetColor(Kivo::Color(ColorChannel(key.mRed), ColorChannel(key.mGreen),
                              ColorChannel(key.mBlue), ColorChannel(key.mAlpha)));
    } else {
      g->SetColorizeImages(false);
    }
    const bool scale = p->mFlags & Kivo::kParticleScale;
    const bool rotate = p->mFlags & Kivo::kParticleRotate;
    if (scale || rotate) {
      Kivo::Transform transform;
      transform.Reset();
      if (scale) transform.Scale(key.mScale, key.mScale);
      if (rotate) transform.RotateRad(key.mAngle);
      g->DrawImageTransformF(p->mImage, transform, p->mX, p->mY,
                             Kivo::Rect(0, 0, p->mImage->mWidth, p->mImage->mHeight));
    } else {
      // Images drawn without scale or rotation are centred on the particle.
      g->DrawImageF(p->mImage, p->mX - static_cast<float>(p->mImage->mWidth / 2),
                    p->mY - static_cast<float>(p->mImage->mHeight / 2));
    }
    // Mode and colourising are restored after every particle, so neither carries into the next
    // image or later drawing.
    g->SetDrawMode(Kivo::DRAW_MODE_NORMAL);
    g->SetColorizeImages(false);
  }
}

void ParticleSystem::Reset() {
  while (mOldest) Unlink(mOldest);
  // Emitters still in use get a zero life, which the next Update turns into a free slot once any
  // remaining start delay has run out.
  for (CEmmiter& e : mEmitters)
    if (e.mInUse) e.mTimeLeft = 0;
}

void ParticleSystem::StopAll() {
  while (mOldest) Unlink(mOldest);
  // Unlike Reset, slots are freed at once and drop their pointers into the template.
  for (CEmmiter& e : mEmitters) {
    e.mInUse = false;
    e.mImage = nullptr;
    e.mRecord = nullptr;
  }
}

// [SECTION] Process-wide system

ParticleSystem& GetParticleSystem() {
  // Built on first use and shared by the free functions below.
  static ParticleSystem system;
  return system;
}

void InitParticleSystem(int particles, int emitters) { GetParticleSystem().Init(particles, emitters); }
void StopAllParticles() { GetParticleSystem().StopAll(); }

bool LoadEffect(EffectTemplate& effect, const std::string& path) {
  std::string error;
  if (ParticleSystem::LoadEffect(effect, path, &error)) return true;
  std::fprintf(stderr, "effect %s\n", error.c_str());
  return false;
}

EffectTemplate* SpawnEffect(EffectTemplate& effect, float x, float y) {
  return GetParticleSystem().Spawn(effect, x, y);
}

void UpdateParticles() { GetParticleSystem().Update(); }

void DrawParticles(Kivo::Graphics* g) { GetParticleSystem().Draw(g); }

void ResetParticles() { GetParticleSystem().Reset(); }
