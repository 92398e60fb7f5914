// ResourceManager: manifest parsing (errors with line and file, defaults, prefixes),
// group loading whole and one at a time, the throwing lookups and group counts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/audio/sound_manager.h"
#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/resources/manager/resource_manager.h"

namespace Kivo {
namespace {

// The base path of the test data, from the KIVO_TEST_DATA_DIR macro.
const std::string kData = KIVO_TEST_DATA_DIR;

// An image loader that never touches disk. Sizes come from the path name, shared images are cached
// per path, and every shared request is logged with the alpha colour in force. Paths in mMissing
// fail.
class FakeImages : public ResourceImageLoader {
 public:
  SharedImageRef AcquireSharedImage(const std::string& path, const std::string& variant,
                                    bool* isNew) override {
    // Requests are logged before the mMissing check, so failed loads appear too. A non-empty
    // variant is appended after '|'.
    mRequests.push_back(path + (variant.empty() ? "" : "|" + variant));
    mAlphaColors.push_back(mAlphaColor);
    if (mMissing.count(path)) return nullptr;
    // One DDImage per path. *isNew is true only on the first request for a path, and later
    // requests return the same object.
    auto& slot = mShared[path];
    *isNew = !slot;
    if (!slot) slot = Make<DDImage>(path);
    return slot;
  }
  // Unlike shared images, each call builds a fresh, unshared DDImage.
  std::unique_ptr<DDImage> LoadDisplayImage(const std::string& path, bool) override {
    if (mMissing.count(path)) return nullptr;
    return std::unique_ptr<DDImage>(Make<DDImage>(path).release());
  }
  // Pixel i is 0xFF000000 | i, so the low channel encodes the pixel index. In an 8x4 image, pixel
  // 9 is 0xFF000009, which makes alpha-image and grid results traceable.
  std::unique_ptr<MemoryImage> LoadPlainImage(const std::string& path) override {
    if (mMissing.count(path)) return nullptr;
    auto image = std::make_unique<MemoryImage>();
    auto size = Size(path);
    image->Create(size.first, size.second);
    uint32_t* bits = image->GetBits();
    for (int i = 0; i < size.first * size.second; ++i) bits[i] = 0xFF000000u | static_cast<uint32_t>(i);
    return image;
  }
  // The value stays in force until the next call and is logged by AcquireSharedImage.
  void SetAlphaColor(uint32_t rgb) override { mAlphaColor = rgb; }

  // Sizes by name: "sheet" 32x10, "*half*" 4x2, everything else 8x4.
  static std::pair<int, int> Size(const std::string& path) {
    // "sheet" is checked before "half", so a path containing both is 32x10.
    if (path.find("sheet") != std::string::npos) return {32, 10};
    if (path.find("half") != std::string::npos) return {4, 2};
    return {8, 4};
  }
  template <class T>
  static std::unique_ptr<T> Make(const std::string& path) {
    auto image = std::make_unique<T>();
    auto size = Size(path);
    image->Create(size.first, size.second);
    uint32_t* bits = image->GetBits();
    // Every shared or display image starts opaque white.
    for (int i = 0; i < size.first * size.second; ++i) bits[i] = 0xFFFFFFFFu;
    image->mFilePath = path;
    return image;
  }

  std::map<std::string, SharedImageRef> mShared;
  std::set<std::string> mMissing;
  std::vector<std::string> mRequests;
  std::vector<uint32_t> mAlphaColors;
  // The test expects the manager to put this default back after a load that sets its own alpha
  // colour.
  uint32_t mAlphaColor = 0xFFFFFF;
};

// A sound manager that hands out ids in sequence. FindFreeSoundId offers mNextId until mLimit and
// -1 after that. A load advances the id only on success, and names containing "missing" fail. With
// mLimit 0 no id is ever free.
class FakeSounds : public SoundManager {
 public:
  int FindFreeSoundId() override { return mNextId < mLimit ? mNextId : -1; }
  bool LoadSound(int id, const std::string& fileName) override {
    mLoaded.push_back(fileName);
    if (fileName.find("missing") != std::string::npos) return false;
    mNextId = id + 1;
    return true;
  }
  bool SetDefaultVolume(int id, double volume) override {
    mVolumes[id] = volume;
    return true;
  }
  bool SetDefaultPan(int id, int pan) override {
    mPans[id] = pan;
    return true;
  }
  // Released ids are kept in call order.
  void ReleaseSound(int id) override { mReleased.push_back(id); }

