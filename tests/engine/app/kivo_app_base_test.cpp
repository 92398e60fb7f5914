// The application's leak report at shutdown: written into the user's data folder in
// tracking builds, nothing at all otherwise.
#include "engine/app/kivo_app_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/alloc_tracker.h"
#include "engine/widgets/dialog.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

#if defined(KIVO_TRACK_ALLOCATIONS) && KIVO_TRACK_ALLOCATIONS
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(KivoAppBaseLeakReport, ShutdownWritesLiveSitesButNotTheDialogsItClosed) {
  TempDir data;
  TestPlatform platform;
  TestRegistry registry;
  const std::string reportPath = data.File("user") + "/mem_leaks.txt";
  int* leaked = nullptr;
  int leakLine = 0;
  {
    TestApp app(platform, &registry.mStore);
    app.mUserDataDir = data.File("user");
    app.Initialize();
    // A dialog with two buttons: three records, all freed when the app closes its dialogs.
    ASSERT_NE(app.ShowDialog(7, true, "Title", "Text", "", Dialog::BUTTONS_YES_NO), nullptr);
    leakLine = __LINE__ + 1;
    leaked = KIVO_NEW int(5);
  }
  const std::string report = Read(reportPath);
  ASSERT_FALSE(report.empty()) << "the destructor writes " << reportPath;
  EXPECT_EQ(report.rfind("Memory Leak Report for ", 0), 0u) << report;
  const std::string leakLineText = std::string(__FILE__) + "(" + std::to_string(leakLine) +
                                   ") : Leak " + std::to_string(sizeof(int)) + " bytes\n";
  EXPECT_NE(report.find(leakLineText), std::string::npos) << report;
  EXPECT_EQ(report.find("dialogs.cpp("), std::string::npos) << "the dialog was freed\n"
                                                               << report;
  EXPECT_EQ(report.find("widgets/dialog.cpp("), std::string::npos)
      << "its buttons were freed\n"
      << report;
  delete leaked;

  // Asked again with nothing of ours left live, the same folder gets a report without it.
  TestApp again(platform, &registry.mStore);
  again.mUserDataDir = data.File("user");
  EXPECT_TRUE(again.ReportLeaks());
  EXPECT_EQ(Read(reportPath).find(leakLineText), std::string::npos);
}

TEST(KivoAppBaseLeakReport, ReportLeaksFailsWithoutAUserDataFolder) {
  // The environment outlives the app: its destructor reports again, and must find no
  // folder either.
  ScopedEnv noXdg("XDG_DATA_HOME", "");
  ScopedEnv noHome("HOME", "");
  TestPlatform platform;
  TestApp app(platform);
  app.mUserDataDir.clear();
  ASSERT_EQ(app.GetUserDataFolder(), "");
  EXPECT_FALSE(app.ReportLeaks()) << "no folder to write into";
}
#else
TEST(KivoAppBaseLeakReport, NothingIsWrittenWhenTrackingIsOff) {
  TempDir data;
  TestPlatform platform;
  TestRegistry registry;
  {
    TestApp app(platform, &registry.mStore);
    app.mUserDataDir = data.File("user");
    app.Initialize();
    EXPECT_FALSE(app.ReportLeaks()) << "tracking is off in this build";
  }
  EXPECT_FALSE(std::filesystem::exists(data.File("user") + "/mem_leaks.txt"))
      << "neither ReportLeaks nor the destructor writes a report";
}
#endif

}  // namespace
}  // namespace Kivo::test
