/*
 * Tests DSoundManager, which loads sounds into numbered slots 0 to 255, plays them on 32 channels
 * of a loopback device and caches decoded sounds as WAV files. The fixture gives the manager a
 * temporary folder through RootedFiles and a clock that reads nowMs, so tests move time by hand.
 * PlaySine plays sine.wav on one fire-and-forget instance after a setup callback and renders 0.1
 * s. Level, pan and pitch are judged from the RMS and zero crossings of that output.
 * SoundCacheTest adds a cache folder and checks when a cache file is written, trusted or ignored.
 */
#include "engine/audio/dsound_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>

#include "engine/audio/audio_test_util.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

using test::kRate;
using test::MakeSine;
using test::Rms;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; callers
// assert on the returned pointer.
std::shared_ptr<AudioDevice> Loopback() {
  std::string error;
  std::shared_ptr<AudioDevice> device = OpenLoopbackAudioDevice(kRate, &error);
  EXPECT_TRUE(device) << error;
  return device;
}

std::vector<int16_t> Render(AudioDevice& device, int frames) {
  // Two int16 samples per interleaved stereo frame, with the cast to size_t done before the
  // multiply.
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  EXPECT_TRUE(device.Render(out.data(), frames));
  return out;
}

class DSoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = Loopback();
    ASSERT_TRUE(device);
    // The lambda captures this, so a test moves the manager's clock just by changing nowMs.
    manager = std::make_unique<DSoundManager>(device, &files, "", [this] { return nowMs; });
    // One second of 441 Hz as a plain WAV with no dependency chunk. LoadSound later finds it by
    // the name without its extension.
    test::WriteBytes(dir.File("sine.wav"), EncodeWav(MakeSine(441, 1.0), nullptr, 0));
  }

  // Plays the sine once with `setup` applied, returns 0.1 s of steady output.
  std::vector<int16_t> PlaySine(const std::function<void(SoundInstance*)>& setup) {
    // Loading the same name again returns the same slot, so the slot defaults set by one case
    // carry over to the next PlaySine.
    const int id = manager->LoadSound(dir.File("sine"));
    EXPECT_GE(id, 0) << manager->LastError();
    SoundInstance* inst = manager->CreateSoundInstance(id);
    EXPECT_NE(inst, nullptr);
    if (!inst) return {};
    setup(inst);
    // No loop, auto-release: this is the fire-and-forget mode whose channel is handed back once
    // the sound ends.
    EXPECT_TRUE(inst->Play(false, true));
    return Render(*device, 4410);
  }

  test::TempDir dir;
  test::RootedFiles files{dir.path()};
  uint64_t nowMs = 0;
  std::shared_ptr<AudioDevice> device;
  std::unique_ptr<DSoundManager> manager;
};

TEST_F(DSoundManagerTest, VolumeFollowsTheDecibelFormula) {
  const test::StereoLevels full = Rms(PlaySine([](SoundInstance*) {}), 441, 4410);
  ASSERT_GT(full.left, 1000.0);
  manager->ReleaseInstances();
  const test::StereoLevels half = Rms(PlaySine([](SoundInstance* i) { i->SetVolume(0.5); }), 441, 4410);
  // 20·log10 of the RMS ratio gives the level change in decibels; volume 0.5 must map to −6.05 dB
  // in both channels.
  EXPECT_NEAR(20 * std::log10(half.left / full.left), -6.05, 0.05);
  EXPECT_NEAR(20 * std::log10(half.right / full.right), -6.05, 0.05);
  manager->ReleaseInstances();
  const test::StereoLevels quiet = Rms(PlaySine([](SoundInstance* i) { i->SetVolume(0.04); }), 441, 4410);
  EXPECT_EQ(quiet.left, 0.0) << "below about 0.0432 is silence";
  EXPECT_EQ(quiet.right, 0.0);
}

