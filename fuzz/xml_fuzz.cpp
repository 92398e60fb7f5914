// Parses arbitrary bytes with the XML parser until the end or an error. The first
// byte's low bit switches comments on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/resources/xml/xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Kivo::XMLParser parser;
  parser.SetAllowComments(data[0] & 1);
  parser.OpenBuffer("fuzz.xml", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  Kivo::XmlNode node;
  int count = 0;
  while (parser.ReadNextNode(&node)) {
    if (node.attributes.size() != node.attributeOrder.size()) abort();
    if (++count > 1000000) abort();  // every node consumes input: this cannot loop
  }
  if (parser.HasFailed() && parser.GetErrorText().empty()) abort();
  return 0;
}
