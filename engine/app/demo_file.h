// The demo file and its record stream: what a recorded run is on disk.
//
// File (integers little-endian): magic 0x42BEEF78 (4 bytes), version 2 (4), random seed
// (4), product version text (2-byte length n ≤ 255, then n bytes), marker block (4-byte
// length m, then m bytes: a 4-byte count, then per marker a string — 2-byte length and
// bytes — and a 4-byte update count), end update count (4), then the record stream to
// the end of the file. A version-1 file has no marker block.
//
// Stream: bits least significant first within each byte, an n-bit value written from
// its least significant bit on (engine/resources/pak/buffer.h). Each record starts with
// a 4-bit update delta (updates since the previous record, 0..15) and one bit, 1 for a
// mouse record, 0 for a command record. Mouse: one bit, 0 = relative move with dx and dy
// as 6-bit signed values, 1 = button with one down bit and a 3-bit signed click count
// (1 left, 2 left double, -1 right, -2 right double, 3 middle). Command: a 5-bit type
// (DemoCommand) and its payload. Gaps longer than 15 updates are bridged with
// kTimeFiller records.
//
// Everything here is plain data and pure functions: no globals, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/pak/buffer.h"

namespace Kivo {

inline constexpr uint32_t kDemoMagic = 0x42BEEF78u;
inline constexpr uint32_t kDemoVersion = 2;
inline constexpr size_t kDemoMaxVersionText = 255;  // bytes; longer texts are cut

// Command record types (5 bits). Types not listed carry no payload and are skipped.
enum DemoCommand : int {
  kDemoMouseAbsolute = 0,   // x (12 bits), y (12 bits), logical px
  kDemoActivation = 1,      // 1 bit: has focus
  kDemoMinimized = 2,       // boolean (one byte): minimised
  kDemoKeyDown = 3,         // 8 bits: virtual-key code
  kDemoKeyUp = 4,           // 8 bits: virtual-key code
  kDemoChar = 5,            // 1 bit wide, then 8 (or 16 when wide) bits: character
  kDemoClose = 6,           // none
  kDemoMouseEnter = 7,      // none
  kDemoMouseLeave = 8,      // none
  kDemoLoadingFinished = 9, // none
  kDemoRegistryRead = 11,   // 1 bit found; when found: long type, long length, bytes
  kDemoHttpResult = 17,     // long transfer id, byte result, string content
  kDemoPassThrough = 18,    // long length, bytes
  kDemoMouseWheel = 21,     // 8 bits signed: wheel steps
  kDemoDisplayInit = 23,    // boolean windowed, byte refresh rate (Hz)
  kDemoTimeFiller = 31,     // none: only advances time
};

// One record as the application produces and consumes it.
struct DemoRecord {
  enum class Kind { kMouseMove, kMouseButton, kCommand };
  int mUpdate = 0;  // absolute update count at which the record applies
  Kind mKind = Kind::kCommand;
  int mType = 0;    // DemoCommand for kCommand
  // kMouseMove: dx, dy (-32..31). kDemoMouseAbsolute: x, y (0..4095).
  int mX = 0;
  int mY = 0;
  bool mDown = false;  // kMouseButton: down (true) or up
  int mClicks = 0;     // kMouseButton: -4..3
  // kDemoActivation, kDemoMinimized, kDemoDisplayInit (windowed), kDemoRegistryRead
  // (found), kDemoChar (wide).
  bool mFlag = false;
  // Key code, character, wheel steps, refresh rate, registry value type, transfer id or
  // HTTP result, by type.
  int mValue = 0;
  int mValue2 = 0;              // kDemoHttpResult: result code (0..255)
  std::vector<uint8_t> mBytes;  // registry value, pass-through data, HTTP content
};

struct DemoMarker {
  std::string mName;
  int32_t mUpdate = 0;
};

// A whole demo file in memory.
struct DemoFile {
  uint32_t mVersion = kDemoVersion;
  uint32_t mSeed = 0;
  std::string mProductVersion;
  std::vector<DemoMarker> mMarkers;
  int32_t mEndUpdate = 0;
  std::vector<uint8_t> mStream;
};

// [SECTION] Stream

// Appends records to a stream. Records must come in update order.
class DemoStreamWriter {
 public:
  // Writes `record` at `updateCount` (bridging long gaps with time fillers). Updates
  // below the last written one are written with delta 0 (programmer error: asserts).
  void Write(int updateCount, const DemoRecord& record);
  // The stream so far: (bits + 7) / 8 bytes, the last byte padded with zero bits.
  std::vector<uint8_t> GetBytes() const;
  int GetRecordCount() const { return mRecordCount; }
  int GetLastUpdate() const { return mLastUpdate; }

 private:
  Buffer mBits;
  int mLastUpdate = 0;
  int mRecordCount = 0;
};

// Reads a whole stream into records with absolute update counts (time fillers are
// folded into the counts and dropped). False with "Invalid demo file." when the stream
// ends inside a record or a length does not fit; the trailing padding the writer leaves
// is fewer than 8 zero bits.
bool ReadDemoStream(const std::vector<uint8_t>& stream, std::vector<DemoRecord>* records,
                    std::string* error);

// [SECTION] File

// Parses a demo file held in memory. Refusals (*error, the records untouched):
//   wrong magic, a truncated header, a version other than 1 or 2, a marker block that
//   does not fit or holds fewer markers than announced → "Invalid demo file.";
//   another product version → "This demo file appears to be for '<text>'".
// The product version is checked after the magic, as the application applies the seed
// in between. `productVersion` empty skips the version check (tools, fuzzing).
bool ParseDemoFile(const uint8_t* data, size_t size, const std::string& productVersion,
                   DemoFile* file, std::string* error);
// The file's bytes; the version text is cut to kDemoMaxVersionText.
std::vector<uint8_t> SerializeDemoFile(const DemoFile& file);

// Reads `path` and parses it; a missing or unreadable file gives
// "Demo file not found: <path>".
bool LoadDemoFile(const std::string& path, const std::string& productVersion, DemoFile* file,
                  std::string* error);
// Writes the file atomically (temporary file, flush, rename): the old file stays whole
// when this fails. False with a readable text.
bool SaveDemoFile(const std::string& path, const DemoFile& file, std::string* error);

}  // namespace Kivo
