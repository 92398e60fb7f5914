/*
 * Formats each diagnostic as the file, ":line" when mLine is positive, a severity tag and the
 * message, then prints them in order.
 */
#include "engine/base/diagnostics.h"

namespace Kivo {

std::string Diagnostic::Format() const {
  std::string s = mFile;
  if (mLine > 0) s += ":" + std::to_string(mLine);
  s += mWarning ? ": warning: " : ": error: ";
  s += mMessage;
  return s;
}

void Diagnostics::Print(FILE* out) const {
  for (const Diagnostic& d : mItems) fprintf(out, "%s\n", d.Format().c_str());
}

}  // namespace Kivo
