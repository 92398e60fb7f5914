/*
 * Loads the game's scene directory, image table and text table from two data files and answers
 * lookups against them, reading every file through ReadGameFile (pak layer when present, else the
 * disk). Load fills the tables after Free has emptied them, so a failed load leaves nothing
 * half-built. GetTableImage and ReleaseTableImage share a per-row borrow count that decides when a
 * loaded image may be deleted, and PreloadImages fills preload rows up front. Content faults go
 * either to a dedupe-then-forward path or to the message handler, and the build context (scene and
 * object) set around LoadScene names where each fault came from.
 */
#include "game/scene/data_tables.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/paths.h"
#include "engine/graphics/dd_image.h"
#include "engine/resources/manager/resource_image_loader.h"
#include "engine/resources/pak/pak_interface.h"
#include "game/scene/formats/file_io.h"
#include "game/scene/game_resource_keys.h"

namespace {

// The path handed to the image loader: without the extension. A '.' inside a folder
// name is not an extension; a path without one is used whole.
std::string PathWithoutExtension(const std::string& path) {
  // Only the last '.' and the last separator matter: "img/cup.png" gives "img/cup", while in
  // "img/a.b/c" the dot lies before the slash and the path comes back unchanged.
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

}  // namespace

// Both branches compute the same `want` and bounds rule; on any failure `out` is emptied, so
// callers never see a partial buffer.
bool ReadGameFile(const std::string& path, uint64_t offset, int64_t size, std::vector<uint8_t>& out,
                  std::string& error) {
  out.clear();
  Kivo::PakInterface* pak = Kivo::GetPakInterface();
  if (pak == nullptr) {
    // No pak layer in this process (tools, tests): the disk file.
    FILE* file = std::fopen(Kivo::ToDiskPath(path).c_str(), "rb");
    if (!file) {
      error = "cannot open the file";
      return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    // A negative size means "from offset to the end": a 1000-byte file at offset 200 gives want
    // 800; at offset 1200 want is 0, and the check below then fails because 1200 exceeds 1000.
    const uint64_t want = size < 0 ? (length > 0 && static_cast<uint64_t>(length) > offset
                                          ? static_cast<uint64_t>(length) - offset
                                          : 0)
                                   : static_cast<uint64_t>(size);
    // The seek to offset happens only after the range check, and a short fread counts as failure
    // just like a range past the end.
    ok = ok && length >= 0 && offset + want <= static_cast<uint64_t>(length) &&
         std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    if (ok) {
      out.assign(want, 0);
      ok = want == 0 || std::fread(out.data(), 1, want, file) == want;
    }
    std::fclose(file);
    if (!ok) {
      error = "the file is shorter than expected";
      out.clear();
    }
    return ok;
  }
  // Through the pak layer: main.pak's entry when the archive holds the name, else the disk.
  Kivo::PakFile* file = pak->PakOpen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open the file (not on disk, nor in main.pak)";
    return false;
  }
  // The pak branch learns the length by seeking to the end and telling, then applies the same
  // range rule as the disk branch before reading.
  pak->PakSeek(file, 0, SEEK_END);
  const long length = pak->PakTell(file);
  const uint64_t want = size < 0 ? (length > 0 && static_cast<uint64_t>(length) > offset
                                        ? static_cast<uint64_t>(length) - offset
                                        : 0)
                                 : static_cast<uint64_t>(size);
  bool ok = length >= 0 && offset + want <= static_cast<uint64_t>(length);
  if (ok) {
    pak->PakSeek(file, static_cast<long>(offset), SEEK_SET);
    out.assign(want, 0);
    ok = want == 0 || pak->PakRead(out.data(), 1, want, file) == want;
  }
  pak->PakClose(file);
  if (!ok) {
    error = "the file is shorter than expected";
    out.clear();
  }
  return ok;
}

// Passing null installs the stderr fallback, so mShowMessage is never empty and ShowMessage can
// call it unchecked.
DataTables::DataTables() { SetMessageHandler(nullptr); }

DataTables::~DataTables() { Free(); }

void DataTables::SetMessageHandler(MessageHandler handler) {
  if (handler) {
    mShowMessage = std::move(handler);
    return;
  }
  // The same fallback applies whenever an empty handler is set later, restoring stderr output.
  mShowMessage = [](const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  };
}

void DataTables::ShowMessage(const std::string& text, const std::string& caption) const {
  mShowMessage(text, caption);
}

void DataTables::ReportContentFault(const std::string& line) const {
  // Without a content fault handler every line becomes a message, with no dedupe.
  if (!mContentFault) {
    ShowMessage(line, "Content");
    return;
  }
  // Linear scan over the lines already sent; the list is cleared by Free (which Load calls first),
  // so each distinct line reaches the handler once per load.
  for (const std::string& seen : mReportedFaults) {
    if (seen == line) return;
  }
  mReportedFaults.push_back(line);
  mContentFault(line);
}

std::string DataTables::FaultContext(const std::string& value) const {
  // Outside a build there is no context and the fault line starts with its own text.
  if (mBuildScene.empty() && !mBuildObject) return "";
  std::string out = "scene \"" + mBuildScene + "\"";
  if (mBuildObject) {
    out += ", object \"" + mBuildObject->mName + "\"";
    // The property is identified by value: the first property whose value equals the looked-up key
    // or name is the one named in the line.
    for (const ScenePropertyPair& p : mBuildObject->mProperties) {
      if (p.second == value) {
        out += ", \"" + p.first + "\"";
        break;
      }
    }
  }
  return out + ": ";
}

std::unique_ptr<Kivo::DDImage> DataTables::MakePlaceholder(int columns, int rows) const {
  constexpr int kSize = 32;  // px, per cell
  // The factory lets the game supply its own display image type; an empty factory or a null result
  // falls back to a plain DDImage.
  std::unique_ptr<Kivo::DDImage> image = mNewImage ? mNewImage() : nullptr;
  if (!image) image = std::make_unique<Kivo::DDImage>();
  // Grids below one cell are clamped to one: columns 3, rows 0 gives a 96 x 32 image with 3 x 1
  // cells.
  const int cols = columns > 0 ? columns : 1;
  const int rws = rows > 0 ? rows : 1;
  image->Create(kSize * cols, kSize * rws);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < kSize * rws; ++y) {
    for (int x = 0; x < kSize * cols; ++x) {
      // Squares of 8 pixels alternate: pixel (9, 0) has 1 + 0 = 1, odd, so it is black; (0, 0) is
      // magenta.
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      bits[static_cast<size_t>(y) * static_cast<size_t>(kSize * cols) + static_cast<size_t>(x)] =
          light ? 0xFFFF00FFu : 0xFF000000u;  // opaque ARGB magenta / black
    }
  }
  image->MarkPixelsChanged();
  image->mNumCols = cols;
  image->mNumRows = rws;
  return image;
}

