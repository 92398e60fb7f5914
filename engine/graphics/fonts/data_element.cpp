/*
 * Tells literal tokens from define names, and deep-copies lists by cloning each child in order.
 */
#include "engine/graphics/fonts/data_element.h"

namespace Kivo {

bool SingleDataElement::IsLiteral() const {
  // An empty token counts as a literal, so it is never looked up as a define.
  if (mString.empty()) return true;
  char c = mString[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '\'' || c == '"';
}

std::unique_ptr<DataElement> ListDataElement::Clone() const {
  auto copy = std::make_unique<ListDataElement>();
  copy->mElements.reserve(mElements.size());
  for (const auto& e : mElements) copy->mElements.push_back(e->Clone());
  return copy;
}

}  // namespace Kivo
