// Registry primitives, the saved settings with their crash marker, and the
// command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/command_line.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Across three app lifetimes sharing one store: a clean save clears the crash marker, and a run
// that skips its save leaves the marker set for the next start.
TEST(SettingsTest, RoundTripAndCrashMarker) {
  TestPlatform platform;
  TestRegistry registry;
  {
    TestApp app(platform, &registry.mStore);
    app.LoadSettings();
    EXPECT_TRUE(app.WasPreviousRunClean()) << "no marker yet";
    EXPECT_EQ(registry.Dword("InProgress"), 1u)
        << "start-up sets the crash marker";
    app.SetMusicVolume(0.5);
    // Stored as a whole percentage by truncation: 85.7 becomes 85, which reads back as 0.85.
    app.SetSfxVolume(0.857);
    app.GetMainWindow().SetWindowed(false);
    app.mPreferredX = 120;
    // A negative position is stored as its 32-bit two's complement, so -1 becomes 0xFFFFFFFF and
    // reads back as -1.
    app.mPreferredY = -1;
    app.mWaitForVSync = true;
    app.SaveSettings();
  }
  EXPECT_EQ(registry.Dword("MusicVolume"), 50u);
  EXPECT_EQ(registry.Dword("SfxVolume"), 85u) << "0.857 is stored truncated";
  EXPECT_EQ(registry.Dword("ScreenMode"), 1u);
  EXPECT_EQ(registry.Dword("PreferredX"), 120u);
  EXPECT_EQ(registry.Dword("PreferredY"), 0xFFFFFFFFu);
  EXPECT_EQ(registry.Dword("InProgress"), 0u);
  EXPECT_EQ(registry.Dword("WaitForVSync"), 1u);

  {
    TestApp second(platform, &registry.mStore);
    second.LoadSettings();
    EXPECT_TRUE(second.WasPreviousRunClean());
    EXPECT_DOUBLE_EQ(second.GetMusicVolume(), 0.5);
    EXPECT_DOUBLE_EQ(second.GetSfxVolume(), 0.85);
    EXPECT_FALSE(second.IsWindowed());
    EXPECT_EQ(second.mPreferredX, 120);
    EXPECT_EQ(second.mPreferredY, -1);
    EXPECT_TRUE(second.mWaitForVSync);

    // The second run never reaches its shutdown save (it "crashed").
    second.ForgetSettingsLoaded();
  }
  // The second run skipped its save, so InProgress is still 1 when this run loads.
  TestApp third(platform, &registry.mStore);
  third.LoadSettings();
  EXPECT_FALSE(third.WasPreviousRunClean())
      << "the marker from the crashed run was found";
}

TEST(SettingsTest, DamagedFileGivesDefaultsAndIsReplacedOnlyByTheCleanSave) {
  TestPlatform platform;
  TempDir dir;
  const std::string path = dir.File("user.reg");
  // Has no closing bracket, so loading the file fails.
  const std::string garbage = "this is not a settings file\n[unterminated\n";
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(garbage.data(), 1, garbage.size(), f);
    fclose(f);
  }
  // Reads the whole file in 512-byte chunks and returns an empty string if it cannot be opened.
  auto fileText = [](const std::string& p) {
    std::string text;
    if (FILE* f = fopen(p.c_str(), "rb")) {
      char buf[512];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  };
  RegistryStore store(path, "SOFTWARE\\KivoTest");
  EXPECT_FALSE(store.Load()) << "the damaged file is reported";
  TestApp app(platform, &store);
  app.LoadSettings();
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85) << "defaults apply";
  // LoadSettings sets the crash marker, but the damaged file on disk must stay byte for byte as it
  // was.
  EXPECT_EQ(fileText(path), garbage) << "start-up (crash marker) must not overwrite the damaged file";
  app.SetMusicVolume(0.4);
  app.SaveSettings();
  // A second store reads the file from disk again, so this checks what SaveSettings actually
  // wrote.
  RegistryStore reread(path, "SOFTWARE\\KivoTest");
  ASSERT_TRUE(reread.Load()) << "the clean save replaced the damaged file";
  uint32_t music = 0;
  EXPECT_TRUE(reread.ReadInteger("MusicVolume", &music));
  EXPECT_EQ(music, 40u);
}