  int mNextId = 0, mLimit = 256;
  std::vector<std::string> mLoaded;
  std::map<int, double> mVolumes;
  std::map<int, int> mPans;
  std::vector<int> mReleased;
};

class ResourceManagerTest : public ::testing::Test {
 protected:
  bool Parse(const std::string& body) {
    return mManager.LoadManifestText("data.xml", "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" +
                                                     body + "\n</ResourceManifest>\n");
  }
  FakeImages mImages;
  FakeSounds mSounds;
  // Declared after the fakes, so they are constructed before the manager that is handed their
  // addresses and outlive it.
  ResourceManager mManager{&mImages, &mSounds};
};

TEST_F(ResourceManagerTest, ManifestErrorsCarryLineAndFile) {
  struct Case {
    const char* body;  // starts on line 3
    const char* error;
  } cases[] = {
      {"<Resources id=\"A\">\n<Image path=\"a.png\"/>\n</Resources>\n<Resources id=\"B\">\n"
       "<Image path=\"x/a.jpg\"/>\n</Resources>",
       "Resource already defined. on Line 7 in File 'data.xml'"},
      {"<Resources>\n</Resources>", "No id specified. on Line 3 in File 'data.xml'"},
      {"<Stuff id=\"A\"/>", "Invalid Section 'Stuff' on Line 3 in File 'data.xml'"},
      {"<Resources id=\"A\">\n  <Thing path=\"a\"/>\n</Resources>",
       "Invalid Section 'Thing' on Line 4 in File 'data.xml'"},
      {"<Resources id=\"A\">\n  stray words\n</Resources>",
       "Element Not Expected 'stray words' on Line 5 in File 'data.xml'"},
      {"<Resources id=\"A\">\n<Image path=\"a.png\"><Sound path=\"s\"/></Image>\n</Resources>",
       "Unexpected element found. on Line 4 in File 'data.xml'"},
      {"<Resources id=\"A\">\n<Sound id=\"s\"/>\n</Resources>",
       "No path specified. on Line 4 in File 'data.xml'"},
      {"<Resources id=\"A\">\n<Image path=\"a.png\" anim=\"bounce\"/>\n</Resources>",
       "Invalid animation type. on Line 4 in File 'data.xml'"},
      {"<Resources id=\"A\">\n<Font path=\"!sys:Arial\" id=\"F\"/>\n</Resources>",
       "SysFont needs point size on Line 4 in File 'data.xml'"},
      {"<Resources id=\"A\">\n<Font path=\"!sys:Arial\" size=\"0\"/>\n</Resources>",
       "SysFont needs point size on Line 4 in File 'data.xml'"},
  };
  for (const Case& c : cases) {
    // A fresh manager for each case, so definitions from one case cannot cause a duplicate in the
    // next.
    ResourceManager manager(&mImages, &mSounds);
    EXPECT_FALSE(manager.LoadManifestText(
        "data.xml", "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" + std::string(c.body) +
                        "\n</ResourceManifest>\n"))
        << c.body;
    EXPECT_EQ(manager.GetErrorText(), c.error) << c.body;
    EXPECT_TRUE(manager.HadError());
  }
}

TEST_F(ResourceManagerTest, ManifestFromDiskMissingFileAndMissingRoot) {
  ResourceManager disk(&mImages, &mSounds);
  ASSERT_TRUE(disk.LoadManifest(kData + "/manifest/small.xml")) << disk.GetErrorText();
  EXPECT_EQ(disk.FindImage("IMG_a")->mPath, "images/a.png");
  EXPECT_EQ(disk.FindImage("IMG_B")->mRows, 2);
  EXPECT_EQ(disk.CountGroupResources("Loading"), 1);
  EXPECT_EQ(disk.CountGroupResources("Game"), 1);

  EXPECT_FALSE(mManager.LoadManifest(kData + "/manifest/none.xml"));
  EXPECT_EQ(mManager.GetErrorText(), "Resource file not found: " + kData + "/manifest/none.xml");
  ResourceManager other(&mImages, &mSounds);
  EXPECT_FALSE(other.LoadManifestText("m.xml", "<Other/>\n"));
  // rfind from position 0 returning 0 is a prefix test: the message must start with this text.
  EXPECT_EQ(other.GetErrorText().rfind("Expecting ResourceManifest tag", 0), 0u)
      << other.GetErrorText();
}

TEST_F(ResourceManagerTest, DefaultsPrefixesAndIds) {
  ASSERT_TRUE(Parse(
      "<Resources id=\"Init\">\n"
      "  <Image path=\"plain.png\"/>\n"
      "  <SetDefaults path=\"images/\" idprefix=\"IMG_/\"/>\n"
      "  <Image path=\"sub/Logo.big.png\"/>\n"
      "  <Image path=\"b.png\" id=\"B\"/>\n"
      "  <Image path=\"!program\" id=\"Screen\"/>\n"
      "  <Sound path=\"!odd\" id=\"Odd\"/>\n"
      "</Resources>\n"
      "<Resources id=\"Game\">\n"
      "  <Image path=\"later.png\" alphaimage=\"later_a.png\" alphagrid=\"g.png\"/>\n"
      "  <SetDefaults path=\"snd\"/>\n"
      "  <Sound path=\"click\" volume=\"0.5\" pan=\"-300\"/>\n"
      "</Resources>"))
      << mManager.GetErrorText();
  // Defined before any SetDefaults, so it gets neither a path nor an id prefix.
  ImageRes* plain = mManager.FindImage("plain");
  ASSERT_NE(plain, nullptr) << "no id: the file name without extension";
  EXPECT_EQ(plain->mPath, "plain.png");
  // The id drops only the directory and the last extension, keeping "Logo.big", and comes out as
  // "IMG_" plus that.
  ImageRes* logo = mManager.FindImage("IMG_Logo.big");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->mPath, "images/sub/Logo.big.png") << "exactly one slash after the default path";
  EXPECT_EQ(mManager.FindImage("IMG_B")->mResGroup, "Init");
  ImageRes* screen = mManager.FindImage("IMG_Screen");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->mFromProgram);
  EXPECT_EQ(screen->mPath, "!program");
  // Paths beginning with '!' are left as written, though the id prefix still applies.
  EXPECT_EQ(mManager.FindSound("IMG_Odd")->mPath, "!odd") << "special paths skip the default path";
  ImageRes* later = mManager.FindImage("IMG_later");
  ASSERT_NE(later, nullptr) << "defaults stay in force across sections";
  EXPECT_EQ(later->mAlphaImage, "images/later_a.png");
  EXPECT_EQ(later->mAlphaGridImage, "images/g.png");
  SoundRes* click = mManager.FindSound("IMG_click");
  ASSERT_NE(click, nullptr);
  // "snd" has no trailing slash, so one is added. The idprefix from the earlier SetDefaults is
  // still applied even though this one names none.
  EXPECT_EQ(click->mPath, "snd/click");
  EXPECT_DOUBLE_EQ(click->mVolume, 0.5);
  EXPECT_EQ(click->mPanning, -300);
  EXPECT_EQ(click->mXmlAttributes.at("volume"), "0.5");

