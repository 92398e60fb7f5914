// Countdown and Approach: the game's timer and easing records, stepped once per update
// (0.01 s of the 100-updates-per-second clock). Main thread only.
#pragma once

#include <functional>

// A timer in seconds. Armed by Arm (remaining = total, fired = false); disarmed timers
// have remaining 0 and fired true.
struct Countdown {
  float total = 0;      // s
  float remaining = 0;  // s
  float step = 0.01f;   // s per tick
  std::function<void()> callback;  // may be empty
  bool fired = true;

  void Configure(float seconds, std::function<void()> onExpired = {}) {
    total = seconds;
    callback = std::move(onExpired);
  }
  void Arm() {
    remaining = total;
    fired = false;
  }
  void Disarm() {
    remaining = 0;
    fired = true;
  }
  // remaining -= step, not below 0.
  void Tick() {
    remaining -= step;
    if (remaining < step * 0.001f) remaining = 0;
  }
  // Like Tick, but the first tick that would pass below 0 sets 0 and runs the callback
  // once (so it fires one tick after reaching 0).
  void FiringTick() {
    if (remaining - step >= 0) {
      remaining -= step;
      // Float steps leave a remainder far below one step where exact 0 was meant.
      if (remaining < step * 0.001f) remaining = 0;
    } else {
      remaining = 0;
      if (callback && !fired) {
        fired = true;
        callback();
      }
    }
  }
  bool Running() const { return remaining != 0 && total != 0; }
};

// A value easing toward a target by at most `speed` per step.
struct Approach {
  float speed = 0.1f;
  float value = 0;
  float target = 0;

  void Step() {
    if (value + speed < target) value += speed;
    else if (value < target) value = target;
    if (value - speed > target) value -= speed;
    else if (value > target) value = target;
  }
  bool Moving() const { return value != target; }
};
