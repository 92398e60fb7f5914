/*
 * Reads font descriptor text, splits it into statements, turns each statement into a tree of data
 * elements and passes it to ExecuteCommand; it also converts elements to ints, doubles, strings
 * and characters. LoadDescriptorText drops comments and carriage returns, splits on unquoted
 * semicolons and records each statement's first line so Error can quote it. ParseStatement builds
 * the element tree, Dereference swaps define names for clones of their values, and the Get helpers
 * read the results. Only the first error message is kept, and each failing step returns false so
 * the load stops.
 */
#include "engine/graphics/fonts/desc_parser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Kivo {

namespace {

// Nesting deeper than this is refused so that a hostile descriptor cannot exhaust the
// stack in the recursive copy and free of element trees.
constexpr size_t kMaxListDepth = 64;
// Elements one statement may produce by expanding defines; guards against definitions
// that double in size at every level.
constexpr size_t kMaxExpandedElements = 1u << 16;

// A token counts as one element and a list counts as one plus its contents, e.g. (A (B C)) counts
// 5.
size_t CountElements(const DataElement* e) {
  if (!e->IsList()) return 1;
  size_t n = 1;
  for (const auto& c : static_cast<const ListDataElement*>(e)->mElements)
    n += CountElements(c.get());
  return n;
}

}  // namespace

// Define names are stored and looked up through this, so name lookup ignores letter case; each
// byte goes to toupper as unsigned char.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

DescParser::~DescParser() = default;

// Later calls keep the first message and only return false. Line and statement text are added only
// while LoadDescriptorText is running a statement and mCurrentLine is set.
bool DescParser::Error(const std::string& message) {
  if (mHadError) return false;
  mHadError = true;
  mErrorText = mErrorPrefix + message;
  if (mCurrentLine > 0)
    mErrorText += " on Line " + std::to_string(mCurrentLine) + ":\r\n\r\n" + mCurrentStatement;
  return false;
}

DataElement* DescParser::FindDefine(const std::string& name) {
  auto it = mDefines.find(UpperCase(name));
  return it == mDefines.end() ? nullptr : it->second.get();
}

void DescParser::SetDefine(const std::string& name, std::unique_ptr<DataElement> value) {
  // Replaces any earlier value stored under the same name, regardless of case.
  mDefines[UpperCase(name)] = std::move(value);
}

bool DescParser::LoadDescriptorText(const std::string& bytes) {
  std::string statement;
  int line = 1, statementLine = 0;
  bool atLineStart = true, inSingle = false, inDouble = false;
  // A statement made only of blanks, newlines and commas is skipped. A statement whose first
  // element is a list has no command name.
  auto run = [&]() -> bool {
    bool blank = statement.find_first_not_of(" \t\n,") == std::string::npos;
    if (!blank) {
      mCurrentLine = statementLine;
      mCurrentStatement = statement;
      ListDataElement params;
      bool ok = ParseStatement(statement, &params);
      if (ok && !params.mElements.empty()) {
        if (params.mElements[0]->IsList())
          ok = Error("Missing Command");
        else
          ok = ExecuteCommand(&params);
      }
      mCurrentLine = 0;
      mCurrentStatement.clear();
      // mHadError is checked as well, so a recorded error stops the load even when the step
      // returned true.
      if (!ok || mHadError) return false;
    }
    statement.clear();
    return true;
  };
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    char c = bytes[i];
    // Carriage returns are dropped everywhere, even inside quotes, so CRLF and LF text parse the
    // same.
    if (c == '\r') continue;
    bool quoted = inSingle || inDouble;
    // Outside quotes, leading blanks are skipped and a line whose first non-blank is # is a
    // comment; a # later in a line is kept.
    if (atLineStart && !quoted) {
      if (c == ' ' || c == '\t') continue;
      if (c == '#') {
        while (i + 1 < n && bytes[i + 1] != '\n') ++i;
        continue;
      }
    }
    atLineStart = false;
    if (c == '\n') {
      ++line;
      atLineStart = true;
      // Inside a statement a newline becomes a separator for ParseStatement; before any text it is
      // dropped, so statementLine is the first real character's line.
      if (!statement.empty()) statement += '\n';
      continue;
    }
    if (statement.empty() && (c == ' ' || c == '\t')) continue;
    if (statement.empty()) statementLine = line;
    // Inside quotes a backslash is kept together with the next byte (CRs skipped), so an escaped
    // quote or semicolon neither closes the quote nor ends the statement.
    if (quoted && c == '\\') {
      statement += c;
      while (i + 1 < n && bytes[i + 1] == '\r') ++i;
      if (i + 1 < n) {
        statement += bytes[++i];
        if (bytes[i] == '\n') ++line;
      }
      continue;
    }
    if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (c == '"' && !inSingle) {
      inDouble = !inDouble;
    } else if (c == ';' && !quoted) {
      if (!run()) return false;
      continue;
    }
    statement += c;
  }
  // Text after the last semicolon runs as the final statement.
  return run();
}

