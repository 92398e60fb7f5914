// Hand assembly of data.dtm files byte by byte, independent of the writer under test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kivo::test {

struct RawRecord {
  std::string mName;
  float mQuad[8] = {};
  uint32_t mType = 0;
  std::vector<std::pair<std::string, std::string>> mProps;
  std::vector<RawRecord> mChildren;
  // Overrides of the stored counts (-1 = the real number), to build lying headers.
  int mPropCountOverride = -1;
  int mChildCountOverride = -1;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutF32(std::vector<uint8_t>& out, float v);
void PutName(std::vector<uint8_t>& out, const std::string& name, size_t field = 24);
void PutRecord(std::vector<uint8_t>& out, const RawRecord& r);

// A whole file: header, directory, the scene blocks, then an image table block whose
// rows hold `rowProps` properties each (every row must have the same count).
std::vector<uint8_t> BuildDtm(const std::vector<std::pair<std::string, RawRecord>>& scenes,
                              const std::vector<std::vector<std::pair<std::string, std::string>>>& rows);

}  // namespace Kivo::test
