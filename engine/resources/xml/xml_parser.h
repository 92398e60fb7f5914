// A small pull parser for the engine's XML files (resource manifest, settings, the
// game's own files). The caller opens a file and asks for one node at a time; there
// is no validation and no document tree.
//
// Input comes through the pak file layer, so a file may live in an archive or on
// disk. Files are single-byte text (each byte one character) unless they start with
// the UTF-8 byte-order mark. Text, tag names and instruction text are stored as
// narrow strings, each character truncated to 8 bits; attribute names and values are
// converted from wide characters with the current C locale (pure ASCII is copied
// as is; a string the locale cannot convert becomes "").
//
// Not thread-safe; one parser per thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kivo {

class PakInterfaceBase;
struct PakFile;

enum XmlNodeType {
  NODE_NONE = 0,
  NODE_START = 1,
  NODE_END = 2,
  NODE_TEXT = 3,
  NODE_INSTRUCTION = 4,
  NODE_COMMENT = 5,
};

struct XmlNode {
  int type = NODE_NONE;
  std::string section;      // open tags joined by "/" when the node began
  std::string value;        // tag name, collapsed text, instruction target, comment body
  std::string instruction;  // instruction text after the target
  std::map<std::string, std::string> attributes;  // a repeated name keeps its last value
  std::vector<std::string> attributeOrder;        // names, first appearance order
};

class XMLParser {
 public:
  // pak: the file layer to read through (not owned); null = the p-file functions.
  explicit XMLParser(PakInterfaceBase* pak = nullptr);
  ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Opens name through the file layer. False on failure, with the error
  // "Unable to open file <name>" and line 0.
  bool OpenFile(const std::string& name);
  // Parses bytes held in memory as if read from a file called name.
  void OpenBuffer(const std::string& name, std::string bytes);

  // True with the next node; false at the end of the input or on an error (check
  // HasFailed). Comments are skipped unless SetAllowComments(true).
  bool ReadNextNode(XmlNode* node);

  // Marks the parse as failed with text (callers use it for their own errors too).
  void Fail(const std::string& text);
  bool HasFailed() const { return mHasFailed; }
  const std::string& GetErrorText() const { return mErrorText; }
  int CurrentLine() const { return mLineNum; }
  const std::string& GetFileName() const { return mFileName; }
  const std::string& CurrentSection() const { return mSection; }
  void SetAllowComments(bool allow) { mAllowComments = allow; }

 private:
  static constexpr int32_t kEof = -1;
  static constexpr int32_t kIllegal = -2;

  void Reset(const std::string& name, bool utf8);
  int32_t ReadChar();
  int32_t ReadUtf8();
  void PutBack(const std::string& text);

  PakInterfaceBase* mPak;  // not owned, may be null
  std::string mData;       // whole input, carriage returns removed
  size_t mPos = 0;
  bool mUtf8 = false;
  bool mAtFirstChar = false;
  std::vector<int32_t> mPutBack;  // read from the back

  std::string mFileName;
  std::string mErrorText;
  int mLineNum = 0;
  bool mHasFailed = false;
  bool mAllowComments = false;
  std::string mSection;

  // Attribute text as read: ASCII kept as bytes until the first wider character
  // switches it to 32-bit storage.
  struct WideText {
    std::string narrow;
    std::u32string wide;
    bool isWide = false;
    void Append(int32_t c);
    void AppendAscii(const char* p, size_t n);
    bool empty() const { return isWide ? wide.empty() : narrow.empty(); }
    void pop_back();
    void clear();
    void ToNarrow(std::string& out) const;
  };

  // Scratch reused across nodes (attribute text, narrow copies, spare map nodes).
  WideText mAttrName, mAttrValue;
  std::string mName8, mValue8;
  std::vector<std::map<std::string, std::string>::node_type> mSpareAttributes;
};

// Replaces the entities &lt; &amp; &gt; &quot; &apos; &nbsp; (a space) and &cr; (a
// newline). An unknown name gives a bare "&"; an "&" with no ";" after it is kept.
std::string DecodeXmlEntities(const std::string& text);

}  // namespace Kivo
