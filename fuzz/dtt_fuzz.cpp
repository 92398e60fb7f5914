// Fuzzes the data.dtt reader: any input either fails with a message or reads into a
// table that the writer stores and the reader gets back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "game/scene/formats/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::TextTable table;
  std::string error;
  if (!Kivo::ReadTextTable(std::span<const uint8_t>(data, size), table, error)) {
    if (error.empty()) abort();
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!Kivo::WriteTextTable(table, bytes, error)) abort();
  Kivo::TextTable back;
  if (!Kivo::ReadTextTable(bytes, back, error) || back.mEntries != table.mEntries) abort();
  return 0;
}
