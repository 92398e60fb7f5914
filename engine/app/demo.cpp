/*
 * Records and plays back a demo. While recording, input records go through a stream writer and
 * markers are kept in the file, and GetRecordedFile packs both together with the end update. While
 * playing, the decoded records are consumed in order through an index, and markers and time text
 * are turned into target updates for jumping. A single mode field chooses which path is active;
 * each Begin call resets that path's state.
 */
#include "engine/app/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Kivo {

// [SECTION] Recording

void Demo::BeginRecording(uint32_t seed, const std::string& productVersion) {
  mMode = Mode::kRecording;
  mFile = DemoFile();
  mFile.mSeed = seed;
  mFile.mProductVersion = productVersion;
  mWriter = DemoStreamWriter();
  // Without a known position, the first mouse record is always absolute.
  mHavePosition = false;
}

void Demo::Record(int update, const DemoRecord& record) {
  // Every Record... helper ends here, so outside recording they all do nothing.
  if (mMode != Mode::kRecording) return;
  mWriter.Write(update, record);
}

void Demo::RecordCommand(int update, int type) {
  DemoRecord record;
  record.mType = type;
  Record(update, record);
}

void Demo::RecordValue(int update, int type, int value) {
  DemoRecord record;
  record.mType = type;
  record.mValue = value;
  Record(update, record);
}

void Demo::RecordFlag(int update, int type, bool flag) {
  DemoRecord record;
  record.mType = type;
  record.mFlag = flag;
  Record(update, record);
}

void Demo::RecordMousePosition(int update, int x, int y) {
  if (mMode != Mode::kRecording) return;
  // A position that is the same as the last one recorded adds no record.
  if (mHavePosition && x == mRecordedX && y == mRecordedY) return;
  DemoRecord record;
  int dx = x - mRecordedX;
  int dy = y - mRecordedY;
  // Small moves are stored as deltas from the last recorded position, e.g. (100,100) to (110,95)
  // gives a move of (10,-5); a jump of 32 or more on either axis, such as (100,100) to (140,100),
  // gives an absolute record.
  if (mHavePosition && std::abs(dx) < 32 && std::abs(dy) < 32) {
    record.mKind = DemoRecord::Kind::kMouseMove;
    record.mX = dx;
    record.mY = dy;
  } else {
    record.mType = kDemoMouseAbsolute;
    record.mX = x;
    record.mY = y;
  }
  Record(update, record);
  mHavePosition = true;
  mRecordedX = x;
  mRecordedY = y;
}

void Demo::RecordMouseButton(int update, bool down, int clicks) {
  DemoRecord record;
  record.mKind = DemoRecord::Kind::kMouseButton;
  record.mDown = down;
  record.mClicks = clicks;
  Record(update, record);
}

void Demo::AddMarker(const std::string& name, int update) {
  if (mMode != Mode::kRecording) return;
  mFile.mMarkers.push_back(DemoMarker{name, update});
}

// Returns a copy stamped with the current demo version; recording can continue afterwards.
DemoFile Demo::GetRecordedFile(int endUpdate) const {
  DemoFile file = mFile;
  file.mVersion = kDemoVersion;
  file.mEndUpdate = endUpdate;
  file.mStream = mWriter.GetBytes();
  return file;
}

// [SECTION] Playback

bool Demo::BeginPlayback(const std::string& path, const std::string& productVersion,
                         std::string* error) {
  DemoFile file;
  // Fails, with the reason in *error, when the file does not load or its stream does not decode;
  // the current mode is then left unchanged.
  if (!LoadDemoFile(path, productVersion, &file, error)) return false;
  std::vector<DemoRecord> records;
  if (!ReadDemoStream(file.mStream, &records, error)) return false;
  BeginPlayback(file, std::move(records));
  return true;
}

void Demo::BeginPlayback(const DemoFile& file, std::vector<DemoRecord> records) {
  mMode = Mode::kPlaying;
  mFile = file;
  mRecords = std::move(records);
  mNext = 0;
  mLoadingFinished = false;
  mX = 0;
  mY = 0;
}

