// Settings-file parser: any text either parses or is rejected with a message; a
// parsed store serialises to text that parses back to the same serialisation.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::RegistryStore store("/nonexistent/kivo-fuzz/user.reg", "SOFTWARE\\Fuzz");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!store.Parse(text)) return 0;
  const std::string once = store.Serialize();
  Kivo::RegistryStore again("/nonexistent/kivo-fuzz/user.reg", "SOFTWARE\\Fuzz");
  if (!again.Parse(once) || again.Serialize() != once) abort();
  return 0;
}