TEST_F(DSoundManagerTest, EffectVolumeAndSlotDefaultsMultiplyIn) {
  const test::StereoLevels full = Rms(PlaySine([](SoundInstance*) {}), 441, 4410);
  manager->ReleaseInstances();
  // 0.5 × 1.0 × 1.0 in three different places gives the same −6.05 dB.
  manager->SetVolume(0.5);
  const double viaEffect = Rms(PlaySine([](SoundInstance*) {}), 441, 4410).left;
  manager->ReleaseInstances();
  manager->SetVolume(1.0);
  ASSERT_TRUE(manager->SetDefaultVolume(manager->LoadSound(dir.File("sine")), 0.5));
  const double viaSlot = Rms(PlaySine([](SoundInstance*) {}), 441, 4410).left;
  // 10^(−605/2000) equals 10^(−6.05/20), the amplitude ratio of −6.05 dB, about 0.498.
  EXPECT_NEAR(viaEffect / full.left, std::pow(10.0, -605 / 2000.0), 0.005);
  EXPECT_NEAR(viaSlot / full.left, std::pow(10.0, -605 / 2000.0), 0.005);
  // SetVolume re-applies to a live instance at once.
  manager->SetVolume(0.0);
  // The device ramps gain changes over about 2048 frames.
  EXPECT_EQ(Rms(Render(*device, 4410), 2205, 4410).left, 0.0);
}

TEST_F(DSoundManagerTest, HardPanPutsTheSignalInOneChannelAndMiddlePansKeepThePower) {
  // 10000 is hard right, and the left channel must then be exactly silent.
  const test::StereoLevels right = Rms(PlaySine([](SoundInstance* i) { i->SetPan(10000); }), 441, 4410);
  EXPECT_GT(right.right, 5000.0);
  EXPECT_EQ(right.left, 0.0);
  manager->ReleaseInstances();
  const test::StereoLevels centre = Rms(PlaySine([](SoundInstance*) {}), 441, 4410);
  EXPECT_NEAR(centre.left / right.right, std::sqrt(0.5), 0.003) << "−3.01 dB in each channel";
  EXPECT_NEAR(centre.right / right.right, std::sqrt(0.5), 0.003);
  manager->ReleaseInstances();
  // A quarter of the way from the centre to the left: φ = 22.5°.
  const test::StereoLevels quarter = Rms(PlaySine([](SoundInstance* i) { i->SetPan(-5000); }), 441, 4410);
  // The pan maps to an angle φ = 45° × (1 + pan / 10000) from hard left, with left ∝ cos φ and
  // right ∝ sin φ. So −5000 gives 22.5°, and centre gives 45° with √0.5 in each channel, while
  // cos² + sin² = 1 keeps the total power equal to that of a hard pan.
  EXPECT_NEAR(quarter.left / right.right, std::cos(M_PI / 8), 0.003);
  EXPECT_NEAR(quarter.right / right.right, std::sin(M_PI / 8), 0.003);
  EXPECT_NEAR(quarter.right / quarter.left, std::tan(M_PI / 8), 0.005);
  manager->ReleaseInstances();
  // Extreme pans clamp instead of overflowing when added to the base pan.
  ASSERT_TRUE(manager->SetDefaultPan(manager->LoadSound(dir.File("sine")), 2147483647));
  const test::StereoLevels clamped = Rms(PlaySine([](SoundInstance* i) { i->SetPan(2147483647); }), 441, 4410);
  EXPECT_EQ(clamped.left, 0.0);
  EXPECT_NEAR(clamped.right, right.right, 1.0);
  manager->ReleaseInstances();
  // The slot's default pan persists, so it goes back to 0 before the next case reuses the slot.
  ASSERT_TRUE(manager->SetDefaultPan(manager->LoadSound(dir.File("sine")), 0));
  // Base pan and pan add up: −4000 + −6000 is hard left.
  const int id = manager->LoadSound(dir.File("sine"));
  ASSERT_TRUE(manager->SetDefaultPan(id, -4000));
  const test::StereoLevels left = Rms(PlaySine([](SoundInstance* i) { i->SetPan(-6000); }), 441, 4410);
  EXPECT_GT(left.left, 5000.0);
  EXPECT_EQ(left.right, 0.0);
}

