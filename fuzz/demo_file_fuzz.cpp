// Reads fuzzed bytes as a demo file and, on its own, as a record stream. Whatever reads
// must write back to records that read the same (the writer and reader agree).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/demo_file.h"

namespace {

// Every field the stream carries is compared, update number included, so a round trip that drops
// or changes any one of them fails.
bool SameRecord(const Kivo::DemoRecord& a, const Kivo::DemoRecord& b) {
  return a.mUpdate == b.mUpdate && a.mKind == b.mKind && a.mType == b.mType && a.mX == b.mX &&
         a.mY == b.mY && a.mDown == b.mDown && a.mClicks == b.mClicks && a.mFlag == b.mFlag &&
         a.mValue == b.mValue && a.mValue2 == b.mValue2 && a.mBytes == b.mBytes;
}

// A stream that fails to read must leave a message. One that reads is written again record by
// record with each record's own update number, and reading that back must give the same count and
// fields.
void CheckStream(const std::vector<uint8_t>& stream) {
  std::vector<Kivo::DemoRecord> records;
  std::string error;
  if (!Kivo::ReadDemoStream(stream, &records, &error)) {
    if (error.empty()) abort();
    return;
  }
  Kivo::DemoStreamWriter writer;
  for (const Kivo::DemoRecord& record : records) writer.Write(record.mUpdate, record);
  std::vector<Kivo::DemoRecord> again;
  // Bytes written from records the reader accepted must always read back.
  if (!Kivo::ReadDemoStream(writer.GetBytes(), &again, &error)) abort();
  if (again.size() != records.size()) abort();
  for (size_t i = 0; i < records.size(); ++i)
    if (!SameRecord(records[i], again[i])) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::DemoFile file;
  std::string error;
  if (Kivo::ParseDemoFile(data, size, "", &file, &error)) {
    std::vector<uint8_t> bytes = Kivo::SerializeDemoFile(file);
    Kivo::DemoFile again;
    if (!Kivo::ParseDemoFile(bytes.data(), bytes.size(), "", &again, &error)) abort();
    // The file round trip must keep the seed, the end update, the raw stream bytes and the number
    // of markers; the markers' contents are only counted.
    if (again.mSeed != file.mSeed || again.mEndUpdate != file.mEndUpdate ||
        again.mStream != file.mStream || again.mMarkers.size() != file.mMarkers.size())
      abort();
    // The stream inside an accepted file is also checked on its own.
    CheckStream(file.mStream);
  } else if (error.empty()) {
    abort();
  }
  // The whole input is always tried as a bare stream too, so the stream reader also sees inputs
  // that have no file header.
  CheckStream(std::vector<uint8_t>(data, data + size));
  return 0;
}