  EXPECT_EQ(mManager.CountGroupResources("Init"), 4) << "the program's own image is not counted";
  EXPECT_EQ(mManager.CountGroupResources("Game"), 2);
  // The empty group name counts all seven records, including the program image that "Init" leaves
  // out (4 + 2 + 1).
  EXPECT_EQ(mManager.CountGroupResources(""), 7);
  EXPECT_EQ(mManager.CountGroupResources("Nope"), 0);
}

TEST_F(ResourceManagerTest, ImageAttributesReachTheLoadedImage) {
  ASSERT_TRUE(Parse(
      "<Resources id=\"G\">\n"
      "  <Image path=\"strip.png\" rows=\"2\" cols=\"2\" anim=\"Loop\" framedelay=\"30\"\n"
      "         a4r4g4b4=\"true\" minsubdivide=\"true\" nopal=\"true\" variant=\"_de\" alphacolor=\"FF8000\"/>\n"
      "  <Image path=\"pp.png\" anim=\"PINGPONG\" cols=\"3\" perframedelay=\"5,6\"/>\n"
      "  <Image path=\"masked.png\" alphaimage=\"m_a.png\" alphagrid=\"half.png\" rows=\"2\" cols=\"2\"/>\n"
      "</Resources>"))
      << mManager.GetErrorText();
  ImageRes* strip = mManager.FindImage("strip");
  EXPECT_EQ(strip->mAnimInfo.mAnimType, AnimInfo::kLoop) << "anim is case-insensitive";
  EXPECT_EQ(strip->mAnimInfo.mNumFrames, 2);
  // Two frames at a framedelay of 30 give a total of 60.
  EXPECT_EQ(strip->mAnimInfo.mTotalAnimTime, 60);
  EXPECT_FALSE(strip->mPalletize);
  EXPECT_EQ(mManager.FindImage("pp")->mAnimInfo.mAnimType, AnimInfo::kPingPong);
  // Ping-pong over 3 columns plays 0, 1, 2 and comes back through 1 without repeating the ends.
  EXPECT_EQ(mManager.FindImage("pp")->mAnimInfo.mFrameMap, (std::vector<int>{0, 1, 2, 1}));

  ASSERT_TRUE(mManager.LoadResources("G")) << mManager.GetErrorText();
  // The variant travels with the path, and alphacolor FF8000 was in force during that request.
  EXPECT_EQ(mImages.mRequests[0], "strip.png|_de");
  EXPECT_EQ(mImages.mAlphaColors[0], 0xFF8000u);
  EXPECT_EQ(mImages.mAlphaColor, 0xFFFFFFu) << "restored after the load";
  SharedImageRef image = mManager.RequireImage("strip");
  EXPECT_EQ(image->mRenderFlags, 4 | 1);
  ASSERT_NE(image->mAnimInfo, nullptr);
  EXPECT_EQ(image->mAnimInfo->mAnimType, AnimInfo::kLoop);
  // strip.png is 8 pixels wide with 2 columns, so each cel is 4 wide.
  EXPECT_EQ(image->GetCelWidth(), 4);
  // Alpha image then grid: the grid's lowest channel is the final alpha of each cell.
  SharedImageRef masked = mManager.RequireImage("masked");
  const uint32_t* px = masked->GetBits();
  // masked.png is 8x4 and the grid half.png is 4x2, which matches a 2x2 cell of 4x2. The grid's
  // pixel at (x, y) has low channel y*4+x, so (1,1) of the first cell gets alpha 5 and x=4 starts
  // a cell again at alpha 0.
  EXPECT_EQ(px[0] >> 24, 0u);
  EXPECT_EQ(px[1] >> 24, 1u);
  EXPECT_EQ(px[4] >> 24, 0u) << "second cell starts the grid again";
  EXPECT_EQ(px[8 * 2 + 1] >> 24, 1u) << "second row of cells starts the grid again";
  EXPECT_EQ(px[8 + 1] >> 24, 5u) << "row 1 of the first cell";
}