TEST(SettingsTest, StoredPercentagesReadBackUnchanged) {
  // A volume read from the registry must save as the same percentage (no
  // drift).
  TestPlatform platform;
  TestRegistry registry;
  // Percentages whose n / 100.0 lies just below n in binary, and the ends.
  for (int percent : {0, 1, 7, 14, 28, 29, 55, 56, 57, 58, 85, 99, 100}) {
    registry.mStore.WriteInteger("MusicVolume", static_cast<uint32_t>(percent));
    TestApp app(platform, &registry.mStore);
    app.LoadSettings();
    // Load then save with no change in between; any drift in the percentage would show in the
    // stored value.
    app.SaveSettings();
    EXPECT_EQ(registry.Dword("MusicVolume"), static_cast<uint32_t>(percent));
  }
}

TEST(SettingsTest, ValuesOfTheWrongTypeOrRangeAreIgnored) {
  TestPlatform platform;
  TestRegistry registry;
  // A string value under a name that is normally read as a DWORD.
  registry.mStore.WriteString("ScreenMode", "1");
  const uint8_t bytes[4] = {50, 0, 0, 0};
  // Four raw bytes stored as REG_BINARY rather than REG_DWORD, so the volume must fall back to its
  // default.
  registry.mStore.WriteValue("MusicVolume", REG_BINARY, bytes, 4);
  // An out-of-range 5000 percent is clamped to a volume of 1.0 instead of being ignored.
  registry.mStore.WriteInteger("SfxVolume", 5000);
  // Any nonzero Muted value gives a mute count of 1.
  registry.mStore.WriteInteger("Muted", 7);

  TestApp app(platform, &registry.mStore);
  app.LoadSettings();
  EXPECT_TRUE(app.IsWindowed()) << "a string ScreenMode is not a DWORD";
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85) << "binary data is not a DWORD";
  EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 1.0) << "volumes are kept within 0..1";
  EXPECT_EQ(app.GetMuteCount(), 1);

  int value = 0;
  // Reads check the stored type: the string value fails an integer read but passes a string read.
  EXPECT_FALSE(app.RegistryReadInteger("ScreenMode", &value));
  std::string text;
  EXPECT_TRUE(app.RegistryReadString("ScreenMode", &text));
  EXPECT_EQ(text, "1");
  EXPECT_FALSE(app.RegistryReadString("SfxVolume", &text))
      << "a DWORD is not a string";
}

TEST(SettingsTest, EmptyRegistryKeyReadsAndWritesNothing) {
  TestPlatform platform;
  TestRegistry registry;
  registry.mStore.WriteInteger("MusicVolume", 10);
  TestApp app(platform, &registry.mStore);
  // With the key cleared, every registry read and write in the app must do nothing.
  app.mRegistryKey.clear();
  app.LoadSettings();
  EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85);
  EXPECT_FALSE(app.RegistryWriteInteger("Anything", 1));
  int value = 0;
  EXPECT_FALSE(app.RegistryReadInteger("MusicVolume", &value));
  app.SaveSettings();
  // The store still holds the 10 written before the app ran, so SaveSettings wrote nothing.
  EXPECT_EQ(registry.Dword("MusicVolume"), 10u);
  EXPECT_EQ(registry.Dword("InProgress"), 0xDEADBEEFu);
}

