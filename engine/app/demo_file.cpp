/*
 * Reads and writes the demo format described in the header. DemoStreamWriter packs records into a
 * bit Buffer with 4-bit update deltas, and ReadDemoStream unpacks a whole stream back into records
 * with absolute update counts. ParseDemoFile and SerializeDemoFile convert between a DemoFile and
 * the little-endian header followed by the stream. LoadDemoFile and SaveDemoFile wrap these with
 * file reading and atomic writing. Every read goes through BitReader or HeaderReader, whose length
 * checks turn short or inconsistent input into a false return rather than a read past the data.
 */
#include "engine/app/demo_file.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "engine/base/atomic_file.h"

namespace Kivo {

namespace {

// The message for every structural refusal in this file; only the product-version and file-open
// failures use other texts.
constexpr char kInvalidDemo[] = "Invalid demo file.";

// Bounds-checked reads over a bit buffer: every read first checks that its bits are
// there, so a cut stream is noticed instead of read as zeros.
class BitReader {
 public:
  // The total is fixed from the byte count, so Remaining includes the zero padding of the last
  // byte.
  explicit BitReader(const std::vector<uint8_t>& bytes) : mTotalBits(bytes.size() * 8ull) {
    mBits.SetData(bytes);
  }
  uint64_t Remaining() const { return mTotalBits - mBits.ReadBitPos(); }
  bool Bits(int n, bool signExtend, int* out) {
    if (Remaining() < static_cast<uint64_t>(n)) return false;
    *out = mBits.ReadBits(n, signExtend);
    return true;
  }
  bool Long(int32_t* out) {
    if (Remaining() < 32) return false;
    *out = mBits.ReadLong();
    return true;
  }
  bool Byte(int* out) {
    if (Remaining() < 8) return false;
    *out = mBits.ReadByte();
    return true;
  }
  bool Bytes(uint64_t n, std::vector<uint8_t>* out) {
    // Whole bytes only: with 20 bits left, Remaining()/8 is 2, so a 3-byte read is refused before
    // mBytes is resized.
    if (n > Remaining() / 8) return false;
    out->resize(static_cast<size_t>(n));
    if (n > 0) mBits.ReadBytes(out->data(), static_cast<size_t>(n));
    return true;
  }