TEST_F(ResourceManagerTest, AlphaImageSizeMismatchFails) {
  // pic.png is 8x4 but half_a.png is 4x2, so the load must fail.
  ASSERT_TRUE(Parse("<Resources id=\"G\">\n<Image path=\"pic.png\" alphaimage=\"half_a.png\"/>\n</Resources>"));
  EXPECT_FALSE(mManager.LoadResources("G"));
  EXPECT_EQ(mManager.GetErrorText(), "AlphaImage size mismatch between pic.png and half_a.png");
  ResourceManager grid(&mImages, &mSounds);
  // With 2 columns, pic2.png's cells are 4x4, while the grid g.png is 8x4.
  ASSERT_TRUE(grid.LoadManifestText("m.xml", "<ResourceManifest><Resources id=\"G\">"
                                             "<Image path=\"pic2.png\" alphagrid=\"g.png\" cols=\"2\"/>"
                                             "</Resources></ResourceManifest>"));
  EXPECT_FALSE(grid.LoadResources("G"));
  EXPECT_EQ(grid.GetErrorText(), "GridAlphaImage size mismatch between pic2.png and g.png");
}

TEST_F(ResourceManagerTest, GroupsLoadWholeOrOneAtATimeAndFreeAgain) {
  mImages.mShared.clear();
  ASSERT_TRUE(Parse(
      "<Resources id=\"Loading\">\n"
      "  <Image path=\"a.png\"/><Image path=\"!program\" id=\"P\"/>\n"
      "  <Sound path=\"s1\" volume=\"0.25\"/><Sound path=\"s2\" pan=\"100\"/>\n"
      "</Resources>\n"
      "<Resources id=\"Game\"><Image path=\"b.png\"/></Resources>"));
  // Loads one resource per LoadNextInGroup call until it returns false.
  mManager.BeginGroupLoad("Loading");
  int steps = 0;
  while (mManager.LoadNextInGroup()) ++steps;
  EXPECT_FALSE(mManager.HadError());
  EXPECT_EQ(steps, 3) << "the program's image is skipped";
  EXPECT_NE(mManager.RequireImage("a"), nullptr);
  EXPECT_EQ(mManager.RequireSound("s1"), 0);
  // FakeSounds hands out ids in sequence, so the group's two sounds get 0 and 1 in manifest order.
  EXPECT_EQ(mManager.RequireSound("s2"), 1);
  EXPECT_DOUBLE_EQ(mSounds.mVolumes.at(0), 0.25);
  EXPECT_EQ(mSounds.mPans.count(0), 0u) << "pan 0 is not set";
  EXPECT_EQ(mSounds.mPans.at(1), 100);
  EXPECT_EQ(mManager.FindImage("b"), mManager.FindImage("b"));
  EXPECT_FALSE(mManager.FindImage("b")->IsLoaded()) << "other groups stay unloaded";

  size_t requests = mImages.mRequests.size();
  EXPECT_TRUE(mManager.LoadResources("Loading"));
  // The image already loaded is not requested again, and the sounds are not reloaded either.
  EXPECT_EQ(mImages.mRequests.size(), requests) << "nothing loads twice";
  EXPECT_EQ(mSounds.mLoaded.size(), 2u);
  EXPECT_TRUE(mManager.IsGroupLoaded("Loading"));

  mManager.DeleteResources("Loading");
  EXPECT_FALSE(mManager.IsGroupLoaded("Loading"));
  // Deleting a group releases its sound ids in load order and unloads its images, so RequireImage
  // then throws.
  EXPECT_EQ(mSounds.mReleased, (std::vector<int>{0, 1}));
  EXPECT_THROW(mManager.RequireImage("a"), ResourceManagerException);
  EXPECT_TRUE(mManager.LoadResources("Unknown")) << "an unknown group is empty";
}

