/*
 * Converts between UTF-8 and Windows-1251 with iconv and turns conversion failures into readable
 * messages. Each direction has one Converter per thread, stored in a thread_local and opened
 * lazily on first use. Run reports the offset of the first bad sequence, and the public functions
 * use that offset to name the character or byte in the message. Cp1251ForMessage is meant to yield
 * text for a message; it replaces the byte 0x98 with '?' before it tries a second time.
 */
#include "game/scene/formats/code_page.h"

#include <cerrno>
#include <cstdio>

#include <iconv.h>

namespace Kivo {
namespace {

// The iconv name used for the code page in both directions.
constexpr const char* kCodePage = "WINDOWS-1251";

// Decodes the code point at s[i] for messages; -1 when the bytes are not UTF-8.
long DecodeUtf8At(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the number of continuation bytes: 0xxxxxxx has 0, 110xxxxx has 1, 1110xxxx
  // has 2, 11110xxx has 3, and any other lead byte yields -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return -1;
  // Keeps only the payload bits of the lead byte. With two continuation bytes, for example, the
  // mask is 0x0F.
  long cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six more low bits to the code point.
    cp = cp << 6 | (cc & 0x3F);
  }
  return cp;
}

// One converter per direction and thread, opened on first use and closed when the
// thread ends; iconv descriptors must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : mTo(to), mFrom(from) {}
  ~Converter() {
    if (mCd != kNone) iconv_close(mCd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input; on a bad sequence returns false with its offset
  // (npos when no converter exists).
  bool Run(const std::string& in, std::string& out, size_t& badOffset, std::string& error) {
    // Opened lazily. If opening fails, the next call tries again.
    if (mCd == kNone) mCd = iconv_open(mTo, mFrom);
    if (mCd == kNone) {
      error = std::string("no converter from ") + mFrom + " to " + mTo + " on this system";
      badOffset = std::string::npos;
      return false;
    }
    // Resets any conversion state left over from an earlier call on this thread.
    iconv(mCd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // One code-page byte becomes at most three UTF-8 bytes, and the reverse direction shrinks, so
    // one iconv call has room to convert the whole input.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t rc = iconv(mCd, &src, &srcLeft, &dst, &dstLeft);
    if (rc == static_cast<size_t>(-1)) {
      // iconv stops at the failing sequence, so the distance src has moved from the start is the
      // offset of that sequence in the input.
      badOffset = static_cast<size_t>(src - in.data());
      // EINVAL means the input ends in the middle of a sequence; any other failure is treated as a
      // sequence with no mapping.
      error = errno == EINVAL ? "incomplete sequence" : "unconvertible sequence";
      return false;
    }
    // Only the converted part is kept: the buffer size minus the space that is still free.
    out.assign(buffer.data(), buffer.size() - dstLeft);
    return true;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  const char* mTo;
  const char* mFrom;
  iconv_t mCd = kNone;
};

}  // namespace

bool Utf8ToCp1251(const std::string& utf8, std::string& out, std::string& error) {
  // thread_local gives each thread its own iconv descriptor; the descriptor is closed by
  // ~Converter when the thread exits.
  thread_local Converter toCodePage(kCodePage, "UTF-8");
  size_t bad = 0;
  if (toCodePage.Run(utf8, out, bad, error)) return true;
  // With npos, Run has already written the "no converter" message into error.
  if (bad == std::string::npos) return false;
  long cp = DecodeUtf8At(utf8, bad);
  char buf[96];
  if (cp < 0) {
    // The byte position in the message counts from 1, so offset 6 is shown as "byte 7".
    snprintf(buf, sizeof buf, "invalid UTF-8 at byte %zu", bad + 1);
  } else {
    snprintf(buf, sizeof buf, "character U+%04lX has no Windows-1251 form", cp);
  }
  error = buf;
  return false;
}

bool Cp1251ToUtf8(const std::string& cp1251, std::string& out, std::string& error) {
  thread_local Converter toUtf8("UTF-8", kCodePage);
  size_t bad = 0;
  if (toUtf8.Run(cp1251, out, bad, error)) return true;
  if (bad == std::string::npos) return false;
  char buf[64];
  // For a single-byte source, the failing offset is the offset of the byte itself.
  snprintf(buf, sizeof buf, "byte 0x%02X has no character in Windows-1251",
           static_cast<unsigned char>(cp1251[bad]));
  error = buf;
  return false;
}

std::string Cp1251ForMessage(const std::string& cp1251) {
  std::string utf8, error;
  // Most text converts on the first attempt; only a failure makes the copy below.
  if (Cp1251ToUtf8(cp1251, utf8, error)) return utf8;
  std::string safe = cp1251;
  for (char& ch : safe) {
    if (static_cast<unsigned char>(ch) == 0x98) ch = '?';
  }
  // After 0x98 is replaced, a second failure gives just "?" instead of an empty name.
  return Cp1251ToUtf8(safe, utf8, error) ? utf8 : "?";
}

}  // namespace Kivo
