/*
 * Helpers that check parsed source values and report problems through Diagnostics. Load reads and
 * parses the file; the other members each check one value's kind or range, convert it where needed
 * and report any failure at the value's own line. Text converts UTF-8 into Windows-1251, and
 * TextForSource does the opposite for data read back.
 */
#include "game/scene/formats/source_context.h"

#include <cmath>

#include "engine/base/code_page.h"
#include "game/scene/formats/file_io.h"

namespace Kivo {
namespace {

// "an array", "an object", "a string"; "null" stays bare.
std::string WithArticle(const char* kind) {
  // Only the first letter is checked: kinds starting with 'a' or 'o' get "an", the rest get "a".
  const std::string k = kind;
  if (k == "null") return k;
  return (k[0] == 'a' || k[0] == 'o' ? "an " : "a ") + k;
}

}  // namespace

bool SourceContext::Load(SourceValue& root) {
  std::string text, error;
  if (!ReadFileText(mFile, text, error)) {
    mDiags.Error(mFile, 0, "cannot read the file (" + error + ")");
    return false;
  }
  int line = 0;
  if (!ParseSource(text, root, line, error)) {
    Error(line, error);
    return false;
  }
  return true;
}

bool SourceContext::Expect(const SourceValue& v, SourceValue::Kind kind, const std::string& what) {
  if (v.mKind == kind) return true;
  // A throwaway value of the expected kind is built only to get that kind's name, giving messages
  // such as "x must be an array, not a string".
  SourceValue probe;
  probe.mKind = kind;
  Error(v.mLine, what + " must be " + WithArticle(probe.KindName()) + ", not " + WithArticle(v.KindName()));
  return false;
}

bool SourceContext::OnlyMembers(const SourceValue& obj, std::initializer_list<const char*> allowed,
                                const std::string& what) {
  bool ok = true;
  // Every unknown member is reported, not just the first one, and the list of allowed names is
  // repeated in each message.
  for (const SourceMember& m : obj.mMembers) {
    bool known = false;
    for (const char* a : allowed) known = known || m.mKey == a;
    if (!known) {
      std::string list;
      for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
      Error(m.mLine, "unknown member \"" + m.mKey + "\" in " + what + " (expected " + list + ")");
      ok = false;
    }
  }
  return ok;
}

bool SourceContext::Text(const SourceValue& v, const std::string& what, std::string& cp1251) {
  if (!Expect(v, SourceValue::Kind::kString, what)) return false;
  std::string error;
  // kFail makes characters with no Windows-1251 form an error rather than a silent substitute.
  if (!Windows1251().FromUtf8(v.mText, Unconvertible::kFail, &cp1251, &error)) {
    Error(v.mLine, what + ": " + error);
    return false;
  }
  // Scene keys and values are cut at their first zero byte when read, so an embedded zero would
  // shorten the stored text.
  if (cp1251.find('\0') != std::string::npos) {
    Error(v.mLine, what + " contains a zero character, which would end it early");
    return false;
  }
  return true;
}

bool SourceContext::TextOrNumber(const SourceValue& v, const std::string& what, std::string& cp1251) {
  if (v.IsNumber()) {
    // Numbers keep their source text exactly as written, with no code-page conversion.
    cp1251 = v.mText;
    return true;
  }
  return Text(v, what, cp1251);
}

bool SourceContext::Float(const SourceValue& v, const std::string& what, float& out) {
  if (SourceFloat(v, out)) return true;
  Error(v.mLine, what + " must be a number that fits a 32-bit float");
  return false;
}

bool SourceContext::Int32(const SourceValue& v, const std::string& what, int32_t& out) {
  if (v.mKind != SourceValue::Kind::kInteger || v.mInteger < INT32_MIN || v.mInteger > INT32_MAX) {
    Error(v.mLine, what + " must be a whole number between -2147483648 and 2147483647");
    return false;
  }
  out = static_cast<int32_t>(v.mInteger);
  return true;
}

bool SourceContext::Floats(const SourceValue& v, size_t count, const std::string& what, float* out) {
  if (!Expect(v, SourceValue::Kind::kArray, what)) return false;
  if (v.mItems.size() != count) {
    Error(v.mLine, what + " must hold " + std::to_string(count) + " numbers, not " +
                       std::to_string(v.mItems.size()));
    return false;
  }
  bool ok = true;
  // Float runs before `&& ok`, so every item is checked and every bad one reported, even after an
  // earlier failure.
  for (size_t i = 0; i < count; ++i) ok = Float(v.mItems[i], what, out[i]) && ok;
  return ok;
}

bool TextForSource(const std::string& cp1251, const std::string& file, const std::string& where,
                   Diagnostics& diags, std::string& utf8) {
  std::string error;
  if (Windows1251().ToUtf8(cp1251, Unconvertible::kFail, &utf8, &error)) return true;
  diags.Error(file, 0, where + ": " + error);
  return false;
}

}  // namespace Kivo