TEST_F(ResourceManagerTest, LoadErrorsStopTheGroup) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"<Image path=\"gone.png\"/>", "Failed to load image: gone.png"},
      {"<Sound path=\"missing\"/>", "Failed to load sound: missing"},
      {"<Font path=\"!ref:Nope\" id=\"R\"/>", "Ref font not found: Nope"},
      {"<Font path=\"nofile.txt\"/>", "Failed to load font: nofile.txt"},
      {"<Font path=\"w.txt\" image=\"gone.png\"/>", "Failed to load image: gone.png"},
  };
  // Every Image in the cases that names gone.png fails in FakeImages, including a font's image.
  mImages.mMissing.insert("gone.png");
  for (const Case& c : cases) {
    ResourceManager manager(&mImages, &mSounds);
    ASSERT_TRUE(manager.LoadManifestText("m.xml", "<ResourceManifest><Resources id=\"G\">" +
                                                      std::string(c.body) +
                                                      "<Image path=\"after.png\"/></Resources></ResourceManifest>"))
        << manager.GetErrorText();
    EXPECT_FALSE(manager.LoadResources("G")) << c.body;
    EXPECT_EQ(manager.GetErrorText(), c.error);
    // after.png comes after the failing entry in the same group, so it must stay unloaded.
    EXPECT_FALSE(manager.FindImage("after")->IsLoaded()) << "loading stops at the failure";
  }
  FakeSounds full;
  // With a limit of 0, FindFreeSoundId always returns -1.
  full.mLimit = 0;
  ResourceManager manager(&mImages, &full);
  ASSERT_TRUE(manager.LoadManifestText("m.xml", "<ResourceManifest><Resources id=\"G\"><Sound path=\"s\"/>"
                                                "</Resources></ResourceManifest>"));
  EXPECT_FALSE(manager.LoadResources("G"));
  EXPECT_EQ(manager.GetErrorText(), "Out of free sound ids");
}

TEST_F(ResourceManagerTest, RequireThrowsWithTheFirstError) {
  ASSERT_TRUE(Parse("<Resources id=\"G\"><Image path=\"!program\" id=\"P\"/>"
                    "<Font path=\"!program\" id=\"PF\"/></Resources>"));
  try {
    mManager.RequireImage("Absent");
    FAIL() << "RequireImage must throw";
  } catch (const ResourceManagerException& e) {
    EXPECT_STREQ(e.what(), "Image resource not found: Absent");
  }
  EXPECT_THROW(mManager.RequireSound("x"), ResourceManagerException);
  // GetErrorText keeps the first error even after a later Require call also throws.
  EXPECT_EQ(mManager.GetErrorText(), "Image resource not found: Absent") << "the first error wins";
  EXPECT_THROW(mManager.RequireFont("PF"), ResourceManagerException);
  // With this set, a "!program" image or font that was never supplied yields null instead of
  // throwing.
  mManager.mAllowMissingProgramResources = true;
  EXPECT_EQ(mManager.RequireImage("P"), nullptr);
  EXPECT_EQ(mManager.RequireFont("PF"), nullptr);
}

