// The particle system: effect templates loaded from effect files ("data\\effect\\fw1.eff"),
// emitters (CEmmiter) started from a template at a point, and the particles they feed.
//
// Both pools are allocated once by InitParticleSystem (the game passes 4000 particles
// and 300 emitters); nothing allocates while effects run. Finding a free emitter or
// particle scans its pool from the start; live particles sit in a doubly linked list
// (oldest to newest) so update and draw visit only live ones.
//
// Time is in units of which one update consumes 0.01 (a particle life of 5.0 lasts
// about 500 updates); positions in screen px, velocities in px per update.
//
// Threads: InitParticleSystem and LoadEffect run on the loading thread at start-up
// before any screen uses effects; everything else on the main thread. Nothing locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/scene/formats/effect_file.h"

namespace Kivo {
class DDImage;
class Graphics;
}  // namespace Kivo

// The records of one effect file and, in parallel, one image per record from the image
// table (null when the record's image key is not there). Lives for the whole run:
// running emitters point into it. The images are borrowed for the run, never given back.
struct EffectTemplate {
  std::vector<Kivo::EmitterRecord> mRecords;
  std::vector<Kivo::DDImage*> mImages;  // not owned
};

// A shape converted for sampling when its emitter starts (see ParticleSystem::Spawn).
struct ParticleShape {
  int32_t mType = Kivo::kShapePoint;
  float mW[10] = {};
};

// One running emitter of a template record.
class CEmmiter {
 public:
  virtual ~CEmmiter() = default;

  bool mInUse = false;
  Kivo::DDImage* mImage = nullptr;               // not owned
  const Kivo::EmitterRecord* mRecord = nullptr;  // into the template, not owned
  float mLife = 0, mTimeLeft = 0;                // time
  float mDelay = 0, mDelayLeft = 0;              // time
  float mRate = 0;         // particles per update
  float mAccumulator = 0;  // particles owed; the whole part spawns each update
  float mPointX = 0, mPointY = 0;  // px, where the effect was started
  ParticleShape mPosition, mVelocity;
};

struct Particle {
  uint32_t mFlags = 0;  // the record's particle flags; 0 = free
  float mX = 0, mY = 0;          // px
  float mVelX = 0, mVelY = 0;    // px per update
  float mAccelX = 0, mAccelY = 0;  // px per update, added to the velocity each update
  float mLife = 0, mTimeLeft = 0, mTimeStep = 0.01f;  // time
  int32_t mRepeatsLeft = 0;
  Particle* mNewer = nullptr;  // next newer live particle
  Particle* mOlder = nullptr;  // next older live particle
  const Kivo::EmitterRecord* mRecord = nullptr;  // not owned
  Kivo::DDImage* mImage = nullptr;               // not owned
};

class ParticleSystem {
 public:
  // Allocates the pools (counts below 0 count as 0); every particle and emitter free.
  // A second call keeps the pools it already has.
  void Init(int particles, int emitters);
  // Reads the effect file at path ("\\" or "/" separators, relative to the working
  // directory, through the pak layer: ReadGameFile) into effect. False, template left empty and
  // a message in error, when the file cannot be read or does not parse.
  static bool LoadEffect(EffectTemplate& effect, const std::string& path, std::string* error = nullptr);
  // Starts one emitter per record at (x, y); the template, or null when not every record
  // could start (no free emitter, or a record without an image). A template whose image
  // count differs from its record count shows "Fill All Textures" and starts nothing.
  EffectTemplate* Spawn(EffectTemplate& effect, float x, float y);
  // One update of every live particle (oldest first), then of every emitter.
  void Update();
  // Every live particle, oldest first so the newest is on top. Leaves the draw mode
  // normal and colourising off.
  void Draw(Kivo::Graphics* g);
  // Frees every live particle; every emitter ends at its next update (after any delay).
  void Reset();
  // Frees every live particle and ends every emitter now, so that no pointer into an
  // effect template or its images is kept (before templates are loaded again).
  void StopAll();

  // Inspection.
  int GetLiveCount() const { return mLiveCount; }
  const Particle* GetOldest() const { return mOldest; }
  const std::vector<Particle>& GetParticles() const { return mParticles; }
  const std::vector<CEmmiter>& GetEmitters() const { return mEmitters; }

 private:
  void SpawnParticle(const CEmmiter& emitter);
  void Unlink(Particle* particle);

  std::vector<Particle> mParticles;  // allocated once
  std::vector<CEmmiter> mEmitters;   // allocated once
  bool mCreated = false;
  Particle* mOldest = nullptr;
  Particle* mNewest = nullptr;
  int mLiveCount = 0;
};

// [SECTION] The process-wide system the screens use
ParticleSystem& GetParticleSystem();
void InitParticleSystem(int particles, int emitters);
bool LoadEffect(EffectTemplate& effect, const std::string& path);
// The template, or null (see ParticleSystem::Spawn).
EffectTemplate* SpawnEffect(EffectTemplate& effect, float x, float y);
void UpdateParticles();
void DrawParticles(Kivo::Graphics* g);
void ResetParticles();
void StopAllParticles();
