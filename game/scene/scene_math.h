// Numeric helpers shared by scene code: the approximate inverse square root used for
// vector lengths, whole-pixel snapping of drawn values, and the random source of the animated objects and particles.
//
// The game owns its single random generator; it hands it to the scene layer with
// SetSceneRandomRange at start-up so leaves and particles draw from the same sequence.
// Until then (and in tools) a fixed-seed generator of this file stands in. Main thread
// only, except InvSqrtApprox and SnapToWholePixels, which are pure.
#pragma once

#include <functional>

// 1 / sqrt(x), approximately: a bit-pattern first guess refined by one step
// y0 * (1.47 - 0.47 * x * y0^2), in float32. Lengths are 1 / InvSqrtApprox(squared
// length); scaling a vector to length L multiplies it by L * InvSqrtApprox(squared).
float InvSqrtApprox(float x);

// `value` rounded to a whole number of 1 / pxPerUnit: the value as drawn when one unit
// of it covers pxPerUnit px on screen, so that a change of less than a px leaves the
// picture (and its draw stamp) as it was. With pxPerUnit below 1 or not finite, or a
// value that is not finite, `value` itself.
float SnapToWholePixels(float value, float pxPerUnit);

// A value in [from, to) when to > from; from when the span is empty.
using SceneRandomRangeFunction = std::function<float(float from, float to)>;
// Installs the game's generator; an empty function restores the stand-in.
void SetSceneRandomRange(SceneRandomRangeFunction random);
float SceneRandomRange(float from, float to);
