// The OpenAL device layer, exercised through its loopback device.
#include "engine/platform/openal/audio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio_test_util.h"

namespace Kivo {
namespace {

using test::kRate;
using test::MakeSine;
using test::Rms;

// Each unplayable format (3 channels, 24 bits, rate 0, a rate above kMaxSampleRate) yields buffer
// id 0 and an error text. Opening the loopback device at rate 0 fails and explains why.
TEST(AudioDevice, RejectsFormatsItCannotPlay) {
  std::string error;
  auto device = OpenLoopbackAudioDevice(kRate, &error);
  ASSERT_TRUE(device) << error;
  const int16_t pcm[4] = {};
  for (PcmFormat bad : {PcmFormat{3, 16, kRate}, PcmFormat{1, 24, kRate}, PcmFormat{1, 16, 0},
                        PcmFormat{2, 8, PcmFormat::kMaxSampleRate + 1}}) {
    EXPECT_EQ(device->CreateBuffer(bad, pcm, sizeof pcm), 0u);
    EXPECT_FALSE(device->LastError().empty());
  }
  EXPECT_FALSE(OpenLoopbackAudioDevice(0, &error));
  EXPECT_FALSE(error.empty());
}

TEST(AudioDevice, ListenerGainScalesAndQueuedBuffersPlayInOrder) {
  std::string error;
  auto device = OpenLoopbackAudioDevice(kRate, &error);
  ASSERT_TRUE(device) << error;
  const PcmSound low = MakeSine(441, 0.05), high = MakeSine(882, 0.05);
  const AudioBufferId a = device->CreateBuffer(low.format, low.data.data(), low.data.size());
  const AudioBufferId b = device->CreateBuffer(high.format, high.data.data(), high.data.size());
  const AudioSourceId src = device->CreateSource();
  ASSERT_TRUE(a && b && src) << device->LastError();
  ASSERT_TRUE(device->QueueBuffer(src, a));
  ASSERT_TRUE(device->QueueBuffer(src, b));
  EXPECT_EQ(device->QueuedBufferCount(src), 2);
  ASSERT_TRUE(device->PlaySource(src));
  // The output is interleaved stereo, 2 samples per frame, 4410 frames. The two 0.05 s buffers
  // fill the first and second 2205-frame halves in queue order.
  std::vector<int16_t> out(2 * 4410);
  ASSERT_TRUE(device->Render(out.data(), 4410));
  EXPECT_NEAR(test::ZeroCrossings(out, 0, 2205), 22, 1) << "first buffer: 441 Hz";
  // The 882 Hz half must show twice the 441 Hz count, within one crossing.
  EXPECT_NEAR(test::ZeroCrossings(out, 2205, 4410), 44, 1) << "second buffer: 882 Hz";
  AudioBufferId back[4];
  // Both buffers come back as processed once the queue has played out, the first-queued one first.
  EXPECT_EQ(device->UnqueueProcessedBuffers(src, back, 4), 2);
  EXPECT_EQ(back[0], a);
  EXPECT_EQ(device->GetSourceState(src), AudioSourceState::kStopped) << "the queue ran dry";

  // Looping one buffer keeps sound in both renders, so the second RMS measures only the 0.5
  // listener gain.
  ASSERT_TRUE(device->SetSourceBuffer(src, a));
  device->SetSourceLooping(src, true);
  device->PlaySource(src);
  device->Render(out.data(), 4410);
  const double full = Rms(out, 2205, 4410).left;
  device->SetListenerGain(0.5f);
  EXPECT_FLOAT_EQ(device->GetListenerGain(), 0.5f);
  device->Render(out.data(), 4410);
  EXPECT_NEAR(Rms(out, 2205, 4410).left / full, 0.5, 0.01);
  device->PauseSource(src);
  EXPECT_EQ(device->GetSourceState(src), AudioSourceState::kPaused);
  device->DestroySource(src);
  device->DestroyBuffer(a);
  device->DestroyBuffer(b);
}

// Left = cos φ, right = sin φ with φ = (pan + 1) × 45°, relative to the level a hard
// pan puts in its channel; the source gain multiplies in.
TEST(AudioDevice, PanIsConstantPower) {
  std::string error;
  auto device = OpenLoopbackAudioDevice(kRate, &error);
  ASSERT_TRUE(device) << error;
  const PcmSound sine = MakeSine(441, 0.1);
  const AudioBufferId buffer = device->CreateBuffer(sine.format, sine.data.data(), sine.data.size());
  const AudioSourceId src = device->CreateSource();
  ASSERT_TRUE(buffer && src) << device->LastError();
  ASSERT_TRUE(device->SetSourceBuffer(src, buffer));
  device->SetSourceLooping(src, true);
  std::vector<int16_t> out(2 * 4410);
  // Restarted for every setting so the mixer applies it at once, without a ramp.
  auto levels = [&](float pan, float gain) {
    // Each setting stops the source, sets gain and pan, restarts it, then measures all 4410
    // frames.
    device->StopSource(src);
    device->SetSourceGain(src, gain);
    device->SetSourcePan(src, pan);
    device->PlaySource(src);
    EXPECT_TRUE(device->Render(out.data(), 4410));
    return Rms(out, 0, 4410);
  };
  const test::StereoLevels hardLeft = levels(-1.0f, 1.0f);
  const double full = hardLeft.left;
  // A sine with peak 16000 has an RMS of 16000 / √2 ≈ 11314, within 20.
  EXPECT_NEAR(full, 16000 / std::sqrt(2.0), 20) << "a hard pan keeps the full level";
  EXPECT_EQ(hardLeft.right, 0.0);
  const test::StereoLevels hardRight = levels(1.0f, 1.0f);
  EXPECT_EQ(hardRight.left, 0.0);
  EXPECT_NEAR(hardRight.right, full, full * 0.001);
  EXPECT_EQ(levels(-3.0f, 1.0f).right, 0.0) << "pans beyond the range clamp";

  // For example, pan 0.5 gives φ = 67.5°, so left is 0.383 and right is 0.924 of the hard-pan
  // level.
  for (float pan : {-0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f}) {
    const double phi = (pan + 1.0) * M_PI / 4;
    const test::StereoLevels got = levels(pan, 1.0f);
    EXPECT_NEAR(got.left / full, std::cos(phi), 0.003) << "pan " << pan;
    EXPECT_NEAR(got.right / full, std::sin(phi), 0.003) << "pan " << pan;
  }
  const test::StereoLevels centre = levels(0.0f, 1.0f);
  // cos 45° = 0.7071, which is 20·log10(0.7071) = -3.01 dB.
  EXPECT_NEAR(20 * std::log10(centre.left / full), -3.01, 0.03);
  EXPECT_NEAR(centre.left, centre.right, 1.0);

  const test::StereoLevels halfGain = levels(0.0f, 0.5f);
  EXPECT_NEAR(halfGain.left / centre.left, 0.5, 0.002) << "gain and pan multiply";
  device->StopSource(src);
  device->SetSourcePan(src, -0.5f);
  // Setting gain after pan still gives 0.25 × cos(π/8) ≈ 0.25 × 0.924 = 0.231 of the full level.
  device->SetSourceGain(src, 0.25f);  // a later gain keeps the pan's factor
  device->PlaySource(src);
  device->Render(out.data(), 4410);
  EXPECT_NEAR(Rms(out, 0, 4410).left / full, 0.25 * std::cos(M_PI / 8), 0.003);
  device->DestroySource(src);
  device->DestroyBuffer(buffer);
}

TEST(AudioDevice, DefaultDeviceDoesNotRenderOnDemand) {
  // Takes effect only if no device was opened earlier in this process.
  setenv("ALSOFT_DRIVERS", "null", 0);
  // setenv with overwrite 0 leaves an existing ALSOFT_DRIVERS value alone; "null" selects the
  // OpenAL Soft backend of that name. Render on a device that is not a loopback must fail and
  // leave an error text.
  std::string error;
  auto device = OpenDefaultAudioDevice(&error);
  if (!device) {
    EXPECT_FALSE(error.empty()) << "a failed open explains itself";
    GTEST_SKIP() << "no default output device here: " << error;
  }
  std::vector<int16_t> out(2 * 16);
  EXPECT_FALSE(device->Render(out.data(), 16));
  EXPECT_FALSE(device->LastError().empty());
}

}  // namespace
}  // namespace Kivo
