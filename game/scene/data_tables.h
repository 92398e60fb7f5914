// DataTables: the game's scene records, image table and text table, loaded from
// "data\\data.dtm" and "data\\data.dtt" at start-up, and the lookups screens and scene
// objects make: scenes by name (building their object lists), texts and images by key.
//
// Both files are read through the pak layer (main.pak's entry when the archive holds
// the name, else the disk file relative to the working directory, "\" or "/" as
// separators), through the bounded readers of
// game/scene/formats: a short file, a count or length past the data, or an oversized
// field is a failure with a message, never a read past the data.
//
// Ownership: the tables own every image they load (32-bit ARGB display images from the
// image loader); scene objects borrow them between GetTableImage and ReleaseTableImage.
// A non-preload image is deleted when the last borrower gives it back; preload images
// stay until Free.
//
// Threads: main thread, except PreloadImages and GetTableImage calls made by the
// loading thread during start-up while nothing else uses the tables. Nothing locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/text_table.h"
#include "game/scene/s_obj.h"

namespace Kivo {
class DDImage;
class Font;
class ResourceImageLoader;
}  // namespace Kivo
class GameFontSource;

// Called for every object the builder makes, right after its properties were read
// (ParseProperties, OnBuilt) and before its children are built; tools use it to tell
// which object a lookup miss belongs to. Empty = no call.
using SceneBuildObserver = std::function<void(sObj& object)>;

class DataTables {
 public:
  // Shows a message to the user (a message box with one OK button in the game).
  using MessageHandler = std::function<void(const std::string& text, const std::string& caption)>;
  // Receives the preload progress, a value in [from, to] of PreloadImages.
  using ProgressHandler = std::function<void(float value)>;
  // What a lookup did not find; tools register a handler to report it, the game none.
  enum class LookupMiss {
    kImageKey,   // GetTableImage: the key is not in the image table
    kImageFile,  // GetTableImage: the row's file does not load
    kTextKey,    // GetText: the key is not in the text table
    kFontName,   // ResolveFont: a non-empty name that is not one of the game's font ids
  };
  using LookupMissHandler = std::function<void(LookupMiss what, const std::string& name)>;

  DataTables();
  ~DataTables();
  DataTables(const DataTables&) = delete;
  DataTables& operator=(const DataTables&) = delete;

  // Reads the header, directory and image table of dtmPath and the whole text table of
  // dttPath. False (tables left empty) with GetLastError on any failure: a file that
  // cannot be read or is empty, a header or directory that does not fit, an image
  // table block that does not parse, a text table whose header size is not 16.
  bool Load(const std::string& dtmPath, const std::string& dttPath);
  // Deletes every loaded image (preload or not) and empties the tables. Every image
  // handed out before becomes invalid: screens destroy their lists first. Borrows taken
  // before are not given back to the new tables (see GetGeneration).
  void Free();
  // Counts Load/Free calls, so a borrow can tell whether it still belongs to these tables.
  uint32_t GetGeneration() const { return mGeneration; }
  bool IsLoaded() const { return mLoaded; }
  const std::string& GetLastError() const { return mLastError; }

  // Services; none is owned. Without an image loader no image loads; without a font
  // source no font resolves; the default message handler writes to stderr.
  void SetImageLoader(Kivo::ResourceImageLoader* loader) { mImageLoader = loader; }
  void SetMessageHandler(MessageHandler handler);
  void SetFontSource(GameFontSource* source) { mFontSource = source; }
  GameFontSource* GetFontSource() const { return mFontSource; }
  // The loading bar's value setter; empty = none registered.
  void SetLoadingBar(ProgressHandler bar) { mLoadingBar = std::move(bar); }
  // Told about every lookup miss (name: the key or font name), after the lookup's own
  // message if it has one; empty = none registered. Changes no lookup result.
  void SetLookupMissHandler(LookupMissHandler handler) { mLookupMiss = std::move(handler); }

  // Content faults as lines of text, for the game's log. With a handler set, faults in
  // the data never open a message box: an image key that is not in the table, an image
  // file that does not load, a text key that is not in the table, an unknown "_sFont",
  // a scene block that does not read, each become one line naming the scene, object and
  // property being built ("scene \"Level11\", object \"cup\", \"_keyImg\": ..."), and a
  // missing image becomes a visible placeholder (a 32 x 32 magenta and black checker,
  // with the row's cell grid) so that the object can still be seen and clicked. Each
  // distinct line is reported once per Load. Empty = the behaviour described above.
  // `newImage` makes the empty image a placeholder is drawn into (the game's display
  // images); empty = a plain DDImage.
  using ContentFaultHandler = std::function<void(const std::string& line)>;
  using ImageFactory = std::function<std::unique_ptr<Kivo::DDImage>()>;
  void SetContentFaultHandler(ContentFaultHandler handler, ImageFactory newImage = {}) {
    mContentFault = std::move(handler);
    mNewImage = std::move(newImage);
  }
  // Reports `line` through the content fault handler (once per distinct line), or as a
  // message when none is set. For faults found outside the tables (a level's values).
  void ReportContentFault(const std::string& line) const;
  // The scene and object being built, named in content fault lines; the builder sets
  // them (null object / empty scene outside a build).
  void SetBuildContext(const std::string& scene, const sObj* object) {
    mBuildScene = scene;
    mBuildObject = object;
  }
  const std::string& GetBuildScene() const { return mBuildScene; }
  const sObj* GetBuildObject() const { return mBuildObject; }

