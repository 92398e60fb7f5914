// Shared images and resources of the application on the null platform: one image per
// (path, variant) however often it is acquired, freed by the update after the last
// release, empty '!' images, failed loads leaving nothing behind, concurrent first
// acquires loading once, and a resource group from a small manifest loading images
// (through the application), a system font and a sound (silent manager).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/shared_images.h"
#include "engine/graphics/font.h"
#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/manager/resource_manager.h"
#include "test_app.h"

namespace Kivo::test {
namespace {

// Fixture giving each test a fresh, initialised TestApp on the null platform, with its own
// registry store and temp folder, plus a 6 x 4 PNG on disk that the tests acquire as a shared
// image.
class AppSharedImagesTest : public ::testing::Test {
 protected:
  // The app is initialised before the PNG is written, so every test body starts with an app
  // already set up and the same 6 x 4 file at mRedPath.
  void SetUp() override {
    mApp = std::make_unique<TestApp>(mPlatform, &mRegistry.mStore);
    mApp->Initialize();
    mRedPath = mDir.File("red.png");
    WritePng(mRedPath, 6, 4, 0xFFFF0000u);
  }
  // Every one of the w * h pixels gets the same ARGB value, so any pixel (the first, in the tests)
  // can be checked against that number; a failed write records a fatal failure carrying the
  // library's error text.
  static void WritePng(const std::string& path, int w, int h, uint32_t argb) {
    ImageLib::Image image(w, h);
    for (int i = 0; i < w * h; ++i) image.mBits[i] = argb;
    ASSERT_TRUE(ImageLib::WritePNGImage(path, image)) << ImageLib::LastError();
  }

