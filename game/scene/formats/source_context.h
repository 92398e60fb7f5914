// SourceContext: typed access to a parsed source file that reports every mismatch as
// "file:line: error: ..." into a Diagnostics. Strings come back in the game's code page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/source_value.h"

namespace Kivo {

class SourceContext {
 public:
  SourceContext(std::string file, Diagnostics& diags) : mFile(std::move(file)), mDiags(diags) {}

  const std::string& File() const { return mFile; }
  void Error(int line, const std::string& message) { mDiags.Error(mFile, line, message); }
  void Warning(int line, const std::string& message) { mDiags.Warning(mFile, line, message); }

  // Reads and parses the file; false (reported) when it cannot be read or parsed.
  bool Load(SourceValue& root);

  bool Expect(const SourceValue& v, SourceValue::Kind kind, const std::string& what);
  // Reports members of `obj` whose key is not in `allowed`; false when there were any.
  bool OnlyMembers(const SourceValue& obj, std::initializer_list<const char*> allowed,
                   const std::string& what);
  // A JSON string converted to the game's code page.
  bool Text(const SourceValue& v, const std::string& what, std::string& cp1251);
  // A string, or a number kept as written, converted to the game's code page.
  bool TextOrNumber(const SourceValue& v, const std::string& what, std::string& cp1251);
  bool Float(const SourceValue& v, const std::string& what, float& out);
  bool Int32(const SourceValue& v, const std::string& what, int32_t& out);
  // An array of exactly `count` numbers.
  bool Floats(const SourceValue& v, size_t count, const std::string& what, float* out);

 private:
  std::string mFile;
  Diagnostics& mDiags;
};

// Game code-page bytes to UTF-8 for a source file being written; on failure reports
// "<where>: byte 0x98 has no character ..." against `file` and returns false.
bool TextForSource(const std::string& cp1251, const std::string& file, const std::string& where,
                   Diagnostics& diags, std::string& utf8);

}  // namespace Kivo