bool DataTables::Load(const std::string& dtmPath, const std::string& dttPath) {
  Free();
  // Clears what earlier steps filled so a failure leaves the tables empty; mLoaded is already
  // false from Free.
  auto fail = [&](const std::string& path, const std::string& why) {
    mLastError = path + ": " + why;
    mDirectory.clear();
    mImages.clear();
    mTexts.mEntries.clear();
    return false;
  };

  std::vector<uint8_t> dtm;
  std::string error;
  if (!ReadGameFile(dtmPath, 0, -1, dtm, error)) return fail(dtmPath, error);
  Kivo::DtmHeader header;
  if (!Kivo::ReadDtmHeader(dtm, header, error)) return fail(dtmPath, error);
  if (!Kivo::ReadSceneDirectory(dtm, header, mDirectory, error)) return fail(dtmPath, error);
  // The size test is written as a subtraction after the offset test so it cannot overflow: for a
  // 100-byte file, offset 90 and size 20 fail because 20 is more than the 10 bytes left.
  if (header.mImageTableSize == 0 || header.mImageTableOffset > dtm.size() ||
      header.mImageTableSize > dtm.size() - header.mImageTableOffset)
    return fail(dtmPath, "the image table block lies outside the file");
  std::span<const uint8_t> imageBlock(dtm.data() + header.mImageTableOffset,
                                      header.mImageTableSize);
  std::string tableName;
  std::vector<Kivo::ImageRow> rows;
  if (!Kivo::ReadImageTableBlock(imageBlock, tableName, rows, error))
    return fail(dtmPath, error);
  // Rows are moved into slots in file order; no image is loaded here, that happens on first
  // GetTableImage or in PreloadImages.
  mImages.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) mImages[i].mRow = std::move(rows[i]);

  std::vector<uint8_t> dtt;
  if (!ReadGameFile(dttPath, 0, -1, dtt, error)) return fail(dttPath, error);
  // An empty text file is rejected here before the text table parser sees it.
  if (dtt.empty()) return fail(dttPath, "the file is empty");
  if (!Kivo::ReadTextTable(dtt, mTexts, error)) return fail(dttPath, error);

  // The dtm path is kept because LoadScene reads scene blocks from it later by offset and size.
  mDtmPath = dtmPath;
  mLastError.clear();
  mLoaded = true;
  return true;
}

