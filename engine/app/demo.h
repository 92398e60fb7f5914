// Demo: the application's recording and playback state. While recording it turns the
// events the application acted on into records of the demo stream (demo_file.h) and
// writes the file; while playing it holds the loaded records and hands them out when
// their update comes, together with the playback controls (jump target, single step,
// pause, silence) and the markers.
//
// It only keeps and decides; the application (KivoAppBase, demo_playback.cpp) applies
// what it hands out to the widget tree. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/demo_file.h"

namespace Kivo {

// A "Jump To Time" text (typed, stored as "DemoJumpTime") counts up to this many
// characters.
inline constexpr int kMaxJumpTimeText = 500;

class Demo {
 public:
  enum class Mode { kOff, kRecording, kPlaying };

  Mode GetMode() const { return mMode; }
  bool IsRecording() const { return mMode == Mode::kRecording; }
  bool IsPlaying() const { return mMode == Mode::kPlaying; }

  // [SECTION] Recording
  // Starts an empty recording of a run seeded with `seed`.
  void BeginRecording(uint32_t seed, const std::string& productVersion);
  // Appends a record at `update` (nothing unless recording).
  void Record(int update, const DemoRecord& record);
  void RecordCommand(int update, int type);
  void RecordValue(int update, int type, int value);
  void RecordFlag(int update, int type, bool flag);
  // A mouse position in logical px: nothing when equal to the last recorded one, a
  // relative move when both coordinates differ by less than 32, else an absolute one.
  void RecordMousePosition(int update, int x, int y);
  // A button record (clicks: 1, 2, -1, -2, 3) at the last recorded position.
  void RecordMouseButton(int update, bool down, int clicks);
  // Names the point `update` of the recording (shown by the "Marker List" window).
  void AddMarker(const std::string& name, int update);
  // The recording so far as a file whose end update count is `endUpdate`.
  DemoFile GetRecordedFile(int endUpdate) const;
  int GetRecordCount() const { return mWriter.GetRecordCount(); }

  // [SECTION] Playback
  // Loads `path` for playback: the file and its whole stream are checked first. False
  // with the message to show ("Demo file not found: ...", "Invalid demo file.", "This
  // demo file appears to be for '...'"); the mode is unchanged then.
  bool BeginPlayback(const std::string& path, const std::string& productVersion,
                     std::string* error);
  // Starts playback of records already in memory (tests, benchmarks).
  void BeginPlayback(const DemoFile& file, std::vector<DemoRecord> records);
  // The next record when it is due at `update` (its update count ≤ update), else null.
  const DemoRecord* PeekDue(int update) const;
  // Moves past the record PeekDue returned.
  void Pop() { mNext++; }
  // The next record when it is due and of `type`, moving past it; null otherwise (the
  // stream no longer matches the run: the caller falls back to its own answer).
  const DemoRecord* TakeDue(int update, int type);
  bool IsExhausted() const { return mNext >= mRecords.size(); }
  const DemoFile& GetFile() const { return mFile; }
  uint32_t GetSeed() const { return mFile.mSeed; }
  int GetEndUpdate() const { return mFile.mEndUpdate; }
  // True once `update` reached the end update count: no further update may run.
  bool IsOver(int update) const { return IsPlaying() && update >= mFile.mEndUpdate; }
  // Markers after `update`, in update order.
  std::vector<DemoMarker> MarkersAfter(int update) const;

  // [SECTION] Playback controls
  // Target of a jump: updates run without pause until the update count reaches it.
  // -1 = no jump.
  int mJumpTarget = -1;
  bool mJumpToNextMarker = false;
  bool mSingleStep = false;
  bool mJumpMuted = false;   // the jump muted automatically and unmutes when it ends
  bool mSilenced = false;    // 'S': music and sound muted by the viewer
  bool mLoadingFinished = false;  // the stream's loading-finished record was fed
  int mX = 0;                // demo mouse position, logical px
  int mY = 0;

  // Jump target for "n seconds before the end" with `frameTimeMs` per update.
  int TargetSecondsBeforeEnd(int seconds, int frameTimeMs) const;
  // Jump target for a "Jump To Time" text ("90", "1:30", "0:1:30"; only its first 500
  // characters count): the time counts back from the end, plus one second; a time
  // longer than the demo gives 0 (its start). -1 for a text that is no time: a field
  // that is empty or holds anything but digits and blanks ("", "abc", "1:", "-5").
  int TargetForTimeText(const std::string& text, int frameTimeMs) const;
  // The update count of the first marker after `update`; -1 when none.
  int NextMarkerAfter(int update) const;

 private:
  Mode mMode = Mode::kOff;
  DemoFile mFile;                      // recording: header fields; playback: the file
  DemoStreamWriter mWriter;            // recording
  bool mHavePosition = false;          // a position was recorded
  int mRecordedX = 0;
  int mRecordedY = 0;
  std::vector<DemoRecord> mRecords;    // playback
  size_t mNext = 0;
};

// "%02d:%02d:%02d" of `update` × frameTimeMs (hours, minutes, seconds).
std::string FormatDemoTime(int update, int frameTimeMs);

}  // namespace Kivo
