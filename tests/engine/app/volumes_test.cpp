// Volumes alone: what the sound manager and the music back-end are given through nested
// user and automatic mutes, and what counts as the user's (saved) mute.
#include "engine/app/volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/music_interface.h"
#include "engine/audio/sound_manager.h"

namespace Kivo::test {
namespace {

// A sound manager that only records what it is given; mVolume starts at -1 so a test can tell
// "never set" apart from any real volume.
class RecordingSound : public SoundManager {
 public:
  void SetVolume(double volume) override { mVolume = volume; }
  double GetMasterVolume() override { return mMaster; }
  void SetMasterVolume(double volume) override { mMaster = volume; }
  double mVolume = -1;
  double mMaster = 1.0;
};

// A music back-end that records the volume and the last track given a maximum volume, with -1
// meaning never called.
class RecordingMusic : public MusicInterface {
 public:
  void SetVolume(double volume) override { mVolume = volume; }
  void SetTrackMaxVolume(int track, double volume) override {
    mTrack = track;
    mTrackMax = volume;
  }
  double mVolume = -1;
  int mTrack = -1;
  double mTrackMax = -1;
};

// Both back-ends are attached before the volumes are set, so 0.6 for music and 0.4 for effects
// reach them at once; the "nothing" case below relies on this.
struct VolumesFixture {
  RecordingSound mSound;
  RecordingMusic mMusic;
  Volumes mVolumes;
  VolumesFixture() {
    mVolumes.AttachSound(&mSound);
    mVolumes.AttachMusic(&mMusic);
    mVolumes.SetMusicVolume(0.6);
    mVolumes.SetSfxVolume(0.4);
  }
};

// A table of mute sequences, each run on a fresh fixture, checking both counters, the user flag,
// and what each back-end was last given.
TEST(VolumesTest, MuteSequences) {
  enum Op { kUserMute, kUserUnmute, kAutoMute, kAutoUnmute };
  const struct {
    const char* mName;
    std::vector<Op> mOps;
    int mMuteCount;
    int mAutoCount;
    bool mUserMuted;
  } cases[] = {
      {"nothing", {}, 0, 0, false},
      {"user mute", {kUserMute}, 1, 0, true},
      {"mutes nest", {kUserMute, kUserMute, kUserUnmute}, 1, 0, true},
      {"focus loss only", {kAutoMute}, 1, 1, false},
      {"focus loss and back", {kAutoMute, kAutoUnmute}, 0, 0, false},
      {"user mute survives minimise and restore", {kUserMute, kAutoMute, kAutoUnmute}, 1, 0, true},
      {"user mute while minimised", {kAutoMute, kUserMute}, 2, 1, true},
      {"unmute without a mute does nothing", {kUserUnmute, kAutoUnmute}, 0, 0, false},
      // An automatic unmute takes back a mute even when only the user's is left; the
      // automatic count never goes below zero.
      {"automatic unmute of a user mute", {kUserMute, kAutoUnmute}, 0, 0, false},
      {"user unmute while minimised keeps the automatic one",
       {kAutoMute, kUserUnmute}, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    VolumesFixture f;
    for (Op op : c.mOps) {
      // false marks a user mute and true an automatic one, such as the mute from losing focus or
      // minimising.
      if (op == kUserMute) f.mVolumes.Mute(false);
      if (op == kUserUnmute) f.mVolumes.Unmute(false);
      if (op == kAutoMute) f.mVolumes.Mute(true);
      if (op == kAutoUnmute) f.mVolumes.Unmute(true);
    }
    EXPECT_EQ(f.mVolumes.GetMuteCount(), c.mMuteCount);
    EXPECT_EQ(f.mVolumes.GetAutoMuteCount(), c.mAutoCount);
    EXPECT_EQ(f.mVolumes.IsUserMuted(), c.mUserMuted);
    // Any mute count above zero mutes, whatever its kind; in every case the user flag is set
    // exactly when the total count exceeds the automatic count, for example 2 against 1 in "user
    // mute while minimised".
    const bool muted = c.mMuteCount > 0;
    EXPECT_EQ(f.mVolumes.IsMuted(), muted);
    // While muted the back-ends get 0, but the stored volumes stay as chosen and come back on
    // unmute.
    EXPECT_EQ(f.mMusic.mVolume, muted ? 0.0 : 0.6) << "muted music plays at 0";
    EXPECT_EQ(f.mSound.mVolume, muted ? 0.0 : 0.4);
    EXPECT_EQ(f.mVolumes.GetMusicVolume(), 0.6) << "the chosen volume is kept";
    EXPECT_EQ(f.mVolumes.GetSfxVolume(), 0.4);
  }
}

// Volumes set while muted are stored but not sent; the unmute sends the new values 0.3 and 0.2.
TEST(VolumesTest, VolumesSetWhileMutedApplyOnUnmute) {
  VolumesFixture f;
  f.mVolumes.Mute(false);
  f.mVolumes.SetMusicVolume(0.3);
  f.mVolumes.SetSfxVolume(0.2);
  EXPECT_EQ(f.mMusic.mVolume, 0.0);
  EXPECT_EQ(f.mSound.mVolume, 0.0);
  f.mVolumes.Unmute(false);
  EXPECT_EQ(f.mMusic.mVolume, 0.3);
  EXPECT_EQ(f.mSound.mVolume, 0.2);
}

TEST(VolumesTest, StoredValuesWaitForTheNextApplyAndBackEndsAreOptional) {
  Volumes volumes;
  // With nothing attached, both stored volumes start at 0.85.
  EXPECT_EQ(volumes.GetMusicVolume(), 0.85);
  EXPECT_EQ(volumes.GetSfxVolume(), 0.85);
  EXPECT_EQ(volumes.GetMasterVolume(), 1.0) << "no sound manager: full master volume";
  // These calls have no back-end to reach and must still succeed.
  volumes.Mute(false);  // nothing attached: nothing to call
  volumes.SetTrackMaxVolume(1, 0.5);

  RecordingSound sound;
  RecordingMusic music;
  volumes.AttachSound(&sound);
  volumes.AttachMusic(&music);
  volumes.SetStoredMusicVolume(0.5);
  volumes.SetStoredSfxVolume(0.25);
  volumes.SetStoredMute(false);
  // The SetStored* calls only record values; they reach the back-ends at the next apply, here an
  // Unmute.
  EXPECT_EQ(music.mVolume, -1) << "stored values are not handed on by themselves";
  EXPECT_EQ(sound.mVolume, -1);
  // Unmute sends the stored volumes even when the mute count is already 0.
  volumes.Unmute(false);  // applies even when nothing was muted
  EXPECT_EQ(music.mVolume, 0.5);
  EXPECT_EQ(sound.mVolume, 0.25);

  // A stored mute sets the count to 1 and counts as the user's own mute.
  volumes.SetStoredMute(true);
  EXPECT_EQ(volumes.GetMuteCount(), 1);
  EXPECT_TRUE(volumes.IsUserMuted());

  volumes.SetMasterVolume(0.7);
  EXPECT_EQ(sound.mMaster, 0.7);
  EXPECT_EQ(volumes.GetMasterVolume(), 0.7);
  // The effect volume is read from the sound manager's master volume, so setting the master to 0.7
  // also changes GetSfxVolume.
  EXPECT_EQ(volumes.GetSfxVolume(), 0.7) << "the master volume is the effect volume";
  volumes.SetTrackMaxVolume(2, 0.3);
  EXPECT_EQ(music.mTrack, 2);
  EXPECT_EQ(music.mTrackMax, 0.3);

  volumes.mDemoMusicVolume = 0.1;
  // After the restore, music uses the demo value of 0.1 and effects drop to 0.
  volumes.RestoreDemoVolumes();
  EXPECT_EQ(volumes.GetMusicVolume(), 0.1);
  EXPECT_EQ(volumes.GetSfxVolume(), 0.0);
}

}  // namespace
}  // namespace Kivo::test
