/*
 * Parses JSON with comments into a SourceValue tree through the SAX interface of nlohmann::json,
 * and writes strings and float32 values back as source text. ParseSource gives the parser a
 * TrackingIterator that publishes the address of the last character read, and TreeBuilder turns
 * that address into a 1-based line by binary search over newline offsets collected up front.
 * TreeBuilder keeps a stack of the open containers: a key event adds a member, and the next value
 * event fills it. On a parse error it keeps the library's message and line, swapping in a plainer
 * message for a trailing comma.
 */
#include "game/scene/formats/source_value.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

namespace Kivo {
namespace {

// Open refuses a new container once this many are open, so the 201st nested bracket fails with a
// message at its line.
constexpr int kMaxSourceDepth = 200;

// Input iterator over the text that publishes how far the parser has read, so the SAX
// handler can tell the line of each value it receives.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* p, const char** last) : mP(p), mLast(last) {}
  reference operator*() const { return *mP; }
  // Publishes the address of the character being stepped past before advancing, so after a token
  // is consumed *mLast points at its last character, not at the one after it.
  TrackingIterator& operator++() {
    if (mLast) *mLast = mP;
    ++mP;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  // Only positions are compared, so the publishing iterator meets the plain end iterator when the
  // text runs out.
  bool operator==(const TrackingIterator& o) const { return mP == o.mP; }
  bool operator!=(const TrackingIterator& o) const { return mP != o.mP; }

 private:
  const char* mP = nullptr;
  const char** mLast = nullptr;
};

class TreeBuilder {
 public:
  using json = nlohmann::json;
  // Collects every newline offset once so Line can search them; for "{\n1\n}" the list is {1, 3}.
  TreeBuilder(std::string_view text, const char** last) : mText(text), mLast(last) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') mNewlines.push_back(i);
    }
  }

  bool null() { return Add(SourceValue{}); }
  bool boolean(bool b) {
    SourceValue v;
    v.mKind = SourceValue::Kind::kBool;
    v.mBool = b;
    return Add(std::move(v));
  }
  bool number_integer(json::number_integer_t n) {
    SourceValue v;
    v.mKind = SourceValue::Kind::kInteger;
    v.mInteger = n;
    v.mText = std::to_string(n);
    return Add(std::move(v));
  }
  // Values above INT64_MAX, such as 18446744073709551615, become kFloat; mText keeps their exact
  // digits, which SourceFloat parses directly.
  bool number_unsigned(json::number_unsigned_t n) {
    SourceValue v;
    if (n <= static_cast<uint64_t>(INT64_MAX)) {
      v.mKind = SourceValue::Kind::kInteger;
      v.mInteger = static_cast<int64_t>(n);
    } else {
      v.mKind = SourceValue::Kind::kFloat;
      v.mFloat = static_cast<double>(n);
    }
    v.mText = std::to_string(n);
    return Add(std::move(v));
  }
  bool number_float(json::number_float_t d, const std::string& s) {
    SourceValue v;
    v.mKind = SourceValue::Kind::kFloat;
    v.mFloat = d;
    v.mText = s;
    return Add(std::move(v));
  }
  bool string(std::string& s) {
    SourceValue v;
    v.mKind = SourceValue::Kind::kString;
    v.mText = std::move(s);
    return Add(std::move(v));
  }
  bool binary(json::binary_t&) { return Fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return Open(SourceValue::Kind::kObject); }
  // Appends a member with a null value on the key's line; the next value event fills it through
  // Place.
  bool key(std::string& k) {
    SourceValue& top = *mStack.back();
    top.mMembers.push_back(SourceMember{std::move(k), Line(), SourceValue{}});
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(SourceValue::Kind::kArray); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 3,
    // column 5: ..."; keep what follows the tag.
    std::string what = ex.what();
    size_t cut = what.find("] ");
    mError = cut == std::string::npos ? what : what.substr(cut + 2);
    mErrorLine = Line();
    // Trailing commas are refused (the sources are JSON plus comments), with a message
    // that says so instead of the parser's "unexpected '}'".
    if (const char closer = LastTokenAfterComma()) {
      mError = std::string("a comma before '") + closer +
               "' (a trailing comma); JSON allows none after the last member or item, remove it";
    }
    return false;
  }

  SourceValue mRoot;
  std::string mError;
  int mErrorLine = 0;

