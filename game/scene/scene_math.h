// Numeric helpers shared by scene code: the approximate inverse square root used for
// vector lengths, and the random source of the animated objects and particles.
//
// The game owns its single random generator; it hands it to the scene layer with
// SetSceneRandomRange at start-up so leaves and particles draw from the same sequence.
// Until then (and in tools) a fixed-seed generator of this file stands in. Main thread
// only, except InvSqrtApprox, which is pure.
#pragma once

#include <functional>

// 1 / sqrt(x), approximately: a bit-pattern first guess refined by one step
// y0 * (1.47 - 0.47 * x * y0^2), in float32. Lengths are 1 / InvSqrtApprox(squared
// length); scaling a vector to length L multiplies it by L * InvSqrtApprox(squared).
float InvSqrtApprox(float x);

// A value in [from, to) when to > from; from when the span is empty.
using SceneRandomRangeFunction = std::function<float(float from, float to)>;
// Installs the game's generator; an empty function restores the stand-in.
void SetSceneRandomRange(SceneRandomRangeFunction random);
float SceneRandomRange(float from, float to);
