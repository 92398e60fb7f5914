/*
 * Parses XML-like text one node per ReadNextNode call: start tags with attributes, end tags, text,
 * comments and processing instructions. OpenFile reads a whole file through mPak, or through the
 * pak_ functions when mPak is null. OpenBuffer drops carriage returns, detects a UTF-8 byte-order
 * mark and calls Reset. ReadNextNode then consumes mData from mPos, taking characters from the
 * mPutBack stack first. mSection holds the open tags joined by "/": a start tag pushes its name
 * and an end tag must match and pop it. Once Fail runs, every later ReadNextNode returns false
 * until a file or buffer is opened again.
 */
#include "engine/resources/xml/xml_parser.h"

#include <cwchar>
#include <string_view>
#include <cstdlib>

#include "engine/resources/pak/pak_interface.h"

namespace Kivo {

namespace {

// Wide attribute text to narrow: ASCII copied, anything else through the locale.
// out's capacity is reused.
void Narrow(const std::u32string& wide, std::string& out) {
  // Each code point is first cut to a char. When all of them are below 0x80, that copy is the
  // result.
  out.resize(wide.size());
  bool ascii = true;
  for (size_t i = 0; i < wide.size(); ++i) {
    ascii = ascii && wide[i] < 0x80;
    out[i] = static_cast<char>(wide[i]);
  }
  if (ascii) return;
  std::wstring w(wide.begin(), wide.end());
  // The first call only measures the result. It returns (size_t)-1 when some character has no form
  // in the current locale, and out is then left empty.
  size_t n = wcstombs(nullptr, w.c_str(), 0);
  if (n == static_cast<size_t>(-1)) {
    out.clear();
    return;
  }
  out.resize(n);
  wcstombs(out.data(), w.c_str(), n + 1);
}

// In place; does nothing (and copies nothing) without an "&".
void DecodeInPlace(std::string& text) {
  // Scanning first means text without "&" is neither copied nor rebuilt.
  for (char c : text) {
    if (c == '&') {
      text = DecodeXmlEntities(text);
      return;
    }
  }
}

// Bytes that may be taken in bulk, without the per-character state machine:
// kTagPlain inside a tag outside quotes, kTextPlain in text and end tags,
// kQuotedPlain inside quotes. Newlines are always excluded (they count lines).
struct PlainTables {
  // Only ASCII entries are ever set. Bytes 0x80 and above always go through the state machine one
  // character at a time.
  bool tag[256] = {};
  bool text[256] = {};
  bool quoted[256] = {};
  PlainTables() {
    for (int c = 0; c < 0x80; ++c) {
      // Whitespace and control bytes are excluded, so the state machine still folds runs of blanks
      // and rejects control characters. Inside quotes only the quote and the line feed stop a run.
      bool printable = c > 32 && c != '"' && c != '<' && c != '>';
      text[c] = printable;
      // "/", "?" and "=" change state inside a tag (self-closing mark, instruction, attribute
      // value), so they stop a bulk run.
      tag[c] = printable && c != '/' && c != '?' && c != '=';
      quoted[c] = c != '"' && c != '\n';
    }
  }
};
const PlainTables kPlain;

bool IsSpace(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// "a &lt; b" becomes "a < b", and "&cr;" yields a line feed. An "&" with no later ";" copies the
// rest of the text unchanged.
std::string DecodeXmlEntities(const std::string& text) {
  size_t amp = text.find('&');
  if (amp == std::string::npos) return text;
  std::string out(text, 0, amp);
  size_t i = amp;
  while (i < text.size()) {
    char c = text[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    size_t semi = text.find(';', i + 1);
    if (semi == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    std::string_view name(text.data() + i + 1, semi - i - 1);
    if (name == "lt") out += '<';
    else if (name == "amp") out += '&';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "nbsp") out += ' ';
    else if (name == "cr") out += '\n';
    else out += '&';
    i = semi + 1;
  }
  return out;
}

// Text stays narrow until the first code point at or above 0x80. The ASCII collected so far is
// then copied into wide, and every later character goes there.
void XMLParser::WideText::Append(int32_t c) {
  if (!isWide) {
    if (c < 0x80) {
      narrow += static_cast<char>(c);
      return;
    }
    isWide = true;
    wide.assign(narrow.begin(), narrow.end());
  }
  wide += static_cast<char32_t>(c);
}

// Used only for bytes accepted by the plain tables, which are all ASCII.
void XMLParser::WideText::AppendAscii(const char* p, size_t n) {
  if (isWide) wide.append(p, p + n);
  else narrow.append(p, n);
}

void XMLParser::WideText::pop_back() {
  if (isWide) wide.pop_back();
  else narrow.pop_back();
}

// Back in narrow mode, the next attribute starts on the cheap path again.
void XMLParser::WideText::clear() {
  narrow.clear();
  wide.clear();
  isWide = false;
}

void XMLParser::WideText::ToNarrow(std::string& out) const {
  if (isWide) Narrow(wide, out);
  else out = narrow;
}

XMLParser::XMLParser(PakInterfaceBase* pak) : mPak(pak) {}

XMLParser::~XMLParser() = default;

void XMLParser::Fail(const std::string& text) {
  mHasFailed = true;
  mErrorText = text;
}

void XMLParser::Reset(const std::string& name, bool utf8) {
  mUtf8 = utf8;
  mFileName = name;
  mSection.clear();
  mLineNum = 1;
  mHasFailed = false;
  mErrorText.clear();
  mAtFirstChar = true;
  mPutBack.clear();
}

// Mode "r" lets the file layer look in the archives. On failure the line number is 0 and the error
// goes through Fail, so ReadNextNode returns false.
bool XMLParser::OpenFile(const std::string& name) {
  mData.clear();
  mPos = 0;
  mPutBack.clear();
  PakFile* file = mPak ? mPak->PakOpen(name.c_str(), "r") : pak_open(name.c_str(), "r");
  if (file == nullptr) {
    mFileName = name;
    mLineNum = 0;
    Fail("Unable to open file " + name);
    return false;
  }
  // The whole file is read once; carriage returns are dropped like the file
  // layer's character reads do.
  char chunk[65536];
  // Reads 64 KiB chunks until a read returns 0.
  for (;;) {
    size_t n = mPak ? mPak->PakRead(chunk, 1, sizeof chunk, file) : pak_read(chunk, 1, sizeof chunk, file);
    if (n == 0) break;
    mData.append(chunk, n);
  }
  if (mPak) mPak->PakClose(file);
  else pak_close(file);
  // Moving mData in avoids copying the whole file; OpenBuffer assigns it back.
  OpenBuffer(name, std::move(mData));
  return true;
}

void XMLParser::OpenBuffer(const std::string& name, std::string bytes) {
  // Compacts in place from the first CR on, since bytes before it are already in place: "a\r\nb"
  // becomes "a\nb".
  size_t cr = bytes.find('\r');
  if (cr != std::string::npos) {
    size_t out = cr;
    for (size_t i = cr; i < bytes.size(); ++i) {
      if (bytes[i] != '\r') bytes[out++] = bytes[i];
    }
    bytes.resize(out);
  }
  mData = std::move(bytes);
  mPos = 0;
  // Without the mark each byte is one character. With it, bytes are decoded as UTF-8.
  bool utf8 = mData.size() >= 3 && static_cast<uint8_t>(mData[0]) == 0xEF &&
              static_cast<uint8_t>(mData[1]) == 0xBB && static_cast<uint8_t>(mData[2]) == 0xBF;
  // Reset sets mAtFirstChar, so ReadChar skips the U+FEFF the mark decodes to.
  Reset(name, utf8);
}

// Callers guarantee mPos < size. E2 82 AC: lead gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then
// (0x82 << 6) | 0x2C = 0x20AC, which is at least 0x800 and is returned.
int32_t XMLParser::ReadUtf8() {
  uint8_t lead = static_cast<uint8_t>(mData[mPos++]);
  if (lead < 0x80) return lead;
  int extra;
  int32_t value;
  int32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else if ((lead & 0xFC) == 0xF8) {
    extra = 4, value = lead & 0x03, minimum = 0x200000;
  } else if ((lead & 0xFE) == 0xFC) {
    extra = 5, value = lead & 0x01, minimum = 0x4000000;
  } else {
    return kIllegal;  // a continuation byte or 0xFE/0xFF as a lead
  }
  for (int i = 0; i < extra; ++i) {
    if (mPos >= mData.size()) return kIllegal;
    uint8_t b = static_cast<uint8_t>(mData[mPos]);
    if ((b & 0xC0) != 0x80) return kIllegal;
    ++mPos;
    value = (value << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and U+FFFE/U+FFFF.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
    return kIllegal;
  }
  return value;
}

// Put-back characters come out last-in, first-out before any new byte is read.
int32_t XMLParser::ReadChar() {
  if (!mPutBack.empty()) {
    int32_t c = mPutBack.back();
    mPutBack.pop_back();
    return c;
  }
  for (;;) {
    if (mPos >= mData.size()) return kEof;
    if (!mUtf8) {
      mAtFirstChar = false;
      return static_cast<uint8_t>(mData[mPos++]);
    }
    int32_t c = ReadUtf8();
    bool first = mAtFirstChar;
    mAtFirstChar = false;
    // Only the very first decoded character is dropped when it is U+FEFF; a later one is returned
    // like any other.
    if (c == 0xFEFF && first) continue;
    return c;
  }
}

// Pushing in reverse makes the pops return the text in order: "</a>" reads back as "<", "/", "a",
// ">".
void XMLParser::PutBack(const std::string& text) {
  for (size_t i = text.size(); i-- > 0;) mPutBack.push_back(static_cast<uint8_t>(text[i]));
}

// Returns false with no failure at end of input between nodes. The outer loop repeats only to skip
// comments. node->section is the enclosing path, set before this node's own tag is pushed.
bool XMLParser::ReadNextNode(XmlNode* node) {
  if (mHasFailed) return false;
  for (;;) {
    node->type = NODE_NONE;
    node->section = mSection;
    node->value.clear();
    node->instruction.clear();
    // Map nodes are kept for reuse so that steady parsing does not allocate.
    while (!node->attributes.empty()) mSpareAttributes.push_back(node->attributes.extract(node->attributes.begin()));
    // Counts distinct attribute names. attributeOrder keeps its slots and is trimmed to this count
    // at the end.
    size_t orderCount = 0;

    WideText& attrName = mAttrName;
    WideText& attrValue = mAttrValue;
    attrName.clear();
    attrValue.clear();
    bool inQuote = false, quoted = false, spacePending = false;
    bool inAttributes = false, inAttributeValue = false;
    bool instructionText = false;  // instruction: past the target name
    bool slashBefore = false;      // the previous character was an unquoted "/"

    // A repeated name takes the later value but keeps its first place in attributeOrder. Narrow
    // buffers are used directly and are swapped or moved out, then cleared.
    auto addAttribute = [&]() {
      if (attrName.empty()) return;
      // Pure ASCII text is used where it lies; only wide text is converted.
      std::string& name = attrName.isWide ? mName8 : attrName.narrow;
      std::string& value = attrValue.isWide ? mValue8 : attrValue.narrow;
      if (attrName.isWide) attrName.ToNarrow(name);
      if (attrValue.isWide) attrValue.ToNarrow(value);
      DecodeInPlace(name);
      DecodeInPlace(value);
      auto it = node->attributes.lower_bound(name);
      if (it != node->attributes.end() && it->first == name) {
        it->second = value;
      } else {
        if (orderCount < node->attributeOrder.size()) node->attributeOrder[orderCount] = name;
        else node->attributeOrder.push_back(name);
        ++orderCount;
        if (mSpareAttributes.empty()) {
          node->attributes.emplace_hint(it, std::move(name), std::move(value));
        } else {
          auto handle = std::move(mSpareAttributes.back());
          mSpareAttributes.pop_back();
          handle.key().swap(name);
          handle.mapped().swap(value);
          node->attributes.insert(it, std::move(handle));
        }
      }
      attrName.clear();
      attrValue.clear();
      quoted = false;
      inAttributeValue = false;
    };
    // Decides whether a blank matters: blanks before a tag name, attribute name, value or text are
    // dropped.
    auto currentEmpty = [&]() {
      // A quoted empty value ("") is a finished value: the blank after it ends the attribute.
      if (node->type == NODE_START && inAttributes)
        return inAttributeValue ? attrValue.empty() && !quoted : attrName.empty();
      return node->value.empty();
    };

    bool finished = false;
    while (!finished) {
      int32_t c;
      // In this case ReadChar would do the same; mAtFirstChar matters only in UTF-8 mode.
      if (mPutBack.empty() && !mUtf8 && mPos < mData.size()) {
        c = static_cast<uint8_t>(mData[mPos++]);  // the common case, inline
      } else {
        c = ReadChar();
      }
      if (c == kEof) {
        // End of input after leading blanks leaves the type NODE_NONE, so the stream ends cleanly.
        if (node->type != NODE_NONE) Fail("Unexpected End of File");
        return false;
      }
      if (c == kIllegal) {
        Fail("Illegal Character");
        return false;
      }
      // Counted before any branch, so newlines in comments and instructions count too. The bulk
      // tables never skip a line feed.
      if (c == '\n') ++mLineNum;

      // Collects raw characters until "-->" and then removes it.
      if (node->type == NODE_COMMENT) {
        node->value += static_cast<char>(c);
        size_t n = node->value.size();
        if (c == '>' && n >= 3 && node->value[n - 2] == '-' && node->value[n - 3] == '-') {
          node->value.resize(n - 3);
          finished = true;
        }
        continue;
      }
      // Characters before the first blank are the target (value); the rest goes to instruction.
      // <?xml version="1.0"?> gives value "xml" and instruction ` version="1.0"`.
      if (node->type == NODE_INSTRUCTION) {
        if (!instructionText && IsSpace(c)) instructionText = true;
        std::string& target = instructionText ? node->instruction : node->value;
        target += static_cast<char>(c);
        size_t n = target.size();
        if (c == '>' && n >= 2 && target[n - 2] == '?') {
          target.resize(n - 2);
          finished = true;
        }
        continue;
      }

      bool wasSlash = slashBefore;
      slashBefore = false;
      // In tags the quote itself is dropped. quoted records that a value was quoted, even when it
      // is empty.
      if (c == '"') {
        inQuote = !inQuote;
        if (!inQuote) quoted = true;
        if (node->type == NODE_START || node->type == NODE_END) continue;
        // In text (or before any tag) the quote is an ordinary character.
      } else if (!inQuote) {
        if (c == '<') {
          // The "<" is put back so the next call starts a tag with it.
          if (node->type == NODE_TEXT) {
            mPutBack.push_back('<');
            finished = true;
          } else if (node->type != NODE_NONE) {
            Fail("Unexpected '<'");
            return false;
          } else {
            node->type = NODE_START;
          }
          continue;
        }
        if (c == '>') {
          if (node->type == NODE_START) {
            bool selfClosing = false;
            // A "/" just before ">" was appended as an ordinary character to the name, value or
            // attribute name, and it is removed here.
            if (wasSlash) {
              // Strip the "/" from whatever it was appended to.
              selfClosing = true;
              if (!inAttributes) {
                node->value.pop_back();
              } else if (inAttributeValue && !attrValue.empty()) {
                attrValue.pop_back();
              } else if (!attrName.empty()) {
                attrName.pop_back();
              }
            }
            addAttribute();
            // The put-back "</name>" makes the next call return the matching end node and pop
            // mSection: <img src="a"/> yields start "img", then end "img".
            if (selfClosing) PutBack("</" + node->value + ">");
            if (!mSection.empty()) mSection += '/';
            mSection += node->value;
            finished = true;
          } else if (node->type == NODE_END) {
            if (mSection.empty()) {
              Fail("Unexpected End");
              return false;
            }
            // Only the last component of mSection is compared: in "root/item" it is "item".
            size_t slash = mSection.rfind('/');
            std::string_view last(mSection);
            if (slash != std::string::npos) last.remove_prefix(slash + 1);
            if (node->value != last) {
              Fail("End '" + node->value + "' Doesn't Match Start '" + std::string(last) + "'");
              return false;
            }
            mSection.resize(slash == std::string::npos ? 0 : slash);
            finished = true;
          } else {
            Fail("Unexpected '>'");
            return false;
          }
          continue;
        }
        // "/" or "?" right after "<", before any name, selects an end tag or an instruction.
        if (c == '/' && node->type == NODE_START && node->value.empty()) {
          node->type = NODE_END;
          continue;
        }
        if (c == '?' && node->type == NODE_START && node->value.empty()) {
          node->type = NODE_INSTRUCTION;
          continue;
        }
        if (IsSpace(c)) {
          if (!currentEmpty()) spacePending = true;
          // Only "<!--" followed by a blank becomes a comment. "<!--x" stays a start tag named
          // "!--x".
          if (node->type == NODE_START && !inAttributes && node->value.size() == 3 && node->value == "!--") {
            node->type = NODE_COMMENT;
            node->value.clear();
          }
          continue;
        }
        // Control characters are rejected here only outside quotes; inside quotes they are taken
        // as ordinary characters.
        if (c <= 32) {
          Fail("Illegal Character");
          return false;
        }
        if (c == '/' && node->type == NODE_START) slashBefore = true;
      }

      // An ordinary character.
      if (node->type == NODE_NONE) node->type = NODE_TEXT;
      if (node->type == NODE_START) {
        // The first blank in a tag separates the name from the attributes.
        if (spacePending) {
          spacePending = false;
          if (!inAttributes) {
            inAttributes = true;
          } else if (!attrValue.empty() || quoted || (!inAttributeValue && c != '=')) {
            addAttribute();
          }
        }
        if (!inAttributes) {
          node->value += static_cast<char>(c);
        } else if (c == '=' && !inQuote && !inAttributeValue) {
          inAttributeValue = true;
        } else if (inAttributeValue) {
          attrValue.Append(c);
        } else {
          attrName.Append(c);
        }
      } else {
        // Blank runs inside text become one space. Trailing blanks never appear, because the space
        // is written only before a following character.
        if (spacePending) {
          node->value += ' ';
          spacePending = false;
        }
        node->value += static_cast<char>(c);
      }

      // Take the run of plain ASCII that follows in one step; it would go to the
      // same string one character at a time with no state change.
      if (mPutBack.empty()) {
        // The run stops at the first byte whose table entry is false, which is where the state
        // machine has to look again.
        const bool* table = inQuote ? kPlain.quoted : node->type == NODE_START ? kPlain.tag : kPlain.text;
        const char* begin = mData.data() + mPos;
        const char* end = mData.data() + mData.size();
        const char* q = begin;
        while (q < end && table[static_cast<uint8_t>(*q)]) ++q;
        size_t n = static_cast<size_t>(q - begin);
        if (n > 0) {
          // The text branch already flushed any pending space when it took the current character.
          if (node->type != NODE_START || !inAttributes) node->value.append(begin, n);
          else if (inAttributeValue) attrValue.AppendAscii(begin, n);
          else attrName.AppendAscii(begin, n);
          mPos += n;
          slashBefore = false;  // the "/" is no longer the last character
        }
      }
    }

    // Adds an attribute left open when ">" closed the tag, then trims slots left over from a
    // longer earlier node.
    addAttribute();
    node->attributeOrder.resize(orderCount);
    DecodeInPlace(node->value);
    // Skipped comments loop back and reuse the same node.
    if (node->type == NODE_COMMENT && !mAllowComments) continue;
    return true;
  }
}

}  // namespace Kivo