const DemoRecord* Demo::PeekDue(int update) const {
  // Only the record at the playback index is considered, so records must be in update order; this
  // call never advances the index.
  if (mMode != Mode::kPlaying || mNext >= mRecords.size()) return nullptr;
  const DemoRecord& record = mRecords[mNext];
  return record.mUpdate <= update ? &record : nullptr;
}

const DemoRecord* Demo::TakeDue(int update, int type) {
  const DemoRecord* record = PeekDue(update);
  // A due record of another kind or type is not consumed, and it holds back all later records
  // until something takes it.
  if (record == nullptr || record->mKind != DemoRecord::Kind::kCommand || record->mType != type)
    return nullptr;
  mNext++;
  return record;
}

std::vector<DemoMarker> Demo::MarkersAfter(int update) const {
  std::vector<DemoMarker> markers;
  for (const DemoMarker& marker : mFile.mMarkers)
    if (marker.mUpdate > update) markers.push_back(marker);
  // A stable sort keeps markers with the same update in the order they were added.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const DemoMarker& a, const DemoMarker& b) { return a.mUpdate < b.mUpdate; });
  return markers;
}

// [SECTION] Playback controls

int Demo::TargetSecondsBeforeEnd(int seconds, int frameTimeMs) const {
  // A frame time of zero or less cannot be converted, so the end itself is returned.
  if (frameTimeMs <= 0) return mFile.mEndUpdate;
  // For example, an end of 6000, 10 seconds and 10 ms frames give 6000 - 1000 = 5000.
  return mFile.mEndUpdate - seconds * 1000 / frameTimeMs;
}

int Demo::TargetForTimeText(const std::string& text, int frameTimeMs) const {
  // Each colon-separated field is digits, with blanks around them allowed; anything
  // else (letters, signs, an empty field) makes the text no time at all.
  constexpr long long kCap = 1000000000LL;  // seconds; far beyond any demo: the start
  // The text is cut to kMaxJumpTimeText characters before parsing.
  const std::string limited = text.substr(0, kMaxJumpTimeText);
  long long t = 0;
  size_t start = 0;
  while (true) {
    const size_t colon = limited.find(':', start);
    size_t from = start;
    size_t to = colon == std::string::npos ? limited.size() : colon;
    while (from < to && limited[from] == ' ') ++from;
    while (to > from && limited[to - 1] == ' ') --to;
    if (from == to) return -1;
    long long value = 0;
    for (size_t i = from; i < to; ++i) {
      const char c = limited[i];
      if (c < '0' || c > '9') return -1;
      // Capping each field and the running total keeps absurd input from overflowing.
      value = std::min(value * 10 + (c - '0'), kCap);
    }
    // Each colon shifts the earlier fields up by a factor of 60, so "1:30" gives 90 seconds.
    t = std::min(t * 60 + value, kCap);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (frameTimeMs <= 0) return -1;
  // The target is t + 1 seconds before the end: with 20000 updates, 10 ms frames and "1:30", it is
  // 20000 - 91 * 1000 / 10 = 10900; a negative result is clamped to 0.
  long long target = mFile.mEndUpdate - (t + 1) * 1000 / frameTimeMs;
  return target < 0 ? 0 : static_cast<int>(target);
}

int Demo::NextMarkerAfter(int update) const {
  int best = -1;
  for (const DemoMarker& marker : mFile.mMarkers)
    if (marker.mUpdate > update && (best < 0 || marker.mUpdate < best)) best = marker.mUpdate;
  return best;
}

std::string FormatDemoTime(int update, int frameTimeMs) {
  // Widened to long long before multiplying; update 3725 at 1000 ms per frame gives "01:02:05".
  long long seconds = static_cast<long long>(update) * frameTimeMs / 1000;
  char text[32];
  snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
           seconds % 60);
  return text;
}

}  // namespace Kivo
