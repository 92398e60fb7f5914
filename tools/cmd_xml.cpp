// kivo-tool xml nodes: the node stream the engine's XML parser sees, as JSON lines.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/resources/pak/pak_interface.h"
#include "engine/resources/xml/xml_parser.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// A JSON string literal of the bytes in s; bytes above 127 become \u00XX.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c > 0x7E) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int RunXmlNodes(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("xml nodes");
    return 0;
  }
  std::string file;
  std::vector<std::string> archives;
  // --pak takes the next argument and may repeat, and the first argument not starting with '-' is
  // FILE. A second file, a --pak with no value or any other dash argument is bad usage.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pak" && i + 1 < args.size()) {
      archives.push_back(args[++i]);
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      PrintUsage("xml nodes");
      return 2;
    }
  }
  if (file.empty()) {
    PrintUsage("xml nodes");
    return 2;
  }
  PakInterface pak;
  // Archives are mounted in the order given. One that fails stops the command with status 1 before
  // anything is parsed.
  for (const std::string& a : archives) {
    if (!pak.MountArchive(a)) {
      fprintf(stderr, "%s: %s\n", a.c_str(), pak.GetErrorText().c_str());
      return 1;
    }
  }
  XMLParser parser(&pak);
  XmlNode node;
  // When OpenFile fails, no nodes are printed and HasFailed below decides the exit status.
  if (parser.OpenFile(file)) {
    while (parser.ReadNextNode(&node)) {
      // type is printed as its number.
      std::string line = "{\"type\":" + std::to_string(node.type) + ",\"section\":" + JsonString(node.section) +
                         ",\"value\":" + JsonString(node.value) + ",\"instruction\":" +
                         JsonString(node.instruction) + ",\"attrs\":[";
      for (size_t i = 0; i < node.attributeOrder.size(); ++i) {
        const std::string& name = node.attributeOrder[i];
        // Attributes are listed in attributeOrder, and each value is fetched by its name.
        line += (i ? ",[" : "[") + JsonString(name) + "," + JsonString(node.attributes[name]) + "]";
      }
      line += "]}\n";
      fputs(line.c_str(), stdout);
    }
  }
  // The error object goes to stdout after any nodes already printed, so a reader of the stream
  // sees where parsing stopped.
  if (parser.HasFailed()) {
    printf("{\"error\":%s,\"line\":%d}\n", JsonString(parser.GetErrorText()).c_str(), parser.CurrentLine());
    return 1;
  }
  return 0;
}

ToolCommand gXmlNodes{"xml nodes", "[--pak ARCHIVE]... FILE",
                      "Print every node the engine's XML parser reads from FILE as one JSON object "
                      "per line: {\"type\":N,\"section\":..,\"value\":..,\"instruction\":..,\"attrs\":"
                      "[[name,value],..]}. On failure a last line {\"error\":..,\"line\":N} and exit "
                      "status 1. FILE is looked up in the archives first, then on disk.",
                      &RunXmlNodes};

}  // namespace
}  // namespace Kivo::tool
