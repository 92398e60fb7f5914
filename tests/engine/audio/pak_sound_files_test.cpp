/*
 * Checks that PakSoundFiles reads files from a mounted pak archive and reports each entry's stored
 * modification time. It then checks that DSoundManager loading through it writes a cache stamped
 * with that time, which a second manager reads instead of decoding.
 */
#include "engine/audio/pak_sound_files.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_test_util.h"
#include "engine/audio/dsound_manager.h"
#include "engine/resources/pak/pak_interface.h"
#include "engine/resources/pak/pak_writer.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

TEST(PakSoundFiles, SamplesLoadFromAnArchiveAndCacheWithItsFileTime) {
  test::TempDir dir;
  const std::vector<uint8_t> ogg = test::ReadBytes(test::TestData("tone440.ogg"));
  PakWriter writer;
  ASSERT_TRUE(writer.AddFile("sfx/archived.ogg", std::string(ogg.begin(), ogg.end()), 123456789));
  ASSERT_TRUE(writer.Write(dir.File("main.pak"))) << writer.GetErrorText();
  PakInterface pak;
  ASSERT_TRUE(pak.MountArchive(dir.File("main.pak"))) << pak.GetErrorText();

  PakSoundFiles files;
  std::vector<uint8_t> read;
  // The lookup ignores case and accepts backslashes although the entry was added as
  // sfx/archived.ogg; paths outside the archive report time 0.
  ASSERT_TRUE(files.ReadFile("SFX\\Archived.ogg", &read));
  EXPECT_EQ(read, ogg);
  EXPECT_EQ(files.LastWriteTime("sfx/archived.ogg"), 123456789u);
  EXPECT_EQ(files.LastWriteTime(dir.File("nothing.ogg")), 0u);
  EXPECT_FALSE(files.ReadFile("sfx/missing.ogg", &read));

  std::string error;
  std::shared_ptr<AudioDevice> device = OpenLoopbackAudioDevice(test::kRate, &error);
  ASSERT_TRUE(device) << error;
  const std::string cacheDir = dir.File("cache/");
  DSoundManager first(device, &files, cacheDir);
  ASSERT_TRUE(first.LoadSound(3, "sfx/archived")) << first.LastError();
  EXPECT_EQ(first.DecodeCount(), 1);
  WavDependency dep;
  PcmSound cached;
  ASSERT_TRUE(DecodeWav(test::ReadBytes(cacheDir + "sfx/archived.wav"), &cached, &dep, nullptr));
  EXPECT_EQ(dep.fileTime, 123456789u);

  DSoundManager second(device, &files, cacheDir);
  ASSERT_TRUE(second.LoadSound(3, "sfx/archived"));
  EXPECT_EQ(second.DecodeCount(), 0);
}

}  // namespace
}  // namespace Kivo
