// Stepping helpers shared by the level tests: the level's own update run directly (the
// fake clock's loop is not needed).
#pragma once

#include <gtest/gtest.h>

#include "game/levels/c_level_screen.h"

namespace level_test {

// Runs the level's update `count` times.
inline void Step(CLevelScreen* level, int count) {
  for (int i = 0; i < count; ++i) level->Update();
}

// Plays past the goal and the 2-second start delay.
inline void BeginPlay(CLevelScreen* level) {
  level->mLevelState = CLevelScreen::kPlaying;
  Step(level, 201);
  ASSERT_FALSE(level->mStartDelay.Running());
}

}  // namespace level_test