TEST_F(ResourceManagerTest, RedefinitionAllowedUpdatesTheExistingRecord) {
  mManager.mAllowAlreadyDefinedResources = true;
  ASSERT_TRUE(Parse("<Resources id=\"A\"><Sound path=\"one\" id=\"S\"/></Resources>\n"
                    "<Resources id=\"B\"><Sound path=\"two\" id=\"S\" volume=\"0.75\"/></Resources>"))
      << mManager.GetErrorText();
  SoundRes* s = mManager.FindSound("S");
  EXPECT_EQ(s->mPath, "two");
  EXPECT_DOUBLE_EQ(s->mVolume, 0.75);
  // The redefinition updates path and volume but keeps the record in its first group, so group B
  // counts nothing.
  EXPECT_EQ(s->mResGroup, "A");
  EXPECT_EQ(mManager.CountGroupResources("B"), 0);
}

TEST_F(ResourceManagerTest, FontsOfEveryKind) {
  ASSERT_TRUE(Parse(
      "<Resources id=\"Fonts\">\n"
      "  <SetDefaults path=\"" + kData + "/fonts\"/>\n"
      "  <Font id=\"Desc\" path=\"simple.txt\" tags=\"wide, Extra\"/>\n"
      "  <Font id=\"Copy\" path=\"!ref:Desc\"/>\n"
      "  <Font id=\"Widths\" path=\"widths.txt\" image=\"sheet.png\"/>\n"
      "  <Font id=\"Sys\" path=\"!sys:Arial\" size=\"12\" bold=\"true\" shadow=\"true\"/>\n"
      "</Resources>"))
      << mManager.GetErrorText();
  ASSERT_TRUE(mManager.LoadResources("Fonts")) << mManager.GetErrorText();
  auto* desc = dynamic_cast<ImageFont*>(mManager.RequireFont("Desc"));
  ASSERT_NE(desc, nullptr);
  // The manifest's tags "wide, Extra" match when looked up in upper case.
  EXPECT_TRUE(desc->HasTag("WIDE"));
  EXPECT_TRUE(desc->HasTag("EXTRA"));
  EXPECT_EQ(desc->CharWidth('a'), 11) << "the tagged layer is active";
  // The font's image path is resolved against the SetDefaults path like the font file itself.
  EXPECT_EQ(mImages.mRequests.back(), kData + "/fonts/sheet.png");
  Font* copy = mManager.RequireFont("Copy");
  // A "!ref:" font is a separate object that measures text the same way as the font it names.
  EXPECT_NE(copy, desc);
  EXPECT_EQ(copy->StringWidth("abc"), desc->StringWidth("abc"));
  Font* widths = mManager.RequireFont("Widths");
  EXPECT_EQ(widths->StringWidth("ab "), 8 + 8 + 4);
  EXPECT_EQ(widths->GetAscent(), 10);
  auto* sys = dynamic_cast<SysFont*>(mManager.RequireFont("Sys"));
  ASSERT_NE(sys, nullptr);
  EXPECT_TRUE(sys->mShadow);
  EXPECT_EQ(sys->GetPixelHeight(), 16);

  ResourceManager broken(&mImages, &mSounds);
  ASSERT_TRUE(broken.LoadManifestText(
      "m.xml", "<ResourceManifest><Resources id=\"F\"><Font path=\"" + kData +
                   "/fonts/broken.txt\"/></Resources></ResourceManifest>"));
  EXPECT_FALSE(broken.LoadResources("F"));
  EXPECT_EQ(broken.GetErrorText(), "Failed to load font: " + kData + "/fonts/broken.txt");
}

TEST(ModifiableValuesTest, ReloadReportsNoChanges) {
  std::string text, title;
  // The callback receives the message text, the title and the context pointer, which points to two
  // output strings.
  auto box = [](const std::string& t, const std::string& ti, void* ctx) {
    auto* out = static_cast<std::pair<std::string*, std::string*>*>(ctx);
    *out->first = t;
    *out->second = ti;
  };
  std::pair<std::string*, std::string*> ctx{&text, &title};
  // With no watched files parsed, reload reports no change: it returns false and passes a warning
  // to the callback.
  EXPECT_FALSE(ReloadModifiableValues(box, &ctx));
  EXPECT_EQ(text, "WARNING: No file changes detected.  Files parsed: \r\n  none");
  EXPECT_EQ(title, "MODVAL WARNING!");
}

}  // namespace
}  // namespace Kivo