 private:
  int Line() const {
    size_t pos = *mLast ? static_cast<size_t>(*mLast - mText.data()) : 0;
    return 1 + static_cast<int>(std::lower_bound(mNewlines.begin(), mNewlines.end(), pos) -
                                mNewlines.begin());
  }
  // When the parser stopped at a '}' or ']' whose previous token (comments and blanks
  // skipped) is a comma, that bracket; else 0.
  char LastTokenAfterComma() const {
    if (!*mLast) return 0;
    size_t stop = static_cast<size_t>(*mLast - mText.data());
    if (stop >= mText.size()) stop = mText.size() - 1;
    // The parser's position is at or just past the offending bracket.
    size_t at = stop;
    while (at > 0 && mText[at] != '}' && mText[at] != ']' && stop - at < 2) --at;
    // The search looks back at most two characters; with no bracket there the error stays as the
    // parser worded it.
    if (mText[at] != '}' && mText[at] != ']') return 0;
    char previous = 0;
    bool inString = false;
    // Scans from the start to the bracket, keeping the last character outside blanks and comments;
    // a string records only its closing quote, so a comma inside it does not count. For "[1,]" the
    // scan ends on ',' and ']' is returned.
    for (size_t i = 0; i < at; ++i) {
      const char c = mText[i];
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
          previous = '"';
        }
      } else if (c == '"') {
        inString = true;
      } else if (c == '/' && i + 1 < at && mText[i + 1] == '/') {
        while (i < at && mText[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < at && mText[i + 1] == '*') {
        i += 2;
        while (i + 1 < at && !(mText[i] == '*' && mText[i + 1] == '/')) ++i;
        ++i;
      } else if (!std::isspace(static_cast<unsigned char>(c))) {
        previous = c;
      }
    }
    return previous == ',' ? mText[at] : 0;
  }
  bool Fail(const std::string& message) {
    mError = message;
    mErrorLine = Line();
    return false;
  }
  // Places v into the current container (or as the root); returns where it went.
  SourceValue* Place(SourceValue&& v) {
    // Scalars get the line where their last character was read; containers are placed when their
    // opening bracket is read, so they get its line.
    v.mLine = Line();
    if (mStack.empty()) {
      mRoot = std::move(v);
      return &mRoot;
    }
    SourceValue& top = *mStack.back();
    if (top.mKind == SourceValue::Kind::kArray) {
      top.mItems.push_back(std::move(v));
      return &top.mItems.back();
    }
    // In an object, key() has just appended the member waiting for this value.
    top.mMembers.back().mValue = std::move(v);
    return &top.mMembers.back().mValue;
  }
  bool Add(SourceValue&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(SourceValue::Kind kind) {
    if (static_cast<int>(mStack.size()) >= kMaxSourceDepth) {
      return Fail("nesting deeper than " + std::to_string(kMaxSourceDepth) + " levels");
    }
    SourceValue v;
    v.mKind = kind;
    mStack.push_back(Place(std::move(v)));
    return true;
  }
  bool Close() {
    mStack.pop_back();
    return true;
  }

  std::string_view mText;
  const char** mLast;
  std::vector<size_t> mNewlines;
  std::vector<SourceValue*> mStack;  // containers being filled; pointers stay valid
                                     // because a container only grows while it is on top
};

}  // namespace

// Linear scan in file order, so among duplicate keys the first wins.
const SourceValue* SourceValue::Find(std::string_view key) const {
  for (const SourceMember& m : mMembers) {
    if (m.mKey == key) return &m.mValue;
  }
  return nullptr;
}

const char* SourceValue::KindName() const {
  switch (mKind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "boolean";
    case Kind::kInteger:
    case Kind::kFloat: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

bool ParseSource(std::string_view text, SourceValue& out, int& errorLine, std::string& error) {
  const char* last = nullptr;
  TreeBuilder builder(text, &last);
  TrackingIterator first(text.data(), &last);
  TrackingIterator end(text.data() + text.size(), nullptr);
  bool ok = nlohmann::json::sax_parse(first, end, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/true);
  if (!ok) {
    errorLine = builder.mErrorLine;
    // A stop the handler did not describe gets a generic message; out is assigned only on success.
    error = builder.mError.empty() ? "not valid JSON" : builder.mError;
    return false;
  }
  out = std::move(builder.mRoot);
  return true;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string FloatSourceText(float value) {
  // Non-finite values become a JSON string of "0x" and eight uppercase hex digits of the bits,
  // which SourceFloat's string branch reads back.
  if (!std::isfinite(value)) {
    char buf[16];
    snprintf(buf, sizeof buf, "\"0x%08X\"", std::bit_cast<uint32_t>(value));
    return buf;
  }
  char buf[64];
  // With no format argument, to_chars gives the shortest text that reads back to the same float,
  // e.g. 0.1f as "0.1".
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  // "-0" would read back as the integer 0 and lose its sign.
  if (std::signbit(value) && value == 0) text = "-0.0";
  return text;
}

bool SourceFloat(const SourceValue& v, float& out) {
  // Integers convert with float rounding, so 16777217 reads as 16777216.
  if (v.mKind == SourceValue::Kind::kInteger) {
    out = static_cast<float>(v.mInteger);
    return true;
  }
  if (v.mKind == SourceValue::Kind::kFloat) {
    // Read the text directly as float32: going through double could round twice.
    const char* begin = v.mText.data();
    const char* end = begin + v.mText.size();
    auto res = std::from_chars(begin, end, out);
    if (res.ec == std::errc() && res.ptr == end) return true;
    // Text beyond float range, such as 1e39, fails rather than becoming infinity.
    if (res.ec == std::errc::result_out_of_range) return false;
    out = static_cast<float>(v.mFloat);
    return std::isfinite(out);
  }
  // Only a string of exactly ten characters beginning "0x" qualifies; from_chars takes no prefix,
  // so the eight digits after it are parsed as the bit pattern.
  if (v.mKind == SourceValue::Kind::kString && v.mText.size() == 10 && v.mText.rfind("0x", 0) == 0) {
    uint32_t bits = 0;
    auto res = std::from_chars(v.mText.data() + 2, v.mText.data() + 10, bits, 16);
    if (res.ec != std::errc() || res.ptr != v.mText.data() + 10) return false;
    out = std::bit_cast<float>(bits);
    return true;
  }
  return false;
}

}  // namespace Kivo