TEST_F(DSoundManagerTest, ShiftPitchByAnOctaveDoublesTheFrequency) {
  const int base = test::ZeroCrossings(PlaySine([](SoundInstance*) {}), 0, 4410);
  EXPECT_NEAR(base, 44, 1) << "441 Hz over 0.1 s";
  manager->ReleaseInstances();
  // Twelve semitones are one octave, so 882 Hz gives twice the crossings.
  const int up = test::ZeroCrossings(PlaySine([](SoundInstance* i) { i->ShiftPitch(12); }), 0, 4410);
  EXPECT_NEAR(up, 88, 1);
  SoundInstance* inst = manager->CreateSoundInstance(manager->LoadSound(dir.File("sine")));
  // The cast relies on a DSoundManager handing out DSoundInstance objects, which expose the
  // playback frequency.
  auto* ds = static_cast<DSoundInstance*>(inst);
  // −200 semitones would scale the rate by 2^(−200/12), about 1/100000, yet Frequency reads 100, a
  // lower bound. The shift of 0 that follows returns to the base rate, so each shift is taken from
  // the base rather than added to the last.
  inst->ShiftPitch(-200);
  EXPECT_EQ(ds->Frequency(), 100.0);
  inst->ShiftPitch(0);
  EXPECT_EQ(ds->Frequency(), kRate);
}

TEST_F(DSoundManagerTest, SlotsAreFoundByNameAndFilledFromTheTop) {
  // FindFreeSoundId reports the lowest empty slot, 0, while a load by name takes the top slot,
  // 255.
  EXPECT_EQ(manager->FindFreeSoundId(), 0);
  const int id = manager->LoadSound(dir.File("sine"));
  EXPECT_EQ(id, 255);
  EXPECT_EQ(manager->LoadSound(dir.File("sine")), id) << "the same name gives the same slot";
  EXPECT_EQ(manager->GetNumSounds(), 1);
  // Two bytes per frame for the one-second sine.
  EXPECT_EQ(manager->SoundByteLength(id), size_t{kRate} * 2);
  EXPECT_EQ(manager->LoadSound(dir.File("missing")), -1);
  EXPECT_FALSE(manager->LastError().empty());
  EXPECT_EQ(manager->GetNumSounds(), 1);
  manager->ReleaseSound(id);
  EXPECT_EQ(manager->GetNumSounds(), 0);
  EXPECT_EQ(manager->CreateSoundInstance(id), nullptr) << "an empty slot plays nothing";

  // Ids outside 0 to 255 are rejected by every slot call.
  for (int bad : {-1, 256, 1000}) {
    EXPECT_FALSE(manager->LoadSound(bad, dir.File("sine"))) << bad;
    EXPECT_FALSE(manager->SetDefaultVolume(bad, 1.0)) << bad;
    EXPECT_FALSE(manager->SetDefaultPan(bad, 0)) << bad;
    EXPECT_EQ(manager->CreateSoundInstance(bad), nullptr) << bad;
  }
}

