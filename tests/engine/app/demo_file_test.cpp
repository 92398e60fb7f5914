// The demo file and its bit stream: exact bits and bytes, every record type read back,
// and the reader's refusals on damaged or foreign files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/demo.h"
#include "engine/app/demo_file.h"
#include "support/temp_dir.h"

namespace Kivo::test {
namespace {

using Bytes = std::vector<uint8_t>;

// This builds a command record of the given type with every other field at its default.
DemoRecord Command(int type) {
  DemoRecord record;
  record.mType = type;
  return record;
}

// The stream's bits in write order, as '0'/'1' characters.
std::string BitsOf(const Bytes& bytes, size_t count) {
  // The bits are taken low bit first within each byte, the order the writer fills them. For
  // example, 0x60 reads as "00000110".
  std::string bits;
  for (size_t i = 0; i < count; ++i) bits += ((bytes[i / 8] >> (i % 8)) & 1) ? '1' : '0';
  return bits;
}

TEST(DemoStreamTest, KeyDownRecordIsBitExact) {
  DemoStreamWriter writer;
  DemoRecord key = Command(kDemoKeyDown);
  key.mValue = 65;
  writer.Write(0, key);
  // delta 0 (4 bits), command (0), type 3 (5 bits, low bit first), 65 (8 bits).
  EXPECT_EQ(writer.GetBytes(), (Bytes{0x60, 0x04, 0x01}));
  EXPECT_EQ(BitsOf(writer.GetBytes(), 18), "0000" "0" "11000" "10000010");
}

TEST(DemoStreamTest, LongGapsAreBridgedWithFillers) {
  DemoStreamWriter writer;
  writer.Write(40, Command(kDemoClose));
  // 15 + filler, 15 + filler, then delta 10 and the close: 3 records of 10 bits.
  EXPECT_EQ(BitsOf(writer.GetBytes(), 30),
            "1111" "0" "11111"
            "1111" "0" "11111"
            "0101" "0" "01100");
  EXPECT_EQ(writer.GetRecordCount(), 1) << "fillers are not records of the run";

  std::vector<DemoRecord> records;
  std::string error;
  ASSERT_TRUE(ReadDemoStream(writer.GetBytes(), &records, &error)) << error;
  ASSERT_EQ(records.size(), 1u);
  // The reader adds up the deltas 15 + 15 + 10 and drops the fillers, which gives one close at 40.
  EXPECT_EQ(records[0].mUpdate, 40);
  EXPECT_EQ(records[0].mType, kDemoClose);

  // A gap of exactly 15 needs no filler.
  DemoStreamWriter exact;
  exact.Write(15, Command(kDemoClose));
  EXPECT_EQ(BitsOf(exact.GetBytes(), 10), "1111" "0" "01100");
}

TEST(DemoStreamTest, MouseMovesAreRelativeOnlyWithinThirtyTwo) {
  struct Case {
    int mDx, mDy;
    bool mRelative;
  };
  // Recording picks a relative move only when both deltas lie in -31..31, although the relative
  // record itself holds -32, as EveryRecordTypeReadsBack writes.
  const Case cases[] = {{31, -31, true}, {31, -32, false}, {-31, 31, true},
                        {32, 0, false}, {0, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mDx) + "," + std::to_string(c.mDy));
    Demo demo;
    demo.BeginRecording(1, "v");
    demo.RecordMousePosition(0, 100, 100);  // the first position is always absolute
    demo.RecordMousePosition(0, 100, 100);  // unchanged: nothing
    demo.RecordMousePosition(1, 100 + c.mDx, 100 + c.mDy);
    std::vector<DemoRecord> records;
    std::string error;
    ASSERT_TRUE(ReadDemoStream(demo.GetRecordedFile(1).mStream, &records, &error)) << error;
    // Two records are expected because the repeated position wrote nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mType, kDemoMouseAbsolute);
    EXPECT_EQ(records[0].mX, 100);
    if (c.mRelative) {
      EXPECT_EQ(records[1].mKind, DemoRecord::Kind::kMouseMove);
      EXPECT_EQ(records[1].mX, c.mDx);
      EXPECT_EQ(records[1].mY, c.mDy);
    } else {
      EXPECT_EQ(records[1].mKind, DemoRecord::Kind::kCommand);
      EXPECT_EQ(records[1].mType, kDemoMouseAbsolute);
      EXPECT_EQ(records[1].mX, 100 + c.mDx);
      EXPECT_EQ(records[1].mY, 100 + c.mDy);
    }
  }
}

TEST(DemoStreamTest, EveryRecordTypeReadsBack) {
  std::vector<DemoRecord> written;
  auto add = [&written](DemoRecord record, int update) {
    record.mUpdate = update;
    written.push_back(record);
  };
  DemoRecord r;
  r = {};
  r.mKind = DemoRecord::Kind::kMouseMove; r.mX = -32; r.mY = 31; add(r, 0);
  // The sign of mClicks gives the direction: positive is a press, negative a release, and 3 checks
  // a count above a double click.
  for (int clicks : {1, 2, -1, -2, 3}) {
    r = {};
    r.mKind = DemoRecord::Kind::kMouseButton; r.mDown = clicks > 0; r.mClicks = clicks;
    add(r, 1);
  }
  r = Command(kDemoMouseAbsolute); r.mX = 799; r.mY = 599; add(r, 2);
  r = Command(kDemoMouseAbsolute); r.mX = -5; r.mY = 0; add(r, 2);
  r = Command(kDemoActivation); r.mFlag = true; add(r, 3);
  r = Command(kDemoMinimized); r.mFlag = true; add(r, 3);
  r = Command(kDemoKeyDown); r.mValue = 255; add(r, 4);
  r = Command(kDemoKeyUp); r.mValue = 13; add(r, 4);
  r = Command(kDemoChar); r.mValue = 0xE9; add(r, 5);
  // A char record with mFlag set carries a value wider than one byte, 0x20AC here, and must read
  // back whole.
  r = Command(kDemoChar); r.mFlag = true; r.mValue = 0x20AC; add(r, 5);
  // The bare number 12, which has no named constant, also round-trips as a command with no
  // payload.
  for (int type : {int{kDemoClose}, int{kDemoMouseEnter}, int{kDemoMouseLeave},
                   int{kDemoLoadingFinished}, 12})
    add(Command(type), 6);
  // A registry read with mFlag false carries no value or bytes; with mFlag true it carries a value
  // and a byte payload.
  r = Command(kDemoRegistryRead); r.mFlag = false; add(r, 7);
  r = Command(kDemoRegistryRead); r.mFlag = true; r.mValue = 4; r.mBytes = {1, 0, 0, 0};
  add(r, 7);
  r = Command(kDemoHttpResult); r.mValue = 7; r.mValue2 = 200; r.mBytes = {'o', 'k'}; add(r, 8);
  r = Command(kDemoPassThrough); r.mBytes = {9, 8, 7}; add(r, 9);
  // The pass-through record is given an empty payload.
  r = Command(kDemoPassThrough); add(r, 9);
  // The jump from update 9 to 100 makes the writer insert fillers in the middle of the stream.
  r = Command(kDemoMouseWheel); r.mValue = -3; add(r, 100);
  r = Command(kDemoDisplayInit); r.mFlag = true; r.mValue = 60; add(r, 100);

  DemoStreamWriter writer;
  // The writer receives absolute updates and stores only the differences between them.
  for (const DemoRecord& record : written) writer.Write(record.mUpdate, record);
  std::vector<DemoRecord> read;
  std::string error;
  ASSERT_TRUE(ReadDemoStream(writer.GetBytes(), &read, &error)) << error;
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const DemoRecord& a = written[i];
    const DemoRecord& b = read[i];
    EXPECT_EQ(b.mUpdate, a.mUpdate);
    EXPECT_EQ(b.mKind, a.mKind);
    EXPECT_EQ(b.mType, a.mType);
    EXPECT_EQ(b.mX, a.mX);
    EXPECT_EQ(b.mY, a.mY);
    EXPECT_EQ(b.mDown, a.mDown);
    EXPECT_EQ(b.mClicks, a.mClicks);
    EXPECT_EQ(b.mFlag, a.mFlag);
    EXPECT_EQ(b.mValue, a.mValue);
    EXPECT_EQ(b.mValue2, a.mValue2);
    EXPECT_EQ(b.mBytes, a.mBytes);
  }
}