TEST(SettingsTest, RegistryKeyStringOverridesTheKey) {
  TestPlatform platform;
  TempDir dir;
  RegistryStore store(dir.File("user.reg"), "SOFTWARE\\Other");
  // Built without a store; the store is attached only after the key override is defined and before
  // the settings load.
  TestApp app(platform);
  app.mRegistryKey.clear();
  app.DefineString("RegistryKey", L"Other");
  app.SetRegistryStore(&store);
  app.LoadSettings();
  EXPECT_EQ(app.GetRegistryKey(), "Other");
  uint32_t marker = 0;
  // The crash marker lands in the store opened under the overriding key.
  EXPECT_TRUE(store.ReadInteger("InProgress", &marker));
  EXPECT_EQ(marker, 1u);
}

TEST(SettingsTest, ValueNameWithBackslashesNamesSubkeys) {
  TestPlatform platform;
  TestRegistry registry;
  TestApp app(platform, &registry.mStore);
  ASSERT_TRUE(app.RegistryWriteInteger("Test3D\\Sub\\Value", 5));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // The last component of the backslash path is the value name, and the components before it are
  // appended to the app's key as subkeys.
  ASSERT_TRUE(registry.mStore.Read("SOFTWARE\\KivoTest\\Test3D\\Sub", "Value",
                                   &type, &data));
  EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
  int value = 0;
  EXPECT_TRUE(app.RegistryReadInteger("Test3D\\Sub\\Value", &value));
  EXPECT_EQ(value, 5);
  bool flag = false;
  // A DWORD of 5 also reads as the boolean true.
  EXPECT_TRUE(app.RegistryReadBoolean("Test3D\\Sub\\Value", &flag));
  EXPECT_TRUE(flag);
  app.RegistryEraseValue("Test3D\\Sub\\Value");
  EXPECT_FALSE(app.RegistryReadInteger("Test3D\\Sub\\Value", &value));
}

// [SECTION] Command line

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Collects each key and value the splitter reports, in the order reported.
Pairs Split(const std::string &text) {
  Pairs pairs;
  SplitCommandLineText(text, [&](const std::string &k, const std::string &v) {
    pairs.emplace_back(k, v);
  });
  return pairs;
}

TEST(CommandLineTest, SplitsIntoSwitches) {
  const struct {
    const char *mText;
    Pairs mExpected;
  } cases[] = {
      {"", {}},
      {"-play", {{"-play", ""}}},
      {"-demofile=\"/tmp/my demos/a b.dmo\"",
       {{"-demofile", "/tmp/my demos/a b.dmo"}}},
      {"\"-changedir=/opt/a b\" -play",
       {{"-changedir", "/opt/a b"}, {"-play", ""}}},
      {"-recnum=3   -screensaver", {{"-recnum", "3"}, {"-screensaver", ""}}},
      {"-a=b=c", {{"-a", "bc"}}}, // a second '=' is dropped
      {"=x -play", {}}, // an empty key keeps its text for the next token
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mText);
    EXPECT_EQ(Split(c.mText), c.mExpected);
  }
}

// Joining the arguments must quote a switch that contains blanks, so splitting returns it as one
// switch.
TEST(CommandLineTest, ArgvWithBlanksStaysOneSwitch) {
  const char *argv[] = {"kivo", "-demofile=/tmp/my demos/x.dmo", "-play"};
  EXPECT_EQ(Split(JoinCommandLineArguments(3, argv)),
            (Pairs{{"-demofile", "/tmp/my demos/x.dmo"}, {"-play", ""}}));
}

