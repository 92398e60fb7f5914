// ResourceManager: reads the resource manifest (XML), records every image, sound and
// font under a string id and a group, loads groups whole or one resource per call,
// hands the loaded objects out by id and frees groups again.
//
// Dependencies (not owned, must outlive the manager): images come from a
// ResourceImageLoader (the application's shared-image loader), sounds from a
// SoundLoader (the audio layer's SoundManager), files (manifest, font descriptors)
// through the pak file layer (null = the process file layer). Fonts are built here (ImageFont, SysFont).
//
// Errors: every error goes through Fail; the first one wins and is kept in
// GetErrorText (with " on Line N in File 'name'" while a manifest is parsed). The three
// Require* lookups are the one place the engine throws: ResourceManagerException.
// Threads: LoadNextInGroup runs on the loading thread while the main thread draws; the
// manager takes no locks, so nothing else may touch it meanwhile.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/graphics/fonts/font_host.h"
#include "engine/graphics/image.h"
#include "engine/resources/manager/resource_image_loader.h"

namespace Kivo {

class Font;
class SoundLoader;
class XMLParser;
class PakInterfaceBase;
struct XmlNode;

class ResourceManagerException : public std::runtime_error {
 public:
  explicit ResourceManagerException(const std::string& text) : std::runtime_error(text) {}
};

class BaseRes {
 public:
  enum Type { kImage = 0, kSound = 1, kFont = 2 };
  virtual ~BaseRes() = default;
  // Frees the loaded object and keeps the record.
  virtual void DeleteResource() {}
  virtual bool IsLoaded() const = 0;

  int mType = kImage;
  std::string mId;
  std::string mResGroup;
  std::string mPath;
  std::map<std::string, std::string> mXmlAttributes;
  bool mFromProgram = false;  // path "!program": supplied by the program, never loaded
};

class ImageRes : public BaseRes {
 public:
  ImageRes() { mType = kImage; }
  void DeleteResource() override { mImage.reset(); }
  bool IsLoaded() const override { return mImage != nullptr; }

  SharedImageRef mImage;
  std::string mAlphaImage;      // path, "" = none
  std::string mAlphaGridImage;  // path, "" = none
  std::string mVariant;
  bool mPalletize = true;
  bool mA4R4G4B4 = false, mA8R8G8B8 = false, mDDSurface = false;
  bool mReleasePixels = false, mMinSubdivide = false;
  int mRows = 1, mCols = 1;
  uint32_t mAlphaColor = 0xFFFFFF;
  AnimInfo mAnimInfo;  // mAnimType kNone = no animation
};

class SoundRes : public BaseRes {
 public:
  // sounds: not owned; releases the slot on delete.
  explicit SoundRes(SoundLoader* sounds) : mSounds(sounds) { mType = kSound; }
  void DeleteResource() override;
  bool IsLoaded() const override { return mSoundId != -1; }

  int mSoundId = -1;
  double mVolume = -1.0;  // -1 = not given
  int mPanning = 0;

 private:
  SoundLoader* mSounds;
};

class FontRes : public BaseRes {
 public:
  FontRes() { mType = kFont; }
  ~FontRes() override;
  void DeleteResource() override;
  bool IsLoaded() const override { return mFont != nullptr; }

  Font* mFont = nullptr;                   // owned
  std::unique_ptr<DDImage> mFontImage;     // owned sheet of a simple-form font
  std::string mImagePath;
  std::string mTags;
  bool mSysFont = false, mBold = false, mItalic = false, mUnderline = false, mShadow = false;
  int mSize = -1;
};

class ResourceManager {
 public:
  using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;

