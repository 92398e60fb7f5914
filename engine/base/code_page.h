// The one converter between UTF-8 and a single-byte code page (Windows-1251 for the
// game: every string in its binary data, WM_CHAR bytes, font character maps).
//
// The byte table is built once from iconv at construction (byte -> code point);
// conversions afterwards are plain lookups, so a built object may be used from any
// thread. Every conversion names what happens to text the other side cannot hold:
//   kDrop    such characters (and malformed UTF-8, byte by byte) are left out;
//   kFail    the call returns false with a message naming the first one;
//   kReplace each one becomes "?" (for messages that must always say something).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Kivo {

enum class Unconvertible { kDrop, kFail, kReplace };

class CodePage {
 public:
  // name: an iconv name such as "WINDOWS-1251" (the default) or "CP1252".
  // An unknown name leaves an ASCII-only table and IsValid() false.
  explicit CodePage(const std::string& name = "WINDOWS-1251");

  bool IsValid() const { return mValid; }
  const std::string& GetName() const { return mName; }

  // UTF-8 to code-page bytes. Under kFail the result is false with *error (may be null)
  // such as "invalid UTF-8 at byte 7" (1-based) or "character U+4E2D has no
  // Windows-1251 form", and *out holds what was converted before it. True otherwise.
  bool FromUtf8(std::string_view utf8, Unconvertible policy, std::string* out,
                std::string* error = nullptr) const;
  // Code-page bytes to UTF-8. Under kFail, false with *error such as "byte 0x98 has no
  // character in Windows-1251". Byte 0 converts to U+0000.
  bool ToUtf8(std::string_view bytes, Unconvertible policy, std::string* out,
              std::string* error = nullptr) const;
  // The kDrop conversions as values, for input where losing a character is intended
  // (typed text, font character maps).
  std::string FromUtf8Dropping(std::string_view utf8) const;
  std::string ToUtf8Dropping(std::string_view bytes) const;

  // One code point to its byte; false when the code page has no such character.
  bool EncodeCodePoint(uint32_t codePoint, uint8_t* byte) const;
  // The code point of a byte; 0 for bytes the code page leaves undefined
  // (byte 0 itself maps to 0 as well).
  uint32_t DecodeByte(uint8_t byte) const { return mToUnicode[byte]; }

 private:
  std::string mName;
  std::string mDisplayName;  // "Windows-1251" for messages
  bool mValid = false;
  uint32_t mToUnicode[256] = {};
  std::unordered_map<uint32_t, uint8_t> mFromUnicode;
};

// The game's code page, built on first use (thread-safe) and kept for the process.
const CodePage& Windows1251();

// Code-page text as UTF-8 for a message: bytes without a character become "?", so a
// message never fails to name what it is about.
std::string Cp1251ForMessage(std::string_view cp1251);

// Appends the UTF-8 form of a code point (nothing for surrogates or > U+10FFFF).
void AppendUtf8(uint32_t codePoint, std::string* out);
// Decodes one code point at pos and advances pos; false (pos advanced by one)
// on a malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view s, size_t* pos, uint32_t* codePoint);

}  // namespace Kivo
