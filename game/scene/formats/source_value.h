// SourceValue: a parsed JSON source file (comments allowed) that keeps what the content
// sources need and plain JSON libraries drop: the line of every value and member, the
// order of object members, and duplicate member keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kivo {

struct SourceMember;

struct SourceValue {
  enum class Kind { kNull, kBool, kInteger, kFloat, kString, kArray, kObject };
  Kind mKind = Kind::kNull;
  int mLine = 0;          // 1-based line where the value ends (its first line for containers)
  bool mBool = false;
  int64_t mInteger = 0;   // kInteger (unsigned values above INT64_MAX become kFloat)
  double mFloat = 0;      // kFloat
  std::string mText;      // kString: UTF-8 text; numbers: the text as written
  std::vector<SourceValue> mItems;     // kArray
  std::vector<SourceMember> mMembers;  // kObject, file order, duplicates kept

  bool IsNumber() const { return mKind == Kind::kInteger || mKind == Kind::kFloat; }
  // The first member named `key`, or null.
  const SourceValue* Find(std::string_view key) const;
  // "string", "number", ... for messages.
  const char* KindName() const;
};

struct SourceMember {
  std::string mKey;
  int mLine = 0;
  SourceValue mValue;
};

// Parses JSON with // and /* */ comments. On failure returns false with the line of the
// fault and a message. Nesting deeper than 200 levels is refused.
bool ParseSource(std::string_view text, SourceValue& out, int& errorLine, std::string& error);

// Appends `utf8` as a JSON string literal (quotes, escapes for control characters,
// quote and backslash; other bytes copied).
void AppendJsonString(std::string& out, std::string_view utf8);

// Shortest decimal text that reads back to exactly `value` as float32 through
// SourceFloat; non-finite values become a string "0x7FC00000" of their bits.
std::string FloatSourceText(float value);
// Reads a float32 written by FloatSourceText (or any JSON number); false for other kinds
// or text that is not a float.
bool SourceFloat(const SourceValue& v, float& out);

}  // namespace Kivo
