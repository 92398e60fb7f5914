// Fuzzes the HTTP response reader: any bytes, fed whole or split at a point the input
// chooses, end in one state with the same body, and never outgrow the limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/net/http_response_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxLine = 256;
  constexpr size_t kMaxBody = 4096;
  if (size == 0) return 0;
  const size_t split = data[0] % size;
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;
  Kivo::HttpResponseParser whole(kMaxLine, kMaxBody), pieces(kMaxLine, kMaxBody);
  whole.Feed(bytes, length);
  pieces.Feed(bytes, split < length ? split : length);
  if (split < length) pieces.Feed(bytes + split, length - split);
  whole.FinishAtClose();
  pieces.FinishAtClose();
  if (whole.GetState() != pieces.GetState() || whole.GetBody() != pieces.GetBody()) abort();
  if (whole.GetBody().size() > kMaxBody) abort();
  if (whole.IsMalformed() == whole.GetError().empty()) abort();
  return 0;
}
