/*
 * Converts between UTF-8 and a single-byte code page through two tables built in the constructor.
 * mToUnicode maps each byte to a code point taken from iconv, and mFromUnicode is its reverse.
 * FromUtf8 decodes with DecodeUtf8 and looks code points up with EncodeCodePoint. ToUtf8 maps
 * bytes through mToUnicode and writes them with AppendUtf8. An entry of 0 marks an undefined byte
 * everywhere except byte 0, so both directions test b == 0 on its own.
 */
#include "engine/base/code_page.h"

#include <iconv.h>

#include <cstdio>

namespace Kivo {

// The byte count follows the range. U+0416 (below 0x800) gives 0xC0|(0x416>>6) = 0xD0, then
// 0x80|0x16 = 0x96.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return;
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The lead byte sets the number of continuation bytes, the payload mask and the smallest value
// that form may hold. C0 80 decodes to 0, below 0x80, and is rejected as overlong. Each failure
// advances pos by exactly one, so callers resume at the next byte.
bool DecodeUtf8(std::string_view s, size_t* pos, uint32_t* codePoint) {
  size_t i = *pos;
  if (i >= s.size()) return false;
  uint8_t b0 = static_cast<uint8_t>(s[i]);
  int extra = 0;
  uint32_t cp = 0;
  uint32_t minimum = 0;
  if (b0 < 0x80) {
    *codePoint = b0;
    *pos = i + 1;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    *pos = i + 1;
    return false;
  }
  // With extra continuation bytes the last one sits at i + extra, which must be inside s.
  if (i + extra >= s.size()) {  // truncated sequence
    *pos = i + 1;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    uint8_t b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *pos = i + 1;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *pos = i + 1;
    return false;
  }
  *codePoint = cp;
  *pos = i + 1 + extra;
  return true;
}

CodePage::CodePage(const std::string& name) : mName(name), mDisplayName(name) {
  // "WINDOWS-1251" reads "Windows-1251" in messages.
  if (name.rfind("WINDOWS-", 0) == 0) mDisplayName = "Windows-" + name.substr(8);
  // The ASCII half is filled before iconv runs, so an unknown name still converts bytes 0..127.
  for (uint32_t b = 0; b < 0x80; ++b) mToUnicode[b] = b;
  // UTF-32LE gives exactly four output bytes per character, which the code below reads back in
  // little-endian order.
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    mValid = true;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* inPtr = &in;
      size_t inLeft = 1;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t outLeft = sizeof(out);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
      size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      // Anything other than one 4-byte character, such as an error or no output at all, marks the
      // byte undefined.
      if (r == static_cast<size_t>(-1) || sizeof(out) - outLeft != 4) {
        mToUnicode[b] = 0;  // undefined in this code page
        continue;
      }
      mToUnicode[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t{out[3]} << 24);
    }
    iconv_close(cd);
  }
  // Walking downward means that when two bytes share a code point, the lower byte is written last
  // and wins. Undefined bytes, which hold 0, are skipped, so U+0000 encodes only as byte 0.
  for (int b = 255; b >= 0; --b) {
    if (b == 0 || mToUnicode[b] != 0) mFromUnicode[mToUnicode[b]] = static_cast<uint8_t>(b);
  }
}

bool CodePage::EncodeCodePoint(uint32_t codePoint, uint8_t* byte) const {
  auto it = mFromUnicode.find(codePoint);
  if (it == mFromUnicode.end()) return false;
  *byte = it->second;
  return true;
}

bool CodePage::FromUtf8(std::string_view utf8, Unconvertible policy, std::string* out,
                        std::string* error) const {
  out->clear();
  out->reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    uint32_t cp = 0;
    uint8_t b = 0;
    const bool decoded = DecodeUtf8(utf8, &pos, &cp);
    if (decoded && EncodeCodePoint(cp, &b)) {
      out->push_back(static_cast<char>(b));
      continue;
    }
    // kReplace writes "?" and moves on, and kDrop just moves on; only kFail reaches the error
    // below. A malformed sequence yields one "?" per byte that DecodeUtf8 skips.
    if (policy == Unconvertible::kReplace) out->push_back('?');
    if (policy != Unconvertible::kFail) continue;
    if (error != nullptr) {
      char text[96];
      if (decoded) {
        snprintf(text, sizeof text, "character U+%04X has no %s form", static_cast<unsigned>(cp),
                 mDisplayName.c_str());
      } else {
        // start + 1 is the 1-based offset of the sequence's first byte: a bad lead byte at index 6
        // is reported as byte 7.
        snprintf(text, sizeof text, "invalid UTF-8 at byte %zu", start + 1);
      }
      *error = text;
    }
    return false;
  }
  return true;
}

bool CodePage::ToUtf8(std::string_view bytes, Unconvertible policy, std::string* out,
                      std::string* error) const {
  out->clear();
  // Only a capacity hint, since code points at or above U+0800 take three UTF-8 bytes.
  out->reserve(bytes.size() * 2);
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b == 0 || mToUnicode[b] != 0) {
      AppendUtf8(mToUnicode[b], out);
      continue;
    }
    if (policy == Unconvertible::kReplace) out->push_back('?');
    if (policy != Unconvertible::kFail) continue;
    if (error != nullptr) {
      char text[96];
      snprintf(text, sizeof text, "byte 0x%02X has no character in %s", b, mDisplayName.c_str());
      *error = text;
    }
    return false;
  }
  return true;
}

std::string CodePage::FromUtf8Dropping(std::string_view utf8) const {
  std::string out;
  // The result is ignored because under kDrop every path continues, so the call returns true.
  FromUtf8(utf8, Unconvertible::kDrop, &out);
  return out;
}

std::string CodePage::ToUtf8Dropping(std::string_view bytes) const {
  std::string out;
  ToUtf8(bytes, Unconvertible::kDrop, &out);
  return out;
}

const CodePage& Windows1251() {
  // A function-local static is built once under the language's thread-safe initialisation and then
  // shared.
  static const CodePage page("WINDOWS-1251");
  return page;
}

std::string Cp1251ForMessage(std::string_view cp1251) {
  std::string out;
  // Under kReplace no path returns false, so out always holds the full text.
  Windows1251().ToUtf8(cp1251, Unconvertible::kReplace, &out);
  return out;
}

}  // namespace Kivo
