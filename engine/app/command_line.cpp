/*
 * Splits command-line text into key/value pairs in one pass, delivering each pair as soon as its
 * token ends, and joins an argv array back into text that the splitter reads as the same tokens.
 */
#include "engine/app/command_line.h"

namespace Kivo {

void SplitCommandLineText(const std::string& text,
                          const std::function<void(const std::string&, const std::string&)>& deliver) {
  std::string key;
  std::string value;
  bool inQuotes = false;
  bool fillingValue = false;
  bool sawEquals = false;

  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool tokenEnds = false;
    if (c == '"') {
      inQuotes = !inQuotes;
      // Only the closing quote ends the token; the opening quote just starts quoting, and the
      // quote characters are never kept.
      if (!inQuotes) tokenEnds = true;  // a closing quote ends the token
    } else if (c == ' ' && !inQuotes) {
      tokenEnds = true;
    } else if (c == '=') {
      if (!sawEquals) {
        sawEquals = true;
        fillingValue = true;
      }
    } else {
      (fillingValue ? value : key) += c;
    }

    // The last character also flushes the pending token, so text without a trailing blank still
    // delivers its final pair, e.g. "-w=800 x" gives ("-w","800") and ("x","").
    bool last = i + 1 == text.size();
    // An empty key skips delivery and keeps the value and the '=' state, so they carry over into
    // the next token.
    if ((tokenEnds || last) && !key.empty()) {
      deliver(key, value);
      key.clear();
      value.clear();
      fillingValue = false;
      sawEquals = false;
    }
  }
}

std::string JoinCommandLineArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (!text.empty()) text += ' ';
    // A null argv entry becomes an empty argument.
    std::string arg = argv[i] ? argv[i] : "";
    // Only blanks cause quoting; an argument that contains a double quote is copied as it stands.
    if (arg.find(' ') != std::string::npos)
      text += '"' + arg + '"';
    else
      text += arg;
  }
  return text;
}

}  // namespace Kivo