 private:
  Buffer mBits;
  uint64_t mTotalBits;
};

// Reads the payload of a command record of `type`; false when the stream is cut.
bool ReadCommandPayload(BitReader& in, int type, DemoRecord* record) {
  int v = 0;
  switch (type) {
    case kDemoMouseAbsolute:
      // Signed on reading: a captured drag may leave the window (x < 0); values written
      // by the application for its screen stay far below 2048.
      return in.Bits(12, true, &record->mX) && in.Bits(12, true, &record->mY);
    case kDemoActivation:
      if (!in.Bits(1, false, &v)) return false;
      record->mFlag = v != 0;
      return true;
    case kDemoMinimized:
      if (!in.Byte(&v)) return false;
      record->mFlag = v != 0;
      return true;
    case kDemoKeyDown:
    case kDemoKeyUp:
      return in.Bits(8, false, &record->mValue);
    case kDemoChar:
      if (!in.Bits(1, false, &v)) return false;
      record->mFlag = v != 0;
      // The wide bit chooses the width: a wide character reads 16 value bits, a narrow one 8.
      return in.Bits(record->mFlag ? 16 : 8, false, &record->mValue);
    case kDemoRegistryRead: {
      if (!in.Bits(1, false, &v)) return false;
      record->mFlag = v != 0;
      if (!record->mFlag) return true;
      int32_t valueType = 0;
      int32_t length = 0;
      // A negative length is refused here; a positive one is then bounded by Bytes against the
      // bits left, so a huge announced length fails instead of allocating.
      if (!in.Long(&valueType) || !in.Long(&length) || length < 0) return false;
      record->mValue = valueType;
      return in.Bytes(static_cast<uint64_t>(length), &record->mBytes);
    }
    case kDemoHttpResult: {
      int32_t id = 0;
      int result = 0;
      int low = 0;
      int high = 0;
      if (!in.Long(&id) || !in.Byte(&result)) return false;
      if (!in.Byte(&low) || !in.Byte(&high)) return false;
      record->mValue = id;
      record->mValue2 = result;
      // The string length is a signed short: below 0 means empty, as in Buffer.
      int16_t length = static_cast<int16_t>(low | (high << 8));
      // Example: low 0x10 and high 0x01 give 272 content bytes; with high 0xFF the short is
      // negative and the content is empty, reading nothing more.
      return in.Bytes(length > 0 ? static_cast<uint64_t>(length) : 0, &record->mBytes);
    }
    case kDemoPassThrough: {
      int32_t length = 0;
      if (!in.Long(&length) || length < 0) return false;
      return in.Bytes(static_cast<uint64_t>(length), &record->mBytes);
    }
    case kDemoMouseWheel:
      // Signed 8 bits: a written -1 step comes back as -1.
      return in.Bits(8, true, &record->mValue);
    case kDemoDisplayInit:
      if (!in.Byte(&v)) return false;
      record->mFlag = v != 0;
      return in.Byte(&record->mValue);
    default:
      return true;  // no payload (close, enter, leave, loading, filler, unknown)
  }
}

// Little-endian reads over the file header; each returns false past the end.
struct HeaderReader {
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
  // Each read advances mPos only after its length check, so mPos never exceeds mSize and this
  // cannot wrap.
  size_t Left() const { return mSize - mPos; }
  bool U32(uint32_t* out) {
    if (Left() < 4) return false;
    *out = static_cast<uint32_t>(mData[mPos]) | (static_cast<uint32_t>(mData[mPos + 1]) << 8) |
           (static_cast<uint32_t>(mData[mPos + 2]) << 16) |
           (static_cast<uint32_t>(mData[mPos + 3]) << 24);
    mPos += 4;
    return true;
  }
  bool U16(uint16_t* out) {
    if (Left() < 2) return false;
    *out = static_cast<uint16_t>(mData[mPos] | (mData[mPos + 1] << 8));
    mPos += 2;
    return true;
  }
  bool Text(size_t n, std::string* out) {
    if (Left() < n) return false;
    out->assign(reinterpret_cast<const char*>(mData + mPos), n);
    mPos += n;
    return true;
  }
};

// Least significant byte first, matching HeaderReader::U32.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// [SECTION] Stream

void DemoStreamWriter::Write(int updateCount, const DemoRecord& record) {
  assert(updateCount >= mLastUpdate &&
         "Demo records must be written in update order: record before the next update.");
  // Without the assert, an out-of-order update is clamped to delta 0, so the record lands at the
  // last update and later deltas stay consistent.
  if (updateCount < mLastUpdate) updateCount = mLastUpdate;
  // Example: a gap of 40 writes two fillers (15 each) and then the record with delta 10. Each
  // filler is 10 bits: delta 15, command bit 0, type 31.
  while (updateCount - mLastUpdate > 15) {
    mBits.WriteBits(15, 4);
    mBits.WriteBits(0, 1);
    mBits.WriteBits(kDemoTimeFiller, 5);
    mLastUpdate += 15;
  }
  mBits.WriteBits(static_cast<uint32_t>(updateCount - mLastUpdate), 4);
  mLastUpdate = updateCount;
  // Fillers are not counted; only the records passed in are.
  mRecordCount++;

  switch (record.mKind) {
    case DemoRecord::Kind::kMouseMove:
      mBits.WriteBits(1, 1);
      mBits.WriteBits(0, 1);
      // Read back as signed 6-bit values, so dx and dy in -32..31 come back unchanged.
      mBits.WriteBits(static_cast<uint32_t>(record.mX), 6);
      mBits.WriteBits(static_cast<uint32_t>(record.mY), 6);
      return;
    case DemoRecord::Kind::kMouseButton:
      mBits.WriteBits(1, 1);
      mBits.WriteBits(1, 1);
      mBits.WriteBits(record.mDown ? 1 : 0, 1);
      mBits.WriteBits(static_cast<uint32_t>(record.mClicks), 3);
      return;
    case DemoRecord::Kind::kCommand:
      break;
  }
  // The payload written below must match ReadCommandPayload case for case, or every later record
  // in the stream is misread.
  mBits.WriteBits(0, 1);
  mBits.WriteBits(static_cast<uint32_t>(record.mType), 5);
  switch (record.mType) {
    case kDemoMouseAbsolute:
      mBits.WriteBits(static_cast<uint32_t>(record.mX), 12);
      mBits.WriteBits(static_cast<uint32_t>(record.mY), 12);
      break;
    case kDemoActivation:
      mBits.WriteBits(record.mFlag ? 1 : 0, 1);
      break;
    case kDemoMinimized:
      // A whole byte here, read back with Byte, unlike the 1-bit activation flag.
      mBits.WriteBoolean(record.mFlag);
      break;
    case kDemoKeyDown:
    case kDemoKeyUp:
      mBits.WriteBits(static_cast<uint32_t>(record.mValue), 8);
      break;
    case kDemoChar:
      mBits.WriteBits(record.mFlag ? 1 : 0, 1);
      mBits.WriteBits(static_cast<uint32_t>(record.mValue), record.mFlag ? 16 : 8);
      break;
    case kDemoRegistryRead:
      mBits.WriteBits(record.mFlag ? 1 : 0, 1);
      if (record.mFlag) {
        mBits.WriteLong(record.mValue);
        mBits.WriteLong(static_cast<int32_t>(record.mBytes.size()));
        mBits.WriteBytes(record.mBytes.data(), record.mBytes.size());
      }
      break;
    case kDemoHttpResult: {
      mBits.WriteLong(record.mValue);
      mBits.WriteByte(static_cast<uint8_t>(record.mValue2));
      // Content is capped at 0x7FFF bytes so its length fits the signed short the reader decodes;
      // longer content is cut, not refused.
      size_t n = record.mBytes.size() > 0x7FFF ? 0x7FFF : record.mBytes.size();
      mBits.WriteShort(static_cast<int16_t>(n));
      mBits.WriteBytes(record.mBytes.data(), n);
      break;
    }
    case kDemoPassThrough:
      mBits.WriteLong(static_cast<int32_t>(record.mBytes.size()));
      mBits.WriteBytes(record.mBytes.data(), record.mBytes.size());
      break;
    case kDemoMouseWheel:
      mBits.WriteBits(static_cast<uint32_t>(record.mValue), 8);
      break;
    case kDemoDisplayInit:
      mBits.WriteBoolean(record.mFlag);
      mBits.WriteByte(static_cast<uint8_t>(record.mValue));
      break;
    default:
      break;
  }
}

std::vector<uint8_t> DemoStreamWriter::GetBytes() const {
  const uint8_t* data = mBits.GetDataPtr();
  // A writer that wrote nothing may have no buffer; the stream is then empty.
  if (data == nullptr) return {};
  return std::vector<uint8_t>(data, data + mBits.GetDataLen());
}

bool ReadDemoStream(const std::vector<uint8_t>& stream, std::vector<DemoRecord>* records,
                    std::string* error) {
  BitReader in(stream);
  std::vector<DemoRecord> out;
  int update = 0;
  // The smallest record is 10 bits; fewer left are the last byte's padding.
  while (in.Remaining() >= 10) {
    int delta = 0;
    int mouse = 0;
    // These reads cannot fail: the loop condition guarantees 10 bits, enough for the delta, the
    // mouse bit and then either the kind bit or the 5-bit type.
    in.Bits(4, false, &delta);
    in.Bits(1, false, &mouse);
    update += delta;
    DemoRecord record;
    record.mUpdate = update;
    bool complete = true;
    if (mouse != 0) {
      int kind = 0;
      in.Bits(1, false, &kind);
      if (kind == 0) {
        record.mKind = DemoRecord::Kind::kMouseMove;
        // Sign-extended, so a relative move comes back in -32..31.
        complete = in.Bits(6, true, &record.mX) && in.Bits(6, true, &record.mY);
      } else {
        int down = 0;
        record.mKind = DemoRecord::Kind::kMouseButton;
        // The 3-bit signed count spans -4..3, which holds the click values 1, 2, -1, -2 and 3.
        complete = in.Bits(1, false, &down) && in.Bits(3, true, &record.mClicks);
        record.mDown = down != 0;
      }
    } else {
      record.mKind = DemoRecord::Kind::kCommand;
      in.Bits(5, false, &record.mType);
      complete = ReadCommandPayload(in, record.mType, &record);
    }
    if (!complete) {
      if (error) *error = kInvalidDemo;
      return false;
    }
    // A filler's delta was already added to `update`; the filler itself is not returned.
    if (record.mKind == DemoRecord::Kind::kCommand && record.mType == kDemoTimeFiller) continue;
    out.push_back(std::move(record));
  }
  // What is left must be the writer's padding: fewer than 8 bits, all zero. Anything
  // else is the start of a record whose end was cut off.
  int leftover = 0;
  int bits = static_cast<int>(in.Remaining());
  // Example: 3 bits of padding must read as 0. Eight or nine bits left cannot be padding, and
  // fewer than 10 cannot hold a record, so they are a cut record.
  if (bits >= 8 || (bits > 0 && in.Bits(bits, false, &leftover) && leftover != 0)) {
    if (error) *error = kInvalidDemo;
    return false;
  }
  *records = std::move(out);
  return true;
}

// [SECTION] File

bool ParseDemoFile(const uint8_t* data, size_t size, const std::string& productVersion,
                   DemoFile* file, std::string* error) {
  HeaderReader in{data, size};
  DemoFile parsed;
  uint32_t magic = 0;
  uint16_t textLength = 0;
  auto invalid = [error]() {
    if (error) *error = kInvalidDemo;
    return false;
  };
  // A null pointer is refused like a wrong magic.
  if (data == nullptr || !in.U32(&magic) || magic != kDemoMagic) return invalid();
  if (!in.U32(&parsed.mVersion) || !in.U32(&parsed.mSeed) || !in.U16(&textLength) ||
      !in.Text(textLength, &parsed.mProductVersion))
    return invalid();
  // Cut to the bound SerializeDemoFile writes, before it is compared below.
  if (parsed.mProductVersion.size() > kDemoMaxVersionText)
    parsed.mProductVersion.resize(kDemoMaxVersionText);
  // Checked before the format version, so a file from another product reports its own version text
  // even when its format version is unknown.
  if (!productVersion.empty() && parsed.mProductVersion != productVersion) {
    if (error) *error = "This demo file appears to be for '" + parsed.mProductVersion + "'";
    return false;
  }
  if (parsed.mVersion < 1 || parsed.mVersion > kDemoVersion) return invalid();

  if (parsed.mVersion > 1) {
    uint32_t blockLength = 0;
    // The block must fit in the bytes left, so the sub-reader stays inside data + size.
    if (!in.U32(&blockLength) || blockLength > in.Left()) return invalid();
    HeaderReader block{data + in.mPos, blockLength};
    // The outer reader skips the whole block, so bytes in it that the markers do not use are
    // ignored and the end update count follows the block.
    in.mPos += blockLength;
    uint32_t count = 0;
    if (!block.U32(&count)) return invalid();
    // Each marker takes at least 6 bytes: a count larger than that allows is refused
    // before anything is reserved.
    if (count > block.Left() / 6) return invalid();
    for (uint32_t i = 0; i < count; ++i) {
      DemoMarker marker;
      uint16_t nameLength = 0;
      uint32_t update = 0;
      if (!block.U16(&nameLength) || !block.Text(nameLength, &marker.mName) ||
          !block.U32(&update))
        return invalid();
      // Stored as unsigned 32 bits; values above INT32_MAX come back negative.
      marker.mUpdate = static_cast<int32_t>(update);
      parsed.mMarkers.push_back(std::move(marker));
    }
  }
  uint32_t endUpdate = 0;
  // An end update count with its top bit set is refused.
  if (!in.U32(&endUpdate) || static_cast<int32_t>(endUpdate) < 0) return invalid();
  parsed.mEndUpdate = static_cast<int32_t>(endUpdate);
  // The stream is the rest of the file and is not checked here; ReadDemoStream checks it when it
  // is read.
  parsed.mStream.assign(data + in.mPos, data + size);
  *file = std::move(parsed);
  return true;
}

std::vector<uint8_t> SerializeDemoFile(const DemoFile& file) {
  std::vector<uint8_t> out;
  PutU32(out, kDemoMagic);
  PutU32(out, file.mVersion);
  PutU32(out, file.mSeed);
  // Cut to the same bound the parser applies, so the 16-bit length always fits.
  std::string text = file.mProductVersion.substr(0, kDemoMaxVersionText);
  PutU16(out, static_cast<uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  // A version-1 file gets no marker block, so its markers are not written.
  if (file.mVersion > 1) {
    std::vector<uint8_t> block;
    PutU32(block, static_cast<uint32_t>(file.mMarkers.size()));
    for (const DemoMarker& marker : file.mMarkers) {
      // Names are cut to 0x7FFF bytes so the 16-bit length holds them.
      std::string name = marker.mName.substr(0, 0x7FFF);
      PutU16(block, static_cast<uint16_t>(name.size()));
      block.insert(block.end(), name.begin(), name.end());
      PutU32(block, static_cast<uint32_t>(marker.mUpdate));
    }
    // The block is built first so its byte length can go before it; the parser skips the block by
    // that length.
    PutU32(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  PutU32(out, static_cast<uint32_t>(file.mEndUpdate));
  out.insert(out.end(), file.mStream.begin(), file.mStream.end());
  return out;
}

bool LoadDemoFile(const std::string& path, const std::string& productVersion, DemoFile* file,
                  std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    if (error) *error = "Demo file not found: " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  // Reads 64 KiB at a time until fread returns 0, at end of file or on an error; ferror then tells
  // the two apart.
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  bool readError = ferror(f) != 0;
  fclose(f);
  if (readError) {
    // A read error reports the same text as a missing file.
    if (error) *error = "Demo file not found: " + path;
    return false;
  }
  return ParseDemoFile(bytes.data(), bytes.size(), productVersion, file, error);
}

bool SaveDemoFile(const std::string& path, const DemoFile& file, std::string* error) {
  std::vector<uint8_t> bytes = SerializeDemoFile(file);
  AtomicWriteOptions options;
  // A demo path whose folder does not exist yet can still be written.
  options.mCreateFolders = true;
  return WriteFileAtomic(path, bytes.data(), bytes.size(), options, error);
}

}  // namespace Kivo