TEST_F(DSoundManagerTest, ThirtyTwoChannelsAndTheReleaseSweep) {
  test::WriteBytes(dir.File("blip.wav"), EncodeWav(MakeSine(441, 0.01), nullptr, 0));
  const int loop = manager->LoadSound(dir.File("sine"));
  const int blip = manager->LoadSound(dir.File("blip"));
  std::vector<SoundInstance*> kept;
  // Thirty-one looping instances plus the blip occupy all 32 channels.
  for (int i = 0; i < 31; ++i) {
    kept.push_back(manager->CreateSoundInstance(loop));
    ASSERT_NE(kept.back(), nullptr);
    ASSERT_TRUE(kept.back()->Play(true, false));
  }
  SoundInstance* fire = manager->CreateSoundInstance(blip);
  ASSERT_TRUE(fire->Play(false, true));
  EXPECT_EQ(manager->CreateSoundInstance(loop), nullptr) << "all 32 channels are live";

  // 2205 frames outlast the 10 ms blip, so its auto-release channel can be taken by the next
  // creation.
  Render(*device, 2205);  // the blip (10 ms) has finished
  EXPECT_NE(manager->CreateSoundInstance(blip), nullptr)
      << "a finished fire-and-forget channel is reused at once when needed";

  // The once-per-second sweep deletes released instances even with channels to spare.
  kept[0]->Release();
  kept[1]->Release();
  EXPECT_EQ(manager->GetNumInstances(), 32);
  nowMs += 999;
  manager->ReleaseInstances();  // start clean: sweep timing only
  SoundInstance* a = manager->CreateSoundInstance(blip);
  a->Play(false, true);
  Render(*device, 2205);
  EXPECT_NE(manager->CreateSoundInstance(loop), nullptr);
  EXPECT_EQ(manager->GetNumInstances(), 2) << "no sweep within the same second";
  // At 999 the finished blip a is still counted next to the new loop. At 1000, a full second past
  // the clock's start, the next creation runs the sweep, which deletes a, so the count stays 2.
  nowMs += 1;
  EXPECT_NE(manager->CreateSoundInstance(loop), nullptr);
  EXPECT_EQ(manager->GetNumInstances(), 2) << "the sweep after a second freed the finished one";
}

TEST_F(DSoundManagerTest, StopAllSoundsKeepsAutoRelease) {
  const int id = manager->LoadSound(dir.File("sine"));
  SoundInstance* kept = manager->CreateSoundInstance(id);
  SoundInstance* fire = manager->CreateSoundInstance(id);
  ASSERT_TRUE(kept->Play(true, false));
  ASSERT_TRUE(fire->Play(false, true));
  EXPECT_TRUE(kept->IsPlaying());
  // Both instances stop, but the auto-release mark survives: the stopped fire-and-forget one
  // counts as released and the looping one does not.
  manager->StopAllSounds();
  EXPECT_FALSE(kept->IsPlaying());
  EXPECT_FALSE(fire->IsPlaying());
  EXPECT_EQ(Rms(Render(*device, 441), 0, 441).left, 0.0);
  EXPECT_TRUE(fire->IsReleased()) << "stopped fire-and-forget sounds still free their channel";
  EXPECT_FALSE(kept->IsReleased());
}

TEST_F(DSoundManagerTest, ReleasingASlotSilencesItsInstancesSafely) {
  const int id = manager->LoadSound(dir.File("sine"));
  SoundInstance* inst = manager->CreateSoundInstance(id);
  ASSERT_TRUE(inst->Play(true, false));
  // Releasing the slot stops its instances, and Play fails from then on, yet the instance pointer
  // stays valid for Release.
  manager->ReleaseSound(id);
  EXPECT_FALSE(inst->IsPlaying());
  EXPECT_FALSE(inst->Play(false, false));
  EXPECT_EQ(Rms(Render(*device, 441), 0, 441).left, 0.0);
  inst->Release();
}

TEST(DSoundManagerNoDevice, EverythingSucceedsSilently) {
  // With no device and no file source the manager is not initialized. LoadSound still reports
  // success without filling a slot, and CreateSoundInstance still returns an instance whose Play
  // fails.
  DSoundManager manager(nullptr, nullptr, "");
  EXPECT_FALSE(manager.Initialized());
  EXPECT_TRUE(manager.LoadSound(7, "no/such/file"));
  EXPECT_EQ(manager.GetNumSounds(), 0);
  SoundInstance* inst = manager.CreateSoundInstance(7);
  ASSERT_NE(inst, nullptr);
  EXPECT_FALSE(inst->Play(false, true));
  EXPECT_FALSE(inst->IsPlaying());
  // Reading back 32767/65535 shows that 0.5 × 65535 = 32767.5 is cut down to a whole step of
  // 1/65535, not rounded up.
  manager.SetMasterVolume(0.5);
  EXPECT_NEAR(manager.GetMasterVolume(), 32767.0 / 65535.0, 1e-9);
}

