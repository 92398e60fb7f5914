// DescParser: reads a font descriptor — a small statement language — and hands each
// statement to ExecuteCommand as a list whose first element is the command word.
//
// Lexical rules: carriage returns are ignored, each line feed counts a line; a line
// whose first non-blank character is '#' is a comment; statements end with ';' outside
// quotes; tokens are separated by blanks, tabs, line feeds and commas; quotes group
// characters, a backslash makes the next character literal, '(' and ')' nest lists.
// Words (tokens not starting with a digit, '-', '+' or a quote) name defines and are
// replaced by a copy of their definition when a command reads them.
//
// Errors go through Error(), which records the text (and, during a statement, the
// line number and statement text) and returns false; the first error stops loading.
// Not thread-safe: one parser per thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/graphics/fonts/data_element.h"

namespace Kivo {

class DescParser {
 public:
  DescParser() = default;
  DescParser(const DescParser&) = delete;
  DescParser& operator=(const DescParser&) = delete;
  virtual ~DescParser();

  // Records the error (first one only matters: loading stops) and returns false.
  // The recorded text is mErrorPrefix + message, plus " on Line N:\r\n\r\n" + the
  // statement while one is being executed.
  virtual bool Error(const std::string& message);
  // The definition of name (upper-cased lookup), or null.
  virtual DataElement* FindDefine(const std::string& name);
  // Runs one statement; false on failure (after calling Error).
  virtual bool ExecuteCommand(ListDataElement* params) = 0;

  // Parses and runs every statement of the descriptor text. False at the first error.
  bool LoadDescriptorText(const std::string& bytes);
  const std::string& GetErrorText() const { return mErrorText; }
  int GetCurrentLine() const { return mCurrentLine; }

  // Splits one statement into elements (exposed for tests and the fuzzer). False with
  // Error() called on a malformed statement.
  bool ParseStatement(const std::string& statement, ListDataElement* out);

 protected:
  // Replaces words by copies of their definitions, inside lists too. False with the
  // "Unable to Dereference" error for an unknown word.
  bool Dereference(std::unique_ptr<DataElement>* element);
  // Sets name (upper-cased) to value, replacing an older definition.
  void SetDefine(const std::string& name, std::unique_ptr<DataElement> value);

  // Typed reads of an already dereferenced argument; false when the kind is wrong.
  static bool GetInt(const DataElement* element, int* out);
  static bool GetDouble(const DataElement* element, double* out);
  // A quoted string without its quotes, or a bare word as it stands.
  static bool GetString(const DataElement* element, std::string* out);
  // A quoted one-character string.
  static bool GetChar(const DataElement* element, unsigned char* out);
  // A list of exactly n integers.
  static bool GetIntList(const DataElement* element, size_t n, int* out);

  std::string mErrorPrefix;       // "Font Descriptor Error in <path>\r\n"
  std::string mErrorText;         // first error, complete
  bool mHadError = false;
  int mCurrentLine = 0;           // line of the statement being executed, 0 = none
  std::string mCurrentStatement;  // its text

 private:
  std::map<std::string, std::unique_ptr<DataElement>> mDefines;
};

std::string UpperCase(std::string text);

}  // namespace Kivo
