// Conversion between UTF-8 (content sources) and Windows-1251, the single-byte code
// page of every string in the game's binary data. Runs on iconv; thread-safe (each
// thread keeps its own converters).
#pragma once

#include <string>

namespace Kivo {

// False with a message such as "character U+4E2D has no Windows-1251 form" or
// "invalid UTF-8 at byte 7" when the text cannot be converted.
bool Utf8ToCp1251(const std::string& utf8, std::string& out, std::string& error);
// False with a message such as "byte 0x98 has no character in Windows-1251".
bool Cp1251ToUtf8(const std::string& cp1251, std::string& out, std::string& error);
// Code-page text as UTF-8 for a message: the one byte without a character (0x98) is
// shown as "?", so a message never fails to name what it is about.
std::string Cp1251ForMessage(const std::string& cp1251);

}  // namespace Kivo
