// String helpers shared by every layer: formatting, number parsing, case-blind search.
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Kivo {

// printf-style formatting of any length (up to 1,000,000 bytes; longer output is cut).
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "-"? digits ("." digits)?  Anything else (or an empty text) fails: returns false
// with out = 0.
bool StringToDouble(const std::string& text, double* out);
// "-"? decimal digits, or "0x"/"0X" hex digits (either case). Anything else fails
// with out = 0. Values beyond 32 bits wrap ("0xFFFFFFFF" is -1).
bool StringToInt(const std::string& text, int* out);

// Decimal digits grouped by "," every three digits from the right; "0" for zero.
std::string FormatThousands(int64_t n);

// Index of the first case-insensitive (ASCII) occurrence of what in text, -1 if none.
int FindNoCase(const std::string& text, const std::string& what);

}  // namespace Kivo
