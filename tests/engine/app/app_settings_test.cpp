// AppSettings alone over a registry store in a temp folder: what loading reports for
// each stored form, the crash marker, saving, and the empty registry key.
#include "engine/app/app_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/registry_store.h"
#include "support/temp_dir.h"

namespace Kivo::test {
namespace {

// Members are built in declaration order: mDir before the store file inside it, and mKey before
// mSettings, which keeps referring to the key string (the empty-key test shows a later change to
// the key is seen).
struct SettingsFixture {
  TempDir mDir;
  RegistryStore mStore{mDir.File("user.reg"), "SOFTWARE\\KivoTest"};
  std::string mKey = "KivoTest";
  AppSettings mSettings{mKey};
  SettingsFixture() { mSettings.SetStore(&mStore); }
  // The sentinel stays when ReadInteger finds nothing, so a test can tell a value that was never
  // written from any value that was.
  uint32_t Dword(const std::string& name) {
    uint32_t value = 0xDEADBEEF;
    mStore.ReadInteger(name, &value);
    return value;
  }
};

TEST(AppSettingsTest, AnEmptyStoreReportsNothingFound) {
  SettingsFixture f;
  // Load(true) also sets the InProgress crash marker to 1.
  StoredSettings stored = f.mSettings.Load(true);
  // With nothing stored, every field is empty, including mPreviousRunClean, since no earlier
  // marker existed.
  EXPECT_FALSE(stored.mMusicVolume || stored.mSfxVolume || stored.mMuted || stored.mWindowed ||
               stored.mPreferredX || stored.mPreferredY || stored.mCustomCursors ||
               stored.mWaitForVSync || stored.mPreviousRunClean);
  EXPECT_EQ(f.Dword("InProgress"), 1u) << "the crash marker is set at start-up";
}

// Each raw DWORD is written under six names; music reads as the value / 100 kept within 0..1 (50
// gives 0.5, 5000 gives 1.0, 0xFFFFFFFF gives 0.0), flags read as true for any nonzero value, and
// windowed only for 0.
TEST(AppSettingsTest, StoredFormsAreReadAsTheEngineTakesThem) {
  const struct {
    const char* mName;
    uint32_t mStored;
    double mMusic;  // what MusicVolume reads back as
    bool mFlag;     // what Muted, CustomCursors and WaitForVSync read back as
    bool mWindowed; // ScreenMode
  } cases[] = {
      {"zero", 0, 0.0, false, true},
      {"one", 1, 0.01, true, false},
      {"fifty", 50, 0.5, true, false},
      {"above range", 5000, 1.0, true, false},
      {"negative", 0xFFFFFFFFu, 0.0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    SettingsFixture f;
    // SfxVolume is left out on purpose to show that a missing name stays empty while the others
    // are found.
    for (const char* name : {"MusicVolume", "Muted", "ScreenMode", "CustomCursors",
                             "WaitForVSync", "PreferredX"})
      f.mStore.WriteInteger(name, c.mStored);
    StoredSettings stored = f.mSettings.Load(false);
    ASSERT_TRUE(stored.mMusicVolume && stored.mMuted && stored.mWindowed &&
                stored.mCustomCursors && stored.mWaitForVSync && stored.mPreferredX);
    EXPECT_DOUBLE_EQ(*stored.mMusicVolume, c.mMusic);
    EXPECT_EQ(*stored.mMuted, c.mFlag);
    EXPECT_EQ(*stored.mCustomCursors, c.mFlag);
    EXPECT_EQ(*stored.mWaitForVSync, c.mFlag);
    EXPECT_EQ(*stored.mWindowed, c.mWindowed);
    // PreferredX is signed, so 0xFFFFFFFF reads back as -1.
    EXPECT_EQ(*stored.mPreferredX, static_cast<int>(c.mStored));
    EXPECT_FALSE(stored.mSfxVolume) << "absent";
    // Load(false) leaves the marker alone, so the sentinel survives.
    EXPECT_EQ(f.Dword("InProgress"), 0xDEADBEEFu) << "no marker without writeCrashMarker";
  }
}

TEST(AppSettingsTest, WrongTypesAreAbsentAndTheMarkerTellsACrashedRun) {
  SettingsFixture f;
  // A string under a numeric name and a DWORD with only three bytes both read as absent rather
  // than being misread.
  f.mStore.WriteString("MusicVolume", "50");
  const uint8_t three[3] = {1, 0, 0};
  f.mStore.WriteValue("SfxVolume", REG_DWORD, three, 3);  // a DWORD of the wrong length
  // A marker still at 1 from a run that never called Save makes Load report that the previous run
  // did not end cleanly.
  f.mStore.WriteInteger("InProgress", 1);
  StoredSettings stored = f.mSettings.Load(true);
  EXPECT_FALSE(stored.mMusicVolume);
  EXPECT_FALSE(stored.mSfxVolume);
  ASSERT_TRUE(stored.mPreviousRunClean);
  EXPECT_FALSE(*stored.mPreviousRunClean);
}

TEST(AppSettingsTest, SaveWritesEverySettingAndClearsTheMarker) {
  SettingsFixture f;
  // The marker is set first, so Save's reset of it to 0 can be seen.
  f.mSettings.Load(true);
  EngineSettings settings;
  settings.mMusicVolume = 0.857;
  settings.mSfxVolume = 1.5;
  settings.mMuted = true;
  settings.mWindowed = false;
  settings.mPreferredX = -1;
  settings.mPreferredY = 33;
  settings.mCustomCursors = false;
  settings.mWaitForVSync = true;
  f.mSettings.Save(settings);
  // 0.857 * 100 = 85.7 is stored as 85, and 1.5 * 100 = 150 is clamped to 100.
  EXPECT_EQ(f.Dword("MusicVolume"), 85u) << "truncated";
  EXPECT_EQ(f.Dword("SfxVolume"), 100u) << "clamped";
  EXPECT_EQ(f.Dword("Muted"), 1u);
  // mWindowed false is stored as ScreenMode 1, matching the read side, where only 0 means
  // windowed.
  EXPECT_EQ(f.Dword("ScreenMode"), 1u);
  // -1 is stored as its two's-complement DWORD.
  EXPECT_EQ(f.Dword("PreferredX"), 0xFFFFFFFFu);
  EXPECT_EQ(f.Dword("PreferredY"), 33u);
  EXPECT_EQ(f.Dword("CustomCursors"), 0u);
  EXPECT_EQ(f.Dword("WaitForVSync"), 1u);
  EXPECT_EQ(f.Dword("InProgress"), 0u);

  // Read back, 85 / 100 gives 0.85, and the cleared marker now reports a clean previous run.
  StoredSettings back = f.mSettings.Load(false);
  ASSERT_TRUE(back.mPreviousRunClean);
  EXPECT_TRUE(*back.mPreviousRunClean);
  EXPECT_DOUBLE_EQ(*back.mMusicVolume, 0.85);
  EXPECT_EQ(*back.mPreferredY, 33);
}

TEST(AppSettingsTest, AnEmptyKeyNeverTouchesAStore) {
  TempDir dir;
  RegistryStore store(dir.File("user.reg"), "SOFTWARE\\KivoTest");
  store.WriteInteger("MusicVolume", 10);
  std::string key;
  // While the key string is empty, every access ignores the attached store: reads and writes fail,
  // and Save writes neither settings nor a marker.
  AppSettings settings(key);
  settings.SetStore(&store);
  EXPECT_EQ(settings.GetStore(), nullptr);
  EXPECT_FALSE(settings.Load(true).mMusicVolume);
  EXPECT_FALSE(settings.WriteInteger("Anything", 1));
  EXPECT_FALSE(settings.WriteString("Text", "x"));
  int value = 0;
  EXPECT_FALSE(settings.ReadInteger("MusicVolume", &value));
  settings.Save(EngineSettings());
  uint32_t marker = 0;
  // The store keeps only the value written before, which shows that Save did nothing.
  EXPECT_FALSE(store.ReadInteger("InProgress", &marker));
  uint32_t music = 0;
  ASSERT_TRUE(store.ReadInteger("MusicVolume", &music));
  EXPECT_EQ(music, 10u);

  // The key is read at every access: once set, the same object reaches the store.
  key = "KivoTest";
  EXPECT_EQ(settings.GetStore(), &store);
  EXPECT_TRUE(settings.ReadInteger("MusicVolume", &value));
  EXPECT_EQ(value, 10);
}

}  // namespace
}  // namespace Kivo::test