  // These are declared before mApp, and members are destroyed in reverse order, so the platform,
  // registry store and folder handed to the app all outlive it.
  TestPlatform mPlatform;
  TestRegistry mRegistry;
  TempDir mDir;
  std::string mRedPath;
  std::unique_ptr<TestApp> mApp;
};

// Follows one entry through its life: two acquires of (mRedPath, "") share one image, another
// variant gets its own entry, and an entry goes away only at the UpdateOneFrame after its last
// reference is dropped.
TEST_F(AppSharedImagesTest, AcquiringTwiceLoadsOnceAndTheUpdateAfterTheLastReleaseFreesIt) {
  // Counts are compared with what the app already holds after Initialize, so images the app made
  // for itself do not upset the checks.
  const size_t liveBefore = mApp->GetLiveImageCount();
  bool isNew = false;
  // isNew is set to true only when this call created the entry.
  SharedImageRef first = mApp->AcquireSharedImage(mRedPath, "", &isNew);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(first->GetWidth(), 6);
  EXPECT_EQ(first->GetBits()[0], 0xFFFF0000u);
  EXPECT_EQ(first->GetHost(), mApp.get());
  SharedImageRef second = mApp->AcquireSharedImage(mRedPath, "", &isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(second.get(), first.get());
  // The count is liveBefore + 1, not + 2, because the second acquire returned the existing image
  // instead of loading the file again.
  EXPECT_EQ(mApp->GetLiveImageCount(), liveBefore + 1) << "one image for both holders";

  // Another variant is another entry.
  SharedImageRef other = mApp->AcquireSharedImage(mRedPath, "_small", &isNew);
  // Entries are keyed by path and variant together, so "_small" loads a new image even though the
  // file is the same.
  EXPECT_TRUE(isNew);
  EXPECT_NE(other.get(), first.get());
  // This entry is released now and freed by the next update together with first's release, which
  // is why the count after that update is 1 and not 2.
  other.reset();

  first.reset();
  // The update removes only entries nobody holds: the "_small" entry goes, while the plain entry
  // stays because second still holds it.
  mApp->UpdateOneFrame();
  EXPECT_EQ(mApp->GetSharedImageCount(), 1u) << "still held by the second reference";
  EXPECT_EQ(second->GetWidth(), 6);
  second.reset();
  // Dropping the last reference does not remove the entry by itself; removal waits for
  // UpdateOneFrame.
  EXPECT_EQ(mApp->GetSharedImageCount(), 1u) << "freed only by the next update";
  mApp->UpdateOneFrame();
  EXPECT_EQ(mApp->GetSharedImageCount(), 0u);
  // Back to liveBefore: the image object is destroyed, not just the table entry.
  EXPECT_EQ(mApp->GetLiveImageCount(), liveBefore);

  // Acquired again after the clean-up: loaded again.
  SharedImageRef again = mApp->AcquireSharedImage(mRedPath, "", &isNew);
  // After the clean-up the key is unknown again, so the same acquire loads the file afresh.
  EXPECT_TRUE(isNew);
}

TEST_F(AppSharedImagesTest, BangVariantGivesAnEmptyImageAndFailedLoadsKeepNothing) {
  bool isNew = false;
  // Variant "!" gives an empty image of width 0 without reading any file.
  SharedImageRef empty = mApp->AcquireSharedImage("!scratch", "!", &isNew);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(empty->GetWidth(), 0);
  // A repeat acquire with the same path and "!" variant returns the existing empty image.
  EXPECT_EQ(mApp->AcquireSharedImage("!scratch", "!", &isNew).get(), empty.get());

  // isNew is preset to true, so the check below shows that a failed acquire writes false instead
  // of leaving the value untouched.
  isNew = true;
  EXPECT_EQ(mApp->AcquireSharedImage(mDir.File("missing.png"), "", &isNew), nullptr);
  EXPECT_FALSE(isNew);
  // Only the "!scratch" entry is left.
  EXPECT_EQ(mApp->GetSharedImageCount(), 1u) << "a failed load leaves no entry";
}

// Four threads race to make the first acquire of one key; exactly one must be told it created the
// entry, and all four must get the same image.
TEST_F(AppSharedImagesTest, ConcurrentFirstAcquiresLoadOnce) {
  std::atomic<int> created{0};
  std::vector<SharedImageRef> refs(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < refs.size(); ++i) {
    // i is captured by value so each thread writes only its own slot; refs is sized before any
    // thread starts and is never resized while they run.
    threads.emplace_back([&, i] {
      bool isNew = false;
      refs[i] = mApp->AcquireSharedImage(mRedPath, "", &isNew);
      // The counter is atomic because several threads may increment it at once.
      if (isNew) created++;
    });
  }
  // All threads are joined before the checks, so every slot has been written.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  for (const SharedImageRef& ref : refs) {
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref.get(), refs[0].get());
  }
}

// Loads a group holding two images of one file, a sound and a system font through the application,
// then checks sharing and that after the group is deleted the next update frees its images.
TEST_F(AppSharedImagesTest, ResourceGroupLoadsImagesFontsAndSoundsThroughTheApplication) {
  ResourceManager* resources = mApp->GetResourceManager();
  ASSERT_NE(resources, nullptr);
  const std::string manifest = mDir.File("data.xml");
  // Each SetDefaults sets the path prefix and id prefix for the entries that follow, so the ids
  // become IMAGE_RED, IMAGE_RED_AGAIN, SOUND_CLICK and FONT_TEXT, which are the names the Require
  // calls below use.
  std::ofstream(manifest) << "<ResourceManifest>\n"
                             "  <Resources id=\"Game\">\n"
                             "    <SetDefaults path=\"" << mDir.path() << "/\" idprefix=\"IMAGE_\"/>\n"
                             "    <Image path=\"red.png\" id=\"RED\"/>\n"
                             "    <Image path=\"red.png\" id=\"RED_AGAIN\"/>\n"
                             "    <SetDefaults path=\"" << mDir.path() << "\" idprefix=\"SOUND_\"/>\n"
                             "    <Sound path=\"click\" id=\"CLICK\" volume=\"0.5\"/>\n"
                             "    <SetDefaults idprefix=\"FONT_\"/>\n"
                             "    <Font path=\"!sys:Arial\" id=\"TEXT\" size=\"12\"/>\n"
                             "  </Resources>\n"
                             "</ResourceManifest>\n";
  ASSERT_TRUE(resources->LoadManifest(manifest)) << resources->GetErrorText();
  // Counted after the manifest is read but before the group loads, so the + 1 below comes from the
  // group alone.
  const size_t liveBefore = mApp->GetLiveImageCount();
  mApp->LoadResourceGroup("Game");
  // mExitCode stays -1 unless the app tried to exit; TestApp records the exit code instead of
  // ending the run, and the next test shows that a failed group does exit.
  ASSERT_EQ(mApp->mExitCode, -1) << resources->GetErrorText();
  EXPECT_TRUE(resources->IsGroupLoaded("Game"));

  SharedImageRef red = resources->RequireImage("IMAGE_RED");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->GetWidth(), 6);
  // Two ids that name the same file resolve to one shared image.
  EXPECT_EQ(resources->RequireImage("IMAGE_RED_AGAIN").get(), red.get())
      << "the same file is one shared image";
  EXPECT_EQ(mApp->GetSharedImageCount(), 1u);
  EXPECT_EQ(mApp->GetLiveImageCount(), liveBefore + 1);
  // An id of 0 or more means the sound loaded, even with the silent sound manager.
  EXPECT_GE(resources->RequireSound("SOUND_CLICK"), 0);
  Font* font = resources->RequireFont("FONT_TEXT");
  ASSERT_NE(font, nullptr);
  EXPECT_GT(font->GetHeight(), 0);
  // An unknown id throws instead of returning null.
  EXPECT_THROW(resources->RequireImage("IMAGE_MISSING"), ResourceManagerException);

