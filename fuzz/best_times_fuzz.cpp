// Fuzzes the data.dat reader: any input parses to size ÷ 32 records (up to the limit)
// with terminated names; a clean file writes back byte for byte, and anything written
// back reads again unchanged and clean.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "game/persistence/best_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::ParsedBestTimes parsed = Kivo::ParseBestTimesFile(std::span<const uint8_t>(data, size));
  size_t whole = size / Kivo::kBestTimeRecordSize;
  if (parsed.records.size() != (whole < Kivo::kMaxBestTimes ? whole : Kivo::kMaxBestTimes))
    abort();
  if (parsed.damaged == parsed.problems.empty()) abort();
  for (const Kivo::BestTimeRecord& r : parsed.records) {
    if (std::memchr(r.name, 0, sizeof r.name) == nullptr) abort();
  }
  std::vector<uint8_t> bytes = Kivo::SerializeBestTimesFile(parsed.records);
  if (!parsed.damaged &&
      (bytes.size() != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0)))
    abort();
  Kivo::ParsedBestTimes back = Kivo::ParseBestTimesFile(bytes);
  if (back.damaged || back.records.size() != parsed.records.size()) abort();
  if (Kivo::SerializeBestTimesFile(back.records) != bytes) abort();
  return 0;
}
