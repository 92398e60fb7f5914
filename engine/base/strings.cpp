/*
 * Holds std::string helpers: a printf-style formatter that grows its buffer, number parsers that
 * reject any leftover character, digit grouping and a case-insensitive search.
 */
#include "engine/base/strings.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Kivo {

std::string FormatString(const char* format, ...) {
  constexpr size_t kMax = 1000000;
  std::vector<char> buf(160);
  for (;;) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    // Sizes go 160, 320, 640 and on up to kMax. Output that still does not fit is cut to kMax - 1
    // characters.
    if (buf.size() >= kMax) return std::string(buf.data(), buf.size() - 1);
    buf.resize(std::min(buf.size() * 2, kMax));
  }
}

// Accepts an optional "-", digits, and an optional "." with more digits, so ".5" and "5." both
// parse. A "+", an exponent or a lone "-" returns false.
bool StringToDouble(const std::string& text, double* out) {
  *out = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  double value = 0;
  bool digits = false;
  for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (i != text.size() || !digits) return false;
  *out = negative ? -value : value;
  return true;
}

bool StringToInt(const std::string& text, int* out) {
  *out = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Digits accumulate in uint32_t and wrap, so "0xFFFFFFFF" yields -1 and "-0x10" yields -16 after
  // the cast.
  uint32_t value = 0;
  bool digits = false;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    for (i += 2; i < text.size(); ++i) {
      char c = text[i];
      int d = isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')              ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')              ? c - 'A' + 10
                                                    : -1;
      if (d < 0) return false;
      value = value * 16 + static_cast<uint32_t>(d);
      digits = true;
    }
  } else {
    for (; i < text.size(); ++i) {
      if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      digits = true;
    }
  }
  if (!digits) return false;
  *out = static_cast<int>(negative ? 0u - value : value);
  return true;
}

std::string FormatThousands(int64_t n) {
  // Negating in uint64_t gives the magnitude of INT64_MIN as well.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Puts a comma wherever a multiple of three digits remains: 1234567 becomes "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

int FindNoCase(const std::string& text, const std::string& what) {
  if (what.size() > text.size()) return -1;
  // Returns the first index where every character matches under tolower. An empty what matches at
  // 0.
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && tolower(static_cast<unsigned char>(text[i + k])) ==
                                  tolower(static_cast<unsigned char>(what[k]))) {
      ++k;
    }
    if (k == what.size()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace Kivo