TEST(DemoStreamTest, AStreamCutInsideARecordIsRefused) {
  DemoStreamWriter writer;
  DemoRecord read = Command(kDemoRegistryRead);
  read.mFlag = true;
  read.mValue = 1;
  // A 20-byte payload gives many cut points inside the record's body.
  read.mBytes = Bytes(20, 'x');
  writer.Write(3, read);
  Bytes whole = writer.GetBytes();
  std::vector<DemoRecord> records;
  std::string error;
  ASSERT_TRUE(ReadDemoStream(whole, &records, &error));
  // Every shorter prefix that still holds a record header is refused.
  for (size_t n = 2; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
    error.clear();
    EXPECT_FALSE(ReadDemoStream(cut, &records, &error));
    EXPECT_EQ(error, "Invalid demo file.");
  }
  // A length that claims more than the stream holds is refused too.
  DemoStreamWriter liar;
  DemoRecord pass = Command(kDemoPassThrough);
  pass.mBytes = {1};
  liar.Write(0, pass);
  Bytes bytes = liar.GetBytes();
  // The 32-bit length starts at bit 10: make it 0x7FFFFFFF.
  for (int bit = 10; bit < 41; ++bit) bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  EXPECT_FALSE(ReadDemoStream(bytes, &records, &error));
  // An empty stream is a run without input; a whole byte without a record is no padding.
  EXPECT_TRUE(ReadDemoStream(Bytes{}, &records, &error));
  EXPECT_TRUE(records.empty());
  // The eight zero bits of that byte would begin a record that then ends unfinished.
  EXPECT_FALSE(ReadDemoStream(Bytes{0x00}, &records, &error));
  // Set bits after the last record are the start of a cut one.
  DemoStreamWriter closed;
  closed.Write(0, Command(kDemoClose));
  Bytes padded = closed.GetBytes();
  // A 10-bit close needs two bytes, which leaves 6 padding bits.
  ASSERT_EQ(padded.size(), 2u);
  EXPECT_TRUE(ReadDemoStream(padded, &records, &error));
  EXPECT_EQ(records.size(), 1u);
  // In byte 1, 0x10 is bit 4, which is bit 12 of the stream.
  padded[1] |= 0x10;  // bit 12: inside the padding
  EXPECT_FALSE(ReadDemoStream(padded, &records, &error));
}

