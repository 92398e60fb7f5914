// Diagnostics: the errors and warnings of a compile, decompile or check, each tied to a
// file and, where known, a line. Printed as "file:line: error: message" or
// "file:line: warning: message" ("file: ..." when there is no line).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Kivo {

struct Diagnostic {
  std::string mFile;
  int mLine = 0;  // 0 = no line
  bool mWarning = false;
  std::string mMessage;
  std::string Format() const;
};

class Diagnostics {
 public:
  void Error(const std::string& file, int line, const std::string& message) {
    mItems.push_back({file, line, false, message});
    ++mErrorCount;
  }
  void Warning(const std::string& file, int line, const std::string& message) {
    mItems.push_back({file, line, true, message});
  }
  bool HasErrors() const { return mErrorCount > 0; }
  int ErrorCount() const { return mErrorCount; }
  const std::vector<Diagnostic>& Items() const { return mItems; }
  // Every item, one line each, in the order reported.
  void Print(FILE* out) const;

 private:
  std::vector<Diagnostic> mItems;
  int mErrorCount = 0;
};

}  // namespace Kivo
