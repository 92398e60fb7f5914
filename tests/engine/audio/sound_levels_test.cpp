/*
 * Checks the conversions between sound settings and device values: a linear volume to hundredths
 * of a decibel and back to a linear gain, a semitone shift of a base sample rate, and a pan value
 * to the device's -1 to 1 range. Each table pairs an input with its exact expected output.
 */
#include "engine/audio/sound_levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kivo {
namespace {

TEST(SoundLevels, VolumeMapsToHundredthsOfDecibel) {
  // The cases mark a cliff at the bottom of the range. -2000 is the quietest value a level can map
  // to; levels just below it, and zero, negatives and NaN, all fall to -10000.
  struct Case {
    double level;
    int units;
  } cases[] = {{1.0, 0}, {0.5, -605}, {0.05, -1956}, {0.0433, -1999}, {0.0431, -2000}, {0.042, -10000}, {0.04, -10000},
               {0.0, -10000}, {-1.0, -10000}, {NAN, -10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeToDeviceUnits(c.level), c.units) << "level " << c.level;
  }
}

TEST(SoundLevels, DeviceUnitsBecomeLinearGain) {
  EXPECT_FLOAT_EQ(DeviceUnitsToGain(0), 1.0f);
  EXPECT_NEAR(DeviceUnitsToGain(-605), std::pow(10.0, -605 / 2000.0), 1e-6);
  // -2000 / 2000 is -1, so the gain is 10 to the power -1, which is 0.1. The -10000 case is
  // compared exactly because that same power would give 1e-5, not true silence.
  EXPECT_NEAR(DeviceUnitsToGain(-2000), 0.1f, 1e-6);
  EXPECT_EQ(DeviceUnitsToGain(-10000), 0.0f) << "silence must be exactly silent";
}

TEST(SoundLevels, PitchShiftIsSemitonesOfTheBaseRateClamped) {
  // Twelve semitones double the rate, so 22050 becomes 44100. Results are clamped to 100..100000,
  // so -200 semitones of 44100 gives 100 rather than a fraction of a hertz.
  EXPECT_NEAR(ShiftedFrequency(12, 22050), 44100, 1e-6);
  EXPECT_NEAR(ShiftedFrequency(-12, 22050), 11025, 1e-6);
  EXPECT_EQ(ShiftedFrequency(-200, 44100), 100.0);
  EXPECT_EQ(ShiftedFrequency(200, 44100), 100000.0);
}

TEST(SoundLevels, PanUnitsScaleToTheDeviceRangeAndClamp) {
  struct Case {
    int pan;
    float device;
  } cases[] = {{-20000, -1.0f}, {-10000, -1.0f}, {-5000, -0.5f}, {0, 0.0f},
               {2500, 0.25f},   {10000, 1.0f},   {99999, 1.0f}};
  // Pan units scale by 1/10000 and clamp, so 2500 gives 0.25 and both -20000 and 99999 stop at the
  // ends of the range.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(PanToDevicePan(c.pan), c.device) << c.pan;
}

}  // namespace
}  // namespace Kivo