// [SECTION] File

DemoFile SampleFile() {
  DemoFile file;
  file.mSeed = 0x01020304;
  file.mProductVersion = "1.0";
  file.mMarkers = {DemoMarker{"a", 7}};
  file.mEndUpdate = 100;
  file.mStream = {0xAB};
  return file;
}

TEST(DemoFileTest, HeaderIsBitExact) {
  // All multi-byte fields are little-endian. The marker block length 0x0B = 11 counts the 4-byte
  // count, the 2-byte name length, 'a' and the 4-byte update.
  const Bytes expected = {
      0x78, 0xEF, 0xBE, 0x42,  // magic
      0x02, 0x00, 0x00, 0x00,  // version
      0x04, 0x03, 0x02, 0x01,  // seed
      0x03, 0x00, '1', '.', '0',            // version text
      0x0B, 0x00, 0x00, 0x00,               // marker block length
      0x01, 0x00, 0x00, 0x00,               // one marker
      0x01, 0x00, 'a', 0x07, 0x00, 0x00, 0x00,
      0x64, 0x00, 0x00, 0x00,  // end update count
      0xAB};                   // stream
  // SampleFile leaves mVersion unset, and the file is serialized with version 2.
  EXPECT_EQ(SerializeDemoFile(SampleFile()), expected);

  DemoFile parsed;
  std::string error;
  // The third argument is the product version this reader expects. It matches "1.0", so the file
  // is accepted.
  ASSERT_TRUE(ParseDemoFile(expected.data(), expected.size(), "1.0", &parsed, &error)) << error;
  EXPECT_EQ(parsed.mSeed, 0x01020304u);
  ASSERT_EQ(parsed.mMarkers.size(), 1u);
  EXPECT_EQ(parsed.mMarkers[0].mName, "a");
  EXPECT_EQ(parsed.mMarkers[0].mUpdate, 7);
  EXPECT_EQ(parsed.mEndUpdate, 100);
  EXPECT_EQ(parsed.mStream, Bytes{0xAB});
}

