/*
 * Maps interface volumes, pans and pitch shifts onto device attenuation, gain, pan and frequency.
 */
#include "engine/audio/sound_levels.h"

#include <algorithm>
#include <cmath>

namespace Kivo {

int VolumeToDeviceUnits(double level) {
  if (!(level > 0.0)) return kSilentDeviceUnits;  // also catches NaN
  const int units = static_cast<int>((std::log10(9.0 * level + 1.0) - 1.0) * 2333.0);
  // For example, level 0.04 gives (log10(1.36) - 1) × 2333 ≈ -2021. That is below -2000, so the
  // result is silence.
  return units < -2000 ? kSilentDeviceUnits : units;
}

float DeviceUnitsToGain(int units) {
  if (units <= kSilentDeviceUnits) return 0.0f;
  if (units >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, units / 2000.0));
}

float PanToDevicePan(int pan) {
  return static_cast<float>(std::clamp(pan, -10000, 10000) / 10000.0);
}

double ShiftedFrequency(double semitones, double baseHz) {
  // The base is the twelfth root of 2, so +12 semitones doubles baseHz. The negated check below
  // also sends NaN to the minimum.
  const double hz = std::pow(1.0594630943592953, semitones) * baseHz;
  if (!(hz >= kMinFrequencyHz)) return kMinFrequencyHz;
  return std::min(hz, kMaxFrequencyHz);
}

}  // namespace Kivo
