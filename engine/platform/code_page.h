// Conversion between UTF-8 and the game's single-byte code page.
//
// The table is built once from iconv at construction (byte -> code point);
// conversions afterwards are plain lookups, so any thread may use a built
// object. Characters the code page cannot hold are dropped; malformed UTF-8
// sequences are dropped byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Kivo {

class CodePage {
 public:
  // name: an iconv name such as "WINDOWS-1251" (the default) or "CP1252".
  // An unknown name leaves an ASCII-only table and IsValid() false.
  explicit CodePage(const std::string& name = "WINDOWS-1251");

  bool IsValid() const { return mValid; }
  const std::string& GetName() const { return mName; }

  std::string FromUtf8(std::string_view utf8) const;
  std::string ToUtf8(std::string_view bytes) const;
  // One code point to its byte; false when the code page has no such character.
  bool EncodeCodePoint(uint32_t codePoint, uint8_t* byte) const;
  // The code point of a byte; 0 for bytes the code page leaves undefined
  // (byte 0 itself maps to 0 as well).
  uint32_t DecodeByte(uint8_t byte) const { return mToUnicode[byte]; }

 private:
  std::string mName;
  bool mValid = false;
  uint32_t mToUnicode[256] = {};
  std::unordered_map<uint32_t, uint8_t> mFromUnicode;
};

// Appends the UTF-8 form of a code point (nothing for surrogates or > U+10FFFF).
void AppendUtf8(uint32_t codePoint, std::string* out);
// Decodes one code point at pos and advances pos; false (pos advanced by one)
// on a malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view s, size_t* pos, uint32_t* codePoint);

}  // namespace Kivo