TEST(DemoFileTest, VersionOneHasNoMarkerBlock) {
  DemoFile file = SampleFile();
  file.mVersion = 1;
  Bytes bytes = SerializeDemoFile(file);
  // The 22 bytes are 12 for magic, version and seed, plus 2 for the text length, 3 for the text, 4
  // for the end update and 1 stream byte, with no marker block.
  EXPECT_EQ(bytes.size(), 12u + 2 + 3 + 4 + 1);
  DemoFile parsed;
  std::string error;
  ASSERT_TRUE(ParseDemoFile(bytes.data(), bytes.size(), "1.0", &parsed, &error)) << error;
  EXPECT_TRUE(parsed.mMarkers.empty());
  EXPECT_EQ(parsed.mEndUpdate, 100);
}

TEST(DemoFileTest, LongVersionTextIsCutTo255) {
  DemoFile file = SampleFile();
  file.mProductVersion = std::string(300, 'v');
  Bytes bytes = SerializeDemoFile(file);
  // Bytes 12–13 hold the text length, little-endian, and it is capped at 255.
  EXPECT_EQ(bytes[12] | (bytes[13] << 8), 255);
  // A file that holds a longer text (written elsewhere) reads with the text cut.
  Bytes longer(bytes.begin(), bytes.begin() + 12);
  longer.push_back(0x2C);
  longer.push_back(0x01);  // 300
  longer.insert(longer.end(), 300, 'v');
  longer.insert(longer.end(), bytes.begin() + 14 + 255, bytes.end());
  DemoFile parsed;
  std::string error;
  ASSERT_TRUE(ParseDemoFile(longer.data(), longer.size(), "", &parsed, &error)) << error;
  // The parser keeps 255 characters but skips all 300, which is why the end update after them
  // still reads as 100.
  EXPECT_EQ(parsed.mProductVersion, std::string(255, 'v'));
  EXPECT_EQ(parsed.mEndUpdate, 100);
}

TEST(DemoFileTest, DamagedAndForeignFilesAreRefused) {
  const Bytes good = SerializeDemoFile(SampleFile());
  auto with = [&good](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* mName;
    Bytes mBytes;
    std::string mError;
  };
  // The offset 17 is 12 + 2 + 3, just past the version text, and the marker count follows the
  // 4-byte block length at 21.
  const size_t blockLength = 17, markerCount = 21;
  // Byte 24 is the count's top byte, so 0x40 announces about a billion markers. Byte 16 is the '0'
  // of "1.0", so the damaged file claims "1.1".
  const Case cases[] = {
      {"wrong magic", with(0, 0x79), "Invalid demo file."},
      {"empty file", {}, "Invalid demo file."},
      {"unknown file version", with(4, 3), "Invalid demo file."},
      {"marker block longer than the file", with(blockLength, 0xF0), "Invalid demo file."},
      {"fewer markers than announced", with(markerCount, 2), "Invalid demo file."},
      {"more markers than fit", with(markerCount + 3, 0x40), "Invalid demo file."},
      {"another product's demo", with(16, '1'), "This demo file appears to be for '1.1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    DemoFile parsed;
    std::string error;
    EXPECT_FALSE(ParseDemoFile(c.mBytes.data(), c.mBytes.size(), "1.0", &parsed, &error));
    EXPECT_EQ(error, c.mError);
  }
  // Every cut inside the header is refused (the stream may be empty).
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    SCOPED_TRACE(n);
    DemoFile parsed;
    std::string error;
    EXPECT_FALSE(ParseDemoFile(good.data(), n, "1.0", &parsed, &error));
  }
}

TEST(DemoFileTest, SaveIsAtomicAndLoadReportsAMissingFile) {
  TempDir dir;
  // The "sub" folder does not exist yet, so saving must create it.
  const std::string path = dir.File("sub/demo.dmo");
  std::string error;
  ASSERT_TRUE(SaveDemoFile(path, SampleFile(), &error)) << error;
  DemoFile loaded;
  ASSERT_TRUE(LoadDemoFile(path, "1.0", &loaded, &error)) << error;
  EXPECT_EQ(SerializeDemoFile(loaded), SerializeDemoFile(SampleFile()));

  EXPECT_FALSE(LoadDemoFile(dir.File("none.dmo"), "1.0", &loaded, &error));
  EXPECT_EQ(error, "Demo file not found: " + dir.File("none.dmo"));

  // A write that cannot happen leaves the old file whole.
  ASSERT_EQ(chmod(dir.File("sub").c_str(), 0500), 0);
  DemoFile other = SampleFile();
  other.mEndUpdate = 5;
  bool saved = SaveDemoFile(path, other, &error);
  ASSERT_EQ(chmod(dir.File("sub").c_str(), 0700), 0);
  if (geteuid() != 0) {  // root writes anyway
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(LoadDemoFile(path, "1.0", &loaded, &error)) << error;
    EXPECT_EQ(loaded.mEndUpdate, 100);
  }
}

