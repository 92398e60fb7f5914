// Data sources: the human-readable form of "data.dtm", "data.dtt" and the effect files,
// and the compiler and decompiler between the two. The source layout is described in
// README.md: SRC/main.json lists the scene files; SRC/images.json, SRC/texts.json,
// SRC/scenes/*.json and SRC/effects/*.json hold the rest.
//
// Binary output goes to OUT/data.dtm, OUT/data.dtt and OUT/effect/<name>.eff, written
// all-or-nothing: when any error is reported no output file is touched.
// compile(decompile(x)) reproduces x byte for byte for files the compiler wrote.
#pragma once

#include <string>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/source_context.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {

// [SECTION] Whole-directory steps (used by `kivo-tool data compile` / `data decompile`).
bool CompileDataSources(const std::string& srcDir, const std::string& outDir, Diagnostics& diags);
bool DecompileData(const std::string& dataDir, const std::string& outSrcDir, Diagnostics& diags);

// [SECTION] Single-document conversions (also used by tests).
// A scene file: {"scene": name, "root": object}.
bool SceneFromSource(const SourceValue& doc, SourceContext& ctx, Scene& out);
bool SceneToSource(const Scene& scene, const std::string& file, Diagnostics& diags, std::string& json);
// The image table: {"table": name (optional), "rows": [{key, path, preload, columns, rows}]};
// a field a row omits keeps the previous row's value.
bool ImagesFromSource(const SourceValue& doc, SourceContext& ctx, std::string& tableName,
                      std::vector<ImageRow>& rows);
bool ImagesToSource(const std::string& tableName, const std::vector<ImageRow>& rows,
                    const std::string& file, Diagnostics& diags, std::string& json);
// The text table: {key: text, ...} in order, duplicate keys kept.
bool TextsFromSource(const SourceValue& doc, SourceContext& ctx, TextTable& out);
bool TextsToSource(const TextTable& table, const std::string& file, Diagnostics& diags, std::string& json);

}  // namespace Kivo