void DataTables::Free() {
  // Bumping the generation lets holders of earlier borrows tell that their tables were replaced.
  ++mGeneration;
  mReportedFaults.clear();
  mPlaceholders.clear();
  mDirectory.clear();
  mImages.clear();  // deletes every loaded image
  mTexts.mEntries.clear();
  mDtmPath.clear();
  mLoaded = false;
}

bool DataTables::SceneExists(const std::string& name) const {
  return Kivo::FindSceneEntry(mDirectory, name) != nullptr;
}

bool DataTables::LoadScene(const std::string& name, SceneObjectList& list,
                           const SceneBuildObserver& observer) {
  const Kivo::SceneDirectoryEntry* entry = Kivo::FindSceneEntry(mDirectory, name);
  if (!entry) return false;
  std::vector<uint8_t> block;
  std::string error;
  Kivo::SceneRecord root;
  if (!ReadGameFile(mDtmPath, entry->mOffset, entry->mSize, block, error) ||
      !Kivo::ReadSceneBlock(block, name, root, error)) {
    if (mContentFault) {
      ReportContentFault("scene \"" + name + "\": " + mDtmPath + ": " + error + "; the screen stays empty");
    } else {
      ShowMessage(mDtmPath + ": " + error, "Scene \"" + name + "\"");
    }
    return false;
  }
  // The outer build context is saved and restored, so a LoadScene made while another build is
  // running gives that build its scene and object back afterwards.
  const std::string outerScene = mBuildScene;
  const sObj* outerObject = mBuildObject;
  mBuildScene = name;
  BuildSceneObjects(root, list, observer);
  mBuildScene = outerScene;
  mBuildObject = outerObject;
  return true;
}

const std::string& DataTables::GetText(const std::string& key) const {
  const std::string& text = mTexts.Find(key);
  // An empty result is ambiguous: the scan below tells a missing key from a key that is present
  // with empty text, and only the missing one is reported.
  if ((mLookupMiss || mContentFault) && text.empty() && !key.empty()) {
    bool present = false;
    for (const Kivo::TextEntry& entry : mTexts.mEntries) present = present || entry.mKey == key;
    if (!present && mLookupMiss) mLookupMiss(LookupMiss::kTextKey, key);
    if (!present && mContentFault) {
      ReportContentFault(
          FaultContext(key) + "text key \"" + key + "\" is not in the text table; the text stays empty");
    }
  }
  return text;
}

DataTables::ImageSlot* DataTables::FindSlot(const std::string& key) {
  for (ImageSlot& slot : mImages)
    if (slot.mRow.mKey == key) return &slot;
  return nullptr;
}

const DataTables::ImageSlot* DataTables::FindSlot(const std::string& key) const {
  for (const ImageSlot& slot : mImages)
    if (slot.mRow.mKey == key) return &slot;
  return nullptr;
}

// Called both from the calling thread and from the preload helper, so it touches only the given
// slot and the image loader.
bool DataTables::LoadSlotImage(ImageSlot& slot) {
  if (!mImageLoader) return false;
  std::unique_ptr<Kivo::DDImage> image =
      mImageLoader->LoadDisplayImage(PathWithoutExtension(slot.mRow.mPath), true);
  if (!image) return false;
  // A grid below one cell would make every cell empty; the data means "one".
  image->mNumRows = slot.mRow.mRows > 0 ? slot.mRow.mRows : 1;
  image->mNumCols = slot.mRow.mColumns > 0 ? slot.mRow.mColumns : 1;
  image->Palettize();
  slot.mImage = std::move(image);
  return true;
}