// [SECTION] Playback controls

TEST(DemoControlsTest, JumpTargetsCountBackFromTheEnd) {
  Demo demo;
  DemoFile file;
  file.mEndUpdate = 20000;
  file.mMarkers = {DemoMarker{"late", 900}, DemoMarker{"early", 300}};
  // The markers are given out of update order on purpose.
  demo.BeginPlayback(file, {});
  // At 10 ms per update, 5 seconds is 500 updates and 120 seconds is 12000.
  EXPECT_EQ(demo.TargetSecondsBeforeEnd(5, 10), 20000 - 500);
  EXPECT_EQ(demo.TargetSecondsBeforeEnd(120, 10), 20000 - 12000);
  struct Case {
    const char* mText;
    int mTarget;
  };
  // A typed time counts back one second more than it says. "1:30" and "90" are 90 s, so the target
  // is the end minus (90 + 1) × 100 = 20000 - 9100, and "0" gives 20000 - 100. Times reaching past
  // the start clamp to 0.
  const Case cases[] = {{"1:30", 20000 - 9100}, {"90", 20000 - 9100}, {"0:1:30", 20000 - 9100},
                        {"0", 20000 - 100},     {"", -1},             {"abc", -1},
                        {"9:00:00", 0},
                        // Only digits count: a partly numeric text is no time either.
                        {"1:3x", -1}, {"abc1", -1}, {"1::30", -1}, {"1:", -1}, {":30", -1},
                        {"-5", -1}, {"+5", -1}, {" 1 : 30 ", 20000 - 9100},
                        // Far too long a time (or number) means the start, never overflow.
                        {"99999999999999999999999", 0}, {"999999:999999:999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mText);
    EXPECT_EQ(demo.TargetForTimeText(c.mText, 10), c.mTarget);
  }
  // The "5" falls beyond the first 500 characters, which leaves only spaces, so there is no time.
  EXPECT_EQ(demo.TargetForTimeText(std::string(500, ' ') + "5", 10), -1)
      << "only the first 500 characters count";
  EXPECT_EQ(demo.TargetForTimeText("90", 0), -1) << "no frame time, no target";
  // NextMarkerAfter returns the first marker strictly after the given update, or -1 when there is
  // none.
  EXPECT_EQ(demo.NextMarkerAfter(0), 300);
  EXPECT_EQ(demo.NextMarkerAfter(300), 900);
  EXPECT_EQ(demo.NextMarkerAfter(900), -1);
  ASSERT_EQ(demo.MarkersAfter(299).size(), 2u);
  EXPECT_EQ(demo.MarkersAfter(299)[0].mName, "early") << "markers come in update order";
  EXPECT_EQ(demo.MarkersAfter(300).size(), 1u) << "a marker at the current update is behind";
  // 366100 updates × 10 ms = 3661 s, which is 01:01:01. 99 updates are 990 ms, which truncates to
  // zero.
  EXPECT_EQ(FormatDemoTime(366100, 10), "01:01:01");
  EXPECT_EQ(FormatDemoTime(99, 10), "00:00:00");
}

TEST(DemoControlsTest, RecordsAreHandedOutWhenDueAndByType) {
  Demo demo;
  DemoRecord key = Command(kDemoKeyDown);
  key.mUpdate = 2;
  DemoRecord read = Command(kDemoRegistryRead);
  read.mUpdate = 2;
  demo.BeginPlayback(DemoFile{}, {key, read});
  EXPECT_EQ(demo.PeekDue(1), nullptr) << "not due before update 2";
  // TakeDue hands out only the front record, and only when its type matches, so the key due first
  // blocks the read.
  EXPECT_EQ(demo.TakeDue(2, kDemoRegistryRead), nullptr) << "the key comes first";
  ASSERT_NE(demo.PeekDue(2), nullptr);
  // Popping the key lets the registry read come out next.
  demo.Pop();
  EXPECT_NE(demo.TakeDue(2, kDemoRegistryRead), nullptr);
  EXPECT_TRUE(demo.IsExhausted());
}

}  // namespace
}  // namespace Kivo::test
