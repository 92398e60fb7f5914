// Splitting of command-line text into key/value switches, and turning an argv array
// back into one command-line text that the splitter reads the same way.
#pragma once

#include <functional>
#include <string>

namespace Kivo {

// Splits `text` into key/value pairs and calls `deliver`(key, value) for each, in order.
// A double quote toggles quoting and a closing quote ends the current token; a blank
// ends a token outside quotes and is kept inside them; the first '=' of a token switches
// to filling the value (a second one is dropped). A token with an empty key is not
// delivered and its text carries over into the next token.
void SplitCommandLineText(const std::string& text,
                          const std::function<void(const std::string&, const std::string&)>& deliver);

// Joins argv[1..argc-1] into one text for SplitCommandLineText; an argument holding a
// blank is wrapped in double quotes so that it stays one token.
std::string JoinCommandLineArguments(int argc, const char* const* argv);

}  // namespace Kivo
