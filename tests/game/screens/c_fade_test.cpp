// The fade every screen change passes through, on a stand-in for the game that records
// the screen switches it is asked for.
#include "game/screens/c_fade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/graphics/matrix3.h"
#include "game/screens/game_services.h"

namespace {

// Records SwitchScreen; every other service is outside what the fade may use and ends the
// test run when called.
class SwitchRecorder : public GameServices {
 public:
  // Each call appends one triple, so the test can check both how many switches the fade asked for
  // and which slots they named.
  void SwitchScreen(int newSlot, int closeSlot, int param) override {
    mSwitches.push_back({newSlot, closeSlot, param});
  }
  // These two answer with null instead of aborting, so the fade may query them without ending the
  // run.
  CBaseMenu* GetScreen(int) const override { return nullptr; }
  CFade* GetFade() const override { return nullptr; }

  // Every override from here on aborts through Unexpected; a call therefore stops the test binary
  // with the service's name on stderr.
  Kivo::KivoAppBase& Engine() override { Unexpected("Engine"); }
  void RequestTransition(int, int, int) override { Unexpected("RequestTransition"); }
  void PlayLevelMusic() override { Unexpected("PlayLevelMusic"); }
  void PlayMenuMusic() override { Unexpected("PlayMenuMusic"); }
  Kivo::Font* GetGameFont(int) override { Unexpected("GetGameFont"); }
  void PlayGameSound(int) override { Unexpected("PlayGameSound"); }
  Kivo::DDImage* GetCardImage(int) const override { Unexpected("GetCardImage"); }
  EffectTemplate* GetEffect(const std::string&) override { Unexpected("GetEffect"); }
  Kivo::GameSaves& Saves() override { Unexpected("Saves"); }
  uint32_t RandomBelow(uint32_t) override { Unexpected("RandomBelow"); }
  float RandomRange(float, float) override { Unexpected("RandomRange"); }
  const std::vector<int>& GetLevelsPerLocation() const override { Unexpected("GetLevelsPerLocation"); }
  int GetLoadingState() const override { Unexpected("GetLoadingState"); }
  void SetLoadingState(int) override { Unexpected("SetLoadingState"); }
  float GetLoadingValue() const override { Unexpected("GetLoadingValue"); }
  void SetLoadingValue(float) override { Unexpected("SetLoadingValue"); }
  int GetPlayTimeMs() const override { Unexpected("GetPlayTimeMs"); }
  void SetPlayTimeMs(int) override { Unexpected("SetPlayTimeMs"); }
  bool FirstTutorialOffer(const std::string&) override { Unexpected("FirstTutorialOffer"); }
  bool IsFullScreenSetting() const override { Unexpected("IsFullScreenSetting"); }
  bool IsCustomCursorSetting() const override { Unexpected("IsCustomCursorSetting"); }
  void SetFullScreenSetting(bool) override { Unexpected("SetFullScreenSetting"); }
  void SetCustomCursorSetting(bool) override { Unexpected("SetCustomCursorSetting"); }
  const Kivo::Matrix4& GetWorld() const override { Unexpected("GetWorld"); }
  const Kivo::Matrix4& GetProjection() const override { Unexpected("GetProjection"); }
  const Kivo::Matrix4& GetView() const override { Unexpected("GetView"); }
  const Kivo::Matrix4& GetSceneWorld() const override { Unexpected("GetSceneWorld"); }
  const Kivo::Matrix4& GetSceneProjection() const override { Unexpected("GetSceneProjection"); }
  const Kivo::Matrix4& GetSceneView() const override { Unexpected("GetSceneView"); }

  // Stays empty until the fade reaches full darkness; the test compares the whole vector to catch
  // repeated switches.
  std::vector<std::array<int, 3>> mSwitches;  // {newSlot, closeSlot, param} per call

 private:
  // Being noreturn lets the overrides with non-void results compile without a return statement.
  [[noreturn]] static void Unexpected(const char* service) {
    std::fprintf(stderr, "the fade must not use GameServices::%s\n", service);
    std::abort();
  }
};

// 51 updates to cover; a second request while covering keeps the darkness reached and
// takes the new slots; the screens are switched once, at full darkness.
TEST(FadeTest, CoveringCountsAndARestartKeepsTheDarkness) {
  SwitchRecorder game;
  CFade fade(game);
  // Starting from zero makes the update counts below exact, whatever alpha the constructor chose.
  fade.mFadeAlpha = 0;
  fade.StartCovering(2, 1, 0);
  // Ten updates reach alpha 50, so each covering update adds 5.
  for (int i = 0; i < 10; ++i) fade.Update();
  EXPECT_EQ(fade.mFadeAlpha, 50);
  // A second request during covering keeps the alpha reached and replaces the target slots and
  // parameter.
  fade.StartCovering(4, 2, 7);
  EXPECT_EQ(fade.mFadeAlpha, 50);
  EXPECT_EQ(fade.mNewSlot, 4);
  EXPECT_EQ(fade.mCloseSlot, 2);
  int updates = 0;
  // The 1000-update cap ends the loop even if the fade never leaves covering, so a stuck fade
  // fails instead of hanging.
  while (fade.mState == CFade::kCovering && updates < 1000) {
    fade.Update();
    ++updates;
  }
  // 50 + 41 × 5 = 255, so the restart continues from the current darkness rather than from zero.
  EXPECT_EQ(updates, 41);
  EXPECT_EQ(fade.mFadeAlpha, 255);
  EXPECT_EQ(fade.mState, CFade::kRevealing);
  EXPECT_EQ(game.mSwitches, (std::vector<std::array<int, 3>>{{4, 2, 7}}))
      << "one switch, to the slots of the last request";
  // Revealing takes the same 5 per update: 51 × 5 = 255 back to zero.
  for (int i = 0; i < 51; ++i) fade.Update();
  EXPECT_EQ(fade.mFadeAlpha, 0);
  EXPECT_TRUE(fade.IsFinished());
  EXPECT_EQ(game.mSwitches.size(), 1u) << "revealing switches nothing";
}

}  // namespace