// stack holds the open lists, innermost last; e.g. A (B, C) D yields A, a list of B and C, then D.
bool DescParser::ParseStatement(const std::string& s, ListDataElement* out) {
  out->mElements.clear();
  std::vector<ListDataElement*> stack{out};
  std::string token;
  bool inToken = false;
  char quote = 0;
  auto flush = [&]() {
    if (inToken) stack.back()->mElements.push_back(std::make_unique<SingleDataElement>(token));
    token.clear();
    inToken = false;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes, text up to the matching quote joins the token with both quotes; a backslash
    // adds the next character and drops itself.
    if (quote) {
      if (c == '\\' && i + 1 < s.size()) {
        token += s[++i];
        continue;
      }
      token += c;
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      // Outside quotes a backslash makes the next character plain text, e.g. \( adds ( instead of
      // opening a list; a trailing backslash is dropped.
      case '\\':
        if (i + 1 < s.size()) {
          token += s[++i];
          inToken = true;
        }
        break;
      case '\'':
      case '"':
        quote = c;
        token += c;
        inToken = true;
        break;
      case ' ':
      case '\t':
      case '\n':
      case ',':
        flush();
        break;
      case '(': {
        // A list directly after a token, as in A(B), is refused.
        if (inToken) return Error("Unexpected List Start");
        // The stack holds the statement plus its open lists, so at most kMaxListDepth lists can
        // nest.
        if (stack.size() > kMaxListDepth) return Error("List Nesting Too Deep");
        auto list = std::make_unique<ListDataElement>();
        ListDataElement* raw = list.get();
        stack.back()->mElements.push_back(std::move(list));
        stack.push_back(raw);
        break;
      }
      case ')':
        flush();
        // A size of 1 means only the statement is open, so this ) has no matching (.
        if (stack.size() == 1) return Error("Unexpected List End");
        stack.pop_back();
        break;
      default:
        token += c;
        inToken = true;
        break;
    }
  }
  if (quote == '\'') return Error("Unterminated Single Quotes");
  if (quote == '"') return Error("Unterminated Double Quotes");
  flush();
  if (stack.size() > 1) return Error("Unterminated List");
  return true;
}

// Each non-literal token is replaced by a clone of its define. Clones are not scanned again, so
// names inside a define's value stay as they are. The budget caps elements cloned per call: a
// 3-element define used 10 times spends 30.
bool DescParser::Dereference(std::unique_ptr<DataElement>* element) {
  size_t budget = kMaxExpandedElements;
  // Iterative over the tree (explicit stack) so depth never matters here.
  std::vector<std::unique_ptr<DataElement>*> work{element};
  while (!work.empty()) {
    std::unique_ptr<DataElement>* slot = work.back();
    work.pop_back();
    if ((*slot)->IsList()) {
      for (auto& child : static_cast<ListDataElement*>(slot->get())->mElements)
        work.push_back(&child);
      continue;
    }
    auto* single = static_cast<SingleDataElement*>(slot->get());
    if (single->IsLiteral()) continue;
    DataElement* def = FindDefine(single->mString);
    if (!def) return Error("Unable to Dereference \"" + single->mString + "\"");
    size_t size = CountElements(def);
    if (size > budget) return Error("Definition Too Large");
    budget -= size;
    *slot = def->Clone();
  }
  return true;
}

// Accepts an optional minus, then decimal or 0x hex digits only, with no plus or blanks; any value
// past 0xFFFFFFFF fails at once.
bool DescParser::GetInt(const DataElement* element, int* out) {
  if (!element || element->IsList()) return false;
  const std::string& t = static_cast<const SingleDataElement*>(element)->mString;
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  long long value = 0;
  for (; i < t.size(); ++i) {
    int digit;
    char c = t[i];
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    if (value > 0xFFFFFFFFLL) return false;
  }
  // Hex values up to 0xFFFFFFFF are packed colours and wrap into the int's bits.
  if (base == 16 && value > 0x7FFFFFFFLL) value -= 0x100000000LL;
  else if (value > 0x7FFFFFFFLL) return false;
  *out = static_cast<int>(negative ? -value : value);
  return true;
}

// The whole token must be consumed by strtod; range errors, infinities and NaN fail.
bool DescParser::GetDouble(const DataElement* element, double* out) {
  if (!element || element->IsList()) return false;
  const std::string& t = static_cast<const SingleDataElement*>(element)->mString;
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A quoted token must end with its opening quote and loses both; e.g. 'a\'b' gives a'b, since
// ParseStatement already removed the backslash.
bool DescParser::GetString(const DataElement* element, std::string* out) {
  if (!element || element->IsList()) return false;
  const std::string& t = static_cast<const SingleDataElement*>(element)->mString;
  if (!t.empty() && (t[0] == '\'' || t[0] == '"')) {
    if (t.size() < 2 || t.back() != t[0]) return false;
    *out = t.substr(1, t.size() - 2);
    return true;
  }
  *out = t;
  return true;
}

// Exactly one character between matching quotes, e.g. 'x' gives x; '\'' works too because the
// backslash is already gone.
bool DescParser::GetChar(const DataElement* element, unsigned char* out) {
  if (!element || element->IsList()) return false;
  const std::string& t = static_cast<const SingleDataElement*>(element)->mString;
  if (t.size() != 3 || (t[0] != '\'' && t[0] != '"') || t[2] != t[0]) return false;
  *out = static_cast<unsigned char>(t[1]);
  return true;
}

// The element must be a list of exactly n ints; out needs room for n and keeps earlier values when
// a later item fails.
bool DescParser::GetIntList(const DataElement* element, size_t n, int* out) {
  if (!element || !element->IsList()) return false;
  const auto& items = static_cast<const ListDataElement*>(element)->mElements;
  if (items.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!GetInt(items[i].get(), &out[i])) return false;
  return true;
}

}  // namespace Kivo
