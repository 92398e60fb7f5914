// Conversions from the sound interface's units to the audio device's.
//
// Volumes are doubles 0 (silent) … 1 (full). The device level is attenuation in
// hundredths of a decibel (0 = full, -10000 = silence); pans are -10000 (left) … 0 …
// 10000 (right); pitch shifts are in semitones.
#pragma once

namespace Kivo {

constexpr int kSilentDeviceUnits = -10000;
constexpr double kMinFrequencyHz = 100.0;
constexpr double kMaxFrequencyHz = 100000.0;

// truncate((log10(9 × level + 1) − 1) × 2333); anything below −2000 is silence
// (−10000). Level 1 → 0, 0.5 → −605, 0.05 → −1956, below about 0.0432 → −10000.
int VolumeToDeviceUnits(double level);

// Linear gain for an attenuation in hundredths of a dB: 10^(units / 2000); exactly 0 for
// −10000 and below, 1 for 0 and above.
float DeviceUnitsToGain(int units);

// The device's pan (−1 left … 1 right, constant power) for a pan in device units,
// clamped to ±10000 first.
float PanToDevicePan(int pan);

// Frequency for a pitch shift: 2^(semitones / 12) × baseHz, clamped to 100 … 100000 Hz.
double ShiftedFrequency(double semitones, double baseHz);

}  // namespace Kivo