  ResourceManager(ResourceImageLoader* images, SoundLoader* sounds,
                  PakInterfaceBase* pak = nullptr);
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  virtual bool ParseResourceAttributes(const XmlNode& element, BaseRes* record, ResMap* map);
  virtual bool ParseSoundElement(const XmlNode& element);
  virtual bool ParseImageElement(const XmlNode& element);
  virtual bool ParseFontElement(const XmlNode& element);
  virtual bool ParseDefaultsElement(const XmlNode& element);
  virtual bool ParseManifest();
  virtual void DeleteResources(const std::string& groupId);
  virtual void DeleteMap(ResMap* map, const std::string& groupId);
  virtual bool LoadImageRecord(ImageRes* record);
  virtual bool LoadFontRecord(FontRes* record);
  virtual bool LoadSoundRecord(SoundRes* record);
  virtual ~ResourceManager();
  // Loads the next resource of the group begun with BeginGroupLoad; false at the end
  // or after an error (check HadError).
  virtual bool LoadNextInGroup();
  virtual void OnResourceLoaded(BaseRes* record) { (void)record; }
  virtual void BeginGroupLoad(const std::string& groupId);
  // Loads every resource of the group not loaded yet; false on the first failure.
  virtual bool LoadResources(const std::string& groupId);
  // Throwing lookups: the loaded object, or ResourceManagerException with the error.
  virtual SharedImageRef RequireImage(const std::string& id);
  virtual int RequireSound(const std::string& id);
  // The font stays owned by the manager.
  virtual Font* RequireFont(const std::string& id);

  // Reads the manifest at path (through the file layer). False with GetErrorText set.
  bool LoadManifest(const std::string& path);
  // Same for manifest text held in memory, reported as file name.
  bool LoadManifestText(const std::string& name, const std::string& text);
  bool HadError() const { return mHadError; }
  const std::string& GetErrorText() const { return mErrorText; }
  // Resources of the group (all kinds) not supplied by the program; "" = every record.
  int CountGroupResources(const std::string& groupId) const;
  bool IsGroupLoaded(const std::string& groupId) const { return mLoadedGroups.count(groupId) > 0; }
  // Records the first error (with line and file while parsing) and returns false.
  bool Fail(const std::string& text);

  // Non-throwing lookups of a record (null when unknown).
  ImageRes* FindImage(const std::string& id) const;
  SoundRes* FindSound(const std::string& id) const;
  FontRes* FindFont(const std::string& id) const;

  bool mAllowMissingProgramResources = false;
  bool mAllowAlreadyDefinedResources = false;
  // Whether the display draws with 3D acceleration (chooses nobits3d over nobits2d).
  bool mIs3DAccelerated = false;

 private:
  bool LoadManifestFrom(XMLParser* parser, bool opened, const std::string& path);
  bool LoadRecord(BaseRes* record);
  bool ApplyAlphaImage(ImageRes* record, DDImage* image);
  template <class Record>
  Record* CreateRecord(const XmlNode& element, ResMap* map, bool* ok);

  std::set<std::string> mLoadedGroups;
  ResMap mImageMap, mSoundMap, mFontMap;
  XMLParser* mParser = nullptr;  // only while a manifest is read
  std::string mErrorText;
  bool mHadError = false;
  ResourceImageLoader* mImages;  // not owned
  SoundLoader* mSounds;         // not owned, may be null (sounds then fail to load)
  PakInterfaceBase* mPak;        // not owned, may be null
  std::unique_ptr<FontHost> mFontHost;
  std::string mCurrentGroupId;
  std::string mDefaultPath;
  std::string mDefaultIdPrefix;
  bool mHadAlreadyDefinedError = false;
  std::map<std::string, std::vector<BaseRes*>> mGroupMap;
  std::vector<BaseRes*>* mCurrentGroup = nullptr;
  size_t mGroupPos = 0;
};

// The developer reload of modifiable values. This program registers none, so the call
// reports "WARNING: No file changes detected.  Files parsed: \r\n  none" through
// messageBox (text, title "MODVAL WARNING!") and returns false.
bool ReloadModifiableValues(void (*messageBox)(const std::string& text, const std::string& title,
                                               void* context),
                            void* context);

}  // namespace Kivo