// Decoded-sound cache: relative names are cached under the cache folder.
class SoundCacheTest : public DSoundManagerTest {
 protected:
  void SetUp() override {
    DSoundManagerTest::SetUp();
    ASSERT_EQ(mkdir(dir.File("snd").c_str(), 0755), 0);
    test::WriteBytes(dir.File("snd/tone.ogg"), test::ReadBytes(test::TestData("tone440.ogg")));
    cacheDir = dir.File("cache/");
  }
  std::unique_ptr<DSoundManager> Fresh() {
    // Each call builds a new manager, so its DecodeCount starts at 0 and shows whether a load
    // decoded the Ogg or read the cache.
    return std::make_unique<DSoundManager>(device, &files, cacheDir);
  }
  std::string cacheDir;
};

TEST_F(SoundCacheTest, SecondLoadReadsTheCacheAndAChangedSourceDecodesAgain) {
  auto first = Fresh();
  ASSERT_TRUE(first->LoadSound(0, "snd/tone")) << first->LastError();
  EXPECT_EQ(first->DecodeCount(), 1);
  // The cache path mirrors the relative name under cacheDir with a .wav extension. The cached WAV
  // records the source name with its real extension.
  const std::string cacheFile = first->CacheFileName("snd/tone");
  EXPECT_EQ(cacheFile, cacheDir + "snd/tone.wav");
  const std::vector<uint8_t> cached = test::ReadBytes(cacheFile);
  ASSERT_FALSE(cached.empty()) << "the decoded sound was cached";
  WavDependency dep;
  PcmSound fromCache;
  ASSERT_TRUE(DecodeWav(cached, &fromCache, &dep, nullptr));
  EXPECT_EQ(dep.sourceName, "snd/tone.ogg");
  // The one-second tone at 22050 Hz.
  EXPECT_EQ(fromCache.FrameCount(), 22050u);

  auto second = Fresh();
  ASSERT_TRUE(second->LoadSound(0, "snd/tone"));
  EXPECT_EQ(second->DecodeCount(), 0) << "the cache was used";
  EXPECT_EQ(second->SoundByteLength(0), first->SoundByteLength(0));

  // Touching the source makes the cache stale.
  struct utimbuf times{1000000000, 1000000000};
  // Sets a modification time unlike the one recorded in the cache's dependency chunk, so the third
  // manager decodes again and rewrites the cache, which the fourth then reads.
  ASSERT_EQ(utime(dir.File("snd/tone.ogg").c_str(), &times), 0);
  auto third = Fresh();
  ASSERT_TRUE(third->LoadSound(0, "snd/tone"));
  EXPECT_EQ(third->DecodeCount(), 1);
  auto fourth = Fresh();
  ASSERT_TRUE(fourth->LoadSound(0, "snd/tone"));
  EXPECT_EQ(fourth->DecodeCount(), 0) << "the rewritten cache is valid again";
}

TEST_F(SoundCacheTest, CorruptCacheFallsBackAndUnsafeNamesAreNotCached) {
  auto first = Fresh();
  ASSERT_TRUE(first->LoadSound(0, "snd/tone"));
  const std::string cacheFile = first->CacheFileName("snd/tone");
  std::vector<uint8_t> cached = test::ReadBytes(cacheFile);
  cached.resize(cached.size() / 2);  // data chunk cut short
  test::WriteBytes(cacheFile, cached);
  auto second = Fresh();
  // The cache that no longer decodes is ignored: the Ogg is decoded again and all 22050 two-byte
  // frames are loaded.
  ASSERT_TRUE(second->LoadSound(0, "snd/tone"));
  EXPECT_EQ(second->DecodeCount(), 1);
  EXPECT_EQ(second->SoundByteLength(0), size_t{22050} * 2);

  // Names that climb out with .., absolute paths and drive paths get no cache name in slash or
  // backslash form. In a safe name, backslashes become slashes.
  EXPECT_EQ(second->CacheFileName("../escape"), "");
  EXPECT_EQ(second->CacheFileName("snd\\..\\..\\x"), "");
  EXPECT_EQ(second->CacheFileName("/abs/path"), "");
  EXPECT_EQ(second->CacheFileName("c:\\x\\y"), "");
  EXPECT_EQ(second->CacheFileName("snd\\tone"), cacheDir + "snd/tone.wav");
}

