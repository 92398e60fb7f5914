// kivo-tool effect compile / effect decompile: particle effect files <-> JSON sources.
#include <cstdio>

#include "game/scene/formats/effect_source.h"
#include "tools/tool.h"

namespace Kivo::tool {
namespace {

// Help exits 0 and a wrong argument count prints usage and exits 2. Otherwise CompileEffect reads
// the JSON source args[0] and writes the effect file args[1]. Its diagnostics go to stderr whether
// or not it succeeded, and the result gives exit 0 or 1.
int RunEffectCompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("effect compile");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("effect compile");
    return 2;
  }
  Diagnostics diags;
  bool ok = CompileEffect(args[0], args[1], diags);
  diags.Print(stderr);
  return ok ? 0 : 1;
}

int RunEffectDecompile(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    PrintUsage("effect decompile");
    return 0;
  }
  if (args.size() != 2) {
    PrintUsage("effect decompile");
    return 2;
  }
  Diagnostics diags;
  bool ok = DecompileEffect(args[0], args[1], diags);
  diags.Print(stderr);
  return ok ? 0 : 1;
}

ToolCommand gEffectCompile{"effect compile", "SRC.json OUT.eff",
                           "Compile an effect source (emitters by field name) into an effect file.",
                           &RunEffectCompile};
ToolCommand gEffectDecompile{"effect decompile", "IN.eff OUT.json",
                             "Turn an effect file into an editable JSON source.", &RunEffectDecompile};

}  // namespace
}  // namespace Kivo::tool