  // Appends the objects of scene `name` to list (pre-order, see SceneObjectList). A
  // root of type 0 gives one sObjMain, its children are not built. False, nothing
  // appended, when the name is not in the directory (exact, case-sensitive) or the
  // block cannot be read or parsed (with a message). observer: see BuildSceneObjects.
  bool LoadScene(const std::string& name, SceneObjectList& list,
                 const SceneBuildObserver& observer = {});
  bool SceneExists(const std::string& name) const;

  // The first text with exactly `key`, or the empty string. Valid until Free.
  const std::string& GetText(const std::string& key) const;

  // The image of the first row with exactly `key`, loaded on first use (path without
  // its extension through the image loader, cell grid from the row, palettized when it
  // has at most 256 colours). Null without a message for an absent key; null with the
  // message "Not Found Item!" (caption: the row's path) when the file does not load;
  // the next request tries again. Each non-null result is one borrow, to be given
  // back with ReleaseTableImage.
  Kivo::DDImage* GetTableImage(const std::string& key);
  // Gives back one borrow of the first row with `key`; the last borrow of a non-preload
  // row deletes its image. Keys that were never borrowed change nothing.
  void ReleaseTableImage(const std::string& key);
  // Loads every preload row not yet loaded (rows with an empty path are skipped); a
  // failure shows "<key> - resource\n <path> - not found" with caption "Error" and goes
  // on. After each row the loading bar gets from + (to - from) * rowsDone / rowCount.
  // Where the image loader allows concurrent loads, one helper thread decodes rows ahead
  // of the calling thread (joined before return); bar calls, messages and faults stay on
  // the calling thread, in row order.
  void PreloadImages(float from, float to);

  // Font for a "_sFont" value: the font source's font for ids 0..4 of the game
  // resource table; null for any other name (sound ids included) or without a source.
  Kivo::Font* ResolveFont(const std::string& fontName) const;

  // Inspection (tests, tools).
  size_t GetImageRowCount() const { return mImages.size(); }
  // Row `index` in file order, or null past the end.
  const Kivo::ImageRow* GetImageRow(size_t index) const {
    return index < mImages.size() ? &mImages[index].mRow : nullptr;
  }
  bool IsImageLoaded(const std::string& key) const;
  const std::vector<Kivo::SceneDirectoryEntry>& GetDirectory() const { return mDirectory; }
  void ShowMessage(const std::string& text, const std::string& caption) const;

 private:
  struct ImageSlot {
    Kivo::ImageRow mRow;
    std::unique_ptr<Kivo::DDImage> mImage;  // owned; null until loaded
    int mBorrows = 0;                       // GetTableImage results not yet given back
  };
  ImageSlot* FindSlot(const std::string& key);
  const ImageSlot* FindSlot(const std::string& key) const;
  bool LoadSlotImage(ImageSlot& slot);
  // "scene \"S\", object \"O\", \"_keyImg\": " for the object being built whose property
  // holds `value`; "" outside a build.
  std::string FaultContext(const std::string& value) const;
  std::unique_ptr<Kivo::DDImage> MakePlaceholder(int columns, int rows) const;

  bool mLoaded = false;
  uint32_t mGeneration = 0;
  std::string mDtmPath;
  std::string mLastError;
  std::vector<Kivo::SceneDirectoryEntry> mDirectory;
  std::vector<ImageSlot> mImages;  // file order
  Kivo::TextTable mTexts;
  Kivo::ResourceImageLoader* mImageLoader = nullptr;
  GameFontSource* mFontSource = nullptr;
  MessageHandler mShowMessage;
  ProgressHandler mLoadingBar;
  LookupMissHandler mLookupMiss;
  ContentFaultHandler mContentFault;
  ImageFactory mNewImage;
  mutable std::vector<std::string> mReportedFaults;  // lines already reported since Load
  std::vector<std::pair<std::string, std::unique_ptr<Kivo::DDImage>>> mPlaceholders;  // owned;
                                             // stand-ins for image keys not in the table
  std::string mBuildScene;
  const sObj* mBuildObject = nullptr;  // not owned
};

// Reads `size` bytes (-1: to the end) at `offset` of a game file through the process's
// pak layer: main.pak's entry when a mounted archive holds the name, else the disk
// file; without a pak layer (tools, tests) the disk file. False with `error` when the
// file cannot be opened or is shorter than asked. Any thread.
bool ReadGameFile(const std::string& path, uint64_t offset, int64_t size, std::vector<uint8_t>& out,
                  std::string& error);

// The process-wide tables every screen and scene object uses.
DataTables& GetDataTables();

// [SECTION] Process-wide operations (forward to GetDataTables())
// Loads "data\\data.dtm" and "data\\data.dtt" from the working directory.
bool LoadDataTables();
void FreeDataTables();
bool LoadScene(const std::string& name, SceneObjectList& list);
bool SceneExists(const std::string& name);
std::string GetText(const std::string& key);
Kivo::DDImage* GetTableImage(const std::string& key);
void ReleaseTableImage(const std::string& key);
void PreloadImages(float from, float to);

// [SECTION] Object list lookups
// The first object named exactly `name`, or null.
sObj* FindObject(const SceneObjectList& list, const std::string& name);
// Its position in list, or -1.
int FindObjectIndex(const SceneObjectList& list, const std::string& name);
// The value of the object's first property with exactly `key`; "" (also for null).
const std::string& GetProperty(const sObj* object, const std::string& key);

// [SECTION] Construction
// A new object of the class of typeCode with its defaults (plain sObj for codes
// without a class of their own).
std::unique_ptr<sObj> CreateSceneObject(uint32_t typeCode);
// Builds record and its children into list (pre-order): name, typeCode, parent, quad,
// properties, ParseProperties, OnBuilt, append, observer, then the children.
void BuildSceneObjects(const Kivo::SceneRecord& root, SceneObjectList& list,
                       const SceneBuildObserver& observer = {});
