/*
 * Drives BassMusicInterface against a loopback audio device, where each Step renders 10 ms of
 * output and then calls Update, so fades advance once per step and the RMS of the rendered frames
 * shows what is heard. The fixture loads the one-second tone440.ogg into track 0 before every
 * test. The tests then check fade timing, the per-track maximum, global muting, looping, pause and
 * resume, and bad files and unknown tracks. The last test runs a feeder thread instead and checks
 * that continuous rendering never runs dry.
 */
#include "engine/audio/bass_music_interface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_test_util.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::kRate;
using test::Rms;

constexpr int kFramesPerUpdate = kRate / 100;  // 10 ms

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = OpenLoopbackAudioDevice(kRate, &error);
    ASSERT_TRUE(device) << error;
    music = std::make_unique<BassMusicInterface>(device, false);
    ASSERT_TRUE(music->LoadMusic(0, test::TestData("tone440.ogg"))) << music->LastError();
  }

  // One application update: 10 ms of output, then Update. Returns the left RMS.
  double Step() {
    // Interleaved stereo, two int16 samples per frame. Rendering comes before Update, so each
    // Update follows exactly one 10 ms chunk.
    std::vector<int16_t> out(kFramesPerUpdate * 2);
    device->Render(out.data(), kFramesPerUpdate);
    music->Update();
    return Rms(out, 0, kFramesPerUpdate).left;
  }
  // Level over n updates after the device's gain ramp settled (5 updates).
  double SteadyLevel(int n = 10) {
    for (int i = 0; i < 5; ++i) Step();
    // An all-silent window averages to exactly 0.0, which the tests compare with EXPECT_EQ.
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += Step();
    return sum / n;
  }

  std::shared_ptr<AudioDevice> device;
  std::unique_ptr<BassMusicInterface> music;
};

TEST_F(MusicTest, FadeInFromSilenceReachesFullAfterFiftyUpdates) {
  music->StopMusic(0);
  EXPECT_EQ(music->TrackVolume(0), 0.0);
  // FadeIn starts playback at once and raises the volume by 0.02 per Update, so reaching 1.0 takes
  // 50 steps. After 49 steps the volume is 0.98, checked with a tolerance for the accumulated
  // sums, and the 50th step lands exactly on 1.0.
  music->FadeIn(0, 0, 0.02, false);
  EXPECT_TRUE(music->IsPlaying(0));
  for (int i = 1; i <= 49; ++i) Step();
  EXPECT_NEAR(music->TrackVolume(0), 0.98, 1e-9);
  Step();
  EXPECT_EQ(music->TrackVolume(0), 1.0) << "full after exactly 50 updates";
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(music->TrackVolume(0), 1.0) << "and then stops changing";
  EXPECT_GT(SteadyLevel(), 3000.0);
}

TEST_F(MusicTest, FadeOutStopsWhenSilentOnlyWhenAsked) {
  music->PlayMusic(0, 0, false);
  const double full = SteadyLevel();
  ASSERT_GT(full, 3000.0);
  // From 1.0, a step of 0.1 per Update reaches 0 on the 10th update; with the second argument true
  // the track stops there.
  music->FadeOut(0, true, 0.1);
  for (int i = 1; i <= 9; ++i) Step();
  EXPECT_TRUE(music->IsPlaying(0));
  Step();
  EXPECT_EQ(music->TrackVolume(0), 0.0);
  EXPECT_FALSE(music->IsPlaying(0)) << "stopped after 10 updates";
  EXPECT_EQ(SteadyLevel(), 0.0);

  music->PlayMusic(0, 0, false);
  music->FadeOut(0, false, 0.1);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(music->TrackVolume(0), 0.0);
  EXPECT_TRUE(music->IsPlaying(0)) << "keeps playing at volume 0";
  EXPECT_EQ(SteadyLevel(), 0.0);
}

TEST_F(MusicTest, FadeOutAtZeroDoesNothingAndMaxVolumeCapsFades) {
  music->PlayMusic(0, 0, false);
  // A FadeOut requested at volume 0 starts nothing, so the 0.5 set next is not faded away by the
  // following step.
  music->SetTrackVolume(0, 0.0);
  music->FadeOut(0, true, 0.1);
  music->SetTrackVolume(0, 0.5);
  Step();
  EXPECT_EQ(music->TrackVolume(0), 0.5) << "no fade was started at volume 0";
  EXPECT_TRUE(music->IsPlaying(0));

  // The per-track maximum caps the fade-in: 100 steps of 0.02 would otherwise pass 1.0.
  music->SetTrackMaxVolume(0, 0.5);
  music->StopMusic(0);
  music->FadeIn(0, 0, 0.02, false);
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(music->TrackVolume(0), 0.5);
  const double half = SteadyLevel();
  music->PlayMusic(0, 0, false);  // plays at the maximum volume, 0.5
  EXPECT_EQ(music->TrackVolume(0), 0.5);
  EXPECT_NEAR(SteadyLevel(), half, half * 0.05);
  // Raising the maximum doubles the measured level, within 0.1 on the ratio, so amplitude scales
  // linearly with this setting.
  music->SetTrackMaxVolume(0, 1.0);
  EXPECT_NEAR(SteadyLevel() / half, 2.0, 0.1) << "volume is linear on the percent scale";
}

