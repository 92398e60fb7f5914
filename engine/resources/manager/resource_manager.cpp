/*
 * Parses a resource manifest into image, sound and font records, filed by id in per-kind maps and
 * by group in mGroupMap, then loads, looks up and frees them. Parsing runs LoadManifestFrom, then
 * ParseManifest, then one Parse*Element per child; SetDefaults changes the path and id prefix used
 * by later elements. Loading walks a group through BeginGroupLoad and LoadNextInGroup, handing
 * each record to the Load*Record for its kind. Every error passes through Fail, which keeps only
 * the first until BeginGroupLoad or an allowed redefinition clears it.
 */
#include "engine/resources/manager/resource_manager.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "engine/resources/manager/sound_loader.h"
#include "engine/graphics/fonts/image_font.h"
#include "engine/graphics/fonts/sys_font.h"
#include "engine/resources/manager/pak_font_host.h"
#include "engine/resources/xml/xml_parser.h"

namespace Kivo {

namespace {

bool Has(const XmlNode& e, const char* name) { return e.attributes.count(name) > 0; }

std::string Attr(const XmlNode& e, const char* name) {
  auto it = e.attributes.find(name);
  return it == e.attributes.end() ? std::string() : it->second;
}

// A missing attribute reads as empty text, which sscanf cannot parse, so fallback is returned;
// leading digits are enough, so "12px" gives 12.
int AttrInt(const XmlNode& e, const char* name, int fallback) {
  int v;
  std::string text = Attr(e, name);
  return std::sscanf(text.c_str(), "%d", &v) == 1 ? v : fallback;
}

// Splits on commas and keeps only items that parse: "1,x,3" gives {1, 3}, and "5,6," gives {5, 6}
// because the loop stops once pos reaches the end.
std::vector<int> AttrIntList(const XmlNode& e, const char* name) {
  std::vector<int> out;
  std::string text = Attr(e, name);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int v;
    if (std::sscanf(item.c_str(), "%d", &v) == 1) out.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

// Removes every trailing separator, so "gfx//" becomes "gfx".
std::string StripTrailingSlash(std::string path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// File name of path without directory and extension.
std::string BaseName(const std::string& path) {
  // For "images/hero.png" the name is "hero.png" and the result "hero"; the dot is searched only
  // after the directory is cut off, so "dir.v2/file" yields "file".
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// [SECTION] Records

void SoundRes::DeleteResource() {
  // Resetting the id makes IsLoaded false and turns a second call into a no-op.
  if (mSoundId != -1 && mSounds) mSounds->ReleaseSound(mSoundId);
  mSoundId = -1;
}

// The font is a raw owned pointer, so the record frees it itself.
FontRes::~FontRes() { DeleteResource(); }

void FontRes::DeleteResource() {
  delete mFont;
  mFont = nullptr;
  mFontImage.reset();
}

// [SECTION] Construction and errors

ResourceManager::ResourceManager(ResourceImageLoader* images, SoundLoader* sounds,
                                 PakInterfaceBase* pak)
    : mImages(images), mSounds(sounds), mPak(pak),
      mFontHost(std::make_unique<PakFontHost>(images, pak)) {}

// This runs in the destructor body, so fonts built over mFontHost are deleted before that member
// is destroyed.
ResourceManager::~ResourceManager() {
  for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap})
    for (auto& [id, record] : *map) record->DeleteResource();
}

bool ResourceManager::Fail(const std::string& text) {
  if (mHadError) return false;
  mHadError = true;
  mErrorText = text;
  if (mParser) {
    if (mParser->CurrentLine() > 0) mErrorText += " on Line " + std::to_string(mParser->CurrentLine());
    if (!mParser->GetFileName().empty()) mErrorText += " in File '" + mParser->GetFileName() + "'";
  }
  return false;
}

// [SECTION] Manifest

bool ResourceManager::LoadManifest(const std::string& path) {
  XMLParser parser(mPak);
  // A failed open is passed on rather than handled here, so LoadManifestFrom reports it with the
  // not-found text.
  bool opened = parser.OpenFile(path);
  return LoadManifestFrom(&parser, opened, path);
}

bool ResourceManager::LoadManifestText(const std::string& name, const std::string& text) {
  XMLParser parser(mPak);
  parser.OpenBuffer(name, text);
  return LoadManifestFrom(&parser, true, name);
}

bool ResourceManager::LoadManifestFrom(XMLParser* parser, bool opened, const std::string& path) {
  if (!opened) return Fail("Resource file not found: " + path);
  // Set so Fail can append line and file; the parser lives in the caller's stack frame, so it is
  // cleared again before returning.
  mParser = parser;
  XmlNode node;
  bool found = false;
  while (parser->ReadNextNode(&node)) {
    if (node.type == NODE_START && node.value == "ResourceManifest") {
      found = true;
      break;
    }
  }
  if (!found) {
    if (parser->HasFailed())
      Fail(parser->GetErrorText());
    else
      Fail("Expecting ResourceManifest tag");
  } else {
    while (!parser->HasFailed() && !mHadError && parser->ReadNextNode(&node)) {
      if (node.type == NODE_START) {
        if (node.value != "Resources") {
          Fail("Invalid Section '" + node.value + "'");
          break;
        }
        mCurrentGroupId = Attr(node, "id");
        mGroupMap[mCurrentGroupId];
        if (mCurrentGroupId.empty()) {
          Fail("No id specified.");
          break;
        }
        if (!ParseManifest()) break;
      } else if (node.type == NODE_TEXT) {
        Fail("Element Not Expected '" + node.value + "'");
        break;
      }
    }
  }
  // A parser error that ended either loop is recorded here, unless an earlier error already won.
  if (parser->HasFailed()) Fail(parser->GetErrorText());
  mParser = nullptr;
  return !mHadError;
}

bool ResourceManager::ParseManifest() {
  XmlNode node;
  // Each child must be a known element followed directly by its own end tag. The end tag of the
  // section returns true; running out of input returns false.
  while (mParser->ReadNextNode(&node)) {
    if (node.type == NODE_START) {
      const std::string name = node.value;
      bool ok;
      if (name == "Image") ok = ParseImageElement(node);
      else if (name == "Sound") ok = ParseSoundElement(node);
      else if (name == "Font") ok = ParseFontElement(node);
      else if (name == "SetDefaults") ok = ParseDefaultsElement(node);
      else return Fail("Invalid Section '" + name + "'");
      if (!ok) return false;
      XmlNode end;
      if (!mParser->ReadNextNode(&end) || end.type != NODE_END || end.value != name)
        return Fail("Unexpected element found.");
    } else if (node.type == NODE_TEXT) {
      return Fail("Element Not Expected '" + node.value + "'");
    } else if (node.type == NODE_END) {
      return true;
    }
  }
  return false;
}

bool ResourceManager::ParseDefaultsElement(const XmlNode& element) {
  // The stored path ends in exactly one slash, so it can be prefixed directly: "gfx//" becomes
  // "gfx/".
  if (Has(element, "path")) mDefaultPath = StripTrailingSlash(Attr(element, "path")) + "/";
  // Trailing slashes are stripped from the prefix, and no separator is added when it is joined to
  // ids.
  if (Has(element, "idprefix")) mDefaultIdPrefix = StripTrailingSlash(Attr(element, "idprefix"));
  return true;
}

bool ResourceManager::ParseResourceAttributes(const XmlNode& element, BaseRes* record,
                                              ResMap* map) {
  // Reset for each element so CreateRecord can tell a duplicate id apart from other failures, such
  // as a missing path.
  mHadAlreadyDefinedError = false;
  std::string path = Attr(element, "path");
  if (path.empty()) return Fail("No path specified.");
  record->mXmlAttributes = element.attributes;
  // Paths starting with '!' are markers, not files, so they get no default path prefix.
  if (path[0] == '!') {
    record->mPath = path;
    record->mFromProgram = path == "!program";
  } else {
    record->mPath = mDefaultPath + path;
  }
  // With default path "gfx/" and idprefix "IMG_", path "hero.png" with no id gives mPath
  // "gfx/hero.png" and id "IMG_hero".
  record->mId = mDefaultIdPrefix + (Has(element, "id") ? Attr(element, "id") : BaseName(record->mPath));
  record->mResGroup = mCurrentGroupId;
  if (map->count(record->mId)) {
    mHadAlreadyDefinedError = true;
    return Fail("Resource already defined.");
  }
  return true;
}

// Creates a record of the element's kind, fills the common attributes and files it in
// map and the current group. Returns the record the kind-specific attributes go to:
// the new one, or the existing one when redefinitions are allowed. Null on failure.
template <class Record>
Record* ResourceManager::CreateRecord(const XmlNode& element, ResMap* map, bool* ok) {
  // Only SoundRes takes an argument: the sound loader it needs to release its slot later.
  std::unique_ptr<Record> record;
  if constexpr (std::is_same_v<Record, SoundRes>)
    record = std::make_unique<Record>(mSounds);
  else
    record = std::make_unique<Record>();
  *ok = ParseResourceAttributes(element, record.get(), map);
  if (*ok) {
    Record* raw = record.get();
    // The group list holds raw pointers, while the map entry owns the record.
    mGroupMap[mCurrentGroupId].push_back(raw);
    (*map)[raw->mId] = std::move(record);
    return raw;
  }
  // A redefinition is accepted only for a duplicate id and only when mAllowAlreadyDefinedResources
  // is set. The error Fail just recorded is cleared. The existing record, already in its group,
  // then takes the new path, attributes and program flag, and the caller parses the kind-specific
  // attributes onto it.
  if (!mHadAlreadyDefinedError || !mAllowAlreadyDefinedResources) return nullptr;
  mErrorText.clear();
  mHadError = false;
  *ok = true;
  auto* existing = static_cast<Record*>((*map)[record->mId].get());
  existing->mPath = record->mPath;
  existing->mXmlAttributes = record->mXmlAttributes;
  existing->mFromProgram = record->mFromProgram;
  return existing;
}

bool ResourceManager::ParseSoundElement(const XmlNode& element) {
  bool ok;
  SoundRes* res = CreateRecord<SoundRes>(element, &mSoundMap, &ok);
  if (!res) return false;
  if (Has(element, "volume")) {
    double v;
    // An unparsable volume leaves the default -1, which LoadSoundRecord treats as no volume given.
    if (std::sscanf(Attr(element, "volume").c_str(), "%lf", &v) == 1) res->mVolume = v;
  }
  if (Has(element, "pan")) res->mPanning = AttrInt(element, "pan", 0);
  return true;
}

bool ResourceManager::ParseImageElement(const XmlNode& element) {
  bool ok;
  ImageRes* res = CreateRecord<ImageRes>(element, &mImageMap, &ok);
  if (!res) return false;
  res->mPalletize = !Has(element, "nopal");
  res->mA4R4G4B4 = Has(element, "a4r4g4b4");
  res->mA8R8G8B8 = Has(element, "a8r8g8b8");
  res->mDDSurface = Has(element, "ddsurface");
  res->mMinSubdivide = Has(element, "minsubdivide");
  // nobits releases pixels on its own; otherwise nobits3d or nobits2d decides, depending on
  // mIs3DAccelerated.
  if (Has(element, "nobits"))
    res->mReleasePixels = true;
  else
    res->mReleasePixels = Has(element, mIs3DAccelerated ? "nobits3d" : "nobits2d");
  if (Has(element, "alphaimage")) res->mAlphaImage = mDefaultPath + Attr(element, "alphaimage");
  if (Has(element, "alphacolor")) {
    unsigned int rgb;
    // Read as hex, so "FF0000" gives 0xFF0000; an unparsable value keeps the default 0xFFFFFF.
    if (std::sscanf(Attr(element, "alphacolor").c_str(), "%x", &rgb) == 1) res->mAlphaColor = rgb;
  }
  if (Has(element, "variant")) res->mVariant = Attr(element, "variant");
  if (Has(element, "alphagrid")) res->mAlphaGridImage = mDefaultPath + Attr(element, "alphagrid");
  // A grid needs at least one row and column (the cell size divides by them).
  res->mRows = std::max(1, AttrInt(element, "rows", 1));
  res->mCols = std::max(1, AttrInt(element, "cols", 1));
  int animType = AnimInfo::kNone;
  if (Has(element, "anim")) {
    std::string anim = Attr(element, "anim");
    // Matched case-insensitively, so "Loop" and "LOOP" both select kLoop.
    if (strcasecmp(anim.c_str(), "none") == 0) animType = AnimInfo::kNone;
    else if (strcasecmp(anim.c_str(), "once") == 0) animType = AnimInfo::kOnce;
    else if (strcasecmp(anim.c_str(), "loop") == 0) animType = AnimInfo::kLoop;
    else if (strcasecmp(anim.c_str(), "pingpong") == 0) animType = AnimInfo::kPingPong;
    else return Fail("Invalid animation type.");
  }
  // Reset before filling, so a redefined record does not keep timing from its earlier definition.
  res->mAnimInfo = AnimInfo();
  res->mAnimInfo.mAnimType = animType;
  if (animType != AnimInfo::kNone) {
    res->mAnimInfo.mFrameDelay = AttrInt(element, "framedelay", 1);
    // Delays apply by position among parsed items: "2,,5" gives {2, 5}, so 5 goes to frame 1.
    std::vector<int> delays = AttrIntList(element, "perframedelay");
    for (size_t i = 0; i < delays.size(); ++i)
      res->mAnimInfo.SetPerFrameDelay(static_cast<int>(i), delays[i]);
    res->mAnimInfo.mFrameMap = AttrIntList(element, "framemap");
    // Compute receives the larger of rows and cols, plus begin and end delays that default to 0.
    res->mAnimInfo.Compute(std::max(res->mRows, res->mCols), AttrInt(element, "begindelay", 0),
                           AttrInt(element, "enddelay", 0));
  }
  return true;
}

bool ResourceManager::ParseFontElement(const XmlNode& element) {
  bool ok;
  FontRes* res = CreateRecord<FontRes>(element, &mFontMap, &ok);
  if (!res) return false;
  if (Has(element, "image")) res->mImagePath = Attr(element, "image");
  if (Has(element, "tags")) res->mTags = Attr(element, "tags");
  const std::string kSys = "!sys:";
  // "!sys:Arial" becomes a system font named "Arial"; a missing or non-positive size fails.
  if (res->mPath.compare(0, kSys.size(), kSys) == 0) {
    res->mSysFont = true;
    res->mPath = res->mPath.substr(kSys.size());
    res->mSize = AttrInt(element, "size", -1);
    if (res->mSize < 1) return Fail("SysFont needs point size");
    res->mBold = Has(element, "bold");
    res->mItalic = Has(element, "italic");
    res->mShadow = Has(element, "shadow");
    res->mUnderline = Has(element, "underline");
  }
  return true;
}

// [SECTION] Group loading

void ResourceManager::BeginGroupLoad(const std::string& groupId) {
  // Clearing the error here lets a new group load even after an earlier failure.
  mErrorText.clear();
  mHadError = false;
  mCurrentGroupId = groupId;
  // operator[] turns an unknown id into an empty group, so loading it finishes at once.
  mCurrentGroup = &mGroupMap[groupId];
  mGroupPos = 0;
}

bool ResourceManager::LoadNextInGroup() {
  if (mHadError || !mCurrentGroup) return false;
  while (mGroupPos < mCurrentGroup->size()) {
    // The position advances before loading, so the next call moves past this record whatever the
    // outcome.
    BaseRes* record = (*mCurrentGroup)[mGroupPos++];
    // Records supplied by the program or already loaded are skipped and do not use up a call.
    if (record->mFromProgram || record->IsLoaded()) continue;
    return LoadRecord(record);
  }
  return false;
}

bool ResourceManager::LoadRecord(BaseRes* record) {
  switch (record->mType) {
    case BaseRes::kImage: return LoadImageRecord(static_cast<ImageRes*>(record));
    case BaseRes::kSound: return LoadSoundRecord(static_cast<SoundRes*>(record));
    default: return LoadFontRecord(static_cast<FontRes*>(record));
  }
}

bool ResourceManager::LoadResources(const std::string& groupId) {
  BeginGroupLoad(groupId);
  // Each call loads one record; the loop ends at the group's end or at the first error.
  while (LoadNextInGroup()) {
  }
  if (mHadError) return false;
  // A group counts as loaded only when every record loaded without error.
  mLoadedGroups.insert(groupId);
  return true;
}

void ResourceManager::DeleteMap(ResMap* map, const std::string& groupId) {
  for (auto& [id, record] : *map)
    if (groupId.empty() || record->mResGroup == groupId) record->DeleteResource();
}

void ResourceManager::DeleteResources(const std::string& groupId) {
  DeleteMap(&mImageMap, groupId);
  DeleteMap(&mSoundMap, groupId);
  DeleteMap(&mFontMap, groupId);
  if (groupId.empty())
    mLoadedGroups.clear();
  else
    mLoadedGroups.erase(groupId);
}

int ResourceManager::CountGroupResources(const std::string& groupId) const {
  int count = 0;
  for (const ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
    // The empty id counts every record, program-supplied ones included, unlike a named group.
    if (groupId.empty()) {
      count += static_cast<int>(map->size());
      continue;
    }
    for (const auto& [id, record] : *map)
      if (record->mResGroup == groupId && !record->mFromProgram) ++count;
  }
  return count;
}

// [SECTION] Loading one record

bool ResourceManager::ApplyAlphaImage(ImageRes* record, DDImage* image) {
  if (!record->mAlphaImage.empty()) {
    std::unique_ptr<MemoryImage> alpha = mImages->LoadPlainImage(record->mAlphaImage);
    if (!alpha) return Fail("Failed to load image: " + record->mAlphaImage);
    // The companion must match the image size exactly; on a mismatch no pixel is written.
    if (alpha->GetWidth() != image->GetWidth() || alpha->GetHeight() != image->GetHeight())
      return Fail("AlphaImage size mismatch between " + record->mPath + " and " +
                  record->mAlphaImage);
    uint32_t* dst = image->GetBits();
    const uint32_t* src = alpha->GetBits();
    if (dst && src) {
      size_t n = static_cast<size_t>(image->GetWidth()) * image->GetHeight();
      // Keeps the image's RGB and takes alpha from the companion's low byte: image pixel
      // 0xAA112233 with companion 0xFF336680 becomes 0x80112233.
      for (size_t i = 0; i < n; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | ((src[i] & 0xFFu) << 24);
    }
    image->MarkPixelsChanged();
  }
  if (!record->mAlphaGridImage.empty()) {
    std::unique_ptr<MemoryImage> alpha = mImages->LoadPlainImage(record->mAlphaGridImage);
    if (!alpha) return Fail("Failed to load image: " + record->mAlphaGridImage);
    // One companion serves every cell: a 64x32 image with 2 rows and 4 cols has 16x16 cells, so
    // the grid companion must be 16x16 and is stamped onto all 8 cells.
    int cellW = image->GetWidth() / record->mCols, cellH = image->GetHeight() / record->mRows;
    if (alpha->GetWidth() != cellW || alpha->GetHeight() != cellH)
      return Fail("GridAlphaImage size mismatch between " + record->mPath + " and " +
                  record->mAlphaGridImage);
    uint32_t* dst = image->GetBits();
    const uint32_t* src = alpha->GetBits();
    if (dst && src) {
      const int width = image->GetWidth();
      for (int row = 0; row < record->mRows; ++row)
        for (int col = 0; col < record->mCols; ++col)
          for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
              // In that 64-wide image, row 1, col 2, y 3, x 5 lands at (1*16+3)*64 + 2*16+5 =
              // 1253.
              uint32_t& p = dst[static_cast<size_t>(row * cellH + y) * width + col * cellW + x];
              p = (p & 0x00FFFFFFu) | ((src[static_cast<size_t>(y) * cellW + x] & 0xFFu) << 24);
            }
    }
    image->MarkPixelsChanged();
  }
  return true;
}

bool ResourceManager::LoadImageRecord(ImageRes* record) {
  if (!mImages) return Fail("Failed to load image: " + record->mPath);
  bool isNew = false;
  // The alpha colour applies to any decode this acquire triggers. It is set back to the default
  // right after, whether or not the load succeeded.
  mImages->SetAlphaColor(record->mAlphaColor);
  SharedImageRef image = mImages->AcquireSharedImage(record->mPath, record->mVariant, &isNew);
  mImages->SetAlphaColor(0xFFFFFF);
  if (!image) return Fail("Failed to load image: " + record->mPath);
  // Companions are merged only by the call that decoded the image, so later acquires of the shared
  // image do not rewrite it.
  if (isNew && !ApplyAlphaImage(record, image.get())) return false;
  image->UpdateAlphaFlags();
  record->mImage = image;
  bool releasePixels = record->mReleasePixels;
  // With ddsurface set, an image found to have no alpha moves to video memory and has its pixels
  // released regardless of the nobits attributes.
  if (record->mDDSurface) {
    image->UpdateAlphaFlags();
    if (!image->GetHasAlpha()) {
      image->SetVideoMemory(true);
      releasePixels = true;
    }
  }
  if (record->mPalletize && !image->IsPalettized()) image->Palettize();
  if (record->mA4R4G4B4) image->mRenderFlags |= 4;
  if (record->mA8R8G8B8) image->mRenderFlags |= 8;
  if (record->mMinSubdivide) image->mRenderFlags |= 1;
  if (record->mAnimInfo.mAnimType != AnimInfo::kNone)
    image->mAnimInfo = std::make_unique<AnimInfo>(record->mAnimInfo);
  image->mNumRows = record->mRows;
  image->mNumCols = record->mCols;
  if (releasePixels) image->ReleasePixels();
  OnResourceLoaded(record);
  return true;
}

bool ResourceManager::LoadSoundRecord(SoundRes* record) {
  // A missing sound loader gives id -1, so it fails with the out-of-ids text.
  int id = mSounds ? mSounds->FindFreeSoundId() : -1;
  if (id < 0) return Fail("Out of free sound ids");
  if (!mSounds->LoadSound(id, record->mPath)) return Fail("Failed to load sound: " + record->mPath);
  // Volume -1 and pan 0 are the not-given values, so they leave the loader's defaults.
  if (record->mVolume >= 0) mSounds->SetDefaultVolume(id, record->mVolume);
  if (record->mPanning != 0) mSounds->SetDefaultPan(id, record->mPanning);
  record->mSoundId = id;
  OnResourceLoaded(record);
  return true;
}

bool ResourceManager::LoadFontRecord(FontRes* record) {
  Font* font = nullptr;
  // Four forms: a system font from the record's face and style; the simple form with its own
  // record-owned sheet; a "!ref:" copy of an already loaded font; or an image font whose
  // descriptor and sheets come through mFontHost.
  if (record->mSysFont) {
    auto* sys = new SysFont(record->mSize, record->mPath, record->mBold, record->mItalic,
                            record->mUnderline);
    sys->mShadow = record->mShadow;
    font = sys;
  } else if (!record->mImagePath.empty()) {
    std::unique_ptr<DDImage> sheet =
        mImages ? mImages->LoadDisplayImage(record->mImagePath, true) : nullptr;
    if (!sheet) return Fail("Failed to load image: " + record->mImagePath);
    record->mFontImage = std::move(sheet);
    font = new ImageFont(record->mFontImage.get(), record->mPath);
  } else if (record->mPath.compare(0, 5, "!ref:") == 0) {
    std::string refId = record->mPath.substr(5);
    FontRes* ref = FindFont(refId);
    // The referenced font must already be loaded, so it has to come earlier in load order.
    if (!ref || !ref->mFont) return Fail("Ref font not found: " + refId);
    font = ref->mFont->Duplicate();
  } else {
    font = new ImageFont(mFontHost.get(), record->mPath);
  }
  // System fonts skip this step. Image fonts, duplicated ones included, must have loaded before
  // they get their tags.
  if (auto* imageFont = dynamic_cast<ImageFont*>(font)) {
    if (!imageFont->IsLoaded()) {
      // A failed font is freed along with its sheet, so the record stays unloaded.
      delete font;
      record->mFontImage.reset();
      return Fail("Failed to load font: " + record->mPath);
    }
    size_t pos = 0;
    const std::string& tags = record->mTags;
    // Tags split on commas and whitespace with empty pieces skipped, so "a, b" adds "a" and "b".
    while (pos < tags.size()) {
      size_t end = tags.find_first_of(", \t\r\n", pos);
      if (end == std::string::npos) end = tags.size();
      if (end > pos) imageFont->AddTag(tags.substr(pos, end - pos));
      pos = end + 1;
    }
    imageFont->Prepare();
  }
  record->mFont = font;
  OnResourceLoaded(record);
  return true;
}

// [SECTION] Lookups

ImageRes* ResourceManager::FindImage(const std::string& id) const {
  auto it = mImageMap.find(id);
  return it == mImageMap.end() ? nullptr : static_cast<ImageRes*>(it->second.get());
}

SoundRes* ResourceManager::FindSound(const std::string& id) const {
  auto it = mSoundMap.find(id);
  return it == mSoundMap.end() ? nullptr : static_cast<SoundRes*>(it->second.get());
}

FontRes* ResourceManager::FindFont(const std::string& id) const {
  auto it = mFontMap.find(id);
  return it == mFontMap.end() ? nullptr : static_cast<FontRes*>(it->second.get());
}

// With mAllowMissingProgramResources set, a program-supplied record may yield a null image. Fail
// keeps the first error, so when one is already recorded, that earlier text is what gets thrown.
SharedImageRef ResourceManager::RequireImage(const std::string& id) {
  ImageRes* res = FindImage(id);
  if (res && (res->mImage || (res->mFromProgram && mAllowMissingProgramResources)))
    return res->mImage;
  Fail("Image resource not found: " + id);
  throw ResourceManagerException(mErrorText);
}

// Returns -1 for an unloaded program-supplied sound when missing ones are allowed.
int ResourceManager::RequireSound(const std::string& id) {
  SoundRes* res = FindSound(id);
  if (res && (res->mSoundId != -1 || (res->mFromProgram && mAllowMissingProgramResources)))
    return res->mSoundId;
  Fail("Sound resource not found: " + id);
  throw ResourceManagerException(mErrorText);
}

// Same rule as RequireImage; the font may be null for an allowed program-supplied record.
Font* ResourceManager::RequireFont(const std::string& id) {
  FontRes* res = FindFont(id);
  if (res && (res->mFont || (res->mFromProgram && mAllowMissingProgramResources)))
    return res->mFont;
  Fail("Font resource not found: " + id);
  throw ResourceManagerException(mErrorText);
}

// [SECTION] Modifiable values

bool ReloadModifiableValues(void (*messageBox)(const std::string& text, const std::string& title,
                                               void* context),
                            void* context) {
  // No source file registers a modifiable value, so nothing can have changed.
  if (messageBox)
    messageBox("WARNING: No file changes detected.  Files parsed: \r\n  none", "MODVAL WARNING!",
               context);
  return false;
}

}  // namespace Kivo