Kivo::DDImage* DataTables::GetTableImage(const std::string& key) {
  ImageSlot* slot = FindSlot(key);
  if (!slot) {
    if (mLookupMiss) mLookupMiss(LookupMiss::kImageKey, key);
    // The miss handler hears about every absent key, empty ones included; a placeholder is made
    // only for non-empty keys with a content fault handler.
    if (!mContentFault || key.empty()) return nullptr;
    ReportContentFault(FaultContext(key) + "image key \"" + key +
                       "\" is not in the image table; a placeholder is drawn");
    // Placeholders for absent keys are shared per key and are not counted as borrows, so
    // ReleaseTableImage never deletes them.
    for (auto& [placeholderKey, image] : mPlaceholders) {
      if (placeholderKey == key) return image.get();
    }
    mPlaceholders.emplace_back(key, MakePlaceholder(1, 1));
    return mPlaceholders.back().second.get();
  }
  // A placeholder stored in the slot counts as a loaded image from here on and is borrowed like
  // one.
  if (!slot->mImage && !LoadSlotImage(*slot)) {
    if (mContentFault) {
      ReportContentFault(FaultContext(key) + "image \"" + key + "\": the file \"" + slot->mRow.mPath +
                         "\" is missing or does not decode; a placeholder is drawn");
      slot->mImage = MakePlaceholder(slot->mRow.mColumns, slot->mRow.mRows);
    } else {
      ShowMessage("Not Found Item!", slot->mRow.mPath);
    }
    if (mLookupMiss) mLookupMiss(LookupMiss::kImageFile, key);
    if (!slot->mImage) return nullptr;
  }
  // Every non-null result from a table row adds one borrow; ReleaseTableImage must be called once
  // per result.
  ++slot->mBorrows;
  return slot->mImage.get();
}

void DataTables::ReleaseTableImage(const std::string& key) {
  ImageSlot* slot = FindSlot(key);
  if (!slot || !slot->mImage || slot->mBorrows <= 0) return;
  // Preload rows keep their image at zero borrows; others are freed and reloaded by the next
  // GetTableImage.
  if (--slot->mBorrows == 0 && !slot->mRow.Preload()) slot->mImage.reset();
}

void DataTables::PreloadImages(float from, float to) {
  if (mImages.empty()) return;
  // Decided before the helper starts: the helper never reads a row's image.
  std::vector<uint8_t> wanted(mImages.size(), 0);
  for (size_t i = 0; i < mImages.size(); ++i) {
    const ImageSlot& slot = mImages[i];
    wanted[i] = !slot.mImage && slot.mRow.Preload() && !slot.mRow.mPath.empty();
  }
  // Decode states per row: the row's decoder is whichever thread claims it first (this
  // one walking the rows in order, or the helper running ahead), and only that thread
  // writes the row's image before publishing the result with a release store. This
  // thread reads a row only after that store, reports progress and errors row by row
  // in table order as a one-thread walk would, and joins the helper before returning.
  enum : uint8_t { kPending, kClaimed, kLoaded, kFailed };
  // Each row's state moves once from kPending to kClaimed via the compare-exchange, so exactly one
  // thread decodes it; the loser waits for kLoaded or kFailed.
  std::vector<std::atomic<uint8_t>> state(mImages.size());
  auto claim = [&](size_t i) {
    uint8_t expected = kPending;
    return state[i].compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel);
  };
  // The release store publishes the slot's new image before waiters see kLoaded or kFailed;
  // notify_all wakes a calling thread blocked in wait.
  auto decode = [&](size_t i) {
    state[i].store(LoadSlotImage(mImages[i]) ? kLoaded : kFailed, std::memory_order_release);
    state[i].notify_all();
  };
  std::atomic<bool> stop{false};
  std::thread helper;
  // Declared after `wanted`, `state` and `stop`, so its destructor runs first: the helper is
  // stopped and joined before the vectors and atomics it reads are destroyed.
  struct JoinAtExit {  // also when a load throws
    std::atomic<bool>& stop;
    std::thread& thread;
    ~JoinAtExit() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } joinAtExit{stop, helper};
  // A helper is started only when the loader says it can decode concurrently and more than one
  // hardware thread is reported.
  if (mImageLoader && mImageLoader->LoadsDisplayImagesConcurrently() &&
      std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] {
        for (size_t i = 0; i < mImages.size() && !stop.load(); ++i)
          if (wanted[i] && claim(i)) decode(i);
      });
    } catch (const std::system_error&) {
      // No helper: this thread decodes every row.
    }
  }
  // With 4 rows, from 0.2 and to 0.6, the bar gets about 0.3, 0.4, 0.5 and 0.6, one call per row
  // whether or not it was wanted.
  const float step = 1.0f / static_cast<float>(mImages.size());
  float fraction = 0.0f;
  for (size_t i = 0; i < mImages.size(); ++i) {
    ImageSlot& slot = mImages[i];
    if (wanted[i]) {
      if (claim(i)) decode(i);
      uint8_t result = state[i].load(std::memory_order_acquire);
      // Loops because wait may return without the value changing; it ends once the decoder has
      // stored kLoaded or kFailed.
      for (; result == kClaimed; result = state[i].load(std::memory_order_acquire))
        state[i].wait(kClaimed, std::memory_order_acquire);
      if (result == kFailed) {
        if (mContentFault) {
          ReportContentFault("image \"" + slot.mRow.mKey + "\": the file \"" + slot.mRow.mPath +
                             "\" is missing or does not decode; a placeholder is drawn");
          // The slot is written here only after the acquire load saw kFailed, so the decoder
          // thread has finished with it.
          slot.mImage = MakePlaceholder(slot.mRow.mColumns, slot.mRow.mRows);
        } else {
          ShowMessage(slot.mRow.mKey + " - resource\n " + slot.mRow.mPath + " - not found", "Error");
        }
      }
    }
    fraction += step;
    if (mLoadingBar) mLoadingBar(from + (to - from) * fraction);
  }
}

