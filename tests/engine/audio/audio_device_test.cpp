// The OpenAL device layer, exercised through its loopback device.
#include "engine/platform/openal/audio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio_test_util.h"

namespace Kivo {
namespace {

using test::kRate;
using test::MakeSine;
using test::Rms;

// Three channels, 24 bits, a rate of 0, and a rate one above the maximum each give buffer id 0 and
// an error message; opening a loopback device at rate 0 also fails with an error.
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

// Two 0.05 s sines queued on one source play back to back, then a looping source is played at full
// and at half listener gain.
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
  // Output is interleaved stereo, so 4410 frames take 2 * 4410 samples; at 44100 Hz that is 0.1 s,
  // enough to cover both 2205-frame buffers.
  std::vector<int16_t> out(2 * 4410);
  ASSERT_TRUE(device->Render(out.data(), 4410));
  // 441 Hz over 0.05 s is 22.05 cycles, so about 22 upward crossings; 882 Hz gives about 44.
  EXPECT_NEAR(test::ZeroCrossings(out, 0, 2205), 22, 1) << "first buffer: 441 Hz";
  EXPECT_NEAR(test::ZeroCrossings(out, 2205, 4410), 44, 1) << "second buffer: 882 Hz";
  AudioBufferId back[4];
  EXPECT_EQ(device->UnqueueProcessedBuffers(src, back, 4), 2);
  EXPECT_EQ(back[0], a);
  EXPECT_EQ(device->GetSourceState(src), AudioSourceState::kStopped) << "the queue ran dry";

  ASSERT_TRUE(device->SetSourceBuffer(src, a));
  device->SetSourceLooping(src, true);
  device->PlaySource(src);
  device->Render(out.data(), 4410);
  // Looping keeps the buffer playing across renders; the left-channel RMS at full gain is the
  // reference for the halved gain below.
  const double full = Rms(out, 2205, 4410).left;
  device->SetListenerGain(0.5f);
  EXPECT_FLOAT_EQ(device->GetListenerGain(), 0.5f);
  device->Render(out.data(), 4410);
  // A listener gain of 0.5 should halve the RMS, to within 1%.
  EXPECT_NEAR(Rms(out, 2205, 4410).left / full, 0.5, 0.01);
  device->PauseSource(src);
  EXPECT_EQ(device->GetSourceState(src), AudioSourceState::kPaused);
  device->DestroySource(src);
  device->DestroyBuffer(a);
  device->DestroyBuffer(b);
}

TEST(AudioDevice, DefaultDeviceDoesNotRenderOnDemand) {
  // Takes effect only if no device was opened earlier in this process.
  setenv("ALSOFT_DRIVERS", "null", 0);
  std::string error;
  auto device = OpenDefaultAudioDevice(&error);
  if (!device) {
    EXPECT_FALSE(error.empty()) << "a failed open explains itself";
    GTEST_SKIP() << "no default output device here: " << error;
  }
  std::vector<int16_t> out(2 * 16);
  // A device opened on real output does not render into caller memory, so Render fails and leaves
  // an error message.
  EXPECT_FALSE(device->Render(out.data(), 16));
  EXPECT_FALSE(device->LastError().empty());
}

}  // namespace
}  // namespace Kivo