// Runs in the demo folder of a TestApp (the per-user data folder, $XDG_DATA_HOME/Product/
// pointed at a temp folder), so the file names below are the demo folder's.
class CommandLineAppTest : public ::testing::Test {
protected:
  // Remembers the working directory, then creates and enters a Product folder inside the temp
  // folder; TearDown returns to the remembered directory.
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    mOldDir = buffer;
    ASSERT_EQ(mkdir(mDir.File("Product").c_str(), 0755), 0);
    ASSERT_EQ(chdir(mDir.File("Product").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(mOldDir.c_str()), 0); }
  void Touch(const std::string &name) {
    FILE *f = fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  static bool Exists(const std::string &name) {
    return access(name.c_str(), F_OK) == 0;
  }

  TempDir mDir;
  // Declared after mDir, so the temp folder already exists when its path is put into the
  // environment.
  ScopedEnv mDataHome{"XDG_DATA_HOME", mDir.path()};
  std::string mOldDir;
  TestPlatform mPlatform;
};

TEST_F(CommandLineAppTest, SwitchesSetTheirFlags) {
  TestApp app(mPlatform);
  app.ParseCommandLineText(
      "-demofile=\"my demo.dmo\" -play -screensaver -changedir=/opt/kivo");
  EXPECT_EQ(app.mDemoFileName, "my demo.dmo");
  EXPECT_TRUE(app.mDemoPlayback);
  EXPECT_FALSE(app.mDemoRecording);
  EXPECT_TRUE(app.mScreensaverMode);
  EXPECT_EQ(app.mAppDir, "/opt/kivo");
  EXPECT_EQ(app.mExitCode, -1);

  // A later -record switches playback off again, so the two modes never hold together.
  app.ParseCommandLineText("-record");
  EXPECT_TRUE(app.mDemoRecording);
  EXPECT_FALSE(app.mDemoPlayback);
}

TEST_F(CommandLineAppTest, RecnumRotatesNumberedDemos) {
  Touch("kivoapp1.dmo");
  Touch("kivoapp2.dmo");
  Touch("kivoapp3.dmo");
  Touch("kivoappx.dmo"); // not numbered: ignored
  TestRegistry registry;
  // Held by unique_ptr so reset() can destroy the app partway through the test, and that
  // destruction is what writes the demo.
  auto app = std::make_unique<TestApp>(mPlatform, &registry.mStore);
  app->ParseCommandLineText("-recnum=3");
  // The highest existing number is 3, so the new recording takes number 4.
  EXPECT_EQ(app->mDemoFileName, "kivoapp4.dmo");
  EXPECT_TRUE(app->mDemoRecording);
  EXPECT_TRUE(Exists("kivoapp1.dmo")) << "nothing is deleted before the new demo is written";
  app->Initialize();
  app.reset();  // writes the demo
  EXPECT_TRUE(Exists("kivoapp4.dmo"));
  // With three files to keep, writing number 4 removes number 1.
  EXPECT_FALSE(Exists("kivoapp1.dmo")) << "the oldest of three kept files goes";
  EXPECT_TRUE(Exists("kivoapp2.dmo"));
  EXPECT_TRUE(Exists("kivoapp3.dmo"));
  EXPECT_TRUE(Exists("kivoappx.dmo"));
}

TEST_F(CommandLineAppTest, PlaynumCountsBackFromTheNewest) {
  Touch("kivoapp4.dmo");
  Touch("kivoapp7.dmo");
  TestApp app(mPlatform);
  app.ParseCommandLineText("-playnum=2");
  // The newest numbered demo is 7, and counting two back from it picks 6, whether or not that file
  // exists.
  EXPECT_EQ(app.mDemoFileName, "kivoapp6.dmo");
  EXPECT_TRUE(app.mDemoPlayback);
}

TEST_F(CommandLineAppTest, UnknownSwitchShowsTheErrorAndExitsWithZero) {
  TestApp app(mPlatform);
  // The unknown switch comes first, so -play after it is never handled.
  app.ParseCommandLineText("-bogus -play");
  EXPECT_EQ(app.mExitCode, 0);
  ASSERT_EQ(mPlatform.GetMessageBoxes().size(), 1u);
  EXPECT_EQ(mPlatform.GetMessageBoxes()[0].mText,
            "Invalid command line parameter: -bogus");
  EXPECT_EQ(mPlatform.GetMessageBoxes()[0].mCaption, "FATAL ERROR");
  EXPECT_FALSE(app.mDemoPlayback) << "parsing stops at the bad switch";
}

} // namespace
} // namespace Kivo::test
