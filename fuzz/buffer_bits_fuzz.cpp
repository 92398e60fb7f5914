// Runs a byte-coded sequence of Buffer reads (and a few writes) over fuzzed data.
// Input: first byte = number of operation bytes, then the operations, then the data.
#include <cstdint>
#include <cstdlib>

#include "engine/resources/pak/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t opCount = data[0];
  if (opCount > size - 1) opCount = size - 1;
  const uint8_t* ops = data + 1;
  Kivo::Buffer b;
  b.SetData(ops + opCount, size - 1 - opCount);
  uint8_t scratch[64];
  for (size_t i = 0; i < opCount; ++i) {
    uint8_t op = ops[i];
    switch (op & 7) {
      case 0: b.ReadBits(op >> 3, (op & 8) != 0); break;
      case 1: b.ReadByte(); break;
      case 2: b.ReadShort(); break;
      case 3: b.ReadLong(); break;
      case 4: b.ReadString(); break;
      case 5: b.ReadBytes(scratch, op >> 3); break;
      case 6: b.WriteBits(op, op >> 3); break;
      case 7: b.Rewind(); break;
    }
  }
  if (b.GetDataLen() > 0 && b.GetDataPtr() == nullptr) abort();
  // Whatever was written must read back bit for bit.
  Kivo::Buffer w;
  for (size_t i = 0; i < opCount; ++i) w.WriteBits(ops[i], ops[i] >> 3);
  for (size_t i = 0; i < opCount; ++i) {
    int n = ops[i] >> 3;
    uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
    if ((static_cast<uint32_t>(w.ReadBits(n, false)) & mask) != (ops[i] & mask)) abort();
  }
  return 0;
}
