// String and path helpers shared across the engine.
//
// Paths may use "\" or "/"; helpers that touch the disk convert to "/". File times
// are 64-bit counts of 100 ns since 1601-01-01 UTC (the unit pak archives store).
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

// relative resolved against dir: "." and ".." applied, dir's drive prefix kept,
// "\" used when either string holds one, else "/". A relative path with a drive
// letter, or starting with "/", is already absolute and returned unchanged.
std::string ResolvePath(const std::string& relative, const std::string& dir);

// File name without directory and extension ("a/b/c.png" -> "c").
std::string GetFileName(const std::string& path);
// Part before the last separator, "" when there is none.
std::string DirectoryOf(const std::string& path);
// One trailing "\" or "/" removed.
std::string RemoveTrailingSlash(const std::string& path);
// "\" appended unless path already ends in "\" or "/"; "" stays "".
std::string AddTrailingSlash(const std::string& path);

// Creates every directory along path. True when the whole path exists afterwards.
bool MakeDirectories(const std::string& path);
// Deletes everything below path, then path. False if any deletion failed. Symbolic
// links are removed, never followed.
bool RemoveTree(const std::string& path);
// Last write time of the file, 0 when it does not exist.
uint64_t FileModificationTime(const std::string& path);

}  // namespace Kivo