TEST_F(MusicTest, MutingSilencesWithoutTouchingTrackVolumes) {
  music->PlayMusic(0, 0, false);
  music->SetTrackVolume(0, 0.7);
  const double before = SteadyLevel();
  ASSERT_GT(before, 1000.0);
  // SetVolume acts on top of every track's volume: at 0 the output is silent, while the track
  // keeps its own volume and playing state.
  music->SetVolume(0.0);
  EXPECT_EQ(SteadyLevel(), 0.0);
  EXPECT_EQ(music->TrackVolume(0), 0.7);
  EXPECT_TRUE(music->IsPlaying(0));
  music->SetVolume(1.0);
  EXPECT_NEAR(SteadyLevel(), before, before * 0.05);
}

TEST_F(MusicTest, NoLoopTracksEndAndLoopingTracksWrap) {
  // The tone lasts one second (100 updates).
  music->PlayMusic(0, 0, true);
  // The third argument true means no loop: after 90 steps the tone still plays, and after 150 it
  // has ended by itself.
  for (int i = 0; i < 90; ++i) Step();
  EXPECT_TRUE(music->IsPlaying(0));
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_FALSE(music->IsPlaying(0)) << "a no-loop track ends with its stream";
  EXPECT_EQ(SteadyLevel(), 0.0);

  // With false the track wraps: 250 steps plus the 35 inside SteadyLevel(30) cover almost three
  // passes of the tone.
  music->PlayMusic(0, 0, false);
  for (int i = 0; i < 250; ++i) Step();
  EXPECT_TRUE(music->IsPlaying(0));
  EXPECT_GT(SteadyLevel(30), 3000.0) << "still sounding after wrapping twice";
}

TEST_F(MusicTest, PauseAndResumeAll) {
  ASSERT_TRUE(music->LoadMusic(1, test::TestData("stereo_short.ogg")));
  music->PlayMusic(0, 0, false);
  music->PauseAllMusic();
  EXPECT_FALSE(music->IsPlaying(0));
  EXPECT_FALSE(music->IsPlaying(1)) << "a stopped track is not paused";
  EXPECT_EQ(SteadyLevel(), 0.0);
  music->ResumeAllMusic();
  EXPECT_TRUE(music->IsPlaying(0));
  EXPECT_FALSE(music->IsPlaying(1)) << "and is not resumed either";
  EXPECT_GT(SteadyLevel(), 3000.0);
  music->StopAllMusic();
  EXPECT_FALSE(music->IsPlaying(0));
  EXPECT_EQ(music->TrackVolume(0), 0.0);
}

TEST_F(MusicTest, FadeOutAllTracksFadesEveryTrack) {
  ASSERT_TRUE(music->LoadMusic(1, test::TestData("stereo_short.ogg")));
  music->PlayMusic(0, 0, false);
  music->PlayMusic(1, 0, false);
  // A step of 0.5 takes each full-volume track to 0 in two updates, and the first argument true
  // stops both at that point.
  music->FadeOutAllTracks(true, 0.5);
  Step();
  EXPECT_TRUE(music->IsPlaying(0) && music->IsPlaying(1));
  Step();
  EXPECT_FALSE(music->IsPlaying(0));
  EXPECT_FALSE(music->IsPlaying(1));
  EXPECT_EQ(SteadyLevel(), 0.0);
}

TEST_F(MusicTest, BadFilesAndUnknownTracks) {
  test::TempDir dir;
  // junk.ogg starts like an Ogg file but holds only four more bytes, and cut.ogg is the first 60
  // bytes of the real tone.
  test::WriteBytes(dir.File("junk.ogg"), {'O', 'g', 'g', 'S', 0, 1, 2, 3});
  const std::vector<uint8_t> real = test::ReadBytes(test::TestData("tone440.ogg"));
  test::WriteBytes(dir.File("cut.ogg"), std::vector<uint8_t>(real.begin(), real.begin() + 60));
  // missing.ogg and song.mod are never written, and the last path names the test data without its
  // extension; each load must fail and set LastError.
  for (const std::string& path : {dir.File("missing.ogg"), dir.File("junk.ogg"),
                                  dir.File("cut.ogg"), dir.File("song.mod"),
                                  test::TestData("tone440")}) {
    EXPECT_FALSE(music->LoadMusic(5, path)) << path;
    EXPECT_FALSE(music->LastError().empty()) << path;
  }
  // Track 5 was never loaded: every call is a no-op.
  music->PlayMusic(5, 0, false);
  music->FadeIn(5, 0, 0.1, false);
  music->SetTrackVolume(5, 1);
  EXPECT_FALSE(music->IsPlaying(5));
  EXPECT_EQ(music->TrackVolume(5), -1.0);
  music->UnloadMusic(0);
  EXPECT_EQ(music->TrackVolume(0), -1.0);
  Step();
}

TEST(MusicFeeder, TheFeederThreadKeepsTheStreamFlowing) {
  std::string error;
  std::shared_ptr<AudioDevice> device = OpenLoopbackAudioDevice(kRate, &error);
  ASSERT_TRUE(device) << error;
  // True starts the feeder thread, and this test never calls Update, so the stream is kept filled
  // without it.
  BassMusicInterface music(device, true);
  ASSERT_TRUE(music.LoadMusic(0, test::TestData("stereo_short.ogg")));
  music.PlayMusic(0, 0, false);
  // Two seconds of output (four times the prefilled buffers), one buffer at a time,
  // with time for the feeder to refill in between.
  std::vector<int16_t> out(4096 * 2);
  // Every 4096-frame chunk must be loud; the 30 ms sleep gives the feeder time to refill before
  // the next render.
  for (int i = 0; i < 22; ++i) {
    device->Render(out.data(), 4096);
    EXPECT_GT(Rms(out, 0, 4096).left, 1000.0) << "chunk " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

}  // namespace
}  // namespace Kivo