  // The local reference is dropped first, so after the group is deleted nothing holds the image
  // when the update runs.
  red.reset();
  resources->DeleteResources("Game");
  mApp->UpdateOneFrame();
  EXPECT_EQ(mApp->GetSharedImageCount(), 0u) << "the group's images are freed after deletion";
}

// A group whose image file does not exist makes the app exit with code 0, puts the reason in the
// manager's error text, and leaves no shared entry.
TEST_F(AppSharedImagesTest, FailingResourceGroupShowsTheErrorAndEnds) {
  ResourceManager* resources = mApp->GetResourceManager();
  ASSERT_NE(resources, nullptr);
  // The manifest is passed as text, and its image path points at a file that is never written.
  ASSERT_TRUE(resources->LoadManifestText(
      "inline.xml", "<ResourceManifest><Resources id=\"Bad\">"
                    "<Image path=\"" + mDir.File("nothing.png") + "\" id=\"NOTHING\"/>"
                    "</Resources></ResourceManifest>"));
  mApp->LoadResourceGroup("Bad");
  // A value of 0 instead of the initial -1 shows that ExitProcess was called.
  EXPECT_EQ(mApp->mExitCode, 0);
  EXPECT_NE(resources->GetErrorText().find("Failed to load image: "), std::string::npos);
  EXPECT_EQ(mApp->GetSharedImageCount(), 0u);
}


// [SECTION] SharedImages alone, with a loader that makes images in memory.

struct LoaderFixture {
  // Counts every call, failed loads included.
  std::map<std::string, int> mLoads;  // loads per path
  // The loader counts each call, returns nothing for the path "missing", and otherwise builds an
  // image whose width is the path's length and whose height is 1 with no variant or 2 with one;
  // for example, "bb" with "" gives 2 x 1.
  SharedImages mImages{[this](const std::string& path, const std::string& variant) {
    mLoads[path]++;
    if (path == "missing") return std::unique_ptr<DDImage>();
    auto image = std::make_unique<DDImage>();
    image->Create(static_cast<int>(path.size()), variant.empty() ? 1 : 2);
    return image;
  }};
};

TEST(SharedImagesTest, CleanFreesOnlyWhatNobodyHoldsAndOnlyAfterARelease) {
  LoaderFixture f;
  SharedImageRef a = f.mImages.Acquire("a", "", nullptr);
  SharedImageRef b = f.mImages.Acquire("bb", "", nullptr);
  // A second acquire of "bb" reuses the entry, so mLoads records one load.
  SharedImageRef b2 = f.mImages.Acquire("bb", "", nullptr);
  ASSERT_NE(a, nullptr);
  // The width is 2 because "bb" has two characters.
  EXPECT_EQ(b->GetWidth(), 2);
  EXPECT_EQ(f.mLoads["bb"], 1);
  // Clean removes nothing while every entry is still held.
  f.mImages.Clean();
  EXPECT_EQ(f.mImages.GetCount(), 2u) << "nothing was released";

  b.reset();
  f.mImages.Clean();
  EXPECT_EQ(f.mImages.GetCount(), 2u) << "bb is still held by its second reference";
  a.reset();
  b2.reset();
  // Releasing the last references leaves both entries in place until Clean runs.
  EXPECT_EQ(f.mImages.GetCount(), 2u) << "releasing alone frees nothing";
  f.mImages.Clean();
  EXPECT_EQ(f.mImages.GetCount(), 0u);

  EXPECT_EQ(f.mImages.Acquire("missing", "", nullptr), nullptr);
  EXPECT_EQ(f.mImages.GetCount(), 0u) << "a failed load keeps no entry";
  EXPECT_EQ(f.mImages.Acquire("missing", "", nullptr), nullptr);
  // Failures are not remembered, so each acquire of "missing" calls the loader again.
  EXPECT_EQ(f.mLoads["missing"], 2) << "a failed load is tried again next time";
}

// The reference outlives its SharedImages: DeleteAll empties the set while "held" is still
// referenced, and releasing that reference later must not touch the destroyed set.
TEST(SharedImagesTest, AReferenceReleasedAfterDeleteAllTouchesNothing) {
  SharedImageRef late;
  {
    LoaderFixture f;
    late = f.mImages.Acquire("held", "v", nullptr);
    ASSERT_NE(late, nullptr);
    // The height is 2 because the variant "v" is not empty.
    EXPECT_EQ(late->GetHeight(), 2);
    f.mImages.DeleteAll();  // reports the held image on stderr
    EXPECT_EQ(f.mImages.GetCount(), 0u);
  }
  late.reset();  // the images are gone; only the shared block remains (sanitizers check)
}

}  // namespace
}  // namespace Kivo::test