bool DataTables::IsImageLoaded(const std::string& key) const {
  const ImageSlot* slot = FindSlot(key);
  return slot && slot->mImage;
}

Kivo::Font* DataTables::ResolveFont(const std::string& fontName) const {
  const int id = FindGameResourceId(fontName);
  if (!IsGameFontId(id)) {
    if (mLookupMiss && !fontName.empty()) mLookupMiss(LookupMiss::kFontName, fontName);
    if (mContentFault && !fontName.empty()) {
      ReportContentFault(
          FaultContext(fontName) + "\"" + fontName +
          "\" is not a game font (FONT_GENERAL, FONT_GENERAL_BLACK, FONT_STAGE, FONT_TUTORIAL, "
          "FONT_TEXT); the text is not drawn");
    }
    return nullptr;
  }
  if (!mFontSource) return nullptr;
  return mFontSource->GetGameFont(id);
}

// [SECTION] Process-wide operations

DataTables& GetDataTables() {
  // Constructed on the first call and destroyed at process exit, which runs Free through the
  // destructor.
  static DataTables tables;
  return tables;
}

bool LoadDataTables() { return GetDataTables().Load("data\\data.dtm", "data\\data.dtt"); }
void FreeDataTables() { GetDataTables().Free(); }
bool LoadScene(const std::string& name, SceneObjectList& list) {
  return GetDataTables().LoadScene(name, list);
}
bool SceneExists(const std::string& name) { return GetDataTables().SceneExists(name); }
// Returns a copy, unlike the member, so the text outlives a later Free.
std::string GetText(const std::string& key) { return GetDataTables().GetText(key); }
Kivo::DDImage* GetTableImage(const std::string& key) { return GetDataTables().GetTableImage(key); }
void ReleaseTableImage(const std::string& key) { GetDataTables().ReleaseTableImage(key); }
void PreloadImages(float from, float to) { GetDataTables().PreloadImages(from, to); }

// [SECTION] Object list lookups

sObj* FindObject(const SceneObjectList& list, const std::string& name) {
  // Null entries in the list are skipped rather than dereferenced.
  for (const auto& object : list)
    if (object && object->mName == name) return object.get();
  return nullptr;
}

int FindObjectIndex(const SceneObjectList& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->mName == name) return static_cast<int>(i);
  return -1;
}

const std::string& GetProperty(const sObj* object, const std::string& key) {
  // A static empty string, so a null object still yields a reference that stays valid.
  static const std::string kEmpty;
  return object ? object->GetProperty(key) : kEmpty;
}