// A cache is used only when it can be checked against its own source.
TEST_F(SoundCacheTest, CachesThatCannotBeCheckedAreNotTrusted) {
  const std::string cacheFile = Fresh()->CacheFileName("snd/tone");
  ASSERT_TRUE(Fresh()->LoadSound(0, "snd/tone"));
  WavDependency dep;
  PcmSound pcm;
  ASSERT_TRUE(DecodeWav(test::ReadBytes(cacheFile), &pcm, &dep, nullptr));
  const PcmSound wrong = MakeSine(441, 0.1);  // what a stale cache would play

  // other.ogg exists and has a readable time, so that dependency fails only because it names a
  // different file.
  test::WriteBytes(dir.File("snd/other.ogg"), test::ReadBytes(dir.File("snd/tone.ogg")));
  WavDependency other = dep;
  other.sourceName = "snd/other.ogg";
  other.fileTime = files.LastWriteTime("snd/other.ogg");
  WavDependency timeless = dep;
  timeless.fileTime = 0;
  struct Case {
    const char* what;
    const WavDependency* dep;
  } cases[] = {{"no dep chunk", nullptr},
               {"dep names another source", &other},
               {"dep without a source time", &timeless}};
  // Each planted cache holds the 0.1 s sine, whose byte length would differ from the full tone, so
  // the length check shows the Ogg was decoded instead.
  for (const Case& c : cases) {
    test::WriteBytes(cacheFile, EncodeWav(wrong, c.dep, kCacheXorKey));
    auto m = Fresh();
    ASSERT_TRUE(m->LoadSound(0, "snd/tone")) << c.what;
    EXPECT_EQ(m->DecodeCount(), 1) << c.what;
    EXPECT_EQ(m->SoundByteLength(0), size_t{22050} * 2) << c.what;
  }

  // A source whose time cannot be read gets no cache at all.
  struct TimelessFiles : test::RootedFiles {
    using RootedFiles::RootedFiles;
    // Every file time reads as 0, the value for a time that cannot be read.
    uint64_t LastWriteTime(const std::string&) override { return 0; }
  } timelessFiles{dir.path()};
  // Removes the cache from the earlier load, so an empty read below shows nothing was written.
  ASSERT_EQ(unlink(cacheFile.c_str()), 0);
  DSoundManager m(device, &timelessFiles, cacheDir);
  ASSERT_TRUE(m.LoadSound(0, "snd/tone"));
  EXPECT_TRUE(test::ReadBytes(cacheFile).empty()) << "no cache without a source time";
}

TEST_F(SoundCacheTest, AuSamplesLoadAndCache) {
  std::vector<uint8_t> au = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 0, 8, 0, 0, 0, 1,
                             0, 0, 0x1f, 0x40, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) au.push_back(uint8_t(0x80 + i * 16));
  test::WriteBytes(dir.File("snd/beep.au"), au);
  auto m = Fresh();
  // Loading by name finds the .au file and caches it like the Ogg; the eight input samples decode
  // to 16 bytes, two per sample.
  ASSERT_TRUE(m->LoadSound(1, "snd/beep")) << m->LastError();
  EXPECT_EQ(m->SoundFormat(1).sampleRate, 8000);
  EXPECT_EQ(m->SoundByteLength(1), 16u);
  EXPECT_FALSE(test::ReadBytes(cacheDir + "snd/beep.wav").empty());

  // A copy cut to its first 20 bytes fails to load, and LastError names the file.
  test::WriteBytes(dir.File("snd/bad.au"), std::vector<uint8_t>(au.begin(), au.begin() + 20));
  EXPECT_FALSE(m->LoadSound(2, "snd/bad"));
  EXPECT_NE(m->LastError().find("bad.au"), std::string::npos) << m->LastError();
}

}  // namespace
}  // namespace Kivo
