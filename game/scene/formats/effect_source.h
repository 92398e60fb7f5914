// Effect sources: an effect file as JSON with comments, every emitter field by name,
// shapes by kind and flags by name (layout in README.md), and its conversion both ways.
#pragma once

#include <string>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/source_context.h"

namespace Kivo {

// Converts a parsed effect source; every fault is reported with its line. False when
// anything was reported as an error.
bool EffectFromSource(const SourceValue& doc, SourceContext& ctx, EffectFile& out);
// The source text of `effect`; `file` names the binary in messages (an image path that
// has no UTF-8 form is an error).
bool EffectToSource(const EffectFile& effect, const std::string& file, Diagnostics& diags,
                    std::string& json);

// Whole-file steps used by the tools: read, convert, write atomically. Nothing is
// written when an error was reported.
bool CompileEffect(const std::string& srcPath, const std::string& outPath, Diagnostics& diags);
bool DecompileEffect(const std::string& inPath, const std::string& outPath, Diagnostics& diags);

}  // namespace Kivo
